#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Paths a user may hand to the import that name no settings file to take whole: devices that
// never end, a pipe with no writer, a folder, files beyond the reader's bound.
enum class HostileFile {
    DevZero,       // /dev/zero itself
    LinkToDevZero, // settings.json, a link to /dev/zero
    DevUrandom,    // /dev/urandom itself
    Fifo,          // settings.json, a named pipe nobody writes to
    Folder,        // settings.json, a folder
    Sparse20GB,    // settings.json, 20 GB that take no room on the disk
    OneByteOver,   // settings.json, a valid file padded with blanks to one byte past the bound
};
Q_DECLARE_METATYPE(HostileFile)

namespace hostile {

// A settings object padded with blanks (valid JSON) to exactly `size` bytes.
inline QByteArray paddedSettings(qint64 size) {
    QByteArray bytes = R"({"deviceName": "x", "errorSensorValue": 1500})";
    bytes += QByteArray(qsizetype(size - bytes.size()), ' ');
    return bytes;
}

// Every name in the folder, hidden ones too: what a failed write may have left behind.
inline QStringList everyEntry(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Makes the file in the folder (or names the device); empty when it could not be made.
// `bound` is the most the reader may take.
inline QString make(HostileFile kind, const QString& folder, qint64 bound) {
    const QString path = QDir(folder).filePath(QStringLiteral("settings.json"));
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case HostileFile::DevZero:
        return QStringLiteral("/dev/zero");
    case HostileFile::DevUrandom:
        return QStringLiteral("/dev/urandom");
    case HostileFile::LinkToDevZero:
        return QFile::link(QStringLiteral("/dev/zero"), path) ? path : QString();
    case HostileFile::Fifo:
        return ::mkfifo(name.constData(), 0600) == 0 ? path : QString();
    case HostileFile::Folder:
        return QDir(folder).mkdir(QStringLiteral("settings.json")) ? path : QString();
    case HostileFile::Sparse20GB: {
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return {};
        const bool sized = ::ftruncate(fd, off_t(20) * 1000 * 1000 * 1000) == 0;
        ::close(fd);
        return sized ? path : QString();
    }
    case HostileFile::OneByteOver:
        return writeFile(path, paddedSettings(bound + 1)) ? path : QString();
    }
    return {};
}

// One row per kind, for a test's _data function; the column is "kind".
inline void addRows() {
    QTest::addColumn<HostileFile>("kind");
    QTest::newRow("/dev/zero") << HostileFile::DevZero;
    QTest::newRow("a .json link to /dev/zero") << HostileFile::LinkToDevZero;
    QTest::newRow("/dev/urandom") << HostileFile::DevUrandom;
    QTest::newRow("a pipe with no writer") << HostileFile::Fifo;
    QTest::newRow("a folder") << HostileFile::Folder;
    QTest::newRow("a sparse file of 20 GB") << HostileFile::Sparse20GB;
    QTest::newRow("a valid file one byte over the bound") << HostileFile::OneByteOver;
}

// True for the kinds that are no regular file; the others are too large.
inline bool isIrregular(HostileFile kind) {
    return kind != HostileFile::Sparse20GB && kind != HostileFile::OneByteOver;
}

// Opens the pipe's writing end and closes it: a reader blocked in its open returns and reads
// the end of the data. Does nothing to anything else.
inline void releasePipeReader(const QString& path) {
    struct stat status {};
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &status) != 0 || !S_ISFIFO(status.st_mode))
        return;
    const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
}

} // namespace hostile
