#pragma once

#include "Log/ConsoleWriter.h"

#include <QByteArray>

// Standard error as the program writes it, from any thread: by the rule of the console (see
// ConsoleWriter), a line it does not take within a few milliseconds is passed over, so neither
// a stopped terminal nor a full pipe nobody reads holds the caller.
class ErrorOutput {
public:
    // Called once at the start, before Qt or any library may write: descriptor 2 becomes a
    // description of the program's own that never blocks, so that whatever writes to it (Qt's
    // platform plugins, fontconfig, GLib) cannot be held by a reader that takes nothing. A
    // pipe, FIFO or terminal that can be opened anew is put on descriptor 2 so opened, with
    // O_NONBLOCK; one that cannot (another account's), and a socket, are replaced by the
    // writing end of a pipe of the program's own, which a thread of its own passes on to the
    // real standard error line by line by the console's rule. The shell's own description
    // keeps its blocking mode. `open` opens paths anew, as ::open does (a test seam).
    static void takeOverDescriptor(ConsoleWriter::Open open = {});
    // One line, without its line feed.
    static void writeLine(const QByteArray& line);
    // Gives standard error a few milliseconds for a line it took only in part, and what others
    // wrote to descriptor 2 for its passing on: for the last words before the process ends.
    static void finish();
};
