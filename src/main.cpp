#include "App/App.h"
#include "App/ProgramEnd.h"
#include "Log/Log.h"
#include "Resources/Resources.h"
#include "ValueModels/ReadOnlyModels.h"
#include "ValueModels/ReadWriteModels.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

namespace {

// A failure that ends the program before its event loop runs: its type and text on standard
// error, exit status 1.
int fail(const std::exception& error) {
    int demangled = -1;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &demangled), std::free);
    std::fprintf(stderr, "%s: %s\n", demangled == 0 ? name.get() : typeid(error).name(),
                 error.what());
    return EXIT_FAILURE;
}

int failUnknown() {
    std::fputs("unknown failure\n", stderr);
    return EXIT_FAILURE;
}

} // namespace

int main(int argc, char** argv) {
    // What the program needs before any application object exists, in this order: the log, the
    // built-in images, the value models (both threads share them, so they are made here, in the
    // main thread).
    std::unique_ptr<Log> log;
    try {
        log = std::make_unique<Log>();
        registerResources();
        // The first use of a container's accessor makes all of that container's models.
        ReadOnlyModels::internalSensorTemperature();
        ReadWriteModels::input1Mode();
    } catch (const std::exception& error) {
        return fail(error);
    } catch (...) {
        return failUnknown();
    }

    // Nothing is connected to the log yet: this line reaches the console and the file only.
    log->add(QStringLiteral("Запуск программы..."));

    std::unique_ptr<App> app;
    try {
        app = std::make_unique<App>(argc, argv, *log);
    } catch (const std::exception& error) {
        return fail(error);
    } catch (...) {
        return failUnknown();
    }

    const int status = app->exec();
    return endProgram(*log, app->viewModel, status);
}
