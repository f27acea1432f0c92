#pragma once

// The built program run as a subprocess in a working directory of its own, its output collected
// as it comes.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>

inline QString s(const char* utf8) {
    return QString::fromUtf8(utf8);
}

inline const QString startLine = s("Запуск программы...");
inline const QString endLine = s("Завершение работы...");

// What no run may print on standard error, whichever way it ends.
inline const QStringList fatalMarks = {
    QStringLiteral("QThread: Destroyed while thread is still running"),
    QStringLiteral("Timers cannot be stopped from another thread"),
    QStringLiteral("AddressSanitizer"),
    QStringLiteral("runtime error:"),
};

// One run of a program in a working directory of its own, output collected as it comes.
class ProgramProcess {
public:
    ProgramProcess() {
        process.setWorkingDirectory(dir.path());
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                         [this] { m_out += process.readAllStandardOutput(); });
        QObject::connect(&process, &QProcess::readyReadStandardError, &process,
                         [this] { m_err += process.readAllStandardError(); });
    }
    ~ProgramProcess() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // Runs `prepare` in the child before the program is executed (async-signal-safe calls only).
    // SIGPIPE and SIGXFSZ start at their default actions there, whatever this process set: an
    // ignored signal would be inherited and hide that the program ignores them itself.
    void setChildSetup(std::function<void()> prepare) {
        process.setChildProcessModifier([prepare = std::move(prepare)] {
            ::signal(SIGPIPE, SIG_DFL);
            ::signal(SIGXFSZ, SIG_DFL);
            if (prepare)
                prepare();
        });
    }

    bool start(const QString& program, const QStringList& arguments = {}) {
        process.start(program, arguments);
        return process.waitForStarted(10000);
    }
    void send(const char* command) { process.write(QByteArray(command) + '\n'); }
    bool finished(int timeoutMs) {
        return QTest::qWaitFor([this] { return process.state() == QProcess::NotRunning; },
                               timeoutMs);
    }
    // Lets the program run for `ms` and tells whether it still runs; a program that ends
    // meanwhile is not waited for any longer.
    bool runsFor(int ms) {
        (void)QTest::qWaitFor([this] { return process.state() == QProcess::NotRunning; }, ms);
        return process.state() != QProcess::NotRunning;
    }
    // Waits until `condition` holds, for at most timeoutMs, and no longer than the program
    // runs: what a program that has ended has not written never comes. Its output is read to
    // the end before the last look.
    bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
        (void)QTest::qWaitFor(
            [&] { return condition() || process.state() == QProcess::NotRunning; }, timeoutMs);
        return condition();
    }
    // What a failed wait reports: what was awaited, how the program stands and the end of
    // its standard error.
    QByteArray failedWait(const char* awaited) const {
        QByteArray text = QByteArray("awaited: ") + awaited + "; the program ";
        if (process.state() != QProcess::NotRunning)
            text += "still runs";
        else if (process.exitStatus() == QProcess::CrashExit)
            text += "ended by signal " + QByteArray::number(process.exitCode());
        else
            text += "ended with status " + QByteArray::number(process.exitCode());
        return text + "; its standard error ends: " + m_err.right(2000);
    }

    // Whether the running program has a handler of its own for `signal`, as the kernel shows it.
    bool catches(int signal) const {
        QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
        if (process.processId() <= 0 || !status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("SigCgt:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
        return false;
    }

    QString out() const { return QString::fromUtf8(m_out); }
    QString err() const { return QString::fromUtf8(m_err); }

    // The log files' lines, oldest file first; a logged line as "KIND text".
    QStringList logRecords() const {
        static const QRegularExpression stamped(
            QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\]\\[(\\w+)\\] +(.*)$"));
        QStringList records;
        const QDir logs(dir.filePath(QStringLiteral("logs")));
        for (const QString& name :
             logs.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
            QFile file(logs.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
                const QRegularExpressionMatch m = stamped.match(line);
                records << (m.hasMatch() ? m.captured(1) + u' ' + m.captured(2) : line);
            }
            if (!records.isEmpty() && records.last().isEmpty())
                records.removeLast();
        }
        return records;
    }

    // The same without Qt's own messages, which the day file keeps tagged beside the lines.
    QStringList ownLogRecords() const {
        QStringList own = logRecords();
        own.removeIf(
            [](const QString& record) { return record.startsWith(QStringLiteral("Qt ")); });
        return own;
    }

    QTemporaryDir dir;
    QProcess process;

private:
    QByteArray m_out;
    QByteArray m_err;
};

// QTRY_VERIFY_WITH_TIMEOUT on what a running program writes: the wait ends when the program
// does, and a failure says how it ended.
#define QTRY_PROGRAM(run, condition, timeoutMs)                                                    \
    do {                                                                                           \
        if (!(run).waitFor([&] { return bool(condition); }, timeoutMs))                            \
            QFAIL((run).failedWait(#condition).constData());                                       \
    } while (false)

inline QStringList fatalLines(const QString& err) {
    QStringList found;
    for (const QString& mark : fatalMarks)
        if (err.contains(mark))
            found << mark;
    return found;
}
