/*
 * Decides, before Qt starts, whether the chosen platform needs a display that nothing names.
 * displayMissing reads the platform from the command line or the environment and returns false at
 * once when a display is named. Otherwise it asks needsDisplay of each entry of the platform list.
 * missingText is the line written when it returns true.
 */
#include "App/DisplayCheck.h"

#include <QList>

#include <cstdlib>
#include <cstring>

namespace {

// An entry of a platform list, without its options ("xcb:nograb" is xcb).
bool needsDisplay(const QByteArray& entry) {
    const qsizetype colon = entry.indexOf(':');
    // Options after the colon are dropped and spaces trimmed, so " xcb:nograb " compares as xcb.
    const QByteArray name = (colon < 0 ? entry : entry.left(colon)).trimmed();
    return name.startsWith("xcb") || name.startsWith("wayland");
}

// Qt takes "--name" as "-name" for its own options.
bool isOption(const char* arg, const char* name) {
    // Only one dash is skipped: "--platform" compares as "-platform".
    if (arg[0] == '-' && arg[1] == '-')
        ++arg;
    return std::strcmp(arg, name) == 0;
}

} // namespace

bool DisplayCheck::displayMissing(int argc, const char* const* argv,
                                  const Environment& environment) {
    // An injected environment is asked first; otherwise an unset variable reads as empty, the same
    // as one set to nothing.
    const auto variable = [&](const char* name) {
        if (environment)
            return environment(name);
        const char* value = std::getenv(name);
        return QByteArray(value ? value : "");
    };

    QByteArray platform = variable("QT_QPA_PLATFORM");
    bool displayGiven = false;
    // argv[0] is skipped. An option given as the last argument, with no value after it, is
    // ignored. A later -platform wins over an earlier one and over the environment.
    for (int i = 1; i < argc && argv[i]; ++i) {
        if (isOption(argv[i], "-platform") && i + 1 < argc && argv[i + 1])
            platform = argv[++i];
        else if (isOption(argv[i], "-display") && i + 1 < argc && argv[i + 1])
            displayGiven = argv[++i][0] != '\0';
    }
    if (displayGiven || !variable("DISPLAY").isEmpty() || !variable("WAYLAND_DISPLAY").isEmpty())
        return false;
    // Nothing named: Qt picks xcb or wayland.
    if (platform.isEmpty())
        return true;
    // A list needs a display only when each non-empty entry does: "offscreen;xcb" gives false,
    // ";;wayland" gives true.
    for (const QByteArray& entry : platform.split(';'))
        if (!entry.trimmed().isEmpty() && !needsDisplay(entry))
            return false;
    return true;
}

QByteArray DisplayCheck::missingText() {
    return "zelk-tunebench: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY "
           "is set): start it in a desktop session, or over ssh with X forwarding (ssh -X)";
}
