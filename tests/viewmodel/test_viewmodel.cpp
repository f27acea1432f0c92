#include "MainModel.h"
#include "MainView.h"
#include "MainViewModel.h"
#include "PortListener.h"
#include "support/ViewModelFixture.h"

#include "ui_MainWindow.h"

#include <QTest>
#include <QThread>
#include <QTimer>

class TestViewModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void workerObjectsAndTimersLiveInTheWorker();
    void quitEndsTheWorkerAndStopsItsTimers();
};

void TestViewModel::workerObjectsAndTimersLiveInTheWorker() {
    ViewModelFixture f;
    MainViewModel& vm = *f.viewModel;
    QVERIFY(vm.model_thread->isRunning());
    QCOMPARE(vm.model_thread->parent(), &vm);
    QCOMPARE(vm.model->thread(), vm.model_thread);
    QCOMPARE(vm.portListener->thread(), vm.model_thread);
    QCOMPARE(vm.view->thread(), QThread::currentThread());
    QCOMPARE(vm.thread(), QThread::currentThread());
    QCOMPARE(vm.model->valuesRW.thread(), QThread::currentThread());
    const QList<QTimer*> timers =
        vm.model->findChildren<QTimer*>() + vm.portListener->findChildren<QTimer*>();
    QVERIFY(timers.size() >= 2);
    for (QTimer* timer : timers)
        QCOMPARE(timer->thread(), vm.model_thread);
    QVERIFY(vm.view->isVisible());
}

void TestViewModel::quitEndsTheWorkerAndStopsItsTimers() {
    ViewModelFixture f;
    QTRY_VERIFY_WITH_TIMEOUT(f.ports->scans() >= 1, 5000);
    f.quit();
    QVERIFY(f.viewModel->model_thread->isFinished());
    const int scans = f.ports->scans();
    for (QTimer* timer : f.viewModel->portListener->findChildren<QTimer*>())
        QVERIFY(!timer->isActive());
    QTest::qWait(300);
    QCOMPARE(f.ports->scans(), scans);
}

QTEST_MAIN(TestViewModel)
#include "test_viewmodel.moc"
