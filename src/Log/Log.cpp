#include "Log/Log.h"

#include "Log/ConsoleFormatter.h"
#include "Log/FileFormatter.h"

#include <QDate>
#include <QDir>
#include <QMutexLocker>

#include <cxxabi.h>

#include <algorithm>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <typeinfo>

#include <pthread.h>
#include <time.h>

namespace {

constexpr int keptLogFiles = 5;

QString blanks(int tabSize, int level) {
    if (tabSize <= 0 || level <= 0)
        return {};
    return QString(qsizetype(tabSize) * level, u' ');
}

bool isLineBreak(char16_t c) {
    switch (c) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

QString typeName(const std::exception& ex) {
    const char* mangled = typeid(ex).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && demangled ? demangled.get() : mangled);
}

void reportWriteFailure(const char* output) {
    std::fprintf(stderr, "Log: could not write to %s\n", output);
}

// A write to a pipe whose reader has gone raises SIGPIPE, which would end the program; such a
// write must fail like any other. The signal is held back in this thread while the writes run,
// and taken away again when they raised it.
template <typename Writes> void withoutPipeSignal(Writes&& writes) {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigset_t pending;
    sigpending(&pending);
    const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;

    writes();

    if (!pendingBefore) {
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) == 1) {
            const timespec noWait{0, 0};
            const int savedErrno = errno;
            while (sigtimedwait(&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR) {
            }
            errno = savedErrno;
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

} // namespace

Log::Log()
    : QObject(nullptr) {
    qRegisterMetaType<Status>("Status");

    QDir cwd = QDir::current();
    if (!cwd.mkpath(QStringLiteral("logs")))
        throw std::runtime_error("cannot create the folder \"logs\" in " +
                                 cwd.absolutePath().toStdString());

    const QString dayFile = QStringLiteral("logs/logfile_%1.log")
                                .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));

    // Trim before the day file is opened, so it counts among the kept ones only if it exists.
    QDir logs(cwd.filePath(QStringLiteral("logs")));
    QStringList names;
    for (const QString& name :
         logs.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort)) {
        if (name.endsWith(QLatin1String(".log")) && !name.startsWith(u'.'))
            names << name;
    }
    // Character-code order, as the paths share their folder prefix.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    for (qsizetype i = 0; i + keptLogFiles < names.size(); ++i) {
        const QString path = logs.filePath(names[i]);
        if (!QFile::remove(path) && !logs.rmdir(names[i]))
            throw std::runtime_error("cannot delete the old log file " + path.toStdString());
    }

    _add_file_handler(dayFile);
    _add_console_handler();
    print_blank_line();
}

Log::~Log() = default;

void Log::_add_file_handler(const QString& path) {
    _file.setFileName(path);
    if (!_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        throw std::runtime_error("cannot open the log file " + path.toStdString() + ": " +
                                 _file.errorString().toStdString());
}

void Log::_add_console_handler() {
    _console = true;
}

QStringList Log::splitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (!isLineBreak(c))
            continue;
        lines << text.mid(start, i - start);
        if (c == 0x0D && i + 1 < n && text[i + 1].unicode() == 0x0A)
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}

void Log::add(const QString& text, Status status, std::optional<int> level) {
    for (const QString& line : splitLines(text))
        writeLine(line, status, level);
}

void Log::add(const QStringList& lines, Status status, std::optional<int> level) {
    for (const QString& line : lines)
        writeLine(line, status, level);
}

void Log::writeLine(const QString& line, Status status, std::optional<int> level) {
    QString text;
    {
        QMutexLocker lock(&_mutex);
        text = (level ? blanks(_tab_size, *level) : _indent) + line;
        LogRecord record{status, QDateTime::currentDateTime(), text, false, {}};
        writeRecord(FileFormatter().format(record).toUtf8(),
                    ConsoleFormatter().format(record).toUtf8());
    }
    Q_EMIT receivedNewMessage(text, status);
}

void Log::writeRecord(const QByteArray& fileText, const QByteArray& consoleText) {
    // A failed output is reported and never stops the other one or the caller.
    withoutPipeSignal([&] {
        if (_file.isOpen()) {
            if (_file.write(fileText + '\n') < 0 || !_file.flush())
                reportWriteFailure("the log file");
        }
        if (_console) {
            if (std::fwrite(consoleText.constData(), 1, size_t(consoleText.size()), stdout) !=
                    size_t(consoleText.size()) ||
                std::fputc('\n', stdout) == EOF || std::fflush(stdout) != 0)
                reportWriteFailure("standard output");
        }
    });
}

void Log::debug(const QString& text, std::optional<int> level) {
    add(text, Status::DEBUG, level);
}
void Log::info(const QString& text, std::optional<int> level) {
    add(text, Status::INFO, level);
}
void Log::ok(const QString& text, std::optional<int> level) {
    add(text, Status::OK, level);
}
void Log::error(const QString& text, std::optional<int> level) {
    add(text, Status::ERROR, level);
}

void Log::exception(const std::exception& ex) {
    const QString message = QString::fromUtf8(ex.what());
    QMutexLocker lock(&_mutex);
    LogRecord record{Status::ERROR,
                     QDateTime::currentDateTime(),
                     message,
                     true,
                     {QStringLiteral("Traceback: %1: %2").arg(typeName(ex), message)}};
    writeRecord(FileFormatter().format(record).toUtf8(),
                ConsoleFormatter().format(record).toUtf8());
}

void Log::flush() {
    QMutexLocker lock(&_mutex);
    if (_file.isOpen())
        _file.flush();
    std::fflush(stdout);
}

void Log::separator() {
    print_separator();
}

void Log::print_separator(Status status, int level) {
    QString text;
    {
        QMutexLocker lock(&_mutex);
        for (int i = 0; i < _separator_size; ++i)
            text += _separator_symbol;
    }
    add(text, status, level);
}

void Log::print_blank_line() {
    add(QStringLiteral(" "), Status::SEPARATOR);
}

int Log::level() const {
    QMutexLocker lock(&_mutex);
    return _level;
}

void Log::setLevel(int level) {
    QMutexLocker lock(&_mutex);
    _level = level < 0 ? 0 : level;
    _indent = blanks(_tab_size, _level);
}

void Log::set_tab_size(int size) {
    QMutexLocker lock(&_mutex);
    _tab_size = size;
}

void Log::set_separator_size(int size) {
    QMutexLocker lock(&_mutex);
    _separator_size = size;
}

void Log::set_separator_symbol(const QString& symbol) {
    QMutexLocker lock(&_mutex);
    _separator_symbol = symbol;
}
