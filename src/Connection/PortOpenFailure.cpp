/*
 * Builds the description of a failed serial-port open. causeOfOpenError maps the errno of open(2)
 * to a cause. examine stats the node and, for a permission failure, looks up its group, the
 * effective account and its memberships, or, for a busy port, the flock holder from /proc/locks
 * and its name from /proc. explanation then picks the Russian message from the cause and those
 * details; a lookup the system refuses leaves a number or nothing.
 */
#include "Connection/PortOpenFailure.h"

#include "Log/ClippedText.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// What a file of /proc holds, up to `limit` bytes; empty when it cannot be read.
QByteArray procFile(const char* path, qsizetype limit) {
    // O_NOCTTY keeps the file from becoming a controlling terminal, O_NONBLOCK keeps the open from
    // waiting, and O_CLOEXEC keeps it from child processes.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray text;
    char buffer[4096];
    // Reads 4096-byte chunks until the limit or end of file; the last chunk may pass the limit, so
    // left() cuts the text back to it.
    while (text.size() < limit) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried; any other error or end of file ends the loop
        // with what was read so far.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, qsizetype(n));
    }
    ::close(fd);
    return text.left(limit);
}

QString groupName(gid_t gid) {
    // A fixed 16 KiB buffer for the reentrant lookup; an entry that needs more fails the call, and
    // the number is shown instead.
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->gr_name)
        return QFile::decodeName(found->gr_name);
    return QString::number(gid);
}

// The account's name and its primary group; the number when it has no name.
QString accountName(uid_t uid, gid_t* primary) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // Same pattern as groupName: a missing entry or too small a buffer gives the number, and the
    // process's real group then stands in as primary for the group-list check.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name) {
        *primary = found->pw_gid;
        return QFile::decodeName(found->pw_name);
    }
    *primary = ::getgid();
    return QString::number(uid);
}

// The group counts when it is the effective group or one of the supplementary groups; getgroups
// with size 0 only returns their count.
bool processHasGroup(gid_t gid) {
    if (::getegid() == gid)
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[std::size_t(i)] == gid)
            return true;
    return false;
}

bool accountListedInGroup(const QByteArray& account, gid_t primary, gid_t gid) {
    int count = 64;
    for (int tries = 0; tries < 4; ++tries) {
        std::vector<gid_t> groups(static_cast<std::size_t>(count));
        int n = count;
        // getgrouplist returns -1 when the array is too small and sets n to the number needed; the
        // loop grows the array to that and tries again, at most four times.
        if (::getgrouplist(account.constData(), primary, groups.data(), &n) >= 0) {
            for (int i = 0; i < n; ++i)
                if (groups[std::size_t(i)] == gid)
                    return true;
            return false;
        }
        // A failure that asks for no more room than was given, or for over 65536 groups, cannot be
        // helped by a larger array.
        if (n <= count || n > 65536)
            return false;
        count = n;
    }
    return false;
}

// The process holding an flock on the node, from /proc/locks ("1: FLOCK ADVISORY WRITE 1234
// 00:05:87 0 EOF": the device of the file system in hexadecimal, then the inode).
std::optional<long long> lockHolder(const struct stat& node) {
    const QByteArray locks = procFile("/proc/locks", 1 << 20);
    for (const QByteArray& line : locks.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A blocked waiter's line carries "->" before its kind.
        qsizetype at = 1;
        if (fields.size() > at && fields[at] == "->")
            ++at;
        // After the kind come the mode, the access, the pid and the device:inode triple, so at + 4
        // is the last field used; locks of other kinds are skipped.
        if (fields.size() < at + 5 || fields[at] != "FLOCK")
            continue;
        const QList<QByteArray> id = fields[at + 4].split(':');
        if (id.size() != 3)
            continue;
        bool ok1 = false, ok2 = false, ok3 = false, okPid = false;
        // Major and minor are hexadecimal, the inode decimal: 00:05:87 gives major 0, minor 5,
        // inode 87, compared with the stat of the port's node.
        const unsigned major = id[0].toUInt(&ok1, 16);
        const unsigned minor = id[1].toUInt(&ok2, 16);
        const unsigned long long inode = id[2].toULongLong(&ok3);
        const long long pid = fields[at + 3].toLongLong(&okPid);
        if (ok1 && ok2 && ok3 && okPid && pid > 0 && major == ::major(node.st_dev) &&
            minor == ::minor(node.st_dev) && inode == node.st_ino)
            return pid;
    }
    return std::nullopt;
}

} // namespace

PortOpenFailure::Cause PortOpenFailure::causeOfOpenError(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return Cause::Permission;
    case EBUSY:
        return Cause::InUse;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return Cause::Gone;
    case EISDIR:
    case ENOTTY:
        return Cause::NotSerial;
    default:
        return Cause::Other;
    }
}

PortOpenFailure PortOpenFailure::examine(const QString& path, Cause cause, int error) {
    PortOpenFailure failure;
    failure.cause = cause;
    failure.port = path;
    failure.systemText = QString::fromLocal8Bit(std::strerror(error));

    struct stat node {};
    // When the node cannot be stat'ed, no group, account or holder is looked up; only the cause,
    // the port and the system text are filled.
    const bool known = ::stat(QFile::encodeName(path).constData(), &node) == 0;
    if (cause == Cause::Permission && known) {
        failure.group = groupName(node.st_gid);
        // The group can open the port only with both read and write on the node; a node owned by
        // group 0 never counts.
        failure.groupMayOpen =
            (node.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP) && node.st_gid != 0;
        gid_t primary = 0;
        failure.account = accountName(::geteuid(), &primary);
        // The account is in the group's list, yet the process lacks the group: the account joined
        // after this session began.
        failure.groupNotYetInSession =
            !processHasGroup(node.st_gid) &&
            accountListedInGroup(QFile::encodeName(failure.account), primary, node.st_gid);
    } else if (cause == Cause::InUse && known) {
        failure.holderPid = lockHolder(node);
        if (failure.holderPid) {
            // The holder's command name is read and trimmed of its trailing newline; an unreadable
            // one leaves it empty, and the message shows "?".
            const QByteArray comm = "/proc/" + QByteArray::number(*failure.holderPid) + "/comm";
            failure.holderName = QString::fromUtf8(procFile(comm.constData(), 64)).trimmed();
        }
    }
    return failure;
}

QString PortOpenFailure::explanation() const {
    const QString shownPort = clippedText(port);
    switch (cause) {
    case Cause::Permission:
        // Permission messages go from most specific to least: a login older than the group, a
        // group that could open the port, a known group, then only the system text.
        if (groupNotYetInSession)
            return QStringLiteral("Нет доступа к порту %1: учётная запись %2 уже в группе %3, "
                                  "но этот сеанс начат раньше. Войдите в систему заново "
                                  "(выйдите и войдите снова), чтобы группа вступила в силу.")
                .arg(shownPort, clippedText(account), clippedText(group));
        if (groupMayOpen)
            return QStringLiteral("Нет доступа к порту %1: его открывают только члены группы %2, "
                                  "а учётная запись %3 в неё не входит. Добавьте её командой "
                                  "«sudo usermod -aG %2 %3» и войдите в систему заново: новая "
                                  "группа действует только с нового входа.")
                .arg(shownPort, clippedText(group), clippedText(account));
        if (!group.isEmpty())
            return QStringLiteral("Нет доступа к порту %1: права устройства (группа %2) не дают "
                                  "учётной записи %3 открыть его. Попросите администратора "
                                  "открыть доступ к порту.")
                .arg(shownPort, clippedText(group), clippedText(account));
        return QStringLiteral("Нет доступа к порту %1 (%2). Попросите администратора открыть "
                              "доступ к порту.")
            .arg(shownPort, systemText);
    case Cause::InUse:
        if (holderPid)
            return QStringLiteral("Порт %1 занят другой программой: %2 (PID %3). Закройте её и "
                                  "подключитесь снова.")
                .arg(shownPort,
                     holderName.isEmpty() ? QStringLiteral("?") : clippedText(holderName),
                     QString::number(*holderPid));
        return QStringLiteral("Порт %1 занят другой программой. Закройте её и подключитесь "
                              "снова.")
            .arg(shownPort);
    case Cause::Gone:
        return QStringLiteral("Порт %1 не найден: адаптер отключён? Подключите адаптер и выберите "
                              "его порт в списке снова.")
            .arg(shownPort);
    case Cause::NotSerial:
        return QStringLiteral("%1 — не последовательный порт. Выберите порт CAN-адаптера.")
            .arg(shownPort);
    case Cause::InterfaceMissing:
        return QStringLiteral("Интерфейс %1 не найден: CAN-адаптер не подключён или его драйвер "
                              "не загружен. Подключите адаптер и выберите интерфейс в списке "
                              "снова.")
            .arg(shownPort);
    case Cause::InterfaceDown:
        return QStringLiteral("Интерфейс %1 выключен. Включите его со скоростью шины устройства "
                              "командой «sudo ip link set %2 up type can bitrate %3» и "
                              "подключитесь снова.")
            .arg(shownPort, clippedText(interfaceName), QString::number(bitrate));
    case Cause::InterfaceNotPermitted:
        return QStringLiteral("Нет доступа к интерфейсу %1 (%2). Попросите администратора "
                              "открыть доступ к нему.")
            .arg(shownPort, clippedText(systemText));
    case Cause::InterfaceUnavailable:
        return QStringLiteral("Интерфейс %1 недоступен: %2.")
            .arg(shownPort, clippedText(systemText));
    case Cause::Other:
        break;
    }
    // Other breaks out of the switch to this generic message with the system's text.
    return QStringLiteral("Не удалось открыть порт %1: %2.")
        .arg(shownPort, clippedText(systemText));
}
