#include "DeviceDictionaries/ZELK_QX_UNICODE_eds.h"

#include <QSet>
#include <QTest>

#include <charconv>

// Look-ups are usable at compile time, so value models can take their descriptors before main.
static_assert(eds.descriptor("Identification", "Controller ID").index == 0x2000);
static_assert(eds.descriptor("Manufacturer Device Name").datatype == DataType::string);
static_assert(eds.objects().size() == 42);

namespace {

QString name(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QString number(long long v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, r.ptr - buf);
}

// "sub:value" pairs of the factory values of one object, reals in their shortest form.
QString defaultsOf(const EdsObject& o) {
    QStringList parts;
    for (const EdsEntry& e : o.entries) {
        if (e.descriptor.hasDefault())
            parts << number(e.descriptor.subindex) + u':' + e.descriptor.defaultValue().toText();
    }
    return parts.join(u' ');
}

} // namespace

class TestDictionary : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void counts();
    void objectOrder_data();
    void objectOrder();
    void recordRules();
    void numberedNamesMatchSubindex();
    void dataTypes();
    void namedEntries_data();
    void namedEntries();
    void defaults_data();
    void defaults();
    void edgeCases();
};

void TestDictionary::counts() {
    int singles = 0, records = 0, entries = 0, defaults = 0;
    QSet<QString> names;
    QSet<int> indexes;
    for (const EdsObject& o : eds.objects()) {
        (o.isRecord ? records : singles)++;
        names.insert(name(o.name));
        indexes.insert(o.entries.front().descriptor.index);
        for (const EdsEntry& e : o.entries) {
            ++entries;
            if (e.descriptor.hasDefault())
                ++defaults;
        }
    }
    QCOMPARE(int(eds.objects().size()), 42);
    QCOMPARE(singles, 8);
    QCOMPARE(records, 34);
    QCOMPARE(entries, 228);
    QCOMPARE(defaults, 94);
    QCOMPARE(names.size(), 42);
    QCOMPARE(indexes.size(), 42);
}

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
    const EdsObject& o = eds.objects()[size_t(position)];
    QCOMPARE(name(o.name), object);
    QCOMPARE(int(o.entries.front().descriptor.index), index);
    QCOMPARE(int(o.entries.size()), entries);
    // Look-up by name finds this very object.
    QCOMPARE(&eds.object(o.name), &o);
}

void TestDictionary::recordRules() {
    for (const EdsObject& o : eds.objects()) {
        const QString obj = name(o.name);
        QVERIFY2(!o.entries.empty(), qPrintable(obj));
        const int index = o.entries.front().descriptor.index;
        if (!o.isRecord) {
            QCOMPARE(int(o.entries.size()), 1);
            QCOMPARE(name(o.entries.front().name), obj);
            QCOMPARE(int(o.entries.front().descriptor.subindex), 0);
            QCOMPARE(&eds.descriptor(o.name), &o.entries.front().descriptor);
            continue;
        }
        QVERIFY2(o.entries.size() >= 2, qPrintable(obj));
        const Descriptor& first = o.entries.front().descriptor;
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
            QCOMPARE(int(e.descriptor.subindex), int(i));
            entryNames.insert(name(e.name));
            QCOMPARE(&eds.descriptor(o.name, e.name), &e.descriptor);
        }
        QCOMPARE(entryNames.size(), int(o.entries.size()));
    }
}

void TestDictionary::numberedNamesMatchSubindex() {
    int checked = 0;
    for (const EdsObject& o : eds.objects()) {
        const QString prefix = name(o.name) + u' ';
        for (const EdsEntry& e : o.entries) {
            const QString n = name(e.name);
            if (!n.startsWith(prefix))
                continue;
            bool ok = false;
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

void TestDictionary::dataTypes() {
    for (const EdsObject& o : eds.objects()) {
        for (const EdsEntry& e : o.entries) {
            const Descriptor& d = e.descriptor;
            if (o.name == "Store EDS") {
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
        const QString tag =
            QString::fromUtf8(r.object) + u'/' + (r.entry ? QString::fromUtf8(r.entry) : QString());
        QTest::newRow(qPrintable(tag))
            << QString::fromUtf8(r.object) << (r.entry ? QString::fromUtf8(r.entry) : QString())
            << r.index << r.subindex << dataTypeCode(r.type);
    }
}

void TestDictionary::namedEntries() {
    QFETCH(QString, object);
    QFETCH(QString, entry);
    QFETCH(int, index);
    QFETCH(int, subindex);
    QFETCH(int, datatype);
    const QByteArray o = object.toUtf8(), e = entry.toUtf8();
    const Descriptor& d = entry.isEmpty()
                              ? eds.descriptor(std::string_view(o.constData(), size_t(o.size())))
                              : eds.descriptor(std::string_view(o.constData(), size_t(o.size())),
                                               std::string_view(e.constData(), size_t(e.size())));
    QVERIFY(d.present);
    QCOMPARE(int(d.index), index);
    QCOMPARE(int(d.subindex), subindex);
    QCOMPARE(d.datatype, datatype);
}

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
    for (const auto& r : rows) {
        QTest::newRow(r[0]) << QString::fromUtf8(r[0]) << QString::fromUtf8(r[1]);
        listed.insert(QString::fromUtf8(r[0]));
    }
    for (const EdsObject& o : eds.objects()) {
        if (!listed.contains(name(o.name)))
            QTest::newRow(qPrintable(name(o.name))) << name(o.name) << QString();
    }
}

void TestDictionary::defaults() {
    QFETCH(QString, object);
    QFETCH(QString, defaults);
    const QByteArray o = object.toUtf8();
    QCOMPARE(defaultsOf(eds.object(std::string_view(o.constData(), size_t(o.size())))), defaults);
}

void TestDictionary::edgeCases() {
    // A record although it has no "Number of Entries".
    QVERIFY(eds.object("Pre-defined Error Field").isRecord);
    QCOMPARE(int(eds.object("Pre-defined Error Field").entries.size()), 2);
    // The two "Speed" entries are told apart by their object only.
    QVERIFY(!eds.descriptor("RS comm params 1", "Speed")
                 .sameEntry(eds.descriptor("CAN comm params 1", "Speed")));
    QCOMPARE(eds.descriptor("RS comm params 1", "Speed").defaultValue(), DeviceValue(9600));
    QVERIFY(!eds.descriptor("CAN comm params 1", "Speed").defaultValue().isReal());
    QVERIFY(!eds.descriptor("CAN comm params 1", "CAN Clock Frequency").hasDefault());
    // Manual Input mixes integer and real factory values.
    QVERIFY(eds.descriptor("Manual Input", "uint1").defaultValue().isInt());
    QVERIFY(eds.descriptor("Manual Input", "float1").defaultValue().isReal());
    // Source pairs default to entries of the float inputs.
    const Descriptor& out1 =
        eds.descriptor("Read Analogue Input Float", "Read Analogue Input Float 2");
    QCOMPARE(eds.descriptor("Mesurement Source", "Mesurement Source 1").defaultValue(),
             DeviceValue(int(out1.index)));
    QCOMPARE(eds.descriptor("Mesurement Source", "Mesurement Source 2").defaultValue(),
             DeviceValue(int(out1.subindex)));
}

QTEST_GUILESS_MAIN(TestDictionary)
#include "test_dictionary.moc"
