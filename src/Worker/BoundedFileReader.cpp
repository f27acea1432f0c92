#include "Worker/BoundedFileReader.h"

#include "Worker/OpenFile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

BoundedFileReader::Result failed(BoundedFileReader::Outcome outcome, const QString& error = {}) {
    BoundedFileReader::Result result;
    result.outcome = outcome;
    result.error = error;
    return result;
}

} // namespace

BoundedFileReader::Result BoundedFileReader::read(const QString& filePath, qint64 maxBytes) {
    const QByteArray name = QFile::encodeName(filePath);
    // The system would take the path only up to the NUL: another file.
    if (name.isEmpty() || name.contains('\0'))
        return failed(Outcome::CannotOpen, qt_error_string(ENOENT));

    // What the path names, before it is opened: opening a device can have effects of its own
    // (a modem line's control signals change), and a pipe or a folder is no file either.
    struct stat named {};
    if (::stat(name.constData(), &named) != 0)
        return failed(Outcome::CannotOpen, qt_error_string(errno));
    if (!S_ISREG(named.st_mode))
        return failed(Outcome::NotRegularFile);

    // Non-blocking, so a regular file swapped for a pipe without a writer or a line that waits
    // for its carrier opens at once.
    const OpenFile file(name, O_RDONLY);
    if (file.fd() < 0)
        return failed(Outcome::CannotOpen, qt_error_string(errno));
    return readDescriptor(file.fd(), maxBytes);
}

BoundedFileReader::Result BoundedFileReader::readDescriptor(int fd, qint64 maxBytes) {
    // What was opened, not what the path names now: it may have been swapped in between.
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return failed(Outcome::ReadFailed, qt_error_string(errno));
    if (!S_ISREG(status.st_mode))
        return failed(Outcome::NotRegularFile);
    if (status.st_size > maxBytes)
        return failed(Outcome::TooLarge);

    // One byte past the bound tells a file that grew beyond it. Some files tell no size
    // (those of /proc), so the buffer grows as they are read, never past that byte.
    const qint64 most = maxBytes + 1;
    QByteArray bytes(std::min<qint64>(std::max<qint64>(status.st_size, 0) + 1, most),
                     Qt::Uninitialized);
    qint64 got = 0;
    for (;;) {
        if (got == bytes.size())
            bytes.resize(std::min(bytes.size() * 2, most));
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failed(Outcome::ReadFailed, qt_error_string(errno));
        }
        if (n == 0)
            break;
        got += n;
        if (got > maxBytes)
            return failed(Outcome::TooLarge);
    }
    bytes.truncate(got);

    Result result;
    result.outcome = Outcome::Read;
    result.bytes = std::move(bytes);
    return result;
}
