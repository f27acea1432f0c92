#pragma once

#include <QByteArray>

// Standard output as a command-line program writes its data: each piece whole, waiting for a
// slow reader (also on a descriptor someone made non-blocking), failing on one that has gone,
// and on one the program was started without (the process's set-up keeps /dev/null there).
class DataOutput {
public:
    enum class Outcome { Written, ReaderGone, Failed };

    // errno is kept for the caller when the write failed.
    static Outcome write(const QByteArray& bytes, int fd = 1);
    // The one line on standard error that says why standard output took no data, from errno.
    static void sayFailed();
    // write() to standard output; false, with the failure said, when it did not take it all.
    static bool writeOrSay(const QByteArray& bytes);
    // Whether the descriptor can take data at all: open when the program started, and open for
    // writing. Checked before a command changes the device, so that it can be told what it did.
    static bool usable(int fd = 1);
};
