#include "Worker/WholeFileWriter.h"

#include "Worker/BoundedFileReader.h"
#include "Worker/FileWriteGuard.h"
#include "Worker/OpenFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <linux/limits.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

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

WholeFileWriter::Result cancelled() {
    return failed(ECANCELED);
}

// False, with errno set, on the first write that fails.
bool writeAll(int fd, const QByteArray& bytes, const WholeFileWriter::SystemCalls& calls) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            calls.pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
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
bool flushToDisk(int fd, const WholeFileWriter::SystemCalls& calls) {
    int r;
    do {
        r = calls.fsync(fd);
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

// A free name beside `target`, hidden, made with `mode` and opened for writing; -1 with errno
// when none can be made there.
int createBeside(const QByteArray& target, mode_t mode, const WholeFileWriter::SystemCalls& calls,
                 QByteArray& name) {
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = target.left(slash + 1);
    // Room for the dot and the suffix within the longest name a folder holds.
    const QByteArray base = target.mid(slash + 1).left(NAME_MAX - 16);
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + '.' + base + '.' +
               QByteArray::number(QRandomGenerator::global()->generate(), 16);
        FileWriteGuard::Step step(*calls.guard);
        if (!step.allowed()) {
            errno = ECANCELED;
            return -1;
        }
        const int fd = calls.open(name.constData(), flags, mode);
        if (fd >= 0)
            step.made(name);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Extended attributes by name (an ACL is one of them: system.posix_acl_access).
using Attributes = std::vector<std::pair<QByteArray, QByteArray>>;

// One attribute's value; nothing when it is gone meanwhile, false when it cannot be read.
bool readAttribute(int fd, const QByteArray& name, std::optional<QByteArray>& value) {
    // A value that grows between the two calls is asked for again.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::fgetxattr(fd, name.constData(), nullptr, 0);
        if (size < 0) {
            value.reset();
            return errno == ENODATA;
        }
        QByteArray bytes(qsizetype(std::min<ssize_t>(size, XATTR_SIZE_MAX)), Qt::Uninitialized);
        const ssize_t got = ::fgetxattr(fd, name.constData(), bytes.data(), size_t(bytes.size()));
        if (got >= 0) {
            bytes.truncate(got);
            value = std::move(bytes);
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    return false;
}

// The file's extended attributes in name order; nothing when they cannot be told. A file
// system without them gives none.
std::optional<Attributes> attributesOf(int fd) {
    QByteArray names;
    for (int attempt = 0;; ++attempt) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP ? std::optional(Attributes()) : std::nullopt;
        names.resize(qsizetype(std::min<ssize_t>(size, XATTR_LIST_MAX)));
        const ssize_t got = ::flistxattr(fd, names.data(), size_t(names.size()));
        if (got >= 0) {
            names.truncate(got);
            break;
        }
        if (errno != ERANGE || attempt == 3)
            return std::nullopt;
    }
    Attributes attributes;
    for (const QByteArray& name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        std::optional<QByteArray> value;
        if (!readAttribute(fd, name, value))
            return std::nullopt;
        if (value)
            attributes.emplace_back(name, *value);
    }
    std::sort(attributes.begin(), attributes.end());
    return attributes;
}

// Whether the new file, given the target's mode, is the target beyond its bytes: owner, group,
// mode and extended attributes alike. A folder's own group or default ACL, the user's account
// or a mode the system does not let it set make it differ.
bool takesThePlaceOf(int fd, const struct stat& target, const Attributes& attributes) {
    (void)::fchmod(fd, target.st_mode & 07777); // the umask may have narrowed it
    struct stat made {};
    if (::fstat(fd, &made) != 0)
        return false;
    if (made.st_uid != target.st_uid || made.st_gid != target.st_gid ||
        (made.st_mode & 07777) != (target.st_mode & 07777))
        return false;
    const std::optional<Attributes> own = attributesOf(fd);
    return own && *own == attributes;
}

// The mode a file made the usual way gets. The umask is read where the system shows it, since
// umask() tells it only by changing it for every thread at once; nothing where it is not shown.
std::optional<mode_t> usualMode() {
    const BoundedFileReader::Result status =
        BoundedFileReader::read(QStringLiteral("/proc/self/status"), 64 * 1024);
    if (status.outcome != BoundedFileReader::Outcome::Read)
        return std::nullopt;
    const QByteArray& text = status.bytes;
    const QByteArray key = "\nUmask:";
    qsizetype i = text.indexOf(key);
    if (i < 0)
        return std::nullopt;
    i += key.size();
    while (i < text.size() && (text.at(i) == ' ' || text.at(i) == '\t'))
        ++i;
    mode_t mask = 0;
    int digits = 0;
    for (; i < text.size() && text.at(i) >= '0' && text.at(i) <= '7'; ++i) {
        if (++digits > 4)
            return std::nullopt;
        mask = mask * 8 + mode_t(text.at(i) - '0');
    }
    if (digits == 0)
        return std::nullopt;
    return 0666 & ~mask;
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
                                         const QByteArray& bytes, qint64 maxKeptBytes,
                                         const WholeFileWriter::SystemCalls& calls) {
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

    // The old bytes take no more room than they had.
    const auto restore = [&] {
        if (writeAll(file.fd(), old.bytes, calls))
            (void)!::ftruncate(file.fd(), off_t(old.bytes.size()));
    };
    bool written = false;
    int error = 0;
    {
        // One step with its restore: an end meanwhile waits, so the file is never left cut.
        FileWriteGuard::Step step(*calls.guard);
        if (!step.allowed())
            return cancelled();
        written =
            writeAll(file.fd(), bytes, calls) && ::ftruncate(file.fd(), off_t(bytes.size())) == 0;
        if (!written) {
            error = errno;
            restore();
        }
    }
    if (written) {
        // The flush may take long, and the end does not wait for it: the new bytes are whole.
        if (flushToDisk(file.fd(), calls))
            return outcome(WholeFileWriter::Outcome::Written);
        error = errno;
        FileWriteGuard::Step step(*calls.guard);
        if (step.allowed())
            restore();
    }
    (void)flushToDisk(file.fd(), calls);
    return failed(error);
}

} // namespace

WholeFileWriter::Result WholeFileWriter::write(const QString& filePath, const QByteArray& bytes,
                                               qint64 maxKeptBytes) {
    return write(filePath, bytes, maxKeptBytes, SystemCalls());
}

WholeFileWriter::Result WholeFileWriter::write(const QString& filePath, const QByteArray& bytes,
                                               qint64 maxKeptBytes, const SystemCalls& calls) {
    const QByteArray name = QFile::encodeName(filePath);
    // The system would take the path only up to the NUL: another file.
    if (name.isEmpty() || name.contains('\0'))
        return failed(ENOENT);

    // What the path names, before anything is opened: a pipe would make the open wait for a
    // reader, and opening a device can have effects of its own.
    struct stat named {};
    QByteArray target;
    Attributes attributes;
    bool inPlace = false;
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
        // A new file would take only one of its names; attributes that cannot be told might
        // be lost.
        std::optional<Attributes> own;
        if (named.st_nlink > 1 || !(own = attributesOf(file.fd())))
            inPlace = true;
        else
            attributes = std::move(*own);
    } else if (errno == ENOENT) {
        target = newFileName(filePath);
    } else {
        return failed(errno);
    }

    const auto writeInPlace = [&] {
        return overwriteInPlace(target, named, bytes, maxKeptBytes, calls);
    };
    if (inPlace)
        return writeInPlace();

    // Never wider than the file it replaces, from its first byte; a new name's file is the
    // user's alone until it is complete.
    QByteArray newName;
    OpenFile file(createBeside(target, exists ? named.st_mode & 0777 : 0600, calls, newName));
    if (file.fd() < 0) {
        // Where no new file may be made beside it (a read-only folder), an existing file is
        // written in place rather than refused; once the program's end has begun, nothing is.
        const int error = errno;
        return exists && error != ECANCELED ? writeInPlace() : failed(error);
    }
    if (exists && !takesThePlaceOf(file.fd(), named, attributes)) {
        FileWriteGuard::Step(*calls.guard).remove(newName);
        return writeInPlace();
    }
    if (writeAll(file.fd(), bytes, calls)) {
        if (!exists)
            if (const std::optional<mode_t> mode = usualMode())
                (void)::fchmod(file.fd(), *mode); // some file systems keep a mode of their own
        if (flushToDisk(file.fd(), calls) && file.close()) {
            int error = 0;
            {
                FileWriteGuard::Step step(*calls.guard);
                // The end has removed the new file, and the target keeps what it had.
                if (!step.allowed())
                    return cancelled();
                if (calls.rename(newName.constData(), target.constData()) == 0) {
                    step.placed(newName);
                    return outcome(Outcome::Written);
                }
                // Its place refused (a sticky folder, a file system without rename): the new
                // file goes, and the target is written in place.
                error = errno;
                step.remove(newName);
            }
            return exists ? writeInPlace() : failed(error);
        }
    }
    const int error = errno;
    FileWriteGuard::Step(*calls.guard).remove(newName);
    return failed(error);
}
