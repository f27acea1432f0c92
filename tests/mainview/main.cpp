#include "MainViewTestSupport.h"
#include "Resources/Resources.h"

#include <QFile>

std::vector<TestRunner>& mainViewTestClasses() {
    static std::vector<TestRunner> classes;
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
    int failed = 0;
    for (const auto& run : mainViewTestClasses())
        failed += run(argc, argv);
    return failed == 0 ? 0 : 1;
}
