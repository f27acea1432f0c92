#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Writes a regular file whole or not at all. The new bytes go to a file of their own beside the
// target (through a link, beside the file it points at), which replaces the target only once
// every write, the flush to the disk and the close have succeeded; a failure removes it, so
// neither the old name nor a new one is left empty or cut short. Where no file can be made
// beside it, an existing file is written in place, after a copy of its old bytes (at most
// maxKeptBytes) was taken to put back should a write fail.
//
// Only a regular file or a new name is written: a pipe, a device, a socket or a folder named
// by the path (or by a link) is refused without being opened, and what is opened is opened
// without waiting and checked again, so nothing swapped in meanwhile is waited on either.
class WholeFileWriter {
public:
    enum class Outcome {
        Written,
        NotRegularFile, // a pipe, a device, a socket or a folder; left alone
        TooLargeToKeep, // in place only: the old file holds more than maxKeptBytes; left alone
        Failed,         // error says why; an existing file keeps its old bytes
    };

    struct Result {
        Outcome outcome = Outcome::Failed;
        QString error;
    };

    static Result write(const QString& filePath, const QByteArray& bytes, qint64 maxKeptBytes);
};
