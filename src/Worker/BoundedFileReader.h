#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Reads a whole regular file of bounded size. The path is opened without waiting (a pipe with
// no writer, a terminal) and what was opened is checked before anything is read, so a pipe, a
// device or a folder named by the path, or a link to one, is refused and never read; a file
// that grows while it is read is read no further than one byte past the bound.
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
};
