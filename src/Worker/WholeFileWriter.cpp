#include "Worker/WholeFileWriter.h"

#include "Worker/BoundedFileReader.h"
#include "Worker/OpenFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

namespace {

WholeFileWriter::Result outcome(WholeFileWriter::Outcome outcome, const QString& error = {}) {
    WholeFileWriter::Result result;
    result.outcome = outcome;
    result.error = error;
    return result;
}

WholeFileWriter::Result failed(int error) {
    return outcome(WholeFileWriter::Outcome::Failed, qt_error_string(error));
}

// False, with errno set, on the first write that fails.
bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

// The data only counts once the disk has taken it: a full disk may tell only here.
bool flushToDisk(int fd) {
    int r;
    do {
        r = ::fsync(fd);
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Where the new file goes for a path that names nothing yet: a dangling link leads to the name
// it points at, as a link to a file leads to that file.
QByteArray newFileName(const QString& filePath) {
    QFileInfo info(filePath);
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return QFile::encodeName(info.filePath());
}

// A free name beside `target`, hidden, made and opened for writing; -1 with errno when none can
// be made there.
int createBeside(const QByteArray& target, QByteArray& name) {
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = target.left(slash + 1);
    // Room for the dot and the suffix within the longest name a folder holds.
    const QByteArray base = target.mid(slash + 1).left(NAME_MAX - 16);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + '.' + base + '.' +
               QByteArray::number(QRandomGenerator::global()->generate(), 16);
        const int fd = OpenFile::openNoWait(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// What was opened, not what the path named when it was looked at: it may have been swapped in
// between. Nothing when it is a regular file.
std::optional<WholeFileWriter::Result> checkOpened(const OpenFile& file, struct stat& opened) {
    if (file.fd() < 0 || ::fstat(file.fd(), &opened) != 0)
        return failed(errno);
    if (!S_ISREG(opened.st_mode))
        return outcome(WholeFileWriter::Outcome::NotRegularFile);
    return std::nullopt;
}

// Overwrites the file, with a copy of its old bytes kept to put back when a write fails.
WholeFileWriter::Result overwriteInPlace(const QByteArray& target, const struct stat& named,
                                         const QByteArray& bytes, qint64 maxKeptBytes) {
    OpenFile file(target, O_RDWR);
    struct stat opened {};
    if (const auto refused = checkOpened(file, opened))
        return *refused;
    if (!sameFile(opened, named))
        return failed(ESTALE); // replaced meanwhile: its copy would not be of what was checked

    // A huge file is not copied into memory; it is left alone instead.
    const BoundedFileReader::Result old =
        BoundedFileReader::readDescriptor(file.fd(), maxKeptBytes);
    switch (old.outcome) {
    case BoundedFileReader::Outcome::Read:
        break;
    case BoundedFileReader::Outcome::TooLarge:
        return outcome(WholeFileWriter::Outcome::TooLargeToKeep);
    case BoundedFileReader::Outcome::NotRegularFile:
        return outcome(WholeFileWriter::Outcome::NotRegularFile);
    case BoundedFileReader::Outcome::CannotOpen:
    case BoundedFileReader::Outcome::ReadFailed:
        return outcome(WholeFileWriter::Outcome::Failed, old.error);
    }

    if (writeAll(file.fd(), bytes) && ::ftruncate(file.fd(), off_t(bytes.size())) == 0 &&
        flushToDisk(file.fd()))
        return outcome(WholeFileWriter::Outcome::Written);
    const int error = errno;
    // The old bytes take no more room than they had.
    if (writeAll(file.fd(), old.bytes))
        (void)::ftruncate(file.fd(), off_t(old.bytes.size()));
    (void)flushToDisk(file.fd());
    return failed(error);
}

} // namespace

WholeFileWriter::Result WholeFileWriter::write(const QString& filePath, const QByteArray& bytes,
                                               qint64 maxKeptBytes) {
    const QByteArray name = QFile::encodeName(filePath);
    // The system would take the path only up to the NUL: another file.
    if (name.isEmpty() || name.contains('\0'))
        return failed(ENOENT);

    // What the path names, before anything is opened: a pipe would make the open wait for a
    // reader, and opening a device can have effects of its own.
    struct stat named {};
    QByteArray target;
    const bool exists = ::stat(name.constData(), &named) == 0;
    if (exists) {
        if (!S_ISREG(named.st_mode))
            return outcome(Outcome::NotRegularFile);
        char* real = ::realpath(name.constData(), nullptr);
        if (!real)
            return failed(errno);
        target = real;
        std::free(real);

        // Opened, without truncating, as a check that it may be written, and checked for what
        // it is once more: the path may have been swapped in between.
        const OpenFile file(target, O_WRONLY);
        struct stat opened {};
        if (const auto refused = checkOpened(file, opened))
            return *refused;
        named = opened;
    } else if (errno == ENOENT) {
        target = newFileName(filePath);
    } else {
        return failed(errno);
    }

    QByteArray newName;
    OpenFile file(createBeside(target, newName));
    if (file.fd() < 0) {
        // Where no new file may be made beside it (a read-only folder), an existing file is
        // written in place rather than refused.
        const int error = errno;
        return exists ? overwriteInPlace(target, named, bytes, maxKeptBytes) : failed(error);
    }
    if (exists)
        (void)::fchmod(file.fd(), named.st_mode & 07777); // as before, where the system allows
    if (writeAll(file.fd(), bytes) && flushToDisk(file.fd()) && file.close() &&
        ::rename(newName.constData(), target.constData()) == 0)
        return outcome(Outcome::Written);
    const int error = errno;
    ::unlink(newName.constData());
    return failed(error);
}
