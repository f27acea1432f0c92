#include "Process/TerminationSignals.h"

#include "Log/Log.h"

#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int handledSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The pipe's write end, for the handler; -1 while no object owns the handlers.
std::atomic<int> writeEnd{-1};
struct sigaction formerActions[std::size(handledSignals)];

// When the oldest signal the GUI thread has not yet taken came, in nanoseconds of the monotonic
// clock; 0 when it has taken every one.
std::atomic<std::int64_t> untakenSince{0};
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

std::int64_t monotonicNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Ends the process by the signal's default action, at once.
void endByDefaultAction(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
}

// Async-signal-safe only: one write, errno kept for the code it interrupted. A full pipe drops
// the byte, and enough bytes are waiting then. A signal that finds the one before it untaken for
// more than TerminationSignals::HELD_MS ends the program by its default action: the GUI thread
// is held (a library's write to a terminal its user stopped, say), so it could take neither.
extern "C" void onTerminationSignal(int signal) {
    const int savedErrno = errno;
    const std::int64_t now = monotonicNanoseconds();
    std::int64_t since = 0;
    if (!untakenSince.compare_exchange_strong(since, now) &&
        now - since > std::int64_t(TerminationSignals::HELD_MS) * 1'000'000)
        endByDefaultAction(signal);
    const unsigned char number = static_cast<unsigned char>(signal);
    const int fd = writeEnd.load();
    if (fd >= 0)
        (void)!::write(fd, &number, 1);
    errno = savedErrno;
}

QString signalName(int signal) {
    switch (signal) {
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QString::number(signal);
    }
}

QString requestName(HeldRequest request) {
    switch (request) {
    case HeldRequest::Save:
        return QStringLiteral("сохранение");
    case HeldRequest::Undo:
        return QStringLiteral("отмена изменений");
    case HeldRequest::Reboot:
        return QStringLiteral("перезагрузка");
    case HeldRequest::Restore:
        return QStringLiteral("восстановление настроек");
    case HeldRequest::Import:
        return QStringLiteral("импорт настроек");
    case HeldRequest::Export:
        return QStringLiteral("экспорт настроек");
    case HeldRequest::None:
        break;
    }
    return QString();
}

} // namespace

TerminationSignals::TerminationSignals(Log& log, TerminationTarget& view, Cut cut,
                                       int requestWaitMs)
    : QObject(nullptr)
    , _log(log)
    , _view(&view)
    , _cutRequest(std::move(cut)) {
    if (writeEnd.load() >= 0)
        throw std::logic_error("the termination signals are taken already");
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make the pipe for the termination signals");
    _readEnd = fds[0];
    untakenSince.store(0);
    writeEnd.store(fds[1]);

    struct sigaction action {};
    action.sa_handler = &onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Calls the signal interrupts go on; the handler itself never blocks.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(handledSignals); ++i) {
        ::sigaction(handledSignals[i], nullptr, &formerActions[i]);
        // One the program was started with ignored (nohup, a script's background job) stays
        // ignored: whoever started it asked for that.
        if (formerActions[i].sa_handler != SIG_IGN)
            ::sigaction(handledSignals[i], &action, nullptr);
    }

    _notifier = new QSocketNotifier(_readEnd, QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &TerminationSignals::_readSignals);

    _requestWait = new QTimer(this);
    _requestWait->setSingleShot(true);
    _requestWait->setInterval(requestWaitMs);
    connect(_requestWait, &QTimer::timeout, this, &TerminationSignals::_cut);
    // Queued: the view finishes its handling of the end (the result notice, the unblocked
    // window) before it is closed.
    connect(&view, &TerminationTarget::heldRequestEnded, this, &TerminationSignals::_requestEnded,
            Qt::QueuedConnection);
}

TerminationSignals::~TerminationSignals() {
    for (std::size_t i = 0; i < std::size(handledSignals); ++i)
        ::sigaction(handledSignals[i], &formerActions[i], nullptr);
    const int fd = writeEnd.exchange(-1);
    delete _notifier;
    ::close(fd);
    ::close(_readEnd);
}

void TerminationSignals::_readSignals() {
    // One small read per wake-up: a flood of signals cannot hold the GUI thread; what is left
    // wakes the notifier again.
    unsigned char numbers[16];
    const ssize_t n = ::read(_readEnd, numbers, sizeof numbers);
    if (n <= 0) {
        if (n == 0 || (errno != EAGAIN && errno != EINTR))
            _notifier->setEnabled(false);
        return;
    }
    // Taken: the GUI thread runs. Once read, so a signal meanwhile finds its own byte waiting.
    untakenSince.store(0);
    for (ssize_t i = 0; i < n; ++i)
        _take(numbers[i]);
}

void TerminationSignals::_take(int signal) {
    if (_ending || !_view)
        return;
    if (_waiting) {
        _cut();
        return;
    }
    _log.info(QStringLiteral("Получен сигнал ") + signalName(signal));
    const HeldRequest held = _view->heldRequest();
    if (held == HeldRequest::None) {
        _close();
        return;
    }
    if (_requestWait->interval() == 0) {
        _cut();
        return;
    }
    _log.info(QStringLiteral("Ожидание окончания запроса: ") + requestName(held));
    _waiting = true;
    _requestWait->start();
}

void TerminationSignals::_requestEnded() {
    // Should a click have slipped in before this queued call, that request is waited for too.
    if (!_waiting || _ending || !_view || _view->heldRequest() != HeldRequest::None)
        return;
    _close();
}

void TerminationSignals::_cut() {
    if (_ending || !_view)
        return;
    const HeldRequest held = _view->heldRequest();
    if (held != HeldRequest::None) {
        const auto announce = [this, held] {
            _log.add(QStringLiteral("Прерван запрос: ") + requestName(held), Status::WARNING);
        };
        // What writes to the device stops there; the undo and the export end as they are.
        const bool writes = held == HeldRequest::Save || held == HeldRequest::Reboot ||
                            held == HeldRequest::Restore || held == HeldRequest::Import;
        if (writes && _cutRequest)
            _cutRequest(announce);
        else
            announce();
        _view->dropHeldRequest();
    }
    _close();
}

void TerminationSignals::_close() {
    _ending = true;
    _requestWait->stop();
    _view->close();
}
