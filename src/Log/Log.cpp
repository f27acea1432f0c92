/*
 * Writes each line of the program to an unbuffered day file and to a ConsoleWriter under one
 * mutex, then emits receivedNewMessage once that mutex is released. add splits the text into
 * lines, and writeLine makes one record per line with a single timestamp. writeRecord hands the
 * file text and the console text to the two outputs while SIGPIPE is held back. A Failures value
 * per output counts the lines it dropped and reports them through ErrorOutput. addForeign sends
 * other messages, such as Qt's, to the file of the last log constructed that is still alive, and a
 * thread-local flag keeps a message raised during a log's own write from entering that log again.
 */
#include "Log/Log.h"

#include "Log/ConsoleFormatter.h"
#include "Log/ConsoleWriter.h"
#include "Log/ErrorOutput.h"
#include "Log/FileFormatter.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QMutexLocker>

#include <cxxabi.h>

#include <algorithm>
#include <charconv>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <typeinfo>
#include <utility>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

// The number of ".log" entries trimOldFiles leaves: with eight names sorted, i runs 0 to 2 (i + 5
// < 8), so the first three are deleted.
constexpr int keptLogFiles = 5;

// Tab size 2 and level 3 give six spaces. A zero or negative size or level gives no indent.
QString blanks(int tabSize, int level) {
    if (tabSize <= 0 || level <= 0)
        return {};
    return QString(qsizetype(tabSize) * level, u' ');
}

// The code units splitLines ends a line at: LF, VT, FF and CR, the information separators 0x1C to
// 0x1E, NEL, and the Unicode line and paragraph separators.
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

// Demangled name of the exception's dynamic type; if demangling fails, the raw typeid name is
// used. The unique_ptr frees the malloc'd buffer that __cxa_demangle returns.
QString typeName(const std::exception& ex) {
    const char* mangled = typeid(ex).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && demangled ? demangled.get() : mangled);
}

// True only when lstat fails with ENOENT. Any other failure, such as EACCES, does not count as
// gone, so trimOldFiles still throws.
bool isGone(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) != 0 && errno == ENOENT;
}

// The log foreign messages go to: the last one made that still lives.
std::mutex foreignMutex;
// The destructor clears it only while it still points at that log, so destroying an older log
// leaves a newer one registered.
Log* foreignLog = nullptr;
// Set while this thread writes a line of a log: a message raised meanwhile (Qt's, about the
// very write) goes to standard error alone instead of waiting on the log.
thread_local bool writingLog = false;

// Sets the flag for one scope and puts back the earlier value, so nested scopes on one thread keep
// it set until the outermost one ends.
struct WritingLog {
    WritingLog()
        : former(std::exchange(writingLog, true)) {}
    ~WritingLog() { writingLog = former; }
    bool former;
};

void report(const QByteArray& text) {
    ErrorOutput::writeLine("Log: " + text);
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
    // A SIGPIPE that was already pending before the writes is not this thread's doing and stays
    // pending; only one raised by these writes is taken.
    const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;

    writes();

    if (!pendingBefore) {
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) == 1) {
            const timespec noWait{0, 0};
            const int savedErrno = errno;
            // A zero timeout takes the pending signal without blocking, and the call is retried
            // after EINTR. errno is saved so the caller still sees the write's own error.
            while (sigtimedwait(&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR) {
            }
            errno = savedErrno;
        }
    }
    // The earlier mask is restored rather than SIGPIPE simply unblocked, so a thread that already
    // blocked it keeps it blocked.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

} // namespace

Log::Log()
    : Log(QStringLiteral("logs")) {}

Log::Log(const QString& folder)
    : Log(folder, ConsoleSetup()) {}

Log::Log(const QString& folder, ConsoleSetup console)
    : QObject(nullptr)
    , _consoleSetup(console) {
    // Failure reports then name standard error; any other descriptor keeps the default "standard
    // output".
    if (console.fd == STDERR_FILENO)
        _consoleFailures.output = "standard error";
    // Registers Status by name so receivedNewMessage can carry it through queued connections.
    qRegisterMetaType<Status>("Status");

    QDir cwd = QDir::current();
    // mkpath also makes missing parents; a relative folder is resolved against the working
    // directory.
    if (!cwd.mkpath(folder))
        throw std::runtime_error("cannot create the folder \"" + folder.toStdString() + "\" in " +
                                 cwd.absolutePath().toStdString());

    // One file per calendar day, such as "logs/logfile_yyyyMMdd.log" with today's date filled in,
    // so runs on the same day append to one file.
    const QString dayFile =
        folder + QStringLiteral("/logfile_%1.log")
                     .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));

    // Trim before the day file is opened, so it counts among the kept ones only if it exists.
    trimOldFiles(QDir(cwd.filePath(folder)));

    _dayFile = dayFile;
    _add_file_handler(dayFile);
    ErrorOutput::setLogFile(_dayFile);
    _add_console_handler();
    // Marks the start of this run: a SEPARATOR line of one space, written bare to the file.
    print_blank_line();
    const std::lock_guard lock(foreignMutex);
    // Registered last, after every step that can throw, so addForeign never reaches a log whose
    // construction failed.
    foreignLog = this;
}

// _dayFile stays empty and _file is never opened, so writeFileRecord returns false and the
// console's notice of missed lines points to no file.
Log::Log(ConsoleSetup console)
    : QObject(nullptr)
    , _consoleSetup(console) {
    if (console.fd == STDERR_FILENO)
        _consoleFailures.output = "standard error";
    qRegisterMetaType<Status>("Status");
    _add_console_handler();
    print_blank_line();
    const std::lock_guard lock(foreignMutex);
    foreignLog = this;
}

// Unregistering first stops foreign messages before teardown. finishConsole takes the mutex
// itself, so it runs before the lock here, and the failure counts are said last.
Log::~Log() {
    {
        const std::lock_guard lock(foreignMutex);
        if (foreignLog == this)
            foreignLog = nullptr;
    }
    finishConsole();
    QMutexLocker lock(&_mutex);
    reportCount(_fileFailures);
    reportCount(_consoleFailures);
}

// Only the first failure of a run is reported; later ones are counted. A successful line ends the
// run with its count: three failed lines, then a good one, give "could not write to the log file"
// and then "lines not written to the log file: 3". With isLine false, a success does not end the
// run and a failure adds no line.
void Log::noteWrite(Failures& failures, bool failed, bool isLine) {
    if (!failed) {
        if (isLine)
            reportCount(failures);
        return;
    }
    if (!failures.failing) {
        failures.failing = true;
        failures.lines = 0;
        report(QByteArray("could not write to ") + failures.output);
    }
    if (isLine)
        ++failures.lines;
}

void Log::reportCount(Failures& failures) {
    if (!failures.failing)
        return;
    failures.failing = false;
    // 24 characters hold any qint64 in decimal, which needs at most 20 including the sign.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, failures.lines);
    report(QByteArray("lines not written to ") + failures.output + ": " +
           QByteArray(digits, end.ptr - digits));
}

void Log::trimOldFiles(const QDir& logs, const std::function<void(const QStringList&)>& listed) {
    QStringList names;
    // AllEntries and System also list folders, special files and broken links ending in ".log", so
    // these count toward the kept number too.
    for (const QString& name :
         logs.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort)) {
        if (name.endsWith(QLatin1String(".log")) && !name.startsWith(u'.'))
            names << name;
    }
    // Character-code order, as the paths share their folder prefix.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    if (listed)
        listed(names);
    // Deletes from the front of the sorted list, leaving the last keptLogFiles names; for
    // "logfile_yyyyMMdd.log" names that means the oldest days go.
    for (qsizetype i = 0; i + keptLogFiles < names.size(); ++i) {
        const QString path = logs.filePath(names[i]);
        // Another start in the same folder may have deleted it first: gone is deleted.
        if (!QFile::remove(path) && !logs.rmdir(names[i]) && !isGone(path))
            throw std::runtime_error("cannot delete the old log file " + path.toStdString());
    }
}

void Log::_add_file_handler(const QString& path) {
    // Only a regular file (or a new one): a FIFO would block the open until a reader comes,
    // and a device may act on being opened, so neither is opened at all where it can be told
    // beforehand, and the open itself never waits.
    const QByteArray name = QFile::encodeName(path);
    const auto failed = [&path](const std::string& reason) {
        return std::runtime_error("cannot open the log file " + path.toStdString() + ": " + reason);
    };
    struct stat status {};
    // stat follows links, so a link to a regular file is accepted.
    if (::stat(name.constData(), &status) == 0 && !S_ISREG(status.st_mode))
        throw failed(S_ISDIR(status.st_mode) ? "is a folder" : "not a regular file");
    // O_NONBLOCK keeps the open from waiting on a FIFO put there after the stat, O_NOCTTY keeps a
    // terminal from becoming the controlling one, and O_CLOEXEC keeps child programs from
    // inheriting the descriptor. The mode 0666 is narrowed by the umask.
    const int fd = ::open(name.constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        throw failed(std::strerror(errno));
    // Checks what was actually opened, since the path may have changed after the stat.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        throw failed("not a regular file");
    }
    // Unbuffered: each record is one write of its own, so a failed one is neither kept nor
    // retried with every line after it.
    if (!_file.open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
                    QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        // AutoCloseHandle hands the descriptor to _file only when open succeeds; on failure it is
        // closed here before throwing.
        throw failed(_file.errorString().toStdString());
    }
}

// The callback captures copies of the day-file path and the colouring, so it never touches the Log
// or its mutex. ConsoleWriter calls it with the count of missed lines to get the notice text, laid
// out as a WARNING record.
void Log::_add_console_handler() {
    const int fd = _consoleSetup.fd;
    _console = std::make_unique<ConsoleWriter>(
        fd, [dayFile = _dayFile, coloured = _consoleSetup.coloured](qint64 missed) {
            // Said on the console alone: the file and the window miss nothing.
            char digits[24];
            const auto res = std::to_chars(digits, digits + sizeof digits, missed);
            const QLatin1StringView count(digits, res.ptr);
            const QString text =
                dayFile.isEmpty()
                    ? QStringLiteral("Пропущено строк на консоли: %1").arg(count)
                    : QStringLiteral("Пропущено строк на консоли: %1 (все строки есть в файле %2)")
                          .arg(count, dayFile);
            return ConsoleFormatter(coloured)
                .format(LogRecord{Status::WARNING, QDateTime::currentDateTime(), text, false, {}})
                .toUtf8();
        });
}

// CR LF counts as one break. A trailing break adds no empty line, but two breaks in a row do:
// "a\r\nb\n\nc\n" gives "a", "b", "", "c". Empty text gives no lines, so add writes nothing.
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

// A given level overrides the indent set by setLevel. The signal is emitted after the lock is
// released, so a connected slot that logs does not wait on a mutex this thread holds.
void Log::writeLine(const QString& line, Status status, std::optional<int> level) {
    QString text;
    {
        const WritingLog writing;
        QMutexLocker lock(&_mutex);
        text = (level ? blanks(_tab_size, *level) : _indent) + line;
        LogRecord record{status, QDateTime::currentDateTime(), text, false, {}};
        writeRecord(FileFormatter().format(record).toUtf8(),
                    ConsoleFormatter(_consoleSetup.coloured).format(record).toUtf8(), status);
        // Keeps the unindented error text only when the console got the line; any other line
        // clears it, so errorTextOnce in exception matches only the line just before.
        _lastConsoleError =
            status == Status::ERROR && status >= _consoleSetup.least ? line : QString();
    }
    Q_EMIT receivedNewMessage(text, status);
}

// Example: a record of 10 bytes with only 4 written sets _fileTorn, and the next record starts
// with "\n". A later write that takes nothing keeps it set, since the torn line is still open;
// only a whole write clears it.
bool Log::writeFileRecord(const QByteArray& fileText) {
    if (!_file.isOpen())
        return false;
    const QByteArray record = (_fileTorn ? "\n" : "") + fileText + '\n';
    const qint64 written = _file.write(record);
    const bool failed = written != record.size();
    _fileTorn = failed && (written > 0 || _fileTorn);
    noteWrite(_fileFailures, failed, true);
    return !failed;
}

// Locks foreignMutex before the log's mutex. The thread-local check comes first, so a message
// raised inside this thread's own write returns at once.
bool Log::addForeign(const QString& tag, const QString& text) {
    if (writingLog)
        return false;
    const WritingLog writing;
    const std::lock_guard registered(foreignMutex);
    if (!foreignLog)
        return false;
    Log& log = *foreignLog;
    QMutexLocker lock(&log._mutex);
    const QString stamp = FileFormatter::stamp(QDateTime::currentDateTime()) + tag + u' ';
    bool whole = true;
    withoutPipeSignal([&] {
        for (const QString& line : splitLines(text))
            whole = log.writeFileRecord((stamp + line).toUtf8()) && whole;
    });
    return whole;
}

void Log::writeRecord(const QByteArray& fileText, const QByteArray& consoleText, Status status) {
    // A failed output is reported and never stops the other one or the caller.
    withoutPipeSignal([&] {
        if (_file.isOpen())
            (void)writeFileRecord(fileText);
        // A null consoleText, which exception may pass, sends nothing to the console; only kinds
        // at or above least reach it.
        if (_console && status >= _consoleSetup.least && !consoleText.isNull())
            noteWrite(_consoleFailures,
                      _console->writeLine(consoleText) == ConsoleWriter::Outcome::Failed, true);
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

// The file always gets the full record with its "Traceback: type: message" description. With
// errorTextOnce set and the last console line being an error of the same text, the console gets
// only the description, or nothing when descriptions are off.
void Log::exception(const std::exception& ex) {
    const QString message = QString::fromUtf8(ex.what());
    const WritingLog writing;
    QMutexLocker lock(&_mutex);
    LogRecord record{Status::ERROR,
                     QDateTime::currentDateTime(),
                     message,
                     true,
                     {QStringLiteral("Traceback: %1: %2").arg(typeName(ex), message)}};
    LogRecord shown = record;
    if (!_consoleSetup.descriptions) {
        shown.hasDescription = false;
        shown.description.clear();
    }
    QByteArray consoleText;
    if (!_consoleSetup.errorTextOnce || _lastConsoleError != message)
        consoleText = ConsoleFormatter(_consoleSetup.coloured).format(shown).toUtf8();
    else if (shown.hasDescription)
        consoleText = shown.description.join(u'\n').toUtf8();
    // Cleared so that a second exception with the same text is shown in full.
    _lastConsoleError.clear();
    writeRecord(FileFormatter().format(record).toUtf8(), consoleText, Status::ERROR);
}

// The file is flushed under the lock, then finishConsole runs without it, since it takes the lock
// slice by slice.
void Log::flush() {
    const WritingLog writing;
    {
        QMutexLocker lock(&_mutex);
        if (_file.isOpen())
            _file.flush();
    }
    finishConsole();
    // A program that leaves without the log's destructor still says what an output missed.
    QMutexLocker lock(&_mutex);
    reportCount(_fileFailures);
    reportCount(_consoleFailures);
}

// Each slice is LINE_WAIT_MS at most, cut to the time left overall, and the mutex is released
// between slices. It goes on only while finish reports Passed and the deadline has not expired.
void Log::finishConsole() {
    // In slices, so that a line logged meanwhile waits no longer than one of them.
    const QDeadlineTimer end(ConsoleWriter::END_WAIT_MS);
    for (;;) {
        ConsoleWriter::Outcome outcome = ConsoleWriter::Outcome::Written;
        {
            QMutexLocker lock(&_mutex);
            if (!_console)
                return;
            const QDeadlineTimer slice(
                std::min<qint64>(ConsoleWriter::LINE_WAIT_MS, end.remainingTime()));
            withoutPipeSignal([&] { outcome = _console->finish(slice); });
            noteWrite(_consoleFailures, outcome == ConsoleWriter::Outcome::Failed, false);
        }
        if (outcome != ConsoleWriter::Outcome::Passed || end.hasExpired())
            return;
    }
}

void Log::separator() {
    print_separator();
}

// The symbol is repeated _separator_size times: "=" and 60 give sixty signs, and a longer symbol
// is repeated whole. The level is passed explicitly, so the indent from setLevel does not apply.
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

// A negative level becomes 0. _indent is computed with the current tab size, so a later
// set_tab_size changes it only at the next setLevel, while explicit levels use the new size at
// once.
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
