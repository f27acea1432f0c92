// Opens the bare main window form, as the program's style draws it, and saves a picture of the
// window with each tab current, and one of each tab's whole scrolled content, into the folder
// given as the first argument (default "screenshots").
#include "ui_MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    const QString folder =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }

    QMainWindow window;
    Ui_MainWindow ui;
    ui.setupUi(&window);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }

    const QList<QScrollArea*> areas{ui.connection_scrollArea, ui.settings_scrollArea,
                                    ui.status_scrollArea, ui.help_scrollArea, ui.scrollArea};
    int failures = 0;
    for (int index = 0; index < ui.tabWidget->count(); ++index) {
        ui.tabWidget->setCurrentIndex(index);
        QTest::qWait(200);
        const QString stem = QStringLiteral("%1/form-%2-%3")
                                 .arg(folder)
                                 .arg(index)
                                 .arg(ui.tabWidget->widget(index)->objectName());
        QWidget* content = areas.at(index)->widget();
        content->resize(content->width(),
                        std::max(content->height(), content->sizeHint().height()));
        const bool saved = window.grab().save(stem + QStringLiteral(".png")) &&
                           content->grab().save(stem + QStringLiteral("-content.png"));
        if (!saved) {
            std::fprintf(stderr, "cannot save %s\n", qPrintable(stem));
            ++failures;
        } else {
            std::printf("%s.png\n", qPrintable(stem));
        }
    }
    return failures == 0 ? 0 : 1;
}
