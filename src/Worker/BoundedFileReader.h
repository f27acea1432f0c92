#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Reads a whole regular file of bounded size. What the path names is looked at first, so a
// pipe, a device or a folder named by the path, or a link to one, is refused and never opened;
// a regular file is opened without waiting (a pipe or a terminal swapped in meanwhile) and what
// was opened is checked again before anything is read. A file that grows while it is read is
// read no further than one byte past the bound.
class BoundedFileReader {
public:
    enum class Outcome {
        Read,           // bytes holds the whole file
        CannotOpen,     // error says why
        NotRegularFile, // a pipe, a device, a socket or a folder
        TooLarge,       // more than maxBytes, by its size or by what could be read
        ReadFailed,     // error says why
    };

    struct Result {
        Outcome outcome = Outcome::CannotOpen;
        QByteArray bytes;
        QString error;
    };

    static Result read(const QString& filePath, qint64 maxBytes);
    // The same for a descriptor already open for reading, from its current offset; the
    // descriptor stays open.
    static Result readDescriptor(int fd, qint64 maxBytes);
};
