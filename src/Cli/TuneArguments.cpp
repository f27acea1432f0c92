/*
 * Turns zelk-tune's argument list into a TuneArguments and builds its help and version texts.
 * parse gathers options wherever they stand and collects everything else as operands, with "--"
 * ending the options. It then takes the first operand as the command, looks it up in the commands
 * table, and hands the next operand to file or all of them to operands. It finishes by checking
 * which command each option belongs to. Only the first error is kept in error. helpText puts a
 * command's part from commandHelp, or all the parts, in front of the shared options and statuses
 * texts.
 */
#include "Cli/TuneArguments.h"

#include "Connection/SdoTiming.h"
#include "Process/BuildVersion.h"

#include <charconv>
#include <cmath>
#include <string>
#include <utility>

namespace {

struct CommandName {
    const char* name;
    TuneArguments::Command command;
};

// parse searches this table in order by exact name. A word that is not in it leaves the command at
// Command::None.
constexpr CommandName commands[] = {
    {"ports", TuneArguments::Command::Ports},     {"info", TuneArguments::Command::Info},
    {"get", TuneArguments::Command::Get},         {"set", TuneArguments::Command::Set},
    {"read", TuneArguments::Command::Read},       {"export", TuneArguments::Command::Export},
    {"import", TuneArguments::Command::Import},   {"verify", TuneArguments::Command::Verify},
    {"record", TuneArguments::Command::Record},   {"reboot", TuneArguments::Command::Reboot},
    {"restore", TuneArguments::Command::Restore}, {"settings", TuneArguments::Command::Settings},
    {"session", TuneArguments::Command::Session}, {"diff", TuneArguments::Command::Diff},
};

// Accepts the text only when from_chars takes every character and the value is above zero. "12x"
// stops early and "0" or "-3" fail the sign test. A number too big for qint64 returns an error, so
// each of these gives nullopt.
std::optional<qint64> positiveInteger(const QString& text) {
    const std::string digits = text.toStdString();
    qint64 value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || value <= 0)
        return std::nullopt;
    return value;
}

// Only fixed notation is parsed, so "1e3" stops at the 'e' and fails the whole-text test. "1.5"
// gives 1.5. isfinite keeps out infinity and NaN, and zero or negative seconds fail the last test.
std::optional<double> positiveSeconds(const QString& text) {
    const std::string digits = text.toStdString();
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                              std::chars_format::fixed);
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value) ||
        value <= 0)
        return std::nullopt;
    return value;
}

} // namespace

// Walks the arguments once, so options and operands may come in any order. It reads ahead only
// where an option takes the following argument as its value. The checks that need the command run
// after the walk.
TuneArguments TuneArguments::parse(const QStringList& arguments) {
    TuneArguments a;
    QStringList operands;
    bool optionsEnded = false;
    // Keeps the first error and ignores the rest, while the walk goes on. A later --help is still
    // seen after an earlier mistake.
    const auto fail = [&a](const QString& error) {
        if (a.error.isEmpty())
            a.error = error;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString arg = arguments[i];
        // A lone "-" is an operand, the name for standard input or output. After "--", even words
        // that start with '-' are operands.
        if (optionsEnded || arg == u'-' || !arg.startsWith(u'-')) {
            operands.append(arg);
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // --name=value and -pPATH carry their value in the same argument.
        std::optional<QString> attached;
        // "--timeout=2" becomes the option "--timeout" with the attached value "2". "--only="
        // attaches an empty value rather than taking the next argument.
        if (arg.startsWith(QLatin1String("--")) && arg.contains(u'=')) {
            attached = arg.mid(arg.indexOf(u'=') + 1);
            arg.truncate(arg.indexOf(u'='));
        } else if (arg.startsWith(QLatin1String("-p")) && arg.size() > 2) {
            attached = arg.mid(2);
            arg = QStringLiteral("-p");
        }
        // Without an attached value, this takes the next argument whatever it looks like: "--port
        // --json" names the port "--json". It advances i so the main loop does not see that
        // argument again.
        const auto value = [&]() -> std::optional<QString> {
            if (attached)
                return attached;
            if (i + 1 < arguments.size())
                return arguments[++i];
            fail(QStringLiteral("option ") + arg + QStringLiteral(" needs a value"));
            return std::nullopt;
        };
        // A switch given a value, as in "--json=1", records an error but is still set. Parsing
        // goes on as if the value were absent.
        const auto flag = [&](bool& target) {
            if (attached)
                fail(QStringLiteral("option ") + arg + QStringLiteral(" takes no value"));
            target = true;
        };
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            flag(a.help);
        } else if (arg == QLatin1String("--version")) {
            flag(a.version);
        } else if (arg == QLatin1String("-q") || arg == QLatin1String("--quiet")) {
            flag(a.quiet);
        } else if (arg == QLatin1String("-v") || arg == QLatin1String("--verbose")) {
            flag(a.verbose);
        } else if (arg == QLatin1String("--yes")) {
            flag(a.yes);
        } else if (arg == QLatin1String("--json")) {
            flag(a.json);
        } else if (arg == QLatin1String("--dry-run")) {
            flag(a.dryRun);
        } else if (arg == QLatin1String("--factory")) {
            flag(a.factory);
        } else if (arg == QLatin1String("--only")) {
            // Repeated --only options add to one list, dropping empty pieces and duplicates.
            // "--only a,,b,a" gives [a, b], while "--only ," leaves the list empty and fails.
            if (const auto names = value()) {
                for (const QString& name : names->split(u','))
                    if (!name.isEmpty() && !a.only.contains(name))
                        a.only.append(name);
                if (a.only.isEmpty())
                    fail(QStringLiteral("--only needs the names of settings"));
            }
        } else if (arg == QLatin1String("--raw")) {
            flag(a.raw);
        } else if (arg == QLatin1String("--keep-going")) {
            flag(a.keepGoing);
        } else if (arg == QLatin1String("--timeout")) {
            if (const auto text = value()) {
                // The timeout is kept even when it is too short, but the error then stops the run.
                // The message prints the lower bound with one decimal.
                a.timeoutSeconds = positiveSeconds(*text);
                // A shorter wait than the device's own answer time would fail a sound link.
                if (!a.timeoutSeconds || *a.timeoutSeconds < SdoTiming::RESPONSE_TIMEOUT)
                    fail(QStringLiteral("--timeout needs a number of seconds of at least ") +
                         QString::number(SdoTiming::RESPONSE_TIMEOUT, 'f', 1) +
                         QStringLiteral(", not ") + *text);
            }
        } else if (arg == QLatin1String("--watch")) {
            // Its seconds are optional: a number right after it is theirs.
            a.watchSeconds = 0;
            // --watch alone sets watchSeconds to 0, meaning each poll. The next argument is taken
            // only when it already parses as positive seconds. "--watch 0" therefore leaves "0" as
            // an operand, which later fails as an unexpected argument.
            std::optional<QString> text = attached;
            if (!text && i + 1 < arguments.size() && positiveSeconds(arguments[i + 1]))
                text = arguments[++i];
            if (text) {
                const std::optional<double> seconds = positiveSeconds(*text);
                if (!seconds)
                    fail(QStringLiteral("--watch needs a number of seconds above 0, not ") + *text);
                // An attached bad number, as in "--watch=0", records the error and leaves the
                // watch at each poll.
                a.watchSeconds = seconds.value_or(0);
            }
        } else if (arg == QLatin1String("-p") || arg == QLatin1String("--port")) {
            if (const auto port = value()) {
                // Only the attached form can be empty here, as in "--port=". "-p" at the end of
                // the list fails in value() instead.
                if (port->isEmpty())
                    fail(QStringLiteral("the port's path is empty"));
                a.port = *port;
            }
        } else if (arg == QLatin1String("--polls")) {
            if (const auto text = value()) {
                // A repeated --polls replaces the earlier count, and an invalid one resets polls
                // to nullopt.
                a.polls = positiveInteger(*text);
                if (!a.polls)
                    fail(QStringLiteral("--polls needs a whole number above 0, not ") + *text);
            }
        } else if (arg == QLatin1String("--duration")) {
            if (const auto text = value()) {
                // Like --polls, a later --duration overrides an earlier one.
                a.durationSeconds = positiveSeconds(*text);
                if (!a.durationSeconds)
                    fail(QStringLiteral("--duration needs a number of seconds above 0, not ") +
                         *text);
            }
        } else {
            // Long options never match by abbreviation. "--verb" is unknown.
            fail(QStringLiteral("unknown option ") + arg);
        }
    }
    // For "get --help", the first operand picks get's own help part. An unknown word leaves
    // Command::None, which selects the whole help.
    if (a.help && !operands.isEmpty()) {
        // COMMAND --help: the command's own part, when there is such a command.
        for (const CommandName& c : commands)
            if (operands.first() == QLatin1String(c.name))
                a.command = c.command;
    }
    // Help and version skip every command check. An error recorded during the walk is still
    // returned in error.
    if (a.help || a.version)
        return a;

    // With no operand, command stays None and commandName stays empty.
    if (operands.isEmpty()) {
        fail(QStringLiteral("no command given"));
        return a;
    }
    a.commandName = operands.takeFirst();
    for (const CommandName& c : commands)
        if (a.commandName == QLatin1String(c.name))
            a.command = c.command;
    if (a.command == Command::None) {
        fail(QStringLiteral("unknown command ") + a.commandName);
        return a;
    }

    // diff --factory compares against factory values, so it takes no file. A "diff --factory x"
    // leaves x over as an unexpected argument.
    const bool takesFile = a.command == Command::Export || a.command == Command::Import ||
                           a.command == Command::Verify || a.command == Command::Record ||
                           a.command == Command::Session ||
                           (a.command == Command::Diff && !a.factory);
    // record and session fall back to "-" when no file is named. export has no fallback, so
    // "export" alone fails as needing a file.
    if (takesFile && !operands.isEmpty())
        a.file = operands.takeFirst();
    else if (a.command == Command::Record || a.command == Command::Session)
        a.file = QStringLiteral("-");
    if (takesFile && a.file.isEmpty())
        fail(a.commandName + QStringLiteral(" needs a file"));
    // These three read their file before anything else, so standard input is refused for them.
    if ((a.command == Command::Import || a.command == Command::Verify ||
         a.command == Command::Diff) &&
        a.file == u'-')
        fail(a.commandName + QStringLiteral(" reads a file, not standard input"));
    // get, set and settings take every remaining operand. std::exchange empties the local list, so
    // the leftover check below passes for them.
    if (a.command == Command::Get || a.command == Command::Set || a.command == Command::Settings)
        a.operands = std::exchange(operands, {});
    // Only the first leftover operand is reported, for example "info x y" names x.
    if (!operands.isEmpty())
        fail(QStringLiteral("unexpected argument ") + operands.first());
    // From here on, each check rejects an option given with a command it does not belong to. fail
    // keeps only the earliest of these.
    if ((a.polls || a.durationSeconds) && a.command != Command::Record)
        fail(QStringLiteral("--polls and --duration belong to record"));
    if (a.factory && a.command != Command::Diff)
        fail(QStringLiteral("--factory belongs to diff"));
    if (!a.only.isEmpty() && a.command != Command::Import)
        fail(QStringLiteral("--only belongs to import"));
    if (a.yes && a.command != Command::Restore)
        fail(QStringLiteral("--yes belongs to restore"));
    const bool answersInJson = a.command == Command::Ports || a.command == Command::Info ||
                               a.command == Command::Get || a.command == Command::Read ||
                               a.command == Command::Verify || a.command == Command::Import ||
                               a.command == Command::Set || a.command == Command::Settings ||
                               a.command == Command::Session || a.command == Command::Diff;
    if (a.json && !answersInJson)
        fail(QStringLiteral("--json belongs to ports, info, get, read, verify, diff, import, set, "
                            "settings and session"));
    if (a.raw && a.command != Command::Get && a.command != Command::Session)
        fail(QStringLiteral("--raw belongs to get and session"));
    if (a.keepGoing && a.command != Command::Session)
        fail(QStringLiteral("--keep-going belongs to session"));
    if (a.dryRun && a.command != Command::Set && a.command != Command::Import)
        fail(QStringLiteral("--dry-run belongs to set and import"));
    // watchSeconds holds 0 for a bare --watch, and a std::optional holding 0 still tests true.
    // That way a bare --watch with another command is caught.
    if (a.watchSeconds && a.command != Command::Read)
        fail(QStringLiteral("--watch belongs to read"));
    if (a.quiet && a.verbose)
        fail(QStringLiteral("--quiet and --verbose exclude each other"));
    return a;
}

namespace {

// Each command's part of the help: its usage line, what it does, its own options.
struct CommandHelp {
    TuneArguments::Command command;
    const char* text;
};

// Entries are listed in the order the whole help shows them. Each text's first line starts with
// the usage, and two or more spaces part it from the description.
constexpr CommandHelp commandHelp[] = {
    {TuneArguments::Command::Ports,
     "  ports [--json]     list the serial ports: path, a tab, the serial number\n"},
    {TuneArguments::Command::Info,
     "  info [--json]      the device's name, firmware version and channel count\n"},
    {TuneArguments::Command::Settings,
     "  settings [NAME...] [--json]\n"
     "                     what each setting is (no device needed): its entry, the\n"
     "                     window's caption, unit, restart need, factory value, who\n"
     "                     keeps it and each code of a coded setting with its meaning\n"
     "                     and identifier\n"},
    {TuneArguments::Command::Get,
     "  get [NAME...] [--raw] [--json]\n"
     "                     the device's values of the named settings (all without a\n"
     "                     name), one 'name: value' line each, by the settings file's\n"
     "                     names and in its value form; a code with its meaning in\n"
     "                     parentheses, a value with its unit\n"
     "      --raw          the values alone, as export writes them\n"},
    {TuneArguments::Command::Set,
     "  set NAME=VALUE... [--dry-run] [--json]\n"
     "                     write only those settings, in the window's save order (a\n"
     "                     limit with its pair's other value as the device holds it,\n"
     "                     widened first where needed, the restart only where one of\n"
     "                     them needs it, the read again) and print what the device\n"
     "                     holds of them as read again; a value its entry or its list\n"
     "                     of codes cannot hold (the output ranges: 2 only) refuses\n"
     "                     them all before the port opens, nothing is written; a coded\n"
     "                     setting also takes its meaning or identifier (see\n"
     "                     settings), or a unique beginning of one, in any case\n"
     "      --dry-run      read the device, print the writes and whether a restart\n"
     "                     follows, write nothing\n"},
    {TuneArguments::Command::Read,
     "  read [--watch [SECONDS]] [--json]\n"
     "                     one poll's measured values, one 'name: value unit' line each,\n"
     "                     by the recording's column names\n"
     "      --watch [S]    again each poll (each S seconds, not more often than a poll),\n"
     "                     a blank line between polls, until a signal or the reader ends\n"},
    {TuneArguments::Command::Export,
     "  export FILE|-      write the device's settings file to FILE or standard output\n"},
    {TuneArguments::Command::Import,
     "  import FILE [--only NAME[,NAME...]] [--dry-run] [--json]\n"
     "                     write the settings of FILE to the device, as the window does\n"
     "      --only NAMES   only these settings of FILE (a limit with its pair's other\n"
     "                     value as the device holds it, unless named too)\n"
     "      --dry-run      read the device, print the writes and whether a restart\n"
     "                     follows, write nothing\n"},
    {TuneArguments::Command::Verify,
     "  verify FILE [--json]\n"
     "                     compare the device's settings with what an import of FILE\n"
     "                     writes: one line a difference (name, file, device)\n"},
    {TuneArguments::Command::Diff,
     "  diff FILE|--factory [--json]\n"
     "                     compare the device's settings with FILE (or the factory\n"
     "                     values) before writing anything: one line a setting that\n"
     "                     would change (name, device, file), the counts of each kind\n"
     "                     on standard error; --json every row with its kind\n"
     "      --factory      against the factory values the restore writes\n"},
    {TuneArguments::Command::Record,
     "  record [FILE|-]    poll the measured values and write one CSV row a poll\n"
     "      --polls N      end after N polls\n"
     "      --duration S   end after S seconds\n"},
    {TuneArguments::Command::Reboot, "  reboot             restart the device\n"},
    {TuneArguments::Command::Session,
     "  session [FILE|-] [--keep-going] [--raw] [--json]\n"
     "                     run the commands of FILE (standard input without it), one a\n"
     "                     line (info, get, set, read, export, import, verify, diff,\n"
     "                     reboot, settings; '#' comments), over one connection; each\n"
     "                     answer after a line '> COMMAND' (--json: one object a\n"
     "                     line); stops at the first that fails, its status the\n"
     "                     session's\n"
     "      --keep-going   run the rest after a command that failed\n"},
    {TuneArguments::Command::Restore,
     "  restore --yes      restore the factory settings (refused without --yes)\n"},
};

constexpr const char* options =
    "Options:\n"
    "  -p, --port PATH    the adapter's port; without it, the one port listed\n"
    "  --timeout S        wait S seconds for each answer of the device (at least 1,\n"
    "                     the default), for a slow line\n"
    "  --json             the answer as one JSON object on one line\n"
    "  -q, --quiet        log errors only on standard error\n"
    "  -v, --verbose      log debug lines too\n"
    "  -h, --help         show this help (COMMAND --help: the command's) and exit\n"
    "  --version          show the version and exit\n";

constexpr const char* statuses =
    "Exit status (the account's last line says which, also under -q):\n"
    "  0  the device holds all that the command asked\n"
    "  1  the link failed or was lost (also a request cut by a signal)\n"
    "  2  a usage, file or output error (nothing written where it comes first)\n"
    "  3  verify or diff found differences, or the device holds another value than\n"
    "     written\n"
    "  4  the port cannot be opened (missing, busy, not allowed)\n"
    "  5  the device refused a request (an SDO abort); the rest as the account says\n"
    "  6  the device did not restart, or its restart could not be proved, after a\n"
    "     write that needs it\n"
    "record and read --watch end with 0 on SIGINT, SIGTERM, SIGHUP or when the reader\n"
    "of standard output has gone.\n"
    "See zelk-tune(1).\n";

} // namespace

// Returns one command's help when the table has its entry, and the whole help for Command::None.
// The parts are joined by newlines and end with the options and the exit statuses.
QByteArray TuneArguments::helpText(Command command) {
    for (const CommandHelp& help : commandHelp) {
        if (help.command != command)
            continue;
        // The usage is the part's first line up to its description.
        QByteArray usage = QByteArray(help.text).split('\n').first().trimmed();
        // gap is -1 when there is no double space, and the test also skips a gap at position 0. In
        // both cases the line stays whole.
        if (const qsizetype gap = usage.indexOf("  "); gap > 0)
            usage.truncate(gap);
        return "Usage: zelk-tune " + usage + " [OPTION...]\n\n" + help.text + '\n' + options +
               '\n' + statuses;
    }
    // Reached for Command::None. Every other command has an entry in commandHelp.
    QByteArray text = QByteArrayLiteral(
        "Usage: zelk-tune COMMAND [OPTION...] [ARGUMENT...]\n"
        "Configures and reads a ZELK temperature transmitter over a serial-line CAN adapter\n"
        "(slcan, CANopen node 31) without a display. Data go to standard output, the log's\n"
        "lines to standard error and to the day file under\n"
        "$XDG_STATE_HOME/zelk-tunebench/logs (by default ~/.local/state/zelk-tunebench/logs).\n"
        "\n"
        "Commands:\n");
    // Appends each part in table order, so the listing follows commandHelp.
    for (const CommandHelp& help : commandHelp)
        text += help.text;
    return text + '\n' + options + '\n' + statuses;
}

// Ports, Record, Restore, Session and None fall to the default and are refused on a session line.
bool TuneArguments::runsInSession(Command command) {
    switch (command) {
    case Command::Info:
    case Command::Get:
    case Command::Set:
    case Command::Read:
    case Command::Export:
    case Command::Import:
    case Command::Verify:
    case Command::Diff:
    case Command::Reboot:
    case Command::Settings:
        return true;
    default:
        return false;
    }
}

// The program name, a space, the build's version text and a newline.
QByteArray TuneArguments::versionText() {
    return QByteArray("zelk-tune ") + build_version + '\n';
}
