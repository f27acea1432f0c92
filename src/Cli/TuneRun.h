#pragma once

#include "Cli/TuneSetup.h"

// zelk-tune from its arguments to its exit status, as its main runs it after the process's
// set-up: the options, the log (standard error and the day file in the user's state folder),
// the application object and the command. The tests run it over a device folder of their own.
int runTune(int argc, char** argv, TuneSetup setup = {});
