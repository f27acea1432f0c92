// What a new log line costs with a large part of the log selected, against the same line
// without a selection: the pane's document holds the log, the user has selected most of it
// (one block in the middle, or everything up to the end), and lines of alternating kinds
// arrive one at a time, each followed by the event loop's turn that lays out and paints it.
// The floor is the line without a selection; the target is a cost of at most twice that.
//
// usage: bench_log_pane [lines] [new-lines]   (default 20000 lines in the log, 400 new ones)

#include "BenchFigures.h"
#include "Log/Status.h"
#include "Window/MainView.h"

#include "ui_MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QWindow>

#include <charconv>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace {

int argument(int argc, char** argv, int at, int fallback) {
    if (argc <= at)
        return fallback;
    int value = fallback;
    std::from_chars(argv[at], argv[at] + std::strlen(argv[at]), value);
    return value > 0 ? value : fallback;
}

enum class Selection { None, Middle, ToTheEnd };

// Milliseconds per new line over a log of `lines` lines with the given selection.
double perLine(Selection selection, int lines, int newLines) {
    MainView view(QStringLiteral("bench"), QStringLiteral("bench"));
    view.show();
    QElapsedTimer shown;
    shown.start();
    while (!view.windowHandle()->isExposed()) {
        if (shown.elapsed() > 10000)
            return -1;
        QApplication::processEvents();
        QThread::msleep(5);
    }
    QSplitter* splitter = view.ui->splitter;
    const int total = splitter->sizes()[0] + splitter->sizes()[1];
    splitter->setSizes({total - 300, 300});
    for (int i = 0; i < lines; ++i)
        view.on_receivedNewLogMessage(QStringLiteral("Чтение параметра %1").arg(i),
                                      i % 2 ? Status::OK : Status::INFO);
    QTextBrowser* pane = view.ui->log_textBrowser;
    if (selection != Selection::None) {
        QTextCursor cursor(pane->document()->findBlockByNumber(lines / 20));
        if (selection == Selection::Middle)
            cursor.setPosition(pane->document()->findBlockByNumber(lines - lines / 20).position(),
                               QTextCursor::KeepAnchor);
        else
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        pane->setTextCursor(cursor);
    }
    pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->maximum());
    QApplication::processEvents();

    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < newLines; ++i) {
        view.on_receivedNewLogMessage(QStringLiteral("Новая строка %1").arg(i),
                                      i % 2 ? Status::ERROR : Status::OK);
        QApplication::processEvents();
    }
    return double(clock.nsecsElapsed()) / 1e6 / newLines;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int lines = argument(argc, argv, 1, 20000);
    const int newLines = argument(argc, argv, 2, 400);
    std::cout << "log pane: " << newLines << " new lines over " << lines << " lines" << std::endl;

    const double floor = perLine(Selection::None, lines, newLines);
    std::cout << "  no selection (floor): " << fixed(floor, 3) << " ms per line" << std::endl;
    const std::pair<Selection, const char*> cases[] = {
        {Selection::Middle, "nine tenths selected, in the middle"},
        {Selection::ToTheEnd, "selected up to the end"}};
    bool met = floor > 0;
    for (const auto& [selection, name] : cases) {
        const double cost = perLine(selection, lines, newLines);
        const double ratio = cost / floor;
        const bool ok = cost > 0 && ratio <= 2.0;
        met = met && ok;
        std::cout << "  " << name << ": " << fixed(cost, 3) << " ms per line, " << fixed(ratio, 2)
                  << " x the floor   (target <= 2 x)  " << (ok ? "ok" : "MISSED") << std::endl;
    }
    return met ? 0 : 1;
}
