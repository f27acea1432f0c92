/*
 * Sets up the process, then returns whatever runTune makes of the arguments.
 */
#include "Cli/TuneRun.h"
#include "Process/ProcessSetup.h"

int main(int argc, char** argv) {
    setUpProcess();
    return runTune(argc, argv);
}
