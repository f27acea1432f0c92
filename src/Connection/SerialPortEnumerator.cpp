#include "Connection/SerialPortEnumerator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <dirent.h>
#include <memory>

namespace {

// Node name prefixes of the serial kinds, in the order the list gives them.
constexpr std::array<const char*, 7> portKinds{"ttyS",   "ttyUSB", "ttyXRUSB", "ttyACM",
                                               "ttyAMA", "rfcomm", "ttyAP"};

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The names in one directory as readdir returns them; nothing when it cannot be read.
std::optional<QStringList> listDirectory(const QString& path) {
    std::unique_ptr<DIR, DirCloser> dir(::opendir(QFile::encodeName(path).constData()));
    if (!dir)
        return std::nullopt;
    QStringList names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                return std::nullopt;
            break;
        }
        names.append(QFile::decodeName(entry->d_name));
    }
    return names;
}

} // namespace

SerialPortEnumerator::SerialPortEnumerator(QString devRoot, QString sysRoot,
                                           std::shared_ptr<const CanInterfaceList> canInterfaces)
    : _devRoot(std::move(devRoot))
    , _sysRoot(std::move(sysRoot))
    , _canInterfaces(std::move(canInterfaces)) {}

SerialPortEnumerator::~SerialPortEnumerator() = default;

std::optional<SerialPortList> SerialPortEnumerator::ports() const {
    // One listing for all kinds, so every kind sees the same snapshot of the directory.
    const std::optional<QStringList> names = listDirectory(_devRoot);
    if (!names)
        return std::nullopt;

    SerialPortList result;
    for (const char* kind : portKinds) {
        const QString prefix = QString::fromLatin1(kind);
        for (const QString& name : *names) {
            if (!name.startsWith(prefix))
                continue;
            const SystemDevice device = systemDevice(name);
            // Such nodes exist for every possible UART, present or not.
            if (device.subsystem == QLatin1String("platform"))
                continue;
            result.append({_devRoot + QLatin1Char('/') + name, usbSerialNumber(device)});
        }
    }
    if (_canInterfaces)
        result.append(_canInterfaces->interfaces());
    return result;
}

SerialPortEnumerator::SystemDevice SerialPortEnumerator::systemDevice(const QString& name) const {
    const QString link =
        _sysRoot + QStringLiteral("/class/tty/") + name + QStringLiteral("/device");
    SystemDevice device;
    device.path = QFileInfo(link).canonicalFilePath();
    while (!device.path.isEmpty()) {
        const QString subsystem =
            QFileInfo(device.path + QStringLiteral("/subsystem")).symLinkTarget();
        device.subsystem = subsystem.isEmpty() ? QString() : QFileInfo(subsystem).fileName();
        // Newer kernels put the serial core's port and controller devices between a UART's
        // tty and its hardware; the hardware tells whether the port is there.
        if (device.subsystem != QLatin1String("serial-base"))
            break;
        const QString parent = QFileInfo(device.path).path();
        if (parent == device.path)
            break;
        device.path = parent;
    }
    return device;
}

std::optional<QString> SerialPortEnumerator::usbSerialNumber(const SystemDevice& device) {
    // A USB serial converter's port sits below the interface; an ACM port is the interface.
    QString interface;
    if (device.subsystem == QLatin1String("usb-serial"))
        interface = QFileInfo(device.path).path();
    else if (device.subsystem == QLatin1String("usb"))
        interface = device.path;
    else
        return std::nullopt;

    QFile file(QFileInfo(interface).path() + QStringLiteral("/serial"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray text = file.readAll();
    while (text.endsWith('\n'))
        text.chop(1);
    return QString::fromUtf8(text);
}
