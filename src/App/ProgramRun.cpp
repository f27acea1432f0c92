/*
 * Runs the application object's event loop. A throw while that object is built becomes one line on
 * standard error and exit status 1, and endProgram is never reached.
 */
#include "App/ProgramRun.h"

#include "App/App.h"
#include "App/ProgramEnd.h"
#include "Log/ErrorOutput.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

int failedStart(const std::exception& error) {
    int demangled = -1;
    // The demangled name is freed with std::free. When demangling fails (status not 0), the raw
    // type name is written instead.
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &demangled), std::free);
    ErrorOutput::writeLine(QByteArray(demangled == 0 ? name.get() : typeid(error).name()) + ": " +
                           error.what());
    ErrorOutput::finish();
    return EXIT_FAILURE;
}

int failedStart() {
    ErrorOutput::writeLine("unknown failure");
    ErrorOutput::finish();
    return EXIT_FAILURE;
}

int runApplication(Log& log, const std::function<std::unique_ptr<App>()>& makeApp) {
    std::unique_ptr<App> app;
    try {
        app = makeApp();
    } catch (const std::exception& error) {
        return failedStart(error);
    } catch (...) {
        return failedStart();
    }

    const int status = app->exec();
    return endProgram(log, app->viewModel, status);
}
