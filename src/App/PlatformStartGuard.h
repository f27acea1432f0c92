#pragma once

#include <QByteArray>
#include <QtGlobal>

// While it lives (the application object's construction), a fatal message of Qt's before its
// platform started (a display named but not reachable, a platform plugin missing) ends the
// process with status 1 and one line saying so, as a failed start does, instead of Qt's abort.
// Every other message goes on to the handler installed before it.
class PlatformStartGuard {
public:
    PlatformStartGuard();
    ~PlatformStartGuard();
    PlatformStartGuard(const PlatformStartGuard&) = delete;
    PlatformStartGuard& operator=(const PlatformStartGuard&) = delete;

    // The line standard error gets then, without its line feed.
    static QByteArray failedText();

private:
    static void onMessage(QtMsgType type, const QMessageLogContext& context,
                          const QString& message);
    static QtMessageHandler s_previous;
};
