#include "App/App.h"
#include "App/DisplayCheck.h"
#include "App/PlatformStartGuard.h"
#include "App/ProgramRun.h"
#include "Log/ErrorOutput.h"
#include "Log/Log.h"
#include "Process/CommandLine.h"
#include "Process/ProcessSetup.h"
#include "Resources/Resources.h"
#include "ValueModels/ReadOnlyModels.h"
#include "ValueModels/ReadWriteModels.h"

#include <cstdlib>
#include <exception>
#include <memory>

int main(int argc, char** argv) {
    // Taken before the process set up, which opens /dev/null on a closed standard output: --help
    // and --version must know they have none.
    const CommandLine commandLine = CommandLine::take(argc, argv);
    setUpProcess();
    // --help and --version answer before anything needs a display or makes a log folder.
    if (commandLine.action() != CommandLine::Action::Run)
        return commandLine.answer();
    // Without a display Qt would end the process by abort; nothing is made before it is known.
    if (DisplayCheck::displayMissing(argc, argv)) {
        ErrorOutput::writeLine(DisplayCheck::missingText());
        ErrorOutput::finish();
        return EXIT_FAILURE;
    }
    // What the program needs before any application object exists, in this order: the log, the
    // built-in images, the value models (both threads share them, so they are made here, in the
    // main thread).
    std::unique_ptr<Log> log;
    try {
        log = commandLine.desktop() ? std::make_unique<Log>(CommandLine::stateLogFolder())
                                    : std::make_unique<Log>();
        registerResources();
        // The first use of a container's accessor makes all of that container's models.
        ReadOnlyModels::internalSensorTemperature();
        ReadWriteModels::input1Mode();
    } catch (const std::exception& error) {
        return failedStart(error);
    } catch (...) {
        return failedStart();
    }

    // Nothing is connected to the log yet: this line reaches the console and the file only.
    log->add(QStringLiteral("Запуск программы..."));

    const int status = runApplication(*log, [&] {
        // A display that is named but cannot be reached is found only by Qt itself.
        const PlatformStartGuard guard;
        MainViewModel::Setup setup;
        setup.openRecording = commandLine.openRecording();
        return std::make_unique<App>(argc, argv, *log, std::move(setup));
    });
    // The log's end says what an output missed; a line of the program's own that standard error
    // took only in part gets its few milliseconds.
    log.reset();
    ErrorOutput::finish();
    return status;
}
