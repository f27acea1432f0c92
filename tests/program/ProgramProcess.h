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

    QTemporaryDir dir;
    QProcess process;

private:
    QByteArray m_out;
    QByteArray m_err;
};

inline QStringList fatalLines(const QString& err) {
    QStringList found;
    for (const QString& mark : fatalMarks)
        if (err.contains(mark))
            found << mark;
    return found;
}
