#pragma once

#include "Log/ConsoleWriter.h"

#include <QByteArray>

// The program's own lines to standard error (Qt's messages, the log's reports, a failed start's
// message), from any thread: by the rule of the console (see ConsoleWriter), a line it does not
// take within a few milliseconds is passed over, and once one is missed, later lines are not
// waited for until it takes one again, so neither a stopped terminal nor a full pipe nobody
// reads holds the caller. Descriptor 2 itself is left as the process got it: libraries and
// child programs share it and write to it as in any program.
class ErrorOutput {
public:
    // From now on standard error is opened anew through `open`, as ::open does (a test seam).
    static void setOpen(ConsoleWriter::Open open);
    // One line, without its line feed.
    static void writeLine(const QByteArray& line);
    // Gives standard error a few milliseconds for a line it took only in part: for the last
    // words before the process ends.
    static void finish();
};
