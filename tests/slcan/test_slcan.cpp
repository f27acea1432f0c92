#include "Connection/Exceptions.h"
#include "Connection/InterfaceCANOpen.h"
#include "Connection/SerialLine.h"
#include "Connection/SlcanBus.h"
#include "Connection/SlcanBusFactory.h"
#include "Connection/SlcanLineParser.h"
#include "DeviceDictionaries/ZELK_QX_UNICODE_eds.h"
#include "DeviceEmulator.h"
#include "Log/Log.h"
#include "support/GoOnAfterAThrow.h"
#include "support/UnexpectedError.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// A frame as one comparable text: kind, identifier and data in hex.
QString describe(const CanFrame& f) {
    QString s;
    if (f.fd)
        s += QStringLiteral("fd ");
    s += f.extended ? QStringLiteral("ext ") : QStringLiteral("std ");
    if (f.remote)
        s += QStringLiteral("rtr ");
    s += QString::number(f.id, 16).toUpper() + QLatin1Char(':');
    for (std::uint8_t b : f.data)
        s += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    return s;
}

QString describe(const std::optional<CanFrame>& f) {
    return f ? describe(*f) : QString();
}

std::vector<std::uint8_t> bytesOf(const QByteArray& hex) {
    const QByteArray raw = QByteArray::fromHex(hex);
    return std::vector<std::uint8_t>(raw.begin(), raw.end());
}

CanFrame standardFrame(std::uint32_t id, const QByteArray& hex) {
    CanFrame f;
    f.id = id;
    f.data = bytesOf(hex);
    return f;
}

QStringList linesOf(const std::vector<std::string>& lines) {
    QStringList out;
    for (const auto& l : lines)
        out << QString::fromLatin1(l.data(), qsizetype(l.size()));
    return out;
}

// Runs the real code without the adapter pause; the pauses asked for are kept.
struct RecordedTiming {
    std::shared_ptr<std::vector<double>> pauses = std::make_shared<std::vector<double>>();
    SlcanTiming timing() const {
        SlcanTiming t;
        auto p = pauses;
        t.sleep = [p](double s) { p->push_back(s); };
        return t;
    }
};

const QByteArray kValid64 = QByteArray(128, 'A');
// The longest line an adapter sends: a 64-byte frame with its time stamp.
const QByteArray kLongestLine = "B1FFFFFFFF" + kValid64 + "EA5F";

// How the emulator hands its output to the line: unthrottled, character by character at the
// line's pace (as a UART does), or each answer whole once its last character is through. The
// tool's line runs at the throttle's speed, or at 4800 baud when there is none.
struct LineMode {
    int baudrate = 0;
    bool lineAtOnce = false;
    int linkBaudrate() const { return baudrate > 0 ? baudrate : 4800; }
    DeviceEmulator::Options options() const { return {{}, baudrate, lineAtOnce}; }
};

// Fast modes only, or with the tool's own 4800 baud per character (some tenths of a second a
// request).
enum class LineSpeeds { Fast, WithTheToolsSpeed };

std::vector<std::pair<const char*, LineMode>> lineModes(LineSpeeds speeds) {
    std::vector<std::pair<const char*, LineMode>> modes{
        {"unthrottled", {0, false}},
        {"per character", {115200, false}},
        {"whole lines", {115200, true}},
    };
    if (speeds == LineSpeeds::WithTheToolsSpeed)
        modes.push_back({"per character at 4800", {4800, false}});
    return modes;
}

void addLineModes(LineSpeeds speeds) {
    QTest::addColumn<LineMode>("mode");
    for (const auto& [name, mode] : lineModes(speeds))
        QTest::newRow(name) << mode;
}

// Voluntary context switches of the calling thread so far: each time it waited.
long wakeUps() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// The SDO client on a real slcan link to the emulator, without the adapter pause and with a
// short answer wait so that silent entries do not hold the test for long.
// In a row of chunks for the parser: what it holds is passed over here.
const QByteArray kPassOver = "<pass over>";

struct Link {
    explicit Link(Log& log, DeviceEmulator::Options options = {}, int baudrate = 4800,
                  SdoTiming timing = fastAnswers())
        : emulator(options)
        , link(31, baudrate, 250000, log, std::make_shared<SlcanBusFactory>(fastOpen()),
               std::move(timing)) {}
    Link(Log& log, const LineMode& mode, SdoTiming timing = fastAnswers())
        : Link(log, mode.options(), mode.linkBaudrate(), std::move(timing)) {}
    static SlcanTiming fastOpen() {
        SlcanTiming t;
        t.adapterPause = 0;
        return t;
    }
    static SdoTiming fastAnswers() {
        SdoTiming t;
        t.responseTimeout = 0.2;
        return t;
    }
    bool connect() {
        const bool ok = link.connect(QString::fromStdString(emulator.slavePath()));
        if (ok && emulator.waitForLines(5, 2s))
            emulator.clearReceivedLines();
        return ok;
    }

    DeviceEmulator emulator;
    InterfaceCANOpen link;
};

// What a read brought, or the error it failed with: a reply taken wrongly fails the check that
// compares it rather than ending the test run.
QString readOutcome(InterfaceCANOpen& link, const Descriptor& d) {
    try {
        return link.getData(d).toText();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

// A bare pseudo-terminal pair. A second descriptor of the slave stays open, as another process
// may hold the port: the terminal is never released, so it keeps the input no one read.
struct HeldPty {
    HeldPty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128] = {};
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
            ::ptsname_r(master, name, sizeof name) != 0)
            return;
        slavePath = name;
        held = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios tio{};
        if (held >= 0 && ::tcgetattr(held, &tio) == 0) {
            ::cfmakeraw(&tio); // as the tool leaves the line: no echo, no line editing
            ::tcsetattr(held, TCSANOW, &tio);
        }
    }
    ~HeldPty() {
        for (int fd : {held, master})
            if (fd >= 0)
                ::close(fd);
    }
    bool valid() const { return master >= 0 && held >= 0; }
    bool write(const QByteArray& bytes) const {
        return ::write(master, bytes.constData(), std::size_t(bytes.size())) == bytes.size();
    }

    int master = -1;
    int held = -1;
    std::string slavePath;
};

} // namespace

Q_DECLARE_METATYPE(LineMode)
Q_DECLARE_METATYPE(DeviceEmulator::RebootAnswer)

class TestSlcan : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void parsesLines_data();
    void parsesLines();
    void splitsStream_data();
    void splitsStream();
    void countsCharactersToLineEnd_data();
    void countsCharactersToLineEnd();
    void formatsFrameLines_data();
    void formatsFrameLines();
    void refusesFramesTheLineCannotCarry_data();
    void refusesFramesTheLineCannotCarry();
    void bitrateCodes_data();
    void bitrateCodes();

    void opensWithTheAdapterSequence_data();
    void opensWithTheAdapterSequence();
    void openFailures_data();
    void openFailures();
    void openErrorQuotesThePort_data();
    void openErrorQuotesThePort();
    void opensWithItsInputEmpty_data();
    void opensWithItsInputEmpty();
    void secondOpenOfAPortIsRefused();
    void aBellRefusesOnlyItsFrame_data();
    void aBellRefusesOnlyItsFrame();
    void sendsAndReceivesFrames_data();
    void sendsAndReceivesFrames();
    void receivesAcrossSplitAndGarbage_data();
    void receivesAcrossSplitAndGarbage();
    void readsLineSplitAtEveryCharacterWhole_data();
    void readsLineSplitAtEveryCharacterWhole();
    void lineWaitKeepsTheTimeOut();
    void readsLinePausedMidway_data();
    void readsLinePausedMidway();
    void receiveTimesOutWithoutFrame();
    void shutdownSendsCloseCommand();
    void discardingShutsDownOnce();
    void markedLinkSendsNothing();
    void directCloseLetsTheFrameLeaveWithoutCloseCommand();
    void closedLinkRefusesTraffic();
    void reopensAfterDirectClose();
    void unpluggedAdapterGivesErrors();
    void factoryOpensThroughTheLink();

    void nodeAnswers_data();
    void nodeAnswers();
    void nodeSegmentedUpload();
    void nodeCommandWords();
    void nodeFaults();
    void nodeStampsItsLines();
    void nodeMisbehaves();
    void nodeShapesItsOutput_data();
    void nodeShapesItsOutput();
    void nodeKeepsTimesOfItsOwn();
    void nodeRepeatsAnswersLate_data();
    void nodeRepeatsAnswersLate();
    void nodeAnswersLateBehindStrayBells();

    void linkReadsSegmentedDeviceName_data();
    void linkReadsSegmentedDeviceName();
    void linkReadsPastForeignFramesAndGarbage_data();
    void linkReadsPastForeignFramesAndGarbage();
    void linkReadsFaultyDevicesAndAdapters_data();
    void linkReadsFaultyDevicesAndAdapters();
    void linkGivesUpOnAnAdapterRefusingEverything_data();
    void linkGivesUpOnAnAdapterRefusingEverything();
    void linkTakesNothingOlderThanItsRequest_data();
    void linkTakesNothingOlderThanItsRequest();
    void linkServesASlowDeviceBehindStrayBells_data();
    void linkServesASlowDeviceBehindStrayBells();
    void linkCopiesARefusedSegmentRequestLateInASession();
    void linkWritesAnEntryTwiceAfterCopies();
    void linkTakesOnlyAnswersToItsRequest_data();
    void linkTakesOnlyAnswersToItsRequest();
    void linkHoldsItsPortAlone();
    void linkWritesEntries_data();
    void linkWritesEntries();
    void linkReportsAbortedRead_data();
    void linkReportsAbortedRead();
    void linkGivesUpOnSilentEntry_data();
    void linkGivesUpOnSilentEntry();
    void linkRebootClosesWithoutCloseCommand();
    void linkSendsTheRebootFrameOnce_data();
    void linkSendsTheRebootFrameOnce();
    void linkRebootAnswerLeftInThePort_data();
    void linkRebootAnswerLeftInThePort();
    void linkRefusesHugeUpload();
    void linkLosesUnpluggedAdapter();
    void linkWorksWithTimeStamps_data();
    void linkWorksWithTimeStamps();

private:
    QString newLog();

    QTemporaryDir m_dir;
    std::unique_ptr<Log> m_log;
    qsizetype m_logRead = 0;
};

void TestSlcan::initTestCase() {
    // The log writes its folder into the working directory.
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir::setCurrent(m_dir.path()));
    m_log = std::make_unique<Log>();
}

// What was written to the day file since the last call.
QString TestSlcan::newLog() {
    const QStringList files = QDir(QStringLiteral("logs")).entryList({QStringLiteral("*.log")});
    if (files.isEmpty())
        return {};
    QFile f(QStringLiteral("logs/") + files.last());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    const QByteArray fresh = all.mid(m_logRead);
    m_logRead = all.size();
    return QString::fromUtf8(fresh);
}

// ---------------------------------------------------------------- the line parser

void TestSlcan::parsesLines_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("frame"); // empty: no frame

    QTest::newRow("standard") << QByteArray("t59F8430364010000C842") << "std 59F:430364010000C842";
    QTest::newRow("lower-case hex")
        << QByteArray("t59f8430364010000c842") << "std 59F:430364010000C842";
    QTest::newRow("no data") << QByteArray("t0000") << "std 0:";
    QTest::newRow("highest standard id") << QByteArray("t7FF1FF") << "std 7FF:FF";
    QTest::newRow("extended") << QByteArray("T1FFFFFFF2AABB") << "ext 1FFFFFFF:AABB";
    QTest::newRow("extended x") << QByteArray("x0000059F10a") << "ext 59F:0A";
    QTest::newRow("remote") << QByteArray("r59F8") << "std rtr 59F:";
    QTest::newRow("remote extended") << QByteArray("R0000059F0") << "ext rtr 59F:";
    QTest::newRow("fd 12 bytes") << QByteArray("d59F9000102030405060708090a0b")
                                 << "fd std 59F:000102030405060708090A0B";
    QTest::newRow("fd extended") << QByteArray("D0000059F1ab") << "fd ext 59F:AB";
    QTest::newRow("fd bit-rate switch") << QByteArray("b59F0") << "fd std 59F:";
    QTest::newRow("fd 64 bytes") << (QByteArray("B1FFFFFFFF") + kValid64)
                                 << ("fd ext 1FFFFFFF:" + QString(kValid64));

    // An adapter with time stamps on ends each frame line with four hex digits (milliseconds).
    QTest::newRow("time stamp") << QByteArray("t59F843002001050000005AE9")
                                << "std 59F:4300200105000000";
    QTest::newRow("time stamp, lower case")
        << QByteArray("t59f8430364010000c842ea5f") << "std 59F:430364010000C842";
    QTest::newRow("time stamp, no data") << QByteArray("t0000EA5F") << "std 0:";
    QTest::newRow("time stamp, extended")
        << QByteArray("T1FFFFFFF2AABB0000") << "ext 1FFFFFFF:AABB";
    QTest::newRow("time stamp, remote") << QByteArray("r59F81234") << "std rtr 59F:";
    QTest::newRow("time stamp, remote extended") << QByteArray("R0000059F0FFFF") << "ext rtr 59F:";
    QTest::newRow("time stamp, fd")
        << QByteArray("d59F9000102030405060708090a0b0001") << "fd std 59F:000102030405060708090A0B";
    QTest::newRow("time stamp, longest line")
        << kLongestLine << ("fd ext 1FFFFFFF:" + QString(kValid64));

    QTest::newRow("empty acknowledgement") << QByteArray("") << QString();
    QTest::newRow("z acknowledgement") << QByteArray("z") << QString();
    QTest::newRow("Z acknowledgement") << QByteArray("Z") << QString();
    QTest::newRow("version reply") << QByteArray("V1013") << QString();
    QTest::newRow("kind only") << QByteArray("t") << QString();
    QTest::newRow("identifier cut short") << QByteArray("t59") << QString();
    QTest::newRow("no length digit") << QByteArray("t59F") << QString();
    QTest::newRow("data cut short") << QByteArray("t59F8430364010000C8") << QString();
    QTest::newRow("odd data digit") << QByteArray("t59F84303640100 00C84") << QString();
    QTest::newRow("data beyond the length") << QByteArray("t59F1AABB") << QString();
    QTest::newRow("length digit 9") << QByteArray("t59F9000000000000000000") << QString();
    QTest::newRow("length not a digit") << QByteArray("t59FA00") << QString();
    QTest::newRow("remote with data") << QByteArray("r59F1AA") << QString();
    QTest::newRow("fd length not hex") << QByteArray("d59FG") << QString();
    QTest::newRow("fd length code and data disagree") << QByteArray("d59F9AABB") << QString();
    QTest::newRow("non-hex identifier") << QByteArray("tG9F0") << QString();
    QTest::newRow("non-hex data") << QByteArray("t59F2ZZ00") << QString();
    QTest::newRow("sign in data") << QByteArray("t59F1-1") << QString();
    QTest::newRow("standard id above 11 bits") << QByteArray("t8000") << QString();
    QTest::newRow("extended id above 29 bits") << QByteArray("T200000000") << QString();
    QTest::newRow("binary bytes") << QByteArray("t59F2\xff\x00\x80\x7f", 9) << QString();
    QTest::newRow("NUL in identifier") << QByteArray("t5\0F0", 5) << QString();
    QTest::newRow("time stamp of three digits") << QByteArray("t59F1AA123") << QString();
    QTest::newRow("time stamp of five digits") << QByteArray("t59F1AA12345") << QString();
    QTest::newRow("time stamp not hex") << QByteArray("t59F1AA12G4") << QString();
    QTest::newRow("time stamp with a sign") << QByteArray("t59F1AA-123") << QString();
    QTest::newRow("remote with data and a stamp") << QByteArray("r59F1AA1234") << QString();
}

void TestSlcan::parsesLines() {
    QFETCH(QByteArray, line);
    QFETCH(QString, frame);
    QCOMPARE(describe(SlcanLineParser::parseLine(
                 std::string_view(line.constData(), std::size_t(line.size())))),
             frame);
}

void TestSlcan::splitsStream_data() {
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QStringList>("frames");

    const QByteArray answer = "t59F8430364010000C842\r";
    const QString answerFrame = "std 59F:430364010000C842";

    QTest::newRow("one line") << QList<QByteArray>{answer} << QStringList{answerFrame};
    QTest::newRow("split in the data")
        << QList<QByteArray>{answer.left(9), answer.mid(9)} << QStringList{answerFrame};
    QTest::newRow("split before the terminator")
        << QList<QByteArray>{answer.chopped(1), "\r"} << QStringList{answerFrame};
    {
        QList<QByteArray> bytes;
        for (char c : answer)
            bytes << QByteArray(1, c);
        QTest::newRow("one byte a read") << bytes << QStringList{answerFrame};
    }
    QTest::newRow("several lines and half of one")
        << QList<QByteArray>{"t1230\rt4561AA\rt78", "92BBCC\r"}
        << QStringList{"std 123:", "std 456:AA", "std 789:BBCC"};
    QTest::newRow("adapter replies around a frame")
        << QList<QByteArray>{"\r\r\r\r\a" + answer + "z\rZ\r\r"}
        << QStringList{"ok",        "ok",       "ok",       "ok", "refused",
                       answerFrame, "frame ok", "frame ok", "ok"};
    QTest::newRow("z and Z are acknowledgements of frames only as whole lines")
        << QList<QByteArray>{"z\rzz\rZ\n"} << QStringList{"frame ok", "frame ok"};
    QTest::newRow("BEL without CR before a frame")
        << QList<QByteArray>{"\a\a" + answer} << QStringList{"refused", "refused", answerFrame};
    QTest::newRow("BEL voids a partial line")
        << QList<QByteArray>{"t59F8\a430364010000C842\r" + answer}
        << QStringList{"refused", answerFrame};
    QTest::newRow("a refusal keeps its place among the frames")
        << QList<QByteArray>{"t1230\r\at4560\r"} << QStringList{"std 123:", "refused", "std 456:"};
    QTest::newRow("CR LF ends a line once")
        << QList<QByteArray>{answer + "\nt1230\r", "\n"} << QStringList{answerFrame, "std 123:"};
    QTest::newRow("acknowledgements ended by CR LF, one each")
        << QList<QByteArray>{"\r\n\r", "\n\n"} << QStringList{"ok", "ok", "ok"};
    QTest::newRow("LF alone ends a line") << QList<QByteArray>{answer.chopped(1) + "\nt12", "30\n"}
                                          << QStringList{answerFrame, "std 123:"};
    QTest::newRow("NUL and 0xFF before a line")
        << QList<QByteArray>{QByteArray("\0\xFF", 2) + answer} << QStringList{answerFrame};
    QTest::newRow("power-up noise split from its line")
        << QList<QByteArray>{QByteArray("\xFF\x00\x80\x1B\x7F", 5), answer}
        << QStringList{answerFrame};
    QTest::newRow("a lost CR: the frame letter begins the next line")
        << QList<QByteArray>{"t71F105t59F84108100018000000\r"}
        << QStringList{"std 59F:4108100018000000"};
    QTest::newRow("a lost CR before a remote frame")
        << QList<QByteArray>{"t59F843036401r71F0\r"} << QStringList{"std rtr 71F:"};
    QTest::newRow("a noise byte inside a line voids it")
        << QList<QByteArray>{QByteArray("t59F84303\x00"
                                        "64010000C842\r",
                                        22) +
                             answer}
        << QStringList{answerFrame};
    QTest::newRow("malformed lines are passed over")
        << QList<QByteArray>{"t59F\rt59F9000000000000000000\rt59F8ZZ00000000000000\r" + answer}
        << QStringList{answerFrame};
    QTest::newRow("binary bytes, then a frame")
        << QList<QByteArray>{QByteArray("\x00\xff\x80\x01\r", 5), answer}
        << QStringList{"ok", answerFrame};
    QTest::newRow("oversize line resyncs at the next CR")
        << QList<QByteArray>{QByteArray(300, 'A') + "\r" + answer} << QStringList{answerFrame};
    QTest::newRow("a frame letter ends an oversize line")
        << QList<QByteArray>{QByteArray(SlcanLineParser::maxLineLength + 1, '0'),
                             "t1230\r" + answer}
        << QStringList{"std 123:", answerFrame};
    QTest::newRow("oversize line ended by BEL")
        << QList<QByteArray>{"t" + QByteArray(500, '0'), "\a" + answer}
        << QStringList{"refused", answerFrame};
    QTest::newRow("longest valid line is kept")
        << QList<QByteArray>{kLongestLine + "\r"}
        << QStringList{"fd ext 1FFFFFFF:" + QString(kValid64)};
    QTest::newRow("one character too long")
        << QList<QByteArray>{kLongestLine + "A\r" + answer} << QStringList{answerFrame};
    QTest::newRow("time-stamped lines in any split")
        << QList<QByteArray>{"t59F843002001050000005A", "E9\rt1230000", "1\r"}
        << QStringList{"std 59F:4300200105000000", "std 123:"};
    QTest::newRow("unterminated line is no frame yet")
        << QList<QByteArray>{answer.chopped(1)} << QStringList{};
    // What came before a frame goes is passed over (kPassOver between chunks): the end of a
    // line begun then is no reply to the frame, an acknowledgement least of all.
    QTest::newRow("a heartbeat begun when passed over, then a BEL")
        << QList<QByteArray>{"t71F1", kPassOver, "05\r\a"} << QStringList{"refused"};
    QTest::newRow("a z begun when passed over, then a BEL")
        << QList<QByteArray>{"z", kPassOver, "\r\a"} << QStringList{"refused"};
    QTest::newRow("whole lines passed over, then a CR")
        << QList<QByteArray>{"t1230\r\r", kPassOver, "\r" + answer}
        << QStringList{"std 123:", "ok", "ok", answerFrame};
}

void TestSlcan::splitsStream() {
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QStringList, frames);
    SlcanLineParser parser;
    QStringList got;
    for (const QByteArray& chunk : chunks) {
        if (chunk == kPassOver) {
            parser.passOver();
            continue;
        }
        parser.push(std::string_view(chunk.constData(), std::size_t(chunk.size())));
        while (auto reply = parser.nextReply())
            got << (reply->kind == SlcanLineParser::Reply::Kind::Refused ? QStringLiteral("refused")
                    : reply->kind == SlcanLineParser::Reply::Kind::Acknowledged
                        ? QStringLiteral("ok")
                    : reply->kind == SlcanLineParser::Reply::Kind::FrameAcknowledged
                        ? QStringLiteral("frame ok")
                        : describe(reply->frame));
    }
    QCOMPARE(got, frames);
    QVERIFY(!parser.hasFrame());
}

void TestSlcan::countsCharactersToLineEnd_data() {
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<int>("toCome"); // CR included; 0: no bound

    const QByteArray data = "430364010000C842";
    QTest::newRow("nothing") << QByteArray() << 0;
    QTest::newRow("kind letter: the shortest frame") << QByteArray("t") << 5;
    QTest::newRow("identifier begun") << QByteArray("t59") << 3;
    QTest::newRow("length digit to come") << QByteArray("t59F") << 2;
    QTest::newRow("length digit in") << QByteArray("t59F8") << 17;
    QTest::newRow("data begun") << "t59F8" + data.left(5) << 12;
    QTest::newRow("data in: the CR") << "t59F8" + data << 1;
    QTest::newRow("a time stamp begun") << "t59F8" + data + "1" << 4;
    QTest::newRow("a time stamp in: the CR") << "t59F8" + data + "1A2B" << 1;
    QTest::newRow("beyond a time stamp") << "t59F8" + data + "1A2B3" << 0;
    QTest::newRow("no data") << QByteArray("t0000") << 1;
    QTest::newRow("extended") << QByteArray("T0000059F") << 2;
    QTest::newRow("extended, length in") << QByteArray("T0000059F2") << 5;
    QTest::newRow("remote: no data") << QByteArray("r59F8") << 1;
    QTest::newRow("fd length code") << QByteArray("d59F9") << 25;
    QTest::newRow("fd 64 bytes, extended") << QByteArray("B1FFFFFFFF") << 129;
    QTest::newRow("length digit 9") << QByteArray("t59F9") << 0;
    QTest::newRow("fd length not hex") << QByteArray("d59FG") << 0;
    QTest::newRow("acknowledgement") << QByteArray("z") << 0;
    QTest::newRow("command reply") << QByteArray("V10") << 0;
    QTest::newRow("a whole line") << QByteArray("t1230\r") << 0;
    QTest::newRow("after a whole line") << QByteArray("t1230\rt4") << 4;
    QTest::newRow("after a BEL") << QByteArray("t59F8\at") << 5;
    QTest::newRow("oversize line") << "t" + QByteArray(SlcanLineParser::maxLineLength, '0') << 0;
    QTest::newRow("after noise bytes") << QByteArray("\0\xFF\nt59F", 7) << 2;
    QTest::newRow("a frame letter inside a line") << QByteArray("t71F105t59F") << 2;
}

void TestSlcan::countsCharactersToLineEnd() {
    QFETCH(QByteArray, received);
    QFETCH(int, toCome);
    SlcanLineParser parser;
    parser.push(std::string_view(received.constData(), std::size_t(received.size())));
    QCOMPARE(int(parser.charactersToLineEnd()), toCome);
}

void TestSlcan::formatsFrameLines_data() {
    QTest::addColumn<quint32>("id");
    QTest::addColumn<bool>("extended");
    QTest::addColumn<bool>("remote");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("upload request")
        << quint32(0x61F) << false << false << QByteArray("4003640100000000")
        << QByteArray("t61F84003640100000000\r");
    QTest::newRow("upper-case hex")
        << quint32(0x61F) << false << false << QByteArray("2b243201e8030000")
        << QByteArray("t61F82B243201E8030000\r");
    QTest::newRow("leading zeros")
        << quint32(0x1) << false << false << QByteArray("0a") << QByteArray("t00110A\r");
    QTest::newRow("no data") << quint32(0x7FF) << false << false << QByteArray()
                             << QByteArray("t7FF0\r");
    QTest::newRow("extended") << quint32(0x1ABCDEF) << true << false << QByteArray("01")
                              << QByteArray("T01ABCDEF101\r");
    QTest::newRow("remote") << quint32(0x59F) << false << true << QByteArray()
                            << QByteArray("r59F0\r");
}

void TestSlcan::formatsFrameLines() {
    QFETCH(quint32, id);
    QFETCH(bool, extended);
    QFETCH(bool, remote);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, line);
    CanFrame f;
    f.id = id;
    f.extended = extended;
    f.remote = remote;
    f.data = bytesOf(data);
    const std::string text = SlcanBus::frameLine(f);
    QCOMPARE(QByteArray(text.data(), qsizetype(text.size())), line);
    // What the adapter would send back parses to the same frame.
    QCOMPARE(
        describe(SlcanLineParser::parseLine(std::string_view(text).substr(0, text.size() - 1))),
        describe(f));
}

void TestSlcan::refusesFramesTheLineCannotCarry_data() {
    QTest::addColumn<quint32>("id");
    QTest::addColumn<bool>("extended");
    QTest::addColumn<bool>("fd");
    QTest::addColumn<int>("size");

    QTest::newRow("nine bytes") << quint32(0x61F) << false << false << 9;
    QTest::newRow("flexible data rate") << quint32(0x61F) << false << true << 8;
    QTest::newRow("standard id above 11 bits") << quint32(0x800) << false << false << 0;
    QTest::newRow("extended id above 29 bits") << quint32(0x20000000) << true << false << 0;
}

void TestSlcan::refusesFramesTheLineCannotCarry() {
    QFETCH(quint32, id);
    QFETCH(bool, extended);
    QFETCH(bool, fd);
    QFETCH(int, size);
    CanFrame f;
    f.id = id;
    f.extended = extended;
    f.fd = fd;
    f.data.assign(std::size_t(size), 0);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, SlcanBus::frameLine(f));
}

void TestSlcan::bitrateCodes_data() {
    QTest::addColumn<int>("bitrate");
    QTest::addColumn<QString>("code"); // empty: none

    const int rates[] = {10000, 20000, 50000, 100000, 125000, 250000, 500000, 800000, 1000000};
    for (int i = 0; i < 9; ++i)
        QTest::addRow("%d", rates[i]) << rates[i] << QString::number(i);
    QTest::newRow("83333") << 83333 << QString();
    QTest::newRow("0") << 0 << QString();
    QTest::newRow("negative") << -250000 << QString();
}

void TestSlcan::bitrateCodes() {
    QFETCH(int, bitrate);
    QFETCH(QString, code);
    const auto c = SlcanBus::bitrateCode(bitrate);
    QCOMPARE(c ? QString(QChar(*c)) : QString(), code);
}

// ---------------------------------------------------------------- the bus over a pseudo-terminal

void TestSlcan::opensWithTheAdapterSequence_data() {
    QTest::addColumn<int>("baudrate");
    QTest::addColumn<int>("bitrate");
    QTest::addColumn<QString>("bitrateLine");

    QTest::addColumn<bool>("paced"); // the emulator throttled to the line's speed, per character

    for (const bool paced : {false, true}) {
        const char* mode = paced ? "per character" : "unthrottled";
        QTest::addRow("tool settings, %s", mode) << 4800 << 250000 << "S5" << paced;
        QTest::addRow("125 kbit/s, %s", mode) << 4800 << 125000 << "S4" << paced;
        QTest::addRow("1 Mbit/s, 115200 baud, %s", mode) << 115200 << 1000000 << "S8" << paced;
    }
}

void TestSlcan::opensWithTheAdapterSequence() {
    QFETCH(int, baudrate);
    QFETCH(int, bitrate);
    QFETCH(QString, bitrateLine);
    QFETCH(bool, paced);

    DeviceEmulator emulator({{}, paced ? baudrate : 0});
    RecordedTiming timing;
    auto bus = SlcanBus::open(emulator.slavePath(), baudrate, bitrate, timing.timing());
    QCOMPARE(*timing.pauses, std::vector<double>{2.0});
    QVERIFY(emulator.waitForLines(5, 2s));
    QCOMPARE(linesOf(emulator.receivedLines()), (QStringList{"C", bitrateLine, "", "O", "O"}));
    QTRY_VERIFY(emulator.serialSettings().has_value());
    const EmulatorSerialSettings s = *emulator.serialSettings();
    QCOMPARE(s.baudrate, baudrate);
    QCOMPARE(s.dataBits, 8);
    QCOMPARE(s.parity, false);
    QCOMPARE(s.stopBits, 1);
    QCOMPARE(s.hardwareFlowControl, false);
    QCOMPARE(s.softwareFlowControl, false);
    QVERIFY(s.raw);
    QVERIFY(emulator.channelOpen());
}

void TestSlcan::openFailures_data() {
    QTest::addColumn<QString>("path"); // "emulator": the emulator's slave
    QTest::addColumn<int>("baudrate");
    QTest::addColumn<int>("bitrate");
    QTest::addColumn<bool>("paused"); // the adapter pause was reached

    QTest::newRow("empty path") << "" << 4800 << 250000 << false;
    QTest::newRow("no such device") << "/dev/zelk-no-such-port" << 4800 << 250000 << false;
    QTest::newRow("not a terminal") << "/dev/null" << 4800 << 250000 << false;
    QTest::newRow("a directory") << "/dev" << 4800 << 250000 << false;
    QTest::newRow("bit rate without code") << "emulator" << 4800 << 83333 << false;
    QTest::newRow("unknown serial speed") << "emulator" << 4801 << 250000 << false;
}

void TestSlcan::openFailures() {
    QFETCH(QString, path);
    QFETCH(int, baudrate);
    QFETCH(int, bitrate);
    QFETCH(bool, paused);

    DeviceEmulator emulator;
    const std::string port = path == "emulator" ? emulator.slavePath() : path.toStdString();
    RecordedTiming timing;
    bool threw = false;
    try {
        SlcanBus::open(port, baudrate, bitrate, timing.timing());
    } catch (const std::exception&) {
        threw = true;
    }
    QVERIFY(threw);
    QCOMPARE(!timing.pauses->empty(), paused);
    QTest::qWait(50);
    QCOMPARE(linesOf(emulator.receivedLines()), QStringList{});
}

void TestSlcan::openErrorQuotesThePort_data() {
    QTest::addColumn<bool>("exists");   // a regular file by that name, else nothing
    QTest::addColumn<QString>("error"); // what follows the quoted name
    QTest::newRow("cannot open") << false << "cannot open ";
    QTest::newRow("not a serial device") << true << " is not a serial device: ";
}

void TestSlcan::openErrorQuotesThePort() {
    // The error reaches the console and the log file: a port name is quoted like any outside
    // value, cut short and with what would drive a terminal escaped.
    QFETCH(bool, exists);
    QFETCH(QString, error);
    const std::string controls = "zelk-\x1b[2J\x1b]0;OWNED\x07-";
    std::string path;
    if (exists) {
        // One name of a folder holds at most 255 bytes: the folder makes up the rest.
        path = m_dir.filePath(QStringLiteral("ports")).toStdString();
        QVERIFY(QDir().mkpath(QString::fromStdString(path)));
        path += "/" + controls + std::string(230, 'x');
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
    } else {
        path = "/dev/" + controls + std::string(300, 'x');
    }
    QString message;
    try {
        SlcanBus::open(path, 4800, 250000, RecordedTiming().timing());
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    }
    const QString dir = QString::fromStdString(path.substr(0, path.find("zelk-")));
    const QString prefix = exists ? QString() : error;
    QVERIFY2(
        message.startsWith(prefix + dir + QStringLiteral("zelk-\\x1b[2J\\x1b]0;OWNED\\x07-xxx")),
        qPrintable(message));
    const QString length = QString::number(path.size());
    QVERIFY2(message.contains(QStringLiteral("… (") + length + QStringLiteral(" симв.)") +
                              (exists ? error : QStringLiteral(": "))),
             qPrintable(message));
    QVERIFY(!message.contains(QChar(0x1b)) && !message.contains(QChar(0x07)));
}

void TestSlcan::opensWithItsInputEmpty_data() {
    QTest::addColumn<bool>("earlierSession"); // the line came while the port was last open

    QTest::newRow("written before the open") << false;
    QTest::newRow("left unread by the last session") << true;
}

void TestSlcan::opensWithItsInputEmpty() {
    QFETCH(bool, earlierSession);
    HeldPty pty;
    QVERIFY(pty.valid());
    const QByteArray stale = "t59F86001200A00000000\r";
    if (earlierSession) {
        SerialLine last;
        last.open(pty.slavePath, 4800);
        QVERIFY(pty.write(stale));
        QTest::qWait(20);
        QVERIFY(last.close());
    } else {
        QVERIFY(pty.write(stale));
    }
    QTest::qWait(20);

    SerialLine line;
    line.open(pty.slavePath, 4800);
    char buffer[64];
    QCOMPARE(line.read(buffer, sizeof buffer, SerialLine::Clock::now() + 100ms),
             std::optional<std::size_t>(0));
    // What comes after the open is read as ever.
    const QByteArray fresh = "t59F84300200105000000\r";
    QVERIFY(pty.write(fresh));
    QByteArray got;
    while (got.size() < fresh.size()) {
        const auto count = line.read(buffer, sizeof buffer, SerialLine::Clock::now() + 1s);
        QVERIFY(count && *count > 0);
        got.append(buffer, qsizetype(*count));
    }
    QCOMPARE(got, fresh);
}

void TestSlcan::secondOpenOfAPortIsRefused() {
    // One line holds the port: a second open on it fails without touching the port, so the
    // first keeps its settings and its unread input, and reads and writes on.
    HeldPty pty;
    QVERIFY(pty.valid());
    SerialLine first;
    first.open(pty.slavePath, 4800);
    const QByteArray pending = "t59F84300200105000000\r";
    QVERIFY(pty.write(pending));
    QTest::qWait(20);

    SerialLine second;
    QString message;
    try {
        second.open(pty.slavePath, 9600);
    } catch (const SerialLineError& e) {
        message = QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        QFAIL(qPrintable(unexpectedError(e)));
    }
    QCOMPARE(message, QString::fromStdString(pty.slavePath) +
                          QStringLiteral(" is in use by another program"));
    QVERIFY(!second.isOpen());
    termios tio{};
    QCOMPARE(::tcgetattr(pty.held, &tio), 0);
    QCOMPARE(::cfgetospeed(&tio), speed_t(B4800));

    char buffer[64];
    QByteArray got;
    while (got.size() < pending.size()) {
        const auto count = first.read(buffer, sizeof buffer, SerialLine::Clock::now() + 1s);
        QVERIFY(count && *count > 0);
        got.append(buffer, qsizetype(*count));
    }
    QCOMPARE(got, pending);
    const std::string request = "t61F84003640100000000\r";
    QVERIFY(first.write(request.data(), request.size(), SerialLine::Clock::now() + 1s));
    ::fcntl(pty.master, F_SETFL, ::fcntl(pty.master, F_GETFL) | O_NONBLOCK);
    QByteArray sent;
    QVERIFY(QTest::qWaitFor(
        [&] {
            const ssize_t n = ::read(pty.master, buffer, sizeof buffer);
            if (n > 0)
                sent.append(buffer, qsizetype(n));
            return sent.size() >= qsizetype(request.size());
        },
        2000));
    QCOMPARE(sent, QByteArray::fromStdString(request));

    // The hold goes with the descriptor.
    QVERIFY(first.close());
    second.open(pty.slavePath, 9600);
    QVERIFY(second.isOpen());
}

void TestSlcan::sendsAndReceivesFrames_data() {
    addLineModes(LineSpeeds::WithTheToolsSpeed);
}

void TestSlcan::aBellRefusesOnlyItsFrame_data() {
    // A BELL while the frame waits for its reply refuses it, once, whatever came before it: an
    // acknowledgement ("\r" or "z") may be the frame's, a late one of the frame before or one
    // owed to the open sequence (an adapter may give fewer, none, more, or one late). The node
    // is silent: what comes after the frame is scripted.
    QTest::addColumn<int>("openReplies"); // -1: every open line answered
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QStringList>("got");
    const QByteArray answer = "t59F8430364010000C842\r";
    const QString answerFrame = "std 59F:430364010000C842";
    QTest::newRow("BELL after the acknowledgement CR")
        << -1 << "\r\a" + answer << QStringList{"refused", answerFrame};
    QTest::newRow("BELL after the acknowledgement z")
        << -1 << "z\r\a" + answer << QStringList{"refused", answerFrame};
    QTest::newRow("BELL after a lagging z and CR")
        << -1 << QByteArray("z\r\r\a") << QStringList{"refused"};
    QTest::newRow("BELL in place of the acknowledgement, the answer after it")
        << -1 << "\a" + answer << QStringList{"refused", answerFrame};
    // Passed over before the next frame goes out (below).
    QTest::newRow("BELL after the answer") << -1 << answer + "\a" << QStringList{answerFrame};
    QTest::newRow("a heartbeat, then the BELL")
        << -1 << QByteArray("t71F105\r\a") << QStringList{"std 71F:05", "refused"};
    QTest::newRow("two BELLs") << -1 << QByteArray("\a\a") << QStringList{"refused"};
    QTest::newRow("four replies to the open lines, then a refusal")
        << 4 << QByteArray("\a") << QStringList{"refused"};
    QTest::newRow("no reply to the open lines, then a refusal")
        << 0 << QByteArray("\a") << QStringList{"refused"};
    QTest::newRow("six replies to the open lines, then a refusal")
        << 6 << QByteArray("\a") << QStringList{"refused"};
    QTest::newRow("a refusal, then the fifth reply late")
        << 4 << QByteArray("\a\r") << QStringList{"refused"};
    QTest::newRow("a refusal, then the fifth reply late as a BELL")
        << 4 << QByteArray("\a\a") << QStringList{"refused"};
    // Taken for the refusal: the frame goes again, and the answer of either copy is taken.
    QTest::newRow("an acknowledgement, then the fifth reply late as a BELL")
        << 4 << "z\r\a" + answer << QStringList{"refused", answerFrame};
    QTest::newRow("the five open replies late, then the refusal")
        << 0 << QByteArray("\r\r\r\r\a\a") << QStringList{"refused"};
}

void TestSlcan::aBellRefusesOnlyItsFrame() {
    QFETCH(int, openReplies);
    QFETCH(QByteArray, after);
    QFETCH(QStringList, got);
    DeviceEmulator emulator;
    emulator.setSilentEntry(0x6403, 1);
    if (openReplies >= 0)
        emulator.setOpenLineReplies(openReplies);
    auto bus = SlcanBus::open(emulator.slavePath(), 4800, 250000, RecordedTiming().timing());
    QVERIFY(emulator.waitForLines(5, 2s));
    QTest::qWait(100); // the replies to the open lines are in
    bus->discardReceived();
    bus->send(standardFrame(0x61F, "4003640100000000"), 1.0);
    QVERIFY(emulator.waitForLines(6, 2s));
    emulator.sendRaw(after.toStdString());
    // Read as the SDO client does: up to the answer.
    QStringList replies;
    for (;;) {
        try {
            const auto frame = bus->recv(0.3);
            if (!frame)
                break;
            replies << describe(*frame);
            if (frame->id == 0x59F)
                break;
        } catch (const CanTransmitRefused&) {
            replies << QStringLiteral("refused");
        } catch (const std::exception& e) {
            QFAIL(qPrintable(unexpectedError(e)));
        }
    }
    QCOMPARE(replies, got);
    // Whatever came after it is passed over before the next frame, which is not refused.
    QTest::qWait(50);
    bus->discardReceived();
    bus->send(standardFrame(0x61F, "4003640100000000"), 1.0);
    QCOMPARE(describe(bus->recv(0.3)), QString());
}

void TestSlcan::sendsAndReceivesFrames() {
    QFETCH(LineMode, mode);
    DeviceEmulator emulator(mode.options());
    emulator.setValue(0x6403, 1, DeviceValue(100.0));
    auto bus = SlcanBus::open(emulator.slavePath(), mode.linkBaudrate(), 250000,
                              RecordedTiming().timing());
    QVERIFY(emulator.waitForLines(5, 2s));
    emulator.clearReceivedLines();

    bus->send(standardFrame(0x61F, "4003640100000000"), 1.0);
    // The adapter's replies to the open sequence come first: no frames, and its error reply to
    // the second "O" (the channel is open already) no refusal of the frame.
    QCOMPARE(describe(bus->recv(1.0)), QString("std 59F:430364010000C842"));
    QCOMPARE(linesOf(emulator.receivedLines()), QStringList{"t61F84003640100000000"});
    QCOMPARE(describe(bus->recv(0.05)), QString());
}

void TestSlcan::receivesAcrossSplitAndGarbage_data() {
    addLineModes(LineSpeeds::Fast);
}

void TestSlcan::receivesAcrossSplitAndGarbage() {
    QFETCH(LineMode, mode);
    DeviceEmulator emulator(mode.options());
    auto bus = SlcanBus::open(emulator.slavePath(), mode.linkBaudrate(), 250000,
                              RecordedTiming().timing());
    QVERIFY(emulator.waitForLines(5, 2s));

    emulator.sendRaw("t59F8AABB");
    QCOMPARE(describe(bus->recv(0.1)), QString()); // half a line is no frame yet
    emulator.sendRaw("CCDDEEFF0011\r");
    QCOMPARE(describe(bus->recv(1.0)), QString("std 59F:AABBCCDDEEFF0011"));

    emulator.sendRaw(DeviceEmulator::garbageLines() + std::string(1000, '7') + "\r" +
                     "t1230\rt123111\r");
    QStringList frames;
    while (auto f = bus->recv(0.2))
        frames << describe(*f);
    QCOMPARE(frames, (QStringList{"ext 59F:8000000000000000", "std 123:", "std 123:11"}));
}

void TestSlcan::readsLineSplitAtEveryCharacterWhole_data() {
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QStringList>("frames");

    QTest::newRow("answer") << QByteArray("t59F8430364010000C842\r")
                            << QStringList{"std 59F:430364010000C842"};
    QTest::newRow("time-stamped answer")
        << QByteArray("t59F8430364010000C8421A2B\r") << QStringList{"std 59F:430364010000C842"};
    QTest::newRow("heartbeat, then answer")
        << QByteArray("t71F105\rt59F84B243201E8030000\r")
        << QStringList{"std 71F:05", "std 59F:4B243201E8030000"};
}

void TestSlcan::readsLineSplitAtEveryCharacterWhole() {
    // At the tool's speed, one character every 2 ms as a UART hands them over.
    QFETCH(QByteArray, lines);
    QFETCH(QStringList, frames);
    DeviceEmulator emulator({{}, 4800});
    auto bus = SlcanBus::open(emulator.slavePath(), 4800, 250000, RecordedTiming().timing());
    QVERIFY(emulator.waitForLines(5, 2s));
    while (bus->recv(0.1)) {
    }

    const auto start = std::chrono::steady_clock::now();
    const long wokenBefore = wakeUps();
    emulator.sendRaw(lines.toStdString());
    QStringList got;
    for (int i = 0; i < frames.size(); ++i)
        got << describe(bus->recv(2.0));
    const long woken = wakeUps() - wokenBefore;
    const auto took = std::chrono::steady_clock::now() - start;
    QCOMPARE(got, frames);
    // Well before the time-outs; the lines take some 20 ms each.
    QVERIFY(took < 1s);
    // A few waits a line, not one a character.
    QVERIFY2(woken < lines.size() / 2, QByteArray::number(qlonglong(woken)));
}

void TestSlcan::lineWaitKeepsTheTimeOut() {
    // The longest line at 1200 baud takes over a second: waiting for its end must not hold a
    // shorter time-out.
    DeviceEmulator emulator({{}, 1200});
    auto bus = SlcanBus::open(emulator.slavePath(), 1200, 250000, RecordedTiming().timing());
    QVERIFY(emulator.waitForLines(5, 3s));
    while (bus->recv(0.1)) {
    }
    emulator.sendRaw((kLongestLine + "\r").toStdString());
    const auto start = std::chrono::steady_clock::now();
    QCOMPARE(describe(bus->recv(0.2)), QString());
    QVERIFY(std::chrono::steady_clock::now() - start < 700ms);
    // The line goes on arriving and is read whole in the end.
    QCOMPARE(describe(bus->recv(5.0)), "fd ext 1FFFFFFF:" + QString(kValid64));
}

void TestSlcan::readsLinePausedMidway_data() {
    // A USB adapter hands the line over in bursts and may stop inside one.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("split"); // characters of the first burst
    QTest::addColumn<QString>("frame");

    const QByteArray answer = "t59F8430364010000C842\r";
    const QString answerFrame = "std 59F:430364010000C842";
    QTest::newRow("after the kind letter") << answer << 1 << answerFrame;
    QTest::newRow("in the identifier") << answer << 3 << answerFrame;
    QTest::newRow("before the length digit") << answer << 4 << answerFrame;
    QTest::newRow("after the length digit") << answer << 5 << answerFrame;
    QTest::newRow("in the data") << answer << 12 << answerFrame;
    QTest::newRow("before the CR") << answer << 21 << answerFrame;
    QTest::newRow("in the time stamp")
        << QByteArray("t59F8430364010000C8421A2B\r") << 23 << answerFrame;
}

void TestSlcan::readsLinePausedMidway() {
    QFETCH(QByteArray, line);
    QFETCH(int, split);
    QFETCH(QString, frame);
    DeviceEmulator emulator;
    auto bus = SlcanBus::open(emulator.slavePath(), 4800, 250000, RecordedTiming().timing());
    QVERIFY(emulator.waitForLines(5, 2s));
    while (bus->recv(0.1)) {
    }

    emulator.sendRaw(line.left(split).toStdString());
    std::thread rest([&] {
        std::this_thread::sleep_for(150ms);
        emulator.sendRaw(line.mid(split).toStdString());
    });
    const auto got = bus->recv(2.0);
    rest.join();
    QCOMPARE(describe(got), frame);
}

void TestSlcan::receiveTimesOutWithoutFrame() {
    DeviceEmulator emulator;
    auto bus = SlcanBus::open(emulator.slavePath(), 4800, 250000, RecordedTiming().timing());
    QCOMPARE(describe(bus->recv(0.0)), QString());
    QCOMPARE(describe(bus->recv(0.1)), QString());
    QVERIFY(bus->isOpen());
}

void TestSlcan::shutdownSendsCloseCommand() {
    DeviceEmulator emulator;
    auto bus = SlcanBus::open(emulator.slavePath(), 4800, 250000, RecordedTiming().timing());
    QVERIFY(emulator.waitForLines(5, 2s));
    emulator.clearReceivedLines();
    bus->shutdown();
    QVERIFY(!bus->isOpen());
    QVERIFY(emulator.waitForLines(1, 2s));
    bus->shutdown(); // a second shutdown does nothing
    bus.reset();
    QTest::qWait(50);
    QCOMPARE(linesOf(emulator.receivedLines()), QStringList{"C"});
    QVERIFY(!emulator.channelOpen());
}

void TestSlcan::discardingShutsDownOnce() {
    DeviceEmulator emulator;
    auto bus = SlcanBus::open(emulator.slavePath(), 4800, 250000, RecordedTiming().timing());
    QVERIFY(emulator.waitForLines(5, 2s));
    emulator.clearReceivedLines();
    bus.reset();
    QVERIFY(emulator.waitForLines(1, 2s));
    QTest::qWait(50);
    QCOMPARE(linesOf(emulator.receivedLines()), QStringList{"C"});
}

void TestSlcan::markedLinkSendsNothing() {
    DeviceEmulator emulator;
    auto bus = SlcanBus::open(emulator.slavePath(), 4800, 250000, RecordedTiming().timing());
    QVERIFY(emulator.waitForLines(5, 2s));
    emulator.clearReceivedLines();
    bus->markShutDown();
    bus.reset();
    QTest::qWait(100);
    QCOMPARE(linesOf(emulator.receivedLines()), QStringList{});
    QVERIFY(emulator.channelOpen());
}

void TestSlcan::directCloseLetsTheFrameLeaveWithoutCloseCommand() {
    DeviceEmulator emulator({{}, 4800});
    auto bus = SlcanBus::open(emulator.slavePath(), 4800, 250000, RecordedTiming().timing());
    QVERIFY(emulator.waitForLines(5, 2s));
    emulator.clearReceivedLines();

    // The reboot word, written and closed at once, as the tool does it.
    bus->send(standardFrame(0x61F, "2301200a746f6272"), 1.0);
    bus->closeDirect();
    QVERIFY(!bus->isOpen());
    bus.reset();
    QVERIFY(emulator.waitForLines(1, 2s));
    QTRY_COMPARE(emulator.rebootCount(), 1);
    QTest::qWait(100);
    QCOMPARE(linesOf(emulator.receivedLines()), QStringList{"t61F82301200A746F6272"});
}

void TestSlcan::closedLinkRefusesTraffic() {
    DeviceEmulator emulator;
    auto bus = SlcanBus::open(emulator.slavePath(), 4800, 250000, RecordedTiming().timing());
    bus->closeDirect();
    bus->closeDirect(); // closing twice is harmless
    try {
        bus->send(standardFrame(0x61F, "4000100000000000"), 0.1);
        QFAIL("send on a closed link");
    } catch (const CanOperationError& e) {
        QCOMPARE(QString(e.what()), QString("Could not write to serial device"));
    } catch (const std::exception& e) {
        QFAIL(qPrintable(unexpectedError(e)));
    }
    try {
        bus->recv(0.1);
        QFAIL("recv on a closed link");
    } catch (const CanOperationError& e) {
        QCOMPARE(QString(e.what()), QString("Could not read from serial device"));
    } catch (const std::exception& e) {
        QFAIL(qPrintable(unexpectedError(e)));
    }
}

void TestSlcan::reopensAfterDirectClose() {
    DeviceEmulator emulator;
    auto bus = SlcanBus::open(emulator.slavePath(), 4800, 250000, RecordedTiming().timing());
    QVERIFY(emulator.waitForLines(5, 2s));
    bus->closeDirect();
    bus.reset();
    QTest::qWait(20);

    bus = SlcanBus::open(emulator.slavePath(), 4800, 250000, RecordedTiming().timing());
    QVERIFY(emulator.waitForLines(10, 2s));
    QCOMPARE(linesOf(emulator.receivedLines()),
             (QStringList{"C", "S5", "", "O", "O", "C", "S5", "", "O", "O"}));
    QCOMPARE(emulator.sessionCount(), 2);
    bus->send(standardFrame(0x61F, "4000200100000000"), 1.0);
    QCOMPARE(describe(bus->recv(1.0)), QString("std 59F:4300200105000000"));
}

void TestSlcan::unpluggedAdapterGivesErrors() {
    DeviceEmulator emulator;
    auto bus = SlcanBus::open(emulator.slavePath(), 4800, 250000, RecordedTiming().timing());
    QVERIFY(emulator.waitForLines(5, 2s));
    emulator.unplug();

    try {
        while (bus->recv(1.0)) {
        }
        QFAIL("read from an unplugged adapter");
    } catch (const CanOperationError& e) {
        QCOMPARE(QString(e.what()), QString("Could not read from serial device"));
    } catch (const std::exception& e) {
        QFAIL(qPrintable(unexpectedError(e)));
    }
    try {
        bus->send(standardFrame(0x61F, "4000100000000000"), 0.1);
        QFAIL("write to an unplugged adapter");
    } catch (const CanOperationError& e) {
        QCOMPARE(QString(e.what()), QString("Could not write to serial device"));
    } catch (const std::exception& e) {
        QFAIL(qPrintable(unexpectedError(e)));
    }
    // The close command cannot go out: an error, and the port stays open for a direct close.
    QVERIFY_THROWS_EXCEPTION(CanOperationError, bus->shutdown());
    QVERIFY(bus->isOpen());
    bus->closeDirect();
    QVERIFY(!bus->isOpen());

    QVERIFY_THROWS_EXCEPTION(SerialLineError, SlcanBus::open(emulator.slavePath(), 4800, 250000,
                                                             RecordedTiming().timing()));
}

void TestSlcan::factoryOpensThroughTheLink() {
    const QString link = QDir::temp().filePath(
        QStringLiteral("zelk-test-port-%1").arg(QCoreApplication::applicationPid()));
    DeviceEmulator emulator({link.toStdString(), 0});
    QCOMPARE(emulator.portPath(), link.toStdString());
    SlcanTiming timing;
    timing.adapterPause = 0;
    SlcanBusFactory factory(timing);
    std::unique_ptr<CanBus> bus = factory.open(link, 4800, 250000);
    QVERIFY(emulator.waitForLines(5, 2s));
    bus->send(standardFrame(0x61F, "4008100000000000"), 1.0);
    QCOMPARE(describe(bus->recv(1.0)), QString("std 59F:4108100012000000"));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, factory.open(link, 4800, 1));
}

// ---------------------------------------------------------------- the emulated node

void TestSlcan::nodeAnswers_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer"); // empty: none

    QTest::newRow("upload real32")
        << QByteArray("4003640100000000") << QByteArray("430364010000C842");
    QTest::newRow("upload uint8 default")
        << QByteArray("4016320100000000") << QByteArray("4F16320104000000");
    QTest::newRow("upload uint16 default")
        << QByteArray("4024320100000000") << QByteArray("4B243201E8030000");
    QTest::newRow("upload real default")
        << QByteArray("4019320100000000") << QByteArray("43193201000048C2");
    QTest::newRow("upload controller id")
        << QByteArray("4000200100000000") << QByteArray("4300200105000000");
    QTest::newRow("upload number of entries")
        << QByteArray("4003640000000000") << QByteArray("4F03640009000000");
    QTest::newRow("device name is segmented")
        << QByteArray("4008100000000000") << QByteArray("4108100012000000");
    QTest::newRow("uint64 is segmented")
        << QByteArray("4000200400000000") << QByteArray("4100200408000000");
    QTest::newRow("unknown object")
        << QByteArray("4000500000000000") << QByteArray("8000500000000206");
    QTest::newRow("unknown sub-index")
        << QByteArray("4003641400000000") << QByteArray("8003641411000906");
    QTest::newRow("download uint16")
        << QByteArray("2B243201D0070000") << QByteArray("6024320100000000");
    QTest::newRow("download with the wrong size")
        << QByteArray("2F24320101000000") << QByteArray("8024320110000706");
    QTest::newRow("download real32")
        << QByteArray("231932030000C03F") << QByteArray("6019320300000000");
    QTest::newRow("segment without upload")
        << QByteArray("6000000000000000") << QByteArray("8000000001000405");
    QTest::newRow("unknown command")
        << QByteArray("E003640100000000") << QByteArray("8003640101000405");
    QTest::newRow("abort from the client") << QByteArray("8003640100000000") << QByteArray();
}

void TestSlcan::nodeAnswers() {
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    DeviceEmulator emulator;
    emulator.setValue(0x6403, 1, DeviceValue(100.0));
    auto bus = SlcanBus::open(emulator.slavePath(), 4800, 250000, RecordedTiming().timing());
    bus->send(standardFrame(0x61F, request), 1.0);
    const auto reply = bus->recv(answer.isEmpty() ? 0.2 : 2.0);
    QCOMPARE(describe(reply), answer.isEmpty() ? QString() : "std 59F:" + QString(answer));
}

void TestSlcan::nodeSegmentedUpload() {
    DeviceEmulator emulator;
    emulator.setDeviceName("ZELK-02QX device, 20 ch");
    auto bus = SlcanBus::open(emulator.slavePath(), 4800, 250000, RecordedTiming().timing());
    bus->send(standardFrame(0x61F, "4008100000000000"), 1.0);
    QCOMPARE(describe(bus->recv(1.0)), QString("std 59F:4108100017000000"));

    QByteArray text;
    const char* expected[] = {"005A454C4B2D3032", "1051582064657669", "0063652C20323020",
                              "1B63680000000000"};
    for (int i = 0; i < 4; ++i) {
        bus->send(standardFrame(0x61F, i % 2 ? "7000000000000000" : "6000000000000000"), 1.0);
        QCOMPARE(describe(bus->recv(1.0)), "std 59F:" + QString(expected[i]));
    }
    // A segment request out of toggle order is refused.
    bus->send(standardFrame(0x61F, "4008100000000000"), 1.0);
    bus->recv(1.0);
    bus->send(standardFrame(0x61F, "7000000000000000"), 1.0);
    QCOMPARE(describe(bus->recv(1.0)), QString("std 59F:8008100000000305"));
}

void TestSlcan::nodeCommandWords() {
    DeviceEmulator emulator;
    auto bus = SlcanBus::open(emulator.slavePath(), 4800, 250000, RecordedTiming().timing());
    // ADC-error emulation on: flag and error bit; off again.
    bus->send(standardFrame(0x61F, "2310100431636461"), 1.0);
    QCOMPARE(describe(bus->recv(1.0)), QString("std 59F:6010100400000000"));
    QVERIFY(emulator.adcErrorEmulation());
    QCOMPARE(emulator.value(0x321F, 9), DeviceValue(8));
    bus->send(standardFrame(0x61F, "2310100430636461"), 1.0);
    QCOMPARE(describe(bus->recv(1.0)), QString("std 59F:6010100400000000"));
    QVERIFY(!emulator.adcErrorEmulation());
    QCOMPARE(emulator.value(0x321F, 9), DeviceValue(0));

    // Written values persist over the reboot, which is confirmed first.
    bus->send(standardFrame(0x61F, "2B243201D0070000"), 1.0);
    QVERIFY(bus->recv(1.0));
    bus->send(standardFrame(0x61F, "2310100431636461"), 1.0);
    QVERIFY(bus->recv(1.0));
    emulator.setSilentAfterReboot(true, 300ms);
    bus->send(standardFrame(0x61F, "2301200A746F6272"), 1.0);
    QCOMPARE(describe(bus->recv(1.0)), QString("std 59F:6001200A00000000"));
    QCOMPARE(describe(bus->recv(0.1)), QString());
    QCOMPARE(emulator.rebootCount(), 1);
    QVERIFY(!emulator.adcErrorEmulation());
    QCOMPARE(emulator.value(0x3224, 1), DeviceValue(2000));
    // Silent for a while after the reboot, then answering again.
    bus->send(standardFrame(0x61F, "4024320100000000"), 1.0);
    QCOMPARE(describe(bus->recv(0.1)), QString());
    QTest::qWait(300);
    bus->send(standardFrame(0x61F, "4024320100000000"), 1.0);
    QCOMPARE(describe(bus->recv(1.0)), QString("std 59F:4B243201D0070000"));
}

void TestSlcan::nodeFaults() {
    DeviceEmulator emulator;
    auto bus = SlcanBus::open(emulator.slavePath(), 4800, 250000, RecordedTiming().timing());
    emulator.setAbort(0x6403, 2, 0x08000024);
    emulator.setSilentEntry(0x6403, 3);
    emulator.setHeartbeatBeforeAnswer(true);

    bus->send(standardFrame(0x61F, "4003640200000000"), 1.0);
    QCOMPARE(describe(bus->recv(1.0)), QString("std 71F:05"));
    QCOMPARE(describe(bus->recv(1.0)), QString("std 59F:8003640224000008"));
    bus->send(standardFrame(0x61F, "4003640300000000"), 1.0);
    QCOMPARE(describe(bus->recv(0.2)), QString());

    emulator.setHeartbeatBeforeAnswer(false);
    emulator.setGarbageBeforeAnswer(true);
    bus->send(standardFrame(0x61F, "4003640400000000"), 1.0);
    // A stray BELL in place of the acknowledgement: the frame reached the node all the same.
    QVERIFY_THROWS_EXCEPTION(CanTransmitRefused, bus->recv(1.0));
    QCOMPARE(describe(bus->recv(1.0)), QString("ext 59F:8000000000000000"));
    QCOMPARE(describe(bus->recv(1.0)), QString("std 59F:4303640400000000"));
    // The BELLs are the adapter's replies, none among the garbage lines.
    QCOMPARE(DeviceEmulator::garbageLines().find('\a'), std::string::npos);

    emulator.setGarbageBeforeAnswer(false);
    emulator.setStopAnsweringAfter(emulator.requestCount() + 1);
    bus->send(standardFrame(0x61F, "4003640500000000"), 1.0);
    QVERIFY(bus->recv(1.0));
    bus->send(standardFrame(0x61F, "4003640500000000"), 1.0);
    QCOMPARE(describe(bus->recv(0.2)), QString());
    QCOMPARE(emulator.requestCount(), 5);
}

void TestSlcan::nodeStampsItsLines() {
    // The raw adapter output: with time stamps on, each frame line ends in four hex digits.
    DeviceEmulator emulator;
    emulator.setTimeStamps(true);
    emulator.setHeartbeatBeforeAnswer(true);
    SerialLine line;
    line.open(emulator.slavePath(), 4800);
    const std::string open = "C\rS5\r\rO\r";
    const auto deadline = [] { return SerialLine::Clock::now() + 2s; };
    QVERIFY(line.write(open.data(), open.size(), deadline()));
    const std::string request = "t61F84003640100000000\r";
    QVERIFY(line.write(request.data(), request.size(), deadline()));

    std::string received;
    const QRegularExpression answer(
        QStringLiteral("\\rt71F105[0-9A-F]{4}\\rt59F843036401[0-9A-F]{8}([0-9A-F]{4})\\r$"));
    QRegularExpressionMatch match;
    for (int i = 0; i < 50 && !match.hasMatch(); ++i) {
        char buffer[256];
        const auto count = line.read(buffer, sizeof buffer, SerialLine::Clock::now() + 100ms);
        QVERIFY(count);
        received.append(buffer, *count);
        match = answer.match(QString::fromLatin1(received.data(), qsizetype(received.size())));
    }
    QVERIFY2(match.hasMatch(), received.c_str());
    QVERIFY(match.captured(1).toUInt(nullptr, 16) <= 0xEA5F);
    line.close();
}

void TestSlcan::nodeMisbehaves() {
    // The emulator's faulty-adapter modes, as the raw frames show them.
    DeviceEmulator emulator;
    emulator.setDeviceName("ABCDEFGHIJ");
    auto bus = SlcanBus::open(emulator.slavePath(), 4800, 250000, RecordedTiming().timing());
    QVERIFY(emulator.waitForLines(5, 2s));
    const auto request = [&](const QByteArray& hex) { bus->send(standardFrame(0x61F, hex), 1.0); };

    emulator.setRepeatSegmentAnswers(DeviceEmulator::RepeatSegments::Every);
    request("4008100000000000");
    QCOMPARE(describe(bus->recv(1.0)), QString("std 59F:410810000A000000"));
    request("6000000000000000");
    QCOMPARE(describe(bus->recv(1.0)), QString("std 59F:0041424344454647"));
    QCOMPARE(describe(bus->recv(1.0)), QString("std 59F:0041424344454647"));
    emulator.setRepeatSegmentAnswers(DeviceEmulator::RepeatSegments::Last);
    request("7000000000000000");
    QCOMPARE(describe(bus->recv(1.0)), QString("std 59F:1948494A00000000"));
    QCOMPARE(describe(bus->recv(1.0)), QString("std 59F:1948494A00000000"));
    request("4008100000000000");
    QCOMPARE(describe(bus->recv(1.0)), QString("std 59F:410810000A000000"));
    request("6000000000000000");
    QCOMPARE(describe(bus->recv(1.0)), QString("std 59F:0041424344454647"));
    QCOMPARE(describe(bus->recv(0.2)), QString()); // not the last: once
    emulator.setRepeatSegmentAnswers(DeviceEmulator::RepeatSegments::None);

    // Before every second answer, a frame with specifier 7.
    emulator.setStrayFrameEvery(2);
    request("4000200100000000");
    QCOMPARE(describe(bus->recv(1.0)), QString("std 59F:4300200105000000"));
    request("4000200100000000");
    QCOMPARE(describe(bus->recv(1.0)), QString("std 59F:E000000000000000"));
    QCOMPARE(describe(bus->recv(1.0)), QString("std 59F:4300200105000000"));
    emulator.setStrayFrameEvery(0);

    // Before each segment answer a frame of one byte with its toggle; none before the others.
    emulator.setOneByteFrameBeforeSegments(true);
    request("4008100000000000");
    QCOMPARE(describe(bus->recv(1.0)), QString("std 59F:410810000A000000"));
    request("6000000000000000");
    QCOMPARE(describe(bus->recv(1.0)), QString("std 59F:00"));
    QCOMPARE(describe(bus->recv(1.0)), QString("std 59F:0041424344454647"));
    request("7000000000000000");
    QCOMPARE(describe(bus->recv(1.0)), QString("std 59F:10"));
    QCOMPARE(describe(bus->recv(1.0)), QString("std 59F:1948494A00000000"));
    emulator.setOneByteFrameBeforeSegments(false);

    // Segment answers held; the other answers come as ever.
    emulator.setSegmentAnswerDelay(500ms);
    request("4008100000000000");
    QCOMPARE(describe(bus->recv(0.3)), QString("std 59F:410810000A000000"));
    request("6000000000000000");
    QCOMPARE(describe(bus->recv(0.3)), QString());
    QCOMPARE(describe(bus->recv(1.0)), QString("std 59F:0041424344454647"));
}

namespace {

// The adapter's output byte for byte, through a raw line: line ends, noise and cut lines as
// they come, which the bus's parser would hide.
struct RawAdapter {
    // Opens the line and the channel as the tool does and reads the adapter's replies.
    explicit RawAdapter(const DeviceEmulator& emulator) {
        line.open(emulator.slavePath(), 4800);
        if (send("C\rS5\r\rO\rO\r"))
            opened = read(5);
    }
    bool send(const QByteArray& bytes) {
        return line.write(bytes.constData(), std::size_t(bytes.size()),
                          SerialLine::Clock::now() + 2s);
    }
    // What came once `count` bytes are in (2 s at most), with what follows within `quiet`.
    QByteArray read(qsizetype count, std::chrono::milliseconds quiet = 20ms) {
        QByteArray got;
        char buffer[256];
        const auto deadline = SerialLine::Clock::now() + 2s;
        while (got.size() < count && SerialLine::Clock::now() < deadline) {
            const auto n = line.read(buffer, sizeof buffer, deadline);
            if (!n)
                return got;
            got.append(buffer, qsizetype(*n));
        }
        for (int i = 0; i < 100; ++i) {
            const auto n = line.read(buffer, sizeof buffer, SerialLine::Clock::now() + quiet);
            if (!n || *n == 0)
                break;
            got.append(buffer, qsizetype(*n));
        }
        return got;
    }

    SerialLine line;
    QByteArray opened;
};

struct EmulatorSetup {
    std::function<void(DeviceEmulator&)> apply;
};
// Lines the client sends (without their CR), each with the exact bytes that come back.
using Exchanges = QList<std::pair<QByteArray, QByteArray>>;

} // namespace

Q_DECLARE_METATYPE(EmulatorSetup)

void TestSlcan::nodeShapesItsOutput_data() {
    QTest::addColumn<EmulatorSetup>("setup");
    QTest::addColumn<Exchanges>("exchanges");
    const auto row = [](const char* name, std::function<void(DeviceEmulator&)> apply,
                        const Exchanges& exchanges) {
        QTest::newRow(name) << EmulatorSetup{std::move(apply)} << exchanges;
    };
    const auto named = [](DeviceEmulator& e) { e.setDeviceName("ZELK-02QX"); };
    using LineEnd = DeviceEmulator::LineEnd;
    const QByteArray noise(DeviceEmulator::kNoise.data(), qsizetype(DeviceEmulator::kNoise.size()));

    // Requests: uploads of 0x2011:8 (uint8, 245), 0x3224:1 and :2 (uint16, 1000 and 2000),
    // 0x2000:1 (uint32, 5) and the device name; the two segment requests; writes of 0x3224:1.
    const QByteArray address = "t61F84011200800000000";
    const QByteArray current1 = "t61F84024320100000000";
    const QByteArray current2 = "t61F84024320200000000";
    const QByteArray controllerId = "t61F84000200100000000";
    const QByteArray name = "t61F84008100000000000";
    const QByteArray segment0 = "t61F86000000000000000";
    const QByteArray segment1 = "t61F87000000000000000";
    const QByteArray write2000 = "t61F82B243201D0070000";
    const QByteArray write3000 = "t61F82B243201B80B0000";
    const QByteArray addressAnswer = "t59F84F112008F5000000\r";
    const QByteArray confirmation = "t59F86024320100000000\r";
    const QByteArray nameSize9 = "t59F84108100009000000\r";
    const QByteArray nameSize18 = "t59F84108100012000000\r";
    const QByteArray first7 = "t59F8005A454C4B2D3032\r"; // "ZELK-02"

    row("padding garbage in expedited answers",
        [](DeviceEmulator& e) { e.setPaddingGarbage(true); },
        {{address, "t59F84F112008F5A5A5A5\r"},
         {current1, "t59F84B243201E803A5A5\r"},
         {controllerId, "t59F84300200105000000\r"}});
    row("padding garbage in segments",
        [&](DeviceEmulator& e) {
            named(e);
            e.setPaddingGarbage(true);
        },
        {{name, nameSize9}, {segment0, first7}, {segment1, "t59F81B5158A5A5A5A5A5\r"}});
    row("expedited answers cut to their data",
        [](DeviceEmulator& e) { e.setCutExpeditedAnswers(true); },
        {{address, "t59F54F112008F5\r"},
         {current1, "t59F64B243201E803\r"},
         {controllerId, "t59F84300200105000000\r"}});
    row("cut expedited answer with padding garbage",
        [](DeviceEmulator& e) {
            e.setCutExpeditedAnswers(true);
            e.setPaddingGarbage(true);
        },
        {{address, "t59F54F112008F5\r"}});
    row("segments of 5 bytes",
        [&](DeviceEmulator& e) {
            named(e);
            e.setSegmentBytes(5);
        },
        {{name, nameSize9},
         {segment0, "t59F8045A454C4B2D0000\r"},
         {segment1, "t59F81730325158000000\r"}});
    row("segments of 5 bytes with padding garbage",
        [&](DeviceEmulator& e) {
            named(e);
            e.setSegmentBytes(5);
            e.setPaddingGarbage(true);
        },
        {{name, nameSize9},
         {segment0, "t59F8045A454C4B2DA5A5\r"},
         {segment1, "t59F81730325158A5A5A5\r"}});
    // The upload is over in the node: a further segment request is out of place.
    row("early end after 9 of 18 bytes", [](DeviceEmulator& e) { e.setEndUploadAfter(9); },
        {{name, nameSize18},
         {segment0, first7},
         {segment1, "t59F81B51580000000000\r"},
         {segment0, "t59F88000000001000405\r"}});
    row("early end at a segment's end", [](DeviceEmulator& e) { e.setEndUploadAfter(7); },
        {{name, nameSize18},
         {segment0, "t59F8015A454C4B2D3032\r"},
         {segment1, "t59F88000000001000405\r"}});
    row("upload without a size",
        [&](DeviceEmulator& e) {
            named(e);
            e.setUploadWithoutSize(true);
        },
        {{name, "t59F84008100000000000\r"},
         {segment0, first7},
         {segment1, "t59F81B51580000000000\r"}});
    row("last segment cut to its data",
        [&](DeviceEmulator& e) {
            named(e);
            e.setCutLastSegment(true);
        },
        {{name, nameSize9}, {segment0, first7}, {segment1, "t59F3115158\r"}});
    row("last of 5-byte segments cut to its data",
        [&](DeviceEmulator& e) {
            named(e);
            e.setSegmentBytes(5);
            e.setCutLastSegment(true);
        },
        {{name, nameSize9},
         {segment0, "t59F8045A454C4B2D0000\r"},
         {segment1, "t59F51130325158\r"}});
    row("lost CR before each answer", [](DeviceEmulator& e) { e.setLostCarriageReturn(true); },
        {{name, "t71F105" + nameSize18},
         {segment0, "t71F105" + first7},
         {write2000, "t71F105" + confirmation}});
    const auto chatty = [](LineEnd end, bool noise) {
        return [=](DeviceEmulator& e) {
            e.setAcknowledgeFrames(true);
            e.setHeartbeatBeforeAnswer(true);
            e.setLineEnd(end);
            e.setNoiseBeforeLines(noise);
        };
    };
    // The second "O" finds the channel open: a BELL, alone.
    row("lines ended by CR LF", chatty(LineEnd::CrLf, false),
        {{address, "z\r\nt71F105\r\nt59F84F112008F5000000\r\n"},
         {"O", "\a"},
         {"", "\r\n"},
         {"C", "\r\n"}});
    row("lines ended by LF", chatty(LineEnd::Lf, false),
        {{address, "z\nt71F105\nt59F84F112008F5000000\n"}, {"O", "\a"}, {"", "\n"}});
    row("noise before lines", chatty(LineEnd::Cr, true),
        {{address, noise + "z\r" + noise + "t71F105\r" + noise + addressAnswer},
         {"O", "\a"},
         {"", noise + "\r"}});
    row("noise, CR LF and a lost CR",
        [](DeviceEmulator& e) {
            e.setLineEnd(LineEnd::CrLf);
            e.setNoiseBeforeLines(true);
            e.setLostCarriageReturn(true);
        },
        {{address, noise + "t71F105t59F84F112008F5000000\r\n"}});
    // A refused frame is not written: the read after it shows the value before.
    row("every second frame refused",
        [](DeviceEmulator& e) {
            e.setAcknowledgeFrames(true);
            e.setRefuseEveryNthFrame(2);
        },
        {{write2000, "z\r" + confirmation},
         {"", "\r"},
         {write3000, "\a"},
         {current1, "z\rt59F84B243201D0070000\r"},
         {current1, "\a"},
         {current1, "z\rt59F84B243201D0070000\r"}});
    row("a refused frame answered CR, then BELL",
        [](DeviceEmulator& e) {
            e.setRefusalReply(DeviceEmulator::RefusalReply::CrThenBell);
            e.setRefuseEveryNthFrame(2);
        },
        {{address, addressAnswer}, {address, "\r\a"}, {"", "\r"}});
    row("a refused frame answered z, then BELL",
        [](DeviceEmulator& e) {
            e.setRefusalReply(DeviceEmulator::RefusalReply::ZThenBell);
            e.setRefuseNextFrames(1);
        },
        {{address, "z\r\a"}, {address, addressAnswer}});
    // Each "z" comes with the reply to the frame line after its own; a refused one has none.
    row("lagging acknowledgements",
        [](DeviceEmulator& e) {
            e.setLaggingAcknowledgements(true);
            e.setRefuseEveryNthFrame(3);
        },
        {{address, addressAnswer},
         {address, "z\r" + addressAnswer},
         {address, "z\r\a"},
         {address, addressAnswer}});
    // Stray BELLs by turns: in place of the acknowledgement, then after it; the node answers.
    const QByteArray garbage = QByteArray::fromStdString(DeviceEmulator::garbageLines());
    row("garbage with stray BELLs", [](DeviceEmulator& e) { e.setGarbageBeforeAnswer(true); },
        {{address, "\a" + garbage + addressAnswer}, {address, "z\r\a" + garbage + addressAnswer}});
    row("unsigned values in their fewest bytes",
        [](DeviceEmulator& e) { e.setShortExpeditedAnswers(true); },
        {{address, addressAnswer},
         {current1, "t59F84B243201E8030000\r"},
         {controllerId, "t59F84F00200105000000\r"}});
    row("unsigned values in their fewest bytes, old bytes after them",
        [](DeviceEmulator& e) {
            e.setShortExpeditedAnswers(true);
            e.setPaddingGarbage(true);
        },
        {{controllerId, "t59F84F00200105A5A5A5\r"}});
    // The reboot word: refused once, then taken (the node confirms and restarts).
    const QByteArray reboot = "t61F82301200A746F6272"; // the word "rbot"
    row("the reboot frame refused once", [](DeviceEmulator& e) { e.setRefuseRebootFrames(1); },
        {{reboot, "\a"}, {reboot, "t59F86001200A00000000\r"}});
    row("two command lines answered", [](DeviceEmulator& e) { e.setOpenLineReplies(2); },
        {{"", "\r"}, {"", "\r"}, {"", ""}, {address, addressAnswer}});
    row("next request for an entry lost", [](DeviceEmulator& e) { e.loseNextRequest(0x3224, 1); },
        {{write3000, ""},
         {current2, "t59F84B243202D0070000\r"},
         {current1, "t59F84B243201E8030000\r"},
         {write3000, confirmation},
         {current1, "t59F84B243201B80B0000\r"}});
}

void TestSlcan::nodeShapesItsOutput() {
    // Each fault switch as the raw adapter output shows it.
    QFETCH(EmulatorSetup, setup);
    QFETCH(Exchanges, exchanges);
    DeviceEmulator emulator;
    RawAdapter adapter(emulator);
    QCOMPARE(adapter.opened, QByteArray("\r\r\r\r\a"));
    setup.apply(emulator);
    for (const auto& [sent, back] : exchanges) {
        QVERIFY(adapter.send(sent + '\r'));
        // Nothing expected: a while for an answer that should not come.
        const QByteArray got = adapter.read(back.size(), back.isEmpty() ? 200ms : 20ms);
        QCOMPARE(sent + " -> " + got, sent + " -> " + back);
    }
}

void TestSlcan::nodeKeepsTimesOfItsOwn() {
    // The switches that act on time: replies to the open sequence held for the first frame,
    // the node's own heartbeat, and its SDO server's time-out.
    const QByteArray name = "t61F84008100000000000\r";
    const QByteArray nameSize = "t59F84108100012000000\r";
    {
        DeviceEmulator emulator;
        emulator.setLateOpenReplies(30ms);
        emulator.setRefuseNextFrames(1);
        RawAdapter adapter(emulator);
        QCOMPARE(adapter.opened, QByteArray());
        QVERIFY(adapter.send(name));
        // In order, then the frame's own reply.
        QCOMPARE(adapter.read(6), QByteArray("\r\r\r\r\a\a"));
        QVERIFY(adapter.send(name));
        QCOMPARE(adapter.read(nameSize.size()), nameSize);
    }
    DeviceEmulator emulator;
    RawAdapter adapter(emulator);
    QCOMPARE(adapter.opened, QByteArray("\r\r\r\r\a"));
    emulator.setPeriodicHeartbeat(20ms);
    QCOMPARE(adapter.read(3 * 8, 0ms).left(3 * 8), QByteArray("t71F105\rt71F105\rt71F105\r"));
    emulator.setPeriodicHeartbeat(0ms);
    adapter.read(0, 100ms); // what was on its way
    emulator.setSdoServerTimeout(100ms);
    QVERIFY(adapter.send(name));
    QCOMPARE(adapter.read(nameSize.size()), nameSize);
    // No segment request: the node ends the upload itself, and a late one is out of place.
    QCOMPARE(adapter.read(22, 0ms), QByteArray("t59F88008100000000405\r"));
    QVERIFY(adapter.send("t61F86000000000000000\r"));
    QCOMPARE(adapter.read(22), QByteArray("t59F88000000001000405\r"));
}

void TestSlcan::nodeRepeatsAnswersLate_data() {
    addLineModes(LineSpeeds::Fast);
}

void TestSlcan::nodeRepeatsAnswersLate() {
    QFETCH(LineMode, mode);
    DeviceEmulator emulator(mode.options());
    std::optional<RawAdapter> adapter(std::in_place, emulator);
    QCOMPARE(adapter->opened, QByteArray("\r\r\r\r\a"));
    constexpr auto late = 300ms;
    emulator.setRepeatAnswersLate(late);

    // An upload answer, a confirmation and an abort, asked for in one go. Each repeat waits
    // aside: the answers after the first are not held behind its repeat.
    const QByteArray answers = "t59F84F112008F5000000\r"
                               "t59F86024320100000000\r"
                               "t59F88000500000000206\r";
    const auto sent = SerialLine::Clock::now();
    QVERIFY(adapter->send("t61F84011200800000000\rt61F82B243201D0070000\rt61F84000500000000000\r"));
    QCOMPARE(adapter->read(2 * answers.size(), 0ms), answers + answers);
    QVERIFY(SerialLine::Clock::now() - sent >= late);
    QCOMPARE(adapter->read(0, 2 * late), QByteArray()); // once each

    // A repeat still waiting when the tool closes the port is lost with the rest of the output.
    QVERIFY(adapter->send("t61F84011200800000000\r"));
    QCOMPARE(adapter->read(22, 0ms), QByteArray("t59F84F112008F5000000\r"));
    adapter.reset();
    QTest::qWait(50);
    adapter.emplace(emulator);
    QCOMPARE(adapter->opened, QByteArray("\r\r\r\r\a"));
    QCOMPARE(emulator.sessionCount(), 2);
    QCOMPARE(adapter->read(0, 2 * late), QByteArray());
}

void TestSlcan::nodeAnswersLateBehindStrayBells() {
    // A node that answers 150 ms after each request, behind an adapter with a stray BELL for
    // every second frame it passes on: the BELLs come at once, the answers late, and each
    // request is counted with its copies against the BELLs sent before its answer was through.
    DeviceEmulator emulator(DeviceEmulator::Options{{}, 0, false});
    RawAdapter adapter(emulator);
    QCOMPARE(adapter.opened, QByteArray("\r\r\r\r\a"));
    emulator.setAnswerLatency(150ms);
    emulator.setStrayBells(true, 2);
    const QByteArray request = "t61F84011200800000000\r";
    const QByteArray answer = "t59F84F112008F5000000\r";
    const auto sent = SerialLine::Clock::now();
    QVERIFY(adapter.send(request));
    QCOMPARE(adapter.read(answer.size(), 0ms), answer); // the first frame: no BELL
    QVERIFY(SerialLine::Clock::now() - sent >= 150ms);
    QVERIFY(adapter.send(request));
    QCOMPARE(adapter.read(1, 0ms), QByteArray("\a")); // at once, the answer still to come
    QVERIFY(adapter.send(request));                   // a copy, while the answer is on its way
    QCOMPARE(adapter.read(2 * answer.size(), 0ms), answer + answer);
    QVERIFY(adapter.send(request)); // a copy after the answer: refused after it
    QCOMPARE(adapter.read(2 + answer.size(), 0ms), QByteArray("z\r\a") + answer);
    const auto copies = emulator.requestCopies();
    QCOMPARE(copies.size(), std::size_t(1));
    QCOMPARE(copies[0].line, std::string("t61F84011200800000000"));
    QCOMPARE(copies[0].received, 4);
    QCOMPARE(copies[0].refusedBeforeAnswer, 0); // the first copy was answered first
    QCOMPARE(emulator.requestCount(), 4);
}

// ---------------------------------------------------------------- the SDO client end to end

void TestSlcan::linkReadsSegmentedDeviceName_data() {
    addLineModes(LineSpeeds::WithTheToolsSpeed);
}

void TestSlcan::linkReadsSegmentedDeviceName() {
    QFETCH(LineMode, mode);
    Link t(*m_log, mode);
    QVERIFY(t.connect());
    QCOMPARE(readOutcome(t.link, eds.descriptor("Manufacturer Device Name")),
             DeviceValue(QStringLiteral("ZELK-02QX-EMULATOR")).toText());
    // 18 characters: three segments, toggling.
    QCOMPARE(linesOf(t.emulator.receivedLines()),
             (QStringList{"t61F84008100000000000", "t61F86000000000000000", "t61F87000000000000000",
                          "t61F86000000000000000"}));

    t.emulator.setDeviceName(std::string("ZELK\0\xE9", 6));
    QCOMPARE(readOutcome(t.link, eds.descriptor("Manufacturer Device Name")),
             DeviceValue(QString::fromLatin1("ZELK\0\xE9", 6)).toText());
}

void TestSlcan::linkReadsPastForeignFramesAndGarbage_data() {
    addLineModes(LineSpeeds::WithTheToolsSpeed);
}

void TestSlcan::linkReadsPastForeignFramesAndGarbage() {
    QFETCH(LineMode, mode);
    Link t(*m_log, mode);
    t.emulator.setHeartbeatBeforeAnswer(true);
    t.emulator.setGarbageBeforeAnswer(true);
    t.emulator.setValue(0x6403, 2, DeviceValue(21.25));
    QVERIFY(t.connect());
    QCOMPARE(readOutcome(t.link, eds.descriptor("Read Analogue Input Float",
                                                "Read Analogue Input Float 2")),
             DeviceValue(21.25).toText());
    QCOMPARE(readOutcome(t.link, eds.descriptor("Identification", "Controller ID")),
             DeviceValue(5).toText());
    QCOMPARE(readOutcome(t.link, eds.descriptor("Manufacturer Device Name")),
             DeviceValue(QStringLiteral("ZELK-02QX-EMULATOR")).toText());
    // A stray BELL costs an initiate request one copy more at most, when its answer is later
    // than the pause; a segment request, whose answer is awaited, none.
    const QStringList lines = linesOf(t.emulator.receivedLines());
    QVERIFY2(t.emulator.requestCount() >= 6 && t.emulator.requestCount() <= 6 + 3,
             qPrintable(lines.join(u' ')));
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^t61F8[67]0"))).size(), 3);
}

void TestSlcan::linkReadsFaultyDevicesAndAdapters_data() {
    // Devices and adapters that keep to the protocols but not to the emulator's habits: each
    // answer is read by what its bytes say, each line as the adapter ends it.
    QTest::addColumn<EmulatorSetup>("setup");
    QTest::addColumn<int>("baudrate");   // 0: unthrottled
    QTest::addColumn<QString>("name");   // the device name read, or why the read failed
    QTest::addColumn<double>("tryTime"); // the wait of each try
    using E = DeviceEmulator;
    const QString name = QString::fromLatin1(DeviceEmulator::kDefaultDeviceName);
    const auto row = [](const char* title, std::function<void(DeviceEmulator&)> apply, int baudrate,
                        const QString& outcome, double tryTime = 0.2) {
        QTest::newRow(title) << EmulatorSetup{std::move(apply)} << baudrate << outcome << tryTime;
    };
    row(
        "old bytes after the data", [](E& e) { e.setPaddingGarbage(true); }, 0, name);
    row(
        "expedited answers cut to their data", [](E& e) { e.setCutExpeditedAnswers(true); }, 0,
        name);
    row(
        "five bytes a segment", [](E& e) { e.setSegmentBytes(5); }, 0, name);
    row(
        "three bytes a segment, old bytes after them",
        [](E& e) {
            e.setSegmentBytes(3);
            e.setPaddingGarbage(true);
        },
        0, name);
    row(
        "one byte a segment at 4800 baud", [](E& e) { e.setSegmentBytes(1); }, 4800, name);
    row(
        "the device's end after 9 of 18 bytes", [](E& e) { e.setEndUploadAfter(9); }, 0,
        QStringLiteral("получено 9 байт из 18"));
    row(
        "no size", [](E& e) { e.setUploadWithoutSize(true); }, 0, name);
    row(
        "no size, four bytes a segment",
        [](E& e) {
            e.setUploadWithoutSize(true);
            e.setSegmentBytes(4);
        },
        0, name);
    row(
        "the last segment cut to its data", [](E& e) { e.setCutLastSegment(true); }, 0, name);
    row(
        "lines ended by CR LF", [](E& e) { e.setLineEnd(E::LineEnd::CrLf); }, 0, name);
    row(
        "lines ended by CR LF at 4800 baud", [](E& e) { e.setLineEnd(E::LineEnd::CrLf); }, 4800,
        name);
    row(
        "lines ended by LF", [](E& e) { e.setLineEnd(E::LineEnd::Lf); }, 0, name);
    row(
        "NUL and 0xFF before every line", [](E& e) { e.setNoiseBeforeLines(true); }, 0, name);
    row(
        "a heartbeat whose CR was lost before every answer",
        [](E& e) { e.setLostCarriageReturn(true); }, 0, name);
    row(
        "all of the line faults at 4800 baud",
        [](E& e) {
            e.setLineEnd(E::LineEnd::CrLf);
            e.setNoiseBeforeLines(true);
            e.setLostCarriageReturn(true);
        },
        4800, name);
    row(
        "every third frame refused", [](E& e) { e.setRefuseEveryNthFrame(3); }, 0, name);
    row(
        "every second frame refused at 4800 baud", [](E& e) { e.setRefuseEveryNthFrame(2); }, 4800,
        name);
    row(
        "stray BELLs in place of the acknowledgement and after it",
        [](E& e) { e.setGarbageBeforeAnswer(true); }, 0, name);
    row(
        "stray BELLs at 4800 baud",
        [](E& e) {
            e.setGarbageBeforeAnswer(true);
            e.setAcknowledgeFrames(true);
        },
        4800, name);
    for (const int replies : {4, 0, 6}) {
        const std::string title =
            std::to_string(replies) + " replies to the five open lines, every second frame refused";
        QTest::newRow(title.c_str()) << EmulatorSetup{[replies](E& e) {
            e.setOpenLineReplies(replies);
            e.setRefuseEveryNthFrame(2);
        }} << 0 << name << 0.2;
    }
    row(
        "unsigned values in their fewest bytes, old bytes after them",
        [](E& e) {
            e.setShortExpeditedAnswers(true);
            e.setPaddingGarbage(true);
        },
        0, name);
    row(
        "no size, the last segment cut to its data",
        [](E& e) {
            e.setUploadWithoutSize(true);
            e.setCutLastSegment(true);
        },
        0, name);
    row(
        "answers repeated 80 ms late", [](E& e) { e.setRepeatAnswersLate(80ms); }, 0, name);
    row(
        "answers repeated 30 ms late at 4800 baud", [](E& e) { e.setRepeatAnswersLate(30ms); },
        4800, name);
    // The replies to the open sequence come after the first frame went out, before its own.
    row(
        "the open replies late, the first frame refused",
        [](E& e) {
            e.setLateOpenReplies(33ms);
            e.setRefuseNextFrames(1);
        },
        4800, name);
    row(
        "the open replies late", [](E& e) { e.setLateOpenReplies(33ms); }, 4800, name);
    row(
        "a refused frame answered CR, then BELL",
        [](E& e) {
            e.setRefusalReply(E::RefusalReply::CrThenBell);
            e.setRefuseEveryNthFrame(3);
        },
        4800, name);
    row(
        "a refused frame answered z, then BELL",
        [](E& e) {
            e.setAcknowledgeFrames(true);
            e.setRefusalReply(E::RefusalReply::ZThenBell);
            e.setRefuseEveryNthFrame(3);
        },
        4800, name);
    row(
        "the z of the frame before lagging into a refused frame's wait",
        [](E& e) {
            e.setLaggingAcknowledgements(true);
            e.setRefuseEveryNthFrame(3);
        },
        0, name);
    // The sixth frame is the first segment request of the name; the tries are the real ones.
    // Its copy goes in time also on a line 83 % busy (another node every 20 ms at 4800 baud).
    for (const bool busy : {false, true}) {
        row(
            busy ? "a refused segment request on a line 83 % busy, a device that ends an upload "
                   "after 1 s"
                 : "a refused segment request, a device that ends an upload after 1 s without one",
            [busy](E& e) {
                e.setSdoServerTimeout(1000ms);
                if (busy)
                    e.setOtherNodeFrames(20ms);
                else
                    e.setPeriodicHeartbeat(100ms);
                e.setRefuseEveryNthFrame(6);
            },
            4800, name, SdoTiming::RESPONSE_TIMEOUT);
    }
    // The open sequence's BELL, late, is taken for the first frame's refusal and that frame's
    // answer comes: no sign of BELLs for frames that went, so the segment's copy goes in time.
    row(
        "the open replies late, a refused segment request, a device that ends an upload after 1 s",
        [](E& e) {
            e.setLateOpenReplies(33ms);
            e.setSdoServerTimeout(1000ms);
            e.setRefuseEveryNthFrame(6);
        },
        4800, name, SdoTiming::RESPONSE_TIMEOUT);
    // Each wait is on the clock: another node's frames every 20 ms (83 % of the line at 4800
    // baud) lengthen none, so a copy goes as its own rule allows.
    for (const int baud : {4800, 0}) {
        row(
            baud > 0 ? "z, then BELL for one frame in four, another node every 20 ms, at 4800 baud"
                     : "z, then BELL for one frame in four, another node every 20 ms, unthrottled",
            [](E& e) {
                e.setAcknowledgeFrames(true);
                e.setRefusalReply(E::RefusalReply::ZThenBell);
                e.setRefuseEveryNthFrame(4);
                e.setOtherNodeFrames(20ms);
            },
            baud, name, SdoTiming::RESPONSE_TIMEOUT);
    }
    row(
        "one frame in ten refused, a heartbeat every 500 ms",
        [](E& e) {
            e.setRefuseEveryNthFrame(10);
            e.setPeriodicHeartbeat(500ms);
        },
        4800, name, SdoTiming::RESPONSE_TIMEOUT);
}

void TestSlcan::linkReadsFaultyDevicesAndAdapters() {
    QFETCH(EmulatorSetup, setup);
    QFETCH(int, baudrate);
    QFETCH(QString, name);
    QFETCH(double, tryTime);
    DeviceEmulator::Options options;
    options.baudrate = baudrate;
    SdoTiming timing;
    timing.responseTimeout = tryTime;
    Link t(*m_log, options, baudrate > 0 ? baudrate : 4800, timing);
    t.emulator.setValue(0x2011, 8, DeviceValue(245));
    t.emulator.setValue(0x3224, 1, DeviceValue(1000));
    t.emulator.setValue(0x6403, 1, DeviceValue(100.0));
    setup.apply(t.emulator);
    QVERIFY(t.connect());

    // A reply taken wrongly fails the row with what the link said.
    const auto read = [&](const Descriptor& d) {
        try {
            return t.link.getData(d).toText();
        } catch (const ValueDecodingError& e) {
            return QString::fromUtf8(e.what()).section(QStringLiteral("(string): "), 1);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    };
    QCOMPARE(read(Descriptor(0x2011, 8, dataTypeCode(DataType::uint8))), DeviceValue(245).toText());
    QCOMPARE(read(Descriptor(0x3224, 1, dataTypeCode(DataType::uint16))),
             DeviceValue(1000).toText());
    QCOMPARE(read(Descriptor(0x6403, 1, dataTypeCode(DataType::real32))),
             DeviceValue(100.0).toText());
    QCOMPARE(read(eds.descriptor("Identification", "Controller ID")), DeviceValue(5).toText());
    QCOMPARE(read(eds.descriptor("Manufacturer Device Name")), name);
    QString written = QStringLiteral("written");
    try {
        t.link.setData(Descriptor(0x3224, 1, dataTypeCode(DataType::uint16)), DeviceValue(1500));
    } catch (const std::exception& e) {
        written = QString::fromUtf8(e.what());
    }
    QCOMPARE(written, QStringLiteral("written"));
    QCOMPARE(t.emulator.value(0x3224, 1), DeviceValue(1500));
}

void TestSlcan::linkGivesUpOnAnAdapterRefusingEverything_data() {
    QTest::addColumn<EmulatorSetup>("setup");
    using E = DeviceEmulator;
    QTest::newRow("every frame refused")
        << EmulatorSetup{[](E& e) { e.setRefuseEveryNthFrame(1); }};
    QTest::newRow("every frame refused, a heartbeat every 500 ms") << EmulatorSetup{[](E& e) {
        e.setRefuseEveryNthFrame(1);
        e.setPeriodicHeartbeat(500ms);
    }};
    QTest::newRow("every frame refused with CR and BELL, a heartbeat every 50 ms")
        << EmulatorSetup{[](E& e) {
               e.setRefuseEveryNthFrame(1);
               e.setRefusalReply(E::RefusalReply::CrThenBell);
               e.setPeriodicHeartbeat(50ms);
           }};
}

void TestSlcan::linkGivesUpOnAnAdapterRefusingEverything() {
    // One clear error after the request's own five tries, the real ones.
    QFETCH(EmulatorSetup, setup);
    Link t(*m_log, DeviceEmulator::Options{}, 4800, SdoTiming());
    setup.apply(t.emulator);
    QVERIFY(t.connect());
    newLog();
    const auto start = std::chrono::steady_clock::now();
    QString got;
    try {
        got = t.link.getData(eds.descriptor("Identification", "Controller ID")).toText();
    } catch (const RequestWasNotReceived&) {
        got = QStringLiteral("RequestWasNotReceived");
    } catch (const std::exception& e) {
        got = QString::fromUtf8(e.what());
    }
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    QCOMPARE(got, QStringLiteral("RequestWasNotReceived"));
    // The tries are counted below; the time only guards against a link that never gives up
    // (a loaded machine's reader may trail the 50 ms heartbeat by seconds).
    QVERIFY2(took < 3 * SdoTiming().requestBound(), qPrintable(QString::number(took)));
    QCOMPARE(t.emulator.receivedLines().size(), std::size_t(SdoTiming::MAX_RETRIES));
    const QString log = newLog();
    QCOMPARE(log.count(QStringLiteral("the adapter refused the frame")), 2); // and its traceback
    QVERIFY(t.link.isConnected());
}

void TestSlcan::linkTakesNothingOlderThanItsRequest_data() {
    QTest::addColumn<int>("baudrate");
    QTest::addColumn<int>("lateMs");
    QTest::newRow("unthrottled, 30 ms late") << 0 << 30;
    QTest::newRow("at 4800 baud, 30 ms late: the repeat begun as the request goes") << 4800 << 30;
}

void TestSlcan::linkTakesNothingOlderThanItsRequest() {
    // An adapter repeats each answer late while a write is lost on the bus: the repeat of the
    // previous write's confirmation is no confirmation of the lost one.
    QFETCH(int, baudrate);
    QFETCH(int, lateMs);
    DeviceEmulator::Options options;
    options.baudrate = baudrate;
    Link t(*m_log, options, baudrate > 0 ? baudrate : 4800);
    t.emulator.setRepeatAnswersLate(std::chrono::milliseconds(lateMs));
    QVERIFY(t.connect());
    const Descriptor minimum(0x3224, 1, dataTypeCode(DataType::uint16));
    t.link.setData(minimum, DeviceValue(1500));
    t.emulator.loseNextRequest(0x3224, 1);
    QVERIFY_THROWS_EXCEPTION(DeviceDidNotResponded, t.link.setData(minimum, DeviceValue(1600)));
    QCOMPARE(t.emulator.value(0x3224, 1), DeviceValue(1500));
    // The read-back after it reads the device's value, not a repeat of an older answer.
    t.emulator.setValue(0x3224, 1, DeviceValue(1700));
    QCOMPARE(t.link.getData(minimum), DeviceValue(1700));
    QCOMPARE(t.link.getData(eds.descriptor("Manufacturer Device Name")),
             DeviceValue(QString::fromLatin1(DeviceEmulator::kDefaultDeviceName)));
}

// Each request reached the node at most as often as the adapter refused it before the node's
// first answer to it was through: no copy went while an answer could be on its way.
QString copiesBeyondRefusals(const DeviceEmulator& emulator) {
    QStringList beyond;
    for (const auto& request : emulator.requestCopies()) {
        if (request.received > std::max(1, request.refusedBeforeAnswer))
            beyond << QStringLiteral("%1 received %2 times, refused %3 times before its answer")
                          .arg(QString::fromStdString(request.line))
                          .arg(request.received)
                          .arg(request.refusedBeforeAnswer);
    }
    return beyond.join(QStringLiteral("; "));
}

void TestSlcan::linkServesASlowDeviceBehindStrayBells_data() {
    QTest::addColumn<int>("latencyMs");
    QTest::addColumn<int>("bellEvery"); // the frames passed on, one in this many with a BELL
    QTest::addColumn<int>("rounds");
    QTest::newRow("a device answering in 100 ms") << 100 << 1 << 3;
    QTest::newRow("a device answering in 200 ms") << 200 << 1 << 3;
    // Before the adapter is caught, a lone stray BELL on a segment request looks like a true
    // refusal: its copy waits as long as the device's answers were seen to take.
    QTest::newRow("one BELL in three, a device answering in 200 ms") << 200 << 3 << 2;
    QTest::newRow("one BELL in three, a device answering in 500 ms") << 500 << 3 << 1;
}

void TestSlcan::linkServesASlowDeviceBehindStrayBells() {
    // An adapter that sends a stray BELL for every frame it passes on, a device that answers
    // late, at 4800 baud: reads, the segmented name and writes all end with the device's
    // values, and no request reaches the device once its answer could have come.
    QFETCH(int, latencyMs);
    QFETCH(int, bellEvery);
    QFETCH(int, rounds);
    Link t(*m_log, DeviceEmulator::Options{{}, 4800, false}, 4800, SdoTiming());
    t.emulator.setStrayBells(true, bellEvery);
    t.emulator.setAnswerLatency(std::chrono::milliseconds(latencyMs));
    t.emulator.setValue(0x3224, 1, DeviceValue(1000));
    t.emulator.setValue(0x6403, 1, DeviceValue(100.0));
    QVERIFY(t.connect());
    newLog();
    const Descriptor minimum(0x3224, 1, dataTypeCode(DataType::uint16));
    const Descriptor reading(0x6403, 1, dataTypeCode(DataType::real32));
    std::vector<Descriptor> polled;
    for (int i = 2; i <= 9; ++i)
        polled.push_back(eds.descriptor("Read Analogue Input Float",
                                        "Read Analogue Input Float " + std::to_string(i)));
    for (int i = 9; i <= 12; ++i)
        polled.push_back(
            eds.descriptor("Status Registers", "Status Registers " + std::to_string(i)));
    for (int round = 0; round < rounds; ++round) {
        // A poll's run of requests one after the other.
        for (const Descriptor& d : polled)
            QCOMPARE(readOutcome(t.link, d), t.emulator.value(d.index, d.subindex).toText());
        QCOMPARE(readOutcome(t.link, reading), DeviceValue(100.0 + round).toText());
        QCOMPARE(readOutcome(t.link, eds.descriptor("Manufacturer Device Name")),
                 QString::fromLatin1(DeviceEmulator::kDefaultDeviceName));
        QString written = QStringLiteral("written");
        try {
            t.link.setData(minimum, DeviceValue(1100 + round));
        } catch (const std::exception& e) {
            written = QString::fromUtf8(e.what());
        }
        QCOMPARE(written, QStringLiteral("written"));
        QCOMPARE(t.emulator.value(0x3224, 1), DeviceValue(1100 + round));
        QCOMPARE(readOutcome(t.link, minimum), DeviceValue(1100 + round).toText());
        t.emulator.setValue(0x6403, 1, DeviceValue(101.0 + round));
    }
    // A lone stray BELL before the adapter is caught looks like a true refusal: an initiate
    // request's copy goes after the pause, one more at most.
    if (bellEvery == 1)
        QCOMPARE(copiesBeyondRefusals(t.emulator), QString());
    for (const auto& request : t.emulator.requestCopies())
        QVERIFY2(request.received <= request.refusedBeforeAnswer + 1, request.line.c_str());
    // Each segment request reached the device once.
    for (const auto& request : t.emulator.requestCopies()) {
        if (request.line.compare(0, 6, "t61F86") == 0 || request.line.compare(0, 6, "t61F87") == 0)
            QCOMPARE(request.received, 1);
    }
    QCOMPARE(newLog(), QString());
}

void TestSlcan::linkCopiesARefusedSegmentRequestLateInASession() {
    // Late in a session, with much heard since the port opened, a refused segment request goes
    // again once its own answer could have come: the device, which ends an upload that gets no
    // segment request for 1 s, is still in the upload.
    DeviceEmulator::Options options;
    options.baudrate = 4800;
    Link t(*m_log, options, 4800, SdoTiming());
    t.emulator.setSdoServerTimeout(1000ms);
    t.emulator.setPeriodicHeartbeat(100ms);
    QVERIFY(t.connect());
    const Descriptor reading(0x6403, 1, dataTypeCode(DataType::real32));
    for (int i = 0; i < 40; ++i)
        QCOMPARE(readOutcome(t.link, reading), t.emulator.value(0x6403, 1).toText());
    newLog();
    t.emulator.clearReceivedLines();
    // Every second frame from here: the name's first segment request is refused.
    t.emulator.setRefuseEveryNthFrame(2);
    QCOMPARE(readOutcome(t.link, eds.descriptor("Manufacturer Device Name")),
             QString::fromLatin1(DeviceEmulator::kDefaultDeviceName));
    t.emulator.setRefuseEveryNthFrame(0);
    const QStringList lines = linesOf(t.emulator.receivedLines());
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^t61F8[67]0"))).size(), 2 * 3);
    QCOMPARE(newLog(), QString());
}

void TestSlcan::linkWritesAnEntryTwiceAfterCopies() {
    // The first write of an entry went twice (a stray BELL, the device answering in 100 ms),
    // and the second is lost on the bus: the first write's copy's confirmation, late, does not
    // confirm it.
    SdoTiming timing;
    timing.maxRetries = 3;
    Link t(*m_log, DeviceEmulator::Options{{}, 4800, false}, 4800, timing);
    t.emulator.setAnswerLatency(100ms);
    QVERIFY(t.connect());
    const Descriptor minimum(0x3224, 1, dataTypeCode(DataType::uint16));
    t.emulator.setRefuseEveryNthFrame(0);
    t.emulator.setStrayBells(true, 1);
    QVERIFY_THROWS_NO_EXCEPTION(t.link.setData(minimum, DeviceValue(1500)));
    QCOMPARE(t.emulator.value(0x3224, 1), DeviceValue(1500));
    QVERIFY(t.emulator.requestCopies().back().received >= 2);
    t.emulator.setStrayBells(false);
    t.emulator.loseNextRequest(0x3224, 1);
    QVERIFY_THROWS_EXCEPTION(DeviceDidNotResponded, t.link.setData(minimum, DeviceValue(1600)));
    QCOMPARE(t.emulator.value(0x3224, 1), DeviceValue(1500));
    QCOMPARE(readOutcome(t.link, minimum), DeviceValue(1500).toText());
}

void TestSlcan::linkTakesOnlyAnswersToItsRequest_data() {
    QTest::addColumn<int>("repeat"); // DeviceEmulator::RepeatSegments
    QTest::addColumn<int>("strayEvery");
    QTest::addColumn<LineMode>("mode");
    const auto every = int(DeviceEmulator::RepeatSegments::Every);
    const auto last = int(DeviceEmulator::RepeatSegments::Last);
    for (const auto& [name, mode] : lineModes(LineSpeeds::Fast)) {
        QTest::addRow("every segment answer repeated, %s", name) << every << 0 << mode;
        QTest::addRow("the last segment answer repeated, %s", name) << last << 0 << mode;
        QTest::addRow("a stray frame before every answer, %s", name) << 0 << 1 << mode;
        QTest::addRow("a stray frame before every third answer, %s", name) << 0 << 3 << mode;
    }
    QTest::newRow("both, per character") << every << 2 << LineMode{115200, false};
}

void TestSlcan::linkTakesOnlyAnswersToItsRequest() {
    // Repeated segment answers and frames that answer nothing: each read and write ends with
    // the device's own value, and what is left over is no answer to the next request.
    QFETCH(int, repeat);
    QFETCH(int, strayEvery);
    QFETCH(LineMode, mode);
    SdoTiming timing = Link::fastAnswers();
    timing.pauseBeforeSend = 0.005; // some forty requests a row
    // Each request is counted once below: an answer late on a busy machine is no lost one.
    timing.responseTimeout = 2.0;
    Link t(*m_log, mode, timing);
    const std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-02QX";
    t.emulator.setDeviceName(name);
    t.emulator.setValue(0x3224, 1, DeviceValue(21000));
    t.emulator.setValue(0x3224, 2, DeviceValue(2000));
    t.emulator.setValue(0x6403, 2, DeviceValue(21.25));
    t.emulator.setRepeatSegmentAnswers(DeviceEmulator::RepeatSegments(repeat));
    t.emulator.setStrayFrameEvery(strayEvery);
    QVERIFY(t.connect());
    newLog();

    const Descriptor nameEntry = eds.descriptor("Manufacturer Device Name");
    const Descriptor current1 = eds.descriptor("Error Currents", "Error Currents 1");
    const Descriptor current2 = eds.descriptor("Error Currents", "Error Currents 2");
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(readOutcome(t.link, nameEntry),
                 DeviceValue(QString::fromStdString(name)).toText());
        QCOMPARE(readOutcome(t.link, current1), DeviceValue(21000).toText());
        QCOMPARE(readOutcome(t.link, current2), DeviceValue(2000).toText());
        QCOMPARE(readOutcome(t.link, nameEntry),
                 DeviceValue(QString::fromStdString(name)).toText());
        QCOMPARE(readOutcome(t.link, eds.descriptor("Read Analogue Input Float",
                                                    "Read Analogue Input Float 2")),
                 DeviceValue(21.25).toText());
    }
    t.link.setData(current2, DeviceValue(2500));
    QCOMPARE(t.emulator.value(0x3224, 2), DeviceValue(2500));
    t.link.setData(current1, DeviceValue(20500));
    QCOMPARE(readOutcome(t.link, current1), DeviceValue(20500).toText());
    QCOMPARE(readOutcome(t.link, current2), DeviceValue(2500).toText());
    QCOMPARE(newLog(), QString());
    // Each request once: no try went unanswered.
    QCOMPARE(t.emulator.requestCount(), 2 * (2 * 7 + 3) + 4);
}

void TestSlcan::linkHoldsItsPortAlone() {
    // A second link on the port is refused before it sends anything; the first reads and
    // writes on.
    Link t(*m_log);
    QVERIFY(t.connect());
    newLog();
    InterfaceCANOpen second(31, 4800, 250000, *m_log,
                            std::make_shared<SlcanBusFactory>(Link::fastOpen()),
                            Link::fastAnswers());
    QVERIFY(!second.connect(QString::fromStdString(t.emulator.slavePath())));
    QVERIFY(!second.isConnected());
    const QString log = newLog();
    QVERIFY2(log.contains(QString::fromStdString(t.emulator.slavePath()) +
                          QStringLiteral(" is in use by another program")),
             qPrintable(log));
    QTest::qWait(50);
    QCOMPARE(linesOf(t.emulator.receivedLines()), QStringList{});

    const Descriptor current = eds.descriptor("Error Currents", "Error Currents 1");
    t.link.setData(current, DeviceValue(1500));
    QCOMPARE(t.link.getData(current), DeviceValue(1500));
    QCOMPARE(t.link.getData(eds.descriptor("Manufacturer Device Name")),
             DeviceValue(QString::fromLatin1(DeviceEmulator::kDefaultDeviceName)));
    QCOMPARE(t.emulator.sessionCount(), 1);

    // Once the first has let it go, the port opens again.
    t.link.disconnect();
    QVERIFY(second.connect(QString::fromStdString(t.emulator.slavePath())));
}

void TestSlcan::linkWritesEntries_data() {
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<DeviceValue>("value");
    QTest::addColumn<DeviceValue>("stored");
    QTest::addColumn<LineMode>("mode");

    for (const auto& [name, mode] : lineModes(LineSpeeds::Fast)) {
        QTest::addRow("uint16, %s", name)
            << "Error Currents"
            << "Error Currents 1" << DeviceValue(1500) << DeviceValue(1500) << mode;
        QTest::addRow("uint8, %s", name)
            << "Output Range"
            << "Output Range 2" << DeviceValue(2) << DeviceValue(2) << mode;
        QTest::addRow("real32, %s", name)
            << "In Min Max"
            << "In Min Max 1" << DeviceValue(-20.5) << DeviceValue(-20.5) << mode;
        QTest::addRow("real32 from an integer, %s", name)
            << "Out Min Max"
            << "Out Min Max 2" << DeviceValue(16000) << DeviceValue(16000.0) << mode;
        QTest::addRow("real32 rounded to single, %s", name)
            << "Manual Input"
            << "float1" << DeviceValue(0.1) << DeviceValue(double(0.1f)) << mode;
        QTest::addRow("uint32 above 2^31, %s", name)
            << "Manual Input"
            << "uint1" << DeviceValue(0x80000001LL) << DeviceValue(0x80000001LL) << mode;
    }
}

void TestSlcan::linkWritesEntries() {
    QFETCH(QString, object);
    QFETCH(QString, entry);
    QFETCH(DeviceValue, value);
    QFETCH(DeviceValue, stored);
    QFETCH(LineMode, mode);
    const Descriptor d = eds.descriptor(object.toStdString(), entry.toStdString());

    Link t(*m_log, mode);
    QVERIFY(t.connect());
    t.link.setData(d, value);
    QCOMPARE(t.emulator.value(d.index, d.subindex), stored);
    QCOMPARE(t.link.getData(d), stored);
}

void TestSlcan::linkReportsAbortedRead_data() {
    addLineModes(LineSpeeds::WithTheToolsSpeed);
}

void TestSlcan::linkReportsAbortedRead() {
    QFETCH(LineMode, mode);
    Link t(*m_log, mode);
    t.emulator.setAbort(0x6403, 3, 0x06090011);
    QVERIFY(t.connect());
    newLog();
    QVERIFY_THROWS_EXCEPTION(
        DeviceDidNotResponded,
        t.link.getData(eds.descriptor("Read Analogue Input Float", "Read Analogue Input Float 3")));
    QVERIFY(newLog().contains(QStringLiteral("Ошибка: Subindex does not exist")));
    QVERIFY(t.link.isConnected());
    // The link still works for the other entries.
    QCOMPARE(t.link.getData(eds.descriptor("Identification", "Controller ID")), DeviceValue(5));
}

void TestSlcan::linkGivesUpOnSilentEntry_data() {
    QTest::addColumn<LineMode>("mode");
    QTest::newRow("unthrottled") << LineMode{0, false};
    QTest::newRow("per character at 4800") << LineMode{4800, false};
}

void TestSlcan::linkGivesUpOnSilentEntry() {
    QFETCH(LineMode, mode);
    Link t(*m_log, mode);
    t.emulator.setSilentEntry(0x321F, 9);
    QVERIFY(t.connect());
    QVERIFY_THROWS_EXCEPTION(DeviceDidNotResponded, t.link.getData(eds.descriptor(
                                                        "Status Registers", "Status Registers 9")));
    // One request; the tries wait for the answer and do not send again.
    QCOMPARE(linesOf(t.emulator.receivedLines()), QStringList{"t61F8401F320900000000"});
    QVERIFY(t.link.isConnected());
}

void TestSlcan::linkRebootClosesWithoutCloseCommand() {
    Link t(*m_log, LineMode{4800});
    t.emulator.setSilentAfterReboot(true);
    QVERIFY(t.connect());
    t.link.sendRebootCommand(eds.descriptor("General Status", "Reboot"),
                             DeviceEmulator::kRebootWord);
    QVERIFY(!t.link.isConnected());
    QTRY_COMPARE(t.emulator.rebootCount(), 1);
    QCOMPARE(linesOf(t.emulator.receivedLines()), QStringList{"t61F82301200A746F6272"});

    // Reopened on the same port (after a moment, as the tool waits for the restart); the
    // device answers once its silence is over.
    QTest::qWait(50);
    t.emulator.setSilentAfterReboot(false);
    t.emulator.setBaudrate(0);
    QVERIFY(t.connect());
    QCOMPARE(t.emulator.sessionCount(), 2);
    QCOMPARE(t.link.getData(eds.descriptor("Identification", "Controller ID")), DeviceValue(5));
    t.link.disconnect();
    QVERIFY(t.emulator.waitForLines(2, 2s));
    QCOMPARE(linesOf(t.emulator.receivedLines()).last(), QString("C"));
}

void TestSlcan::linkSendsTheRebootFrameOnce_data() {
    // Whatever the adapter says of the reboot frame, it goes once and the command does not
    // fail: refused in truth the node never restarts, a stray BELL for a frame passed on to a
    // device that confirms in 300 ms leaves it restarted once. The device shows which.
    QTest::addColumn<EmulatorSetup>("setup");
    QTest::addColumn<int>("restarts");
    using E = DeviceEmulator;
    QTest::newRow("refused: a BELL")
        << EmulatorSetup{[](E& e) { e.setRefuseRebootFrames(1); }} << 0;
    QTest::newRow("refused: CR, then BELL") << EmulatorSetup{[](E& e) {
        e.setRefusalReply(E::RefusalReply::CrThenBell);
        e.setRefuseRebootFrames(1);
    }} << 0;
    QTest::newRow("refused: z, then BELL") << EmulatorSetup{[](E& e) {
        e.setAcknowledgeFrames(true);
        e.setRefusalReply(E::RefusalReply::ZThenBell);
        e.setRefuseRebootFrames(1);
    }} << 0;
    QTest::newRow("refused: the z of the read before, then BELL") << EmulatorSetup{[](E& e) {
        e.setLaggingAcknowledgements(true);
        e.setRefuseRebootFrames(1);
    }} << 0;
    QTest::newRow("stray BELLs, a device confirming in 300 ms") << EmulatorSetup{[](E& e) {
        e.setStrayBells(true);
        e.setAnswerLatencyFor(E::RequestKind::Reboot, 300ms);
    }} << 1;
}

void TestSlcan::linkSendsTheRebootFrameOnce() {
    QFETCH(EmulatorSetup, setup);
    QFETCH(int, restarts);
    Link t(*m_log, LineMode{4800}, SdoTiming());
    setup.apply(t.emulator);
    QVERIFY(t.connect());
    QCOMPARE(t.link.getData(eds.descriptor("Identification", "Controller ID")), DeviceValue(5));
    QString got = QStringLiteral("sent");
    try {
        t.link.sendRebootCommand(eds.descriptor("General Status", "Reboot"),
                                 DeviceEmulator::kRebootWord);
    } catch (const std::exception& e) {
        got = QString::fromUtf8(e.what());
    }
    QCOMPARE(got, QStringLiteral("sent"));
    QVERIFY(!t.link.isConnected());
    if (restarts > 0)
        QTRY_COMPARE(t.emulator.rebootCount(), restarts);
    QCOMPARE(t.emulator.rebootCount(), restarts);
    QCOMPARE(linesOf(t.emulator.receivedLines()).filter(QStringLiteral("t61F82301200A")).size(), 1);
}

void TestSlcan::linkRebootAnswerLeftInThePort_data() {
    QTest::addColumn<DeviceEmulator::RebootAnswer>("when");
    QTest::newRow("kept by the port") << DeviceEmulator::RebootAnswer::AfterClose;
    QTest::newRow("kept by the adapter") << DeviceEmulator::RebootAnswer::AfterReopen;
}

void TestSlcan::linkRebootAnswerLeftInThePort() {
    // The confirmation of the reboot word reaches the port as the tool closes it; the next
    // session's first request must not take it for its answer.
    QFETCH(DeviceEmulator::RebootAnswer, when);
    Link t(*m_log);
    t.emulator.setRebootAnswer(when);
    QVERIFY(t.connect());
    t.link.sendRebootCommand(eds.descriptor("General Status", "Reboot"),
                             DeviceEmulator::kRebootWord);
    QTRY_COMPARE(t.emulator.rebootCount(), 1);
    QTest::qWait(300); // the tool waits for the device before it opens the port again
    newLog();

    QVERIFY(t.connect());
    QCOMPARE(t.link.getData(eds.descriptor("Identification", "Controller ID")), DeviceValue(5));
    QCOMPARE(t.link.getData(eds.descriptor("Manufacturer Device Name")),
             DeviceValue(QString::fromLatin1(DeviceEmulator::kDefaultDeviceName)));
    QCOMPARE(newLog(), QString());
    // The late confirmation did come, and went unread.
    QCOMPARE(t.emulator.lateAnswersSent(), 1);
    if (when == DeviceEmulator::RebootAnswer::AfterClose)
        QCOMPARE(t.emulator.bytesLeftInPortAtReopen(), std::optional<std::size_t>(0));
}

void TestSlcan::linkRefusesHugeUpload() {
    // A name longer than any entry holds is refused at its announced size, before any segment.
    Link t(*m_log);
    t.emulator.setDeviceName(std::string(257, 'Z'));
    QVERIFY(t.connect());
    QVERIFY_THROWS_EXCEPTION(ValueDecodingError,
                             t.link.getData(eds.descriptor("Manufacturer Device Name")));
    // Its upload ended at the device with "out of memory".
    QVERIFY(t.emulator.waitForLines(2, 2s));
    QCOMPARE(linesOf(t.emulator.receivedLines()),
             (QStringList{"t61F84008100000000000", "t61F88008100005000405"}));
    // The link goes on.
    QCOMPARE(t.link.getData(eds.descriptor("Identification", "Controller ID")), DeviceValue(5));
}

void TestSlcan::linkLosesUnpluggedAdapter() {
    Link t(*m_log);
    QVERIFY(t.connect());
    t.emulator.unplug();
    const Descriptor d = eds.descriptor("Identification", "Controller ID");
    bool lost = false;
    try {
        t.link.getData(d);
    } catch (const RequestWasNotReceived&) {
        lost = true;
    } catch (const DeviceDidNotResponded&) {
        lost = true;
    } catch (const std::exception& e) {
        QFAIL(qPrintable(unexpectedError(e)));
    }
    QVERIFY(lost);
    t.link.disconnect(); // the close command cannot go out: the port is closed directly
    QVERIFY(!t.link.isConnected());
    QVERIFY(!t.link.connect(QString::fromStdString(t.emulator.slavePath())));
}

void TestSlcan::linkWorksWithTimeStamps_data() {
    addLineModes(LineSpeeds::WithTheToolsSpeed);
}

void TestSlcan::linkWorksWithTimeStamps() {
    QFETCH(LineMode, mode);
    // Each request is counted once below: an answer late on a busy machine is no lost one.
    SdoTiming timing = Link::fastAnswers();
    timing.responseTimeout = 2.0;
    Link t(*m_log, mode, timing);
    t.emulator.setTimeStamps(true);
    t.emulator.setHeartbeatBeforeAnswer(true);
    t.emulator.setValue(0x6403, 1, DeviceValue(100.0));
    QVERIFY(t.connect());
    // Expedited and segmented reads and a write, each answer stamped.
    QCOMPARE(
        t.link.getData(eds.descriptor("Read Analogue Input Float", "Read Analogue Input Float 1")),
        DeviceValue(100.0));
    QCOMPARE(t.link.getData(eds.descriptor("Manufacturer Device Name")),
             DeviceValue(QStringLiteral("ZELK-02QX-EMULATOR")));
    t.link.setData(eds.descriptor("Error Currents", "Error Currents 1"), DeviceValue(1500));
    QCOMPARE(t.emulator.value(0x3224, 1), DeviceValue(1500));
    // One request each: no try went unanswered.
    QCOMPARE(t.emulator.requestCount(), 6);
}

// What takes its time for real: each case waits out a bound of the link against the emulator.
// A CTest entry of its own (slcan_slow), so it runs beside the rest.
class TestSlcanSlow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void linkEndsSlowUploadInTime();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Log> m_log;
};

void TestSlcanSlow::initTestCase() {
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir::setCurrent(m_dir.path()));
    m_log = std::make_unique<Log>();
}

void TestSlcanSlow::linkEndsSlowUploadInTime() {
    // Each segment answer 2 s late comes within the tries of its request (two of one second),
    // so only the bound on the whole upload ends it: 256 bytes would take some 76 s.
    DeviceEmulator emulator;
    emulator.setDeviceName(std::string(256, 'N'));
    emulator.setSegmentAnswerDelay(2s);
    InterfaceCANOpen link(31, 4800, 250000, *m_log,
                          std::make_shared<SlcanBusFactory>(Link::fastOpen()));
    QVERIFY(link.connect(QString::fromStdString(emulator.slavePath())));
    const auto start = std::chrono::steady_clock::now();
    QVERIFY_THROWS_EXCEPTION(DeviceDidNotResponded,
                             link.getData(eds.descriptor("Manufacturer Device Name")));
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A bound checked only between segments would overrun by a whole segment's tries (2 s).
    QVERIFY2(took >= 29.5 && took < 31.5, qPrintable(QString::number(took)));
    QVERIFY(emulator.requestCount() > 10); // the segments did come, one after another
    // The late segment still on its way is no answer to the next read.
    QVERIFY(link.isConnected());
    QCOMPARE(link.getData(eds.descriptor("Identification", "Controller ID")), DeviceValue(5));
}

// No argument runs both classes; `test_slcan TestSlcan` or `test_slcan TestSlcanSlow` one. A case
// that ends with an error fails alone; the cases after it still run.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString only;
    if (argc > 1 && argv[1][0] != '-') {
        only = QString::fromLocal8Bit(argv[1]);
        argv[1] = argv[0];
        ++argv;
        --argc;
    }
    int failed = 0;
    bool found = false;
    if (only.isEmpty() || only == QLatin1String("TestSlcan")) {
        found = true;
        TestSlcan test;
        failed += qExecGoingOn(&test, argc, argv);
    }
    if (only.isEmpty() || only == QLatin1String("TestSlcanSlow")) {
        found = true;
        TestSlcanSlow test;
        failed += qExecGoingOn(&test, argc, argv);
    }
    if (!found) {
        std::fprintf(stderr, "no test class %s\n", qPrintable(only));
        return 1;
    }
    return failed == 0 ? 0 : 1;
}

#include "test_slcan.moc"
