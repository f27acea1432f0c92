/*
 * Runs the five value test objects in one process under a single QCoreApplication, each made by
 * its file's factory, and returns the OR of their results.
 */
#include <QCoreApplication>
#include <QObject>
#include <QTest>

#include <memory>
#include <vector>

std::unique_ptr<QObject> makeDeviceValueTest();
std::unique_ptr<QObject> makeValueModelTest();
std::unique_ptr<QObject> makeContainersTest();
std::unique_ptr<QObject> makeIndexSubindexModelTest();
std::unique_ptr<QObject> makeErrorOutputModelTest();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<std::unique_ptr<QObject>> tests;
    tests.push_back(makeDeviceValueTest());
    tests.push_back(makeValueModelTest());
    tests.push_back(makeContainersTest());
    tests.push_back(makeIndexSubindexModelTest());
    tests.push_back(makeErrorOutputModelTest());
    int status = 0;
    // Every object runs even after a failure; any nonzero result keeps status nonzero.
    for (auto& test : tests)
        status |= QTest::qExec(test.get(), argc, argv);
    return status;
}
