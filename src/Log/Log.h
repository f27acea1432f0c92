#pragma once

#include "Log/ConsoleWriter.h"
#include "Log/Status.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

// The one program log: every line goes to the day file and to standard output, and is then
// announced by receivedNewMessage in the logging thread. A console that takes nothing never
// holds the program (see ConsoleWriter). Construction may throw; create the log in main inside
// error handling.
class Log : public QObject {
    Q_OBJECT
public:
    // Where the console's lines go, and from which kind on: the window's program writes every
    // line to standard output; the command line keeps that for its data.
    struct ConsoleSetup {
        int fd = 1;
        Status least = Status::DEBUG;
        bool coloured = true;
        // Whether the console gets the description lines of an exception record.
        bool descriptions = true;
        // An exception record right after the error line of its own text (as the model writes
        // a caught error) adds only its description on the console: each error line once.
        bool errorTextOnce = false;
    };

    // The log folder "logs" in the working directory.
    Log();
    // The log folder given (relative to the working directory or absolute), made with its
    // parents when missing.
    explicit Log(const QString& folder);
    Log(const QString& folder, ConsoleSetup console);
    // No day file: the console alone, for a program that runs on where no log folder can be
    // made or written. Never throws.
    explicit Log(ConsoleSetup console);
    ~Log() override;

    void add(const QString& text, Status status = Status::INFO, std::optional<int> level = {});
    // Each element is one line, written as it stands.
    void add(const QStringList& lines, Status status = Status::INFO, std::optional<int> level = {});
    void debug(const QString& text, std::optional<int> level = {});
    void info(const QString& text, std::optional<int> level = {});
    void ok(const QString& text, std::optional<int> level = {});
    void error(const QString& text, std::optional<int> level = {});
    // Console and file only: the window never sees it.
    void exception(const std::exception& ex);
    // A message from outside the program's own lines (Qt's), from any thread: the day file of
    // the open log gets each of its lines after the tag, the console and the window never.
    // True when a log took it whole; false without a log, or within a write of the log's own.
    static bool addForeign(const QString& tag, const QString& text);

    // Everything written so far is out of the process's buffers when this returns; the console
    // gets at most about a second for what it has not yet taken. An output that still fails has
    // its count of lines not written said, as at the log's end.
    void flush();

    void separator();
    void print_separator(Status status = Status::SEPARATOR, int level = 0);
    void print_blank_line();

    int level() const;
    void setLevel(int level);
    void set_tab_size(int size);
    void set_separator_size(int size);
    void set_separator_symbol(const QString& symbol);

    // The lines of a text as add splits them.
    static QStringList splitLines(const QString& text);

    // Deletes all but the last few ".log" entries of the folder, by name; one that is already
    // gone counts as deleted. `listed` sees the sorted names before the first delete (a test
    // seam: another start may delete one in between).
    static void trimOldFiles(const QDir& logs,
                             const std::function<void(const QStringList&)>& listed = {});

Q_SIGNALS:
    void receivedNewMessage(const QString& text, Status status);

private:
    void _add_file_handler(const QString& path);
    void _add_console_handler();
    void writeLine(const QString& line, Status status, std::optional<int> level);
    void writeRecord(const QByteArray& fileText, const QByteArray& consoleText, Status status);
    // Under the mutex; false when the file did not take it whole.
    bool writeFileRecord(const QByteArray& fileText);
    // The program's end: gives the console at most about a second for an unfinished line and
    // the notice of missed lines.
    void finishConsole();

    // An output's failed writes: reported on standard error when they begin, and with their
    // count when a write succeeds again or the log ends, never once per line.
    struct Failures {
        const char* output;
        bool failing = false;
        qint64 lines = 0;
    };
    static void noteWrite(Failures& failures, bool failed, bool isLine);
    static void reportCount(Failures& failures);

    mutable QMutex _mutex;
    int _tab_size = 2;
    int _separator_size = 60;
    QString _separator_symbol = QStringLiteral("=");
    int _level = 0;
    QString _indent;
    QString _dayFile;
    QFile _file;
    // A write that failed part way left a torn line: the next one begins on a line of its own.
    bool _fileTorn = false;
    std::unique_ptr<ConsoleWriter> _console;
    ConsoleSetup _consoleSetup;
    Failures _fileFailures{"the log file"};
    Failures _consoleFailures{"standard output"};
    // The text of the last line, when it was an error line the console got.
    QString _lastConsoleError;
};
