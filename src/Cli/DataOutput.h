#pragma once

#include <QByteArray>

// Standard output as a command-line program writes its data: each piece whole, waiting for a
// slow reader (also on a descriptor someone made non-blocking), failing on one that has gone.
class DataOutput {
public:
    enum class Outcome { Written, ReaderGone, Failed };

    // errno is kept for the caller when the write failed.
    static Outcome write(const QByteArray& bytes, int fd = 1);
};
