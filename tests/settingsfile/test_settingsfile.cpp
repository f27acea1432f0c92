/*
 * Tests the settings file format and the file access around it from end to end. Device values are
 * encoded into a fixed JSON layout, parsed back or refused, filtered for import, and written whole
 * through WholeFileWriter. Helpers in the anonymous namespace build the inputs. Each test runs
 * SettingsFile or WholeFileWriter and then compares bytes, inode, mode, attributes and the folder
 * listing with what its row expects. Injected SystemCalls hooks make a single open, pwrite, fsync
 * or rename fail or hold, and a FileWriteGuard ended from another thread cuts writes short.
 * Members are compared through describe(), which turns each one into a tagged line so that tables
 * match exactly.
 */
#include "Worker/BoundedFileReader.h"
#include "Worker/OpenFile.h"
#include "Worker/SettingsFile.h"
#include "Worker/WholeFileWriter.h"
#include "support/FileSizeLimit.h"
#include "support/FileSystemUser.h"
#include "support/HangGuard.h"
#include "support/HostileFiles.h"
#include "support/MemoryCeiling.h"
#include "support/OpenWatch.h"
#include "support/PermissionChecks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <limits>
#include <optional>
#include <thread>

using Entries = QList<SettingsFile::Entry>;
using Shape = SettingsFile::Member::Shape;

// Registers the entry list with the meta-type system so that QTest data columns can carry it and
// QFETCH can take it back out.
Q_DECLARE_METATYPE(Entries)

namespace {

// Infinity and a quiet NaN, used by the encoder and round-trip tables to check the non-finite
// spellings.
const double inf = std::numeric_limits<double>::infinity();
const double notANumber = std::numeric_limits<double>::quiet_NaN();

// Decodes the literal as UTF-8, so the Cyrillic letters, accented letters and emoji written in the
// tables become the code points they spell rather than one character per byte.
QString s(const char* utf8) {
    return QString::fromUtf8(utf8);
}
// Appends the given count of U+0000 characters, the way a fixed-width device field is padded; for
// example withNuls("ab", 3) is five characters, the last three NUL.
QString withNuls(const char* utf8, int nuls) {
    return s(utf8) + QString(nuls, QChar(u'\0'));
}

// A real as the device link hands it: a single-precision value widened to double.
double single(float v) {
    // The float-to-double widening is exact, so the double keeps the float's rounding:
    // single(3.1f) is 3.099999904632568359375, not 3.1. This is why the encoder writes
    // 3.0999999046325684 for it.
    return double(v);
}

// Looks the name up in the folder named by the SETTINGSFILE_DATA_DIR macro. A missing file stops
// the whole run through qFatal rather than failing a single row.
QByteArray dataFile(const char* name) {
    QFile file(QStringLiteral(SETTINGSFILE_DATA_DIR "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test data %s", name);
    return file.readAll();
}

// Returns the marker "<unreadable>" when the open fails. A comparison with expected content,
// including an empty file, then fails visibly instead of matching an empty array.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Succeeds only if the open works and every byte goes out in one call. WriteOnly without Append
// truncates an existing file first.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The content a target holds before a write. Cases compare against it to show that a failed or
// cancelled write left the file as it was.
const QByteArray oldSettings = R"({"deviceName": "old", "errorSensorValue": 1500})";

// The target of a case: none, or a file of the old settings, with a second name ("second"
// beside it) when asked.
bool makeOldFile(const QString& path, bool existing, bool secondName) {
    // With existing false nothing is made, and the link below then fails because its source is
    // missing. Asking for a second name therefore only works over an existing file.
    if (existing && !writeBytes(path, oldSettings))
        return false;
    // The second name sits in the same folder as path, because a hard link cannot cross file
    // systems. The resulting link count of two is what the in-place cases rely on.
    const QByteArray second = QFile::encodeName(QFileInfo(path).dir().filePath(s("second")));
    // link returns 0 on success, and the short-circuit skips it entirely when no second name is
    // wanted.
    return !secondName || ::link(QFile::encodeName(path).constData(), second.constData()) == 0;
}

// A pseudo-terminal pair: its slave is a character device of the test's own.
class PseudoTerminal {
public:
    // Closes the master only when one was opened; the initial -1 means there is nothing to close.
    ~PseudoTerminal() {
        if (m_master >= 0)
            ::close(m_master);
    }
    bool open() {
        // O_NOCTTY keeps the test process from taking the terminal as its controlling one. grantpt
        // and unlockpt must both succeed before the slave side can be opened by anyone.
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        return m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0;
    }
    // Call only after open returned true; the slave's path is looked up from the master each time.
    QString slave() const { return QString::fromLocal8Bit(::ptsname(m_master)); }

private:
    // -1 until open; the destructor closes only a descriptor at or above zero, including one left
    // after grantpt or unlockpt failed.
    int m_master = -1;
};

// A Unix socket bound to a path.
class LocalSocket {
public:
    // Closing the socket leaves its node in the folder, where QTemporaryDir removes it with
    // everything else.
    ~LocalSocket() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Binds a stream socket at path, leaving a socket node there for the write tests to meet.
    // Returns false when the encoded path cannot fit in sun_path.
    bool bind(const QString& path) {
        const QByteArray name = QFile::encodeName(path);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The >= check keeps at least one byte for the terminating NUL that the zeroed sockaddr_un
        // already holds. A path of exactly sizeof sun_path bytes is therefore refused.
        if (size_t(name.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        // The socket is made only after the length check, so a refused path leaves m_fd at -1 and
        // the destructor closes nothing.
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        return m_fd >= 0 &&
               ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }

private:
    // -1 until bind makes a socket.
    int m_fd = -1;
};

// A member as one line of text, kinds and signs included, so tables compare exactly.
QString describe(const SettingsFile::Member& m) {
    // The shape is checked before the value, so nested members show only as [...] or {...} and
    // their values are never looked at. Scalars carry a kind tag, so int 1 and real 1.0 never
    // compare equal. For example, the integer 7 named i becomes "i=int 7", and an array named a
    // becomes "a=[...]".
    if (m.shape == Shape::Array)
        return m.name + QStringLiteral("=[...]");
    if (m.shape == Shape::Object)
        return m.name + QStringLiteral("={...}");
    const DeviceValue& v = m.value;
    switch (v.kind()) {
    case DeviceValue::Kind::Empty:
        return m.name + QStringLiteral("=null");
    case DeviceValue::Kind::Bool:
        return m.name + (v.toBool() ? QStringLiteral("=true") : QStringLiteral("=false"));
    case DeviceValue::Kind::Int:
        return m.name + QStringLiteral("=int ") + v.toText();
    case DeviceValue::Kind::Real:
        // Reals are spelled by realText, and the tables match its output, as in "r=real -50.0",
        // "real inf" or "real nan".
        return m.name + QStringLiteral("=real ") + realText(v.toReal());
    case DeviceValue::Kind::BigInt:
        return m.name + QStringLiteral("=big ") + v.toText();
    case DeviceValue::Kind::Text:
        return m.name + QStringLiteral("=text ") + v.toString();
    case DeviceValue::Kind::Model:
        return m.name + QStringLiteral("=model");
    }
    // Reached only for a kind the switch does not list. The empty string it returns then fails any
    // table comparison.
    return {};
}

// Keeps the members' order, so every table also checks the order in which the reader kept them.
QStringList describe(const QList<SettingsFile::Member>& members) {
    QStringList out;
    for (const auto& m : members)
        out << describe(m);
    return out;
}

// The 34 read-write parameters of a device at its factory values, in the container's order,
// as the main model hands them over.
Entries factoryEntries() {
    // The deviceName carries three trailing NULs, as a fixed-width field read from a device would,
    // and the reals are widened floats. The factory golden file must match these entries byte for
    // byte, so a change here needs the same change in that file.
    return {
        {s("deviceName"), withNuls("ZELK-02QX", 3)},
        {s("errorInputValue"), 21000},
        {s("errorMaxLimitValue"), 3000},
        {s("errorMinLimitValue"), 2000},
        {s("errorSensorValue"), 1000},
        {s("firmwareVersion"), 0x00010002},
        {s("input1ColdThSourceIndex"), 25603},
        {s("input1ColdThSourceSubIndex"), 1},
        {s("input1Max"), single(200.0f)},
        {s("input1Min"), single(-50.0f)},
        {s("input1Mode"), 0},
        {s("input1ThermocoupleType"), 6},
        {s("input1ThermoresistanceScheme"), 4},
        {s("input1ThermoresistanceType"), 2},
        {s("input2ColdThSourceIndex"), 25603},
        {s("input2ColdThSourceSubIndex"), 1},
        {s("input2Max"), single(200.0f)},
        {s("input2Min"), single(-50.0f)},
        {s("input2Mode"), 0},
        {s("input2ThermocoupleType"), 6},
        {s("input2ThermoresistanceScheme"), 4},
        {s("input2ThermoresistanceType"), 2},
        {s("manualInput1"), single(0.0f)},
        {s("manualInput2"), single(0.0f)},
        {s("output1Max"), single(20000.0f)},
        {s("output1Min"), single(4000.0f)},
        {s("output1SignalRange"), 2},
        {s("output1SourceIndex"), 25603},
        {s("output1SourceSubIndex"), 2},
        {s("output2Max"), single(20000.0f)},
        {s("output2Min"), single(4000.0f)},
        {s("output2SignalRange"), 2},
        {s("output2SourceIndex"), 25603},
        {s("output2SourceSubIndex"), 3},
    };
}

// Every kind of value and escape the file knows.
Entries edgeEntries() {
    // The name holds a quote, a backslash, a slash, an accented letter, a Greek letter, a
    // character above the BMP, a tab, a line feed, two control characters, an inner NUL and two
    // trailing NULs. Each of these takes a different escape in the edge golden file, or is
    // dropped.
    QString name = s("Zelk \"02\" \\ / é\u03a9\U0001F600\t\n\x01\x7f") + s("a") + QChar(u'\0') +
                   s("b") + QString(2, QChar(u'\0'));
    // Covers a null value, booleans in integer slots, both infinities, NaN, minus zero, the int64
    // maximum, and a text where a number usually stands. It also covers reals on each side of the
    // switch between positional and exponent form: 0.0001, 1e-05, 9999999999999998.0 and 1e16.
    return {
        {s("deviceName"), name},
        {s("errorInputValue"), 65535},
        {s("errorMaxLimitValue"), 0},
        {s("errorMinLimitValue"), DeviceValue()},
        {s("errorSensorValue"), -1},
        {s("firmwareVersion"), 0x01020304},
        {s("input1ColdThSourceIndex"), true},
        {s("input1ColdThSourceSubIndex"), false},
        {s("input1Max"), inf},
        {s("input1Min"), -inf},
        {s("input1Mode"), std::numeric_limits<std::int64_t>::max()},
        {s("input2Max"), notANumber},
        {s("input2Min"), -0.0},
        {s("manualInput1"), single(3.1f)},
        {s("manualInput2"), 1e-05},
        {s("output1Max"), 1e16},
        {s("output1Min"), 1.5e-07},
        {s("output1SourceIndex"), s("12")},
        {s("output2Max"), 9999999999999998.0},
        {s("output2Min"), 0.0001},
    };
}

// Gives the name in the form the file system takes it, for the raw POSIX calls made below.
QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// A failed stat sets st_ino to 0, which the callers treat as "no file". For example, newFileModes
// takes an inode before a new name exists.
struct stat statOf(const QString& path) {
    struct stat st {};
    if (::stat(encoded(path).constData(), &st) != 0)
        st.st_ino = 0;
    return st;
}

// Every extended attribute of the file, as "name=value" in name order.
QStringList attributesOf(const QString& path) {
    // A 64 KiB buffer for the NUL-separated list of names. If the names do not fit, listxattr
    // fails instead of truncating, and the result shows as "<unreadable>".
    QByteArray names(65536, '\0');
    const ssize_t got = ::listxattr(encoded(path).constData(), names.data(), size_t(names.size()));
    QStringList out;
    if (got < 0)
        return {s("<unreadable>")};
    // The list ends with a NUL, so split yields an empty last piece, which is skipped below.
    for (const QByteArray& name : names.left(got).split('\0')) {
        if (name.isEmpty())
            continue;
        // Each value is hex-encoded, so binary ACL data compares and prints intact. A value that
        // cannot be read shows as "?" rather than aborting the listing.
        QByteArray value(65536, '\0');
        const ssize_t size = ::getxattr(encoded(path).constData(), name.constData(), value.data(),
                                        size_t(value.size()));
        out << QString::fromLatin1(name) + u'=' +
                   QString::fromLatin1(size < 0 ? QByteArray("?") : value.left(size).toHex());
    }
    // Sorting makes the list independent of the order in which the file system returns names, so a
    // before-and-after comparison checks content only.
    out.sort();
    return out;
}

// An access ACL that lets one more user read and write the file, as setfacl would store it.
QByteArray aclGranting(uint32_t uid) {
    // Builds the binary form stored under system.posix_acl_access: a version header followed by
    // packed tag, permission and id entries. A named-user entry requires a mask entry, and the
    // mask here allows read and write so the named user keeps both.
    QByteArray acl;
    const auto add = [&acl](const void* data, size_t size) {
        acl.append(static_cast<const char*>(data), qsizetype(size));
    };
    const posix_acl_xattr_header header{POSIX_ACL_XATTR_VERSION};
    add(&header, sizeof header);
    // Only the named-user entry carries an id. Every other tag fills the field with
    // ACL_UNDEFINED_ID.
    const uint32_t none = uint32_t(ACL_UNDEFINED_ID);
    const posix_acl_xattr_entry entries[] = {
        {ACL_USER_OBJ, ACL_READ | ACL_WRITE, none},
        {ACL_USER, ACL_READ | ACL_WRITE, uid},
        {ACL_GROUP_OBJ, ACL_READ, none},
        {ACL_MASK, ACL_READ | ACL_WRITE, none},
        {ACL_OTHER, 0, none},
    };
    // The whole array is appended in one block, because the entries lie back to back as the
    // attribute expects.
    add(entries, sizeof entries);
    return acl;
}

// The process's umask, for the time it lives.
class Umask {
public:
    // umask returns the previous mask, which is kept and put back by the destructor. Copying is
    // deleted so the mask is restored exactly once. The mask is process-wide while this object
    // lives.
    explicit Umask(mode_t mask)
        : m_saved(::umask(mask)) {}
    ~Umask() { ::umask(m_saved); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    // The mask in force before construction.
    mode_t m_saved;
};

// The layout that encode gives a single member: four spaces of indent, a space after the colon,
// and no final line end. For example, oneMember("0") is {, a line end, four spaces and "k": 0, a
// line end, then }.
QByteArray oneMember(const QByteArray& valueText) {
    return "{\n    \"k\": " + valueText + "\n}";
}

// A file with a deviceName and the member "v" holding the token as it stands.
QByteArray withValue(const QByteArray& token) {
    // The token is pasted in unquoted, so number tokens reach the parser exactly as written.
    return "{\"deviceName\": \"x\", \"v\": " + token + "}";
}

} // namespace

// Each slot ending in _data fills rows that QTest runs through its partner slot. The groups cover
// encoding, writing, the end of a write, reading and refusing, import selection, and the
// byte-for-byte round trip.
class TestSettingsFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void exportsGoldenFiles_data();
    void exportsGoldenFiles();
    void encodesValues_data();
    void encodesValues();
    void encodesLayout_data();
    void encodesLayout();

    void writeReplacesFileWhole();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void valueWithNoFileFormFails();
    void writeInReadOnlyFolder_data();
    void writeInReadOnlyFolder();
    void writeInPlaceRefusesAHugeFile_data();
    void writeInPlaceRefusesAHugeFile();
    void writeRefusesWhatIsNoFile_data();
    void writeRefusesWhatIsNoFile();
    void writeToUnusablePathFails_data();
    void writeToUnusablePathFails();
    void writeKeepsWhatTheFileHas_data();
    void writeKeepsWhatTheFileHas();
    void writeAsAnotherUser_data();
    void writeAsAnotherUser();
    void writeInPlaceWhereTheRenameIsRefused_data();
    void writeInPlaceWhereTheRenameIsRefused();
    void refusedFlushFailsTheWrite_data();
    void refusedFlushFailsTheWrite();
    void endDuringAWrite_data();
    void endDuringAWrite();
    void endWaitsForAStepAtMostItsBound();
    void writeRefusesAFileItMayNotWrite();
    void newFileModes_data();
    void newFileModes();
    void writeToTheLongestName_data();
    void writeToTheLongestName();

    void readsMembers_data();
    void readsMembers();
    void readsNumbers_data();
    void readsNumbers();
    void refusesBadFiles_data();
    void refusesBadFiles();
    void readsDeeplyNestedMember();
    void readsFiles();
    void refusesWhatIsNoSettingsFile_data();
    void refusesWhatIsNoSettingsFile();
    void refusalQuotesALongPathCut_data();
    void refusalQuotesALongPathCut();
    void readRefusesADeviceUnopened();
    void readsAFileOfExactlyTheBound();
    void readerStopsOnePastTheBound();

    void selectsImportMembers_data();
    void selectsImportMembers();

    void roundTripsByteForByte_data();
    void roundTripsByteForByte();
};

// The golden files are read when the rows are made, so a missing file stops the run before any row
// executes.
void TestSettingsFile::exportsGoldenFiles_data() {
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<QByteArray>("golden");
    QTest::newRow("factory values") << factoryEntries() << dataFile("factory.json");
    QTest::newRow("every kind and escape") << edgeEntries() << dataFile("edge.json");
}

// Checks both routes: the bytes encode returns, and the bytes write leaves on disk. The second
// must equal the first with nothing added or changed.
void TestSettingsFile::exportsGoldenFiles() {
    QFETCH(Entries, entries);
    QFETCH(QByteArray, golden);

    // encode returns an empty optional when a value has no file form. Every value here has one, so
    // the optional must be filled before it is dereferenced.
    const auto bytes = SettingsFile::encode(entries);
    QVERIFY(bytes);
    QCOMPARE(*bytes, golden);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    QVERIFY(SettingsFile::write(path, entries).ok);
    QCOMPARE(readAll(path), golden);
}

void TestSettingsFile::encodesValues_data() {
    QTest::addColumn<DeviceValue>("value");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("zero") << DeviceValue(0) << QByteArray("0");
    QTest::newRow("negative int") << DeviceValue(-5) << QByteArray("-5");
    QTest::newRow("int64 min") << DeviceValue(std::numeric_limits<std::int64_t>::min())
                               << QByteArray("-9223372036854775808");
    QTest::newRow("true") << DeviceValue(true) << QByteArray("true");
    QTest::newRow("false") << DeviceValue(false) << QByteArray("false");
    QTest::newRow("never read") << DeviceValue() << QByteArray("null");

    // A widened float needs 17 digits: 3.1f is exactly 3.099999904632568359375, and
    // 3.0999999046325684 is the text that reads back to that same double.
    QTest::newRow("single 3.1") << DeviceValue(single(3.1f)) << QByteArray("3.0999999046325684");
    QTest::newRow("single 0.1") << DeviceValue(single(0.1f)) << QByteArray("0.10000000149011612");
    QTest::newRow("double 0.1") << DeviceValue(0.1) << QByteArray("0.1");
    // A whole real keeps its .0, so on reading the file it stays a real rather than becoming an
    // integer. Minus zero keeps its sign as -0.0.
    QTest::newRow("zero real") << DeviceValue(0.0) << QByteArray("0.0");
    QTest::newRow("minus zero") << DeviceValue(-0.0) << QByteArray("-0.0");
    QTest::newRow("whole real") << DeviceValue(4000.0) << QByteArray("4000.0");
    QTest::newRow("negative whole") << DeviceValue(-50.0) << QByteArray("-50.0");
    QTest::newRow("fraction") << DeviceValue(123456.789) << QByteArray("123456.789");
    // 0.0001 is still written positionally while 0.00001 switches to 1e-05. The exponent uses at
    // least two digits and an explicit sign, as 1e-05 and 1e+16 show.
    QTest::newRow("1e-4 positional") << DeviceValue(0.0001) << QByteArray("0.0001");
    QTest::newRow("below 1e-4") << DeviceValue(0.00001) << QByteArray("1e-05");
    QTest::newRow("small mantissa") << DeviceValue(-1.5e-07) << QByteArray("-1.5e-07");
    // 9999999999999998.0 is the largest double below 1e16, since doubles there are spaced 2 apart,
    // so it is the last value written positionally before 1e+16.
    QTest::newRow("below 1e16") << DeviceValue(9999999999999998.0)
                                << QByteArray("9999999999999998.0");
    QTest::newRow("1e16") << DeviceValue(1e16) << QByteArray("1e+16");
    QTest::newRow("1e100") << DeviceValue(1e100) << QByteArray("1e+100");
    QTest::newRow("largest") << DeviceValue(std::numeric_limits<double>::max())
                             << QByteArray("1.7976931348623157e+308");
    QTest::newRow("smallest") << DeviceValue(5e-324) << QByteArray("5e-324");
    // The non-finite values are spelled Infinity, -Infinity and NaN, which the reader takes back.
    // A negative NaN is written without its sign because -NaN is refused on reading.
    QTest::newRow("infinity") << DeviceValue(inf) << QByteArray("Infinity");
    QTest::newRow("minus infinity") << DeviceValue(-inf) << QByteArray("-Infinity");
    QTest::newRow("nan") << DeviceValue(notANumber) << QByteArray("NaN");
    QTest::newRow("negative nan") << DeviceValue(-notANumber) << QByteArray("NaN");

    // A null QString and an empty text both encode as two quotes.
    QTest::newRow("empty text") << DeviceValue(QString()) << QByteArray("\"\"");
    QTest::newRow("plain text") << DeviceValue(s("ZELK-02QX 1.2/3"))
                                << QByteArray("\"ZELK-02QX 1.2/3\"");
    QTest::newRow("quote and backslash")
        << DeviceValue(s("a\"b\\c")) << QByteArray("\"a\\\"b\\\\c\"");
    QTest::newRow("short escapes")
        << DeviceValue(s("\b\f\n\r\t")) << QByteArray("\"\\b\\f\\n\\r\\t\"");
    QTest::newRow("other controls")
        << DeviceValue(s("\x01\x1f\x0b")) << QByteArray("\"\\u0001\\u001f\\u000b\"");
    QTest::newRow("delete") << DeviceValue(s("\x7f")) << QByteArray("\"\\u007f\"");
    QTest::newRow("tilde stays") << DeviceValue(s("~ ")) << QByteArray("\"~ \"");
    // Latin-1 characters are escaped rather than written raw, so bytes from the device never reach
    // the file as non-ASCII.
    QTest::newRow("latin-1 device text")
        << DeviceValue(QString::fromLatin1("\xb0\xff", 2)) << QByteArray("\"\\u00b0\\u00ff\"");
    QTest::newRow("cyrillic, lower-case hex")
        << DeviceValue(s("Пуск")) << QByteArray("\"\\u041f\\u0443\\u0441\\u043a\"");
    QTest::newRow("last of the BMP")
        << DeviceValue(QString(QChar(0xffff))) << QByteArray("\"\\uffff\"");
    // Characters above U+FFFF are written as their UTF-16 surrogate pair, both halves escaped. A
    // lone surrogate is escaped as it stands.
    QTest::newRow("above the BMP as a pair")
        << DeviceValue(s("\U0001F600\U0010FFFF")) << QByteArray("\"\\ud83d\\ude00\\udbff\\udfff\"");
    QTest::newRow("lone surrogate")
        << DeviceValue(QString(QChar(0xd800))) << QByteArray("\"\\ud800\"");
    QTest::newRow("trailing NULs dropped")
        << DeviceValue(withNuls("ZELK", 4)) << QByteArray("\"ZELK\"");
    QTest::newRow("inner NUL kept") << DeviceValue(s("a") + QChar(u'\0') + s("b") + QChar(u'\0'))
                                    << QByteArray("\"a\\u0000b\"");
    QTest::newRow("only NULs") << DeviceValue(withNuls("", 3)) << QByteArray("\"\"");
}

// Wraps each value as the single member k, so a table row gives only the value's text and
// oneMember supplies the layout around it.
void TestSettingsFile::encodesValues() {
    QFETCH(DeviceValue, value);
    QFETCH(QByteArray, text);
    const auto bytes = SettingsFile::encode({{s("k"), value}});
    QVERIFY(bytes);
    QCOMPARE(*bytes, oneMember(text));
}

// Members keep the given order. Any member named exactly firmwareVersion is left out, and the
// commas fall as if it had never been there, so one that stands last leaves no trailing comma.
// Keys are escaped like texts. An object with no members is written as {} with no line ends.
void TestSettingsFile::encodesLayout_data() {
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<bool>("encodable");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("no members") << Entries{} << true << QByteArray("{}");
    QTest::newRow("given order, no sorting") << Entries{{s("b"), 1}, {s("a"), 2}} << true
                                             << QByteArray("{\n    \"b\": 1,\n    \"a\": 2\n}");
    QTest::newRow("firmware version left out")
        << Entries{{s("deviceName"), s("x")}, {s("firmwareVersion"), 7}, {s("input1Max"), 1.0}}
        << true << QByteArray("{\n    \"deviceName\": \"x\",\n    \"input1Max\": 1.0\n}");
    QTest::newRow("firmware version last: no comma left")
        << Entries{{s("a"), 1}, {s("firmwareVersion"), 7}} << true
        << QByteArray("{\n    \"a\": 1\n}");
    QTest::newRow("only firmware version")
        << Entries{{s("firmwareVersion"), 7}} << true << QByteArray("{}");
    QTest::newRow("key case matters") << Entries{{s("FirmwareVersion"), 7}} << true
                                      << QByteArray("{\n    \"FirmwareVersion\": 7\n}");
    QTest::newRow("key escaped like a text")
        << Entries{{s("k\u00e9\""), 1}} << true << QByteArray("{\n    \"k\\u00e9\\\"\": 1\n}");
    // A model pointer has no file form, even a null one. encode then gives no bytes at all rather
    // than a partial object.
    QTest::newRow("model reference has no file form")
        << Entries{{s("a"), 1}, {s("b"), static_cast<ValueModel*>(nullptr)}} << false
        << QByteArray();
}

// Bytes are compared only when encode produced some, so the failing row checks the empty optional
// alone.
void TestSettingsFile::encodesLayout() {
    QFETCH(Entries, entries);
    QFETCH(bool, encodable);
    QFETCH(QByteArray, bytes);
    const auto encoded = SettingsFile::encode(entries);
    QCOMPARE(encoded.has_value(), encodable);
    if (encoded)
        QCOMPARE(*encoded, bytes);
}

// Starts from a 5000-byte file, longer than the new content, so any left-over tail would show. The
// folder must then list only settings.json, with no extra file left behind by the write.
void TestSettingsFile::writeReplacesFileWhole() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    QVERIFY(writeBytes(path, QByteArray(5000, 'x')));

    // Owner read and write plus group read: a mode that the replacing file must carry over.
    const auto permissions =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(path, permissions));

    QVERIFY(SettingsFile::write(path, {{s("a"), 1}}).ok);
    QCOMPARE(readAll(path), QByteArray("{\n    \"a\": 1\n}"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{s("settings.json")});
    // The "User" bits describe the running user, not the file's mode.
    const auto userBits = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    QCOMPARE(QFile::permissions(path) & ~userBits, permissions);

    // Through a link the file it points at is replaced; the link stays.
    const QString link = dir.filePath(QStringLiteral("link.json"));
    QVERIFY(QFile::link(path, link));
    QVERIFY(SettingsFile::write(link, {{s("b"), 2}}).ok);
    // Checks that the link was followed, not replaced by a regular file named link.json.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readAll(path), QByteArray("{\n    \"b\": 2\n}"));
}

// A full disk: no write past a few hundred bytes succeeds. The settings (about 1 KB) fit any
// write buffer, so a writer that does not check its last flush takes the failure for success.
void TestSettingsFile::failedWriteKeepsOldFile_data() {
    QTest::addColumn<bool>("existing");
    QTest::addColumn<Entries>("entries");
    // 200000 characters encode far past the 300-byte limit and past any usual write buffer, so
    // these rows fail in the middle of writing rather than at the last flush.
    const Entries big{{s("deviceName"), QString(200000, QChar(u'z'))}};
    QTest::newRow("over a file, settings within a buffer") << true << factoryEntries();
    QTest::newRow("over a file, far larger than a buffer") << true << big;
    QTest::newRow("a new name, settings within a buffer") << false << factoryEntries();
    QTest::newRow("a new name, far larger than a buffer") << false << big;
}

// Covers both an existing target and a new name. The write must fail with EFBIG in its error text,
// and the old file, if any, must be the only entry left.
void TestSettingsFile::failedWriteKeepsOldFile() {
    QFETCH(bool, existing);
    QFETCH(Entries, entries);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    const QByteArray old = R"({"deviceName": "yesterday", "errorSensorValue": 1500})";
    if (existing)
        QVERIFY(writeBytes(path, old));

    SettingsFile::WriteResult written;
    {
        // The limit lives only in this scope, so the file checks after the write run without it.
        FileSizeLimit limit(300);
        written = SettingsFile::write(path, entries);
    }
    QVERIFY(!written.ok);
    // qt_error_string(EFBIG) is the system's text for that error, which the write's error line
    // must contain.
    QVERIFY2(written.error.contains(qt_error_string(EFBIG)), qPrintable(written.error));
    // refusal stays empty: the path itself was acceptable, and only writing to it failed.
    QVERIFY(written.refusal.isEmpty());
    // Over an existing file the listing must hold settings.json alone; for a new name it must be
    // empty, so no partial file survives.
    const QStringList left = hostile::everyEntry(dir.path());
    if (existing) {
        QCOMPARE(readAll(path), old);
        QCOMPARE(left, QStringList{s("settings.json")});
    } else {
        QCOMPARE(left, QStringList{});
    }
}

// Uses the factory golden file as old content, so any change the failed write made to it would
// show.
void TestSettingsFile::valueWithNoFileFormFails() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    const QByteArray old = dataFile("factory.json");
    QVERIFY(writeBytes(path, old));
    // A value with no file form fails before the file is touched.
    QVERIFY(!SettingsFile::write(path, {{s("a"), static_cast<ValueModel*>(nullptr)}}).ok);
    // The bytes on disk are unchanged after the refused write.
    QCOMPARE(readAll(path), old);
}

// Three sizes against the 300-byte limit: a one-member file that fits, the factory settings that
// fit a buffer but not the limit, and a 200000-character name that fails while it is being
// written.
void TestSettingsFile::writeInReadOnlyFolder_data() {
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<bool>("fits");
    QTest::newRow("new file fits") << Entries{{s("a"), 1}} << true;
    QTest::newRow("settings within a buffer fail at the end") << factoryEntries() << false;
    QTest::newRow("new file fails partway")
        << Entries{{s("deviceName"), QString(200000, QChar(u'z'))}} << false;
}

void TestSettingsFile::writeInReadOnlyFolder() {
    // No new file can be made beside the old one, which is writable: the file is written in
    // place, and a write that fails (a full disk past a few hundred bytes) leaves the old file
    // whole.
    QFETCH(Entries, entries);
    // fits selects what the target must hold afterwards: the new bytes, or the old ones put back.
    QFETCH(bool, fits);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    const QByteArray old = R"({"deviceName": "old", "errorSensorValue": 1500})";
    QVERIFY(writeBytes(path, old));
    // Read and search on the folder but no write: the old file can still be opened, but no new
    // name can be made beside it.
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
    const auto writable = readOnly | QFileDevice::WriteOwner;
    QVERIFY(QFile::setPermissions(dir.path(), readOnly));

    SettingsFile::WriteResult written;
    bool folderReadOnly = false;
    {
        // Permission checks apply only inside this scope. The probe open shows whether the folder
        // really refuses a new file, and only then is the write tried.
        PermissionChecks checks;
        folderReadOnly = !QFile(dir.filePath(s("probe"))).open(QIODevice::WriteOnly);
        if (folderReadOnly) {
            FileSizeLimit limit(300);
            written = SettingsFile::write(path, entries);
        }
    }
    // Write permission on the folder is put back before any check or skip, so QTemporaryDir can
    // remove it whatever the outcome.
    QVERIFY(QFile::setPermissions(dir.path(), writable));
    if (!folderReadOnly)
        QSKIP("a read-only folder cannot be made here");

    QCOMPARE(written.ok, fits);
    QVERIFY(written.refusal.isEmpty());
    // On success the file holds exactly the encoded bytes; on failure it holds the old bytes, put
    // back whole.
    QCOMPARE(readAll(path), fits ? *SettingsFile::encode(entries) : old);
    // Hidden entries are listed too, so a hidden file left over from the attempt would fail the
    // case.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{s("settings.json")});
}

// The in-place write keeps a copy of the old file to put back, so it takes no file beyond the
// import's bound: such a file is left as it was, and never read into memory.
void TestSettingsFile::writeInPlaceRefusesAHugeFile_data() {
    QTest::addColumn<qint64>("size");
    QTest::newRow("2 MiB") << qint64(2) * 1024 * 1024;
    // resize makes the file sparse, so a 1 GB target costs no disk room but would cost 1 GB of
    // memory if it were read.
    QTest::newRow("1 GB that take no room on the disk") << qint64(1000) * 1000 * 1000;
}

// The folder is made read-only so that the write must go in place, and in place a target over the
// bound is refused before any of its bytes are read.
void TestSettingsFile::writeInPlaceRefusesAHugeFile() {
    QFETCH(qint64, size);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    // A short valid head, after which resize pads the file with zero bytes up to the row's size.
    const QByteArray head = "{\"deviceName\": \"old\"}";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(head), head.size());
        QVERIFY(file.resize(size));
    }
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
    QVERIFY(QFile::setPermissions(dir.path(), readOnly));

    SettingsFile::WriteResult written;
    bool folderReadOnly = false;
    long grownMiB = 0;
    {
        PermissionChecks checks;
        folderReadOnly = !QFile(dir.filePath(s("probe"))).open(QIODevice::WriteOnly);
        if (folderReadOnly) {
            // The ceiling bounds the process for the duration of the write. grownMiB reports the
            // growth seen, which must stay under 2 MiB, less than even the smaller target.
            const MemoryCeiling ceiling(256);
            written = SettingsFile::write(path, factoryEntries());
            grownMiB = ceiling.grownMiB();
        }
    }
    QVERIFY(QFile::setPermissions(dir.path(), readOnly | QFileDevice::WriteOwner));
    if (!folderReadOnly)
        QSKIP("a read-only folder cannot be made here");

    QVERIFY(!written.ok);
    // The refusal line ends with the path exactly as passed.
    QCOMPARE(written.refusal,
             s("Файл настроек больше 1 МиБ, а заменить его новым файлом нельзя: ") + path);
    QVERIFY2(grownMiB < 2, qPrintable(QString::number(grownMiB)));
    // Size and the first 4 KiB are unchanged, the head followed by zeros, so nothing was written
    // into the target.
    QCOMPARE(QFileInfo(path).size(), size);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.read(head.size() + 4096), head + QByteArray(4096, '\0'));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{s("settings.json")});
}

// Only a regular file or a new name is written. Anything else the path names (a pipe, a
// device, a socket, a folder, or a link to one) is refused with a line naming it, without
// being opened or waited on, and is left as it was.
void TestSettingsFile::writeRefusesWhatIsNoFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("viaLink");
    // Each of the four kinds gets two rows: the node named directly, and a symbolic link to it.
    for (const char* kind : {"a pipe with no reader", "a pty's slave", "a socket", "a folder"}) {
        QTest::addRow("%s", kind) << s(kind) << false;
        QTest::addRow("a link to %s", kind) << s(kind) << true;
    }
}

// Builds the node of the row's kind, optionally links to it, and then checks that the write
// refused it by path alone. Afterwards the node must be intact, unopened and still the same inode.
void TestSettingsFile::writeRefusesWhatIsNoFile() {
    QFETCH(QString, kind);
    QFETCH(bool, viaLink);
    QTemporaryDir dir;
    QString node = dir.filePath(s("node"));
    const QByteArray name = QFile::encodeName(node);
    PseudoTerminal pty;
    LocalSocket socket;
    if (kind == u"a pipe with no reader") {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    } else if (kind == u"a pty's slave") {
        QVERIFY(pty.open());
        // A pty slave lives in the system's pty folder, not in the temporary folder, so node takes
        // its path. Any link to it is still made in the temporary folder.
        node = pty.slave();
    } else if (kind == u"a socket") {
        QVERIFY(socket.bind(node));
    } else {
        QVERIFY(QDir(dir.path()).mkdir(s("node")));
        QVERIFY(writeBytes(dir.filePath(s("node/inside")), "kept"));
    }
    // Mode and inode before the write, so that afterwards the node can be shown to be neither
    // replaced nor changed in kind.
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(node).constData(), &before), 0);
    const QString path = viaLink ? dir.filePath(s("settings.json")) : node;
    if (viaLink)
        QVERIFY(QFile::link(node, path));
    // The listing before the write, compared at the end to show that no entry was added or
    // removed.
    const QStringList entries = hostile::everyEntry(dir.path());
    OpenWatch watch(node);
    // The watch must be active for every kind except the socket, which is also left out of the
    // opened check below along with the folder.
    QVERIFY(watch.watching() || kind == u"a socket");

    SettingsFile::WriteResult written;
    {
        // A writer blocked in its open of the pipe goes on once a reader is there.
        int reader = -1;
        // If the write is still running after 1000 ms, the guard's action opens the pipe for
        // reading, so a writer stuck in its open goes on, and fired() reports that it waited.
        HangGuard guard(
            1000, [&] { reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); });
        written = SettingsFile::write(path, factoryEntries());
        guard.done();
        if (reader >= 0)
            ::close(reader);
        QVERIFY2(!guard.fired(), "the export waited on the path");
    }
    QVERIFY(!written.ok);
    // The refusal names the path as given, which is the link when there is one, not the node it
    // leads to.
    QCOMPARE(written.refusal, s("Файл настроек не является обычным файлом: ") + path);
    if (kind != u"a folder" && kind != u"a socket")
        QVERIFY2(!watch.opened(), "the export opened it");
    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(node).constData(), &after), 0);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_ino, before.st_ino);
    // A link stays a link; it is not replaced by a regular file.
    QCOMPARE(QFileInfo(path).isSymLink(), viaLink);
    QCOMPARE(hostile::everyEntry(dir.path()), entries);
    if (kind == u"a folder")
        QCOMPARE(readAll(dir.filePath(s("node/inside"))), QByteArray("kept"));
}

// Three paths at which no file can be written: an existing folder with content, a name under a
// folder that does not exist, and an empty path.
void TestSettingsFile::writeToUnusablePathFails_data() {
    QTest::addColumn<QString>("relativePath");
    QTest::newRow("a folder of that name") << s("folder");
    QTest::newRow("a missing folder") << s("missing/settings.json");
    QTest::newRow("empty path") << QString();
}

void TestSettingsFile::writeToUnusablePathFails() {
    QFETCH(QString, relativePath);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(s("folder")));
    QVERIFY(writeBytes(dir.filePath(s("folder/inside")), "kept"));
    // The empty row keeps the path empty rather than joining an empty name to the folder.
    const QString path = relativePath.isEmpty() ? QString() : dir.filePath(relativePath);

    QVERIFY(!SettingsFile::write(path, factoryEntries()).ok);
    // The folder's content is checked whichever path the row gives, so no row may touch it.
    QCOMPARE(readAll(dir.filePath(s("folder/inside"))), QByteArray("kept"));
    QVERIFY(QFileInfo(dir.filePath(s("folder"))).isDir());
}

// What the user set on the file beyond its bytes stays: a file with a second name, another
// owner or group, an ACL or an attribute is written in place, so its inode, every name and all
// it carries are kept; on a full disk its old bytes are put back.
void TestSettingsFile::writeKeepsWhatTheFileHas_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("fullDisk");
    // Each of the five kinds runs twice: once with room to write, and once on a full disk where
    // the write must put the old bytes back.
    for (const char* what :
         {"a second name", "another owner", "another group", "an ACL", "a user attribute"}) {
        QTest::addRow("%s", what) << s(what) << false;
        QTest::addRow("%s, on a full disk", what) << s(what) << true;
    }
}

// Gives the file one extra property from the row, records its inode, links, owner, group, mode and
// attributes, and then checks that all of them survive the write. Only the content may change, and
// only when the write succeeds.
void TestSettingsFile::writeKeepsWhatTheFileHas() {
    QFETCH(QString, what);
    QFETCH(bool, fullDisk);
    QTemporaryDir dir;
    const QString path = dir.filePath(s("settings.json"));
    const QString second = dir.filePath(s("second.json"));
    const QByteArray old = R"({"deviceName": "old", "errorSensorValue": 1500})";
    QVERIFY(writeBytes(path, old));
    // Mode 0640 is set first, so that any change of mode after the write would show.
    QCOMPARE(::chmod(encoded(path).constData(), 0640), 0);
    const QByteArray name = encoded(path);
    QStringList names{s("settings.json")};
    if (what == u"a second name") {
        QCOMPARE(::link(name.constData(), encoded(second).constData()), 0);
        names.prepend(s("second.json"));
    } else if (what == u"another owner" || what == u"another group") {
        if (::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        const bool owner = what == u"another owner";
        // uid_t(-1) and gid_t(-1) leave that id as it is, so each row changes exactly one of owner
        // and group, to 4242.
        QCOMPARE(::chown(name.constData(), owner ? 4242 : uid_t(-1), owner ? gid_t(-1) : 4242), 0);
    } else {
        const bool acl = what == u"an ACL";
        // The ACL row stores a binary access ACL granting uid 4242; the other row stores a plain
        // user attribute whose value is "kept".
        const QByteArray value = acl ? aclGranting(4242) : QByteArray("kept");
        const char* key = acl ? "system.posix_acl_access" : "user.zelk.note";
        if (::setxattr(name.constData(), key, value.constData(), size_t(value.size()), 0) != 0) {
            // ENOTSUP means the file system holds no such attribute, so the row is skipped rather
            // than failed.
            if (errno == ENOTSUP)
                QSKIP("this file system keeps no such attribute");
            QFAIL(qPrintable(qt_error_string(errno)));
        }
    }
    const struct stat before = statOf(path);
    const QStringList attributes = attributesOf(path);
    // In the ACL row the access ACL must be the file's only attribute, so the comparison below
    // checks the ACL alone.
    QVERIFY(what != u"an ACL" || attributes.size() == 1);

    SettingsFile::WriteResult written;
    {
        // The limit is made only on full-disk rows, and the optional destroys it at the end of the
        // scope.
        std::optional<FileSizeLimit> limit;
        if (fullDisk)
            limit.emplace(300);
        written = SettingsFile::write(path, factoryEntries());
    }
    // Every full-disk row must fail, and every other row must succeed.
    QCOMPARE(written.ok, !fullDisk);
    if (fullDisk)
        QVERIFY2(written.error.contains(qt_error_string(EFBIG)), qPrintable(written.error));
    QCOMPARE(readAll(path), fullDisk ? old : *SettingsFile::encode(factoryEntries()));
    const struct stat after = statOf(path);
    // Same inode, link count, owner, group, mode and attributes: the file was written in place,
    // not replaced by a new one.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_nlink, before.st_nlink);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(attributesOf(path), attributes);
    // With a second name, both names still show one content, because they are one inode.
    if (names.size() > 1)
        QCOMPARE(readAll(second), readAll(path));
    QCOMPARE(hostile::everyEntry(dir.path()), names);
}

// Another user's export over a file it may write: in a shared folder the file stays its
// owner's, with its group and mode; in a sticky folder, where the file may not be replaced,
// the export still succeeds.
void TestSettingsFile::writeAsAnotherUser_data() {
    QTest::addColumn<int>("folderMode");
    // 0775 lets the group write in the folder; 01777 adds the sticky bit, under which only a
    // file's owner may replace it.
    QTest::newRow("a shared folder") << 0775;
    QTest::newRow("a sticky folder") << 01777;
}

// Needs root to set up owners and then act as another user. A file owned by a first user in group
// lab is rewritten by a second user of the same group.
void TestSettingsFile::writeAsAnotherUser() {
    QFETCH(int, folderMode);
    if (::geteuid() != 0)
        QSKIP("acting as other users needs root");
    // Fixed ids for the case; they need not exist as accounts.
    const uid_t alice = 4201;
    const uid_t bob = 4202;
    const gid_t lab = 4300;
    QTemporaryDir dir;
    QCOMPARE(::chmod(encoded(dir.path()).constData(), 0755), 0); // bob passes through it
    const QString folder = dir.filePath(s("shared"));
    QVERIFY(QDir().mkdir(folder));
    // The folder belongs to root and to group lab, so the writing user's rights come through the
    // group alone.
    QCOMPARE(::chown(encoded(folder).constData(), 0, lab), 0);
    QCOMPARE(::chmod(encoded(folder).constData(), mode_t(folderMode)), 0);
    const QString path = folder + s("/lab.json");
    QVERIFY(writeBytes(path, "{\"deviceName\": \"alice's\"}"));
    // Owned by the first user, group lab, mode 0664: the second user may write it through the
    // group but could not make a file with this owner.
    QCOMPARE(::chown(encoded(path).constData(), alice, lab), 0);
    QCOMPARE(::chmod(encoded(path).constData(), 0664), 0);
    const struct stat before = statOf(path);

    SettingsFile::WriteResult written;
    {
        // The write runs as the second user with group lab only inside this scope, and took() must
        // confirm the switch first.
        FileSystemUser user(bob, lab);
        QVERIFY(user.took());
        written = SettingsFile::write(path, factoryEntries());
    }
    QVERIFY2(written.ok, qPrintable(written.error));
    QCOMPARE(readAll(path), *SettingsFile::encode(factoryEntries()));
    const struct stat after = statOf(path);
    // Same inode, owner, group and mode in both folders: the file was written in place, not
    // replaced by one the second user would own.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_uid, alice);
    QCOMPARE(after.st_gid, lab);
    QCOMPARE(after.st_mode & 07777, mode_t(0664));
    QCOMPARE(hostile::everyEntry(folder), QStringList{s("lab.json")});
}

// A new file that may not take the target's place (a sticky folder refuses it, a file system
// has no rename) is removed and the target written in place; a new name has no place to go.
void TestSettingsFile::writeInPlaceWhereTheRenameIsRefused_data() {
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("existing");
    // EPERM is the error a sticky folder gives; ENOSYS stands for a file system without rename.
    QTest::newRow("over a file, refused") << EPERM << true;
    QTest::newRow("over a file, no rename") << ENOSYS << true;
    QTest::newRow("a new name, refused") << EPERM << false;
}

// Calls WholeFileWriter directly with the size bound the settings use, so that the rename hook
// applies and forces the fallback.
void TestSettingsFile::writeInPlaceWhereTheRenameIsRefused() {
    QFETCH(int, error);
    QFETCH(bool, existing);
    QTemporaryDir dir;
    const QString path = dir.filePath(s("settings.json"));
    if (existing)
        QVERIFY(writeBytes(path, "{\"deviceName\": \"old\"}"));
    // For the new-name row stat fails and inode is 0, and it is not compared.
    const ino_t inode = statOf(path).st_ino;
    int renames = 0;
    WholeFileWriter::SystemCalls calls;
    // Replaces the rename: each call is counted and fails with the row's errno.
    calls.rename = [&](const char*, const char*) {
        ++renames;
        errno = error;
        return -1;
    };

    const QByteArray bytes = *SettingsFile::encode(factoryEntries());
    const auto written = WholeFileWriter::write(path, bytes, SettingsFile::MAX_FILE_BYTES, calls);
    // Exactly one rename is tried: the writer does not try again after a refusal.
    QCOMPARE(renames, 1);
    if (existing) {
        // Over a file the outcome is still Written, on the same inode, with no hidden file left
        // behind.
        QCOMPARE(written.outcome, WholeFileWriter::Outcome::Written);
        QCOMPARE(readAll(path), bytes);
        QCOMPARE(statOf(path).st_ino, inode);
        QCOMPARE(hostile::everyEntry(dir.path()), QStringList{s("settings.json")});
    } else {
        // A new name has no target to write in place, so the rename's error becomes the write's
        // error and the new file is removed.
        QCOMPARE(written.outcome, WholeFileWriter::Outcome::Failed);
        QCOMPARE(written.error, qt_error_string(error));
        QCOMPARE(hostile::everyEntry(dir.path()), QStringList{});
    }
}

// A flush the disk refused (a failing disk's fsync gives EIO) fails the write, whether of the
// new file or in place; the old file keeps its bytes and nothing new is left.
void TestSettingsFile::refusedFlushFailsTheWrite_data() {
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("secondName");
    QTest::newRow("over a file") << true << false;
    QTest::newRow("a new name") << false << false;
    // The second-name row forces the in-place path, so the refused flush is the target's own.
    QTest::newRow("in place, over a file with a second name") << true << true;
}

void TestSettingsFile::refusedFlushFailsTheWrite() {
    QFETCH(bool, existing);
    QFETCH(bool, secondName);
    QTemporaryDir dir;
    const QString path = dir.filePath(s("settings.json"));
    const QByteArray old = oldSettings;
    QVERIFY(makeOldFile(path, existing, secondName));
    const QStringList names = hostile::everyEntry(dir.path());
    int flushes = 0;
    WholeFileWriter::SystemCalls calls;
    // Every fsync fails with EIO, so whichever file is flushed, new or target, the flush fails.
    calls.fsync = [&](int) {
        ++flushes;
        errno = EIO;
        return -1;
    };

    const auto written = WholeFileWriter::write(path, *SettingsFile::encode(factoryEntries()),
                                                SettingsFile::MAX_FILE_BYTES, calls);
    // At least one flush was tried, so the failure came from the flush and not from an earlier
    // step.
    QVERIFY(flushes > 0);
    QCOMPARE(written.outcome, WholeFileWriter::Outcome::Failed);
    QCOMPARE(written.error, qt_error_string(EIO));
    if (existing)
        QCOMPARE(readAll(path), old);
    // The listing equals the one taken before the write: the second name is still there, and
    // nothing new has appeared.
    QCOMPARE(hostile::everyEntry(dir.path()), names);
}

// Holds the first call that reaches it until released, at most 20 s, so that a failing case
// cannot keep the writer for good.
class HeldCall {
public:
    // True for the first call only, which then holds.
    bool first() { return !m_taken.exchange(true); }
    // The reached signal is released before the wait, so the test knows the writer is parked
    // inside the call. A timeout of the wait lets the writer go on.
    void hold() {
        m_reached.release();
        m_released.tryAcquire(1, 20000);
    }
    // Waits up to 10 s for a call to arrive; false means the writer never reached the held step.
    bool reached() { return m_reached.tryAcquire(1, 10000); }
    // Calling release again after the test has released only adds an unused count, which the
    // finish guard below relies on.
    void release() { m_released.release(); }

private:
    // Exchanged once, so only one call across all threads ever holds.
    std::atomic<bool> m_taken{false};
    // Released by the held call, taken by reached().
    QSemaphore m_reached;
    // Released by the test, taken by the held call.
    QSemaphore m_released;
};

// The program ends (the guard's end) while a write is held in one of its calls: a new file not
// yet in its place is removed at once and the write goes no further; a step that changes the
// target (the rename, an overwrite in place) is waited for, so the target keeps its old bytes
// or has all its new ones, and no hidden file is left.
void TestSettingsFile::endDuringAWrite_data() {
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("secondName"); // so written in place
    QTest::addColumn<QString>("heldIn");  // the call held; empty: the end comes first
    QTest::addColumn<bool>("endWaits");
    QTest::addColumn<QString>("outcome"); // written, cancelled, or either of them
    // A new file not yet in place is removed at once by the end, so the end does not wait and the
    // write is cancelled.
    QTest::newRow("a new name, held in its write")
        << false << false << s("pwrite") << false << s("cancelled");
    QTest::newRow("a new name, held in its flush")
        << false << false << s("fsync") << false << s("cancelled");
    // Held while the new file is being made: the end waits for this step, and the writer may or
    // may not take the rename before the end lands, so either outcome is accepted.
    QTest::newRow("over a file, held in making the new file")
        << true << false << s("open") << true << s("either");
    QTest::newRow("over a file, held in the new file's flush")
        << true << false << s("fsync") << false << s("cancelled");
    // The rename changes the target, so the end waits for it and the write completes.
    QTest::newRow("over a file, held in the rename")
        << true << false << s("rename") << true << s("written");
    // In place, a target left half written must be finished, so the end waits and the write
    // completes.
    QTest::newRow("in place, held in the middle of its write")
        << true << true << s("pwrite") << true << s("written");
    // In place and held in the flush: the end does not wait, yet the target already holds all its
    // new bytes, so the outcome is written.
    QTest::newRow("in place, held in its flush")
        << true << true << s("fsync") << false << s("written");
    // With the end before the write starts, every kind of write is cancelled before it touches
    // anything.
    QTest::newRow("a new name, after the end")
        << false << false << QString() << false << s("cancelled");
    QTest::newRow("over a file, after the end")
        << true << false << QString() << false << s("cancelled");
    QTest::newRow("in place, after the end")
        << true << true << QString() << false << s("cancelled");
}

// Holds the first call of the row's kind on a writer thread, ends the guard from a third thread,
// and then checks whether the end waited, what the writer reported, and what is left in the
// folder.
void TestSettingsFile::endDuringAWrite() {
    QFETCH(bool, existing);
    QFETCH(bool, secondName);
    QFETCH(QString, heldIn);
    QFETCH(bool, endWaits);
    QFETCH(QString, outcome);
    QTemporaryDir dir;
    const QString path = dir.filePath(s("settings.json"));
    const QByteArray old = oldSettings;
    QVERIFY(makeOldFile(path, existing, secondName));
    // The inode is taken only for an existing target, for the in-place rows to compare at the end.
    const ino_t inode = existing ? statOf(path).st_ino : 0;
    const QStringList before = hostile::everyEntry(dir.path());
    const QByteArray bytes = *SettingsFile::encode(factoryEntries());

    FileWriteGuard guard;
    HeldCall held;
    WholeFileWriter::SystemCalls calls;
    calls.guard = &guard;
    // Holds the first open when the row asks for it, then opens through OpenFile::openNoWait as
    // usual.
    calls.open = [&](const char* name, int flags, mode_t mode) {
        if (heldIn == u"open" && held.first())
            held.hold();
        return OpenFile::openNoWait(name, flags, mode);
    };
    // The write is held with half of its bytes written.
    calls.pwrite = [&](int fd, const void* data, size_t size, off_t offset) {
        // size > 1 keeps the half at least one byte. The count returned is the half, a short
        // write, after which the writer goes on once released.
        if (heldIn == u"pwrite" && size > 1 && held.first()) {
            const ssize_t half = ::pwrite(fd, data, size / 2, offset);
            held.hold();
            return half;
        }
        return ::pwrite(fd, data, size, offset);
    };
    calls.fsync = [&](int fd) {
        if (heldIn == u"fsync" && held.first())
            held.hold();
        return ::fsync(fd);
    };
    calls.rename = [&](const char* from, const char* to) {
        if (heldIn == u"rename" && held.first())
            held.hold();
        return ::rename(from, to);
    };

    WholeFileWriter::Result result;
    // With no held call the end comes first, and the write runs on this thread.
    if (heldIn.isEmpty()) {
        QVERIFY(guard.end());
        result = WholeFileWriter::write(path, bytes, SettingsFile::MAX_FILE_BYTES, calls);
    } else {
        std::future<bool> ended;
        // The writer runs on its own thread so that this thread can end the guard while a call is
        // held.
        std::thread writer([&] {
            result = WholeFileWriter::write(path, bytes, SettingsFile::MAX_FILE_BYTES, calls);
        });
        // Released and joined however the case ends.
        const auto finish = qScopeGuard([&] {
            // Release comes before join, so a case that returns early cannot leave the writer held
            // while join waits for it.
            held.release();
            writer.join();
        });
        // Waits until the writer is parked in the held call before ending the guard.
        QVERIFY(held.reached());
        // The end runs on a third thread with a 30 s bound, so the test can watch whether it
        // returns at once or waits.
        ended = std::async(std::launch::async, [&] { return guard.end(std::chrono::seconds(30)); });
        if (endWaits) {
            // 300 ms with no answer shows that the end is waiting for the held step; releasing it
            // then lets both finish.
            QVERIFY(ended.wait_for(std::chrono::milliseconds(300)) == std::future_status::timeout);
            held.release();
        } else {
            // At once, the new file gone while its writer is still held.
            QVERIFY(ended.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
            // before is the listing taken ahead of the write, so the new hidden file must already
            // be gone while the writer is still held.
            QCOMPARE(hostile::everyEntry(dir.path()), before);
        }
        QVERIFY(ended.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
        // true: each step the end waited for finished within its bound.
        QVERIFY(ended.get());
    }

    // The writer may take the step after the one held before the end does: the rename.
    const bool written = outcome == u"either" ? result.outcome == WholeFileWriter::Outcome::Written
                                              : outcome == u"written";
    // Cases that end written must show the new bytes. All others must report ECANCELED and leave
    // the target as it was, or absent.
    if (written) {
        QCOMPARE(result.outcome, WholeFileWriter::Outcome::Written);
        QCOMPARE(readAll(path), bytes);
    } else {
        QCOMPARE(result.outcome, WholeFileWriter::Outcome::Failed);
        // A cancelled write reports ECANCELED's system text.
        QCOMPARE(result.error, qt_error_string(ECANCELED));
        QCOMPARE(QFileInfo::exists(path), existing);
        if (existing)
            QCOMPARE(readAll(path), old);
    }
    // In-place rows keep the target's inode whatever the outcome.
    if (secondName)
        QCOMPARE(statOf(path).st_ino, inode);
    QStringList after = before;
    // Only a written new name adds an entry; everything else leaves the listing as it was before.
    if (written && !existing)
        after << s("settings.json");
    QCOMPARE(hostile::everyEntry(dir.path()), after);
}

// A step held by a stalled file system keeps the end no longer than its bound; the end says
// so, and refuses every step after it all the same.
void TestSettingsFile::endWaitsForAStepAtMostItsBound() {
    // Holds the rename longer than the end's bound, checks that the end reports the overrun but
    // the rename still completes, and then checks that a later write is refused.
    QTemporaryDir dir;
    const QString path = dir.filePath(s("settings.json"));
    const QByteArray bytes = *SettingsFile::encode(factoryEntries());
    FileWriteGuard guard;
    HeldCall held;
    WholeFileWriter::SystemCalls calls;
    calls.guard = &guard;
    calls.rename = [&](const char* from, const char* to) {
        if (held.first())
            held.hold();
        return ::rename(from, to);
    };
    WholeFileWriter::Result result;
    std::thread writer(
        [&] { result = WholeFileWriter::write(path, bytes, SettingsFile::MAX_FILE_BYTES, calls); });
    // The guard releases and joins if a check returns early; joinable avoids a second join after
    // the one below.
    const auto finish = qScopeGuard([&] {
        held.release();
        if (writer.joinable())
            writer.join();
    });
    QVERIFY(held.reached());
    // A 100 ms bound passes while the rename is held, so end returns false.
    QVERIFY(!guard.end(std::chrono::milliseconds(100)));
    held.release();
    writer.join();
    // The step had begun before the end: it ran to its end.
    QCOMPARE(result.outcome, WholeFileWriter::Outcome::Written);
    // The rename ran after the end, and the file holds the full new bytes.
    QCOMPARE(readAll(path), bytes);

    // After the end, any further write fails with ECANCELED, even one of just {}, and leaves the
    // file alone.
    const auto refused = WholeFileWriter::write(path, "{}", SettingsFile::MAX_FILE_BYTES, calls);
    QCOMPARE(refused.outcome, WholeFileWriter::Outcome::Failed);
    QCOMPARE(refused.error, qt_error_string(ECANCELED));
    QCOMPARE(readAll(path), bytes);
    QCOMPARE(hostile::everyEntry(dir.path()), QStringList{s("settings.json")});
}

// A file the user may not write is not replaced, though its folder would take a new file.
void TestSettingsFile::writeRefusesAFileItMayNotWrite() {
    // Mode 0444 in a writable folder: renaming a new file over it would succeed, so the writer
    // must check the target's own permission.
    QTemporaryDir dir;
    const QString path = dir.filePath(s("settings.json"));
    const QByteArray old = "{\"deviceName\": \"read-only\"}";
    QVERIFY(writeBytes(path, old));
    QCOMPARE(::chmod(encoded(path).constData(), 0444), 0);
    const ino_t inode = statOf(path).st_ino;

    SettingsFile::WriteResult written;
    bool fileReadOnly = false;
    {
        PermissionChecks checks;
        // Opening for append shows whether the running user is really refused; if the open works,
        // the case cannot run and is skipped.
        fileReadOnly = !QFile(path).open(QIODevice::WriteOnly | QIODevice::Append);
        if (fileReadOnly)
            written = SettingsFile::write(path, factoryEntries());
    }
    if (!fileReadOnly)
        QSKIP("a read-only file cannot be made here");
    QVERIFY(!written.ok);
    // The error carries EACCES's text, and the file keeps its bytes, inode and 0444 mode.
    QVERIFY2(written.error.contains(qt_error_string(EACCES)), qPrintable(written.error));
    QCOMPARE(readAll(path), old);
    QCOMPARE(statOf(path).st_ino, inode);
    QCOMPARE(statOf(path).st_mode & 07777, mode_t(0444));
    QCOMPARE(hostile::everyEntry(dir.path()), QStringList{s("settings.json")});
}

// The new file is never wider than the file it replaces, from the moment it is made (the
// umask may narrow it, never widen it); a new name's file is the user's alone until it is
// complete, then takes the usual mode.
void TestSettingsFile::newFileModes_data() {
    QTest::addColumn<int>("targetMode"); // -1: a new name
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("createdMode");
    QTest::addColumn<int>("finalMode");
    // Over a file, the new file is made with the target's mode narrowed by the umask, then given
    // the target's mode once complete: 0640 under 077 gives 0600 at creation and 0640 at the end.
    // A new name is made 0600 and ends as 0666 narrowed, for example 0644 under 022.
    QTest::newRow("over a 0600 file, umask 000") << 0600 << 0 << 0600 << 0600;
    QTest::newRow("over a 0640 file, umask 077") << 0640 << 077 << 0600 << 0640;
    QTest::newRow("over a 0604 file, umask 022") << 0604 << 022 << 0604 << 0604;
    QTest::newRow("a new name, umask 022") << -1 << 022 << 0600 << 0644;
    QTest::newRow("a new name, umask 002") << -1 << 02 << 0600 << 0664;
    QTest::newRow("a new name, umask 077") << -1 << 077 << 0600 << 0600;
}

// Records the mode of every file the writer opens, right at creation, under the row's umask, and
// then checks the final mode and that the target was replaced.
void TestSettingsFile::newFileModes() {
    QFETCH(int, targetMode);
    QFETCH(int, mask);
    QFETCH(int, createdMode);
    QFETCH(int, finalMode);
    QTemporaryDir dir;
    const QString path = dir.filePath(s("settings.json"));
    if (targetMode >= 0) {
        QVERIFY(writeBytes(path, "{\"deviceName\": \"old\"}"));
        QCOMPARE(::chmod(encoded(path).constData(), mode_t(targetMode)), 0);
    }
    const ino_t inode = statOf(path).st_ino;
    QList<int> created;
    WholeFileWriter::SystemCalls calls;
    // Records the mode of each file opened, read with fstat on the new descriptor. The list must
    // hold a single entry, so the writer opens exactly one file.
    calls.open = [&](const char* name, int flags, mode_t mode) {
        const int fd = OpenFile::openNoWait(name, flags, mode);
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0)
            created << int(st.st_mode & 07777);
        return fd;
    };

    const QByteArray bytes = *SettingsFile::encode(factoryEntries());
    WholeFileWriter::Result written;
    {
        // The umask is narrowed only around the write and put back when narrowed goes out of
        // scope.
        const Umask narrowed{mode_t(mask)};
        written = WholeFileWriter::write(path, bytes, SettingsFile::MAX_FILE_BYTES, calls);
    }
    QCOMPARE(written.outcome, WholeFileWriter::Outcome::Written);
    QCOMPARE(created, QList<int>{createdMode});
    QCOMPARE(int(statOf(path).st_mode & 07777), finalMode);
    QVERIFY(statOf(path).st_ino != inode); // replaced
    QCOMPARE(readAll(path), bytes);
}

// The hidden new file's name fits the folder even beside the longest name it holds, one cut
// within a letter's bytes too.
void TestSettingsFile::writeToTheLongestName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("existing");
    // NAME_MAX - 5 letters plus ".json" make exactly NAME_MAX bytes. The Cyrillic letter takes two
    // UTF-8 bytes, so half as many fill the same length.
    const QString latin = QString(NAME_MAX - 5, u'n') + s(".json");
    const QString cyrillic = QString((NAME_MAX - 5) / 2, u'н') + s(".json");
    QTest::newRow("a new name") << latin << false;
    QTest::newRow("a new name, two bytes to a letter") << cyrillic << false;
    QTest::newRow("over a file") << latin << true;
}

// Writes to a name of the greatest length the folder takes, so any longer hidden name for the new
// file would not fit unless shortened.
void TestSettingsFile::writeToTheLongestName() {
    QFETCH(QString, name);
    QFETCH(bool, existing);
    // Checks the row's premise: the encoded name is exactly NAME_MAX bytes.
    QCOMPARE(encoded(name).size(), qsizetype(NAME_MAX));
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    if (existing)
        QVERIFY(writeBytes(path, "{\"deviceName\": \"old\"}"));
    const ino_t inode = statOf(path).st_ino;

    const auto written = SettingsFile::write(path, factoryEntries());
    QVERIFY2(written.ok, qPrintable(written.error));
    QCOMPARE(readAll(path), *SettingsFile::encode(factoryEntries()));
    if (existing)
        QVERIFY(statOf(path).st_ino != inode); // replaced, not written in place
    // Only the name remains, so the hidden new file was shortened enough to be made and then moved
    // into place.
    QCOMPARE(hostile::everyEntry(dir.path()), QStringList{name});
}

// Parsed members with their kinds, in the order the reader keeps, one table row per file.
void TestSettingsFile::readsMembers_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("members");

    {
        // Several numbers that the reader cannot hold as they stand, in one file.
        const QByteArray a = "2" + QByteArray(399, '0');
        // a is 2 followed by 399 zeros, 400 digits and beyond any double; b is -3 followed by 309
        // ones. Both stay exact as big integers, while 1e400 becomes infinity and 0E1 a real zero.
        const QByteArray b = "-3" + QByteArray(309, '1');
        QTest::newRow("huge integers and reals together")
            << QByteArray("{\"deviceName\": \"x\", \"a\": " + a + ", \"r\": 1e400, \"n\": [" + b +
                          ", 0E1], \"b\": " + b + ", \"i\": 7, \"z\": 0E1}")
            << QStringList{
                   s("deviceName=text x"), s("a=big ") + QString::fromLatin1(a), s("r=real inf"),
                   s("n=[...]"),           s("b=big ") + QString::fromLatin1(b), s("i=int 7"),
                   s("z=real 0.0")};
    }

    QTest::newRow("every plain kind")
        << QByteArray("{\"deviceName\": \"ZELK\", \"i\": 21000, \"r\": -50.0, \"t\": true, "
                      "\"f\": false, \"n\": null, \"s\": \"\"}")
        << QStringList{s("deviceName=text ZELK"),
                       s("i=int 21000"),
                       s("r=real -50.0"),
                       s("t=true"),
                       s("f=false"),
                       s("n=null"),
                       s("s=text ")};
    // U+FEFF inside the object is an ordinary character, kept at the start of keys and texts.
    QTest::newRow("key and text begin with U+FEFF, as UTF-8")
        << QByteArray("{\"\xEF\xBB\xBF\xEF\xBB\xBF\": 0, \"t\": \"\xEF\xBB\xBFx\"}")
        << QStringList{QStringLiteral("\uFEFF\uFEFF=int 0"), QStringLiteral("t=text \uFEFFx")};
    QTest::newRow("file order, not sorted")
        << QByteArray("{\"z\": 1, \"a\": 2, \"deviceName\": 3}")
        << QStringList{s("z=int 1"), s("a=int 2"), s("deviceName=int 3")};
    // Space, tab, CR and LF are taken around the object and around its tokens.
    QTest::newRow("blanks, tabs and line ends around")
        << QByteArray(" \t\r\n{\r\n\t\"a\" : 1 }\n\r\t ") << QStringList{s("a=int 1")};
    QTest::newRow("empty object") << QByteArray("{}") << QStringList{};
    // Nested members show by shape only, and a key inside them, such as input1Min, does not become
    // a top-level member.
    QTest::newRow("nested values by shape only")
        << QByteArray("{\"a\": [1, {\"x\": 2}], \"b\": {\"input1Min\": 5, \"c\": [[]]}, "
                      "\"e\": [], \"o\": {}, \"after\": 3}")
        << QStringList{s("a=[...]"), s("b={...}"), s("e=[...]"), s("o={...}"), s("after=int 3")};
    // A repeated key keeps the place of its first appearance and the value of its last: a stays
    // first with 3.
    QTest::newRow("repeated key: first place, last value")
        << QByteArray("{\"a\": 1, \"b\": 2, \"a\": 3}") << QStringList{s("a=int 3"), s("b=int 2")};
    // A repeat may change the member's shape: a goes from int to array to null and ends null in
    // first place, and b ends as an object.
    QTest::newRow("repeated key turning nested and back")
        << QByteArray("{\"a\": 1, \"b\": 2, \"a\": [3], \"c\": 4, \"b\": {}, \"a\": null}")
        << QStringList{s("a=null"), s("b={...}"), s("c=int 4")};
    // Repeats inside a nested object stay there; only top-level keys merge.
    QTest::newRow("repeated key inside nested object does not reach the top")
        << QByteArray("{\"a\": {\"a\": 1, \"a\": 2}, \"b\": 1}")
        << QStringList{s("a={...}"), s("b=int 1")};
    QTest::newRow("escapes decoded")
        << QByteArray("{\"k\\u00e9\": \"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u0001\\u00b0\\ud83d\\ude00\"}")
        << QStringList{s("k\u00e9=text \"\\/\b\f\n\r\t\x01\u00b0\U0001F600")};
    QTest::newRow("raw UTF-8 text") << QByteArray("{\"deviceName\": \"Датчик \xf0\x9f\x98\x80\"}")
                                    << QStringList{s("deviceName=text Датчик \U0001F600")};
    // An escaped NUL is kept, trailing ones included; only the encoder drops trailing NULs.
    QTest::newRow("escaped NUL kept")
        << QByteArray("{\"t\": \"a\\u0000b\\u0000\"}")
        << QStringList{s("t=text a") + QChar(u'\0') + s("b") + QChar(u'\0')};
    // Keys are compared exactly: a different case or a trailing space makes a different member.
    QTest::newRow("keys compared exactly")
        << QByteArray("{\"DeviceName\": 1, \"devicename\": 2, \"deviceName \": 3}")
        << QStringList{s("DeviceName=int 1"), s("devicename=int 2"), s("deviceName =int 3")};
}

// Every row must parse, and its members, described in order, must equal the table.
void TestSettingsFile::readsMembers() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, members);
    const auto result = SettingsFile::parse(bytes);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(describe(result.members), members);
}

void TestSettingsFile::readsNumbers_data() {
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<QString>("value");

    QTest::newRow("integer") << QByteArray("25603") << s("int 25603");
    // -0 as an integer has no sign and reads as int 0, while -0.0 stays a signed real.
    QTest::newRow("minus zero integer") << QByteArray("-0") << s("int 0");
    QTest::newRow("int64 max") << QByteArray("9223372036854775807") << s("int 9223372036854775807");
    QTest::newRow("int64 min") << QByteArray("-9223372036854775808")
                               << s("int -9223372036854775808");
    // An integer token stays an integer beyond 64 bits too, exactly.
    QTest::newRow("beyond int64") << QByteArray("9223372036854775808")
                                  << s("big 9223372036854775808");
    // Below int64 the integer also stays exact as a big integer instead of rounding through a
    // double.
    QTest::newRow("below int64") << QByteArray("-9223372036854775809")
                                 << s("big -9223372036854775809");
    QTest::newRow("23 digits") << QByteArray("12345678901234567890123")
                               << s("big 12345678901234567890123");
    QTest::newRow("fraction makes a real") << QByteArray("1.0") << s("real 1.0");
    // 1E2 has no fraction, but the exponent alone makes it a real: 100.0.
    QTest::newRow("exponent makes a real") << QByteArray("1E2") << s("real 100.0");
    QTest::newRow("minus zero real") << QByteArray("-0.0") << s("real -0.0");
    QTest::newRow("single widened")
        << QByteArray("3.0999999046325684") << s("real 3.0999999046325684");
    QTest::newRow("NaN") << QByteArray("NaN") << s("real nan");
    QTest::newRow("Infinity") << QByteArray("Infinity") << s("real inf");
    QTest::newRow("-Infinity") << QByteArray("-Infinity") << s("real -inf");
    QTest::newRow("largest") << QByteArray("1.7976931348623157e308")
                             << s("real 1.7976931348623157e+308");
    // 1.7976931348623159e308 is past the largest double and rounds up rather than down, so it
    // reads as infinity.
    QTest::newRow("rounds past the largest")
        << QByteArray("1.7976931348623159e308") << s("real inf");
    QTest::newRow("1e400") << QByteArray("1e400") << s("real inf");
    QTest::newRow("-1e400") << QByteArray("-1e400") << s("real -inf");
    QTest::newRow("1e309") << QByteArray("1e309") << s("real inf");
    // 100e307 has an exponent within range, yet its mantissa digits carry the value to 1e309, past
    // the largest double.
    QTest::newRow("mantissa carries it over") << QByteArray("100e307") << s("real inf");
    QTest::newRow("huge exponent") << QByteArray("1e99999999999999999999") << s("real inf");
    // A zero mantissa stays zero however large the exponent, and keeps its sign.
    QTest::newRow("zero with huge exponent") << QByteArray("0e400") << s("real 0.0");
    QTest::newRow("minus zero with huge exponent") << QByteArray("-0.0e400") << s("real -0.0");
    // 0.001e310 is 1e307: the exponent alone would overflow, but the leading zeros bring the value
    // back into range.
    QTest::newRow("small fraction, large exponent") << QByteArray("0.001e310") << s("real 1e+307");
    // Integer tokens of any length read as exact big integers, never through a double.
    QTest::newRow("integer of 401 digits")
        << QByteArray("1" + QByteArray(400, '0')) << s("big 1") + QString(400, u'0');
    QTest::newRow("negative integer of 401 digits")
        << QByteArray("-9" + QByteArray(400, '9')) << s("big -9") + QString(400, u'9');
    QTest::newRow("integer of 301 digits")
        << QByteArray("1" + QByteArray(300, '0')) << s("big 1") + QString(300, u'0');
    // 3e-324 rounds up to the smallest subnormal, 5e-324. 2e-324 is less than half of that and
    // rounds to zero.
    QTest::newRow("subnormal") << QByteArray("3e-324") << s("real 5e-324");
    QTest::newRow("underflow") << QByteArray("2e-324") << s("real 0.0");
    QTest::newRow("1e-400") << QByteArray("1e-400") << s("real 0.0");
    QTest::newRow("-1e-400") << QByteArray("-1e-400") << s("real -0.0");
    QTest::newRow("tiny exponent") << QByteArray("5e-99999999999999999999") << s("real 0.0");
}

// Reads each token twice: as a top-level member's value, and deep inside nested arrays, where only
// acceptance is checked.
void TestSettingsFile::readsNumbers() {
    QFETCH(QByteArray, token);
    QFETCH(QString, value);
    const auto result = SettingsFile::parse(withValue(token));
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(describe(result.members), (QStringList{s("deviceName=text x"), s("v=") + value}));

    // The same token deep inside a nested value must be accepted as well.
    const auto nested = SettingsFile::parse(withValue("[[" + token + ", " + token + "]]"));
    // Numbers inside nested values go through the same grammar, so a token accepted at the top
    // must be accepted there too.
    QVERIFY2(nested.ok, qPrintable(nested.error));
    QCOMPARE(describe(nested.members), (QStringList{s("deviceName=text x"), s("v=[...]")}));
}

// Every refusal's error begins with one of two reasons: not JSON, for any syntax or encoding
// fault, or a separate reason when the text parses but its top value is not an object.
void TestSettingsFile::refusesBadFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    const QString notJson = s("not JSON");
    const QString notObject = s("the top-level value is not an object");

    QTest::newRow("empty file") << QByteArray() << notJson;
    QTest::newRow("only blanks") << QByteArray(" \n\t ") << notJson;
    QTest::newRow("plain text") << QByteArray("deviceName = x") << notJson;
    QTest::newRow("unterminated") << QByteArray("{\"deviceName\": \"x\"") << notJson;
    QTest::newRow("trailing comma") << QByteArray("{\"deviceName\": \"x\",}") << notJson;
    QTest::newRow("single quotes") << QByteArray("{'deviceName': 'x'}") << notJson;
    QTest::newRow("comment") << QByteArray("{\"deviceName\": \"x\"} // c") << notJson;
    QTest::newRow("second value after") << QByteArray("{\"deviceName\": \"x\"} {}") << notJson;
    QTest::newRow("garbage after") << QByteArray("{\"deviceName\": \"x\"}x") << notJson;
    // Only space, tab, CR and LF count as blanks; a form feed is refused.
    QTest::newRow("form feed around") << QByteArray("\f{\"deviceName\": \"x\"}") << notJson;
    // The length 20 keeps the trailing NUL, which the literal alone would drop.
    QTest::newRow("NUL after the object") << QByteArray("{\"deviceName\": \"x\"}\0", 20) << notJson;
    // A byte-order mark is refused, not skipped, both at the start and after a blank.
    QTest::newRow("byte-order mark")
        << QByteArray("\xef\xbb\xbf{\"deviceName\": \"x\"}") << notJson;
    QTest::newRow("byte-order mark after a blank")
        << QByteArray(" \xef\xbb\xbf{\"deviceName\": \"x\"}") << notJson;
    // Raw bytes must be valid UTF-8: a lone 0xff, a Latin-1 byte, an overlong form, an encoded
    // surrogate and a code point beyond U+10FFFF are each refused.
    QTest::newRow("invalid UTF-8") << QByteArray("{\"deviceName\": \"\xff\"}") << notJson;
    QTest::newRow("latin-1 byte") << QByteArray("{\"deviceName\": \"\xb0\x43\"}") << notJson;
    QTest::newRow("overlong UTF-8") << QByteArray("{\"deviceName\": \"\xc0\xaf\"}") << notJson;
    QTest::newRow("encoded surrogate")
        << QByteArray("{\"deviceName\": \"\xed\xa0\x80\"}") << notJson;
    QTest::newRow("beyond U+10FFFF")
        << QByteArray("{\"deviceName\": \"\xf4\x90\x80\x80\"}") << notJson;
    // A bare string cut inside a UTF-8 sequence is refused as not JSON, so the encoding fault is
    // found before the not-an-object check.
    QTest::newRow("cut off after a 2-byte lead") << QByteArray("\"&\xd0") << notJson;
    QTest::newRow("cut off after a 3-byte lead") << QByteArray("{\"a\": \"\xe2\x82") << notJson;
    QTest::newRow("cut off after a 4-byte lead") << QByteArray("\"&\xf0") << notJson;
    QTest::newRow("truncated UTF-8 in a key") << QByteArray("{\"\xd0\": 1}") << notJson;
    // Surrogate escapes must come as a high-low pair; either half alone is refused, in keys as
    // well.
    QTest::newRow("lone high surrogate escape")
        << QByteArray("{\"deviceName\": \"\\ud800\"}") << notJson;
    QTest::newRow("lone low surrogate escape")
        << QByteArray("{\"deviceName\": \"\\udc00\"}") << notJson;
    QTest::newRow("lone low surrogate escape in a key")
        << QByteArray("{\"\\udfff\": 1, \"deviceName\": \"x\"}") << notJson;
    // A raw tab inside a string is refused; it must be escaped.
    QTest::newRow("raw control character in a string")
        << QByteArray("{\"deviceName\": \"a\tb\"}") << notJson;
    QTest::newRow("bad escape") << QByteArray("{\"deviceName\": \"\\x41\"}") << notJson;
    // Depth alone is accepted, as readsDeeplyNestedMember shows; these rows fail because nothing
    // closes them.
    QTest::newRow("100 000 open brackets") << QByteArray(100000, '[') << notJson;
    QTest::newRow("100 000 open braces in a member")
        << "{\"deviceName\": \"x\", \"a\": " + QByteArray(100000, '{') << notJson;

    // The number grammar is strict: no leading zero, no plus sign, digits needed before the point,
    // after it and after e, and no hexadecimal form.
    QTest::newRow("leading zero") << withValue("01") << notJson;
    QTest::newRow("plus sign") << withValue("+1") << notJson;
    QTest::newRow("no integer part") << withValue(".5") << notJson;
    QTest::newRow("no fraction digits") << withValue("1.") << notJson;
    QTest::newRow("no exponent digits") << withValue("1e") << notJson;
    QTest::newRow("hexadecimal") << withValue("0x10") << notJson;
    // Only NaN, Infinity and -Infinity are taken as spelled. Inf, -NaN, +Infinity, lower case and
    // a cut-off word are refused, nested ones as well.
    QTest::newRow("Inf") << withValue("Inf") << notJson;
    QTest::newRow("-Inf") << withValue("-Inf") << notJson;
    QTest::newRow("-NaN") << withValue("-NaN") << notJson;
    QTest::newRow("nested -NaN") << withValue("[1, [-NaN]]") << notJson;
    QTest::newRow("+Infinity") << withValue("+Infinity") << notJson;
    QTest::newRow("lower-case nan") << withValue("nan") << notJson;
    QTest::newRow("lower-case infinity") << withValue("infinity") << notJson;
    QTest::newRow("Infinit") << withValue("Infinit") << notJson;
    // A token that would read as infinity is still checked whole: trailing garbage, a second point
    // or a doubled sign makes it not JSON.
    QTest::newRow("huge number with garbage") << withValue("1e400x") << notJson;
    QTest::newRow("huge number with a second point") << withValue("1e400.5") << notJson;
    QTest::newRow("huge number after two minus signs") << withValue("--1e400") << notJson;
    // A bad value after a huge number still refuses the whole file.
    QTest::newRow("huge number and a bad value")
        << QByteArray("{\"deviceName\": \"x\", \"a\": 1e400, \"b\": nul}") << notJson;

    // These texts parse, but their top value is not an object; a huge number at the top parses as
    // a real first.
    QTest::newRow("array") << QByteArray("[{\"deviceName\": \"x\"}]") << notObject;
    QTest::newRow("number") << QByteArray("42") << notObject;
    QTest::newRow("huge number") << QByteArray("1e400") << notObject;
    QTest::newRow("string") << QByteArray("\"deviceName\"") << notObject;
    QTest::newRow("null") << QByteArray("null") << notObject;
    QTest::newRow("true") << QByteArray(" true ") << notObject;
}

// A refused parse gives no members at all, not even those read before the fault.
void TestSettingsFile::refusesBadFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const auto result = SettingsFile::parse(bytes);
    QVERIFY(!result.ok);
    QVERIFY2(result.error.startsWith(reason), qPrintable(result.error));
    QVERIFY(result.members.isEmpty());
}

// An array nested 100000 deep and objects nested 50000 deep are kept by shape only, and the member
// after them is still reached.
void TestSettingsFile::readsDeeplyNestedMember() {
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    QByteArray deepObjects;
    for (int i = 0; i < 50000; ++i)
        deepObjects += "{\"a\":";
    deepObjects += "1" + QByteArray(50000, '}');
    const auto result = SettingsFile::parse("{\"deviceName\": \"x\", \"a\": " + deep +
                                            ", \"o\": " + deepObjects + ", \"b\": 2}");
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(describe(result.members),
             (QStringList{s("deviceName=text x"), s("a=[...]"), s("o={...}"), s("b=int 2")}));
}

// Reading from disk: a missing path, a folder, a file read whole, the same file for import, and a
// link to it.
void TestSettingsFile::readsFiles() {
    QTemporaryDir dir;

    const auto missing = SettingsFile::read(dir.filePath(s("missing.json")));
    QVERIFY(!missing.ok);
    // A missing file's error begins with "cannot open".
    QVERIFY2(missing.error.startsWith(s("cannot open")), qPrintable(missing.error));

    const auto folder = SettingsFile::read(dir.path());
    QVERIFY(!folder.ok);
    QVERIFY(!folder.error.isEmpty());

    const QString path = dir.filePath(s("settings.txt"));
    // The .txt name shows that the reader does not go by the extension.
    QVERIFY(writeBytes(path, "{\"deviceName\": \"x\", \"a\": 1e400}"));
    const auto good = SettingsFile::read(path);
    QVERIFY2(good.ok, qPrintable(good.error));
    QCOMPARE(describe(good.members), (QStringList{s("deviceName=text x"), s("a=real inf")}));

    // The import drops deviceName and keeps the rest, here the infinite real.
    const auto imported = SettingsFile::readForImport(path);
    QVERIFY2(imported.ok, qPrintable(imported.error));
    QCOMPARE(describe(imported.members), QStringList{s("a=real inf")});

    QVERIFY(!SettingsFile::readForImport(dir.filePath(s("missing.json"))).ok);

    // A link is judged by the file it leads to.
    const QString link = dir.filePath(s("link.json"));
    QVERIFY(QFile::link(path, link));
    const auto throughLink = SettingsFile::readForImport(link);
    QVERIFY2(throughLink.ok, qPrintable(throughLink.error));
    QCOMPARE(describe(throughLink.members), QStringList{s("a=real inf")});
}

// Nothing but a regular file of at most the bound is read, and nothing waits: a device that
// never ends, a pipe with no writer (or a link to either) is refused once opened, a file
// beyond the bound by its size, before a byte is read.
void TestSettingsFile::refusesWhatIsNoSettingsFile_data() {
    // Rows come from the shared hostile-file helpers, so both read routes face the same kinds.
    hostile::addRows();
}

// Makes each hostile kind, reads it both plainly and for import under a hang guard and a memory
// ceiling, and checks that both give the same refusal line with no members.
void TestSettingsFile::refusesWhatIsNoSettingsFile() {
    QFETCH(HostileFile, kind);
    QTemporaryDir dir;
    // Over-the-bound kinds are sized from MAX_FILE_BYTES.
    const QString path = hostile::make(kind, dir.path(), SettingsFile::MAX_FILE_BYTES);
    QVERIFY(!path.isEmpty());
    // Irregular kinds get the not-a-regular-file line, and every other kind gets the size line,
    // both ending with the path.
    const QString line = hostile::isIrregular(kind)
                             ? s("Файл настроек не является обычным файлом: ") + path
                             : s("Файл настроек больше 1 МиБ: ") + path;

    // A runaway read ends the process rather than take the machine's memory.
    const MemoryCeiling ceiling(256);
    // Both reads are kept, so that their refusals can be checked apart from each other.
    SettingsFile::ReadResult result;
    SettingsFile::ReadResult imported;
    {
        // If a read still blocks after 10 s, the guard releases the pipe's reader so the test goes
        // on, and fired() reports the wait.
        HangGuard guard(10000, [&] { hostile::releasePipeReader(path); });
        result = SettingsFile::read(path);
        imported = SettingsFile::readForImport(path);
        guard.done();
        QVERIFY2(!guard.fired(), "the read waited on the file");
    }
    QVERIFY(!result.ok);
    QVERIFY(!result.error.isEmpty());
    QVERIFY(result.members.isEmpty());
    QCOMPARE(result.refusal, line);
    QVERIFY(!imported.ok);
    QCOMPARE(imported.refusal, line);
    // Memory grew by less than 16 MiB across both reads, so neither took in an unbounded stream.
    QVERIFY2(ceiling.grownMiB() < 16, qPrintable(QString::number(ceiling.grownMiB())));
}

// A path is outside text: each refusal quotes it cut short, with what would drive a terminal
// or turn the line around escaped.
void TestSettingsFile::refusalQuotesALongPathCut_data() {
    QTest::addColumn<HostileFile>("kind");
    QTest::addColumn<bool>("isExport");
    QTest::addColumn<QString>("line");
    // Each row pairs a kind with read or write, and gives the start of the line the refusal must
    // begin with.
    QTest::newRow("import of a pipe")
        << HostileFile::Fifo << false << s("Файл настроек не является обычным файлом: ");
    QTest::newRow("import of a file over the bound")
        << HostileFile::OneByteOver << false << s("Файл настроек больше 1 МиБ: ");
    QTest::newRow("export onto a pipe")
        << HostileFile::Fifo << true << s("Файл настроек не является обычным файлом: ");
    // With a second name it is written in place, which takes no file over the bound.
    QTest::newRow("export in place of a file over the bound")
        << HostileFile::OneByteOver << true
        << s("Файл настроек больше 1 МиБ, а заменить его новым файлом нельзя: ");
}

// Puts the hostile file under a folder whose name holds terminal and direction control characters.
// Checks that the refusal quotes the path cut to 200 characters with those characters escaped,
// followed by its full length.
void TestSettingsFile::refusalQuotesALongPathCut() {
    QFETCH(HostileFile, kind);
    QFETCH(bool, isExport);
    QFETCH(QString, line);
    QTemporaryDir dir;
    // The folder name holds an escape sequence and a right-to-left override near its start, then
    // 240 d's, so the path passes 250 characters with both marks inside the first 200.
    const QString folder = dir.filePath(s("zelk-\x1b[2J\u202e") + QString(240, u'd'));
    QVERIFY(QDir().mkdir(folder));
    const QString path = hostile::make(kind, folder, SettingsFile::MAX_FILE_BYTES);
    QVERIFY(!path.isEmpty());
    QVERIFY(path.size() > 250);
    QVERIFY(path.indexOf(u'\u202e') < 200);
    // The second name forces the export in place, where a file over the bound is refused.
    if (isExport && kind == HostileFile::OneByteOver)
        QCOMPARE(::link(QFile::encodeName(path).constData(),
                        QFile::encodeName(folder + s("/second")).constData()),
                 0);

    QString refusal;
    {
        int reader = -1;
        // For an export the guard opens a reader, so a writer stuck on the pipe goes on; for an
        // import it releases the pipe's reader.
        HangGuard guard(10000, [&] {
            if (isExport)
                reader =
                    ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            else
                hostile::releasePipeReader(path);
        });
        refusal = isExport ? SettingsFile::write(path, factoryEntries()).refusal
                           : SettingsFile::read(path).refusal;
        guard.done();
        if (reader >= 0)
            ::close(reader);
        QVERIFY(!guard.fired());
    }
    const QString shown =
        path.left(200).replace(QChar(0x1b), s("\\x1b")).replace(QChar(0x202e), s("\\u202e"));
    QCOMPARE(refusal, line + shown + s("… (") + QString::number(path.size()) + s(" симв.)"));
}

// What the path names is looked at before it is opened: opening a device can have effects
// (a modem line's control signals change), so a device node is refused unopened.
void TestSettingsFile::readRefusesADeviceUnopened() {
    // The pty slave is a device the test owns, so the watch can show whether the import opened it.
    PseudoTerminal pty;
    QVERIFY(pty.open());
    const QString slave = pty.slave();
    OpenWatch watch(slave);
    QVERIFY(watch.watching());

    const auto result = SettingsFile::readForImport(slave);
    QVERIFY(!result.ok);
    QCOMPARE(result.refusal, s("Файл настроек не является обычным файлом: ") + slave);
    QVERIFY2(!watch.opened(), "the import opened the device");

    // The watch does see an open of it.
    const int fd =
        ::open(QFile::encodeName(slave).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // The open must work, so that the watch's negative answer above means something.
    QVERIFY(fd >= 0);
    ::close(fd);
    QVERIFY(watch.opened());
}

// The bound itself is taken: a valid file of exactly that size, padded with blanks.
void TestSettingsFile::readsAFileOfExactlyTheBound() {
    // hostile::paddedSettings fills the file to exactly MAX_FILE_BYTES, checked below before
    // reading.
    QTemporaryDir dir;
    const QString path = dir.filePath(s("settings.json"));
    QVERIFY(writeBytes(path, hostile::paddedSettings(SettingsFile::MAX_FILE_BYTES)));
    QCOMPARE(QFileInfo(path).size(), SettingsFile::MAX_FILE_BYTES);
    const auto result = SettingsFile::read(path);
    QVERIFY2(result.ok, qPrintable(result.error));
    QVERIFY(result.refusal.isEmpty());
    // The blanks padding the file are skipped, and the two members are read as usual.
    QCOMPARE(describe(result.members),
             (QStringList{s("deviceName=text x"), s("errorSensorValue=int 1500")}));
}

// A file may hold more than its size told when it was opened (it grew, or it tells none, as
// those of /proc): the reader finds out by the byte after the bound and reads no further.
void TestSettingsFile::readerStopsOnePastTheBound() {
    // /proc/version reports size 0 even though it has content, so no size check can tell how much
    // it holds.
    const QString path = s("/proc/version");
    QVERIFY(QFileInfo(path).isFile());
    QCOMPARE(QFileInfo(path).size(), 0);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QVERIFY(content.size() > 16);

    // A bound equal to the content reads all of it. One byte less gives TooLarge with no bytes
    // kept, found from the byte past the bound.
    const auto whole = BoundedFileReader::read(path, content.size());
    QCOMPARE(whole.outcome, BoundedFileReader::Outcome::Read);
    QCOMPARE(whole.bytes, content);
    const auto cut = BoundedFileReader::read(path, content.size() - 1);
    QCOMPARE(cut.outcome, BoundedFileReader::Outcome::TooLarge);
    QVERIFY(cut.bytes.isEmpty());
    // A bound of 16 is far below the content and also gives TooLarge.
    QCOMPARE(BoundedFileReader::read(path, 16).outcome, BoundedFileReader::Outcome::TooLarge);
}

// Import drops deviceName, whatever its kind and each repeat of it, and keeps the rest in file
// order, firmwareVersion included. A file with no top-level deviceName, matched exactly, is
// refused, as is a file that fails to parse.
void TestSettingsFile::selectsImportMembers_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("members");

    QTest::newRow("device name dropped, rest in file order")
        << QByteArray("{\"input1Min\": -50.0, \"deviceName\": \"other device\", "
                      "\"firmwareVersion\": 7, \"unknown\": [1], \"a\": 1}")
        << true
        << QStringList{s("input1Min=real -50.0"), s("firmwareVersion=int 7"), s("unknown=[...]"),
                       s("a=int 1")};
    QTest::newRow("only the device name")
        << QByteArray("{\"deviceName\": \"x\"}") << true << QStringList{};
    QTest::newRow("device name of any kind")
        << QByteArray("{\"deviceName\": [null], \"a\": 1}") << true << QStringList{s("a=int 1")};
    QTest::newRow("device name null")
        << QByteArray("{\"deviceName\": null}") << true << QStringList{};
    // The parse merges the repeats into one member, so a single drop removes deviceName entirely.
    QTest::newRow("repeated device name")
        << QByteArray("{\"deviceName\": 1, \"a\": 1, \"deviceName\": 2}") << true
        << QStringList{s("a=int 1")};
    QTest::newRow("no device name")
        << QByteArray("{\"input1Min\": -50.0, \"input1Max\": 200.0}") << false << QStringList{};
    QTest::newRow("empty object") << QByteArray("{}") << false << QStringList{};
    QTest::newRow("device name in another case")
        << QByteArray("{\"DeviceName\": \"x\"}") << false << QStringList{};
    QTest::newRow("device name only nested")
        << QByteArray("{\"a\": {\"deviceName\": \"x\"}}") << false << QStringList{};
    QTest::newRow("not an object") << QByteArray("[\"deviceName\"]") << false << QStringList{};
    QTest::newRow("not JSON") << QByteArray("{\"deviceName\": }") << false << QStringList{};
}

// forImport takes a parse result, so a failed parse passes its failure through. The error is empty
// exactly when ok holds.
void TestSettingsFile::selectsImportMembers() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);
    QFETCH(QStringList, members);
    const auto result = SettingsFile::forImport(SettingsFile::parse(bytes));
    QCOMPARE(result.ok, ok);
    QCOMPARE(result.error.isEmpty(), ok);
    QCOMPARE(describe(result.members), members);
}

// Golden files, plus a text whose key and value begin with U+FEFF written as escapes.
void TestSettingsFile::roundTripsByteForByte_data() {
    QTest::addColumn<QByteArray>("golden");
    QTest::newRow("factory values") << dataFile("factory.json");
    QTest::newRow("every kind and escape") << dataFile("edge.json");
    // A decoder that takes a leading U+FEFF for a byte-order mark drops it.
    QTest::newRow("key and text begin with U+FEFF")
        << QByteArray("{\n    \"\\ufeff\\ufeff\": 0,\n    \"t\": \"\\ufeffx\"\n}");
}

// Reads a golden file, turns each member back into an entry and writes it out again. The bytes
// must match, so nothing the format shows is lost between reading and writing.
void TestSettingsFile::roundTripsByteForByte() {
    QFETCH(QByteArray, golden);
    QTemporaryDir dir;
    const QString first = dir.filePath(s("first.json"));
    const QString second = dir.filePath(s("second.json"));
    QVERIFY(writeBytes(first, golden));

    const auto content = SettingsFile::read(first);
    QVERIFY2(content.ok, qPrintable(content.error));
    Entries entries;
    for (const auto& m : content.members) {
        // Each member must be plain; the golden files hold no nested values, and only plain
        // members carry a value to write.
        QVERIFY(m.isPlain());
        entries.append({m.name, m.value});
    }
    QVERIFY(SettingsFile::write(second, entries).ok);
    QCOMPARE(readAll(second), golden);
}

// Runs the tests without a GUI application object; the moc include below supplies the class's
// meta-object for its slots.
QTEST_GUILESS_MAIN(TestSettingsFile)
#include "test_settingsfile.moc"
