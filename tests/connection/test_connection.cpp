/*
 * Unit tests for the CANopen SDO link `InterfaceCANOpen`, its codecs and error texts, and the
 * serial line's open failures, run with Qt Test against a scripted CAN bus (`FakeCanBusFactory`).
 * The fake keeps a record of opens, pauses, sends, receives and closes on its own clock, and
 * `trace` turns that record into one line per case. Before each case, `init` builds a fresh fake
 * and a link for node 31 at a 4800 baud rate and 250000 bit rate. Most cases call `connectLink`
 * first, then queue receive or send steps (or set a responder), run one read or write, and compare
 * the outcome, the trace and the new lines of the log. The helpers `thrown`, `readText` and
 * `writeText` turn each outcome into text or an optional error, so one failed check does not stop
 * the remaining checks of a case.
 */
#include "Connection/Constants.h"
#include "Connection/Enums.h"
#include "Connection/Exceptions.h"
#include "Connection/InterfaceCANOpen.h"
#include "Connection/PortOpenFailure.h"
#include "Connection/SerialLine.h"
#include "DeviceDictionaries/ZELK_QX_UNICODE_eds.h"
#include "Log/Log.h"
#include "support/FakeCanBusFactory.h"
#include "support/GoOnAfterAThrow.h"
#include "support/UnexpectedError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <iterator>
#include <optional>
#include <set>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = InterfaceCANOpen::SdoResponse::Kind;

// Splits the text at spaces, dropping empty parts, and reads each part as base 16 into one byte.
// So "41 08" gives {0x41, 0x08}, and "" gives an empty vector, which the cases use for frames with
// no data bytes.
Bytes hex(const QString& text) {
    Bytes out;
    for (const QString& part : text.split(u' ', Qt::SkipEmptyParts)) {
        const QByteArray b = part.toLatin1();
        unsigned v = 0;
        // `from_chars` reads as many hex digits as it finds. Its result is not checked, because
        // every part in this file is one or two hex digits.
        std::from_chars(b.constData(), b.constData() + b.size(), v, 16);
        out.push_back(std::uint8_t(v));
    }
    return out;
}

// The inverse of `hex` for its own output: upper case, two digits a byte, single spaces between
// bytes. {0x0A, 0xFF} gives "0A FF", and an empty vector gives "", so expected frames can be
// written exactly as the data rows spell them.
QString hexText(const Bytes& bytes) {
    QStringList parts;
    for (std::uint8_t b : bytes) {
        char buf[3];
        // `to_chars` writes a byte in base 16 without a leading zero, so a byte below 0x10 comes
        // out as one digit and is padded below.
        auto r = std::to_chars(buf, buf + 2, b, 16);
        QString s = QString::fromLatin1(buf, r.ptr - buf).toUpper();
        // 0x05 comes out as "5" and is padded to "05". A two-digit text is kept as it is.
        parts << (s.size() < 2 ? u'0' + s : s);
    }
    return parts.join(u' ');
}

// Fixed notation with three decimals, so fake-clock times compare as text without rounding noise:
// 0.05 gives "0.050" and 1 gives "1.000", the spellings used in the expected traces.
QString seconds(double v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
    return QString::fromLatin1(buf, r.ptr - buf);
}

// The identifier in upper-case hex without a prefix or padding, so node 31's request identifier
// 0x61F shows as "61F" in a trace.
QString idText(std::uint32_t id) {
    char buf[12];
    auto r = std::to_chars(buf, buf + sizeof buf, id, 16);
    return QString::fromLatin1(buf, r.ptr - buf).toUpper();
}

// The fake's record as one line, so a test states exact frames and waits at a glance.
QString trace(const FakeCanBusFactory& fake) {
    QStringList parts;
    // Events are listed in the order the fake recorded them. Each kind has a fixed spelling, and
    // the expected strings in the cases are written in that spelling.
    for (const FakeCanEvent& e : fake.events) {
        switch (e.kind) {
        case FakeCanEvent::Kind::Open:
            // The port, baud rate and bit rate the bus was opened with. An empty port leaves two
            // spaces, as `connectFailure` expects in "open  4800 250000".
            parts << QStringLiteral("open %1 %2 %3").arg(e.port).arg(e.baudrate).arg(e.bitrate);
            break;
        case FakeCanEvent::Kind::Sleep:
            // The pause the link took, on the fake clock.
            parts << QStringLiteral("sleep ") + seconds(e.seconds);
            break;
        case FakeCanEvent::Kind::Send: {
            // A send shows the identifier, the flags of the frame, its data bytes and the time-out
            // the send was given. `sendTries` checks that this time-out is the 1 s write time-out.
            QString s = QStringLiteral("send ") + idText(e.frame.id);
            if (e.frame.extended)
                s += QStringLiteral(" ext");
            if (e.frame.remote)
                s += QStringLiteral(" rtr");
            if (e.frame.fd)
                s += QStringLiteral(" fd");
            parts << s + QStringLiteral(" [") + hexText(e.frame.data) + QStringLiteral("] ") +
                         seconds(e.seconds);
            break;
        }
        case FakeCanEvent::Kind::Recv:
            // The time the link allowed for this receive. When passed-over frames eat into a try,
            // this is shorter than a full try, for example "recv 0.750" after a frame that came
            // 0.25 s into a 1 s try.
            parts << QStringLiteral("recv ") + seconds(e.seconds);
            break;
        case FakeCanEvent::Kind::Shutdown:
            parts << QStringLiteral("shutdown");
            break;
        case FakeCanEvent::Kind::CloseDirect:
            parts << QStringLiteral("closeDirect");
            break;
        case FakeCanEvent::Kind::MarkShutDown:
            parts << QStringLiteral("mark");
            break;
        case FakeCanEvent::Kind::Discard:
            // A discard records whether the bus was already closed when the link let it go. After
            // a shutdown that failed with an error other than a CAN error, it shows "discard
            // open".
            parts << (e.closed ? QStringLiteral("discard closed") : QStringLiteral("discard open"));
            break;
        }
    }
    return parts.join(QStringLiteral("; "));
}

// An answer of node 31.
FakeCanStep answer(const char* bytes) {
    // 0x59F is 0x580 + 31, the CANopen SDO answer identifier of node 31. Requests to that node go
    // out on 0x61F (0x600 + 31).
    return FakeCanStep::frame(0x59F, hex(QLatin1String(bytes)));
}

// The value's kind name and its text, such as "real 100.0" or "text ABCDE". Expected outcomes in
// the data rows are written in this form. The table follows the order of `DeviceValue`'s kinds,
// indexed by `int(kind())`.
QString describe(const DeviceValue& v) {
    static const char* const kinds[] = {"empty", "bool", "int", "real", "text", "model"};
    return QString::fromLatin1(kinds[int(v.kind())]) + u' ' + v.toText();
}

// Requires the kinds to match as well as the values, so a case that expects a real is not
// satisfied by an int of the same number, and a bool is not satisfied by 1.
bool same(const DeviceValue& a, const DeviceValue& b) {
    return a.kind() == b.kind() && a == b;
}

// The error of type E that f ended with; none when it ended without one or with another, which
// is named so that the case's check of it fails.
template <typename E, typename F> std::optional<E> thrown(F&& f) {
    try {
        // Runs the call. A throw of type E is returned as a copy, so the case can check its
        // descriptor, value or code after the call.
        f();
    } catch (const E& e) {
        return e;
    } catch (const std::exception& e) {
        // Any other standard error is only warned about and gives `nullopt`, so the case's
        // `QVERIFY(e)` fails with the unexpected error already in the output.
        qWarning("%s", qPrintable(unexpectedError(e)));
    }
    return std::nullopt;
}

QString text(const std::exception& e) {
    // `what()` read as UTF-8, because most of the link's error texts are in Cyrillic.
    return QString::fromUtf8(e.what());
}

// What a read ended with: the value, or the error it ended with, so a check of it fails and the
// run goes on.
QString readText(InterfaceCANOpen& link, const Descriptor& d) {
    try {
        // Used where a case compares the outcomes of several reads in a row. A failure becomes its
        // message instead of ending the case.
        return describe(link.getData(d));
    } catch (const std::exception& e) {
        return text(e);
    }
}

// "written" when the write returned normally, otherwise the message of the error it ended with.
// This keeps a sequence of writes comparable as text.
QString writeText(InterfaceCANOpen& link, const Descriptor& d, const DeviceValue& value) {
    try {
        link.setData(d, value);
        return QStringLiteral("written");
    } catch (const std::exception& e) {
        return text(e);
    }
}

// Entries looked up by object and entry name in the device dictionary at compile time. Their
// index, subindex and type appear in the expected texts: `floatInput1` is 0x6403:1 real32 and
// `errorCurrent1` is 0x3224:1 uint16.
constexpr Descriptor floatInput1 =
    eds.descriptor("Read Analogue Input Float", "Read Analogue Input Float 1");
constexpr Descriptor errorCurrent1 = eds.descriptor("Error Currents", "Error Currents 1");
// The device name is 0x1008:0, a string. Its reads in this file are segmented uploads whose
// initiate request is "40 08 10 00".
constexpr Descriptor deviceName = eds.descriptor("Manufacturer Device Name");
// The reboot word, which the reboot frame "23 01 20 0A ..." writes as four bytes to index 0x2001,
// subindex 10.
constexpr Descriptor rebootEntry = eds.descriptor("General Status", "Reboot");
// An entry whose type the link cannot read or write. `unknownTypes` expects `UnknownType` for it,
// after the transfer on a read and before any send on a write.
constexpr Descriptor cpuId1 = eds.descriptor("Identification", "CPU ID1");

// The record of a read of 0x6403:1 up to its first receive. There is a 0.050 s pause, then the
// initiate upload request 0x40 with index 0x6403 (little-endian "03 64") and subindex 1, sent on
// 0x61F with a 1 s time-out.
const char* const standardRead = "sleep 0.050; send 61F [40 03 64 01 00 00 00 00] 1.000";

// A device that sends a text in segments of its own make: as many bytes a segment as it likes,
// with or without a size, ending early, or with its last segment cut to its data.
struct SegmentingDevice {
    // The bytes the device uploads, in order.
    QByteArray text;
    // Data bytes a segment carries, from 1 to 7.
    int perSegment = 7;
    // Whether the initiate answer gives the size (command 0x41) or leaves it open (0x40).
    bool sized = true;
    int endAfter = -1;     // the no-more-segments bit once this many bytes went; -1: at the end
    bool cutLast = false;  // the last segment cut to its data, n left 0
    bool lastBit = true;   // false: a device that never sets the no-more-segments bit
    quint8 padding = 0x00; // the unused bytes of a segment
    int announced = -1;    // the size announced, when not the text's
    // Bytes already sent in segments. It goes back to 0 on every initiate request, so an upload
    // that is begun again starts from the first byte.
    int offset = 0;

    // Answers one request the way a device would. An abort (0x80) gets nothing, an initiate upload
    // request (0x40) gets the initiate answer, and anything else is taken as a segment request and
    // gets the next segment.
    std::vector<FakeCanStep> answer(const CanFrame& sent) {
        if (sent.data[0] == 0x80)
            return {}; // an abort is not answered
        // The initiate answer echoes index 0x1008, subindex 0. When sized, it sets the
        // size-indicated bit (0x41) and puts the size into bytes 4 to 7, low byte first, so 24
        // bytes give "41 08 10 00 18 00 00 00".
        if (sent.data[0] == 0x40) {
            offset = 0;
            Bytes a = hex(QStringLiteral("40 08 10 00 00 00 00 00"));
            if (sized) {
                a[0] = 0x41;
                for (int i = 0; i < 4; ++i)
                    a[std::size_t(4 + i)] =
                        std::uint8_t((announced >= 0 ? announced : text.size()) >> (8 * i));
            }
            return {FakeCanStep::frame(0x59F, a)};
        }
        // Where the device sets its no-more-segments bit: at the end of the text, or after
        // `endAfter` bytes when that is set and smaller. So with `endAfter` 9 of 24, the second
        // seven-byte segment carries two bytes and the bit.
        const int end =
            endAfter >= 0 ? int(std::min<qsizetype>(endAfter, text.size())) : int(text.size());
        // Once `offset` reaches `end`, `count` is 0 and the segment carries no data.
        const int count = std::min(perSegment, end - offset);
        const bool last = offset + count >= end;
        Bytes s(8, padding);
        // The segment header: the request's toggle (bit 4) copied, n = 7 - count unused bytes in
        // bits 1 to 3, and bit 0 set on the last segment unless `lastBit` is false. For five
        // bytes, last, toggle 0, this gives 0x00 | (2 << 1) | 1 = 0x05.
        s[0] = std::uint8_t((sent.data[0] & 0x10) | ((7 - count) << 1) | (last && lastBit));
        for (int i = 0; i < count; ++i)
            s[std::size_t(1 + i)] = std::uint8_t(text[offset + i]);
        offset += count;
        if (last && cutLast) {
            // 0xF1 keeps the toggle and the end bit and clears n, so the header announces seven
            // data bytes while the frame is cut to 1 + count bytes. A three-byte tail becomes a
            // four-byte frame that announces seven.
            s[0] &= 0xF1; // n = 0: seven announced
            s.resize(std::size_t(1 + count));
        }
        return {FakeCanStep::frame(0x59F, s)};
    }
};

} // namespace

// Registers `Bytes` with Qt's meta-type system so it can be held in a `QVariant`, as Qt Test data
// columns require of their types.
Q_DECLARE_METATYPE(Bytes)

class TestConnection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs `initTestCase` once, then for each case `init`, the case and `cleanup`. It runs
    // a case once per row of its `_data` slot, in the order the slots are declared.
    void initTestCase();
    void init();
    void cleanup();

    void commandBytes();
    void portOpenFailureTexts_data();
    void portOpenFailureTexts();
    void serialLineOpenFailures();
    void communicationErrorTexts_data();
    void communicationErrorTexts();
    void abortTexts_data();
    void abortTexts();
    void codecErrorTexts();

    void encode_data();
    void encode();
    void decode_data();
    void decode();
    void classify_data();
    void classify();

    void readExpedited_data();
    void readExpedited();
    void foreignFramesDoNotEndATry();
    void answersOnlyFromOwnNode();
    void receiveTries_data();
    void receiveTries();
    void sendTries_data();
    void sendTries();
    void refusedFramesAreSentAgain_data();
    void refusedFramesAreSentAgain();
    void answersAfterARefusalAreTaken_data();
    void answersAfterARefusalAreTaken();
    // Qt Test pairs a `_data` slot with its case by name, so this slot feeds
    // `requestsEndWithinTheirBound` further down. A `_data` slot is never run as a case itself.
    void requestsEndWithinTheirBound_data();
    void strayBellsAndASlowDevice_data();
    void strayBellsAndASlowDevice();
    void segmentRequestsOfUnknownFateAreAwaited_data();
    void segmentRequestsOfUnknownFateAreAwaited();
    void aToggleAbortAfterACopyBeginsTheUploadAgain();
    void confirmationsOfCopiesConfirmNoLaterWrite_data();
    void confirmationsOfCopiesConfirmNoLaterWrite();
    void requestsEndWithinTheirBound();
    void cutWhileRetried_data();
    void cutWhileRetried();
    void nothingOlderThanARequestAnswersIt_data();
    void nothingOlderThanARequestAnswersIt();
    void otherFailuresPassThrough();
    void segmentedRead_data();
    void segmentedRead();
    void segmentedReadExactFrames();
    void segmentsTakeWhatTheyAnnounce_data();
    void segmentsTakeWhatTheyAnnounce();
    void cutLastSegmentBeyondTheSize();
    void uploadSizeBound_data();
    void uploadSizeBound();
    void answersAboutOtherEntriesArePassedOver_data();
    void answersAboutOtherEntriesArePassedOver();
    void framesNoRequestAwaitsArePassedOver_data();
    void framesNoRequestAwaitsArePassedOver();
    void segmentedUploadEndsInTime_data();
    void segmentedUploadEndsInTime();
    void givenUpUploadsAreEndedAtTheDevice_data();
    void givenUpUploadsAreEndedAtTheDevice();
    void uploadDeadlineBoundsEveryWait_data();
    void uploadDeadlineBoundsEveryWait();
    void aborts_data();
    void aborts();
    void wrongAnswerKinds_data();
    void wrongAnswerKinds();
    void unknownTypes();
    void shortAnswers_data();
    void shortAnswers();

    void writes_data();
    void writes();
    void writeAbort();
    void writeNoAnswer();
    void rangeChecksSendNothing_data();
    void rangeChecksSendNothing();

    void notConnected();
    void connectFailure();
    void connectOpensWithSettingsAndReplaces();
    void disconnect_data();
    void disconnect();
    void rebootClosesDirectly();
    void rebootWhenSendFails();
    void refusedRebootFrames_data();
    void refusedRebootFrames();
    void learnedTimesHoldAcrossTheReopen_data();
    void learnedTimesHoldAcrossTheReopen();
    void rebootWhenCloseFails();
    void destructorSwallowsFailures();

private:
    QString newLog();
    void connectLink();

    // Made the working directory in `initTestCase`, so the log's "logs" folder is created inside
    // it and removed with it at the end of the run.
    QTemporaryDir m_dir;
    std::unique_ptr<Log> m_log;
    // Bytes of the log file already returned by `newLog`. Each call hands back only what came
    // after them.
    qint64 m_logRead = 0;
    // Shared with the link, which opens its buses through it. The case keeps its own pointer to
    // queue steps, set the responder, move the fake clock and read the record.
    std::shared_ptr<FakeCanBusFactory> fake;
    std::unique_ptr<InterfaceCANOpen> link;
};

void TestConnection::initTestCase() {
    // The directory must exist and be current before `Log` is created, so that the log file is
    // written inside it rather than in the directory the tests were started from.
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir::setCurrent(m_dir.path()));
    m_log = std::make_unique<Log>();
}

void TestConnection::init() {
    // A fresh fake for every case: its queued steps, responder, clock and record start empty, so
    // no case sees another's frames.
    fake = std::make_shared<FakeCanBusFactory>();
    // Node 31, a 4800 baud rate and a 250000 bit rate, with the fake's timing so pauses advance
    // the fake clock instead of real time. Cases that need other timing or another node replace
    // `link` after this.
    link = std::make_unique<InterfaceCANOpen>(31, 4800, 250000, *m_log, fake, fake->timing());
    // Moves `m_logRead` past whatever earlier cases wrote, so each case's first `newLog` holds
    // only its own lines.
    newLog();
}

void TestConnection::cleanup() {
    // The link goes first: its destructor may still shut down or discard the bus through the fake.
    // `destructorSwallowsFailures` expects exactly such events when the link is reset.
    link.reset();
    fake.reset();
}

// What the link wrote to the day file since the last call.
QString TestConnection::newLog() {
    // The log files in "logs", taking the last name in the directory's listing. When no log exists
    // yet, the result is empty and nothing counts as logged.
    const QStringList files = QDir(QStringLiteral("logs")).entryList({QStringLiteral("*.log")});
    if (files.isEmpty())
        return {};
    QFile f(QStringLiteral("logs/") + files.last());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    // Only the bytes after those already returned. Then the mark moves to the file's end, so a
    // second call with nothing new gives "".
    const QByteArray fresh = all.mid(m_logRead);
    m_logRead = all.size();
    return QString::fromUtf8(fresh);
}

void TestConnection::connectLink() {
    // Opens on a port name and then clears the record, so each case's trace starts with its own
    // first pause and send rather than the open.
    QVERIFY(link->connect(QStringLiteral("/dev/ttyUSB0")));
    fake->clearEvents();
}

// ---- constants and error texts ----

void TestConnection::portOpenFailureTexts_data() {
    QTest::addColumn<int>("cause");
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("groupMayOpen");
    QTest::addColumn<bool>("notYetInSession");
    // The holder's process ID, where 0 means none is known. The case sets `holderPid` only for a
    // nonzero value, so the wording without a holder is chosen.
    QTest::addColumn<qlonglong>("holder"); // 0: none told
    QTest::addColumn<QString>("holderName");
    QTest::addColumn<QString>("text");
    using C = PortOpenFailure::Cause;
    const QString port = QStringLiteral("/dev/ttyUSB0");
    // Permission denied, and the port's group may open it but the account is not a member: the
    // text tells how to join and that a new login is needed.
    QTest::newRow("outside the group")
        << int(C::Permission) << QStringLiteral("dialout") << true << false << 0LL << QString()
        << QStringLiteral("Нет доступа к порту /dev/ttyUSB0: его открывают только члены группы "
                          "dialout, а учётная запись anna в неё не входит. Добавьте её командой "
                          "«sudo usermod -aG dialout anna» и войдите в систему заново: новая "
                          "группа действует только с нового входа.");
    // The account is already in the group, but the running session started before it joined, so
    // only a new login is advised.
    QTest::newRow("in the group since this login")
        << int(C::Permission) << QStringLiteral("uucp") << true << true << 0LL << QString()
        << QStringLiteral("Нет доступа к порту /dev/ttyUSB0: учётная запись anna уже в группе "
                          "uucp, но этот сеанс начат раньше. Войдите в систему заново (выйдите и "
                          "войдите снова), чтобы группа вступила в силу.");
    // The port's group itself has no right to open the device, so joining it would not help and
    // the text sends the user to an administrator.
    QTest::newRow("a group that may not open it")
        << int(C::Permission) << QStringLiteral("root") << false << false << 0LL << QString()
        << QStringLiteral("Нет доступа к порту /dev/ttyUSB0: права устройства (группа root) не "
                          "дают учётной записи anna открыть его. Попросите администратора "
                          "открыть доступ к порту.");
    QTest::newRow("held, holder told")
        << int(C::InUse) << QString() << false << false << 4242LL << QStringLiteral("minicom")
        << QStringLiteral("Порт /dev/ttyUSB0 занят другой программой: minicom (PID 4242). "
                          "Закройте её и подключитесь снова.");
    // A program's name is outside text: shown escaped, never acting on the pane.
    QTest::newRow("held by a program with controls in its name")
        << int(C::InUse) << QString() << false << false << 7LL << QStringLiteral("a\u001b[2Jb")
        << QStringLiteral("Порт /dev/ttyUSB0 занят другой программой: a\\x1b[2Jb (PID 7). "
                          "Закройте её и подключитесь снова.");
    // Busy without a known holder: the text names no program or process ID.
    QTest::newRow("held, holder not told")
        << int(C::InUse) << QString() << false << false << 0LL << QString()
        << QStringLiteral("Порт /dev/ttyUSB0 занят другой программой. Закройте её и подключитесь "
                          "снова.");
    // The port is gone: the adapter was unplugged or the path never existed.
    QTest::newRow("gone") << int(C::Gone) << QString() << false << false << 0LL << QString()
                          << QStringLiteral("Порт /dev/ttyUSB0 не найден: адаптер отключён? "
                                            "Подключите адаптер и выберите его порт в списке "
                                            "снова.");
    QTest::newRow("not serial") << int(C::NotSerial) << QString() << false << false << 0LL
                                << QString()
                                << QStringLiteral("/dev/ttyUSB0 — не последовательный порт. "
                                                  "Выберите порт CAN-адаптера.");
    // Any other cause appends the system's own message, which the case sets to "Input/output
    // error".
    QTest::newRow("other") << int(C::Other) << QString() << false << false << 0LL << QString()
                           << QStringLiteral("Не удалось открыть порт /dev/ttyUSB0: "
                                             "Input/output error.");
    Q_UNUSED(port);
}

void TestConnection::portOpenFailureTexts() {
    QFETCH(int, cause);
    QFETCH(QString, group);
    QFETCH(bool, groupMayOpen);
    QFETCH(bool, notYetInSession);
    QFETCH(qlonglong, holder);
    QFETCH(QString, holderName);
    QFETCH(QString, text);
    // Every field is set from the row or from fixed values, and `explanation()` must give exactly
    // the row's text. The system text shows only in the "other" row.
    PortOpenFailure failure;
    failure.cause = PortOpenFailure::Cause(cause);
    failure.port = QStringLiteral("/dev/ttyUSB0");
    failure.systemText = QStringLiteral("Input/output error");
    failure.group = group;
    failure.groupMayOpen = groupMayOpen;
    failure.account = QStringLiteral("anna");
    failure.groupNotYetInSession = notYetInSession;
    if (holder != 0)
        failure.holderPid = holder;
    failure.holderName = holderName;
    QCOMPARE(failure.explanation(), text);
}

// What the serial line tells about a port it could not open, from the system itself.
void TestConnection::serialLineOpenFailures() {
    using C = PortOpenFailure::Cause;
    // A path that exists but is a plain file, used for the not-a-serial-port case.
    QTemporaryDir dir;
    QFile plain(dir.filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    // A pseudo-terminal pair: `grantpt` and `unlockpt` make the slave side openable, so the slave
    // path behaves as a terminal device.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    QVERIFY(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
    const QString slave = QString::fromLocal8Bit(::ptsname(master));
    // This process opens the slave and takes an exclusive, non-blocking `flock` on it. The line's
    // own open then finds the port held by a process it can name, which is this test binary.
    const int holder = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(holder >= 0);
    QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);

    // Each path with the cause the system's answer should map to. A missing file gives Gone. A
    // plain file, a directory and /dev/null give NotSerial. The locked slave gives InUse.
    const struct {
        QString path;
        C cause;
    } cases[] = {
        {dir.filePath(QStringLiteral("ttyUSB0")), C::Gone},
        {dir.filePath(QStringLiteral("plain")), C::NotSerial},
        {dir.path(), C::NotSerial},
        {QStringLiteral("/dev/null"), C::NotSerial},
        {slave, C::InUse},
    };
    for (const auto& [path, cause] : cases) {
        SerialLine line;
        std::optional<PortOpenFailure> failure;
        try {
            // Opened at 4800 baud. Every case must fail, with `SerialLineError` carrying the
            // failure. Any other error, or none, fails the case.
            line.open(QFile::encodeName(path).toStdString(), 4800);
        } catch (const SerialLineError& e) {
            failure = e.failure();
        } catch (const std::exception& e) {
            QFAIL(qPrintable(unexpectedError(e)));
        }
        QVERIFY2(failure, qPrintable(path));
        QVERIFY2(failure->cause == cause, qPrintable(path));
        QCOMPARE(failure->port, path);
        QVERIFY(!failure->systemText.isEmpty());
        if (cause == C::InUse) {
            // The holder found is this very process, under the name of the test binary.
            QCOMPARE(failure->holderPid, std::optional<long long>(::getpid()));
            QCOMPARE(failure->holderName, QStringLiteral("test_connection"));
        }
    }
    ::close(holder);
    ::close(master);
}

void TestConnection::commandBytes() {
    using namespace Constants;
    // Command bytes checked against the masks. 0x43 is an upload answer with both the expedited
    // and size bits, 0x41 has the size bit without expedited, and 0x60 and 0x80 are the download
    // answer and the abort.
    QCOMPARE(0x43 & CCS_MASK, RESPONSE_UPLOAD);
    QVERIFY(0x43 & E_MASK);
    QVERIFY(0x43 & S_MASK);
    QVERIFY(!(0x41 & E_MASK));
    QVERIFY(0x41 & S_MASK);
    QCOMPARE(0x60 & CCS_MASK, RESPONSE_DOWNLOAD);
    // The same specifier value is both a download answer and a segment upload request. Which one a
    // frame is depends on its direction.
    QCOMPARE(RESPONSE_DOWNLOAD, REQUEST_SEGMENT_UPLOAD);
    QCOMPARE(0x80 & CCS_MASK, RESPONSE_ABORTED);
    // The segment request with its toggle set is 0x70, as the second segment request in
    // `segmentedReadExactFrames` shows.
    QCOMPARE(REQUEST_SEGMENT_UPLOAD | TOGGLE_BIT, 0x70);
    // An expedited download of one byte: 0x20 | 0x02 | 0x01 | (3 << 2) = 0x2F. Here n = 3 says
    // three of the four bytes hold no data, as in the int8 write "2F 15 32 02".
    QCOMPARE(REQUEST_DOWNLOAD | EXPEDITED | SIZE_SPECIFIED | (3 << 2), 0x2F);
    QVERIFY(7 == DataType::uint32);
    QCOMPARE(dataTypeName(DataType::uint32), std::string_view("uint32"));
    // Code 15, which the codec rows use for a domain, maps to no `DataType` member, so texts print
    // the bare number for it.
    QVERIFY(!dataTypeFromCode(15));
}

void TestConnection::communicationErrorTexts_data() {
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("subindex");
    QTest::addColumn<int>("datatype");
    QTest::addColumn<DeviceValue>("value");
    // The expected text has the form entry "0xIIII:S", then "=value" only when a value is given,
    // then the type name in parentheses, or the raw code when there is no name.
    QTest::addColumn<QString>("text");

    const int real32 = dataTypeCode(DataType::real32), uint16 = dataTypeCode(DataType::uint16);
    QTest::newRow("read, no value")
        << "DeviceDidNotResponded" << 0x6403 << 1 << real32 << DeviceValue()
        << "Устройство не ответило на запрос: 0x6403:1 (real32)";
    QTest::newRow("write integer")
        << "RequestWasNotReceived" << 0x3224 << 1 << uint16 << DeviceValue(1000)
        << "Не удалось отправить запрос: 0x3224:1=1000 (uint16)";
    QTest::newRow("write real") << "DeviceDidNotResponded" << 0x3219 << 2 << real32
                                << DeviceValue(200.0)
                                << "Устройство не ответило на запрос: 0x3219:2=200.0 (real32)";
    QTest::newRow("unknown type")
        << "UnknownType" << 0x2000 << 4 << dataTypeCode(DataType::uint64) << DeviceValue()
        << "Попытка чтения или записи неподдерживаемого типа данных: 0x2000:4 (uint64)";
    // Zero is a value and is printed as "=0". Only an empty `DeviceValue` leaves out the equals
    // sign.
    QTest::newRow("zero is a value")
        << "DeviceDidNotResponded" << 0x3224 << 0 << uint16 << DeviceValue(0)
        << "Устройство не ответило на запрос: 0x3224:0=0 (uint16)";
    // A real zero prints as "0.0" and false as "False", so the kind of the value can be read from
    // the text.
    QTest::newRow("real zero, false")
        << "RequestWasNotReceived" << 0x3219 << 12 << real32 << DeviceValue(0.0)
        << "Не удалось отправить запрос: 0x3219:12=0.0 (real32)";
    QTest::newRow("false") << "RequestWasNotReceived" << 0x321F << 9
                           << dataTypeCode(DataType::boolean) << DeviceValue(false)
                           << "Не удалось отправить запрос: 0x321F:9=False (boolean)";
    QTest::newRow("empty text") << "DeviceDidNotResponded" << 0x1008 << 0
                                << dataTypeCode(DataType::string) << DeviceValue(QString())
                                << "Устройство не ответило на запрос: 0x1008:0= (string)";
    // A small real prints in the shortest form with an exponent: -0.00001 gives "-1e-05".
    QTest::newRow("negative, small exponent")
        << "DeviceDidNotResponded" << 0x321A << 1 << real32 << DeviceValue(-0.00001)
        << "Устройство не ответило на запрос: 0x321A:1=-1e-05 (real32)";
    QTest::newRow("code without member")
        << "UnknownType" << 0x1021 << 0 << 15 << DeviceValue()
        << "Попытка чтения или записи неподдерживаемого типа данных: 0x1021:0 (15)";
}

void TestConnection::communicationErrorTexts() {
    QFETCH(QString, error);
    QFETCH(int, index);
    QFETCH(int, subindex);
    QFETCH(int, datatype);
    QFETCH(DeviceValue, value);
    QFETCH(QString, text);
    const Descriptor d(std::uint16_t(index), std::uint8_t(subindex), datatype);
    // Each error type lives in its own optional, so `kept` can point at the value inside it until
    // the end of the case and be compared after the branch.
    std::optional<QString> got;
    const DeviceValue* kept = nullptr;
    std::optional<RequestWasNotReceived> a;
    std::optional<DeviceDidNotResponded> b;
    std::optional<UnknownType> c;
    if (error == QLatin1String("RequestWasNotReceived")) {
        a.emplace(d, value);
        got = ::text(*a);
        kept = &a->value();
        // Only this error type's descriptor is checked. It must name the same entry it was built
        // with.
        QVERIFY(a->descriptor().sameEntry(d));
    } else if (error == QLatin1String("DeviceDidNotResponded")) {
        b.emplace(d, value);
        got = ::text(*b);
        kept = &b->value();
    } else {
        c.emplace(d, value);
        got = ::text(*c);
        kept = &c->value();
    }
    QCOMPARE(*got, text);
    // The error holds the value it was given, of the same kind and equal, including an empty
    // value.
    QVERIFY(same(*kept, value));
}

namespace {

// The abort codes with their texts, as the device link must know them.
struct AbortCode {
    std::uint32_t code;
    const char* text;
};
const AbortCode abortCodes[] = {
    {0x05030000, "SDO toggle bit error"},
    {0x05040000, "Timeout of transfer communication detected"},
    {0x05040001, "Unknown SDO command specified"},
    {0x05040002, "Invalid block size"},
    {0x05040003, "Invalid sequence number"},
    {0x05040004, "CRC error"},
    {0x05040005, "Out of memory"},
    {0x06010000, "Unsupported access to an object"},
    {0x06010001, "Attempt to read a write only object"},
    {0x06010002, "Attempt to write a read only object"},
    {0x06020000, "Object does not exist"},
    {0x06040041, "Object cannot be mapped to the PDO"},
    {0x06040042, "PDO length exceeded"},
    {0x06040043, "General parameter incompatibility reason"},
    {0x06040047, "General internal incompatibility in the device"},
    {0x06060000, "Access failed due to a hardware error"},
    {0x06070010, "Data type and length code do not match"},
    {0x06070012, "Data type does not match, length of service parameter too high"},
    {0x06070013, "Data type does not match, length of service parameter too low"},
    {0x06090011, "Subindex does not exist"},
    {0x06090030, "Value range of parameter exceeded"},
    {0x06090031, "Value of parameter written too high"},
    {0x06090032, "Value of parameter written too low"},
    {0x06090036, "Maximum value is less than minimum value"},
    {0x060A0023, "Resource not available"},
    {0x08000000, "General error"},
    {0x08000020, "Data cannot be transferred or stored to the application"},
    {0x08000021,
     "Data can not be transferred or stored to the application because of local control"},
    {0x08000022, "Data can not be transferred or stored to the application because of the present "
                 "device state"},
    {0x08000023, "Object dictionary dynamic generation fails or no object dictionary is present"},
    {0x08000024, "No data available"},
};

} // namespace

void TestConnection::abortTexts_data() {
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QString>("text");
    // One row per known code, named by its eight hex digits. The expected text is "Ошибка: "
    // followed by the code's English text.
    for (const AbortCode& a : abortCodes) {
        QTest::newRow(qPrintable(QStringLiteral("0x%1").arg(a.code, 8, 16, QLatin1Char('0'))))
            << quint32(a.code) << QStringLiteral("Ошибка: ") + QString::fromLatin1(a.text);
    }
    // A code the table lacks gives "Код ошибки: 0x" and eight upper-case, zero-padded digits: code
    // 1 gives 0x00000001.
    QTest::newRow("unknown") << quint32(1) << "Код ошибки: 0x00000001";
    QTest::newRow("zero") << quint32(0) << "Код ошибки: 0x00000000";
    QTest::newRow("letters upper case") << quint32(0x0ABCDEF0) << "Код ошибки: 0x0ABCDEF0";
    QTest::newRow("next to a known code") << quint32(0x06090012) << "Код ошибки: 0x06090012";
    QTest::newRow("highest") << quint32(0xFFFFFFFF) << "Код ошибки: 0xFFFFFFFF";
}

void TestConnection::abortTexts() {
    QFETCH(quint32, code);
    QFETCH(QString, text);
    const SDOAbortedError e(code);
    QCOMPARE(e.code(), code);
    QCOMPARE(::text(e), text);
    // The text outlives a copy of the error it came from.
    std::optional<SDOAbortedError> copy;
    {
        // The original is destroyed at the closing brace. Reading the copy's text afterwards shows
        // that the copy holds its own text, not a pointer into the original.
        const SDOAbortedError original(code);
        copy = original;
    }
    QCOMPARE(::text(*copy), text);
}

void TestConnection::codecErrorTexts() {
    // The table holds exactly these codes and texts, in this order.
    QCOMPARE(SDOAbortedError::CODES.size(), std::size(abortCodes));
    for (size_t i = 0; i < std::size(abortCodes); ++i) {
        // Compares the code and the text at each position, so a reordered or added entry in the
        // link's table fails here.
        QCOMPARE(SDOAbortedError::CODES[i].first, abortCodes[i].code);
        QCOMPARE(QString::fromLatin1(SDOAbortedError::CODES[i].second.data(),
                                     qsizetype(SDOAbortedError::CODES[i].second.size())),
                 QString::fromLatin1(abortCodes[i].text));
    }

    // Sensor Class 1 is 0x3215:1 uint8, which appears in the expected text of the encoding error.
    const Descriptor sensorClass = eds.descriptor("Sensor Class", "Sensor Class 1");
    // An encoding error with an entry: its text names the entry, the value and the type, then ": "
    // and the reason.
    const ValueEncodingError enc(sensorClass, DeviceValue(256), QStringLiteral("причина"));
    QCOMPARE(text(enc),
             QStringLiteral("Значение не может быть записано: 0x3215:1=256 (uint8): причина"));
    // Without an entry, the text starts with the value and keeps the type in parentheses.
    QCOMPARE(text(ValueEncodingError(DeviceValue(256), dataTypeCode(DataType::uint8),
                                     QStringLiteral("причина"))),
             QStringLiteral("Значение не может быть записано: 256 (uint8): причина"));
    // A decoding error names the entry and its type but no value, since none could be read.
    const ValueDecodingError dec(floatInput1, QStringLiteral("причина"));
    QCOMPARE(text(dec),
             QStringLiteral("Не удалось разобрать ответ устройства: 0x6403:1 (real32): причина"));
}

// ---- pure codecs ----

void TestConnection::encode_data() {
    QTest::addColumn<DeviceValue>("value");
    QTest::addColumn<int>("datatype");
    // Always four bytes, low byte first. `length` says how many of them carry the value. An empty
    // text means the encoder returns no expedited encoding at all.
    QTest::addColumn<QString>("bytes"); // "" when the type is not written
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("fails"); // encoding error

    const auto t = [](DataType d) { return dataTypeCode(d); };
    // 1000 is 0x03E8, written low byte first, "E8 03", with the unused bytes zero and a length of
    // 2.
    QTest::newRow("uint16 1000") << DeviceValue(1000) << t(DataType::uint16) << "E8 03 00 00" << 2
                                 << false;
    QTest::newRow("uint16 max") << DeviceValue(65535) << t(DataType::uint16) << "FF FF 00 00" << 2
                                << false;
    // A negative int8 is held sign-extended over all four bytes, "FF FF FF FF", while the length
    // of 1 tells the request that one byte is the value.
    QTest::newRow("int8 -1") << DeviceValue(-1) << t(DataType::int8) << "FF FF FF FF" << 1 << false;
    QTest::newRow("int8 -128") << DeviceValue(-128) << t(DataType::int8) << "80 FF FF FF" << 1
                               << false;
    QTest::newRow("uint8 255") << DeviceValue(255) << t(DataType::uint8) << "FF 00 00 00" << 1
                               << false;
    // A bool is accepted for an integer type, as 1 or 0.
    QTest::newRow("uint8 true") << DeviceValue(true) << t(DataType::uint8) << "01 00 00 00" << 1
                                << false;
    QTest::newRow("int16 min") << DeviceValue(-32768) << t(DataType::int16) << "00 80 FF FF" << 2
                               << false;
    QTest::newRow("int32 min") << DeviceValue(-2147483648LL) << t(DataType::int32) << "00 00 00 80"
                               << 4 << false;
    QTest::newRow("int32 max") << DeviceValue(2147483647) << t(DataType::int32) << "FF FF FF 7F"
                               << 4 << false;
    QTest::newRow("uint32 2^31") << DeviceValue(2147483648LL) << t(DataType::uint32)
                                 << "00 00 00 80" << 4 << false;
    QTest::newRow("uint32 max") << DeviceValue(4294967295LL) << t(DataType::uint32) << "FF FF FF FF"
                                << 4 << false;
    QTest::newRow("boolean true") << DeviceValue(true) << t(DataType::boolean) << "01 00 00 00" << 1
                                  << false;
    QTest::newRow("boolean false")
        << DeviceValue(false) << t(DataType::boolean) << "00 00 00 00" << 1 << false;
    QTest::newRow("boolean 1") << DeviceValue(1) << t(DataType::boolean) << "01 00 00 00" << 1
                               << false;
    // 1.5 as a single-precision float is 0x3FC00000, written low byte first as "00 00 C0 3F".
    QTest::newRow("real32 1.5") << DeviceValue(1.5) << t(DataType::real32) << "00 00 C0 3F" << 4
                                << false;
    // An int converts to real32: 3 becomes 3.0f, 0x40400000.
    QTest::newRow("real32 from int")
        << DeviceValue(3) << t(DataType::real32) << "00 00 40 40" << 4 << false;
    QTest::newRow("real32 from true")
        << DeviceValue(true) << t(DataType::real32) << "00 00 80 3F" << 4 << false;
    QTest::newRow("real32 -50") << DeviceValue(-50.0) << t(DataType::real32) << "00 00 48 C2" << 4
                                << false;
    // Infinity is encoded as single-precision infinity, 0x7F800000, rather than refused.
    QTest::newRow("real32 inf") << DeviceValue(HUGE_VAL) << t(DataType::real32) << "00 00 80 7F"
                                << 4 << false;
    // Just below the halfway point between the largest float and 2^128, this value rounds to the
    // largest float, 0x7F7FFFFF. The "just overflows" row at the halfway point rounds up and
    // fails.
    QTest::newRow("real32 rounds to max")
        << DeviceValue(0x1.fffffefp127) << t(DataType::real32) << "FF FF 7F 7F" << 4 << false;

    // Strings, 64-bit and 48-bit types and code 15 get no expedited encoding and no error.
    // `encode` checks that the encoder returns an empty optional for them.
    QTest::newRow("string") << DeviceValue(QStringLiteral("x")) << t(DataType::string) << "" << 0
                            << false;
    QTest::newRow("string, int value") << DeviceValue(1) << t(DataType::string) << "" << 0 << false;
    QTest::newRow("uint64") << DeviceValue(1) << t(DataType::uint64) << "" << 0 << false;
    QTest::newRow("int64") << DeviceValue(1) << t(DataType::int64) << "" << 0 << false;
    QTest::newRow("real64") << DeviceValue(1.0) << t(DataType::real64) << "" << 0 << false;
    QTest::newRow("uint48") << DeviceValue(1) << t(DataType::uint48) << "" << 0 << false;
    QTest::newRow("domain") << DeviceValue(1) << 15 << "" << 0 << false;

    // Values the entry's type cannot take.
    QTest::newRow("uint8 256") << DeviceValue(256) << t(DataType::uint8) << "" << 0 << true;
    QTest::newRow("uint8 -1") << DeviceValue(-1) << t(DataType::uint8) << "" << 0 << true;
    QTest::newRow("int8 128") << DeviceValue(128) << t(DataType::int8) << "" << 0 << true;
    QTest::newRow("int8 -129") << DeviceValue(-129) << t(DataType::int8) << "" << 0 << true;
    QTest::newRow("uint16 65536") << DeviceValue(65536) << t(DataType::uint16) << "" << 0 << true;
    QTest::newRow("uint16 -1") << DeviceValue(-1) << t(DataType::uint16) << "" << 0 << true;
    QTest::newRow("int16 32768") << DeviceValue(32768) << t(DataType::int16) << "" << 0 << true;
    QTest::newRow("int16 -32769") << DeviceValue(-32769) << t(DataType::int16) << "" << 0 << true;
    QTest::newRow("int32 2^31") << DeviceValue(2147483648LL) << t(DataType::int32) << "" << 0
                                << true;
    QTest::newRow("int32 -2^31-1")
        << DeviceValue(-2147483649LL) << t(DataType::int32) << "" << 0 << true;
    QTest::newRow("uint32 2^32") << DeviceValue(4294967296LL) << t(DataType::uint32) << "" << 0
                                 << true;
    QTest::newRow("uint32 -1") << DeviceValue(-1) << t(DataType::uint32) << "" << 0 << true;
    // A boolean takes only 0, 1, true and false. Any real is refused, even a whole one.
    QTest::newRow("boolean 2") << DeviceValue(2) << t(DataType::boolean) << "" << 0 << true;
    QTest::newRow("boolean -1") << DeviceValue(-1) << t(DataType::boolean) << "" << 0 << true;
    QTest::newRow("boolean real") << DeviceValue(1.0) << t(DataType::boolean) << "" << 0 << true;
    // A real is refused for an integer type even when it is whole (5.0), while an integer is
    // accepted for real32.
    QTest::newRow("uint8 real") << DeviceValue(5.0) << t(DataType::uint8) << "" << 0 << true;
    QTest::newRow("uint16 text") << DeviceValue(QStringLiteral("1")) << t(DataType::uint16) << ""
                                 << 0 << true;
    QTest::newRow("uint16 empty") << DeviceValue() << t(DataType::uint16) << "" << 0 << true;
    QTest::newRow("real32 text") << DeviceValue(QStringLiteral("1.5")) << t(DataType::real32) << ""
                                 << 0 << true;
    QTest::newRow("real32 empty") << DeviceValue() << t(DataType::real32) << "" << 0 << true;
    QTest::newRow("real32 1e39") << DeviceValue(1e39) << t(DataType::real32) << "" << 0 << true;
    QTest::newRow("real32 -1e39") << DeviceValue(-1e39) << t(DataType::real32) << "" << 0 << true;
    // Exactly halfway between the largest float and 2^128. Round-to-nearest-even goes to 2^128,
    // outside the float range, so encoding fails.
    QTest::newRow("real32 just overflows")
        << DeviceValue(0x1.ffffffp127) << t(DataType::real32) << "" << 0 << true;

    // Integers beyond 64 bits, as a settings file may bring them.
    const auto big = [](const QByteArray& digits) {
        // `fromIntegerText` reads any number of digits. The case dereferences its result because
        // every text here is a valid integer.
        return *DeviceValue::fromIntegerText(std::string_view(digits.constData(), digits.size()));
    };
    // 10^400, far beyond any 64-bit or float range.
    const QByteArray d400 = "1" + QByteArray(400, '0');
    QTest::newRow("real32 from an integer of 401 digits")
        << big(d400) << t(DataType::real32) << "" << 0 << true;
    QTest::newRow("real32 from an integer of -401 digits")
        << big("-" + d400) << t(DataType::real32) << "" << 0 << true;
    // 10^39 exceeds the largest float (about 3.4e38), so even this conversion to real32 fails.
    QTest::newRow("real32 from an integer of 40 digits")
        << big("1" + QByteArray(39, '0')) << t(DataType::real32) << "" << 0 << true;
    // 2^64 is a power of two and fits a float exactly: 0x5F800000.
    QTest::newRow("real32 from 2^64")
        << big("18446744073709551616") << t(DataType::real32) << "00 00 80 5F" << 4 << false;
    QTest::newRow("uint32 2^64") << big("18446744073709551616") << t(DataType::uint32) << "" << 0
                                 << true;
    QTest::newRow("uint8 from an integer of 401 digits")
        << big(d400) << t(DataType::uint8) << "" << 0 << true;
    QTest::newRow("int32 -2^63-1")
        << big("-9223372036854775809") << t(DataType::int32) << "" << 0 << true;
}

void TestConnection::encode() {
    QFETCH(DeviceValue, value);
    QFETCH(int, datatype);
    QFETCH(QString, bytes);
    QFETCH(int, length);
    QFETCH(bool, fails);
    // A failing row must throw `ValueEncodingError` carrying the exact value and the type code, so
    // its message can name both.
    if (fails) {
        const auto e = thrown<ValueEncodingError>(
            [&] { InterfaceCANOpen::_valueToByteList(value, datatype); });
        QVERIFY(e);
        QVERIFY(same(e->value(), value));
        QCOMPARE(e->datatype(), datatype);
        return;
    }
    const auto encoded = InterfaceCANOpen::_valueToByteList(value, datatype);
    if (bytes.isEmpty()) {
        QVERIFY(!encoded);
        return;
    }
    QVERIFY(encoded);
    // The four encoded bytes must match exactly, padding included, and the length separately.
    QCOMPARE(hexText(Bytes(encoded->bytes.begin(), encoded->bytes.end())), bytes);
    QCOMPARE(encoded->length, length);
}

void TestConnection::decode_data() {
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<int>("datatype");
    QTest::addColumn<DeviceValue>("value"); // empty: not decodable
    QTest::addColumn<bool>("fails");        // decoding error

    const auto t = [](DataType d) { return dataTypeCode(d); };
    // 0x42C80000 read low byte first is 100.0.
    QTest::newRow("real32 100") << "00 00 C8 42" << t(DataType::real32) << DeviceValue(100.0)
                                << false;
    // The expected value is the float 3.1f widened to double, not the double 3.1, so the decoder
    // must not round through decimal text.
    QTest::newRow("real32 3.1 widened")
        << "66 66 46 40" << t(DataType::real32) << DeviceValue(double(3.1f)) << false;
    // Four bytes for an int16 are read as one 32-bit number: 0x0000FFFB is 65531, not -5.
    QTest::newRow("int16 from four bytes")
        << "FB FF 00 00" << t(DataType::int16) << DeviceValue(65531) << false;
    QTest::newRow("int16 -5") << "FB FF FF FF" << t(DataType::int16) << DeviceValue(-5) << false;
    QTest::newRow("uint8 200") << "C8 00 00 00" << t(DataType::uint8) << DeviceValue(200) << false;
    QTest::newRow("uint32 max") << "FF FF FF FF" << t(DataType::uint32) << DeviceValue(4294967295LL)
                                << false;
    QTest::newRow("int32 -1") << "FF FF FF FF" << t(DataType::int32) << DeviceValue(-1) << false;
    // Any nonzero first byte is true.
    QTest::newRow("boolean 2") << "02 00 00 00" << t(DataType::boolean) << DeviceValue(true)
                               << false;
    // Only the first byte counts for a boolean: 00 gives false whatever follows.
    QTest::newRow("boolean 0") << "00 FF FF FF" << t(DataType::boolean) << DeviceValue(false)
                               << false;
    QTest::newRow("boolean one byte") << "01" << t(DataType::boolean) << DeviceValue(true) << false;
    // Text keeps every byte, a trailing NUL included, and maps each byte to one Latin-1 character.
    QTest::newRow("string keeps NUL") << "41 42 43 00" << t(DataType::string)
                                      << DeviceValue(QString::fromLatin1("ABC\0", 4)) << false;
    QTest::newRow("string Latin-1") << "E9 FF" << t(DataType::string)
                                    << DeviceValue(QString::fromLatin1("\xE9\xFF", 2)) << false;
    QTest::newRow("string empty") << "" << t(DataType::string) << DeviceValue(QString()) << false;
    // 64-bit types and code 15 decode to an empty value without error, whatever the byte count.
    QTest::newRow("uint64") << "01 00 00 00" << t(DataType::uint64) << DeviceValue() << false;
    QTest::newRow("uint64, odd size") << "01" << t(DataType::uint64) << DeviceValue() << false;
    QTest::newRow("domain") << "01 00 00 00" << 15 << DeviceValue() << false;

    // A byte count the type cannot take is a decoding error: three for uint16, five for uint32,
    // none for a fixed-size type.
    QTest::newRow("uint16 three bytes")
        << "01 02 03" << t(DataType::uint16) << DeviceValue() << true;
    QTest::newRow("uint32 five bytes")
        << "01 02 03 04 05" << t(DataType::uint32) << DeviceValue() << true;
    QTest::newRow("real32 none") << "" << t(DataType::real32) << DeviceValue() << true;
    QTest::newRow("int8 none") << "" << t(DataType::int8) << DeviceValue() << true;
    QTest::newRow("boolean none") << "" << t(DataType::boolean) << DeviceValue() << true;
}

void TestConnection::decode() {
    QFETCH(QString, bytes);
    QFETCH(int, datatype);
    QFETCH(DeviceValue, value);
    QFETCH(bool, fails);
    const Bytes data = hex(bytes);
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(ValueDecodingError,
                                 InterfaceCANOpen::_byteArrayToValue(data, datatype));
        return;
    }
    const DeviceValue got = InterfaceCANOpen::_byteArrayToValue(data, datatype);
    // On a mismatch the message shows what was decoded, kind included.
    QVERIFY2(same(got, value), qPrintable(describe(got)));
}

void TestConnection::classify_data() {
    QTest::addColumn<QString>("frame");
    QTest::addColumn<bool>("fd");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("data");
    // For a size answer, the announced size; for an abort, its code. Other kinds leave it 0.
    QTest::addColumn<quint32>("number"); // size or abort code
    QTest::addColumn<bool>("fails");
    // A segment: its no-more-segments bit; a size: whether the device gave one.
    QTest::addColumn<bool>("flag");

    const auto k = [](Kind kind) { return int(kind); };
    // 0x43: expedited with size and n = 0, so all four bytes after the entry are data.
    QTest::newRow("expedited") << "43 03 64 01 00 00 C8 42" << false << k(Kind::Data)
                               << "00 00 C8 42" << 0u << false << false;
    // With the size indicated, n counts the bytes that hold no data; without, all four count.
    QTest::newRow("expedited, n = 3: one data byte")
        << "4F 03 64 01 07 08 09 0A" << false << k(Kind::Data) << "07" << 0u << false << false;
    // 0x47: n = 1, three data bytes; the NUL after them is not data.
    QTest::newRow("expedited string, n = 1: three data bytes")
        << "47 08 10 00 41 42 43 00" << false << k(Kind::Data) << "41 42 43" << 0u << false
        << false;
    // 0x4E has the expedited bit but not the size bit, so n is ignored and all four bytes count.
    QTest::newRow("expedited, no size: n not looked at")
        << "4E 03 64 01 07 08 09 0A" << false << k(Kind::Data) << "07 08 09 0A" << 0u << false
        << false;
    QTest::newRow("expedited, no size bit") << "42 00 00 00 01 02 03 04" << false << k(Kind::Data)
                                            << "01 02 03 04" << 0u << false << false;
    // A short expedited frame yields only the bytes it has, without error. Whether they fit the
    // entry's type is decided later.
    QTest::newRow("expedited, short frame")
        << "43 03 64 01 05 06" << false << k(Kind::Data) << "05 06" << 0u << false << false;
    QTest::newRow("expedited, header only")
        << "43 03 64" << false << k(Kind::Data) << "" << 0u << false << false;
    // 0x41: size given, not expedited. The size is read low byte first from bytes 4 to 7: "0A 00
    // 00 00" is 10.
    QTest::newRow("size 10") << "41 08 10 00 0A 00 00 00" << false << k(Kind::Size) << "" << 10u
                             << false << true;
    QTest::newRow("size max") << "41 08 10 00 FF FF FF FF" << false << k(Kind::Size) << ""
                              << 0xFFFFFFFFu << false << true;
    // 0x40: neither bit set. The answer is a size kind with size 0 and the size-indicated flag
    // false.
    QTest::newRow("no size, not expedited: a size left open")
        << "40 08 10 00 0A 00 00 00" << false << k(Kind::Size) << "" << 0u << false << false;
    // 0x00: toggle 0, n = 0, end bit clear, so seven data bytes and more to come.
    QTest::newRow("segment") << "00 41 42 43 44 45 46 47" << false << k(Kind::Data)
                             << "41 42 43 44 45 46 47" << 0u << false << false;
    // 0x1B = 0001 1011: toggle 1, n = (0x1B >> 1) & 7 = 5, so two data bytes, and the end bit set.
    QTest::newRow("segment, the bytes n announces and the last bit")
        << "1B 41 42 43 44 45 46 47" << false << k(Kind::Data) << "41 42" << 0u << false << true;
    // 0x04: n = 2, five data bytes. The two padding bytes after them are not data.
    QTest::newRow("segment of five bytes, padding after them")
        << "04 5A 45 4C 4B 2D 00 00" << false << k(Kind::Data) << "5A 45 4C 4B 2D" << 0u << false
        << false;
    // 0x17: toggle 1, n = 3, four data bytes, end bit set. The three A5 bytes after them are
    // dropped.
    QTest::newRow("last segment of four bytes, old bytes after them")
        << "17 30 32 51 58 A5 A5 A5" << false << k(Kind::Data) << "30 32 51 58" << 0u << false
        << true;
    // 0x0A: n = 5, two data bytes. A frame of three bytes holds all it announces, so it is enough.
    QTest::newRow("segment, two bytes as announced")
        << "0A 41 42" << false << k(Kind::Data) << "41 42" << 0u << false << false;
    // 0x0F: n = 7 with the end bit, an empty last segment. The header alone is enough.
    QTest::newRow("segment, no data announced")
        << "0F" << false << k(Kind::Data) << "" << 0u << false << true;
    // A flexible-data-rate segment of twelve bytes still yields only the seven bytes a segment can
    // carry.
    QTest::newRow("segment, long fd frame")
        << "00 01 02 03 04 05 06 07 08 09 0A 0B" << true << k(Kind::Data) << "01 02 03 04 05 06 07"
        << 0u << false << false;
    QTest::newRow("confirmation") << "60 24 32 01 00 00 00 00" << false << k(Kind::Confirmation)
                                  << "" << 0u << false << false;
    QTest::newRow("confirmation, one byte")
        << "60" << false << k(Kind::Confirmation) << "" << 0u << false << false;
    // The abort code is read low byte first from bytes 4 to 7: "11 00 09 06" is 0x06090011,
    // "Subindex does not exist".
    QTest::newRow("abort") << "80 24 32 01 11 00 09 06" << false << k(Kind::Aborted) << ""
                           << 0x06090011u << false << false;
    // Specifiers 1, 5, 6 and 7 (0x20, 0xA0, 0xC0, 0xE0) answer none of the link's requests and are
    // classed as Failure, not an error.
    QTest::newRow("download segment")
        << "20 00 00 00 00 00 00 00" << false << k(Kind::Failure) << "" << 0u << false << false;
    QTest::newRow("block A0") << "A0 00 00 00 00 00 00 00" << false << k(Kind::Failure) << "" << 0u
                              << false << false;
    QTest::newRow("block C0") << "C0 00 00 00 00 00 00 00" << false << k(Kind::Failure) << "" << 0u
                              << false << false;
    QTest::newRow("E0") << "E0" << false << k(Kind::Failure) << "" << 0u << false << false;

    // Frames too short for the kind their first byte names throw a decoding error. Examples are an
    // empty frame, a size or abort without all eight bytes, and a segment with fewer bytes than it
    // announces.
    QTest::newRow("empty frame") << "" << false << 0 << "" << 0u << true << false;
    QTest::newRow("size, short") << "41 08 10 00 0A 00 00" << false << 0 << "" << 0u << true
                                 << false;
    QTest::newRow("size, first byte only") << "41" << false << 0 << "" << 0u << true << false;
    QTest::newRow("abort, short") << "80 24 32 01" << false << 0 << "" << 0u << true << false;
    QTest::newRow("segment, short of its seven bytes")
        << "00 41 42" << false << 0 << "" << 0u << true << false;
    QTest::newRow("segment, first byte only") << "00" << false << 0 << "" << 0u << true << false;
    // 0x0D: n = 6, so one data byte is announced and the frame has none.
    QTest::newRow("segment, one byte announced, none there")
        << "0D" << false << 0 << "" << 0u << true << false;
}

void TestConnection::classify() {
    QFETCH(QString, frame);
    QFETCH(bool, fd);
    QFETCH(int, kind);
    QFETCH(QString, data);
    QFETCH(quint32, number);
    QFETCH(bool, fails);
    QFETCH(bool, flag);
    CanFrame f;
    // Every row is given node 31's answer identifier, so only the data and the fd flag vary.
    f.id = 0x59F;
    f.fd = fd;
    f.data = hex(frame);
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(ValueDecodingError, InterfaceCANOpen::classifyAnswer(f));
        return;
    }
    const auto r = InterfaceCANOpen::classifyAnswer(f);
    QCOMPARE(int(r.kind), kind);
    QCOMPARE(hexText(r.data), data);
    // Size and flag are compared only for a size answer.
    if (r.kind == Kind::Size) {
        QCOMPARE(r.size, number);
        QCOMPARE(r.sizeIndicated, flag);
    }
    // The segment end flag is compared only for frames whose top three bits are 0, the segment
    // answers. Expedited rows leave it unchecked.
    if (r.kind == Kind::Data && (f.data[0] & 0xE0) == 0)
        QCOMPARE(r.last, flag);
    if (r.kind == Kind::Aborted)
        QCOMPARE(r.abortCode, number);
}

// ---- reading ----

void TestConnection::readExpedited_data() {
    QTest::addColumn<int>("datatype");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<DeviceValue>("value");
    const auto t = [](DataType d) { return dataTypeCode(d); };
    QTest::newRow("real32") << t(DataType::real32) << "43 03 64 01 00 00 C8 42"
                            << DeviceValue(100.0);
    // A device that says its four bytes all hold data: a signed entry is their 32-bit number.
    QTest::newRow("int16 positive")
        << t(DataType::int16) << "43 03 64 01 FB FF 00 00" << DeviceValue(65531);
    // 0x4B: n = 2, so two data bytes FB FF, and an int16 in its own two bytes is widened by its
    // sign to -5.
    QTest::newRow("int16 negative")
        << t(DataType::int16) << "4B 03 64 01 FB FF FF FF" << DeviceValue(-5);
    // 0x4F: n = 3, so the one byte C8, which is 200.
    QTest::newRow("uint8") << t(DataType::uint8) << "4F 03 64 01 C8 00 00 00" << DeviceValue(200);
    QTest::newRow("boolean") << t(DataType::boolean) << "4F 03 64 01 02 00 00 00"
                             << DeviceValue(true);
    // 0x47: n = 1, three bytes "ABC". The NUL is not taken.
    QTest::newRow("string, three bytes said")
        << t(DataType::string) << "47 03 64 01 41 42 43 00" << DeviceValue(QStringLiteral("ABC"));
    // 0x43: n = 0, all four bytes, so the text keeps its trailing NUL.
    QTest::newRow("string, four bytes said") << t(DataType::string) << "43 03 64 01 41 42 43 00"
                                             << DeviceValue(QString::fromLatin1("ABC\0", 4));
    // Fewer bytes than the type's, and n saying so: an unsigned value lacks its high bytes, a
    // signed one in its type's bytes is widened by its sign; what follows is padding.
    QTest::newRow("uint32 in three bytes, n = 1")
        << t(DataType::uint32) << "47 03 64 01 4F DF 0F A5" << DeviceValue(1040207);
    QTest::newRow("uint32 in two bytes, n = 2")
        << t(DataType::uint32) << "4B 03 64 01 05 00 A5 A5" << DeviceValue(5);
    // The frame is cut to its header and one byte, and n = 3 says that one byte is all: 0xF5 =
    // 245.
    QTest::newRow("uint32 in one byte, the frame cut to it")
        << t(DataType::uint32) << "4F 03 64 01 F5" << DeviceValue(245);
    QTest::newRow("uint16 in one byte, n = 3")
        << t(DataType::uint16) << "4F 03 64 01 07 A5 A5 A5" << DeviceValue(7);
    // FB FF as an int16 is -5. The A5 bytes after its two are not read.
    QTest::newRow("int16 in its two bytes, n = 2, old bytes after them")
        << t(DataType::int16) << "4B 03 64 01 FB FF A5 A5" << DeviceValue(-5);
    // 0x7FFB = 32763. The FF bytes after the int16's two do not make it negative.
    QTest::newRow("int16 positive in its two bytes, n = 2")
        << t(DataType::int16) << "4B 03 64 01 FB 7F FF FF" << DeviceValue(32763);
    QTest::newRow("int8 in its byte, n = 3")
        << t(DataType::int8) << "4F 03 64 01 FB A5 A5 A5" << DeviceValue(-5);
    QTest::newRow("text in two bytes, n = 2")
        << t(DataType::string) << "4B 03 64 01 51 58 A5 A5" << DeviceValue(QStringLiteral("QX"));
    // The bytes after those of the entry's type are padding, whatever a device leaves there.
    QTest::newRow("uint8, old bytes after its one")
        << t(DataType::uint8) << "4F 03 64 01 F5 A5 A5 A5" << DeviceValue(245);
    QTest::newRow("uint8, the frame cut to its byte")
        << t(DataType::uint8) << "4F 03 64 01 F5" << DeviceValue(245);
    // 0x42 gives no size, but a uint8 still takes only its first byte, so the type bounds the
    // read.
    QTest::newRow("uint8, no size given")
        << t(DataType::uint8) << "42 03 64 01 F5 A5 A5 A5" << DeviceValue(245);
    QTest::newRow("uint16, old bytes after its two")
        << t(DataType::uint16) << "4B 03 64 01 E8 03 A5 A5" << DeviceValue(1000);
    QTest::newRow("uint16, the frame cut to its bytes")
        << t(DataType::uint16) << "4B 03 64 01 E8 03" << DeviceValue(1000);
    QTest::newRow("boolean false, old bytes after it")
        << t(DataType::boolean) << "4F 03 64 01 00 A5 A5 A5" << DeviceValue(false);
    // With n = 0 a uint32 takes all four bytes, A5 included: 0xA5A5A5F5.
    QTest::newRow("uint32 takes all four")
        << t(DataType::uint32) << "43 03 64 01 F5 A5 A5 A5" << DeviceValue(0xA5A5A5F5u);
}

void TestConnection::readExpedited() {
    QFETCH(int, datatype);
    QFETCH(QString, answer);
    QFETCH(DeviceValue, value);
    connectLink();
    // One answer, received at once. The trace must then show the standard read followed by a
    // single full try.
    fake->recvSteps.push_back(FakeCanStep::frame(0x59F, hex(answer)));
    const DeviceValue got = link->getData(Descriptor(0x6403, 1, datatype));
    QVERIFY2(same(got, value), qPrintable(describe(got)));
    QCOMPARE(trace(*fake), QString::fromLatin1(standardRead) + QStringLiteral("; recv 1.000"));
    // A read answered on its first try logs nothing.
    QCOMPARE(newLog(), QString());
    QVERIFY(link->isConnected());
}

void TestConnection::foreignFramesDoNotEndATry() {
    connectLink();
    // The right identifier with a 29-bit frame, which an SDO answer never is.
    CanFrame extended;
    extended.id = 0x59F;
    extended.extended = true;
    extended.data = hex(QStringLiteral("60 00 00 00 00 00 00 00"));
    // Each passed-over frame comes 0.25 s into what is left of the try. The try keeps its
    // deadline, so the receives shrink from 1.000 to 0.750 to 0.500, and the frame of node 30
    // (0x59E), which comes at once, leaves the last 0.500 unchanged.
    fake->recvSteps = {
        FakeCanStep::frame(0x71F, {0x05}, 0.25), // heartbeat of the same node
        FakeCanStep::frame(extended, 0.25),      // right number, 29-bit identifier
        FakeCanStep::frame(0x59E, hex(QStringLiteral("43 03 64 01 00 00 80 3F"))), // another node
        answer("43 03 64 01 00 00 C8 42"),
    };
    QVERIFY(same(link->getData(floatInput1), DeviceValue(100.0)));
    QCOMPARE(trace(*fake), QString::fromLatin1(standardRead) +
                               QStringLiteral("; recv 1.000; recv 0.750; recv 0.500; recv 0.500"));
}

void TestConnection::answersOnlyFromOwnNode() {
    // Node 5: requests go on 0x605 and only answers on 0x585 count.
    link = std::make_unique<InterfaceCANOpen>(5, 4800, 250000, *m_log, fake, fake->timing());
    connectLink();
    // The first frame is on node 31's answer identifier and carries 1.0. It must be passed over so
    // that node 5's 100.0 is taken.
    fake->recvSteps = {answer("43 03 64 01 00 00 80 3F"),
                       FakeCanStep::frame(0x585, hex(QStringLiteral("43 03 64 01 00 00 C8 42")))};
    QVERIFY(same(link->getData(floatInput1), DeviceValue(100.0)));
    QCOMPARE(fake->sentFrames().at(0).id, 0x605u);
}

void TestConnection::receiveTries_data() {
    QTest::addColumn<QList<int>>(
        "script"); // 0 time-out, 1 CAN error, 2 answer, 3 answer after 1.5 s
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("recvs");
    QTest::addColumn<QString>("logged");

    // Two time-outs use up two full tries, and the answer is taken in the third.
    QTest::newRow("answer on the third try")
        << QList<int>{0, 0, 2} << true << "recv 1.000; recv 1.000; recv 1.000"
        << "";
    QTest::newRow("late answer, next try") << QList<int>{3} << true << "recv 1.000; recv 1.000"
                                           << "";
    // Nothing queued: five full 1 s tries, then `DeviceDidNotResponded`.
    QTest::newRow("five time-outs")
        << QList<int>{} << false << "recv 1.000; recv 1.000; recv 1.000; recv 1.000; recv 1.000"
        << "";
    // CAN read errors use up tries like time-outs do. Only the last one, "read error 2", is
    // logged.
    QTest::newRow("read errors, then time-outs")
        << QList<int>{1, 1} << false << "recv 1.000; recv 1.000; recv 1.000; recv 1.000; recv 1.000"
        << "read error 2";
    QTest::newRow("read error, then answer") << QList<int>{1, 2} << true << "recv 1.000; recv 1.000"
                                             << "";
    // Five read errors use up all five tries, so the answer queued sixth is never received.
    QTest::newRow("five read errors")
        << QList<int>{1, 1, 1, 1, 1, 2} << false
        << "recv 1.000; recv 1.000; recv 1.000; recv 1.000; recv 1.000"
        << "read error 5";
}

void TestConnection::receiveTries() {
    QFETCH(QList<int>, script);
    QFETCH(bool, answered);
    QFETCH(QString, recvs);
    QFETCH(QString, logged);
    connectLink();
    int errors = 0;
    for (int step : script) {
        switch (step) {
        case 0:
            fake->recvSteps.push_back(FakeCanStep::timeout());
            break;
        case 1:
            fake->recvSteps.push_back(
                FakeCanStep::canError("read error " + std::to_string(++errors)));
            break;
        case 2:
            fake->recvSteps.push_back(answer("43 03 64 01 00 00 C8 42"));
            break;
        case 3:
            fake->recvSteps.push_back(
                FakeCanStep::frame(0x59F, hex(QStringLiteral("43 03 64 01 00 00 C8 42")), 1.5));
            break;
        }
    }
    if (answered) {
        QVERIFY(same(link->getData(floatInput1), DeviceValue(100.0)));
    } else {
        const auto e = thrown<DeviceDidNotResponded>([&] { link->getData(floatInput1); });
        QVERIFY(e);
        QVERIFY(e->descriptor().sameEntry(floatInput1));
        // An error of a read carries no value.
        QVERIFY(e->value().isEmpty());
    }
    QCOMPARE(trace(*fake), QString::fromLatin1(standardRead) + QStringLiteral("; ") + recvs);
    const QString log = newLog();
    if (logged.isEmpty()) {
        QCOMPARE(log, QString());
    } else {
        // Only the last remembered error is logged.
        QVERIFY2(log.contains(logged), qPrintable(log));
        QCOMPARE(log.count(QStringLiteral("read error")), 2); // message and its traceback
        // The log names the error's type as well as its message.
        QVERIFY(log.contains(QStringLiteral("CanOperationError")));
    }
    QVERIFY(link->isConnected());
}

void TestConnection::sendTries_data() {
    QTest::addColumn<bool>("write");
    QTest::addColumn<int>("failures");
    QTest::addColumn<QString>("outcome");
    // Four failed sends leave the fifth try to go out and be answered. Five use up the request.
    QTest::newRow("read, four failures") << false << 4 << "value";
    // A read whose frame never went out ends as `RequestWasNotReceived`, without a value.
    QTest::newRow("read, five failures") << false << 5 << "RequestWasNotReceived";
    QTest::newRow("write, four failures") << true << 4 << "value";
    // A write whose five sends failed ends as `DeviceDidNotResponded` and keeps the value it tried
    // to write.
    QTest::newRow("write, five failures") << true << 5 << "DeviceDidNotResponded";
}

void TestConnection::sendTries() {
    QFETCH(bool, write);
    QFETCH(int, failures);
    QFETCH(QString, outcome);
    connectLink();
    // Send failures are queued first, so they take the first sends of the request in order.
    for (int i = 1; i <= failures; ++i)
        fake->sendSteps.push_back(FakeCanStep::canError("write error " + std::to_string(i)));
    fake->recvSteps.push_back(
        answer(write ? "60 24 32 01 00 00 00 00" : "43 03 64 01 00 00 C8 42"));

    const auto run = [&] {
        if (write)
            link->setData(errorCurrent1, DeviceValue(1000));
        else
            QVERIFY(same(link->getData(floatInput1), DeviceValue(100.0)));
    };
    if (outcome == QLatin1String("value")) {
        run();
        // The one answer is received after the one successful send.
        QCOMPARE(fake->count(FakeCanEvent::Kind::Recv), 1);
        QCOMPARE(newLog(), QString());
    } else {
        if (outcome == QLatin1String("RequestWasNotReceived")) {
            const auto e = thrown<RequestWasNotReceived>(run);
            QVERIFY(e);
            QVERIFY(e->value().isEmpty());
        } else {
            const auto e = thrown<DeviceDidNotResponded>(run);
            QVERIFY(e);
            QVERIFY(same(e->value(), DeviceValue(1000)));
        }
        QCOMPARE(fake->count(FakeCanEvent::Kind::Recv), 0);
        const QString log = newLog();
        // Only the fifth failure is logged, not the earlier ones.
        QVERIFY2(log.contains(QStringLiteral("write error 5")), qPrintable(log));
        QVERIFY(!log.contains(QStringLiteral("write error 4")));
    }
    // Every try pauses first, then sends with the write time-out.
    QCOMPARE(fake->count(FakeCanEvent::Kind::Send), 5);
    QCOMPARE(fake->count(FakeCanEvent::Kind::Sleep), 5);
    for (const FakeCanEvent& e : fake->events) {
        if (e.kind == FakeCanEvent::Kind::Sleep)
            QCOMPARE(e.seconds, 0.05);
        if (e.kind == FakeCanEvent::Kind::Send || e.kind == FakeCanEvent::Kind::Recv)
            QCOMPARE(e.seconds, 1.0);
    }
}

void TestConnection::refusedFramesAreSentAgain_data() {
    // The adapter's refusal of a frame (its BELL) that no answer follows is a failed send: the
    // frame goes again within the five tries of the request, which failed writes share. An
    // initiate request goes again after the pause; a segment request once an answer of this
    // device (learned from the initiate's, here at once) could have come, and no later for the
    // frames heard meanwhile (a heartbeat every 30 ms). Not a try's time-out either way, but
    // for the last copy, whose answer is awaited for a try before the request fails.
    QTest::addColumn<QString>("transfer");   // "read", "write" or "name"
    QTest::addColumn<int>("failedWrites");   // the first sends
    QTest::addColumn<QList<int>>("refused"); // the sends refused, counted from 1 with the failed
    QTest::addColumn<bool>("heartbeat");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("sends");
    QTest::addColumn<double>("took");
    // The pause before every send, 0.050 s in the traces.
    const double pause = SdoTiming::PAUSE_BEFORE_SEND;
    // The wait before a refused segment request goes again: the device's learned answer time (0
    // here), plus 0.1 s and the answer wait for a 4800 baud line.
    // `learnedTimesHoldAcrossTheReopen` builds the same sum with a learned 0.2 s.
    const double segmentWait = 0.1 + SdoTiming().answerWait(4800);
    // Every copy is refused at once, so only the five pauses pass before the last copy's answer is
    // awaited for a full try.
    const double lastWait = 5 * pause + SdoTiming::RESPONSE_TIMEOUT;
    const QList<int> all{1, 2, 3, 4, 5};
    // Two sends: the refused one and its copy, each after a pause, so 2 × 0.050 s and no wait for
    // an answer in between.
    QTest::newRow("read, refused once")
        << "read" << 0 << QList<int>{1} << false << "real 100.0" << 2 << 2 * pause;
    QTest::newRow("read, refused four times")
        << "read" << 0 << QList<int>{1, 2, 3, 4} << false << "real 100.0" << 5 << 5 * pause;
    QTest::newRow("read, refused five times")
        << "read" << 0 << all << false << "RequestWasNotReceived" << 5 << lastWait;
    QTest::newRow("read, refused five times, a heartbeat on the bus")
        << "read" << 0 << all << true << "RequestWasNotReceived" << 5 << lastWait;
    // The two failed writes count as sends 1 and 2, so refusing sends 3 to 5 uses up the request.
    QTest::newRow("read, two failed writes and three refusals")
        << "read" << 2 << QList<int>{3, 4, 5} << false << "RequestWasNotReceived" << 5 << lastWait;
    QTest::newRow("write, refused once")
        << "write" << 0 << QList<int>{1} << false << "written" << 2 << 2 * pause;
    QTest::newRow("write, refused once, a heartbeat on the bus")
        << "write" << 0 << QList<int>{1} << true << "written" << 2 << 2 * pause;
    QTest::newRow("write, refused five times")
        << "write" << 0 << all << false << "DeviceDidNotResponded" << 5 << lastWait;
    QTest::newRow("name, a segment request refused twice")
        << "name" << 0 << QList<int>{2, 3} << false << "text ABCDE" << 4
        << 2 * pause + 2 * segmentWait;
    QTest::newRow("name, a segment request refused, a heartbeat on the bus")
        << "name" << 0 << QList<int>{2} << true << "text ABCDE" << 3 << 2 * pause + segmentWait;
    // The name read's initiate is refused, then its copy is answered, and the first segment
    // request is refused once.
    QTest::newRow("name, the initiate and the segment request refused")
        << "name" << 0 << QList<int>{1, 3} << true << "text ABCDE" << 4
        << 3 * pause + pause + segmentWait; // the initiate's answer timed from its first copy
}

void TestConnection::refusedFramesAreSentAgain() {
    QFETCH(QString, transfer);
    QFETCH(int, failedWrites);
    QFETCH(QList<int>, refused);
    QFETCH(bool, heartbeat);
    QFETCH(QString, outcome);
    QFETCH(int, sends);
    QFETCH(double, took);
    connectLink();
    for (int i = 0; i < failedWrites; ++i)
        fake->sendSteps.push_back(FakeCanStep::canError("write error"));
    if (heartbeat) {
        // A heartbeat of node 31 every 30 ms for 12 s. These frames must not shorten or lengthen
        // any wait.
        for (int i = 1; i <= 400; ++i)
            fake->arriveAt(fake->now() + 0.03 * i, CanFrame{0x71F, false, false, false, {0x05}});
    }
    // Counts from the failed writes on, so the refused numbers in a row count every send of the
    // request.
    int sent = failedWrites;
    SegmentingDevice device{"ABCDE"};
    // Called for each frame the fake takes. It answers with a refusal when that send's number is
    // listed, otherwise the way the device would.
    fake->responder = [&](const CanFrame& frame) -> std::vector<FakeCanStep> {
        if (refused.contains(++sent))
            return {FakeCanStep::refused()};
        if (transfer == QLatin1String("name"))
            return device.answer(frame);
        return {answer(transfer == QLatin1String("read") ? "43 03 64 01 00 00 C8 42"
                                                         : "60 24 32 01 00 00 00 00")};
    };
    const double start = fake->now();
    QString got;
    try {
        if (transfer == QLatin1String("write")) {
            link->setData(errorCurrent1, DeviceValue(1000));
            got = QStringLiteral("written");
        } else {
            got = describe(
                link->getData(transfer == QLatin1String("name") ? deviceName : floatInput1));
        }
    } catch (const RequestWasNotReceived&) {
        got = QStringLiteral("RequestWasNotReceived");
    } catch (const DeviceDidNotResponded&) {
        got = QStringLiteral("DeviceDidNotResponded");
    } catch (const std::exception& e) {
        QFAIL(qPrintable(unexpectedError(e)));
    }
    QCOMPARE(got, outcome);
    QCOMPARE(fake->count(FakeCanEvent::Kind::Send), sends);
    const double elapsed = fake->now() - start;
    // Elapsed fake time must equal the row's sum of pauses and waits to within 1e-6 s.
    QVERIFY2(std::fabs(elapsed - took) < 1e-6, qPrintable(seconds(elapsed)));
    for (const CanFrame& f : fake->sentFrames())
        QVERIFY(f.data[0] != 0x80); // no transfer left at the device to abort
    // One error for a request every copy of which was refused.
    const QString log = newLog();
    // Only the failing outcomes log the refusal.
    if (outcome.endsWith(QLatin1String("Received")) || outcome.startsWith(QLatin1String("Device")))
        QCOMPARE(log.count(QStringLiteral("the adapter refused")), 2); // message and traceback
    else
        QCOMPARE(log, QString());
    QVERIFY(link->isConnected());
}

void TestConnection::answersAfterARefusalAreTaken_data() {
    // An adapter that refuses a frame which still reaches the device, or a late reply to one of
    // its own command lines taken for the refusal: the answer of either copy is taken when it
    // comes; an initiate request goes again after the pause, a segment request only once its
    // answer would have come (twice it would repeat its toggle).
    QTest::addColumn<QString>("transfer");
    QTest::addColumn<double>("after"); // the answer, after the refusal
    QTest::addColumn<int>("sends");
    // The longest time a segment request's answer is still taken before its copy goes: the answer
    // wait at 4800 baud plus one pause.
    const double segmentWait = SdoTiming().answerWait(4800) + SdoTiming::PAUSE_BEFORE_SEND;
    QTest::newRow("read, the answer at once") << "read" << 0.0 << 1;
    // The answer comes 0.04 s after the refusal, inside the 0.05 s pause, so no copy is sent.
    QTest::newRow("read, the answer within the pause") << "read" << 0.04 << 1;
    // At 0.9 s the copy has already gone after the pause, and the answer is taken for the request:
    // two sends, no error.
    QTest::newRow("read, the answer late in the try, after the second copy") << "read" << 0.9 << 2;
    QTest::newRow("write") << "write" << 0.0 << 1;
    // Two sends, the initiate and the one segment request, since the answer came at once.
    QTest::newRow("a segment request, the answer at once") << "name" << 0.0 << 2;
    QTest::newRow("a segment request, the answer late within its wait")
        << "name" << segmentWait - 0.01 << 2;
    // At 0.5 s, past its wait, the segment request goes again, a third send. The early answer is
    // still the one taken.
    QTest::newRow("a segment request, the answer after its wait") << "name" << 0.5 << 3;
}

void TestConnection::answersAfterARefusalAreTaken() {
    QFETCH(QString, transfer);
    QFETCH(double, after);
    QFETCH(int, sends);
    connectLink();
    if (transfer == QLatin1String("name"))
        fake->recvSteps.push_back(answer("41 08 10 00 05 00 00 00"));
    fake->recvSteps.push_back(FakeCanStep::refused());
    // In order: read 100.0, a write confirmation of 0x3224:1, and a segment whose header 0x03 (n =
    // 1, end bit) announces six bytes, cut to the five the size gives.
    const char* const answers[] = {"43 03 64 01 00 00 C8 42", "60 24 32 01 00 00 00 00",
                                   "03 41 42 43 44 45 00 00"};
    const int which = transfer == QLatin1String("read")    ? 0
                      : transfer == QLatin1String("write") ? 1
                                                           : 2;
    fake->recvSteps.push_back(FakeCanStep::frame(0x59F, hex(QLatin1String(answers[which])), after));
    QString got;
    if (transfer == QLatin1String("write")) {
        link->setData(errorCurrent1, DeviceValue(1000));
        got = QStringLiteral("written");
    } else {
        got = describe(link->getData(transfer == QLatin1String("name") ? deviceName : floatInput1));
    }
    const QString outcomes[] = {"real 100.0", "written", "text ABCDE"};
    QCOMPARE(got, outcomes[which]);
    QCOMPARE(fake->count(FakeCanEvent::Kind::Send), sends);
    QCOMPARE(newLog(), QString());
}

void TestConnection::strayBellsAndASlowDevice_data() {
    // An adapter that sends a BELL for every frame it passes on, and a device that answers
    // late, anywhere inside a try. The first request goes again after the pause while no
    // answer has come, and its answer is awaited for a try after the last copy; that answer,
    // come though every copy was refused, gives the BELLs away: each request after it reaches
    // the device once, its answer awaited.
    QTest::addColumn<double>("latency");
    QTest::addColumn<int>("firstSends");
    QTest::newRow("in 0.01 s") << 0.01 << 1;
    QTest::newRow("in 0.12 s") << 0.12 << 3;
    QTest::newRow("in 0.9 s") << 0.9 << 5;
}

void TestConnection::strayBellsAndASlowDevice() {
    QFETCH(double, latency);
    QFETCH(int, firstSends);
    connectLink();
    QByteArray reading = "43 03 64 01 00 00 C8 42"; // 100.0
    fake->responder = [&](const CanFrame& frame) -> std::vector<FakeCanStep> {
        // Initiate upload requests (0x40) get the read's answer. Any other frame gets the
        // confirmation of 0x3224:1.
        CanFrame reply{0x59F, false, false, false, hex(QLatin1String(reading))};
        if (frame.data[0] != 0x40)
            reply.data = hex(QStringLiteral("60 24 32 01 00 00 00 00"));
        // The answer is scheduled on the fake clock after `latency`, while the adapter's refusal
        // is reported at once.
        fake->arriveAt(fake->now() + latency, reply);
        return {FakeCanStep::refused()};
    };
    QCOMPARE(readText(*link, floatInput1), QStringLiteral("real 100.0"));
    // 0.01 s is inside the pause, so one send. 0.12 s is after two more pauses, three sends. 0.9 s
    // is after the fifth copy.
    QCOMPARE(fake->count(FakeCanEvent::Kind::Send), firstSends);

    // The copies' answers still on their way hold the old value: none is taken for the next
    // read of the entry.
    reading = "43 03 64 01 00 00 48 42"; // 50.0
    // Three rounds of a read and a write, each sent once. Any late copy of the 100.0 answer still
    // arriving must not be taken for the 50.0 read.
    for (int i = 0; i < 3; ++i) {
        fake->clearEvents();
        QCOMPARE(readText(*link, floatInput1), QStringLiteral("real 50.0"));
        QCOMPARE(fake->count(FakeCanEvent::Kind::Send), 1);
        fake->clearEvents();
        QCOMPARE(writeText(*link, errorCurrent1, DeviceValue(1000)), QStringLiteral("written"));
        QCOMPARE(fake->count(FakeCanEvent::Kind::Send), 1);
    }
    QCOMPARE(newLog(), QString());
    QVERIFY(link->isConnected());
}

void TestConnection::segmentRequestsOfUnknownFateAreAwaited_data() {
    // A BELL after the adapter acknowledged a segment request leaves its fate open: the link
    // waits a try for the answer, which comes late, and the request reaches the device once.
    QTest::addColumn<double>("latency");
    QTest::newRow("answered in 0.5 s") << 0.5;
    QTest::newRow("answered in 0.95 s") << 0.95;
}

void TestConnection::segmentRequestsOfUnknownFateAreAwaited() {
    QFETCH(double, latency);
    connectLink();
    // 19 bytes: segments of 7, 7 and 5, each requested once.
    SegmentingDevice device{"ABCDEFGHIJKLMNOPQRS"};
    fake->responder = [&](const CanFrame& frame) -> std::vector<FakeCanStep> {
        std::vector<FakeCanStep> answers = device.answer(frame);
        // The initiate is answered at once. Each segment answer is delayed by `latency`, and the
        // adapter reports a refusal after its acknowledgement.
        if (frame.data[0] == 0x40)
            return answers;
        fake->arriveAt(fake->now() + latency, answers.front().received);
        return {FakeCanStep::refusedAfterAcknowledgement()};
    };
    QCOMPARE(readText(*link, deviceName), QStringLiteral("text ABCDEFGHIJKLMNOPQRS"));
    // The initiate and three segment requests, none sent twice.
    QCOMPARE(fake->count(FakeCanEvent::Kind::Send), 1 + 3);
    QCOMPARE(newLog(), QString());
}

void TestConnection::aToggleAbortAfterACopyBeginsTheUploadAgain() {
    // A segment request the adapter refused reached the device all the same, its answer later
    // than the wait: the copy goes, the first request's answer is taken for it, and the device
    // aborts the copy for its toggle while the next segment is awaited. That abort is the
    // copy's answer: the upload the device ended is begun again.
    connectLink();
    SegmentingDevice device{"ABCDEFGHIJ"};
    int sends = 0;
    fake->responder = [&](const CanFrame& frame) -> std::vector<FakeCanStep> {
        // The device's sends counted from 1. The first is the initiate, answered at once by the
        // default branch.
        switch (++sends) {
        case 2: // the first segment request: refused, answered late
            fake->arriveAt(fake->now() + 0.3, device.answer(frame).front().received);
            return {FakeCanStep::refused()};
        case 3: // its copy, aborted for its toggle
            fake->arriveAt(fake->now() + 0.2,
                           CanFrame{0x59F, false, false, false,
                                    hex(QStringLiteral("80 08 10 00 00 00 03 05"))});
            return {};
        case 4: // the next segment request: no upload at the device any more
            return {};
        default:
            return device.answer(frame);
        }
    };
    QCOMPARE(readText(*link, deviceName), QStringLiteral("text ABCDEFGHIJ"));
    // 7 = initiate, refused segment request, its copy, the next segment request, and then the new
    // initiate and the two segments of 10 bytes.
    QCOMPARE(sends, 7); // the upload once more: its initiate and two segments
    QVERIFY(link->isConnected());
}

void TestConnection::confirmationsOfCopiesConfirmNoLaterWrite_data() {
    // A write went three times (its BELLs stray, the device answering in 0.12 s) and its first
    // confirmation was taken; the next write of the entry goes only once the copies'
    // confirmations are in, so that none of them confirms it.
    QTest::addColumn<bool>("lost"); // the second write never reaches the device
    QTest::addColumn<QString>("outcome");
    QTest::newRow("the second write lost") << true << "DeviceDidNotResponded";
    QTest::newRow("the second write confirmed") << false << "written";
}

void TestConnection::confirmationsOfCopiesConfirmNoLaterWrite() {
    QFETCH(bool, lost);
    QFETCH(QString, outcome);
    connectLink();
    int sends = 0;
    double secondSentAt = -1;
    const CanFrame confirmation{0x59F, false, false, false,
                                hex(QStringLiteral("60 24 32 01 00 00 00 00"))};
    fake->responder = [&](const CanFrame& frame) -> std::vector<FakeCanStep> {
        // Byte 4 of the first write is E8, the low byte of 1000. The second write, of 1200 =
        // 0x04B0, has B0 there.
        if (frame.data[4] == 0xE8) { // 1000: the first write
            ++sends;
            // Each copy's confirmation comes 0.12 s after that copy. The first is taken, and the
            // others arrive 0.05 and 0.1 s later.
            fake->arriveAt(fake->now() + 0.12, confirmation);
            return {FakeCanStep::refused()};
        }
        secondSentAt = fake->now();
        if (!lost)
            return {FakeCanStep::frame(confirmation, 0.01)};
        return {};
    };
    QCOMPARE(writeText(*link, errorCurrent1, DeviceValue(1000)), QStringLiteral("written"));
    QCOMPARE(sends, 3);
    const double firstDone = fake->now();
    QString got = QStringLiteral("written");
    try {
        link->setData(errorCurrent1, DeviceValue(1200));
    } catch (const DeviceDidNotResponded&) {
        got = QStringLiteral("DeviceDidNotResponded");
    } catch (const std::exception& e) {
        got = text(e);
    }
    QCOMPARE(got, outcome);
    // The copies' confirmations came 0.05 and 0.1 s after the first.
    QVERIFY2(secondSentAt >= firstDone + 0.1 - 1e-9, qPrintable(seconds(secondSentAt - firstDone)));
}

void TestConnection::requestsEndWithinTheirBound_data() {
    // Refused or not, a request ends within its five tries of the pause and the wait: failed
    // writes, refusals and the receive tries after them all count against it.
    QTest::addColumn<int>("writeTimeouts"); // the first sends' writes never end
    QTest::addColumn<int>("refusals");      // the sends after them are refused
    QTest::addColumn<bool>("heartbeat");
    QTest::addColumn<int>("sends");
    // Silent device: one send, then five full tries.
    QTest::newRow("silent") << 0 << 0 << false << 1;
    // The writes that never end use up four tries. The fifth send goes, and its silence ends the
    // request.
    QTest::newRow("four writes that never end, then silent") << 4 << 0 << false << 5;
    QTest::newRow("refused four times, then silent") << 0 << 4 << false << 5;
    QTest::newRow("refused four times, then silent, a heartbeat on the bus") << 0 << 4 << true << 5;
    QTest::newRow("two writes that never end, refused twice, then silent") << 2 << 2 << true << 5;
}

void TestConnection::requestsEndWithinTheirBound() {
    QFETCH(int, writeTimeouts);
    QFETCH(int, refusals);
    QFETCH(bool, heartbeat);
    QFETCH(int, sends);
    connectLink();
    for (int i = 0; i < writeTimeouts; ++i)
        fake->sendSteps.push_back(FakeCanStep::timeout());
    if (heartbeat) {
        for (int i = 1; i <= 400; ++i)
            fake->arriveAt(fake->now() + 0.03 * i, CanFrame{0x71F, false, false, false, {0x05}});
    }
    int taken = 0;
    // The first `refusals` frames the fake takes are refused. After that the device is silent.
    fake->responder = [&](const CanFrame&) -> std::vector<FakeCanStep> {
        if (++taken <= refusals)
            return {FakeCanStep::refused()};
        return {};
    };
    const double start = fake->now();
    const auto e = thrown<DeviceDidNotResponded>([&] { link->getData(floatInput1); });
    QVERIFY(e);
    const double elapsed = fake->now() - start;
    // However the tries were spent, the request ends within `requestBound()`.
    QVERIFY2(elapsed <= SdoTiming().requestBound() + 1e-9, qPrintable(seconds(elapsed)));
    QCOMPARE(fake->count(FakeCanEvent::Kind::Send), sends);
    QVERIFY(link->isConnected());
}

void TestConnection::cutWhileRetried_data() {
    // The cut comes while a request is being tried again: nothing more is sent.
    QTest::addColumn<QString>("transfer");
    QTest::addColumn<QString>("retry"); // why the frame goes again
    QTest::addColumn<int>("sends");
    QTest::newRow("a read, cut as its frame is refused") << "read"
                                                         << "refused" << 1;
    QTest::newRow("a read, cut in the pause after a failed write") << "read"
                                                                   << "failed" << 1;
    QTest::newRow("a write, cut as its frame is refused") << "write"
                                                          << "refused" << 1;
    QTest::newRow("a segment request, cut as its frame is refused") << "name"
                                                                    << "refused" << 2;
}

void TestConnection::cutWhileRetried() {
    QFETCH(QString, transfer);
    QFETCH(QString, retry);
    QFETCH(int, sends);
    // Read by the link between steps once `setCut` hands it over. It is set from the sleep hook or
    // the responder.
    std::atomic<bool> cut{false};
    SdoTiming timing = fake->timing();
    int pauses = 0;
    const auto sleep = timing.sleep;
    // Wraps the fake sleep to count pauses. The first is before the failed send and the second
    // before its retry, so the cut comes in the pause after the failed write.
    timing.sleep = [&, sleep](double s) {
        sleep(s);
        // The pause before the second try of the failed write's request.
        if (retry == QLatin1String("failed") && ++pauses == 2)
            cut = true;
    };
    // Replaces the link from `init` so that it runs with the wrapped sleep.
    link = std::make_unique<InterfaceCANOpen>(31, 4800, 250000, *m_log, fake, timing);
    link->setCut(&cut);
    connectLink();
    if (retry == QLatin1String("failed"))
        fake->sendSteps.push_back(FakeCanStep::canError("write error"));
    SegmentingDevice device{"ABCDE"};
    int sent = 0;
    fake->responder = [&](const CanFrame& frame) -> std::vector<FakeCanStep> {
        // The `sends`-th frame is refused and the cut set in the same step, so the refused copy is
        // never sent again.
        if (++sent == sends && retry == QLatin1String("refused")) {
            cut = true;
            return {FakeCanStep::refused()};
        }
        return device.answer(frame);
    };
    QString got;
    try {
        if (transfer == QLatin1String("write"))
            link->setData(errorCurrent1, DeviceValue(1000));
        else
            link->getData(transfer == QLatin1String("name") ? deviceName : floatInput1);
        got = QStringLiteral("done");
    } catch (const RequestWasNotReceived&) {
        got = QStringLiteral("RequestWasNotReceived");
    } catch (const DeviceDidNotResponded&) {
        got = QStringLiteral("DeviceDidNotResponded");
    } catch (const std::exception& e) {
        QFAIL(qPrintable(unexpectedError(e)));
    }
    // After a cut, a write ends as `DeviceDidNotResponded` and a read as `RequestWasNotReceived`.
    QCOMPARE(got, transfer == QLatin1String("write") ? QStringLiteral("DeviceDidNotResponded")
                                                     : QStringLiteral("RequestWasNotReceived"));
    QCOMPARE(fake->count(FakeCanEvent::Kind::Send), sends);
    QVERIFY(link->isConnected());
}

void TestConnection::nothingOlderThanARequestAnswersIt_data() {
    // An adapter that repeats each answer late: the repeat lands in the pause before the next
    // request, and the link has passed it over by the time that request goes out.
    QTest::addColumn<QString>("transfer");
    QTest::addColumn<double>("late"); // the repeat, after its answer
    QTest::addColumn<QString>("outcome");
    // The confirmation of the first write is repeated 0.03 s later, inside the pause before the
    // second write. The second write gets no answer of its own and must fail rather than take the
    // repeat.
    QTest::newRow("a write lost on the bus after a write of the same entry")
        << "write twice" << 0.03 << "DeviceDidNotResponded";
    // Its first write fails; the repeat lands after it, in the pause before the retry.
    QTest::newRow("a write lost on the bus after a failed first try")
        << "write twice, the first try failing" << 0.07 << "DeviceDidNotResponded";
    // The second read is answered 101.0 ("CA 42"). Its result must not be the repeated 100.0 of
    // the first.
    QTest::newRow("a read after a read of the same entry")
        << "read twice" << 0.03 << "real 100.0, real 101.0";
    QTest::newRow("a segment repeated in the pause before the next of its toggle")
        << "name" << 0.08 << "text ZELK-02QX-SN0012345678AB";
}

void TestConnection::nothingOlderThanARequestAnswersIt() {
    QFETCH(QString, transfer);
    QFETCH(double, late);
    QFETCH(QString, outcome);
    connectLink();
    int requests = 0;
    SegmentingDevice device{"ZELK-02QX-SN0012345678AB"};
    fake->responder = [&](const CanFrame& sent) -> std::vector<FakeCanStep> {
        ++requests;
        std::vector<FakeCanStep> answers;
        if (transfer == QLatin1String("name"))
            answers = device.answer(sent);
        else if (transfer.startsWith(QLatin1String("write twice")) && requests == 1)
            answers = {answer("60 24 32 01 00 00 00 00")};
        else if (transfer == QLatin1String("read twice"))
            answers = {
                answer(requests == 1 ? "43 03 64 01 00 00 C8 42" : "43 03 64 01 00 00 CA 42")};
        // Each answer is delivered once now, through the return, and once more `late` seconds
        // later as the repeat.
        for (const FakeCanStep& a : answers)
            fake->arriveAt(fake->now() + late, a.received);
        return answers;
    };
    QString got;
    try {
        if (transfer.startsWith(QLatin1String("write twice"))) {
            link->setData(errorCurrent1, DeviceValue(1000));
            if (transfer.endsWith(QLatin1String("failing")))
                fake->sendSteps.push_back(FakeCanStep::canError("write error"));
            link->setData(errorCurrent1, DeviceValue(1001));
            got = QStringLiteral("written");
        } else if (transfer == QLatin1String("read twice")) {
            got = describe(link->getData(floatInput1));
            got += QStringLiteral(", ") + describe(link->getData(floatInput1));
        } else {
            got = describe(link->getData(deviceName));
        }
    } catch (const DeviceDidNotResponded&) {
        got = QStringLiteral("DeviceDidNotResponded");
    } catch (const std::exception& e) {
        QFAIL(qPrintable(unexpectedError(e)));
    }
    QCOMPARE(got, outcome);
    // Once before every frame sent.
    QCOMPARE(fake->discards, fake->count(FakeCanEvent::Kind::Send));
}

void TestConnection::otherFailuresPassThrough() {
    connectLink();
    // A failure that is not a CAN error goes straight to the caller: one send, no retry, nothing
    // logged, and the link stays connected.
    fake->sendSteps.push_back(FakeCanStep::otherError("broken send"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, link->getData(floatInput1));
    QCOMPARE(fake->count(FakeCanEvent::Kind::Send), 1);

    fake->clearEvents();
    // The same holds for a receive.
    fake->recvSteps.push_back(FakeCanStep::otherError("broken recv"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, link->setData(errorCurrent1, DeviceValue(1)));
    QCOMPARE(fake->count(FakeCanEvent::Kind::Recv), 1);
    QCOMPARE(newLog(), QString());
    QVERIFY(link->isConnected());
}

void TestConnection::segmentedRead_data() {
    QTest::addColumn<quint32>("size");
    QTest::addColumn<int>("datatype");
    QTest::addColumn<QString>("requests");  // first bytes of the segment requests
    // The first byte of each segment request in order, toggling 60, 70, 60. An empty value means a
    // decoding error is expected.
    QTest::addColumn<DeviceValue>("value"); // empty: decoding error

    const int str = dataTypeCode(DataType::string);
    // A size of 0 gives an empty text with no segment request. A number or truth value cannot be
    // made from zero bytes and fails.
    QTest::newRow("size 0, text") << 0u << str << "" << DeviceValue(QString());
    QTest::newRow("size 0, number") << 0u << dataTypeCode(DataType::uint32) << "" << DeviceValue();
    QTest::newRow("size 0, truth value")
        << 0u << dataTypeCode(DataType::boolean) << "" << DeviceValue();
    QTest::newRow("size 7") << 7u << str << "60" << DeviceValue(QStringLiteral("ABCDEFG"));
    // Eight bytes take two segments, so the second request carries the toggle (0x70), and the text
    // is cut to eight of the fourteen letters sent.
    QTest::newRow("size 8") << 8u << str << "60 70" << DeviceValue(QStringLiteral("ABCDEFGH"));
    QTest::newRow("size 10") << 10u << str << "60 70" << DeviceValue(QStringLiteral("ABCDEFGHIJ"));
    QTest::newRow("size 15") << 15u << str << "60 70 60"
                             << DeviceValue(QStringLiteral("ABCDEFGHIJKLMNO"));
    // Four segmented bytes read as a uint32 low byte first: "ABCD" is 0x44434241.
    QTest::newRow("size 4, number")
        << 4u << dataTypeCode(DataType::uint32) << "60" << DeviceValue(0x44434241u);
}

void TestConnection::segmentedRead() {
    QFETCH(quint32, size);
    QFETCH(int, datatype);
    QFETCH(QString, requests);
    QFETCH(DeviceValue, value);
    connectLink();
    // A device that announces the size and then sends the alphabet, seven letters a segment.
    int segment = 0;
    fake->responder = [&](const CanFrame& sent) -> std::vector<FakeCanStep> {
        if (sent.data[0] == 0x40) {
            Bytes a = hex(QStringLiteral("41 08 10 00"));
            for (int i = 0; i < 4; ++i)
                a.push_back(std::uint8_t(size >> (8 * i)));
            return {FakeCanStep::frame(0x59F, a)};
        }
        // The header carries only the request's toggle: n = 0 and no end bit. The announced size
        // alone must end the upload.
        Bytes s{std::uint8_t(sent.data[0] & 0x10)}; // the toggle of the request
        // The letters go on across segments: segment 0 sends A to G, segment 1 H to N.
        for (int i = 0; i < 7; ++i)
            s.push_back(std::uint8_t('A' + segment * 7 + i));
        ++segment;
        return {FakeCanStep::frame(0x59F, s)};
    };
    const Descriptor d(0x1008, 0, datatype);
    if (value.isEmpty()) {
        const auto e = thrown<ValueDecodingError>([&] { link->getData(d); });
        QVERIFY(e);
        QVERIFY(e->descriptor().sameEntry(d));
        QVERIFY(text(*e).contains(QStringLiteral("0x1008:0")));
    } else {
        const DeviceValue got = link->getData(d);
        QVERIFY2(same(got, value), qPrintable(describe(got)));
    }
    QStringList firstBytes;
    const auto frames = fake->sentFrames();
    // Every segment request after the initiate has seven zero bytes after its command byte.
    for (size_t i = 1; i < frames.size(); ++i) {
        QCOMPARE(hexText(Bytes(frames[i].data.begin() + 1, frames[i].data.end())),
                 QStringLiteral("00 00 00 00 00 00 00"));
        firstBytes << hexText({frames[i].data[0]});
    }
    QCOMPARE(firstBytes.join(u' '), requests);
}

void TestConnection::segmentedReadExactFrames() {
    connectLink();
    // Size 10, then seven bytes, then a last segment (0x11: toggle 1, n = 0, end bit) whose seven
    // bytes are cut to the three the size leaves.
    fake->recvSteps = {answer("41 08 10 00 0A 00 00 00"), answer("00 44 65 76 69 63 65 20"),
                       answer("11 5A 45 4C 4B 00 00 00")};
    QVERIFY(same(link->getData(deviceName), DeviceValue(QStringLiteral("Device ZEL"))));
    QCOMPARE(trace(*fake),
             QStringLiteral("sleep 0.050; send 61F [40 08 10 00 00 00 00 00] 1.000; recv 1.000; "
                            "sleep 0.050; send 61F [60 00 00 00 00 00 00 00] 1.000; recv 1.000; "
                            "sleep 0.050; send 61F [70 00 00 00 00 00 00 00] 1.000; recv 1.000"));
}

void TestConnection::segmentsTakeWhatTheyAnnounce_data() {
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("perSegment");
    QTest::addColumn<bool>("sized");
    QTest::addColumn<int>("endAfter");
    QTest::addColumn<bool>("cutLast");
    QTest::addColumn<bool>("lastBit");
    QTest::addColumn<QString>("outcome"); // the text read, or the reason of the failure
    QTest::addColumn<int>("segments");    // segment requests sent

    const QByteArray name = "ZELK-02QX";
    const QByteArray name24 = "ZELK-02QX-SN0012345678AB";
    const QByteArray long256(256, 'z');
    // Nine bytes at seven a segment take two segment requests.
    QTest::newRow("seven bytes a segment")
        << name << 7 << true << -1 << false << true << QString(name) << 2;
    QTest::newRow("five bytes a segment, each with its n")
        << name << 5 << true << -1 << false << true << QString(name) << 2;
    // 24 bytes at three a segment take 24 / 3 = 8 requests.
    QTest::newRow("three bytes a segment of 24")
        << name24 << 3 << true << -1 << false << true << QString(name24) << 8;
    QTest::newRow("one byte a segment")
        << QByteArray("QX") << 1 << true << -1 << false << true << QStringLiteral("QX") << 2;
    // The device sets its end bit after 9 of the 24 announced bytes, which is a decoding error
    // naming both counts.
    QTest::newRow("the device's end after 9 of 24") << name24 << 7 << true << 9 << false << true
                                                    << QStringLiteral("получено 9 байт из 24") << 2;
    // Without a size the end bit alone ends the upload: 24 bytes in ceil(24 / 7) = 4 segments.
    QTest::newRow("no size, seven bytes a segment")
        << name24 << 7 << false << -1 << false << true << QString(name24) << 4;
    QTest::newRow("no size, five bytes a segment")
        << name << 5 << false << -1 << false << true << QString(name) << 2;
    // No size and no data: one empty last segment gives an empty text.
    QTest::newRow("no size, nothing to send")
        << QByteArray() << 7 << false << -1 << false << true << QString() << 1;
    // 256 bytes in 37 segments (36 × 7 + 4) fit the bound.
    QTest::newRow("no size, 256 bytes")
        << long256 << 7 << false << -1 << false << true << QString(long256) << 37;
    // The segment beyond the bound is the device's last: nothing is left to abort.
    QTest::newRow("no size, more than 256 bytes")
        << QByteArray(257, 'z') << 7 << false << -1 << false << true
        << QStringLiteral("получено 257 байт, больше допустимого") << 37;
    // After 37 full segments 259 bytes are in, over the bound while the device still has more, so
    // the upload is aborted.
    QTest::newRow("no size, more than 256 bytes and more to come")
        << QByteArray(270, 'z') << 7 << false << -1 << false << true
        << QStringLiteral("получено 259 байт, больше допустимого") << 37;
    QTest::newRow("the last segment cut to the two bytes that complete the size")
        << name << 7 << true << -1 << true << true << QString(name) << 2;
    QTest::newRow("the last segment cut to three bytes, of 24")
        << name24 << 7 << true << -1 << true << true << QString(name24) << 4;
    // Without a size the end bit says that the cut frame is the last.
    QTest::newRow("no size, the last segment cut")
        << name << 7 << false << -1 << true << true << QString(name) << 2;
    // Ten bytes at three a segment: the fourth and last carries one byte in a frame cut to it.
    QTest::newRow("no size, the last segment cut to one byte")
        << QByteArray("ZELK-02QX-") << 3 << false << -1 << true << true
        << QStringLiteral("ZELK-02QX-") << 4;
    // The end bit is never set, so the size alone ends the upload.
    QTest::newRow("a device that never sets the last bit: the size ends it")
        << name << 5 << true << -1 << false << false << QString(name) << 2;
}

void TestConnection::segmentsTakeWhatTheyAnnounce() {
    QFETCH(QByteArray, sent);
    QFETCH(int, perSegment);
    QFETCH(bool, sized);
    QFETCH(int, endAfter);
    QFETCH(bool, cutLast);
    QFETCH(bool, lastBit);
    QFETCH(QString, outcome);
    QFETCH(int, segments);
    connectLink();
    // Each row runs twice, with zero and with A5 padding, so padding bytes never reach the text.
    for (const quint8 padding : {quint8(0x00), quint8(0xA5)}) {
        fake->clearEvents();
        // Aggregate order: text, perSegment, sized, endAfter, cutLast, lastBit, padding.
        SegmentingDevice device{sent, perSegment, sized, endAfter, cutLast, lastBit, padding};
        fake->responder = [&](const CanFrame& sent) { return device.answer(sent); };
        QString got;
        try {
            got = link->getData(deviceName).toText();
        } catch (const DeviceDidNotResponded&) {
            got = QStringLiteral("DeviceDidNotResponded");
        } catch (const ValueDecodingError& e) {
            // Keeps only the reason after the type, so a row states what went wrong, not the whole
            // message.
            got = text(e).section(QStringLiteral("(string): "), 1);
        } catch (const std::exception& e) {
            QFAIL(qPrintable(unexpectedError(e)));
        }
        QCOMPARE(got, outcome);
        // Too long: the upload is ended at the device, unless the device ended it.
        const bool aborted = outcome.endsWith(QStringLiteral("больше допустимого")) &&
                             (sized || device.offset < sent.size());
        QCOMPARE(fake->count(FakeCanEvent::Kind::Send), 1 + segments + int(aborted));
        if (aborted) {
            // The abort names 0x1008:0 and code 0x05040005, "Out of memory" in the table, read low
            // byte first from "05 00 04 05".
            QCOMPARE(hexText(fake->sentFrames().back().data),
                     QStringLiteral("80 08 10 00 05 00 04 05"));
            QVERIFY(newLog().contains(QStringLiteral("Передача прервана")));
        } else {
            QCOMPARE(newLog(), QString());
        }
    }
}

void TestConnection::cutLastSegmentBeyondTheSize() {
    // A size one byte short of the name: the cut last segment holds two bytes where one remains
    // and is taken and cut to the size, as a whole segment is.
    connectLink();
    SegmentingDevice device{"ZELK-02QX", 7, true, -1, true};
    // The device announces 8 of its 9 bytes, so the cut last segment's two bytes are cut to the
    // one the size leaves.
    device.announced = 8;
    fake->responder = [&](const CanFrame& sent) { return device.answer(sent); };
    QCOMPARE(describe(link->getData(deviceName)), QStringLiteral("text ZELK-02Q"));
    // The initiate and two segment requests.
    QCOMPARE(fake->count(FakeCanEvent::Kind::Send), 3);
    QCOMPARE(newLog(), QString());
}

void TestConnection::uploadSizeBound_data() {
    QTest::addColumn<quint32>("size");
    QTest::addColumn<bool>("taken");
    // Since the bound is taken and one more byte is not, while 256 is taken and 257 is not, the
    // bound is 256 bytes.
    QTest::newRow("the bound") << InterfaceCANOpen::MAX_UPLOAD_SIZE << true;
    QTest::newRow("one byte more") << InterfaceCANOpen::MAX_UPLOAD_SIZE + 1 << false;
    QTest::newRow("256 bytes") << 256u << true;
    QTest::newRow("257 bytes") << 257u << false;
    QTest::newRow("4096 bytes") << 4096u << false;
    // About a year of segments on the adapter line.
    QTest::newRow("2^32 - 1") << 0xFFFFFFFFu << false;
}

void TestConnection::uploadSizeBound() {
    QFETCH(quint32, size);
    QFETCH(bool, taken);
    connectLink();
    // A device that announces the size and then sends letters, seven a segment, as many as the
    // bound takes.
    int segment = 0;
    fake->responder = [&](const CanFrame& sent) -> std::vector<FakeCanStep> {
        if (sent.data[0] == 0x40) {
            Bytes a = hex(QStringLiteral("41 08 10 00"));
            for (int i = 0; i < 4; ++i)
                a.push_back(std::uint8_t(size >> (8 * i)));
            return {FakeCanStep::frame(0x59F, a)};
        }
        // The device stops answering once it has sent as many letters as the bound takes.
        if (segment * 7 >= int(InterfaceCANOpen::MAX_UPLOAD_SIZE))
            return {};
        // The whole segment holds one letter, changing each segment. Byte 0 is then set to the
        // header.
        Bytes s(8, std::uint8_t('A' + segment % 26));
        s[0] = std::uint8_t(sent.data[0] & 0x10);
        ++segment;
        return {FakeCanStep::frame(0x59F, s)};
    };
    if (taken) {
        QString expected;
        for (quint32 i = 0; i < size; ++i)
            expected += QChar(u'A' + int(i / 7 % 26));
        QVERIFY(same(link->getData(deviceName), DeviceValue(expected)));
        // One initiate and ceil(size / 7) segment requests: 256 bytes give 1 + 37 = 38 sends.
        QCOMPARE(fake->count(FakeCanEvent::Kind::Send), 1 + int((size + 6) / 7));
    } else {
        const auto e = thrown<ValueDecodingError>([&] { link->getData(deviceName); });
        QVERIFY(e);
        QVERIFY(e->descriptor().sameEntry(deviceName));
        // The message names the refused size.
        QVERIFY2(text(*e).contains(QString::number(size)), e->what());
        // Refused before the first segment, and ended at the device.
        QCOMPARE(fake->count(FakeCanEvent::Kind::Send), 2);
        QCOMPARE(hexText(fake->sentFrames().back().data),
                 QStringLiteral("80 08 10 00 05 00 04 05"));
        QVERIFY(newLog().contains(QStringLiteral("данных больше допустимого")));
    }
    QCOMPARE(newLog(), QString());
    QVERIFY(link->isConnected());
}

void TestConnection::answersAboutOtherEntriesArePassedOver_data() {
    // Each answer arrives 0.25 s after the one before; only those about the entry in flight
    // (segment answers name none) are taken.
    QTest::addColumn<bool>("write"); // 0x3224:1 = 1000; else a read of 0x6403:1 or 0x1008:0
    QTest::addColumn<bool>("name");  // the read is of the segmented device name
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("outcome"); // the value read, "written" or the error
    QTest::addColumn<QString>("recvs");

    const QString reading = QStringLiteral("real 100.0");
    const QString readAnswer = QStringLiteral("43 03 64 01 00 00 C8 42");
    const QString rebootConfirmation = QStringLiteral("60 01 20 0A 00 00 00 00");
    const QString twoTries = QStringLiteral("recv 1.000; recv 0.750");
    // The confirmation of the reboot word 0x2001:10 arriving during a read of 0x6403:1.
    QTest::newRow("read, late confirmation of the reboot word")
        << false << false << QStringList{rebootConfirmation, readAnswer} << reading << twoTries;
    QTest::newRow("read, upload answer of another entry")
        << false << false << QStringList{"43 00 20 01 05 00 00 00", readAnswer} << reading
        << twoTries;
    QTest::newRow("read, size of another entry")
        << false << false << QStringList{"41 08 10 00 0A 00 00 00", readAnswer} << reading
        << twoTries;
    QTest::newRow("read, abort about another entry")
        << false << false << QStringList{"80 01 20 0A 00 00 02 06", readAnswer} << reading
        << twoTries;
    QTest::newRow("read, another sub-index")
        << false << false << QStringList{"43 03 64 02 00 00 80 3F", readAnswer} << reading
        << twoTries;
    // Index 0x6503 shares the low byte "03" with 0x6403 and must still be told apart.
    QTest::newRow("read, another object, same low byte")
        << false << false << QStringList{"43 03 65 01 00 00 80 3F", readAnswer} << reading
        << twoTries;
    // Index 0x6402 shares the high byte "64".
    QTest::newRow("read, another object, same high byte")
        << false << false << QStringList{"43 02 64 01 00 00 80 3F", readAnswer} << reading
        << twoTries;
    // Only frames about other entries: the first try is spent in three receives (1.000, 0.750,
    // 0.500), then four full tries, then `DeviceDidNotResponded`.
    QTest::newRow("read, only answers about other entries")
        << false << false << QStringList{rebootConfirmation, "80 01 20 0A 00 00 02 06"}
        << "DeviceDidNotResponded"
        << "recv 1.000; recv 0.750; recv 0.500; recv 1.000; recv 1.000; recv 1.000; recv 1.000";
    // During a segmented read of 0x1008:0, a confirmation and an abort about 0x2001:10 come
    // between the size and the segment and are passed over.
    QTest::newRow("segments, a late confirmation and an abort between them")
        << false << true
        << QStringList{"41 08 10 00 05 00 00 00", rebootConfirmation, "80 01 20 0A 00 00 02 06",
                       "00 41 42 43 44 45 00 00"}
        << "text ABCDE"
        << "recv 1.000; recv 1.000; recv 0.750; recv 0.500";
    QTest::newRow("write, late confirmation of the reboot word")
        << true << false << QStringList{rebootConfirmation, "60 24 32 01 00 00 00 00"} << "written"
        << twoTries;
    QTest::newRow("write, abort about another entry")
        << true << false << QStringList{"80 00 20 01 00 00 02 06", "60 24 32 01 00 00 00 00"}
        << "written" << twoTries;
    QTest::newRow("write, confirmation of another sub-index")
        << true << false << QStringList{"60 24 32 02 00 00 00 00", "60 24 32 01 00 00 00 00"}
        << "written" << twoTries;
    QTest::newRow("write, confirmation of another object, same high byte")
        << true << false << QStringList{"60 23 32 01 00 00 00 00", "60 24 32 01 00 00 00 00"}
        << "written" << twoTries;
}

void TestConnection::answersAboutOtherEntriesArePassedOver() {
    QFETCH(bool, write);
    QFETCH(bool, name);
    QFETCH(QStringList, answers);
    QFETCH(QString, outcome);
    QFETCH(QString, recvs);
    connectLink();
    for (const QString& a : answers)
        fake->recvSteps.push_back(FakeCanStep::frame(0x59F, hex(a), 0.25));
    QString got;
    try {
        if (write) {
            link->setData(errorCurrent1, DeviceValue(1000));
            got = QStringLiteral("written");
        } else {
            got = describe(link->getData(name ? deviceName : floatInput1));
        }
    } catch (const DeviceDidNotResponded&) {
        got = QStringLiteral("DeviceDidNotResponded");
    } catch (const std::exception& e) {
        QFAIL(qPrintable(unexpectedError(e)));
    }
    QCOMPARE(got, outcome);
    QStringList tries;
    for (const FakeCanEvent& e : fake->events)
        if (e.kind == FakeCanEvent::Kind::Recv)
            tries << QStringLiteral("recv ") + seconds(e.seconds);
    QCOMPARE(tries.join(QStringLiteral("; ")), recvs);
    // The request is not sent again, and nothing is logged for the answers passed over.
    QCOMPARE(fake->count(FakeCanEvent::Kind::Send), name ? 2 : 1);
    QCOMPARE(newLog(), QString());
    QVERIFY(link->isConnected());
}

void TestConnection::framesNoRequestAwaitsArePassedOver_data() {
    // Each frame arrives 0.25 s after the one before. Each request takes only its own kind of
    // answer: a segment answer only the segment request with its toggle bit, an upload answer
    // only the initiate request, a confirmation only the write; a specifier none of our requests
    // is answered with is no answer at all.
    QTest::addColumn<QString>("transfer"); // "read" 0x6403:1, "name" 0x1008:0, "write" 0x3224:1,
                                           // "readback" 0x3224:1, "write+readback" both
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("outcome"); // the value read, "written" or the error
    QTest::addColumn<QString>("recvs");
    QTest::addColumn<int>("sends");

    const QString reading = QStringLiteral("real 100.0");
    const QString readAnswer = QStringLiteral("43 03 64 01 00 00 C8 42");
    const QString confirmation = QStringLiteral("60 24 32 01 00 00 00 00");
    const QString twoTries = QStringLiteral("recv 1.000; recv 0.750");
    const QString seg1 = QStringLiteral("00 41 42 43 44 45 46 47");
    const QString seg2 = QStringLiteral("10 48 49 4A 4B 4C 4D 4E");
    // 0x0D: n = 6, one byte "O", and the end bit.
    const QString seg3 = QStringLiteral("0D 4F 00 00 00 00 00 00"); // one byte, the last
    const QString size15 = QStringLiteral("41 08 10 00 0F 00 00 00");

    QTest::newRow("read, specifier 7 before the answer")
        << "read" << QStringList{"E0 00 00 00 00 00 00 00", readAnswer} << reading << twoTries << 1;
    QTest::newRow("read, download segment specifier")
        << "read" << QStringList{"20 03 64 01 00 00 00 00", readAnswer} << reading << twoTries << 1;
    QTest::newRow("read, block download specifier")
        << "read" << QStringList{"A0 03 64 01 00 00 00 00", readAnswer} << reading << twoTries << 1;
    QTest::newRow("read, block upload specifier")
        << "read" << QStringList{"C0 03 64 01 00 00 00 00", readAnswer} << reading << twoTries << 1;
    QTest::newRow("read, a segment answer")
        << "read" << QStringList{seg1, readAnswer} << reading << twoTries << 1;
    QTest::newRow("read, the repeated last segment of an upload before")
        << "read" << QStringList{seg3, readAnswer} << reading << twoTries << 1;
    QTest::newRow("name, specifier 7 before a segment answer")
        << "name"
        << QStringList{"41 08 10 00 05 00 00 00", "E0 00 00 00 00 00 00 00",
                       "00 41 42 43 44 45 00 00"}
        << "text ABCDE"
        << "recv 1.000; recv 1.000; recv 0.750" << 2;
    QTest::newRow("name, specifier 7 before the size")
        << "name"
        << QStringList{"E0 00 00 00 00 00 00 00", "41 08 10 00 05 00 00 00",
                       "00 41 42 43 44 45 00 00"}
        << "text ABCDE"
        << "recv 1.000; recv 0.750; recv 1.000" << 2;
    // Each repeat carries the toggle of the segment before, which the next request does not await,
    // so it is passed over.
    QTest::newRow("name, every segment answer repeated")
        << "name" << QStringList{size15, seg1, seg1, seg2, seg2, seg3, seg3}
        << "text ABCDEFGHIJKLMNO"
        << "recv 1.000; recv 1.000; recv 1.000; recv 0.750; recv 1.000; recv 0.750" << 4;
    QTest::newRow("name, the first segment repeated")
        << "name" << QStringList{size15, seg1, seg1, seg2, seg3} << "text ABCDEFGHIJKLMNO"
        << "recv 1.000; recv 1.000; recv 1.000; recv 0.750; recv 1.000" << 4;
    QTest::newRow("name, a segment answer before the size")
        << "name" << QStringList{seg1, size15, seg1, seg2, seg3} << "text ABCDEFGHIJKLMNO"
        << "recv 1.000; recv 0.750; recv 1.000; recv 1.000; recv 1.000" << 4;
    // The second segment request (toggle 1) only ever sees toggle-0 answers, so its tries run out.
    // The upload is aborted, and the last short receive is the abort's wait for a refusal.
    QTest::newRow("name, only the other toggle comes")
        << "name" << QStringList{size15, seg1, seg1} << "DeviceDidNotResponded"
        << "recv 1.000; recv 1.000; recv 1.000; recv 0.750; recv 1.000; recv 1.000; recv 1.000; "
           "recv 1.000; recv 0.148"
        << 4; // the abort that ends the upload at the device among them, and its wait for a refusal
    QTest::newRow("write, specifier 7 before the confirmation")
        << "write" << QStringList{"E0 00 00 00 00 00 00 00", confirmation} << "written" << twoTries
        << 1;
    QTest::newRow("write, a segment answer before the confirmation")
        << "write" << QStringList{seg1, confirmation} << "written" << twoTries << 1;
    QTest::newRow("write, block upload specifier before the confirmation")
        << "write" << QStringList{"C0 24 32 01 00 00 00 00", confirmation} << "written" << twoTries
        << 1;

    // An adapter that repeats every frame: the repeat names the entry in flight, but it is of a
    // kind the request in flight does not get.
    const QString readBack = QStringLiteral("4B 24 32 01 E8 03 00 00");
    QTest::newRow("name, the initiate answer repeated")
        << "name" << QStringList{size15, size15, seg1, seg2, seg3} << "text ABCDEFGHIJKLMNO"
        << "recv 1.000; recv 1.000; recv 0.750; recv 1.000; recv 1.000" << 4;
    QTest::newRow("name, every answer repeated")
        << "name" << QStringList{size15, size15, seg1, seg1, seg2, seg2, seg3, seg3}
        << "text ABCDEFGHIJKLMNO"
        << "recv 1.000; recv 1.000; recv 0.750; recv 1.000; recv 0.750; recv 1.000; recv 0.750"
        << 4;
    // A read of 0x3224:1 passes over a confirmation of the same entry and takes the upload answer
    // that follows.
    QTest::newRow("readback, a confirmation of the same entry before")
        << "readback" << QStringList{confirmation, readBack} << "int 1000" << twoTries << 1;
    // The repeated confirmation of the write arrives while the read-back waits and is passed over.
    QTest::newRow("write+readback, the confirmation repeated")
        << "write+readback" << QStringList{confirmation, confirmation, readBack} << "int 1000"
        << "recv 1.000; recv 1.000; recv 0.750" << 2;
    QTest::newRow("write, an upload answer of the same entry before the confirmation")
        << "write" << QStringList{readBack, confirmation} << "written" << twoTries << 1;
    QTest::newRow("write, a size of the same entry before the confirmation")
        << "write" << QStringList{"41 24 32 01 04 00 00 00", confirmation} << "written" << twoTries
        << 1;

    // Frames that cannot be an answer; "rtr" marks a remote frame, with the data bytes a facility
    // might hand along with it, "fd" a flexible-data-rate frame.
    QTest::newRow("read, a remote frame before the answer")
        << "read" << QStringList{"rtr", readAnswer} << reading << twoTries << 1;
    QTest::newRow("read, a remote frame with data bytes before the answer")
        << "read" << QStringList{"rtr 43 03 64 01 00 00 80 3F", readAnswer} << reading << twoTries
        << 1;
    QTest::newRow("read, an empty frame before the answer")
        << "read" << QStringList{"", readAnswer} << reading << twoTries << 1;
    QTest::newRow("read, an upload answer without its sub-index")
        << "read" << QStringList{"43 03 64", readAnswer} << reading << twoTries << 1;
    QTest::newRow("read, a size cut short")
        << "read" << QStringList{"41 03 64 01 0A 00", readAnswer} << reading << twoTries << 1;
    QTest::newRow("read, a size without its entry")
        << "read" << QStringList{"41", readAnswer} << reading << twoTries << 1;
    QTest::newRow("read, an abort cut short")
        << "read" << QStringList{"80 03 64 01 00 00", readAnswer} << reading << twoTries << 1;
    QTest::newRow("read, an abort without its entry")
        << "read" << QStringList{"80 03", readAnswer} << reading << twoTries << 1;
    QTest::newRow("read, only frames that cannot be answers")
        << "read" << QStringList{"rtr", "", "43 03 64", "80 03 64 01"} << "DeviceDidNotResponded"
        << "recv 1.000; recv 0.750; recv 0.500; recv 0.250; recv 1.000; recv 1.000; recv 1.000; "
           "recv 1.000"
        << 1;
    // Segment answers with the awaited toggle that hold fewer data bytes than they announce, as
    // an adapter passes on a frame cut short (t59F100: seven announced, none there).
    QTest::newRow("name, a one-byte frame with the awaited toggle before each segment")
        << "name" << QStringList{size15, "00", seg1, "10", seg2, "00", seg3}
        << "text ABCDEFGHIJKLMNO"
        << "recv 1.000; recv 1.000; recv 0.750; recv 1.000; recv 0.750; recv 1.000; recv 0.750"
        << 4;
    QTest::newRow("name, a four-byte frame with the awaited toggle before each segment")
        << "name" << QStringList{size15, "00 7A 7A 7A", seg1, "10 7A 7A 7A", seg2, "0D", seg3}
        << "text ABCDEFGHIJKLMNO"
        << "recv 1.000; recv 1.000; recv 0.750; recv 1.000; recv 0.750; recv 1.000; recv 0.750"
        << 4;
    // Short frames use up the second segment request's tries. Three sends follow: the initiate,
    // the segment request and the abort.
    QTest::newRow("name, only frames short of their data come")
        << "name" << QStringList{size15, "00", "00 41 42 43 44 45"} << "DeviceDidNotResponded"
        << "recv 1.000; recv 1.000; recv 0.750; recv 0.500; recv 1.000; recv 1.000; recv 1.000; "
           "recv 1.000; recv 0.148"
        << 3; // the abort among them, and its wait for a refusal
    QTest::newRow("read, an fd answer about the entry before the answer")
        << "read" << QStringList{"fd 43 03 64 01 06 06 06 06", readAnswer} << reading << twoTries
        << 1;
    QTest::newRow("read, an fd size and an fd abort about the entry before the answer")
        << "read"
        << QStringList{"fd 41 03 64 01 0A 00 00 00", "fd 80 03 64 01 00 00 02 06", readAnswer}
        << reading << "recv 1.000; recv 0.750; recv 0.500" << 1;
    QTest::newRow("name, a long fd segment with the awaited toggle before each segment")
        << "name" << QStringList{size15, "fd 00 7A 7A 7A 7A 7A 7A 7A 7A 7A 7A 7A",
                                 seg1,   "fd 10 7A 7A 7A 7A 7A 7A 7A",
                                 seg2,   "fd 0D 7A 00 00 00 00 00 00",
                                 seg3}
        << "text ABCDEFGHIJKLMNO"
        << "recv 1.000; recv 1.000; recv 0.750; recv 1.000; recv 0.750; recv 1.000; recv 0.750"
        << 4;
    QTest::newRow("write, an fd confirmation before the confirmation")
        << "write" << QStringList{"fd 60 24 32 01 00 00 00 00", confirmation} << "written"
        << twoTries << 1;
    QTest::newRow("name, an empty and a remote frame before a segment")
        << "name" << QStringList{size15, "", "rtr", seg1, seg2, seg3} << "text ABCDEFGHIJKLMNO"
        << "recv 1.000; recv 1.000; recv 0.750; recv 0.500; recv 1.000; recv 1.000" << 4;
    QTest::newRow("name, a size cut short before the size")
        << "name" << QStringList{"41 08 10 00 0F 00", size15, seg1, seg2, seg3}
        << "text ABCDEFGHIJKLMNO"
        << "recv 1.000; recv 0.750; recv 1.000; recv 1.000; recv 1.000" << 4;
    QTest::newRow("write, an empty frame before the confirmation")
        << "write" << QStringList{"", confirmation} << "written" << twoTries << 1;
    QTest::newRow("write, a remote frame before the confirmation")
        << "write" << QStringList{"rtr", confirmation} << "written" << twoTries << 1;
    QTest::newRow("write, a confirmation without its sub-index")
        << "write" << QStringList{"60 24 32", confirmation} << "written" << twoTries << 1;
    QTest::newRow("write, a confirmation of one byte")
        << "write" << QStringList{"60", confirmation} << "written" << twoTries << 1;
    QTest::newRow("write, an abort cut short")
        << "write" << QStringList{"80 24 32 01", confirmation} << "written" << twoTries << 1;
    QTest::newRow("readback, only confirmations of the same entry")
        << "readback" << QStringList{confirmation, confirmation} << "DeviceDidNotResponded"
        << "recv 1.000; recv 0.750; recv 0.500; recv 1.000; recv 1.000; recv 1.000; recv 1.000"
        << 1;
}

void TestConnection::framesNoRequestAwaitsArePassedOver() {
    QFETCH(QString, transfer);
    QFETCH(QStringList, answers);
    QFETCH(QString, outcome);
    QFETCH(QString, recvs);
    QFETCH(int, sends);
    connectLink();
    for (const QString& a : answers) {
        CanFrame f;
        f.id = 0x59F;
        // A "rtr" or "fd" prefix marks the frame's kind and is cut off before the bytes are read.
        f.remote = a.startsWith(QLatin1String("rtr"));
        f.fd = a.startsWith(QLatin1String("fd"));
        f.data = hex(f.remote ? a.mid(3) : f.fd ? a.mid(2) : a);
        fake->recvSteps.push_back(FakeCanStep::frame(f, 0.25));
    }
    QString got;
    try {
        if (transfer.startsWith(QLatin1String("write"))) {
            link->setData(errorCurrent1, DeviceValue(1000));
            got = QStringLiteral("written");
        }
        // The read-back is of 0x3224:1, the entry just written. Its uint16 value shows as "int
        // 1000".
        if (transfer.endsWith(QLatin1String("readback")))
            got = describe(link->getData(errorCurrent1));
        else if (transfer != QLatin1String("write"))
            got = describe(
                link->getData(transfer == QLatin1String("name") ? deviceName : floatInput1));
    } catch (const DeviceDidNotResponded&) {
        got = QStringLiteral("DeviceDidNotResponded");
    } catch (const ValueDecodingError& e) {
        got = text(e);
    } catch (const std::exception& e) {
        QFAIL(qPrintable(unexpectedError(e)));
    }
    QCOMPARE(got, outcome);
    QStringList tries;
    for (const FakeCanEvent& e : fake->events)
        if (e.kind == FakeCanEvent::Kind::Recv)
            tries << QStringLiteral("recv ") + seconds(e.seconds);
    QCOMPARE(tries.join(QStringLiteral("; ")), recvs);
    // No request is sent again, and nothing is logged for the frames passed over; an upload
    // given up is ended at the device, and that is logged.
    QCOMPARE(fake->count(FakeCanEvent::Kind::Send), sends);
    // Only a name read that ended without an answer gives up an upload. Its last frame is then the
    // abort, and the log tells of it.
    const bool givenUp =
        transfer == QLatin1String("name") && outcome.startsWith(QLatin1String("Device"));
    QCOMPARE(fake->sentFrames().back().data[0] == 0x80, givenUp);
    QCOMPARE(newLog().contains(QStringLiteral("Передача прервана")), givenUp);
    QVERIFY(link->isConnected());
}

void TestConnection::segmentedUploadEndsInTime_data() {
    // A device name of 256 bytes, 37 segments, each answered this late; every answer comes
    // within the tries of its request.
    QTest::addColumn<double>("late");
    QTest::addColumn<bool>("taken");
    // Answers 2 s late: each segment takes about two tries, and 37 segments cannot fit in 30 s.
    QTest::newRow("2 s late: cut at 30 s") << 2.0 << false;
    QTest::newRow("on the fifth try: cut at 30 s") << 4.5 << false;
    // 0.75 s plus a 0.05 s pause per segment: 37 × 0.8 = 29.6 s, plus the initiate's pause, 29.65
    // s, just inside the bound.
    QTest::newRow("0.75 s late: 29.65 s in all") << 0.75 << true;
}

void TestConnection::segmentedUploadEndsInTime() {
    QFETCH(double, late);
    QFETCH(bool, taken);
    connectLink();
    constexpr std::uint32_t size = 256;
    fake->responder = [&](const CanFrame& sent) -> std::vector<FakeCanStep> {
        if (sent.data[0] == 0x40)
            return {answer("41 08 10 00 00 01 00 00")};
        Bytes s(8, std::uint8_t('N'));
        s[0] = std::uint8_t(sent.data[0] & 0x10);
        // Every segment is all "N" after its header, which copies the toggle and has n = 0 and no
        // end bit. It arrives `late` seconds after the request.
        return {FakeCanStep::frame(0x59F, s, late)};
    };
    const double start = fake->now();
    if (taken) {
        QVERIFY(same(link->getData(deviceName), DeviceValue(QString(int(size), u'N'))));
        QCOMPARE(fake->count(FakeCanEvent::Kind::Send), 1 + 37);
    } else {
        const auto e = thrown<DeviceDidNotResponded>([&] { link->getData(deviceName); });
        QVERIFY(e);
        QVERIFY(e->descriptor().sameEntry(deviceName));
        // Ended at the bound, not before; at most the pause before a request beyond it, and the
        // abort's own and its wait for the adapter's refusal, that end the upload at the device.
        const double took = fake->now() - start;
        // The abort's own receive, waiting for an adapter refusal.
        const double abortWait = SdoTiming().answerWait(4800);
        QVERIFY2(took >= 30.0 - 1e-9 && took <= 30.1 + abortWait + 1e-9, qPrintable(seconds(took)));
        // The cut comes before the last segment and its abort.
        QVERIFY(fake->count(FakeCanEvent::Kind::Send) < 1 + 37 + 1);
        QCOMPARE(hexText(fake->sentFrames().back().data),
                 QStringLiteral("80 08 10 00 00 00 04 05"));
    }
    // Like a silent device, the link kept for the caller to judge; only the abort is logged.
    QCOMPARE(newLog().contains(QStringLiteral("Передача прервана")), !taken);
    QVERIFY(link->isConnected());
}

void TestConnection::givenUpUploadsAreEndedAtTheDevice_data() {
    // A device that keeps an upload going in a way the link gives up on is told so with a CiA 301
    // abort about the entry (one try, after the pause, no answer awaited), and the log says why
    // beside the caller's error. A device that aborted itself, or a line that takes nothing, is
    // sent no abort.
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("abort"); // the abort frame's data, or empty
    QTest::addColumn<QString>("logged");
    // Abort codes read low byte first: 0x05030000 "SDO toggle bit error", 0x05040000 "Timeout of
    // transfer communication detected", and 0x05040005 "Out of memory".
    const QString toggle = QStringLiteral("80 08 10 00 00 00 03 05");
    const QString timeout = QStringLiteral("80 08 10 00 00 00 04 05");
    const QString tooLong = QStringLiteral("80 08 10 00 05 00 04 05");
    QTest::newRow("segments without data for 30 s")
        << "empty segments"
        << "DeviceDidNotResponded" << timeout << "устройство не передало данные до конца";
    QTest::newRow("no size, segments without data for 30 s")
        << "empty segments, no size"
        << "DeviceDidNotResponded" << timeout << "устройство не передало данные до конца";
    QTest::newRow("a first toggle that never matches")
        << "wrong toggle"
        << "DeviceDidNotResponded" << toggle << "бит переключения в ответах не тот, что в запросе";
    QTest::newRow("silent after the size")
        << "silent"
        << "DeviceDidNotResponded" << timeout << "устройство не передало данные до конца";
    QTest::newRow("a size beyond the bound")
        << "size 300"
        << "ValueDecodingError" << tooLong << "данных больше допустимого";
    QTest::newRow("the device aborts") << "aborts"
                                       << "DeviceDidNotResponded"
                                       << ""
                                       << "Ошибка: Timeout of transfer communication detected";
    QTest::newRow("the segment request cannot be sent") << "unsendable"
                                                        << "RequestWasNotReceived"
                                                        << ""
                                                        << "Could not write to serial device";
    // Its last segment ends the upload at the device: there is nothing to abort.
    QTest::newRow("no size, the last segment beyond the bound") << "259 bytes, no size"
                                                                << "ValueDecodingError"
                                                                << ""
                                                                << "";
    // The line says the code could not be sent, not that it was.
    QTest::newRow("a size beyond the bound, the abort frame refused")
        << "size 300, the abort refused"
        << "ValueDecodingError" << tooLong << "код 0x05040005 устройству отправить не удалось";
}

void TestConnection::givenUpUploadsAreEndedAtTheDevice() {
    QFETCH(QString, device);
    QFETCH(QString, outcome);
    QFETCH(QString, abort);
    QFETCH(QString, logged);
    connectLink();
    // 259 bytes without a size, seven a segment: its 37th segment ends the upload past the bound.
    SegmentingDevice long259{QByteArray(259, 'N'), 7, false};
    fake->responder = [&](const CanFrame& sent) -> std::vector<FakeCanStep> {
        const std::uint8_t b = sent.data[0];
        if (device.startsWith(QLatin1String("259")))
            return long259.answer(sent);
        if (b == 0x80) {
            if (device.endsWith(QLatin1String("the abort refused")))
                return {FakeCanStep::refused()};
            return {};
        }
        if (b == 0x40) {
            if (device.endsWith(QLatin1String("no size")))
                return {answer("40 08 10 00 00 00 00 00")};
            if (device.startsWith(QLatin1String("size 300")))
                return {answer("41 08 10 00 2C 01 00 00")};
            return {answer("41 08 10 00 0F 00 00 00")};
        }
        if (device.startsWith(QLatin1String("empty segments")))
            return {
                // The awaited toggle with n = 7 and no end bit (0x0E): segments that carry no data
                // and never end.
                FakeCanStep::frame(0x59F, {std::uint8_t((b & 0x10) | 0x0E), 0, 0, 0, 0, 0, 0, 0})};
        if (device == QLatin1String("wrong toggle"))
            return {FakeCanStep::frame(0x59F, hex(QStringLiteral("10 41 42 43 44 45 46 47")))};
        if (device == QLatin1String("aborts"))
            return {answer("80 08 10 00 00 00 04 05")};
        return {};
    };
    // The initiate goes out. Every segment request after it fails to send.
    if (device == QLatin1String("unsendable"))
        fake->sendSteps = {FakeCanStep::ok(),
                           FakeCanStep::canError("Could not write to serial device"),
                           FakeCanStep::canError("Could not write to serial device"),
                           FakeCanStep::canError("Could not write to serial device"),
                           FakeCanStep::canError("Could not write to serial device"),
                           FakeCanStep::canError("Could not write to serial device")};
    QString got;
    try {
        got = describe(link->getData(deviceName));
    } catch (const DeviceDidNotResponded&) {
        got = QStringLiteral("DeviceDidNotResponded");
    } catch (const RequestWasNotReceived&) {
        got = QStringLiteral("RequestWasNotReceived");
    } catch (const ValueDecodingError&) {
        got = QStringLiteral("ValueDecodingError");
    } catch (const std::exception& e) {
        QFAIL(qPrintable(unexpectedError(e)));
    }
    QCOMPARE(got, outcome);
    const std::vector<CanFrame> frames = fake->sentFrames();
    int aborts = 0;
    for (const CanFrame& f : frames)
        aborts += f.data[0] == 0x80;
    QCOMPARE(aborts, abort.isEmpty() ? 0 : 1);
    if (!abort.isEmpty()) {
        QCOMPARE(hexText(frames.back().data), abort);
        // The pause before it, as before every frame; then only the wait for the adapter's
        // refusal.
        const auto sent =
            std::find_if(fake->events.rbegin(), fake->events.rend(),
                         [](const FakeCanEvent& e) { return e.kind == FakeCanEvent::Kind::Send; });
        // The event just before the abort's send is its pause.
        QCOMPARE(std::next(sent)->kind, FakeCanEvent::Kind::Sleep);
        // After the abort only receives follow, waiting for a refusal and never for a device
        // answer.
        for (auto e = fake->events.rbegin(); e != sent; ++e)
            QCOMPARE(e->kind, FakeCanEvent::Kind::Recv);
    }
    const QString log = newLog();
    QVERIFY2(log.contains(logged), qPrintable(log));
    QCOMPARE(log.contains(QStringLiteral("Передача прервана")), !abort.isEmpty());
    QCOMPARE(log.contains(QStringLiteral("устройству отправлен код")),
             !abort.isEmpty() && !device.endsWith(QLatin1String("the abort refused")));
    QVERIFY(link->isConnected());
}

void TestConnection::uploadDeadlineBoundsEveryWait_data() {
    // An upload of the device name bounded to 2 s. The size comes so late that little time is
    // left for the first segment: what a request's write or a try may still wait is cut to the
    // bound, and a request the time has run out for is not sent. Either way the device was too
    // slow, it is no line that takes nothing.
    QTest::addColumn<double>("sizeAfter");
    QTest::addColumn<bool>("writeTimesOut");   // the segment request's write never ends
    QTest::addColumn<bool>("repeatedSize");    // the size again, 0.2 s after the segment request
    QTest::addColumn<QString>("afterTheSize"); // the record from the size on
    QTest::addColumn<QString>("logged");

    // The abort that ends the upload at the device comes last in each.
    const QString abort = QStringLiteral("; sleep 0.050; send 61F [80 08 10 00 00 00 04 05] 1.000; "
                                         "recv 0.148");
    QTest::newRow("no time left for the segment request")
        << 1.93 << false << false << QStringLiteral("sleep 0.050") + abort << "";
    // The size comes at 1.35 s, and the pause brings the time to 1.40 s, so the segment request's
    // write is given only 2.0 − 1.40 = 0.600 s.
    QTest::newRow("the segment request's write cut to the bound")
        << 1.3 << true << false
        << QStringLiteral("sleep 0.050; send 61F [60 00 00 00 00 00 00 00] 0.600; sleep 0.050") +
               abort
        << "Could not write to serial device";
    QTest::newRow("the try after a passed-over frame cut to the bound")
        << 1.3 << false << true
        << QStringLiteral(
               "sleep 0.050; send 61F [60 00 00 00 00 00 00 00] 0.600; recv 0.600; recv 0.400") +
               abort
        << "";
}

void TestConnection::uploadDeadlineBoundsEveryWait() {
    QFETCH(double, sizeAfter);
    QFETCH(bool, writeTimesOut);
    QFETCH(bool, repeatedSize);
    QFETCH(QString, afterTheSize);
    QFETCH(QString, logged);
    SdoTiming timing = fake->timing();
    // A 2 s bound on the whole upload, measured from the start of the read, replacing the longer
    // bound the other cases run with.
    timing.maxUploadTime = 2.0;
    link = std::make_unique<InterfaceCANOpen>(31, 4800, 250000, *m_log, fake, timing);
    connectLink();
    const char* const size = "41 08 10 00 0F 00 00 00";
    fake->recvSteps.push_back(FakeCanStep::frame(0x59F, hex(QLatin1String(size)), sizeAfter));
    if (repeatedSize)
        fake->recvSteps.push_back(FakeCanStep::frame(0x59F, hex(QLatin1String(size)), 0.2));
    fake->sendSteps = {FakeCanStep::ok()};
    if (writeTimesOut)
        fake->sendSteps.push_back(FakeCanStep::timeout());

    QString got;
    try {
        got = describe(link->getData(deviceName));
    } catch (const DeviceDidNotResponded& e) {
        QVERIFY(e.descriptor().sameEntry(deviceName));
        got = QStringLiteral("DeviceDidNotResponded");
    } catch (const RequestWasNotReceived&) {
        got = QStringLiteral("RequestWasNotReceived");
    } catch (const std::exception& e) {
        QFAIL(qPrintable(unexpectedError(e)));
    }
    QCOMPARE(got, QStringLiteral("DeviceDidNotResponded"));
    // The initiate's first try passes empty. The second is cut to 0.950 s, since 1.05 s of the 2 s
    // are gone.
    QCOMPARE(trace(*fake), QStringLiteral("sleep 0.050; send 61F [40 08 10 00 00 00 00 00] 1.000; "
                                          "recv 1.000; recv 0.950; ") +
                               afterTheSize);
    const QString log = newLog();
    QVERIFY2(log.contains(QStringLiteral("Передача прервана")), qPrintable(log));
    if (!logged.isEmpty())
        QVERIFY2(log.contains(logged), qPrintable(log));
    QVERIFY(link->isConnected());
}

void TestConnection::aborts_data() {
    // An abort about the entry ends every kind of request, also after a repeated answer that
    // was passed over. The read is of 0x1008:0, the write of 0x3224:1; the abort comes last.
    QTest::addColumn<bool>("write");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<int>("recvs");
    const QString size = QStringLiteral("41 08 10 00 0A 00 00 00");
    QTest::newRow("initiate") << false << QStringList{"80 08 10 00 00 00 02 06"}
                              << "Ошибка: Object does not exist" << 1;
    QTest::newRow("segment") << false << QStringList{size, "80 08 10 00 00 00 04 05"}
                             << "Ошибка: Timeout of transfer communication detected" << 2;
    // The size comes twice. The repeat is passed over, and the abort then ends the segment request
    // after three receives.
    QTest::newRow("segment, after the initiate answer repeated")
        << false << QStringList{size, size, "80 08 10 00 00 00 04 05"}
        << "Ошибка: Timeout of transfer communication detected" << 3;
    // Code 0x12345678, read low byte first from "78 56 34 12", which the table lacks.
    QTest::newRow("unknown code") << false << QStringList{"80 08 10 00 78 56 34 12"}
                                  << "Код ошибки: 0x12345678" << 1;
    QTest::newRow("download") << true << QStringList{"80 24 32 01 11 00 09 06"}
                              << "Ошибка: Subindex does not exist" << 1;
    // An upload answer of the written entry is passed over, and the abort that follows still ends
    // the write.
    QTest::newRow("download, after an upload answer of the entry")
        << true << QStringList{"4B 24 32 01 E8 03 00 00", "80 24 32 01 11 00 09 06"}
        << "Ошибка: Subindex does not exist" << 2;
}

void TestConnection::aborts() {
    QFETCH(bool, write);
    QFETCH(QStringList, answers);
    QFETCH(QString, logged);
    QFETCH(int, recvs);
    connectLink();
    for (const QString& a : answers)
        fake->recvSteps.push_back(FakeCanStep::frame(0x59F, hex(a)));
    if (write) {
        const auto e =
            thrown<DeviceDidNotResponded>([&] { link->setData(errorCurrent1, DeviceValue(7)); });
        QVERIFY(e);
        QVERIFY(e->descriptor().sameEntry(errorCurrent1));
        QVERIFY(same(e->value(), DeviceValue(7)));
    } else {
        const auto e = thrown<DeviceDidNotResponded>([&] { link->getData(deviceName); });
        QVERIFY(e);
        QVERIFY(e->descriptor().sameEntry(deviceName));
    }
    const QString log = newLog();
    QVERIFY2(log.contains(logged), qPrintable(log));
    QVERIFY(log.contains(QStringLiteral("SDOAbortedError")));
    // No further wait after an abort.
    QCOMPARE(fake->count(FakeCanEvent::Kind::Recv), recvs);
    QVERIFY(link->isConnected());
}

void TestConnection::wrongAnswerKinds_data() {
    // An answer of a kind the request does not get is passed over: the tries wait on to their
    // end (one more wait in the try it came in; a segmented upload given up, one more for the
    // adapter's refusal of the abort).
    QTest::addColumn<bool>("write");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<int>("recvs");
    // A confirmation for a read: five tries, plus one more receive in the try it came in, six in
    // all.
    QTest::newRow("read, confirmation") << false << QStringList{"60 03 64 01 00 00 00 00"} << 6;
    // The size is taken by the initiate (one receive). The second size is passed over by the
    // segment request: five tries, one more and the abort's wait.
    QTest::newRow("segment, size")
        << false << QStringList{"41 03 64 01 0A 00 00 00", "41 03 64 01 0A 00 00 00"} << 8;
    QTest::newRow("segment, confirmation")
        << false << QStringList{"41 03 64 01 0A 00 00 00", "60 03 64 01 00 00 00 00"} << 8;
    QTest::newRow("write, expedited data") << true << QStringList{"43 24 32 01 00 00 00 00"} << 6;
    QTest::newRow("write, size") << true << QStringList{"41 24 32 01 04 00 00 00"} << 6;
}

void TestConnection::wrongAnswerKinds() {
    QFETCH(bool, write);
    QFETCH(QStringList, answers);
    QFETCH(int, recvs);
    connectLink();
    for (const QString& a : answers)
        fake->recvSteps.push_back(FakeCanStep::frame(0x59F, hex(a)));
    if (write) {
        const auto e =
            thrown<DeviceDidNotResponded>([&] { link->setData(errorCurrent1, DeviceValue(7)); });
        QVERIFY(e);
        QVERIFY(same(e->value(), DeviceValue(7)));
    } else {
        QVERIFY(thrown<DeviceDidNotResponded>([&] { link->getData(floatInput1); }));
    }
    QCOMPARE(fake->count(FakeCanEvent::Kind::Recv), recvs);
    // A segmented upload left without its segment is ended at the device.
    QCOMPARE(newLog().contains(QStringLiteral("Передача прервана")), answers.size() > 1);
}

void TestConnection::unknownTypes() {
    connectLink();
    // A read is transferred first and refused after the answer.
    fake->recvSteps.push_back(answer("43 00 20 04 01 02 03 04"));
    // The answer is received first, and `UnknownType` is thrown after it, without a value.
    const auto e = thrown<UnknownType>([&] { link->getData(cpuId1); });
    QVERIFY(e);
    QVERIFY(e->value().isEmpty());
    QCOMPARE(trace(*fake), QStringLiteral("sleep 0.050; send 61F [40 00 20 04 00 00 00 00] 1.000; "
                                          "recv 1.000"));

    fake->clearEvents();
    fake->recvSteps.push_back(answer("43 21 10 00 01 02 03 04"));
    // The same for another entry of an unknown type.
    QVERIFY(thrown<UnknownType>([&] { link->getData(eds.descriptor("Store EDS")); }));

    // A write is refused before anything is sent, with no value in the error.
    fake->clearEvents();
    const auto w = thrown<UnknownType>(
        [&] { link->setData(deviceName, DeviceValue(QStringLiteral("ZELK"))); });
    QVERIFY(w);
    QVERIFY(w->value().isEmpty());
    QVERIFY(thrown<UnknownType>([&] { link->setData(cpuId1, DeviceValue(1)); }));
    // No pause or send happens for a write of an unknown type.
    QCOMPARE(trace(*fake), QString());
    QCOMPARE(newLog(), QString());
}

void TestConnection::shortAnswers_data() {
    QTest::addColumn<int>("datatype");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("reason");
    // Answers of the right kind about the entry whose data do not fit it, and segmented uploads
    // whose segments hold fewer bytes than the size announced; frames too short to be an answer
    // at all are passed over (framesNoRequestAwaitsArePassedOver).
    const int u32 = dataTypeCode(DataType::uint32);
    const int str = dataTypeCode(DataType::string);
    // 0x43 announces four data bytes, but the frame holds two.
    QTest::newRow("read, two data bytes for a number")
        << dataTypeCode(DataType::real32) << QStringList{"43 24 32 01 00 00"}
        << "нужно 4 байта данных, получено 2";
    QTest::newRow("read, no data byte for a truth value")
        << dataTypeCode(DataType::boolean) << QStringList{"4F 24 32 01"}
        << "нет данных для логического значения";
    QTest::newRow("read, no data byte for a uint8")
        << dataTypeCode(DataType::uint8) << QStringList{"4F 24 32 01"}
        << "нужно 1 байт данных, получено 0";
    QTest::newRow("read, one data byte for a uint16")
        << dataTypeCode(DataType::uint16) << QStringList{"4B 24 32 01 E8"}
        << "нужно 2 байта данных, получено 1";
    QTest::newRow("read, a real32 in three bytes, n = 1")
        << dataTypeCode(DataType::real32) << QStringList{"47 24 32 01 00 00 C8 A5"}
        << "нужно 4 байта данных, получено 3";
    // 0x4B: n = 2 gives two bytes, too few for an int32.
    QTest::newRow("read, an int32 in two bytes, n = 2")
        << dataTypeCode(DataType::int32) << QStringList{"4B 24 32 01 FB FF FF FF"}
        << "нужно 4 байта данных, получено 2";
    QTest::newRow("read, an int16 in one byte, n = 3")
        << dataTypeCode(DataType::int16) << QStringList{"4F 24 32 01 FB FF FF FF"}
        << "нужно 2 байта данных, получено 1";
    QTest::newRow("text, the device's end after 9 of 24 bytes")
        << str
        << QStringList{"41 24 32 01 18 00 00 00", "00 5A 45 4C 4B 2D 30 32",
                       "1B 51 58 00 00 00 00 00"}
        << "получено 9 байт из 24";
    // The segment's header 0x0F (n = 7, end bit) announces no data for a 4-byte size.
    QTest::newRow("read, a segment that announces no data")
        << u32 << QStringList{"41 24 32 01 04 00 00 00", "0F"} << "получено 0 байт из 4";
    QTest::newRow("read, a segment of two bytes for a number")
        << u32 << QStringList{"41 24 32 01 04 00 00 00", "0B 01 02"} << "получено 2 байт из 4";
    // Four segments of three bytes (n = 4), the last with the end bit (0x19): 12 of the 24
    // announced.
    QTest::newRow("text, four segments of three bytes")
        << str
        << QStringList{"41 24 32 01 18 00 00 00", "08 7A 7A 7A", "18 7A 7A 7A", "08 7A 7A 7A",
                       "19 7A 7A 7A"}
        << "получено 12 байт из 24";
    // The last segment 0x1B (n = 5) carries two bytes: 7 + 2 = 9 of the 10 announced.
    QTest::newRow("text, the last segment a byte short")
        << str << QStringList{"41 24 32 01 0A 00 00 00", "00 41 42 43 44 45 46 47", "1B 48 49"}
        << "получено 9 байт из 10";
}

void TestConnection::shortAnswers() {
    QFETCH(int, datatype);
    QFETCH(QStringList, answers);
    QFETCH(QString, reason);
    connectLink();
    for (const QString& a : answers)
        fake->recvSteps.push_back(FakeCanStep::frame(0x59F, hex(a)));
    const Descriptor d(0x3224, 1, datatype);
    const auto e = thrown<ValueDecodingError>([&] { link->getData(d); });
    QVERIFY(e);
    QVERIFY(e->descriptor().sameEntry(d));
    QVERIFY2(
        text(*e).startsWith(QStringLiteral("Не удалось разобрать ответ устройства: 0x3224:1 (")),
        e->what());
    QVERIFY2(text(*e).endsWith(QStringLiteral("): ") + reason), e->what());
    // Every segment asked for once, none after the failure.
    QCOMPARE(fake->count(FakeCanEvent::Kind::Send), int(answers.size()));
    QCOMPARE(newLog(), QString());
    QVERIFY(link->isConnected());
}

// ---- writing ----

void TestConnection::writes_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("subindex");
    QTest::addColumn<int>("datatype");
    QTest::addColumn<DeviceValue>("value");
    QTest::addColumn<QString>("request");
    // 0x2B: expedited download with size, n = 2, so two bytes E8 03. The index goes low byte
    // first, "24 32" for 0x3224.
    QTest::newRow("uint16 1000") << 0x3224 << 1 << dataTypeCode(DataType::uint16)
                                 << DeviceValue(1000) << "2B 24 32 01 E8 03 00 00";
    QTest::newRow("int8 -1") << 0x3215 << 2 << dataTypeCode(DataType::int8) << DeviceValue(-1)
                             << "2F 15 32 02 FF FF FF FF";
    // 0x23: n = 0, all four bytes of 1.5.
    QTest::newRow("real32 1.5") << 0x3219 << 3 << dataTypeCode(DataType::real32) << DeviceValue(1.5)
                                << "23 19 32 03 00 00 C0 3F";
    QTest::newRow("uint32 2^31") << 0x1010 << 4 << dataTypeCode(DataType::uint32)
                                 << DeviceValue(2147483648LL) << "23 10 10 04 00 00 00 80";
    // A boolean goes as one byte, n = 3 (0x2F).
    QTest::newRow("boolean true") << 0x2002 << 10 << dataTypeCode(DataType::boolean)
                                  << DeviceValue(true) << "2F 02 20 0A 01 00 00 00";
}

void TestConnection::writes() {
    QFETCH(int, index);
    QFETCH(int, subindex);
    QFETCH(int, datatype);
    QFETCH(DeviceValue, value);
    QFETCH(QString, request);
    connectLink();
    // Confirmed as the device does, naming the entry written.
    fake->responder = [](const CanFrame& sent) -> std::vector<FakeCanStep> {
        // The confirmation echoes the index and subindex of the request, as a device does.
        return {FakeCanStep::frame(0x59F,
                                   {0x60, sent.data[1], sent.data[2], sent.data[3], 0, 0, 0, 0})};
    };
    link->setData(Descriptor(std::uint16_t(index), std::uint8_t(subindex), datatype), value);
    QCOMPARE(trace(*fake), QStringLiteral("sleep 0.050; send 61F [") + request +
                               QStringLiteral("] 1.000; recv 1.000"));
    QCOMPARE(newLog(), QString());
}

void TestConnection::writeAbort() {
    connectLink();
    fake->recvSteps.push_back(answer("80 24 32 01 11 00 09 06"));
    const auto e =
        thrown<DeviceDidNotResponded>([&] { link->setData(errorCurrent1, DeviceValue(1000)); });
    QVERIFY(e);
    // The abort's code and meaning follow the entry.
    QCOMPARE(text(*e), QStringLiteral("Устройство не ответило на запрос: 0x3224:1=1000 (uint16) — "
                                      "0x06090011: подындекс не существует"));
    // The error keeps the abort code for the caller.
    QCOMPARE(e->abortCode(), std::optional<std::uint32_t>(0x06090011));
    QVERIFY(newLog().contains(QStringLiteral("Ошибка: Subindex does not exist")));
}

void TestConnection::writeNoAnswer() {
    connectLink();
    const auto e =
        thrown<DeviceDidNotResponded>([&] { link->setData(errorCurrent1, DeviceValue(1000)); });
    QVERIFY(e);
    QVERIFY(same(e->value(), DeviceValue(1000)));
    // One send, then five receives: a write the device never answers is not sent again.
    QCOMPARE(fake->count(FakeCanEvent::Kind::Recv), 5);
    QCOMPARE(fake->count(FakeCanEvent::Kind::Send), 1);
    QCOMPARE(newLog(), QString());
}

void TestConnection::rangeChecksSendNothing_data() {
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<DeviceValue>("value");
    QTest::addColumn<QString>("text");
    // Each row is a value the entry's type cannot take. The check happens before any send.
    QTest::newRow("256 to uint8") << "Sensor Class"
                                  << "Sensor Class 1" << DeviceValue(256)
                                  << "Значение не может быть записано: 0x3215:1=256 (uint8): ";
    QTest::newRow("70000 to uint16")
        << "Error Currents"
        << "Error Currents 2" << DeviceValue(70000)
        << "Значение не может быть записано: 0x3224:2=70000 (uint16): ";
    QTest::newRow("-1 to uint32") << "Store parameters"
                                  << "Save Manufacturer Parameters 1" << DeviceValue(-1)
                                  << "Значение не может быть записано: 0x1010:4=-1 (uint32): ";
    QTest::newRow("real to uint16")
        << "Error Currents"
        << "Error Currents 1" << DeviceValue(1000.5)
        << "Значение не может быть записано: 0x3224:1=1000.5 (uint16): ";
    QTest::newRow("1e39 to real32") << "In Min Max"
                                    << "In Min Max 1" << DeviceValue(1e39)
                                    << "Значение не может быть записано: 0x3219:1=1e+39 (real32): ";
}

void TestConnection::rangeChecksSendNothing() {
    QFETCH(QString, object);
    QFETCH(QString, entry);
    QFETCH(DeviceValue, value);
    QFETCH(QString, text);
    connectLink();
    const QByteArray o = object.toUtf8(), n = entry.toUtf8();
    // The entry is looked up by name at run time, from the row's text.
    const Descriptor& d = eds.descriptor(std::string_view(o.constData(), size_t(o.size())),
                                         std::string_view(n.constData(), size_t(n.size())));
    const auto e = thrown<ValueEncodingError>([&] { link->setData(d, value); });
    QVERIFY(e);
    QVERIFY(e->descriptor().sameEntry(d));
    // Only the start is compared. The reason after the last colon is the encoder's own.
    QVERIFY2(::text(*e).startsWith(text), e->what());
    QCOMPARE(trace(*fake), QString());
    QVERIFY(link->isConnected());
}

// ---- link state ----

void TestConnection::notConnected() {
    QVERIFY(!link->isConnected());
    // A read without a connection returns an empty value and sends nothing.
    QVERIFY(link->getData(floatInput1).isEmpty());
    const auto w =
        thrown<RequestWasNotReceived>([&] { link->setData(errorCurrent1, DeviceValue(1000)); });
    QVERIFY(w);
    QVERIFY(same(w->value(), DeviceValue(1000)));
    QCOMPARE(text(*w), QStringLiteral("Не удалось отправить запрос: 0x3224:1=1000 (uint16)"));
    const auto r =
        thrown<RequestWasNotReceived>([&] { link->sendRebootCommand(rebootEntry, 0x1234ABCD); });
    QVERIFY(r);
    QVERIFY(same(r->value(), DeviceValue(0x1234ABCD)));
    // Disconnecting twice without a connection does nothing and records nothing.
    link->disconnect();
    link->disconnect();
    QCOMPARE(trace(*fake), QString());
    QCOMPARE(newLog(), QString());
}

void TestConnection::connectFailure() {
    // The open fails. `connect` returns false, logs the reason and leaves the link unconnected.
    fake->openSteps.push_back(FakeCanStep::otherError("cannot open the serial port \"\""));
    QVERIFY(!link->connect(QString()));
    QVERIFY(!link->isConnected());
    QVERIFY(newLog().contains(QStringLiteral("cannot open the serial port")));
    // The open was tried with an empty port, hence the two spaces.
    QCOMPARE(trace(*fake), QStringLiteral("open  4800 250000"));
    QVERIFY(link->getData(floatInput1).isEmpty());
}

void TestConnection::connectOpensWithSettingsAndReplaces() {
    QVERIFY(link->connect(QStringLiteral("/dev/ttyUSB0")));
    QVERIFY(link->isConnected());
    // A second connect shuts down and discards the first bus before opening the new port.
    QVERIFY(link->connect(QStringLiteral("/dev/ttyUSB1")));
    QVERIFY(link->isConnected());
    QCOMPARE(trace(*fake),
             QStringLiteral("open /dev/ttyUSB0 4800 250000; shutdown; discard closed; "
                            "open /dev/ttyUSB1 4800 250000"));
}

void TestConnection::disconnect_data() {
    QTest::addColumn<QString>("shutdown"); // ok, can, other
    QTest::addColumn<QString>("closeDirect");
    QTest::addColumn<QString>("events");
    QTest::addColumn<bool>("passes");
    // A clean shutdown, then the bus is discarded closed.
    QTest::newRow("clean") << "ok"
                           << "ok"
                           << "shutdown; discard closed" << false;
    // A CAN error on shutdown is answered by a direct close, and the bus is marked shut down. No
    // error reaches the caller.
    QTest::newRow("adapter gone") << "can"
                                  << "ok"
                                  << "shutdown; closeDirect; mark; discard closed" << false;
    // Any other shutdown failure reaches the caller, and the bus is discarded open.
    QTest::newRow("other shutdown failure") << "other"
                                            << "ok"
                                            << "shutdown; discard open" << true;
    // When the direct close fails too, its error reaches the caller.
    QTest::newRow("direct close fails too") << "can"
                                            << "can"
                                            << "shutdown; closeDirect; discard open" << true;
}

void TestConnection::disconnect() {
    QFETCH(QString, shutdown);
    QFETCH(QString, closeDirect);
    QFETCH(QString, events);
    QFETCH(bool, passes);
    const auto step = [](const QString& s) {
        if (s == QLatin1String("can"))
            return FakeCanStep::canError("Could not write to serial device");
        if (s == QLatin1String("other"))
            return FakeCanStep::otherError("broken");
        return FakeCanStep::ok();
    };
    connectLink();
    fake->shutdownSteps.push_back(step(shutdown));
    fake->closeDirectSteps.push_back(step(closeDirect));
    bool threw = false;
    try {
        link->disconnect();
    } catch (const std::exception&) {
        threw = true;
    }
    QCOMPARE(threw, passes);
    // In every case the link counts as disconnected afterwards.
    QVERIFY(!link->isConnected());
    QCOMPARE(trace(*fake), events);
    QCOMPARE(newLog(), QString());
    // A second call finds nothing to do.
    fake->clearEvents();
    link->disconnect();
    QCOMPARE(trace(*fake), QString());
}

void TestConnection::rebootClosesDirectly() {
    connectLink();
    // "23 01 20 0A CD AB 34 12": an expedited four-byte download to 0x2001:10 of 0x1234ABCD, low
    // byte first.
    link->sendRebootCommand(rebootEntry, 0x1234ABCD);
    QVERIFY(!link->isConnected());
    // One try waits for the adapter's refusal; the device's confirmation is not awaited.
    QCOMPARE(trace(*fake), QStringLiteral("sleep 0.050; send 61F [23 01 20 0A CD AB 34 12] 1.000; "
                                          "recv 1.000; closeDirect; discard closed"));
    fake->clearEvents();
    QVERIFY(link->connect(QStringLiteral("/dev/ttyUSB0")));
    // A later connect opens afresh.
    QCOMPARE(trace(*fake), QStringLiteral("open /dev/ttyUSB0 4800 250000"));
}

void TestConnection::rebootWhenSendFails() {
    connectLink();
    // Five time-outs are queued, but only the first is used, since the reboot frame goes once.
    for (int i = 0; i < 5; ++i)
        fake->sendSteps.push_back(FakeCanStep::timeout());
    // A reboot that never went out is no reboot: the caller hears of it. A write that failed
    // may have left part of the frame on the line, so none goes after it.
    const auto e = thrown<RequestWasNotReceived>([&] { link->sendRebootCommand(rebootEntry, 1); });
    QVERIFY(e);
    QVERIFY(same(e->value(), DeviceValue(1)));
    QVERIFY(!link->isConnected());
    QCOMPARE(fake->count(FakeCanEvent::Kind::Send), 1);
    QCOMPARE(fake->count(FakeCanEvent::Kind::Recv), 0);
    QCOMPARE(fake->count(FakeCanEvent::Kind::Shutdown), 0);
    // Closed directly after the failed write, without the shutdown command.
    QCOMPARE(fake->count(FakeCanEvent::Kind::CloseDirect), 1);
    QVERIFY(newLog().contains(QStringLiteral("Could not write to serial device")));
}

void TestConnection::refusedRebootFrames_data() {
    // Whatever the adapter says of the reboot frame, it goes once: a device that restarted on
    // it would take a copy for a new command. What the adapter leaves open the device shows
    // after the reopen, so the command itself fails for none of it.
    QTest::addColumn<QList<FakeCanStep>>("replies");
    QTest::addColumn<double>("took"); // from the send
    // A full try, waited out when no confirmation comes.
    const double tryTime = SdoTiming::RESPONSE_TIMEOUT;
    const FakeCanStep confirmation = answer("60 01 20 0A 00 00 00 00");
    // The confirmation ends the wait at once, 0 s after the send.
    QTest::newRow("confirmed") << QList<FakeCanStep>{confirmation} << 0.0;
    QTest::newRow("a BELL") << QList<FakeCanStep>{FakeCanStep::refused()} << tryTime;
    QTest::newRow("a BELL, the confirmation after it")
        << QList<FakeCanStep>{FakeCanStep::refused(), confirmation} << 0.0;
    QTest::newRow("z, then a BELL")
        << QList<FakeCanStep>{FakeCanStep::refusedAfterAcknowledgement()} << tryTime;
    QTest::newRow("a BELL, then the confirmation late in the try")
        << QList<FakeCanStep>{FakeCanStep::refused(),
                              FakeCanStep::frame(0x59F, confirmation.received.data, 0.3)}
        << 0.3;
    QTest::newRow("nothing") << QList<FakeCanStep>{} << tryTime;
}

void TestConnection::refusedRebootFrames() {
    QFETCH(QList<FakeCanStep>, replies);
    QFETCH(double, took);
    connectLink();
    for (const FakeCanStep& step : replies)
        fake->recvSteps.push_back(step);
    try {
        link->sendRebootCommand(rebootEntry, 0x1234ABCD);
    } catch (const std::exception& e) {
        QFAIL(qPrintable(unexpectedError(e)));
    }
    QCOMPARE(fake->count(FakeCanEvent::Kind::Send), 1);
    QCOMPARE(hexText(fake->sentFrames().front().data), QStringLiteral("23 01 20 0A CD AB 34 12"));
    // The time since the send, which comes after the one pause before it.
    const double elapsed = fake->now() - SdoTiming::PAUSE_BEFORE_SEND;
    QVERIFY2(std::fabs(elapsed - took) < 1e-6, qPrintable(seconds(elapsed)));
    // Closed directly in every case, without the adapter's close command.
    QCOMPARE(fake->count(FakeCanEvent::Kind::CloseDirect), 1);
    QCOMPARE(fake->count(FakeCanEvent::Kind::Shutdown), 0);
    QVERIFY(!link->isConnected());
    QVERIFY(!newLog().contains(QStringLiteral("the adapter refused")));
}

void TestConnection::learnedTimesHoldAcrossTheReopen_data() {
    // An answer time learned from a device that answers in 0.2 s bounds the wait for a frame
    // of open fate (z, then a BELL) after the tool's own reopen; a new connect knows nothing
    // of the adapter, and waits a try. A boot-up heard while the reboot frame waited counts
    // for the reopened link, not for a new one.
    QTest::addColumn<bool>("reopen");
    QTest::addColumn<double>("wait"); // from the send of the refused copy to the next
    QTest::addColumn<bool>("bootUp");
    // The learned answer time of 0.2 s, plus 0.1 s and the answer wait at 4800 baud.
    const double learned = 0.2 + 0.1 + SdoTiming().answerWait(4800);
    QTest::newRow("the reopen after the reboot") << true << learned << true;
    QTest::newRow("a new connect") << false << SdoTiming::RESPONSE_TIMEOUT << false;
}

void TestConnection::learnedTimesHoldAcrossTheReopen() {
    QFETCH(bool, reopen);
    QFETCH(double, wait);
    QFETCH(bool, bootUp);
    connectLink();
    // The read is answered after 0.2 s, which the link learns. The reboot frame gets a boot-up
    // (0x71F, data 00) 0.1 s later.
    fake->responder = [&](const CanFrame& frame) -> std::vector<FakeCanStep> {
        if (frame.data[0] == 0x40)
            return {FakeCanStep::frame(0x59F, hex("43 03 64 01 00 00 C8 42"), 0.2)};
        return {FakeCanStep::frame(0x71F, {0x00}, 0.1)};
    };
    QCOMPARE(readText(*link, floatInput1), QStringLiteral("real 100.0"));
    link->sendRebootCommand(rebootEntry, 0x1234ABCD);
    // `reopen` keeps what the link learned and the boot-up it heard. A new `connect` keeps
    // neither.
    QVERIFY(reopen ? link->reopen(QStringLiteral("/dev/ttyUSB0"))
                   : link->connect(QStringLiteral("/dev/ttyUSB0")));
    QCOMPARE(link->bootUpSeen(), bootUp);
    std::vector<double> sends;
    // The first copy gets an acknowledgement, then a refusal. The second copy is answered.
    fake->responder = [&](const CanFrame&) -> std::vector<FakeCanStep> {
        sends.push_back(fake->now());
        if (sends.size() == 1)
            return {FakeCanStep::refusedAfterAcknowledgement()};
        return {answer("43 03 64 01 00 00 C8 42")};
    };
    QCOMPARE(readText(*link, floatInput1), QStringLiteral("real 100.0"));
    QCOMPARE(sends.size(), std::size_t(2));
    // The gap between the two copies is the learned wait after a reopen, or a full try after a new
    // connect.
    QVERIFY2(std::fabs(sends[1] - sends[0] - wait) < 1e-6,
             qPrintable(seconds(sends[1] - sends[0])));
    QCOMPARE(newLog(), QString());
}

void TestConnection::rebootWhenCloseFails() {
    connectLink();
    fake->closeDirectSteps.push_back(FakeCanStep::canError("Could not close serial socket"));
    // A CAN error on the direct close after the reboot reaches the caller, and the link stays
    // connected.
    QVERIFY_THROWS_EXCEPTION(CanOperationError, link->sendRebootCommand(rebootEntry, 1));
    QVERIFY(link->isConnected());
}

void TestConnection::destructorSwallowsFailures() {
    connectLink();
    // The destructor shuts down the bus. The error from the shutdown is not let out, and the bus
    // is discarded open.
    fake->shutdownSteps.push_back(FakeCanStep::otherError("broken"));
    link.reset();
    QCOMPARE(trace(*fake), QStringLiteral("shutdown; discard open"));
}

// A case that ends with an error fails alone; the cases after it still run.
int main(int argc, char** argv) {
    // Qt classes used by the link and the tests need a core application object.
    QCoreApplication app(argc, argv);
    TestConnection test;
    // Records the source directory for Qt Test's file lookups. `qExecGoingOn` runs the cases so
    // that one that ends with an error fails alone, and any failure maps to exit code 1.
    QTEST_SET_MAIN_SOURCE_PATH
    return qExecGoingOn(&test, argc, argv) == 0 ? 0 : 1;
}
#include "test_connection.moc"
