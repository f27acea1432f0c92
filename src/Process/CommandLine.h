#pragma once

#include <QByteArray>
#include <QString>

// The program's own options, taken out of the arguments before the application object sees
// them; everything else is left for Qt (-style, -platform, ...).
//   --help, -h     the usage on standard output, then the end: no display, no log
//   --version      the name and version the same way
//   --desktop      started from the desktop menu: the log folder is the user's state folder
//                  instead of "logs" in the working directory (which is then the home folder)
//   --open FILE    a recording of the trend to open in the trend tab at the start
class CommandLine {
public:
    enum class Action { Run, Help, Version, Invalid };

    // Reads and removes the program's own options from argv, keeping the order of the rest, and
    // notes whether standard output is open: called before anything opens a file on descriptor 1.
    static CommandLine take(int& argc, char** argv);

    Action action() const { return _action; }
    bool desktop() const { return _desktop; }
    QString openRecording() const { return _openRecording; }

    // For --help and --version: writes the answer to standard output; the exit status, 1 with a
    // line on standard error when it could not be written (a full disk, a reader that has gone,
    // no standard output at all), as command-line programs end. For an option without its
    // argument: the line on standard error and status 2.
    int answer() const;

    static QByteArray helpText();
    static QByteArray versionText();

    // $XDG_STATE_HOME (only when absolute, as the base directory rules want) or
    // ~/.local/state, then "zelk-tunebench/logs".
    static QString stateLogFolder();

private:
    Action _action = Action::Run;
    bool _desktop = false;
    QString _openRecording;
    QByteArray _invalid;
    bool _outputClosed = false;
};
