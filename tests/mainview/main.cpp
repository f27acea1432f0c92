/*
 * Keeps the registry that test classes fill through static registration objects and the early
 * resource probe. main records which images resolve before and after registerResources, while no
 * application object exists, then runs every registered class, or only the named one.
 */
#include "MainViewTestSupport.h"
#include "Resources/Resources.h"

#include <QFile>

#include <cstdio>
#include <cstring>

std::vector<TestClass>& mainViewTestClasses() {
    // A function-local static is ready on first call, so static registrations in other files find
    // it whatever the order of initialization.
    static std::vector<TestClass> classes;
    return classes;
}

namespace {
EarlyResourceProbe probe;
}

const EarlyResourceProbe& earlyResourceProbe() {
    return probe;
}

int main(int argc, char** argv) {
    // As the program does: the images are registered before the application object exists.
    // Nothing may have registered them at load time.
    const char* const paths[] = {":/icon.ico", ":/red_circle.png", ":/green_circle.png",
                                 ":/connection_scheme.png"};
    for (const char* path : paths)
        if (QFile::exists(QString::fromLatin1(path)))
            probe.resolvedAtLoad << QString::fromLatin1(path);
    probe.registeredBeforeApplication = QCoreApplication::instance() == nullptr;
    registerResources();
    for (const char* path : paths)
        if (QFile::exists(QString::fromLatin1(path)))
            probe.resolved << QString::fromLatin1(path);

    QApplication app(argc, argv);
    const char* only = nullptr;
    // Moving the program name into the class name's slot and shifting argv leaves Qt Test only its
    // own options; an argument starting with '-' is left to Qt Test.
    if (argc > 1 && argv[1][0] != '-') {
        only = argv[1];
        argv[1] = argv[0];
        ++argv;
        --argc;
    }
    int failed = 0;
    bool found = false;
    for (const TestClass& test : mainViewTestClasses()) {
        if (only && std::strcmp(only, test.name) != 0)
            continue;
        found = true;
        failed += test.run(argc, argv);
    }
    if (!found) {
        std::fprintf(stderr, "no test class %s\n", only);
        return 1;
    }
    return failed == 0 ? 0 : 1;
}
