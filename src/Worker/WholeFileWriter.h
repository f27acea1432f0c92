#pragma once

#include "Worker/FileWriteGuard.h"
#include "Worker/OpenFile.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

// Writes a regular file whole or not at all. The new bytes go to a file of their own beside the
// target (through a link, beside the file it points at), made with the target's mode (a new
// name's file with 0600 until it is complete, then the usual mode), which replaces the target
// only once every write, the flush to the disk and the close have succeeded; a failure removes
// it, so neither the old name nor a new one is left empty or cut short.
//
// A new file would take from the user what the target has beyond its bytes: its other names
// (hard links), its owner or group, an ACL or other extended attributes. Such a file is written
// in place instead, and so is one that no new file can be made beside, or whose place the new
// file is refused (a sticky folder, a file system without rename): after a copy of its old
// bytes (at most maxKeptBytes) was taken to put back should a write fail.
//
// Only a regular file or a new name is written: a pipe, a device, a socket or a folder named
// by the path (or by a link) is refused without being opened, and what is opened is opened
// without waiting and checked again, so nothing swapped in meanwhile is waited on either.
//
// The program may end in the middle of a write: each change to the file system is a step of a
// FileWriteGuard, whose end removes a new file not yet in place; an overwrite in place is one
// step, which the end waits for, so the target is left with its old bytes or its new ones.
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

    // Test seam: the calls whose failures this machine cannot bring about at will (a disk that
    // refuses a flush, a file system without rename), the making of the new file, to see its
    // mode as it comes to be, and the writes, to hold one in its middle. By default the
    // system's own calls and the guard of the process.
    struct SystemCalls {
        std::function<int(const char* name, int flags, mode_t mode)> open =
            [](const char* name, int flags, mode_t mode) {
                return OpenFile::openNoWait(name, flags, mode);
            };
        std::function<ssize_t(int fd, const void* data, size_t size, off_t offset)> pwrite =
            ::pwrite;
        std::function<int(int fd)> fsync = ::fsync;
        std::function<int(const char* from, const char* to)> rename = ::rename;
        FileWriteGuard* guard = &FileWriteGuard::process();
    };

    static Result write(const QString& filePath, const QByteArray& bytes, qint64 maxKeptBytes);
    static Result write(const QString& filePath, const QByteArray& bytes, qint64 maxKeptBytes,
                        const SystemCalls& calls);
};
