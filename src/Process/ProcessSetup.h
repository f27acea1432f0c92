#pragma once

#include "Log/ConsoleWriter.h"

// What the process needs before anything opens a file or Qt writes a word, called first in
// main: descriptors 0, 1 and 2 that are closed are opened on /dev/null, so no file the program
// opens takes their place; SIGPIPE and SIGXFSZ are taken by a handler that does nothing, so a
// pipe whose reader has gone and a file-size limit give failed writes (EPIPE, EFBIG) instead of
// the program's end, while programs it starts get their default action back; Qt's
// messages go to standard error through the program's own writer, which never waits on it.
// Descriptor 2 itself stays as the process got it, shared with libraries and child programs.
// `open`, when given, opens the console anew, as ::open does (a test seam).
void setUpProcess(ConsoleWriter::Open open = {});

// Whether descriptor `fd` (0, 1 or 2) was closed when setUpProcess() ran: what is written there
// since goes to /dev/null, which is no output for data.
bool startedClosed(int fd);
