/*
 * Tests the CAN side of the connection layer. It covers how "plugin:interface" port names are
 * parsed, how the virtual buses are listed next to serial ports, and how each reason an interface
 * fails to open is named. It also runs requests of InterfaceCANOpen over a scripted FakeCanDevice,
 * over a DeviceEmulator node on a virtual bus, and against the separate emulator program. FakeNet
 * builds a temporary tree of network interface flag files that the bus code reads in place of the
 * system one. FakeLink wires a bus factory that creates the fake device and keeps a non-owning
 * pointer to it. LogCapture collects the link's log so the tests can check how often each bus
 * trouble is logged.
 */
#include "CanNodeBridge.h"
#include "Connection/CanInterfaceBus.h"
#include "Connection/CanInterfaceList.h"
#include "Connection/CanInterfaceName.h"
#include "Connection/CanInterfaceOpenError.h"
#include "Connection/InterfaceBusFactory.h"
#include "Connection/InterfaceCANOpen.h"
#include "Connection/SerialPortEnumerator.h"
#include "DeviceDictionaries/ZELK_QX_UNICODE_eds.h"
#include "DeviceEmulator.h"
#include "support/FakeCanDevice.h"
#include "support/LogCapture.h"
#include "support/VirtualCanBus.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

namespace {

// Entries of the device dictionary looked up by name at compile time; both tests' requests and the
// emulator's silent entry use them.
constexpr Descriptor deviceName = eds.descriptor("Manufacturer Device Name");
constexpr Descriptor floatInput1 =
    eds.descriptor("Read Analogue Input Float", "Read Analogue Input Float 1");
// The link's bitrate; the expected explanations quote this same rate.
constexpr int kBitrate = 250000;

// The fake device reports open errors as text only, so these cases give it the system's own
// wording for each errno, and the cause must be recognised from that text.
QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A kernel tree with the network interfaces given, each with its flags.
struct FakeNet {
    // Each interface gets class/net/<name>/flags holding its flags and a newline, laid out like
    // the kernel's sysfs attribute.
    explicit FakeNet(const QList<std::pair<QString, QByteArray>>& interfaces) {
        for (const auto& [name, flags] : interfaces) {
            const QString folder = root.filePath(QStringLiteral("class/net/") + name);
            QDir().mkpath(folder);
            QFile file(folder + QStringLiteral("/flags"));
            // If the file cannot be written it is simply absent, and the interface would then look
            // missing.
            if (file.open(QIODevice::WriteOnly))
                file.write(flags + '\n');
        }
    }
    QString sys() const { return root.path(); }
    // Removed with the FakeNet, so each case gets a fresh tree.
    QTemporaryDir root;
};

// A 0.1 response timeout with no pause before sending, so the cases where the node stays silent
// fail quickly.
SdoTiming quickTiming() {
    SdoTiming timing;
    timing.responseTimeout = 0.1;
    timing.pauseBeforeSend = 0.0;
    return timing;
}

// The link over a fake device the test keeps a hold of (the bus owns it).
struct FakeLink {
    explicit FakeLink(std::function<void(FakeCanDevice&)> setUp = {}, QString sysRoot = {})
        : net({{QStringLiteral("can0"), QByteArray("0x1003")}}) {
        // Runs each time the link opens the bus; setUp scripts the device before the bus receives
        // it, and device is updated to point at the device made most recently.
        auto make = [this, setUp](const CanInterfaceName&, QString*) -> QCanBusDevice* {
            auto* made = new FakeCanDevice;
            if (setUp)
                setUp(*made);
            device = made;
            return made;
        };
        link = std::make_unique<InterfaceCANOpen>(
            31, 4800, kBitrate, logs.log(),
            std::make_shared<InterfaceBusFactory>(nullptr, make,
                                                  sysRoot.isEmpty() ? net.sys() : sysRoot),
            quickTiming());
    }
    FakeNet net;
    LogCapture logs;
    // Non-owning: the bus deletes the device, so this pointer is valid only while the link holds
    // the bus open.
    FakeCanDevice* device = nullptr;
    std::unique_ptr<InterfaceCANOpen> link;
};

// The node's answer to an upload of the device name: "ZELK" expedited.
QList<QCanBusFrame> nameAnswer(const QCanBusFrame& request) {
    // Frames to any other identifier get no answer, as from a node that does not hear them.
    if (request.frameId() != 0x61F)
        return {};
    const QByteArray in = request.payload();
    // The answer copies bytes 1 to 3 of the request after its own first byte and ends with the
    // four name bytes the tests expect back.
    return {QCanBusFrame(0x59F, QByteArray("\x43", 1) + in.mid(1, 3) + QByteArray("ZELK"))};
}

} // namespace

class TestCanInterface : public QObject {
    Q_OBJECT

private slots:
    void names_data();
    void names();
    void listedWithThePortsOnlyWhereAsked();
    void openFailuresAreNamed_data();
    void openFailuresAreNamed();
    void requestsRunOverTheInterface();
    void busTroublesAreNamedOnce_data();
    void busTroublesAreNamedOnce();
    void interfaceLostEndsTheLink();
    void emulatedNodeOnAVirtualBus();
    void emulatorProgramServesTheBusAndEnds();
};

void TestCanInterface::names_data() {
    // An empty plugin column means parse must return no name.
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("plugin"); // empty: no interface
    QTest::addColumn<QString>("interface");
    QTest::newRow("socketcan") << "socketcan:can0"
                               << "socketcan"
                               << "can0";
    QTest::newRow("peakcan") << "peakcan:usb0"
                             << "peakcan"
                             << "usb0";
    // Only the first colon splits the name: the interface part may hold further colons and
    // slashes.
    QTest::newRow("virtual bus with its server") << "virtualcan:tcp://127.0.0.1:4711/can0"
                                                 << "virtualcan"
                                                 << "tcp://127.0.0.1:4711/can0";
    // Serial device paths are not interface names, even when they contain a colon.
    QTest::newRow("serial port") << "/dev/ttyUSB0"
                                 << ""
                                 << "";
    QTest::newRow("serial path with a colon") << "/dev/serial/by-id/usb-1:2"
                                              << ""
                                              << "";
    QTest::newRow("no interface") << "socketcan:"
                                  << ""
                                  << "";
    QTest::newRow("no plugin") << ":can0"
                               << ""
                               << "";
    // The plugin name is matched case-sensitively: a capitalised spelling is rejected.
    QTest::newRow("upper-case plugin") << "SocketCAN:can0"
                                       << ""
                                       << "";
    QTest::newRow("control character") << "socketcan:can\n0"
                                       << ""
                                       << "";
    QTest::newRow("space") << "socketcan:can 0"
                           << ""
                           << "";
    // A 300-character interface name is rejected.
    QTest::newRow("overlong") << "socketcan:" + QString(300, u'x') << ""
                              << "";
}

void TestCanInterface::names() {
    QFETCH(QString, port);
    QFETCH(QString, plugin);
    QFETCH(QString, interface);
    const std::optional<CanInterfaceName> name = CanInterfaceName::parse(port);
    QCOMPARE(name.has_value(), !plugin.isEmpty());
    if (name) {
        QCOMPARE(name->plugin, plugin);
        QCOMPARE(name->interface, interface);
        // text() must give back the exact string that was parsed.
        QCOMPARE(name->text(), port);
    }
}

// virtualcan's two buses only with the variable set; serial ports come first, then the rest.
void TestCanInterface::listedWithThePortsOnlyWhereAsked() {
    // The variable's value and whether it was set are saved so the environment can be put back as
    // it was.
    const QByteArray before = qgetenv(CanInterfaceList::VIRTUAL_VARIABLE);
    const bool wasSet = qEnvironmentVariableIsSet(CanInterfaceList::VIRTUAL_VARIABLE);
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("dev"));
    // An empty file is enough for the enumerator to list it as a serial port of the fake dev
    // folder.
    QFile tty(root.filePath(QStringLiteral("dev/ttyUSB0")));
    QVERIFY(tty.open(QIODevice::WriteOnly));
    const auto names = [&] {
        QStringList out;
        const SerialPortEnumerator enumerator(root.filePath(QStringLiteral("dev")),
                                              root.filePath(QStringLiteral("sys")));
        // Only the fake tty and virtual entries are kept, so real ports of the host cannot change
        // the result; a failed enumeration counts as an empty list.
        for (const SerialPortInfo& port : enumerator.ports().value_or(SerialPortList()))
            if (port.device.startsWith(QLatin1String("virtualcan:")) ||
                port.device.endsWith(QLatin1String("ttyUSB0")))
                out << (port.device.startsWith(u'/') ? QStringLiteral("tty") : port.device) +
                           (port.description.isEmpty() ? QString() : QStringLiteral(" +tip"));
        return out;
    };
    qunsetenv(CanInterfaceList::VIRTUAL_VARIABLE);
    QCOMPARE(names(), QStringList{QStringLiteral("tty")});
    qputenv(CanInterfaceList::VIRTUAL_VARIABLE, "1");
    QCOMPARE(names(), (QStringList{QStringLiteral("tty"), QStringLiteral("virtualcan:can0 +tip"),
                                   QStringLiteral("virtualcan:can1 +tip")}));
    if (wasSet)
        qputenv(CanInterfaceList::VIRTUAL_VARIABLE, before);
    else
        qunsetenv(CanInterfaceList::VIRTUAL_VARIABLE);
}

void TestCanInterface::openFailuresAreNamed_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("failure"); // how the fake fails: "" none, "null", "never", a text
    QTest::addColumn<int>("cause");
    QTest::addColumn<QStringList>("explained");
    using Cause = PortOpenFailure::Cause;
    // can7 is absent from the fake tree, so it is reported as missing.
    QTest::newRow("missing interface")
        << "socketcan:can7"
        << "" << int(Cause::InterfaceMissing)
        << QStringList{"Интерфейс socketcan:can7 не найден", "Подключите адаптер"};
    // can1 exists but its flags mark it down; the explanation quotes the command that brings it up
    // at the link's bitrate.
    QTest::newRow("interface down")
        << "socketcan:can1"
        << "" << int(Cause::InterfaceDown)
        << QStringList{"Интерфейс socketcan:can1 выключен",
                       "«sudo ip link set can1 up type can bitrate 250000»"};
    // A name made of a relative path is treated as a missing interface.
    QTest::newRow("path for an interface")
        << "socketcan:../../etc"
        << "" << int(Cause::InterfaceMissing) << QStringList{"не найден"};
    QTest::newRow("not permitted")
        << "socketcan:can0" << systemText(EPERM) << int(Cause::InterfaceNotPermitted)
        << QStringList{"Нет доступа к интерфейсу socketcan:can0", "Попросите администратора"};
    QTest::newRow("access denied")
        << "peakcan:usb0" << systemText(EACCES) << int(Cause::InterfaceNotPermitted)
        << QStringList{"Нет доступа к интерфейсу peakcan:usb0"};
    QTest::newRow("no CAN in the kernel")
        << "socketcan:can0" << systemText(EAFNOSUPPORT) << int(Cause::InterfaceUnavailable)
        << QStringList{"«sudo modprobe can_raw»"};
    QTest::newRow("gone as it opened") << "socketcan:can0" << systemText(ENODEV)
                                       << int(Cause::InterfaceMissing) << QStringList{"не найден"};
    // The factory returns null with an error text, as when no plugin of that name can be created.
    QTest::newRow("no plugin") << "nosuchcan:can0"
                               << "null" << int(Cause::InterfaceUnavailable)
                               << QStringList{"Интерфейс nosuchcan:can0 недоступен"};
    // The device never reaches the connected state; open gives up after the 0.3 passed below.
    QTest::newRow("never comes up")
        << "virtualcan:can0"
        << "never" << int(Cause::Other) << QStringList{"интерфейс не подключился"};
}

void TestCanInterface::openFailuresAreNamed() {
    QFETCH(QString, port);
    QFETCH(QString, failure);
    QFETCH(int, cause);
    QFETCH(QStringList, explained);
    const FakeNet net({{QStringLiteral("can0"), "0x1003"}, {QStringLiteral("can1"), "0x1002"}});
    LogCapture logs;
    // Stands in for creating the plugin device; the row's failure column decides how this attempt
    // fails.
    auto make = [&](const CanInterfaceName&, QString* error) -> QCanBusDevice* {
        if (failure == QLatin1String("null")) {
            *error = QStringLiteral("no such plugin");
            return nullptr;
        }
        auto* device = new FakeCanDevice;
        device->neverConnects = failure == QLatin1String("never");
        if (!failure.isEmpty() && failure != QLatin1String("never"))
            device->openError = failure;
        return device;
    };
    try {
        // Every row's port parses, so dereferencing the optional is valid here; open is expected
        // to throw.
        CanInterfaceBus::open(*CanInterfaceName::parse(port), kBitrate, make, net.sys(), 0.3);
        QFAIL("opened");
    } catch (const CanInterfaceOpenError& e) {
        QCOMPARE(int(e.failure().cause), cause);
        const QString explanation = e.failure().explanation();
        // Each listed fragment must appear somewhere in the explanation, which is printed if it
        // does not.
        for (const QString& part : explained)
            QVERIFY2(explanation.contains(part), qPrintable(explanation));
    }
    // The link reports it as a port that cannot be opened, as the window and zelk-tune name it.
    InterfaceCANOpen link(31, 4800, kBitrate, logs.log(),
                          std::make_shared<InterfaceBusFactory>(nullptr, make, net.sys()));
    // The link reports the same failure by returning false from connect, keeping the cause for
    // openFailure().
    QVERIFY(!link.connect(port));
    QVERIFY(link.openFailure());
    QCOMPARE(int(link.openFailure()->cause), cause);
}

void TestCanInterface::requestsRunOverTheInterface() {
    FakeLink fake([](FakeCanDevice& d) { d.answer = nameAnswer; });
    QVERIFY(fake.link->connect(QStringLiteral("socketcan:can0")));
    QCOMPARE(fake.link->getData(deviceName).toString(), QStringLiteral("ZELK"));
    // One expedited upload takes exactly one written frame.
    const QList<QCanBusFrame> written = fake.device->written();
    QCOMPARE(written.size(), 1);
    QCOMPARE(written[0].frameId(), 0x61Fu);
    QCOMPARE(written[0].payload(), QByteArray("\x40\x08\x10\x00\x00\x00\x00\x00", 8));
    // The request goes out with a standard, not an extended, identifier.
    QVERIFY(!written[0].hasExtendedFrameFormat());
    // A write the interface refuses (its transmit queue full) goes again.
    fake.device->refuseWrites = 1;
    QCOMPARE(fake.link->getData(deviceName).toString(), QStringLiteral("ZELK"));
    // Two more frames for the second request: the one the device refused and the one sent again,
    // so the fake records refused writes too.
    QCOMPARE(fake.device->written().size(), 3);
    fake.link->disconnect();
    // After disconnect the link must report itself as not connected.
    QVERIFY(!fake.link->isConnected());
}

void TestCanInterface::busTroublesAreNamedOnce_data() {
    QTest::addColumn<QCanBusFrame>("errorFrame");
    QTest::addColumn<QString>("named");
    // A missing acknowledgement is explained with the link's bitrate in kbit/s.
    QTest::newRow("no acknowledgement")
        << canErrorFrame(QCanBusFrame::MissingAcknowledgmentError)
        << "на шине нет подтверждения: устройство не подключено или скорость шины не 250 кбит/с";
    QTest::newRow("bus-off") << canErrorFrame(QCanBusFrame::BusOffError) << "(bus-off)";
    // A controller error frame with the data bytes given; its expected name is the error-passive
    // state.
    QTest::newRow("error passive")
        << canErrorFrame(QCanBusFrame::ControllerError, QByteArray("\x00\x20", 2))
        << "(error passive)";
}

// A node that never answers on a troubled bus: each try brings the error frame again, the pane
// names the trouble once, and the request's error line says it.
void TestCanInterface::busTroublesAreNamedOnce() {
    QFETCH(QCanBusFrame, errorFrame);
    QFETCH(QString, named);
    // Every written frame is answered only with the error frame, never with an SDO answer.
    FakeLink fake([errorFrame](FakeCanDevice& d) {
        d.answer = [errorFrame](const QCanBusFrame&) { return QList<QCanBusFrame>{errorFrame}; };
    });
    QVERIFY(fake.link->connect(QStringLiteral("socketcan:can0")));
    // Two failing requests: both must name the trouble in their error, but only the first may log
    // it.
    for (int request = 0; request < 2; ++request) {
        try {
            fake.link->getData(floatInput1);
            QFAIL("answered");
        } catch (const DeviceDidNotResponded& e) {
            const QString line = QString::fromUtf8(e.what());
            QVERIFY2(line.startsWith(QStringLiteral("Устройство не ответило на запрос")),
                     qPrintable(line));
            // The name may end the line or stand inside it.
            QVERIFY2(line.endsWith(named) || line.contains(named), qPrintable(line));
        }
    }
    QVERIFY(fake.device->written().size() >= 2); // each request brought the error frame
    // One log line for the two requests, written at the ERROR level.
    const QStringList lines = fake.logs.lines().filter(named);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith(QStringLiteral("ERROR ")), qPrintable(lines[0]));
    QVERIFY(fake.logs.records().filter(named).size() >= 1);

    // The node answers again: the trouble is over, and named anew when it comes back.
    fake.device->answer = nameAnswer;
    QCOMPARE(fake.link->getData(deviceName).toString(), QStringLiteral("ZELK"));
    fake.device->answer = [errorFrame](const QCanBusFrame&) {
        return QList<QCanBusFrame>{errorFrame};
    };
    QVERIFY_THROWS_EXCEPTION(DeviceDidNotResponded, fake.link->getData(floatInput1));
    QCOMPARE(fake.logs.lines().filter(named).size(), 2);
}

// The interface goes away under a request (the adapter unplugged): the request fails as on a
// lost line, never hangs.
void TestCanInterface::interfaceLostEndsTheLink() {
    FakeLink fake([](FakeCanDevice& d) {
        // Captures the device by reference; the first frame it receives fails the device with a
        // read error and gets no answer.
        d.answer = [&d](const QCanBusFrame&) {
            d.fail(QStringLiteral("No such device"), QCanBusDevice::ReadError);
            return QList<QCanBusFrame>{};
        };
    });
    QVERIFY(fake.link->connect(QStringLiteral("socketcan:can0")));
    // Any std::exception is accepted; the point is that the request ends instead of waiting
    // forever.
    QVERIFY_THROWS_EXCEPTION(std::exception, fake.link->getData(floatInput1));
}

// The emulator's node on a virtualcan bus of the case's own, reached as the tool reaches it.
void TestCanInterface::emulatedNodeOnAVirtualBus() {
    DeviceEmulator emulator;
    emulator.setDeviceName("ZELK-CAN");
    const QString bus = freeVirtualCanBus();
    // The bridge serves the emulator's node on the bus, which the link reaches through the default
    // factory like a real interface.
    CanNodeBridge bridge(emulator, bus);
    LogCapture logs;
    InterfaceCANOpen link(31, 4800, kBitrate, logs.log(), defaultCanBusFactory(), quickTiming());
    QVERIFY(link.connect(bus));
    QCOMPARE(link.getData(deviceName).toString(), QStringLiteral("ZELK-CAN"));
    // A node that never answers: the request fails within its tries.
    emulator.setSilentEntry(floatInput1.index, floatInput1.subindex);
    QVERIFY_THROWS_EXCEPTION(DeviceDidNotResponded, link.getData(floatInput1));
    link.disconnect();
}

// The emulator program started first serves its bus; told to end, it ends, its bus with it, and
// says nothing more on the way (a plugin's thread left serving sockets that are gone would
// spin and write without end).
void TestCanInterface::emulatorProgramServesTheBusAndEnds() {
    const QString bus = unusedVirtualCanBus();
    QProcess emulator;
    // The emulator program's path comes from the build as ZELK_EMULATOR_PROGRAM; it is told to
    // serve the chosen virtual bus.
    emulator.start(QStringLiteral(ZELK_EMULATOR_PROGRAM), {QStringLiteral("--can"), bus});
    QVERIFY(emulator.waitForStarted());
    QByteArray out;
    // Output is accumulated until it shows "slave: " or the program stops, for at most 10 seconds.
    QTRY_VERIFY_WITH_TIMEOUT((out += emulator.readAllStandardOutput()).contains("slave: ") ||
                                 emulator.state() != QProcess::Running,
                             10000);
    // The program must have printed the bus it serves.
    QVERIFY2(out.contains("port: " + bus.toUtf8()), out.constData());
    LogCapture logs;
    {
        InterfaceCANOpen link(31, 4800, kBitrate, logs.log(), defaultCanBusFactory(),
                              quickTiming());
        QVERIFY(link.connect(bus));
        QCOMPARE(link.getData(deviceName).toString(),
                 QString::fromLatin1(DeviceEmulator::kDefaultDeviceName));
    }
    // On Unix this sends SIGTERM; a normal exit with code 0 below means the program handled the
    // signal itself instead of being killed by it.
    emulator.terminate();
    QVERIFY2(emulator.waitForFinished(10000), "the emulator did not end");
    QCOMPARE(emulator.exitStatus(), QProcess::NormalExit);
    QCOMPARE(emulator.exitCode(), 0);
    const QByteArray said = emulator.readAllStandardError();
    // Less than 4096 bytes on stderr; on failure the first 400 are shown.
    QVERIFY2(said.size() < 4096, said.left(400).constData());
}

// Runs the tests under a QCoreApplication, with no widgets needed.
QTEST_GUILESS_MAIN(TestCanInterface)
#include "test_caninterface.moc"
