// Opens the constructed main view, as the program's style draws it, and saves pictures into the
// folder given as the first argument (default "screenshots"):
//   view-first.png            the first window, before any port list
//   view-<index>-<page>.png   each tab after a connection, the log pane opened on its last lines
//   view-blocked.png          the screen while the blocking notice of a save is up
//   view-export-question.png  the question before an export replaces a file named as markup
#include "Log/ClippedText.h"
#include "Resources/Resources.h"
#include "Window/MainView.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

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
    // More lines than the opened pane shows: it opens on the latest ones.
    for (int poll = 1; poll <= 40; ++poll)
        view.on_receivedNewLogMessage(QStringLiteral("Опрос %1").arg(poll), Status::INFO);
    view.on_receivedNewLogMessage(QString(60, u'='), Status::SEPARATOR);
    view.on_receivedNewLogMessage(QStringLiteral("Подключение к /dev/ttyUSB0"), Status::INFO);
    view.on_receivedNewLogMessage(QStringLiteral("  Устройство опознано"), Status::OK);
    view.on_receivedNewLogMessage(QStringLiteral("  Не отвечает на запрос 0x6000:1"),
                                  Status::WARNING);
    view.on_receivedNewLogMessage(QStringLiteral("Не удалось прочитать параметр"), Status::ERROR);
    // A value from a settings file: shown as the characters it holds, its controls escaped.
    view.on_receivedNewLogMessage(
        QStringLiteral("Значение не может быть записано: 0x3224:1=") +
            clippedText(QStringLiteral("<b title='x'>loud</b>\u001b[31m\u202eFAKE")) +
            QStringLiteral(" (uint16): значение не целое число"),
        Status::ERROR);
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

    // Export over a file whose name is markup: the question shows the name as typed. The
    // answer is No, which leaves the file dialog open; it is then cancelled.
    QTemporaryDir files;
    const QString name = QStringLiteral("<big><b>ZELK_Config.json");
    QFile existing(files.filePath(name));
    if (!existing.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(existing.fileName()));
        return 1;
    }
    existing.close();
    view.fileDialog->setDirectory(files.path());
    bool asked = false;
    QTimer::singleShot(500, &view, [&] {
        QFileDialog* dialog = view.fileDialog;
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name);
        QTimer::singleShot(500, &view, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box) {
                asked = true;
                const QRect around = box->frameGeometry().united(dialog->frameGeometry());
                failures += !save(view.screen()->grabWindow(0, around.x(), around.y(),
                                                            around.width(), around.height()),
                                  folder + QStringLiteral("/view-export-question.png"));
                box->button(QMessageBox::No)->click();
            }
            QTimer::singleShot(200, dialog, &QDialog::reject);
        });
        dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
            ->button(QDialogButtonBox::Save)
            ->click();
    });
    view.ui->export_button->click();
    if (!asked) {
        std::fprintf(stderr, "the export asked nothing before replacing %s\n", qPrintable(name));
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
