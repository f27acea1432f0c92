#pragma once

#include "Log/ConsoleWriter.h"

// What the process needs before anything opens a file or Qt writes a word, called first in
// main: descriptors 0, 1 and 2 that are closed are opened on /dev/null, so no file the program
// opens takes their place; SIGPIPE and SIGXFSZ are ignored, so a pipe whose reader has gone
// and a file-size limit give failed writes (EPIPE, EFBIG) instead of the program's end; Qt's
// messages go to standard error through the program's own writer, which never waits on it; and
// descriptor 2 itself becomes one that never blocks whoever writes to it (see ErrorOutput).
// `open` opens standard error anew, as ::open does (a test seam).
void setUpProcess(ConsoleWriter::Open open = {});
