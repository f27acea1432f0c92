#pragma once

#include <QByteArray>

// Standard error as the program writes it, from any thread: by the rule of the console (see
// ConsoleWriter), a line it does not take within a few milliseconds is passed over, so neither
// a stopped terminal nor a full pipe nobody reads holds the caller.
class ErrorOutput {
public:
    // One line, without its line feed.
    static void writeLine(const QByteArray& line);
    // Gives standard error a few milliseconds for a line it took only in part: for the last
    // words before the process ends.
    static void finish();
};
