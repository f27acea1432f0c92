/*
 * Checks a compile-time device dictionary, eds, against a data sheet written into this test:
 * object and entry counts, object order, the layout rules of records, data types, every entry one
 * by one, chosen name look-ups and factory values. Helpers in the anonymous namespace expand each
 * compact SheetRow into lines of the form "sub name (type code)", and everyEntry builds the same
 * lines from the dictionary so that the two lists can be compared. Each QTest data slot feeds rows
 * to its test slot. In objectOrder and everyEntry a row's position selects the object at that
 * position in eds.objects(), so those tables must keep dictionary order.
 */
#include "DeviceDictionaries/ZELK_QX_UNICODE_eds.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <charconv>
#include <iterator>

// Look-ups are usable at compile time, so value models can take their descriptors before main.
static_assert(eds.descriptor("Identification", "Controller ID").index == 0x2000);
// The one-argument form finds a single-entry object by its object name alone, with no entry name.
static_assert(eds.descriptor("Manufacturer Device Name").datatype == DataType::string);
// The count of 42 also appears in counts() and is implied by the length of sheet, so adding an
// object means updating all three.
static_assert(eds.objects().size() == 42);

namespace {

// Builds the QString from the explicit length, so the string_view need not be null-terminated.
QString name(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Formats with std::to_chars, which uses no locale, so 9600 gives "9600" and -50 gives "-50".
// Twenty-four bytes hold any long long, at most 20 characters with the sign.
QString number(long long v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    // to_chars writes no terminator; r.ptr - buf is the number of characters written.
    return QString::fromLatin1(buf, r.ptr - buf);
}

// "sub:value" pairs of the factory values of one object, reals in their shortest form.
QString defaultsOf(const EdsObject& o) {
    // An object without any factory value gives an empty string, which is what defaults_data
    // expects for objects it does not list. Entries without a default are skipped, so the
    // sub-indices may have gaps. In "General Status" only sub-index 2 has a default, which gives
    // "2:0".
    QStringList parts;
    for (const EdsEntry& e : o.entries) {
        if (e.descriptor.hasDefault())
            parts << number(e.descriptor.subindex) + u':' + e.descriptor.defaultValue().toText();
    }
    return parts.join(u' ');
}

// One object of the dictionary as its data sheet lists it: the entries by sub-index ("single
// entry", or items like 1 "Name" and 1..9 "Name 1" to "Name 9") and their data types (items
// like "uint8 at 0; uint32 at 1..3, 5").
struct SheetRow {
    // Object name exactly as the dictionary spells it. It is also the QTest row tag in
    // everyEntry_data.
    const char* object;
    // Object index. Every entry of the object must carry it.
    int index;
    // Either "single entry" or items separated by "; ", in the grammar that sheetEntries parses.
    const char* entries;
    // For a single entry, one bare type name. Otherwise "type at list" items separated by "; ",
    // where list is read by subindexList.
    const char* types;
};

// The row order must match eds.objects(), because everyEntry pairs the row at position i with
// object i. "code 15" is the type of Store EDS, which has no named DataType.
const SheetRow sheet[] = {
    {"Device Type", 0x1000, "single entry", "uint32"},
    {"Error Register", 0x1001, "single entry", "uint8"},
    {"Identity", 0x1018,
     R"s(0 "Number of Entries"; 1 "Vendor ID"; 2 "Product Code"; 3 "Revision Number"; 4 "UID")s",
     "uint8 at 0; uint32 at 1..4"},
    {"Pre-defined Error Field", 0x1003, R"s(0 "Number of Errors"; 1 "Standard Error Field")s",
     "uint8 at 0; uint32 at 1"},
    {"Manufacturer Device Name", 0x1008, "single entry", "string"},
    {"Store parameters", 0x1010,
     R"s(0 "Number of Entries"; 1 "Save All Parameters"; 2 "Save Communication Parameters"; 3 "Save Application Parameters"; 4 "Save Manufacturer Parameters 1"; 5 "Save Manufacturer Parameters 2"; 6 "Save Manufacturer Parameters 3"; 7 "Save Manufacturer Parameters 4")s",
     "uint8 at 0; uint32 at 1..7"},
    {"Restore Default Parameters", 0x1011,
     R"s(0 "Number of Entries"; 1 "Restore All Default Parameters"; 2 "Restore Communication Default Parameters"; 3 "Restore Application Default Parameters"; 4 "Restore Manufacturer Defined Default Parameters 1"; 5 "Restore Manufacturer Defined Default Parameters 2"; 6 "Restore Manufacturer Defined Default Parameters 3"; 7 "Restore Manufacturer Defined Default Parameters 4")s",
     "uint8 at 0; uint32 at 1..7"},
    {"TIME COB ID", 0x1012, "single entry", "uint32"},
    {"Emergency COB ID", 0x1014, "single entry", "uint32"},
    {"Producer Heartbeat Time", 0x1017, "single entry", "uint16"},
    {"Store EDS", 0x1021, "single entry", "code 15"},
    {"Storage Format", 0x1022, "single entry", "uint16"},
    {"Server SDO Parameter", 0x1200,
     R"s(0 "Number of Entries"; 1 "COB ID Client to Server (Receive SDO)"; 2 "COB ID Server to Client (Transmit SDO)")s",
     "uint8 at 0; uint32 at 1, 2"} // namespace
    ,
    {"Read Analogue Input 32 Bit", 0x6402,
     R"s(0 "Number of Entries"; 1 "Read Analogue Input 32 Bit 1"; 2 "Read Analogue Input 32 Bit 2")s",
     "uint8 at 0; int32 at 1, 2"},
    {"Read Analogue Input Float", 0x6403,
     R"s(0 "Number of Entries"; 1..9 "Read Analogue Input Float 1" to "Read Analogue Input Float 9")s",
     "uint8 at 0; real32 at 1..9"},
    {"Identification", 0x2000,
     R"s(0 "Number of Entries"; 1 "Controller ID"; 2 "SW Ver"; 3 "SW Build"; 4 "CPU ID1"; 5 "CPU ID2"; 6 "EDS Version")s",
     "uint8 at 0; uint32 at 1..3, 5, 6; uint64 at 4"},
    {"General Status", 0x2001,
     R"s(0 "Number of Entries"; 1 "Restart reason"; 2 "Restart count"; 3 "Time from start s"; 4 "Time from start m"; 5 "Time from start H"; 6 "Time from start D"; 7 "Time WO power s"; 8 "Voltage detect"; 9 "Memory status"; 10 "Reboot"; 11 "Flash page version"; 12 "Settings saved"; 13 "Free Page Vol")s",
     "uint8 at 0, 3..5; uint16 at 1, 2, 6..8, 12, 13; uint32 at 9, 10; int32 at 11"},
    {"Ignore Indication EMCY Error Codes", 0x2002,
     R"s(0 "Number of Entries"; 1..10 "Ignore Indication EMCY Error Codes 1" to "Ignore Indication EMCY Error Codes 10")s",
     "uint8 at 0..10"},
    {"RS comm params 1", 0x2011,
     R"s(0 "Number of Entries"; 1 "Protocol"; 2 "Mode"; 3 "Speed"; 4 "Data bits"; 5 "Parity"; 6 "Stop bits"; 7 "ModBus Answer Delay"; 8 "Device Address")s",
     "uint8 at 0..2, 4..8; uint32 at 3"},
    {"CAN comm params 1", 0x2021,
     R"s(0 "Number of Entries"; 1 "Enable"; 2 "Speed"; 3 "Filter Enable"; 4 "Synchronization Jump Width"; 5 "Time Segment 1"; 6 "Time Segment 2"; 7 "CAN Prescaler"; 8 "CAN Clock Frequency")s",
     "uint8 at 0, 1, 3..6; uint32 at 2, 8; uint16 at 7"},
    {"NodeID Online", 0x202D, R"s(0 "Number of Entries"; 1 "NodeID Online 1")s", "uint8 at 0, 1"},
    {"NodeID Enable", 0x202E, R"s(0 "Number of Entries"; 1 "NodeID Enable 1")s", "uint8 at 0, 1"},
    {"NodeIDs", 0x202F, R"s(0 "Number of Entries"; 1 "NodeIDs 1")s", "uint8 at 0, 1"},
    {"Sensor Class", 0x3215, R"s(0 "Number of Entries"; 1 "Sensor Class 1"; 2 "Sensor Class 2")s",
     "uint8 at 0..2"},
    {"Line Number", 0x3216, R"s(0 "Number of Entries"; 1 "Line Number 1"; 2 "Line Number 2")s",
     "uint8 at 0..2"},
    {"Thermoresistance Sensor Type", 0x3217,
     R"s(0 "Number of Entries"; 1 "Thermoresistance Sensor Type 1"; 2 "Thermoresistance Sensor Type 2")s",
     "uint8 at 0..2"},
    {"Thermocouple Sensor Type", 0x3218,
     R"s(0 "Number of Entries"; 1 "Thermocouple Sensor Type 1"; 2 "Thermocouple Sensor Type 2")s",
     "uint8 at 0..2"},
    {"In Min Max", 0x3219, R"s(0 "Number of Entries"; 1..4 "In Min Max 1" to "In Min Max 4")s",
     "uint8 at 0; real32 at 1..4"},
    {"Out Min Max", 0x321A, R"s(0 "Number of Entries"; 1..4 "Out Min Max 1" to "Out Min Max 4")s",
     "uint8 at 0; real32 at 1..4"},
    {"Mesurement Source", 0x321B,
     R"s(0 "Number of Entries"; 1..4 "Mesurement Source 1" to "Mesurement Source 4")s",
     "uint8 at 0; uint16 at 1..4"},
    {"Input Calibration Coefficients", 0x321C,
     R"s(0 "Number of Entries"; 1..4 "Input Calibration Coefficients 1" to "Input Calibration Coefficients 4")s",
     "uint8 at 0; real32 at 1..4"},
    {"Cold Th", 0x321D, R"s(0 "Number of Entries"; 1..4 "Cold Th 1" to "Cold Th 4")s",
     "uint8 at 0; uint16 at 1..4"},
    {"Output Range", 0x321E, R"s(0 "Number of Entries"; 1 "Output Range 1"; 2 "Output Range 2")s",
     "uint8 at 0..2"},
    {"Status Registers", 0x321F,
     R"s(0 "Number of Entries"; 1..28 "Status Registers 1" to "Status Registers 28")s",
     "uint8 at 0; uint32 at 1..28"},
    {"Output Calibration Coefficients", 0x3220,
     R"s(0 "Number of Entries"; 1..4 "Output Calibration Coefficients 1" to "Output Calibration Coefficients 4")s",
     "uint8 at 0; real32 at 1..4"},
    {"ADC Calibration Coefficient", 0x3221,
     R"s(0 "Number of Entries"; 1..17 "ADC Calibration Coefficient 1" to "ADC Calibration Coefficient 17")s",
     "uint8 at 0; uint32 at 1..17"},
    {"Additional Input Calibration Coefficient", 0x3222,
     R"s(0 "Number of Entries"; 1..4 "Additional Input Calibration Coefficient 1" to "Additional Input Calibration Coefficient 4")s",
     "uint8 at 0; real32 at 1..4"},
    {"Manual Input", 0x3223,
     R"s(0 "Number of Entries"; 1 "uint1"; 2 "uint2"; 3 "float1"; 4 "float2")s",
     "uint8 at 0; uint32 at 1, 2; real32 at 3, 4"},
    {"Error Currents", 0x3224,
     R"s(0 "Number of Entries"; 1..6 "Error Currents 1" to "Error Currents 6")s",
     "uint8 at 0; uint16 at 1..6"},
    {"Error Output Map", 0x3225,
     R"s(0 "Number of Entries"; 1..7 "Error Output Map 1" to "Error Output Map 7")s",
     "uint8 at 0..7"},
    {"Input Range", 0x3226, R"s(0 "Number of Entries"; 1 "Input Range 1"; 2 "Input Range 2")s",
     "uint8 at 0; real32 at 1, 2"},
    {"DAC Calibration Coefficient", 0x3227,
     R"s(0 "Number of Entries"; 1..4 "DAC Calibration Coefficient 1" to "DAC Calibration Coefficient 4")s",
     "uint8 at 0..4"},
};

// Maps sheet type names to the numeric codes held in Descriptor::datatype. An unknown name gives
// -1, which appears as "(-1)" in the expected line, so a typo in the sheet shows up in the failure
// output.
int typeCode(const QString& name) {
    // Static, so the hash is built once on the first call and reused.
    static const QHash<QString, int> codes{
        {QStringLiteral("boolean"), 1}, {QStringLiteral("int8"), 2},
        {QStringLiteral("int16"), 3},   {QStringLiteral("int32"), 4},
        {QStringLiteral("uint8"), 5},   {QStringLiteral("uint16"), 6},
        {QStringLiteral("uint32"), 7},  {QStringLiteral("real32"), 8},
        {QStringLiteral("string"), 9},  {QStringLiteral("code 15"), 15},
        {QStringLiteral("real64"), 17}, {QStringLiteral("int64"), 21},
        {QStringLiteral("uint48"), 25}, {QStringLiteral("uint64"), 27}};
    return codes.value(name, -1);
}

// "0", "1..4", "0, 3..5": the sub-indices named.
QList<int> subindexList(const QString& list) {
    // "0, 3..5" gives [0, 3, 4, 5]. A plain "7" splits into one bound, so first and last are both
    // 7 and it yields one value. A range written high..low yields nothing.
    QList<int> out;
    // The separator is exactly comma plus space, as the sheet writes it.
    for (const QString& item : list.split(QStringLiteral(", "))) {
        const QStringList bounds = item.split(QStringLiteral(".."));
        for (int i = bounds.first().toInt(); i <= bounds.last().toInt(); ++i)
            out << i;
    }
    return out;
}

// entryLine(1, "Vendor ID", 7) gives "1 Vendor ID (7)". Both the expected and the actual lines go
// through this function, so formatting cannot cause a mismatch.
QString entryLine(int subindex, const QString& name, int code) {
    return number(subindex) + u' ' + name + QStringLiteral(" (") + number(code) + u')';
}

// The row's entries in sub-index order, one line each: sub-index, name, (type code).
QStringList sheetEntries(const SheetRow& row) {
    // Type codes are gathered first into codes, then the entry items are expanded in the order
    // written, which must be sub-index order.
    const QString entries = QString::fromUtf8(row.entries);
    const QString types = QString::fromUtf8(row.types);
    // A single entry takes the object's name at sub-index 0, and the whole types string is one
    // type name.
    if (entries == u"single entry")
        return {entryLine(0, QString::fromUtf8(row.object), typeCode(types))};

    // Sub-index to type code. If two type items name the same sub-index, the later one wins.
    QMap<int, int> codes;
    for (const QString& item : types.split(QStringLiteral("; "))) {
        // at + 4 skips the four characters of " at ".
        const qsizetype at = item.indexOf(QStringLiteral(" at "));
        for (int sub : subindexList(item.mid(at + 4)))
            codes[sub] = typeCode(item.left(at));
    }
    // Matches either 1 "Name" or 1..9 "Name 1" to "Name 9". Capture 1 is the first sub-index,
    // capture 2 the optional last one, and capture 3 the first quoted name.
    static const QRegularExpression itemPattern(
        QStringLiteral(R"s(^(\d+)(?:\.\.(\d+))? "([^"]*)"(?: to "([^"]*)")?$)s"));
    QStringList lines;
    for (const QString& item : entries.split(QStringLiteral("; "))) {
        const QRegularExpressionMatch m = itemPattern.match(item);
        // Returns one diagnostic line instead of the entries, so the later QCOMPARE fails and
        // shows the item it could not read.
        if (!m.hasMatch())
            return {QStringLiteral("unreadable item: ") + item};
        // Parsed once; in the ranged case it is where the loop starts.
        const int first = m.captured(1).toInt();
        if (m.captured(2).isEmpty()) {
            // A sub-index with no type item gets -1 and so cannot match a real entry line.
            lines << entryLine(first, m.captured(3), codes.value(first, -1));
            continue;
        }
        // "Name 1" to "Name 9": the name without its number, then each sub-index.
        const QString base = m.captured(3).chopped(m.captured(1).size());
        // Chops as many characters as the first sub-index has digits: "Read Analogue Input Float
        // 1" with first "1" becomes "Read Analogue Input Float ", and sub-indices 1 to 9 are then
        // appended. The first name must therefore end in its own number.
        for (int sub = first; sub <= m.captured(2).toInt(); ++sub)
            lines << entryLine(sub, base + number(sub), codes.value(sub, -1));
    }
    return lines;
}
} // namespace

// QTest runs each private slot as a test. A slot named X_data supplies the rows that X reads with
// QFETCH.
class TestDictionary : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void counts();
    void objectOrder_data();
    void objectOrder();
    void recordRules();
    void numberedNamesMatchSubindex();
    void dataTypes();
    void everyEntry_data();
    void everyEntry();
    void namedEntries_data();
    void namedEntries();
    void defaults_data();
    void defaults();
    void edgeCases();
};

// Counts over the whole dictionary. The totals 228 and 94 tie the dictionary to the per-object
// entry counts in objectOrder_data and to the defaults table.
void TestDictionary::counts() {
    int singles = 0, records = 0, entries = 0, defaults = 0;
    QSet<QString> names;
    QSet<int> indexes;
    for (const EdsObject& o : eds.objects()) {
        (o.isRecord ? records : singles)++;
        names.insert(name(o.name));
        // An object's index is read from its first entry; recordRules checks that all entries
        // share it and that entries is not empty.
        indexes.insert(o.entries.front().descriptor.index);
        for (const EdsEntry& e : o.entries) {
            ++entries;
            if (e.descriptor.hasDefault())
                ++defaults;
        }
    }
    QCOMPARE(int(eds.objects().size()), 42);
    // Eight sheet rows are "single entry" ones, so 42 - 8 gives the 34 records.
    QCOMPARE(singles, 8);
    QCOMPARE(records, 34);
    QCOMPARE(entries, 228);
    QCOMPARE(defaults, 94);
    // The sets drop duplicates, so sizes of 42 prove that object names and object indexes are all
    // distinct.
    QCOMPARE(names.size(), 42);
    QCOMPARE(indexes.size(), 42);
}

// One row per object, tagged by name, with position numbered 0 upward in table order.
void TestDictionary::objectOrder_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("object");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("entries");

    struct Row {
        const char* name;
        int index;
        int entries;
    };
    // Data-sheet order, which the factory-reset walk follows; a single entry counts 1.
    const Row rows[] = {
        {"Device Type", 0x1000, 1},
        {"Error Register", 0x1001, 1},
        {"Identity", 0x1018, 5},
        {"Pre-defined Error Field", 0x1003, 2},
        {"Manufacturer Device Name", 0x1008, 1},
        {"Store parameters", 0x1010, 8},
        {"Restore Default Parameters", 0x1011, 8},
        {"TIME COB ID", 0x1012, 1},
        {"Emergency COB ID", 0x1014, 1},
        {"Producer Heartbeat Time", 0x1017, 1},
        {"Store EDS", 0x1021, 1},
        {"Storage Format", 0x1022, 1},
        {"Server SDO Parameter", 0x1200, 3},
        {"Read Analogue Input 32 Bit", 0x6402, 3},
        {"Read Analogue Input Float", 0x6403, 10},
        {"Identification", 0x2000, 7},
        {"General Status", 0x2001, 14},
        {"Ignore Indication EMCY Error Codes", 0x2002, 11},
        {"RS comm params 1", 0x2011, 9},
        {"CAN comm params 1", 0x2021, 9},
        {"NodeID Online", 0x202D, 2},
        {"NodeID Enable", 0x202E, 2},
        {"NodeIDs", 0x202F, 2},
        {"Sensor Class", 0x3215, 3},
        {"Line Number", 0x3216, 3},
        {"Thermoresistance Sensor Type", 0x3217, 3},
        {"Thermocouple Sensor Type", 0x3218, 3},
        {"In Min Max", 0x3219, 5},
        {"Out Min Max", 0x321A, 5},
        {"Mesurement Source", 0x321B, 5},
        {"Input Calibration Coefficients", 0x321C, 5},
        {"Cold Th", 0x321D, 5},
        {"Output Range", 0x321E, 3},
        {"Status Registers", 0x321F, 29},
        {"Output Calibration Coefficients", 0x3220, 5},
        {"ADC Calibration Coefficient", 0x3221, 18},
        {"Additional Input Calibration Coefficient", 0x3222, 5},
        {"Manual Input", 0x3223, 5},
        {"Error Currents", 0x3224, 7},
        {"Error Output Map", 0x3225, 8},
        {"Input Range", 0x3226, 3},
        {"DAC Calibration Coefficient", 0x3227, 5},
    };
    // Incremented per row, so it must match the object's place in eds.objects().
    int position = 0;
    for (const Row& r : rows) {
        QTest::newRow(r.name) << position++ << QString::fromUtf8(r.name) << r.index << r.entries;
    }
}

void TestDictionary::objectOrder() {
    QFETCH(int, position);
    QFETCH(QString, object);
    QFETCH(int, index);
    QFETCH(int, entries);
    // position comes from the data row; objects() is indexed with size_t.
    const EdsObject& o = eds.objects()[size_t(position)];
    // Name and index together catch both a reordered object and a renamed one.
    QCOMPARE(name(o.name), object);
    QCOMPARE(int(o.entries.front().descriptor.index), index);
    QCOMPARE(int(o.entries.size()), entries);
    // Look-up by name finds this very object.
    QCOMPARE(&eds.object(o.name), &o);
}

// Single entries must be one entry at sub-index 0 named after the object and found by the
// one-argument look-up. Records need at least two entries and a uint8 count entry at sub-index 0
// with no factory value. Their sub-indices must be dense from 0, their names unique, and each name
// must resolve to that very descriptor.
void TestDictionary::recordRules() {
    for (const EdsObject& o : eds.objects()) {
        const QString obj = name(o.name);
        QVERIFY2(!o.entries.empty(), qPrintable(obj));
        const int index = o.entries.front().descriptor.index;
        if (!o.isRecord) {
            QCOMPARE(int(o.entries.size()), 1);
            QCOMPARE(name(o.entries.front().name), obj);
            QCOMPARE(int(o.entries.front().descriptor.subindex), 0);
            // Compares addresses, so the look-up must return a reference into the object itself
            // and not a copy.
            QCOMPARE(&eds.descriptor(o.name), &o.entries.front().descriptor);
            continue;
        }
        QVERIFY2(o.entries.size() >= 2, qPrintable(obj));
        const Descriptor& first = o.entries.front().descriptor;
        // "Pre-defined Error Field" is the only record whose first entry is named "Number of
        // Errors".
        const char* expectedFirst = obj == QLatin1String("Pre-defined Error Field")
                                        ? "Number of Errors"
                                        : "Number of Entries";
        QCOMPARE(name(o.entries.front().name), QString::fromLatin1(expectedFirst));
        QVERIFY2(first.datatype == DataType::uint8, qPrintable(obj));
        QVERIFY2(!first.hasDefault(), qPrintable(obj));

        QSet<QString> entryNames;
        for (size_t i = 0; i < o.entries.size(); ++i) {
            const EdsEntry& e = o.entries[i];
            QVERIFY2(e.descriptor.present, qPrintable(obj));
            QCOMPARE(int(e.descriptor.index), index);
            // The sub-index must equal the position in entries, so records have no gaps and
            // sub-index i is entries[i].
            QCOMPARE(int(e.descriptor.subindex), int(i));
            entryNames.insert(name(e.name));
            // Two-argument look-up by object and entry name must return the same descriptor by
            // address.
            QCOMPARE(&eds.descriptor(o.name, e.name), &e.descriptor);
        }
        // The set matching the entry count means no two entries of one record share a name, which
        // keeps name look-up unambiguous.
        QCOMPARE(entryNames.size(), int(o.entries.size()));
    }
}

// An entry named "<object> <n>", such as "Status Registers 12", must sit at sub-index n. Entries
// that don't start with the object name, like "SW Ver", are skipped. So are suffixes that are not
// a plain number.
void TestDictionary::numberedNamesMatchSubindex() {
    int checked = 0;
    for (const EdsObject& o : eds.objects()) {
        const QString prefix = name(o.name) + u' ';
        for (const EdsEntry& e : o.entries) {
            const QString n = name(e.name);
            if (!n.startsWith(prefix))
                continue;
            bool ok = false;
            // toInt fails on any suffix that is not only digits, and ok then skips the entry.
            const int number = n.mid(prefix.size()).toInt(&ok);
            if (!ok)
                continue;
            QCOMPARE(number, int(e.descriptor.subindex));
            ++checked;
        }
    }
    // Most record entries are numbered after their object; make sure the rule was exercised.
    QVERIFY(checked > 100);
}

// Store EDS is the one type code that dataTypeFromCode rejects, and it carries no factory value.
// Every other entry must have a known code. An entry with a default must hold a real exactly when
// its type is real32, and an integer otherwise.
void TestDictionary::dataTypes() {
    for (const EdsObject& o : eds.objects()) {
        for (const EdsEntry& e : o.entries) {
            const Descriptor& d = e.descriptor;
            if (o.name == "Store EDS") {
                // datatype is compared as a raw number, since 15 has no DataType name here.
                QCOMPARE(d.datatype, 15);
                QVERIFY(!dataTypeFromCode(d.datatype));
                QVERIFY(!d.hasDefault());
                continue;
            }
            QVERIFY2(dataTypeFromCode(d.datatype), qPrintable(name(e.name)));
            // Reals carry real factory values, every other type integer ones.
            if (d.hasDefault()) {
                QCOMPARE(d.defaultValue().isReal(), d.datatype == DataType::real32);
                QVERIFY(d.defaultValue().isReal() || d.defaultValue().isInt());
            }
        }
    }
}

// The expected lines come from parsing the sheet once per row; the tag is the sheet's object name.
void TestDictionary::everyEntry_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("entries");
    int position = 0;
    for (const SheetRow& row : sheet)
        QTest::newRow(row.object) << position++ << row.index << sheetEntries(row);
}

// The actual lines go through entryLine like the expected ones, so the QStringList comparison
// reports the first differing entry.
void TestDictionary::everyEntry() {
    // Every entry of the table: its object, index, sub-index, name and data type.
    QFETCH(int, position);
    QFETCH(int, index);
    QFETCH(QStringList, entries);
    // Checked in every row so that a sheet that is too short or too long fails even though each
    // row looks only at its own position.
    QCOMPARE(eds.objects().size(), std::size(sheet));
    const EdsObject& o = eds.objects()[size_t(position)];
    // Confirms that the sheet row and the dictionary object at this position are the same object
    // before comparing entries.
    QCOMPARE(name(o.name), QString::fromUtf8(sheet[position].object));
    QStringList actual;
    for (const EdsEntry& e : o.entries) {
        QCOMPARE(int(e.descriptor.index), index);
        actual << entryLine(e.descriptor.subindex, name(e.name), e.descriptor.datatype);
    }
    QCOMPARE(actual, entries);
}

// The datatype column stores dataTypeCode(type) as an int, so it compares directly with
// Descriptor::datatype. A null entry becomes an empty QString, which namedEntries takes to mean
// the one-argument look-up.
void TestDictionary::namedEntries_data() {
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("subindex");
    QTest::addColumn<int>("datatype");

    struct Row {
        const char* object;
        const char* entry; // nullptr: single-entry object
        int index;
        int subindex;
        DataType type;
    };
    const Row rows[] = {
        {"Manufacturer Device Name", nullptr, 0x1008, 0, DataType::string},
        {"Store parameters", "Save Manufacturer Parameters 1", 0x1010, 4, DataType::uint32},
        {"Read Analogue Input Float", "Read Analogue Input Float 1", 0x6403, 1, DataType::real32},
        {"Read Analogue Input Float", "Read Analogue Input Float 9", 0x6403, 9, DataType::real32},
        {"Identification", "Controller ID", 0x2000, 1, DataType::uint32},
        {"Identification", "SW Ver", 0x2000, 2, DataType::uint32},
        {"Identification", "CPU ID1", 0x2000, 4, DataType::uint64},
        {"General Status", "Reboot", 0x2001, 10, DataType::uint32},
        {"General Status", "Time from start H", 0x2001, 5, DataType::uint8},
        {"General Status", "Flash page version", 0x2001, 11, DataType::int32},
        {"Sensor Class", "Sensor Class 2", 0x3215, 2, DataType::uint8},
        {"Line Number", "Line Number 1", 0x3216, 1, DataType::uint8},
        {"Thermoresistance Sensor Type", "Thermoresistance Sensor Type 2", 0x3217, 2,
         DataType::uint8},
        {"Thermocouple Sensor Type", "Thermocouple Sensor Type 1", 0x3218, 1, DataType::uint8},
        {"In Min Max", "In Min Max 4", 0x3219, 4, DataType::real32},
        {"Out Min Max", "Out Min Max 1", 0x321A, 1, DataType::real32},
        {"Mesurement Source", "Mesurement Source 4", 0x321B, 4, DataType::uint16},
        {"Input Calibration Coefficients", "Input Calibration Coefficients 3", 0x321C, 3,
         DataType::real32},
        {"Cold Th", "Cold Th 2", 0x321D, 2, DataType::uint16},
        {"Output Range", "Output Range 2", 0x321E, 2, DataType::uint8},
        {"Status Registers", "Status Registers 9", 0x321F, 9, DataType::uint32},
        {"Status Registers", "Status Registers 12", 0x321F, 12, DataType::uint32},
        {"ADC Calibration Coefficient", "ADC Calibration Coefficient 17", 0x3221, 17,
         DataType::uint32},
        {"Manual Input", "float1", 0x3223, 3, DataType::real32},
        {"Manual Input", "float2", 0x3223, 4, DataType::real32},
        {"Error Currents", "Error Currents 4", 0x3224, 4, DataType::uint16},
        {"DAC Calibration Coefficient", "DAC Calibration Coefficient 4", 0x3227, 4,
         DataType::uint8},
        {"RS comm params 1", "Speed", 0x2011, 3, DataType::uint32},
        {"CAN comm params 1", "Speed", 0x2021, 2, DataType::uint32},
        {"Pre-defined Error Field", "Standard Error Field", 0x1003, 1, DataType::uint32},
    };
    for (const Row& r : rows) {
        // For example "Identification/Controller ID". The object part keeps the two "Speed" tags
        // distinct; a single entry ends in a bare "/".
        const QString tag =
            QString::fromUtf8(r.object) + u'/' + (r.entry ? QString::fromUtf8(r.entry) : QString());
        QTest::newRow(qPrintable(tag))
            << QString::fromUtf8(r.object) << (r.entry ? QString::fromUtf8(r.entry) : QString())
            << r.index << r.subindex << dataTypeCode(r.type);
    }
}

// Looks up each named entry and checks it is present with the expected index, sub-index and type.
void TestDictionary::namedEntries() {
    QFETCH(QString, object);
    QFETCH(QString, entry);
    QFETCH(int, index);
    QFETCH(int, subindex);
    QFETCH(int, datatype);
    // The byte arrays live until the function returns, so the string_views built over them stay
    // valid for the look-up.
    const QByteArray o = object.toUtf8(), e = entry.toUtf8();
    const Descriptor& d = entry.isEmpty()
                              ? eds.descriptor(std::string_view(o.constData(), size_t(o.size())))
                              : eds.descriptor(std::string_view(o.constData(), size_t(o.size())),
                                               std::string_view(e.constData(), size_t(e.size())));
    // present must be set for the look-up to count as found.
    QVERIFY(d.present);
    QCOMPARE(int(d.index), index);
    QCOMPARE(int(d.subindex), subindex);
    QCOMPARE(d.datatype, datatype);
}

// Listed objects expect the given text from defaultsOf. A second loop adds a row expecting an
// empty string for every other dictionary object, so a new factory value anywhere fails a row.
void TestDictionary::defaults_data() {
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("defaults");

    const char* const rows[][2] = {
        {"General Status", "2:0"},
        {"RS comm params 1", "1:1 2:0 3:9600 4:8 5:0 6:1 7:2 8:245"},
        {"CAN comm params 1", "1:0 2:0 3:0 4:0 5:0 6:0 7:0"},
        {"Sensor Class", "1:0 2:0"},
        {"Line Number", "1:4 2:4"},
        {"Thermoresistance Sensor Type", "1:2 2:2"},
        {"Thermocouple Sensor Type", "1:6 2:6"},
        {"In Min Max", "1:-50.0 2:200.0 3:-50.0 4:200.0"},
        {"Out Min Max", "1:4000.0 2:20000.0 3:4000.0 4:20000.0"},
        {"Mesurement Source", "1:25603 2:2 3:25603 4:3"},
        {"Input Calibration Coefficients", "1:5000.0 2:5000.0 3:2.5 4:2.5"},
        {"Cold Th", "1:25603 2:1 3:25603 4:1"},
        {"Output Range", "1:0 2:0"},
        {"Output Calibration Coefficients", "1:1.0 2:1.0 3:0.0 4:0.0"},
        {"ADC Calibration Coefficient",
         "1:0 2:0 3:0 4:0 5:0 6:0 7:0 8:0 9:0 10:0 11:0 12:0 13:0 14:0 15:0 16:0 17:0"},
        {"Additional Input Calibration Coefficient", "1:1.0 2:1.0 3:0.0 4:0.0"},
        {"Manual Input", "1:0 2:0 3:0.0 4:0.0"},
        {"Error Currents", "1:1000 2:2000 3:3000 4:21000 5:22000 6:23000"},
        {"Error Output Map", "1:1 2:2 3:3 4:4 5:5 6:0 7:0"},
        {"Input Range", "1:3.1 2:1.25"},
        {"DAC Calibration Coefficient", "1:0 2:0 3:0 4:0"},
    };
    // Every object not listed has no factory value at all.
    QSet<QString> listed;
    // listed records which objects already have a row, so the loop below does not add a second
    // one.
    for (const auto& r : rows) {
        QTest::newRow(r[0]) << QString::fromUtf8(r[0]) << QString::fromUtf8(r[1]);
        listed.insert(QString::fromUtf8(r[0]));
    }
    // Tags for these rows come from the dictionary's own names, so no object is left out.
    for (const EdsObject& o : eds.objects()) {
        if (!listed.contains(name(o.name)))
            QTest::newRow(qPrintable(name(o.name))) << name(o.name) << QString();
    }
}

// Looks up the object by name and compares the text of all its factory values at once, for example
// "1:-50.0 2:200.0 3:-50.0 4:200.0" for In Min Max.
void TestDictionary::defaults() {
    QFETCH(QString, object);
    QFETCH(QString, defaults);
    const QByteArray o = object.toUtf8();
    QCOMPARE(defaultsOf(eds.object(std::string_view(o.constData(), size_t(o.size())))), defaults);
}

void TestDictionary::edgeCases() {
    // A record although it has no "Number of Entries".
    QVERIFY(eds.object("Pre-defined Error Field").isRecord);
    // Sub-index 0 plus one error field.
    QCOMPARE(int(eds.object("Pre-defined Error Field").entries.size()), 2);
    // The two "Speed" entries are told apart by their object only.
    QVERIFY(!eds.descriptor("RS comm params 1", "Speed")
                 .sameEntry(eds.descriptor("CAN comm params 1", "Speed")));
    // The RS speed has an integer factory value of 9600, and the CAN speed entry must not be a
    // real.
    QCOMPARE(eds.descriptor("RS comm params 1", "Speed").defaultValue(), DeviceValue(9600));
    QVERIFY(!eds.descriptor("CAN comm params 1", "Speed").defaultValue().isReal());
    // Sub-index 8 of the CAN parameters has no default, which is why the table's row for that
    // object ends at 7.
    QVERIFY(!eds.descriptor("CAN comm params 1", "CAN Clock Frequency").hasDefault());
    // Manual Input mixes integer and real factory values.
    QVERIFY(eds.descriptor("Manual Input", "uint1").defaultValue().isInt());
    // Within one record, the type of each entry decides whether its default is integer or real.
    QVERIFY(eds.descriptor("Manual Input", "float1").defaultValue().isReal());
    // Source pairs default to entries of the float inputs.
    const Descriptor& out1 =
        eds.descriptor("Read Analogue Input Float", "Read Analogue Input Float 2");
    // Mesurement Source 1 and 2 hold the index and the sub-index of Read Analogue Input Float 2,
    // as a pair.
    QCOMPARE(eds.descriptor("Mesurement Source", "Mesurement Source 1").defaultValue(),
             DeviceValue(int(out1.index)));
    QCOMPARE(eds.descriptor("Mesurement Source", "Mesurement Source 2").defaultValue(),
             DeviceValue(int(out1.subindex)));
}

// Creates a main that runs TestDictionary without a GUI application. The .moc include below is
// needed because a Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestDictionary)
#include "test_dictionary.moc"
