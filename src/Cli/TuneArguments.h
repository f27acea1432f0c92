#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The command line of zelk-tune: one command, its operand and the options, in any order;
// "--" ends the options. Nothing is looked up here: a file or port is only named.
class TuneArguments {
public:
    enum class Command {
        None,
        Ports,
        Info,
        Get,
        Set,
        Read,
        Export,
        Import,
        Verify,
        Diff,
        Record,
        Reboot,
        Restore,
        Settings,
        Session
    };

    // The arguments after the program's name.
    static TuneArguments parse(const QStringList& arguments);

    // The whole help, or one command's own part of it.
    static QByteArray helpText(Command command = Command::None);
    static QByteArray versionText();

    bool help = false;
    bool version = false;
    // Why the command line cannot be run; empty when it can.
    QString error;

    Command command = Command::None;
    QString commandName;
    // The adapter's port; empty: the one port listed.
    QString port;
    // export, import, verify, record: the file, "-" for standard output.
    QString file;
    bool quiet = false;
    bool verbose = false;
    // restore: the user said yes to the factory restore.
    bool yes = false;
    // record: ends after this many polls, or after this many seconds.
    std::optional<qint64> polls;
    std::optional<double> durationSeconds;
    // get: the settings named (none: all); set: the NAME=VALUE operands, as given.
    QStringList operands;
    // The answer as one JSON object (ports, info, get, read, verify, import, set).
    bool json = false;
    // set, import: read the device and say what would be written, writing nothing.
    bool dryRun = false;
    // diff: against the factory values instead of a file.
    bool factory = false;
    // import: only these settings of the file (--only A,B).
    QStringList only;
    // read: again each poll, or each this many seconds (0: each poll), until ended.
    std::optional<double> watchSeconds;
    // get: the values in the settings file's form alone, no meaning or unit.
    bool raw = false;
    // session: runs on after a command that failed.
    bool keepGoing = false;
    // The SDO answer time-out, seconds; nothing: the link's own.
    std::optional<double> timeoutSeconds;

    // The command names a session takes on its lines.
    static bool runsInSession(Command command);
};
