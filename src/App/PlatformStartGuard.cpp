#include "App/PlatformStartGuard.h"

#include "Log/ErrorOutput.h"

#include <QGuiApplication>
#include <QString>

#include <cstdlib>

#include <unistd.h>

QtMessageHandler PlatformStartGuard::s_previous = nullptr;

PlatformStartGuard::PlatformStartGuard() {
    s_previous = qInstallMessageHandler(&PlatformStartGuard::onMessage);
}

PlatformStartGuard::~PlatformStartGuard() {
    qInstallMessageHandler(s_previous);
    s_previous = nullptr;
}

QByteArray PlatformStartGuard::failedText() {
    return "zelk-tunebench: the window's display could not be opened (see Qt's lines above): "
           "check DISPLAY or WAYLAND_DISPLAY, or start it in a desktop session, or over ssh with "
           "X forwarding (ssh -X)";
}

void PlatformStartGuard::onMessage(QtMsgType type, const QMessageLogContext& context,
                                   const QString& message) {
    // Qt names the platform only once it has started; a fatal message before is its failure
    // to start, whose own text ("Reinstalling the application may fix this problem") misleads.
    if (type == QtFatalMsg && QGuiApplication::platformName().isEmpty()) {
        ErrorOutput::writeLine(failedText());
        ErrorOutput::finish();
        ::_exit(EXIT_FAILURE);
    }
    if (s_previous)
        s_previous(type, context, message);
}
