/*
 * Tests serial-port discovery and the listener that polls it. SerialPortEnumerator runs against
 * fake /dev and /sys trees that FakeSystem builds in a temporary directory. The checks cover which
 * nodes are listed, in what order, and which USB serial number each carries. PortListener gets a
 * ScriptedEnumerator whose results, failures and throws come from a ScanScript that the test
 * changes between scans. Those tests cover when portsChanged is emitted and how start and stop
 * drive the listener's repeating timer. They also check that scans run in the thread the listener
 * is moved to, while the signal reaches a receiver in the test thread.
 */
#include "Connection/SerialPortEnumerator.h"
#include "Connection/SerialPortInfo.h"
#include "Worker/PortListener.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>
#include <stdexcept>
#include <unistd.h>

using OptionalText = std::optional<QString>;
// Lets the serial column hold an optional text, empty where a port has no serial number.
Q_DECLARE_METATYPE(OptionalText)

namespace {

// "path|serial" per port, "path|-" without a serial number: readable in a failed compare.
QStringList describe(const SerialPortList& ports) {
    QStringList lines;
    for (const SerialPortInfo& port : ports)
        lines.append(port.device + QLatin1Char('|') +
                     port.serialNumber.value_or(QStringLiteral("-")));
    return lines;
}

// A /dev and /sys pair laid out as Linux lays them out, under a temporary directory.
class FakeSystem {
public:
    FakeSystem() {
        QVERIFY(_dir.isValid());
        QVERIFY(QDir().mkpath(dev()));
        QVERIFY(QDir().mkpath(sys() + QStringLiteral("/class/tty")));
    }

    // The paths the enumerator is given in place of /dev and /sys.
    QString dev() const { return _dir.path() + QStringLiteral("/dev"); }
    QString sys() const { return _dir.path() + QStringLiteral("/sys"); }

    // A device node is represented by an empty regular file named after the port.
    void addNode(const QString& name) {
        QFile node(dev() + QLatin1Char('/') + name);
        QVERIFY(node.open(QIODevice::WriteOnly));
    }

    // A device directory under /sys/devices in the given subsystem (none: no link).
    void addDevice(const QString& devicePath, const QString& subsystem) {
        // Creates the device directory with its parents; the subsystem link below points at
        // sys/bus/<subsystem> by a relative path, as sysfs links do.
        const QString path = sys() + QStringLiteral("/devices/") + devicePath;
        QVERIFY(QDir().mkpath(path));
        if (subsystem.isEmpty())
            return;
        const QString bus = sys() + QStringLiteral("/bus/") + subsystem;
        QVERIFY(QDir().mkpath(bus));
        link(QDir(path).relativeFilePath(bus), path + QStringLiteral("/subsystem"));
    }

    // The class entry of a tty whose device is devicePath (empty: a tty without device).
    void addTty(const QString& name, const QString& devicePath) {
        // A tty without a device is placed under devices/virtual, where the kernel puts virtual
        // ttys.
        const QString owner = devicePath.isEmpty() ? QStringLiteral("virtual") : devicePath;
        const QString ttyDir =
            sys() + QStringLiteral("/devices/") + owner + QStringLiteral("/tty/") + name;
        QVERIFY(QDir().mkpath(ttyDir));
        // class/tty/<name> links to the tty's directory by a relative path.
        link(QDir(sys() + QStringLiteral("/class/tty")).relativeFilePath(ttyDir),
             sys() + QStringLiteral("/class/tty/") + name);
        if (!devicePath.isEmpty())
            link(QDir(ttyDir).relativeFilePath(sys() + QStringLiteral("/devices/") + devicePath),
                 ttyDir + QStringLiteral("/device"));
    }

    // path is relative to the sys root; the byte count written must match the content.
    void writeSys(const QString& path, const QByteArray& content) {
        QFile file(sys() + QLatin1Char('/') + path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }

    // ::symlink returns 0 on success; QFile::encodeName gives the byte form of each path for the
    // POSIX call.
    void link(const QString& target, const QString& linkPath) {
        QCOMPARE(::symlink(QFile::encodeName(target).constData(),
                           QFile::encodeName(linkPath).constData()),
                 0);
    }

private:
    // Removed with the whole tree when the FakeSystem goes.
    QTemporaryDir _dir;
};

// How a node's system device is laid out in the fake tree.
enum class Layout {
    UsbSerial,    // a converter's port below its USB interface
    AcmInterface, // the tty belongs to the USB interface itself
    Platform,     // a UART the platform declares, present or not
    PlatformPort, // the same behind the serial core's controller and port devices
    PnpPort,      // a UART found by the firmware, behind the serial core's devices
    Pnp,          // a UART found by the firmware
    NoSysEntry,   // nothing under /sys/class/tty
    NoDevice,     // a class entry without a device link
    Dangling,     // a device link that leads nowhere
    NoSubsystem,  // a device without a subsystem link
};

// One USB device path shared by both USB layouts, so each writes its serial file on the same USB
// device directory.
constexpr auto usbDevice = "pci0000:00/0000:00:14.0/usb1/1-2";

// Builds the node and its system device; serial, when given, goes where the kernel puts it.
void addPort(FakeSystem& fake, const QString& name, Layout layout, const QByteArray& serial) {
    fake.addNode(name);
    const QString usb = QString::fromLatin1(usbDevice);
    // The interface directory 1-2:1.0 lies directly below the USB device 1-2.
    const QString interface = usb + QStringLiteral("/1-2:1.0");
    switch (layout) {
    case Layout::UsbSerial:
        fake.addDevice(usb, QStringLiteral("usb"));
        fake.addDevice(interface, QStringLiteral("usb"));
        // The usb-serial port device sits under the interface, so the serial file written on the
        // USB device is two levels above the tty's device.
        fake.addDevice(interface + QLatin1Char('/') + name, QStringLiteral("usb-serial"));
        fake.addTty(name, interface + QLatin1Char('/') + name);
        // A null QByteArray writes no serial file, while a text such as "\n" still writes one.
        if (!serial.isNull())
            fake.writeSys(QStringLiteral("devices/") + usb + QStringLiteral("/serial"), serial);
        break;
    case Layout::AcmInterface:
        fake.addDevice(usb, QStringLiteral("usb"));
        fake.addDevice(interface, QStringLiteral("usb"));
        // Here the tty's device link points at the interface itself, one level below the USB
        // device.
        fake.addTty(name, interface);
        if (!serial.isNull())
            fake.writeSys(QStringLiteral("devices/") + usb + QStringLiteral("/serial"), serial);
        break;
    case Layout::Platform:
        fake.addDevice(QStringLiteral("platform/serial8250"), QStringLiteral("platform"));
        fake.addTty(name, QStringLiteral("platform/serial8250"));
        break;
    case Layout::PlatformPort:
    // Both build a hardware device, then a serial-base controller ctrl.0 and port port.0 under it,
    // with the tty on the port; they differ only in whether the hardware is a platform or a pnp
    // device.
    case Layout::PnpPort: {
        const QString hardware = layout == Layout::PlatformPort
                                     ? QStringLiteral("platform/serial8250")
                                     : QStringLiteral("pnp0/00:00");
        fake.addDevice(hardware, layout == Layout::PlatformPort ? QStringLiteral("platform")
                                                                : QStringLiteral("pnp"));
        fake.addDevice(hardware + QStringLiteral("/ctrl.0"), QStringLiteral("serial-base"));
        fake.addDevice(hardware + QStringLiteral("/ctrl.0/port.0"), QStringLiteral("serial-base"));
        fake.addTty(name, hardware + QStringLiteral("/ctrl.0/port.0"));
        break;
    }
    case Layout::Pnp:
        // pnp0 has no subsystem link, so a serial file written on it lies above a device that is
        // not USB.
        fake.addDevice(QStringLiteral("pnp0"), QString());
        fake.addDevice(QStringLiteral("pnp0/00:05"), QStringLiteral("pnp"));
        fake.addTty(name, QStringLiteral("pnp0/00:05"));
        // A serial file above a device that is not USB is not its serial number.
        if (!serial.isNull())
            fake.writeSys(QStringLiteral("devices/pnp0/serial"), serial);
        break;
    case Layout::NoSysEntry:
        // Only the node in dev exists.
        break;
    case Layout::NoDevice:
        fake.addTty(name, QString());
        break;
    case Layout::Dangling:
        fake.addTty(name, QString());
        // The link lies in devices/virtual/tty/<name>, so three levels up resolves to
        // devices/gone, which is never created.
        fake.link(QStringLiteral("../../../gone"), fake.sys() +
                                                       QStringLiteral("/devices/virtual/tty/") +
                                                       name + QStringLiteral("/device"));
        break;
    case Layout::NoSubsystem:
        // odd/port gets no subsystem link.
        fake.addDevice(QStringLiteral("odd/port"), QString());
        fake.addTty(name, QStringLiteral("odd/port"));
        break;
    }
}

// A scripted enumerator; the script is shared with the test and may be read from a worker.
struct ScanScript {
    // Guards every field: the enumerator may run in the listener's thread while the test writes
    // the script.
    QMutex mutex;
    // Starts as a successful scan with no ports; an empty optional makes a scan fail.
    std::optional<SerialPortList> result = SerialPortList{};
    // While set, every scan throws instead of returning.
    bool throws = false;
    // Counted and recorded by ScriptedEnumerator on each scan, failed or not.
    int calls = 0;
    QThread* thread = nullptr;

    // Sets the outcome of the coming scans; throws is cleared unless fail is given.
    void set(std::optional<SerialPortList> next, bool fail = false) {
        QMutexLocker lock(&mutex);
        result = std::move(next);
        throws = fail;
    }
    int callCount() {
        QMutexLocker lock(&mutex);
        return calls;
    }
    QThread* lastThread() {
        QMutexLocker lock(&mutex);
        return thread;
    }
};

// Overrides ports() so each scan returns or throws what the shared script holds, recording the
// call and the thread it ran in.
class ScriptedEnumerator : public SerialPortEnumerator {
public:
    // The shared_ptr lets the test keep reading and changing the script after the listener has
    // taken ownership of the enumerator.
    explicit ScriptedEnumerator(std::shared_ptr<ScanScript> script)
        : _script(std::move(script)) {}

    std::optional<SerialPortList> ports() const override {
        QMutexLocker lock(&_script->mutex);
        ++_script->calls;
        _script->thread = QThread::currentThread();
        // The throw rows expect the same outcome as a failed scan.
        if (_script->throws)
            throw std::runtime_error("listing failed");
        return _script->result;
    }

private:
    std::shared_ptr<ScanScript> _script;
};

// "ttyUSB0:A1 ttyACM0" -> /dev/ttyUSB0 with serial A1, /dev/ttyACM0 without one.
SerialPortList parsePorts(const QString& text) {
    SerialPortList ports;
    // Splitting skips empty items, so repeated spaces are harmless and an empty text gives an
    // empty list.
    for (const QString& item : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype colon = item.indexOf(QLatin1Char(':'));
        SerialPortInfo port;
        // A name without a colon gets no serial number at all, which differs from an empty serial.
        port.device = QStringLiteral("/dev/") + (colon < 0 ? item : item.left(colon));
        if (colon >= 0)
            port.serialNumber = item.mid(colon + 1);
        ports.append(port);
    }
    return ports;
}

// Reaches the scan timer as the listener's QTimer child; the tests rely on it being the one
// findChild returns.
QTimer* scanTimer(PortListener& listener) {
    return listener.findChild<QTimer*>();
}

} // namespace

// One scan and what it must announce: scan "fail" fails, "throw" throws; expected "-" is no
// announcement, anything else the list announced ("" the empty list).
struct ScanStep {
    QString scan;
    QString announced;
};
using ScanSteps = QList<ScanStep>;
// Lets QTest data carry a list of steps.
Q_DECLARE_METATYPE(ScanSteps)

class TestPorts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void enumeratorPortEntry_data();
    void enumeratorPortEntry();
    void enumeratorOrdersByKindThenDirectory();
    void enumeratorIgnoresOtherNodes();
    void enumeratorFailsWithoutDeviceDirectory_data();
    void enumeratorFailsWithoutDeviceDirectory();
    void enumeratorWithoutSysTree();
    void enumeratorDefaultRoots();

    void portListTypeCrossesThreads();

    void scanAnnouncesChanges_data();
    void scanAnnouncesChanges();
    void constructedIdle();
    void startAndStopSignalsDriveTimer();
    void startWhileScanningRestartsPeriod();
    void scansRepeatUntilStopped();
    void restartWithUnchangedPortsAnnouncesNothing();
    void runsInWorkerThread();
};

// Each row builds one node in one layout and states whether it is listed and with which serial.
// The rows expect a serial file to lose its trailing newline while inner blanks and UTF-8 text
// survive. Platform UARTs are left out, with or without serial-base devices, and firmware UARTs
// are kept. A node whose sys information is missing or broken is kept without a serial.
void TestPorts::enumeratorPortEntry_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<QByteArray>("serialFile");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<OptionalText>("serial");

    const QByteArray none;
    QTest::newRow("usb converter with serial")
        << "ttyUSB0" << Layout::UsbSerial << QByteArray("A6008isP\n") << true
        << OptionalText(QStringLiteral("A6008isP"));
    QTest::newRow("usb converter without serial")
        << "ttyUSB1" << Layout::UsbSerial << none << true << OptionalText();
    QTest::newRow("acm port with serial")
        << "ttyACM0" << Layout::AcmInterface << QByteArray("2050319A\n") << true
        << OptionalText(QStringLiteral("2050319A"));
    QTest::newRow("serial in utf-8 with inner blanks")
        << "ttyACM1" << Layout::AcmInterface << QByteArray("Канал 2 №5\n") << true
        << OptionalText(QStringLiteral("Канал 2 №5"));
    // A file holding only a newline yields an empty serial, which still counts as present.
    QTest::newRow("empty serial is a text")
        << "ttyUSB2" << Layout::UsbSerial << QByteArray("\n") << true << OptionalText(QString());
    QTest::newRow("serial without newline") << "ttyXRUSB0" << Layout::UsbSerial << QByteArray("X1")
                                            << true << OptionalText(QStringLiteral("X1"));
    QTest::newRow("platform uart left out")
        << "ttyS0" << Layout::Platform << none << false << OptionalText();
    QTest::newRow("platform amba port left out")
        << "ttyAMA0" << Layout::Platform << none << false << OptionalText();
    QTest::newRow("platform uart behind port device left out")
        << "ttyS1" << Layout::PlatformPort << none << false << OptionalText();
    QTest::newRow("firmware uart behind port device kept")
        << "ttyS2" << Layout::PnpPort << none << true << OptionalText();
    QTest::newRow("firmware uart kept") << "ttyS4" << Layout::Pnp << none << true << OptionalText();
    QTest::newRow("serial file of a non-usb parent ignored")
        << "ttyS5" << Layout::Pnp << QByteArray("NOTUSB\n") << true << OptionalText();
    QTest::newRow("no sysfs entry")
        << "rfcomm0" << Layout::NoSysEntry << none << true << OptionalText();
    QTest::newRow("class entry without device")
        << "ttyS6" << Layout::NoDevice << none << true << OptionalText();
    QTest::newRow("dangling device link")
        << "ttyAP0" << Layout::Dangling << none << true << OptionalText();
    QTest::newRow("device without subsystem")
        << "ttyUSB3" << Layout::NoSubsystem << none << true << OptionalText();
}

void TestPorts::enumeratorPortEntry() {
    QFETCH(QString, name);
    QFETCH(Layout, layout);
    QFETCH(QByteArray, serialFile);
    QFETCH(bool, listed);
    QFETCH(OptionalText, serial);

    FakeSystem fake;
    addPort(fake, name, layout, serialFile);
    // A failing QVERIFY inside addPort returns only from the helper, so a failed build is caught
    // here before the enumerator runs.
    if (QTest::currentTestFailed())
        return;

    // The enumerator is pointed at the fake roots instead of /dev and /sys.
    const std::optional<SerialPortList> ports =
        SerialPortEnumerator(fake.dev(), fake.sys()).ports();
    QVERIFY(ports.has_value());
    SerialPortList expected;
    if (listed)
        expected.append({fake.dev() + QLatin1Char('/') + name, serial});
    // describe gives a readable failure first; the == on the lists then makes the full comparison.
    QCOMPARE(describe(*ports), describe(expected));
    QVERIFY(*ports == expected);
}

// The expected order groups ports by kind in the order of kinds, and within a kind keeps the order
// in which QDir lists the directory unsorted. Names are not sorted, so ttyUSB7, ttyUSB10, ttyUSB2
// and ttyUSB0 keep directory order.
void TestPorts::enumeratorOrdersByKindThenDirectory() {
    FakeSystem fake;
    // Created against the listed order, with several nodes of one kind.
    const QStringList created{
        QStringLiteral("ttyAP0"),   QStringLiteral("rfcomm1"), QStringLiteral("ttyAMA3"),
        QStringLiteral("ttyACM0"),  QStringLiteral("ttyUSB7"), QStringLiteral("ttyXRUSB0"),
        QStringLiteral("ttyUSB10"), QStringLiteral("ttyS1"),   QStringLiteral("rfcomm0"),
        QStringLiteral("ttyUSB2"),  QStringLiteral("ttyS0"),   QStringLiteral("ttyUSB0")};
    // NoSysEntry creates only the node, so the names alone decide the order.
    for (const QString& name : created)
        addPort(fake, name, Layout::NoSysEntry, {});

    const QStringList kinds{QStringLiteral("ttyS"),     QStringLiteral("ttyUSB"),
                            QStringLiteral("ttyXRUSB"), QStringLiteral("ttyACM"),
                            QStringLiteral("ttyAMA"),   QStringLiteral("rfcomm"),
                            QStringLiteral("ttyAP")};
    // QDir::Unsorted gives the entries in the order the file system returns them.
    const QStringList listing = QDir(fake.dev()).entryList(QDir::Files, QDir::Unsorted);
    QStringList expected;
    for (const QString& kind : kinds)
        for (const QString& name : listing)
            if (name.startsWith(kind))
                expected.append(fake.dev() + QLatin1Char('/') + name);

    const std::optional<SerialPortList> ports =
        SerialPortEnumerator(fake.dev(), fake.sys()).ports();
    QVERIFY(ports.has_value());
    QStringList devices;
    for (const SerialPortInfo& port : *ports)
        devices.append(port.device);
    // Every created name has one of the kinds, so all twelve must be listed.
    QCOMPARE(devices.size(), created.size());
    QCOMPARE(devices, expected);
}

// The rows expect prefixes to be matched at the start of the name and with their case. The other
// nodes and the serial directory are therefore left out.
void TestPorts::enumeratorIgnoresOtherNodes() {
    FakeSystem fake;
    for (const char* name : {"tty", "tty0", "ttyprintk", "console", "ttys0", "ttyusb0", "xttyS0",
                             "ttyX0", "USB0", "null"})
        fake.addNode(QString::fromLatin1(name));
    // A directory named serial in dev must not be taken for a port.
    QVERIFY(QDir(fake.dev()).mkdir(QStringLiteral("serial")));
    // One real port shows that the listing itself still works among the others.
    addPort(fake, QStringLiteral("ttyUSB0"), Layout::UsbSerial, "S1\n");

    const std::optional<SerialPortList> ports =
        SerialPortEnumerator(fake.dev(), fake.sys()).ports();
    QVERIFY(ports.has_value());
    QCOMPARE(describe(*ports), QStringList{fake.dev() + QStringLiteral("/ttyUSB0|S1")});
}

// missing is never created; file names the regular file the test creates.
void TestPorts::enumeratorFailsWithoutDeviceDirectory_data() {
    QTest::addColumn<QString>("devRoot");
    QTest::newRow("missing") << QStringLiteral("missing");
    QTest::newRow("a file") << QStringLiteral("file");
}

void TestPorts::enumeratorFailsWithoutDeviceDirectory() {
    QFETCH(QString, devRoot);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // A device root that is missing or not a directory makes ports() return nothing, which differs
    // from an empty list.
    QVERIFY(!SerialPortEnumerator(dir.filePath(devRoot), dir.path()).ports().has_value());
}

void TestPorts::enumeratorWithoutSysTree() {
    FakeSystem fake;
    addPort(fake, QStringLiteral("ttyUSB0"), Layout::UsbSerial, "S1\n");
    addPort(fake, QStringLiteral("ttyS0"), Layout::Platform, {});
    // Without device information nothing is known to be absent, and no serial is known.
    const std::optional<SerialPortList> ports =
        SerialPortEnumerator(fake.dev(), fake.dev() + QStringLiteral("/nosys")).ports();
    // The sys root given above, nosys under the dev root, does not exist, and the listing must
    // still succeed.
    QVERIFY(ports.has_value());
    // ttyS0 stays although it is a platform UART, and it comes before ttyUSB0 by kind.
    QCOMPARE(describe(*ports), (QStringList{fake.dev() + QStringLiteral("/ttyS0|-"),
                                            fake.dev() + QStringLiteral("/ttyUSB0|-")}));
}

// Runs against the machine the test runs on.
void TestPorts::enumeratorDefaultRoots() {
    const SerialPortEnumerator enumerator;
    QCOMPARE(enumerator.devRoot(), QStringLiteral("/dev"));
    QCOMPARE(enumerator.sysRoot(), QStringLiteral("/sys"));
    // This machine's ports are unknown, but every one lies in /dev and the listing works.
    const std::optional<SerialPortList> ports = enumerator.ports();
    QVERIFY(ports.has_value());
    for (const SerialPortInfo& port : *ports)
        QVERIFY2(port.device.startsWith(QStringLiteral("/dev/")), qPrintable(port.device));
}

// fromName finds the type only after registerSerialPortTypes has registered it under the name
// SerialPortList.
void TestPorts::portListTypeCrossesThreads() {
    registerSerialPortTypes();
    QVERIFY(QMetaType::fromName("SerialPortList").isValid());
    QCOMPARE(QMetaType::fromName("SerialPortList"), QMetaType::fromType<SerialPortList>());
    const SerialPortList ports = parsePorts(QStringLiteral("ttyUSB0:A1 ttyS4"));
    const QVariant carried = QVariant::fromValue(ports);
    QVERIFY(carried.value<SerialPortList>() == ports);
    // A missing serial survives the round trip through QVariant.
    QVERIFY(!carried.value<SerialPortList>().at(1).serialNumber.has_value());
}

// The rows expect a list to be announced when the device paths or their order change, starting
// from an empty list. A change of serial alone is not announced, but the next announcement carries
// the current serials. A failed or throwing scan announces nothing and keeps the previous list.
void TestPorts::scanAnnouncesChanges_data() {
    QTest::addColumn<ScanSteps>("steps");

    // A first scan with no ports is no change, so nothing is announced.
    QTest::newRow("nothing present") << ScanSteps{{"", "-"}, {"", "-"}};
    QTest::newRow("first port plugged in")
        << ScanSteps{{"", "-"}, {"ttyUSB0:A1", "ttyUSB0:A1"}, {"ttyUSB0:A1", "-"}};
    QTest::newRow("port without serial") << ScanSteps{{"ttyS4", "ttyS4"}, {"ttyS4", "-"}};
    QTest::newRow("another order") << ScanSteps{{"ttyUSB0:A1 ttyACM0:B2", "ttyUSB0:A1 ttyACM0:B2"},
                                                {"ttyACM0:B2 ttyUSB0:A1", "ttyACM0:B2 ttyUSB0:A1"}};
    QTest::newRow("only the serial changes")
        << ScanSteps{{"ttyUSB0:A1", "ttyUSB0:A1"},
                     {"ttyUSB0:Z9", "-"},
                     {"ttyUSB0", "-"},
                     {"ttyUSB0:Z9 ttyACM0", "ttyUSB0:Z9 ttyACM0"}};
    QTest::newRow("last port disappears")
        << ScanSteps{{"ttyUSB0:A1", "ttyUSB0:A1"}, {"", ""}, {"", "-"}};
    QTest::newRow("port added and removed at the end") << ScanSteps{
        {"ttyUSB0", "ttyUSB0"}, {"ttyUSB0 ttyUSB1", "ttyUSB0 ttyUSB1"}, {"ttyUSB0", "ttyUSB0"}};
    QTest::newRow("port replaced") << ScanSteps{{"ttyUSB0", "ttyUSB0"}, {"ttyUSB1", "ttyUSB1"}};
    QTest::newRow("failed scan keeps the list")
        << ScanSteps{{"ttyUSB0:A1", "ttyUSB0:A1"}, {"fail", "-"}, {"ttyUSB0:A1", "-"}, {"", ""}};
    QTest::newRow("failed scan before any port")
        << ScanSteps{{"fail", "-"}, {"ttyUSB0", "ttyUSB0"}};
    QTest::newRow("throwing enumerator")
        << ScanSteps{{"ttyUSB0", "ttyUSB0"}, {"throw", "-"}, {"ttyUSB0", "-"}, {"", ""}};
}

void TestPorts::scanAnnouncesChanges() {
    QFETCH(ScanSteps, steps);
    auto script = std::make_shared<ScanScript>();
    // The listener takes ownership of the scripted enumerator; the test keeps the script.
    PortListener listener(nullptr, std::make_unique<ScriptedEnumerator>(script));
    QSignalSpy spy(&listener, &PortListener::portsChanged);

    for (qsizetype i = 0; i < steps.size(); ++i) {
        const ScanStep& step = steps.at(i);
        if (step.scan == QLatin1String("fail"))
            script->set(std::nullopt);
        else if (step.scan == QLatin1String("throw"))
            script->set(SerialPortList{}, true);
        else
            script->set(parsePorts(step.scan));

        // Scans once, at once, without the timer; the signal is checked right after.
        listener.checkPorts();

        const QByteArray where = "step " + QByteArray::number(i);
        if (step.announced == QLatin1String("-")) {
            QVERIFY2(spy.isEmpty(), where.constData());
            continue;
        }
        QVERIFY2(spy.size() == 1, where.constData());
        // takeFirst empties the spy, so each step starts with no signals recorded.
        const SerialPortList announced = spy.takeFirst().at(0).value<SerialPortList>();
        QCOMPARE(describe(announced), describe(parsePorts(step.announced)));
    }
    // One enumerator call per checkPorts, failures and throws included.
    QCOMPARE(script->callCount(), steps.size());
}

void TestPorts::constructedIdle() {
    auto script = std::make_shared<ScanScript>();
    script->set(parsePorts(QStringLiteral("ttyUSB0")));
    PortListener listener(nullptr, std::make_unique<ScriptedEnumerator>(script));
    QCOMPARE(PortListener::scanPeriod.count(), 1000);

    QTimer* timer = scanTimer(listener);
    QVERIFY(timer);
    QCOMPARE(timer->parent(), &listener);
    QCOMPARE(timer->interval(), 1000);
    // The timer repeats but stays stopped until start; the 50 ms wait shows that construction
    // scanned nothing.
    QVERIFY(!timer->isSingleShot());
    QVERIFY(!timer->isActive());
    QTest::qWait(50);
    QCOMPARE(script->callCount(), 0);
}

// start and stop are signals; within one thread their slots run during the emit, so the timer
// state can be read right after each one.
void TestPorts::startAndStopSignalsDriveTimer() {
    auto script = std::make_shared<ScanScript>();
    PortListener listener(nullptr, std::make_unique<ScriptedEnumerator>(script));
    QTimer* timer = scanTimer(listener);

    Q_EMIT listener.start();
    QVERIFY(timer->isActive());
    QCOMPARE(script->callCount(), 0); // starting does not scan at once
    Q_EMIT listener.stop();
    QVERIFY(!timer->isActive());
    // A second stop leaves the stopped timer stopped and scans nothing.
    Q_EMIT listener.stop();
    QVERIFY(!timer->isActive());
    QCOMPARE(script->callCount(), 0);
}

// After 300 ms of a 1000 ms period about 700 ms remain, and 750 allows for timing slack; a second
// on_start must restart the full period, leaving more than 900 ms.
void TestPorts::startWhileScanningRestartsPeriod() {
    auto script = std::make_shared<ScanScript>();
    PortListener listener(nullptr, std::make_unique<ScriptedEnumerator>(script));
    QTimer* timer = scanTimer(listener);

    listener.on_start();
    QTest::qWait(300);
    QVERIFY2(timer->remainingTime() <= 750, QByteArray::number(timer->remainingTime()));
    listener.on_start();
    QVERIFY2(timer->remainingTime() > 900, QByteArray::number(timer->remainingTime()));
    QVERIFY(timer->isActive());
    QCOMPARE(script->callCount(), 0);
}

void TestPorts::scansRepeatUntilStopped() {
    auto script = std::make_shared<ScanScript>();
    // A 20 ms period keeps the repeating checks short.
    PortListener listener(nullptr, std::make_unique<ScriptedEnumerator>(script),
                          std::chrono::milliseconds(20));
    QElapsedTimer clock;
    clock.start();
    listener.on_start();
    // QTRY_VERIFY spins the event loop until at least three scans are counted.
    QTRY_VERIFY(script->callCount() >= 3);
    // Three ticks of one period each have passed, so the first did not come at once.
    QVERIFY(clock.elapsed() >= 50);

    listener.on_stop();
    const int calls = script->callCount();
    // No scan may come during 100 ms, five periods, after stop.
    QTest::qWait(100);
    QCOMPARE(script->callCount(), calls);
}

// The listener keeps its last list across stop and start, so a restart with the same ports brings
// more scans but no second signal.
void TestPorts::restartWithUnchangedPortsAnnouncesNothing() {
    auto script = std::make_shared<ScanScript>();
    script->set(parsePorts(QStringLiteral("ttyUSB0:A1")));
    PortListener listener(nullptr, std::make_unique<ScriptedEnumerator>(script),
                          std::chrono::milliseconds(20));
    QSignalSpy spy(&listener, &PortListener::portsChanged);

    Q_EMIT listener.start();
    // The first scan after start announces the port, since the listener began with no ports.
    QTRY_COMPARE(spy.size(), 1);
    Q_EMIT listener.stop();
    const int calls = script->callCount();
    Q_EMIT listener.start();
    QTRY_VERIFY(script->callCount() >= calls + 3);
    QCOMPARE(spy.size(), 1);

    // Whereas a change made while stopped comes with the first scan after the restart.
    Q_EMIT listener.stop();
    script->set(parsePorts(QStringLiteral("ttyUSB0:A1 ttyACM0")));
    Q_EMIT listener.start();
    QTRY_COMPARE(spy.size(), 2);
    QCOMPARE(describe(spy.at(1).at(0).value<SerialPortList>()),
             describe(parsePorts(QStringLiteral("ttyUSB0:A1 ttyACM0"))));
}

void TestPorts::runsInWorkerThread() {
    auto script = std::make_shared<ScanScript>();
    script->set(parsePorts(QStringLiteral("ttyUSB0:A1")));
    // Created without a parent, which moveToThread requires; the timer, a child, moves along with
    // it.
    auto* listener = new PortListener(nullptr, std::make_unique<ScriptedEnumerator>(script),
                                      std::chrono::milliseconds(20));
    QThread worker;
    listener->moveToThread(&worker);
    QCOMPARE(scanTimer(*listener)->thread(), &worker);

    // Received as the window would: queued into this thread.
    QObject receiver;
    QList<SerialPortList> received;
    QList<QThread*> receivedIn;
    // receiver lives in the test thread and listener in worker, so this lambda runs queued in the
    // test thread whenever QTRY spins its event loop.
    connect(listener, &PortListener::portsChanged, &receiver, [&](const SerialPortList& ports) {
        received.append(ports);
        receivedIn.append(QThread::currentThread());
    });
    // A blocking queued call returns only after worker's event loop has handled what was queued
    // before it, such as a stop emitted from this thread.
    const auto barrier = [&] {
        QVERIFY(QMetaObject::invokeMethod(
            listener, [] {}, Qt::BlockingQueuedConnection));
    };

    worker.start();
    // Ends the worker as the program does, also when a check below fails.
    const auto end = qScopeGuard([&] {
        // Stops the timer in the worker and waits for that, then ends the thread; listener is
        // deleted only after worker has finished, so none of its events run during deletion.
        Q_EMIT listener->stop();
        QMetaObject::invokeMethod(
            listener, [] {}, Qt::BlockingQueuedConnection);
        worker.quit();
        worker.wait();
        delete listener;
    });
    Q_EMIT listener->start();
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(describe(received.at(0)), describe(parsePorts(QStringLiteral("ttyUSB0:A1"))));
    QCOMPARE(receivedIn.at(0), QThread::currentThread());
    // The scan ran in worker while the signal arrived in this thread.
    QCOMPARE(script->lastThread(), &worker);

    Q_EMIT listener->stop();
    barrier();
    const int calls = script->callCount();
    // A change made while stopped must bring no scan and no signal within 100 ms.
    script->set(parsePorts(QStringLiteral("ttyUSB0:A1 ttyUSB1")));
    QTest::qWait(100);
    QCOMPARE(script->callCount(), calls);
    QCOMPARE(received.size(), 1);

    Q_EMIT listener->start();
    QTRY_COMPARE(received.size(), 2);
    // The first scan after the restart reports the change made while stopped.
    QCOMPARE(describe(received.at(1)), describe(parsePorts(QStringLiteral("ttyUSB0:A1 ttyUSB1"))));
}

QTEST_GUILESS_MAIN(TestPorts)
#include "test_ports.moc"
