#pragma once

#include "Process/TerminationTarget.h"

#include <QObject>
#include <QPointer>

#include <functional>

class Log;
class QSocketNotifier;
class QTimer;

// SIGINT, SIGTERM and SIGHUP end the program the way closing its window does (or the command
// line's run: see TerminationTarget). The handler only writes the signal's number to a pipe; a
// socket notifier reads it in the GUI thread. A request the window holds is finished first, for
// at most requestWaitMs; a second signal meanwhile ends the program at once (with requestWaitMs
// 0, the first does): a request that writes to the device is cut through `cut`, which gets the
// step that logs the cut. A signal that finds the one before it not yet read after HELD_MS
// (the GUI thread held) ends the program by the signal's default action there and then. Only
// one object may exist at a time: it owns the three signals' handlers from its construction
// until it goes, and then puts the former ones back.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // About twice the longest save with its reboot and re-read at 4800 baud (about 25 s, a poll
    // waiting ahead of it included), and inside the 90 s a session's end gives its programs.
    static constexpr int REQUEST_WAIT_MS = 60000;
    // A GUI thread that has not read a signal for this long takes none.
    static constexpr int HELD_MS = 1000;

    // Cuts the held request; calls `announce` once the cut holds.
    using Cut = std::function<void(const std::function<void()>& announce)>;

    TerminationSignals(Log& log, TerminationTarget& view, Cut cut = {},
                       int requestWaitMs = REQUEST_WAIT_MS);
    ~TerminationSignals() override;

    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    void _readSignals();
    void _take(int signal);
    // The request waited for has ended: the window closes.
    void _requestEnded();
    // Logs the held request as cut and closes the window without waiting for it.
    void _cut();
    // The usual end: the window closes, and with it the event loop.
    void _close();

    Log& _log;
    QPointer<TerminationTarget> _view;
    Cut _cutRequest;
    int _readEnd = -1;
    QSocketNotifier* _notifier = nullptr;
    QTimer* _requestWait = nullptr;
    bool _waiting = false;
    bool _ending = false;
};
