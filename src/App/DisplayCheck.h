#pragma once

#include <QByteArray>

#include <functional>

// Whether the window has a display to go to, told before the application object is built: Qt
// ends the process by abort when its platform finds none, and a failed start ends with status 1.
// The platform is the one Qt takes: -platform (or --platform) on the command line, else
// QT_QPA_PLATFORM, else its own choice on a desktop, xcb or wayland. Those two need a display,
// named by DISPLAY (or -display) or WAYLAND_DISPLAY; a list ("wayland;xcb") needs one when each
// of its entries does. Any other platform (offscreen, vnc, eglfs, ...) is Qt's to try.
class DisplayCheck {
public:
    // A variable of the environment; empty when not set.
    using Environment = std::function<QByteArray(const char* name)>;

    // True when the platform needs a display and none is named. The arguments are Qt's, as the
    // application object gets them; `environment` defaults to the process's own.
    static bool displayMissing(int argc, const char* const* argv,
                               const Environment& environment = {});

    // The line standard error gets then, without its line feed: what is missing and how to
    // give it.
    static QByteArray missingText();
};
