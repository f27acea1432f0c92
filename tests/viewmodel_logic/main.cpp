#include "LogicFixture.h"
#include "Resources/Resources.h"

std::vector<TestRunner>& logicTestClasses() {
    static std::vector<TestRunner> classes;
    return classes;
}

int main(int argc, char** argv) {
    // As the program does: the indicator images are registered before the application object.
    registerResources();
    QApplication app(argc, argv);
    int failed = 0;
    for (const auto& run : logicTestClasses())
        failed += run(argc, argv);
    return failed == 0 ? 0 : 1;
}
