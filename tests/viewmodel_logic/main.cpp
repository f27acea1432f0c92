#include "LogicFixture.h"

std::vector<TestRunner>& logicTestClasses() {
    static std::vector<TestRunner> classes;
    return classes;
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int failed = 0;
    for (const auto& run : logicTestClasses())
        failed += run(argc, argv);
    return failed == 0 ? 0 : 1;
}
