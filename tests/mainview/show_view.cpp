// Opens the constructed main view, as the program's style draws it, and saves pictures into the
// folder given as the first argument (default "screenshots"):
//   view-first.png            the first window, before any port list
//   view-<index>-<page>.png   each tab after a connection, with lines in the log pane
//   view-blocked.png          the screen while the blocking notice of a save is up
#include "Resources/Resources.h"
#include "Window/MainView.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QSplitter>
#include <QTest>

#include <cstdio>

namespace {

bool save(const QPixmap& picture, const QString& path) {
    if (!picture.save(path)) {
        std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

void logSomeLines(MainView& view) {
    view.on_receivedNewLogMessage(QString(60, u'='), Status::SEPARATOR);
    view.on_receivedNewLogMessage(QStringLiteral("Подключение к /dev/ttyUSB0"), Status::INFO);
    view.on_receivedNewLogMessage(QStringLiteral("  Устройство опознано"), Status::OK);
    view.on_receivedNewLogMessage(QStringLiteral("  Не отвечает на запрос 0x6000:1"),
                                  Status::WARNING);
    view.on_receivedNewLogMessage(QStringLiteral("Не удалось прочитать параметр"), Status::ERROR);
    view.on_receivedNewLogMessage(QStringLiteral("Чтение параметров завершено"), Status::OK);
}

} // namespace

int main(int argc, char* argv[]) {
    registerResources();
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    const QString folder =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }

    MainView view(QStringLiteral("201.05.02.09"), QStringLiteral("12.09.2025 09:42"));
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    QTest::qWait(300);
    int failures = 0;
    failures += !save(view.grab(), folder + QStringLiteral("/view-first.png"));

    view.updatePorts({SerialPortInfo{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("A10K3ZQ1")},
                      SerialPortInfo{QStringLiteral("/dev/ttyACM0"), std::nullopt}});
    view.on_connected();
    logSomeLines(view);
    QSplitter* splitter = view.ui->splitter;
    const int total = splitter->sizes()[0] + splitter->sizes()[1];
    splitter->setSizes({total - 160, 160});

    for (int index = 0; index < view.ui->tabWidget->count(); ++index) {
        view.ui->tabWidget->setCurrentIndex(index);
        QTest::qWait(200);
        failures += !save(view.grab(), QStringLiteral("%1/view-%2-%3.png")
                                           .arg(folder)
                                           .arg(index)
                                           .arg(view.ui->tabWidget->widget(index)->objectName()));
    }

    // The notice is a window of its own: take the screen around the main window.
    view.ui->tabWidget->setCurrentIndex(1);
    view.blockWindow(QStringLiteral("Сохранение..."));
    QTest::qWait(500);
    const QRect frame = view.frameGeometry();
    failures +=
        !save(view.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()),
              folder + QStringLiteral("/view-blocked.png"));
    view.unblockWindow();
    return failures == 0 ? 0 : 1;
}
