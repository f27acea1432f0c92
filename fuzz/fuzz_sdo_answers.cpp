// Feeds arbitrary answer frames to the SDO client: the classification and decoding on their own,
// and a whole read (expedited or segmented) through a bus that replays the frames. Every outcome
// must be a value or one of the link's own errors.
//
// Input: one byte choosing the entry's data type, then frames, each a header byte and its data:
// the low four bits are the length, bit 4 sends it from another identifier, bit 5 makes it an
// extended frame, bit 6 is a try that times out instead, bit 7 a failed read, both together the
// adapter's refusal of the frame sent.

#include "FuzzAllocatorOptions.h"

#include "Connection/CanBus.h"
#include "Connection/Exceptions.h"
#include "Connection/InterfaceCANOpen.h"
#include "Connection/SdoTiming.h"
#include "Log/Log.h"

#include <QDir>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kNode = 31;
constexpr std::uint32_t kAnswerId = 0x580 + kNode;
// Every code the dictionary uses, codes the client does not transfer, and two without a member.
constexpr int kTypes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 17, 21, 25, 27, 0, 99};

struct Step {
    enum class Kind { Frame, Nothing, Error, Refused } kind = Kind::Frame;
    CanFrame frame;
};

// Replays the steps of the input, which outlive it, without copying them.
class ReplayBus : public CanBus {
public:
    explicit ReplayBus(const std::vector<Step>& steps)
        : m_steps(steps) {}
    void send(const CanFrame&, double) override {}
    std::optional<CanFrame> recv(double) override {
        if (m_next == m_steps.size())
            return std::nullopt;
        const Step& step = m_steps[m_next++];
        if (step.kind == Step::Kind::Error)
            throw CanOperationError("Could not read from serial device");
        if (step.kind == Step::Kind::Refused)
            throw CanTransmitRefused("Could not write to serial device");
        if (step.kind == Step::Kind::Nothing)
            return std::nullopt;
        return step.frame;
    }
    void discardReceived() override {}
    void shutdown() override {}
    void closeDirect() override {}
    void markShutDown() override {}

private:
    const std::vector<Step>& m_steps;
    std::size_t m_next = 0;
};

class ReplayFactory : public CanBusFactory {
public:
    std::vector<Step> steps;
    std::unique_ptr<CanBus> open(const QString&, int, int) override {
        return std::make_unique<ReplayBus>(steps);
    }
};

Log* g_log = nullptr;
std::string g_dir;
int g_runs = 0;

void removeWorkDir() {
    QDir(QString::fromStdString(g_dir)).removeRecursively();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The log writes into the working directory and to standard output: keep both out of the
    // way. libFuzzer reports on standard error.
    char pattern[] = "/tmp/zelk-fuzz-XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0)
        std::abort();
    g_dir = pattern;
    std::atexit(removeWorkDir);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
    g_log = new Log();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const int datatype = kTypes[data[0] % std::size(kTypes)];
    auto factory = std::make_shared<ReplayFactory>();
    std::vector<Step>& steps = factory->steps;
    for (std::size_t at = 1; at < size;) {
        const std::uint8_t header = data[at++];
        Step step;
        if ((header & 0xC0) == 0xC0)
            step.kind = Step::Kind::Refused;
        else if (header & 0x80)
            step.kind = Step::Kind::Error;
        else if (header & 0x40)
            step.kind = Step::Kind::Nothing;
        const std::size_t length = std::min<std::size_t>(header & 0x0F, size - at);
        step.frame.id = (header & 0x10) ? 0x700 + kNode : kAnswerId;
        step.frame.extended = (header & 0x20) != 0;
        step.frame.data.assign(data + at, data + at + length);
        at += length;
        steps.push_back(std::move(step));
    }

    // The pure handling of each frame the bus delivers, also as an answer about the entry read
    // below. The frame of a step that delivers none is never seen: no need to decode it (and
    // throw on most of them).
    for (const Step& step : steps) {
        if (step.kind != Step::Kind::Frame)
            continue;
        try {
            const auto answer = InterfaceCANOpen::classifyAnswer(step.frame);
            if (answer.kind == InterfaceCANOpen::SdoResponse::Kind::Data)
                InterfaceCANOpen::_byteArrayToValue(answer.data, datatype);
        } catch (const ValueDecodingError&) {
        }
        // As the answer to the initiate request, a download, and a segment request of either
        // toggle. Never an error: a frame that cannot be the answer is passed over.
        using Request = InterfaceCANOpen::InFlight::Kind;
        for (const InterfaceCANOpen::InFlight request :
             {InterfaceCANOpen::InFlight{Request::Upload, 0x1008, 0},
              InterfaceCANOpen::InFlight{Request::Download, 0x1008, 0},
              InterfaceCANOpen::InFlight{Request::Segment, 0x1008, 0, 0},
              InterfaceCANOpen::InFlight{Request::Segment, 0x1008, 0, 0x10}}) {
            InterfaceCANOpen::classifyAnswerFor(step.frame, request);
        }
    }

    // A whole read over the replayed frames.
    SdoTiming timing;
    timing.sleep = [](double) {};
    double clock = 0;
    timing.now = [&clock] { return clock += 0.001; };
    InterfaceCANOpen link(kNode, 4800, 250000, *g_log, factory, timing);
    if (!link.connect(QStringLiteral("fuzz")))
        __builtin_trap();
    try {
        link.getData(Descriptor(0x1008, 0, datatype));
    } catch (const RequestWasNotReceived&) {
    } catch (const DeviceDidNotResponded&) {
    } catch (const UnknownType&) {
    } catch (const ValueDecodingError&) {
    }

    // Keep the day file from growing without bound over a long run.
    if (++g_runs % 4096 == 0) {
        for (const QString& f : QDir(QStringLiteral("logs")).entryList({QStringLiteral("*.log")}))
            truncate(("logs/" + f.toStdString()).c_str(), 0);
    }
    return 0;
}
