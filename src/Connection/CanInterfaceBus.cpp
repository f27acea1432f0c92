/*
 * Reaches the CAN bus through a Qt SerialBus plugin device that lives in the CAN interfaces'
 * thread, while the calling thread only waits on a mutex and condition variable. open checks a
 * socketcan interface's kernel flags, makes and configures the device, moves it to that thread and
 * wires its signals to a Shared state, then waits until it connects, fails or runs out of time.
 * The device thread's handlers fill Shared with frames, troubles, refusals and a lost link; send
 * queues each write to that thread, and recv takes in turn what the handlers left. release
 * disconnects and deletes the device in its own thread.
 */
#include "Connection/CanInterfaceBus.h"

#include "Connection/CanInterfaceOpenError.h"
#include "Connection/CanInterfaceThread.h"
#include "Connection/PortOpenFailure.h"

#include <QCanBus>
#include <QCanBusDevice>
#include <QCanBusFrame>
#include <QFile>
#include <QLoggingCategory>
#include <QThread>
#include <QVariant>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

// Held by the bus and by every handler queued on the device thread through shared_ptr, so those
// handlers still have it after the bus is gone. Every field is read and written under `mutex`, and
// `changed` is notified after each update.
struct CanInterfaceBus::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<CanFrame> frames;
    // What the device thread reported, each taken once by the waiting side.
    bool connected = false;
    std::optional<QString> connectFailure;
    std::optional<QString> lost;
    std::optional<QString> refusal;
    std::optional<QString> writeFailure;
    bool inWrite = false; // a write error now is the failure of that write
    // Troubles not yet handed to the watch; `named` holds the causes already queued since a frame
    // last showed the bus working, so each cause is told once; `current` is what trouble()
    // returns.
    std::vector<CanBusTrouble> troublesToTell;
    std::set<CanBusTrouble> named;
    std::optional<CanBusTrouble> current;
};

namespace {

using Clock = std::chrono::steady_clock;

// A timeout that is zero, negative or NaN gives the present moment, so a wait on it ends at once.
Clock::time_point deadlineIn(double seconds) {
    if (!(seconds > 0.0))
        return Clock::now();
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Linux's controller status bits in byte 1 of an error frame (can/error.h).
constexpr unsigned char kControllerRxPassive = 0x10;
constexpr unsigned char kControllerTxPassive = 0x20;
// The longest CAN FD payload; a frame claiming more is dropped in takeFrames.
constexpr qsizetype kMaxPayload = 64;

// Example: an error frame with MissingAcknowledgmentError and ControllerError whose payload byte 1
// is 0x20 gives NoAcknowledgement then ErrorPassive. The controller bits are read only when the
// payload has at least two bytes.
std::vector<CanBusTrouble> troublesOf(const QCanBusFrame& frame) {
    std::vector<CanBusTrouble> troubles;
    const QCanBusFrame::FrameErrors errors = frame.error();
    if (errors & QCanBusFrame::MissingAcknowledgmentError)
        troubles.push_back(CanBusTrouble::NoAcknowledgement);
    if (errors & QCanBusFrame::ControllerError) {
        const QByteArray payload = frame.payload();
        if (payload.size() > 1 &&
            (std::uint8_t(payload[1]) & (kControllerRxPassive | kControllerTxPassive)))
            troubles.push_back(CanBusTrouble::ErrorPassive);
    }
    if (errors & QCanBusFrame::BusOffError)
        troubles.push_back(CanBusTrouble::BusOff);
    return troubles;
}

// With the shared state locked, in the device thread.
void takeFrames(CanInterfaceBus::Shared& shared, const QList<QCanBusFrame>& frames) {
    // Error frames update `current` to their last cause and queue a cause only when it is new to
    // `named`; frame types other than data and remote requests are dropped unseen.
    for (const QCanBusFrame& frame : frames) {
        if (frame.frameType() == QCanBusFrame::ErrorFrame) {
            for (const CanBusTrouble trouble : troublesOf(frame)) {
                shared.current = trouble;
                if (shared.named.insert(trouble).second)
                    shared.troublesToTell.push_back(trouble);
            }
            continue;
        }
        if (frame.frameType() != QCanBusFrame::DataFrame &&
            frame.frameType() != QCanBusFrame::RemoteRequestFrame)
            continue;
        const QByteArray payload = frame.payload();
        if (payload.size() > kMaxPayload)
            continue;
        // Someone acknowledged a frame: the bus works again.
        shared.named.clear();
        shared.current.reset();
        CanFrame taken;
        taken.id = frame.frameId();
        taken.extended = frame.hasExtendedFrameFormat();
        taken.remote = frame.frameType() == QCanBusFrame::RemoteRequestFrame;
        taken.fd = frame.hasFlexibleDataRateFormat();
        taken.data.assign(payload.begin(), payload.end());
        // The queue holds at most MAX_QUEUED_FRAMES: with 1024 waiting, the next frame pushes out
        // the oldest, so a reader that stops taking frames cannot make it grow.
        if (shared.frames.size() >= CanInterfaceBus::MAX_QUEUED_FRAMES)
            shared.frames.pop_front();
        shared.frames.push_back(std::move(taken));
    }
}

// The system's message for an errno value, used both as failure text and to recognise plugin
// messages in causeOfText.
QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// What the kernel shows of a network interface: nothing when it has no such interface, else
// its flags (IFF_UP is bit 0).
std::optional<unsigned long> interfaceFlags(const QString& sysRoot, const QString& name) {
    // For sysRoot "/sys" and interface "can0" this reads "/sys/class/net/can0/flags".
    const QByteArray path = QFile::encodeName(sysRoot + QStringLiteral("/class/net/") + name +
                                              QStringLiteral("/flags"));
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char buffer[32] = {};
    ssize_t n = -1;
    do
        n = ::read(fd, buffer, sizeof buffer - 1);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    // An interface whose flags file exists but gives nothing readable counts as present with flags
    // 0, so open reports it down rather than missing.
    if (n <= 0)
        return 0;
    bool ok = false;
    // Base 0 accepts the kernel's hex form: "0x1003\n" gives 0x1003, whose bit 0 is set. Text that
    // does not parse gives 0.
    const unsigned long flags = QByteArray(buffer, qsizetype(n)).trimmed().toULong(&ok, 0);
    return ok ? flags : 0;
}

// The cause a plugin's error text stands for: the plugins give the system's own words.
PortOpenFailure::Cause causeOfText(const QString& text) {
    const struct {
        int error;
        PortOpenFailure::Cause cause;
    } known[] = {
        {ENODEV, PortOpenFailure::Cause::InterfaceMissing},
        {ENXIO, PortOpenFailure::Cause::InterfaceMissing},
        {ENOENT, PortOpenFailure::Cause::InterfaceMissing},
        {ENETDOWN, PortOpenFailure::Cause::InterfaceDown},
        {EACCES, PortOpenFailure::Cause::InterfaceNotPermitted},
        {EPERM, PortOpenFailure::Cause::InterfaceNotPermitted},
        {EAFNOSUPPORT, PortOpenFailure::Cause::InterfaceUnavailable},
        {EPROTONOSUPPORT, PortOpenFailure::Cause::InterfaceUnavailable},
    };
    // The first entry whose system message appears in the text decides, so the table's order
    // matters; text matching none gives Other.
    for (const auto& entry : known)
        if (text.contains(systemText(entry.error)))
            return entry.cause;
    return PortOpenFailure::Cause::Other;
}

PortOpenFailure failure(const CanInterfaceName& name, int bitrate, PortOpenFailure::Cause cause,
                        const QString& text) {
    PortOpenFailure failure;
    failure.cause = cause;
    failure.port = name.text();
    failure.interfaceName = name.interface;
    failure.bitrate = bitrate;
    failure.systemText = text;
    // When the kernel lacks CAN address-family or protocol support, the system's words are
    // replaced by the hint to load can_raw.
    if (cause == PortOpenFailure::Cause::InterfaceUnavailable &&
        (text.contains(systemText(EAFNOSUPPORT)) || text.contains(systemText(EPROTONOSUPPORT))))
        failure.systemText = QStringLiteral("в ядре нет поддержки CAN (загрузите её командой "
                                            "«sudo modprobe can_raw»)");
    return failure;
}

// Runs `job` in the device's thread and waits for it, at most until the deadline: false when
// it did not run by then.
bool runInDeviceThread(QCanBusDevice* device,
                       const std::shared_ptr<CanInterfaceBus::Shared>& shared,
                       std::function<void()> job, Clock::time_point deadline) {
    // The flag lives in a shared_ptr so the queued job can still set it after the waiter has given
    // up at the deadline.
    auto done = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        device,
        [shared, done, job = std::move(job)] {
            job();
            // The flag is set under the mutex before notifying, so the waiter's predicate cannot
            // miss it.
            const std::lock_guard lock(shared->mutex);
            *done = true;
            shared->changed.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(shared->mutex);
    // False means the deadline passed first; the job stays queued and may still run later.
    return shared->changed.wait_until(lock, deadline, [&] { return *done; });
}

// The filter installed before ours, called first so that every earlier rule still applies.
QLoggingCategory::CategoryFilter previousFilter = nullptr;

// The plugins narrate at the info level how they reach their bus (virtualcan's server and its
// clients at every connect); on the console that drowns what the program says. Their warnings
// stay, and every rule set before keeps its say over the rest.
void withoutPluginInfo(QLoggingCategory* category) {
    if (previousFilter)
        previousFilter(category);
    // A nine-character prefix match, so every category under "qt.canbus" loses its info messages
    // too.
    if (qstrncmp(category->categoryName(), "qt.canbus", 9) == 0)
        category->setEnabled(QtInfoMsg, false);
}

} // namespace

CanInterfaceBus::DeviceMaker CanInterfaceBus::qtDevices() {
    // The lambda runs once per process, on the first call to qtDevices, so the filter is installed
    // only once.
    static const bool filtered = [] {
        previousFilter = QLoggingCategory::installFilter(&withoutPluginInfo);
        return true;
    }();
    Q_UNUSED(filtered);
    return [](const CanInterfaceName& name, QString* error) -> QCanBusDevice* {
        // An unknown plugin gives no device and a message naming it; open turns that into
        // InterfaceUnavailable.
        if (!QCanBus::instance()->plugins().contains(name.plugin)) {
            *error = QStringLiteral("модуль Qt SerialBus «%1» не установлен").arg(name.plugin);
            return nullptr;
        }
        return QCanBus::instance()->createDevice(name.plugin, name.interface, error);
    };
}

CanInterfaceBus::CanInterfaceBus(std::shared_ptr<Shared> shared, QCanBusDevice* device)
    : m_shared(std::move(shared))
    , m_device(device) {}

std::unique_ptr<CanInterfaceBus> CanInterfaceBus::open(const CanInterfaceName& name, int bitrate,
                                                       const DeviceMaker& make,
                                                       const QString& sysRoot,
                                                       double connectTimeout) {
    using Cause = PortOpenFailure::Cause;
    // `fail` throws, so each check below that calls it ends open there.
    const auto fail = [&](Cause cause, const QString& text) {
        throw CanInterfaceOpenError(failure(name, bitrate, cause, text));
    };
    if (name.plugin == QLatin1String("socketcan")) {
        // The plugin binds to an interface that is down all the same; frames then go nowhere.
        if (name.interface.contains(QLatin1Char('/')) ||
            name.interface.startsWith(QLatin1Char('.')))
            fail(Cause::InterfaceMissing, systemText(ENODEV));
        // No flags file means no such interface; flags with bit 0 (IFF_UP) clear, as 0x1002, mean
        // it is down.
        const std::optional<unsigned long> flags = interfaceFlags(sysRoot, name.interface);
        if (!flags)
            fail(Cause::InterfaceMissing, systemText(ENODEV));
        if (!(*flags & 1u))
            fail(Cause::InterfaceDown, systemText(ENETDOWN));
    }
    QString error;
    QCanBusDevice* device = make(name, &error);
    // A plugin that gives neither a device nor a reason gets a generic message naming the plugin.
    if (!device)
        fail(Cause::InterfaceUnavailable,
             error.isEmpty()
                 ? QStringLiteral("модуль Qt SerialBus «%1» не открыл его").arg(name.plugin)
                 : error);
    // socketcan is asked for every error frame, so troublesOf gets the acknowledgement, controller
    // and bus-off reports.
    if (name.plugin == QLatin1String("socketcan"))
        device->setConfigurationParameter(
            QCanBusDevice::ErrorFilterKey,
            QVariant::fromValue(QCanBusFrame::FrameErrors(QCanBusFrame::AnyError)));
    else if (name.plugin == QLatin1String("peakcan"))
        // The PCAN library opens a channel at the rate given, 500 kbit/s by default.
        device->setConfigurationParameter(QCanBusDevice::BitRateKey, bitrate);

    auto shared = std::make_shared<Shared>();
    std::unique_ptr<CanInterfaceBus> bus(new CanInterfaceBus(shared, device));
    // The device moves to the CAN interfaces' thread before its signals are connected; with the
    // device as context, each handler below runs in that thread and goes away with the device.
    device->moveToThread(CanInterfaceThread::instance());
    QObject::connect(device, &QCanBusDevice::framesReceived, device, [shared, device] {
        const QList<QCanBusFrame> frames = device->readAllFrames();
        const std::lock_guard lock(shared->mutex);
        takeFrames(*shared, frames);
        shared->changed.notify_all();
    });
    QObject::connect(device, &QCanBusDevice::errorOccurred, device,
                     [shared, device](QCanBusDevice::CanBusError kind) {
                         const QString text = device->errorString();
                         const std::lock_guard lock(shared->mutex);
                         // A write error raised while send's job is inside writeFrame becomes that
                         // write's failure; at any other time it is a refusal, which recv throws
                         // as CanTransmitRefused.
                         if (kind == QCanBusDevice::WriteError) {
                             if (shared->inWrite)
                                 shared->writeFailure = text;
                             else
                                 shared->refusal = text;
                         } else if (kind == QCanBusDevice::ConnectionError ||
                                    kind == QCanBusDevice::ReadError) {
                             // Connection and read errors before the device connected fail the
                             // open; once connected, they mark the link lost, and send and recv
                             // throw from then on.
                             if (shared->connected)
                                 shared->lost = text;
                             else
                                 shared->connectFailure = text;
                         }
                         shared->changed.notify_all();
                     });
    QObject::connect(device, &QCanBusDevice::stateChanged, device,
                     [shared, device](QCanBusDevice::CanBusDeviceState state) {
                         const std::lock_guard lock(shared->mutex);
                         if (state == QCanBusDevice::ConnectedState) {
                             shared->connected = true;
                         } else if (state == QCanBusDevice::UnconnectedState) {
                             const QString text = device->errorString().isEmpty()
                                                      ? QStringLiteral("интерфейс закрыт")
                                                      : device->errorString();
                             // value_or keeps a reason recorded earlier, so the first cause given
                             // stands.
                             if (shared->connected)
                                 shared->lost = shared->lost.value_or(text);
                             else
                                 shared->connectFailure = shared->connectFailure.value_or(text);
                         }
                         shared->changed.notify_all();
                     });

    // One deadline covers both the queued connect and the wait for its result.
    const Clock::time_point deadline = deadlineIn(connectTimeout);
    // connectDevice may return before the device is connected; the stateChanged handler then sets
    // `connected` later, and the wait below hears it.
    const bool ran = runInDeviceThread(
        device, shared,
        [shared, device] {
            if (!device->connectDevice()) {
                const std::lock_guard lock(shared->mutex);
                shared->connectFailure = shared->connectFailure.value_or(device->errorString());
            } else if (device->state() == QCanBusDevice::ConnectedState) {
                const std::lock_guard lock(shared->mutex);
                shared->connected = true;
            }
        },
        deadline);
    std::optional<QString> refused;
    {
        std::unique_lock lock(shared->mutex);
        // When the connect job did not even run by the deadline, there is nothing more to wait
        // for.
        if (ran)
            shared->changed.wait_until(lock, deadline,
                                       [&] { return shared->connected || shared->connectFailure; });
        // A reported failure wins over the time-out; with connectTimeout 5 the time-out text reads
        // "интерфейс не подключился за 5 с".
        if (shared->connectFailure)
            refused = *shared->connectFailure;
        else if (!shared->connected)
            refused = QStringLiteral("интерфейс не подключился за %1 с").arg(connectTimeout);
    }
    if (refused) {
        // The bus is destroyed before throwing, so release disconnects and deletes the device and
        // nothing stays open.
        bus.reset();
        fail(causeOfText(*refused), *refused);
    }
    // The plugin's own statics are made by now (virtualcan's server starts as it connects).
    CanInterfaceThread::stopBeforeStaticsMadeSoFar();
    return bus;
}

CanInterfaceBus::~CanInterfaceBus() {
    release();
}

// m_device is cleared first, so a later call returns at once. The wait is bounded by
// CONNECT_TIMEOUT and its outcome is ignored.
void CanInterfaceBus::release() {
    if (!m_device)
        return;
    QCanBusDevice* device = std::exchange(m_device, nullptr);
    // Waits only so long: a plugin stuck in its close leaves its device behind, not the link.
    runInDeviceThread(
        device, m_shared,
        [device] {
            if (device->state() != QCanBusDevice::UnconnectedState)
                device->disconnectDevice();
            // Not from inside the device's own event.
            device->deleteLater();
        },
        deadlineIn(CONNECT_TIMEOUT));
}

// The timeout is not used: send returns as soon as the write is queued, before the plugin has
// tried it.
void CanInterfaceBus::send(const CanFrame& frame, double /*timeoutSeconds*/) {
    if (!m_device || m_shutDown)
        throw CanOperationError("the CAN interface is closed");
    QCanBusFrame out(frame.id, QByteArray(reinterpret_cast<const char*>(frame.data.data()),
                                          qsizetype(frame.data.size())));
    out.setExtendedFrameFormat(frame.extended);
    out.setFlexibleDataRateFormat(frame.fd);
    if (frame.remote)
        out.setFrameType(QCanBusFrame::RemoteRequestFrame);
    // Qt refuses frames it cannot form, such as a payload too long for the chosen format.
    if (!out.isValid())
        throw CanOperationError("the CAN interface cannot send this frame");
    {
        const std::lock_guard lock(m_shared->mutex);
        // A link already lost fails the send at once instead of queueing a frame that cannot go.
        if (m_shared->lost)
            throw CanOperationError(m_shared->lost->toStdString());
    }
    // Handed over without a wait for the device thread: the plugin queues the frame at once,
    // and a write it fails is the refusal of the frame that the wait for its answer hears, as
    // from an adapter.
    const std::shared_ptr<Shared> shared = m_shared;
    QCanBusDevice* device = m_device;
    QMetaObject::invokeMethod(
        device,
        [shared, device, out] {
            {
                const std::lock_guard lock(shared->mutex);
                // `inWrite` brackets writeFrame so that an error signalled during it lands in
                // writeFailure rather than as a stray refusal.
                shared->inWrite = true;
            }
            const bool written = device->writeFrame(out);
            const std::lock_guard lock(shared->mutex);
            shared->inWrite = false;
            if (!written)
                shared->refusal = shared->writeFailure.value_or(device->errorString());
            shared->writeFailure.reset();
            shared->changed.notify_all();
        },
        Qt::QueuedConnection);
}

// The pending troubles are taken under the lock, but the watch is called outside it, so a watch
// that asks trouble() does not block on the same mutex.
void CanInterfaceBus::tellTroubles() {
    std::vector<CanBusTrouble> troubles;
    {
        const std::lock_guard lock(m_shared->mutex);
        troubles.swap(m_shared->troublesToTell);
    }
    for (const CanBusTrouble trouble : troubles)
        troubled(trouble);
}

// Each pass tells new troubles, then throws for a lost link, then throws a pending refusal once
// (clearing it), then returns the oldest frame, which the frame watch hears first.
std::optional<CanFrame> CanInterfaceBus::recv(double timeoutSeconds) {
    if (!m_device || m_shutDown)
        throw CanOperationError("the CAN interface is closed");
    const Clock::time_point deadline = deadlineIn(timeoutSeconds);
    for (;;) {
        tellTroubles();
        std::unique_lock lock(m_shared->mutex);
        if (m_shared->lost)
            throw CanOperationError(m_shared->lost->toStdString());
        if (m_shared->refusal) {
            const std::string text = m_shared->refusal->toStdString();
            m_shared->refusal.reset();
            throw CanTransmitRefused(text);
        }
        if (!m_shared->frames.empty()) {
            CanFrame frame = std::move(m_shared->frames.front());
            m_shared->frames.pop_front();
            lock.unlock();
            watched(frame);
            return frame;
        }
        // A trouble that arrived since the last telling is told before any wait.
        if (!m_shared->troublesToTell.empty())
            continue;
        // The wait ends on a lost link, a refusal, a frame or a new trouble; at the deadline,
        // troubles that came late are told and nothing is returned.
        if (!m_shared->changed.wait_until(lock, deadline, [&] {
                return m_shared->lost || m_shared->refusal || !m_shared->frames.empty() ||
                       !m_shared->troublesToTell.empty();
            })) {
            lock.unlock();
            tellTroubles();
            return std::nullopt;
        }
    }
}

// Both the queued frames and a pending refusal are dropped; the frames still go to the frame
// watch, outside the lock, so a node's boot-up is not missed.
void CanInterfaceBus::discardReceived() {
    std::deque<CanFrame> passedOver;
    {
        const std::lock_guard lock(m_shared->mutex);
        passedOver.swap(m_shared->frames);
        m_shared->refusal.reset();
    }
    for (const CanFrame& frame : passedOver)
        watched(frame);
}

// Here shutdown and closeDirect both mark the link shut down and release the device; only shutdown
// returns early when it already ran.
void CanInterfaceBus::shutdown() {
    if (m_shutDown)
        return;
    m_shutDown = true;
    release();
}

void CanInterfaceBus::closeDirect() {
    m_shutDown = true;
    release();
}

// The last trouble reported, cleared in takeFrames by the next data or remote frame.
std::optional<CanBusTrouble> CanInterfaceBus::trouble() const {
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->current;
}
