#pragma once

#include "Connection/Descriptor.h"
#include "Values/DeviceValue.h"
#include "Worker/SettingsFile.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class EdsTable;
class ReadWriteModels;
class ValueModel;

// The settings of a file, or the factory values, set beside what the device holds, one row a
// setting, before anything is written: the window's comparison dialog and `zelk-tune diff`
// are both made from it. A plain value, copied across threads.
class SettingsComparison {
public:
    enum class Source { File, Factory };

    enum class Kind {
        Changes,     // differs: a write would change it
        Matches,     // the device holds it already
        NotSent,     // the tool keeps it itself, or the device holds it read-only (`reason`)
        NotInDevice, // the device gave no value for it
        NotInSource, // the file has no usable value for it
    };
    static constexpr int kindCount = 5;

    struct Row {
        QString name; // the settings file's name, or the entry's index
        Descriptor descriptor;
        DeviceValue wanted; // the file's or the factory value; empty for NotInSource
        DeviceValue device; // empty where the device gave none
        Kind kind = Kind::Changes;
        QString reason; // NotSent, NotInSource: why
        // A read again before a write found another value than the table showed.
        bool changedOnDevice = false;
    };

    Source source = Source::File;
    QString file; // the file's path; empty for the factory values
    QList<Row> rows;
    // The import's warning for the file's members it leaves out; empty when none.
    QString passedOverText;
    // Why there is no table (a file that cannot be used, a lost link); empty otherwise.
    QString failure;

    // The entries whose device values a comparison with the source needs, in row order.
    static QList<Descriptor> entries(Source source, const ReadWriteModels& models);
    // The rows of a file's members (unused for the factory values) against `device`, one value
    // per entry of entries(), empty where the read failed.
    static SettingsComparison build(Source source, const QList<SettingsFile::Member>& members,
                                    const ReadWriteModels& models,
                                    const QList<DeviceValue>& device);
    // The kind of a row from its values.
    static Kind kindOf(const Row& row);

    std::array<int, kindCount> counts() const;
    bool differs() const;
    // "изменится 3, совпадает 20, не отправляется 4, нет в устройстве 0, нет в файле 1".
    QString countsText() const;
    // "файл NAME" or "заводские".
    QString sourceText() const;
    // The window's and the command line's word for each kind.
    static QString kindText(Kind kind, Source source);
    static QString kindWord(Kind kind);
};

Q_DECLARE_METATYPE(SettingsComparison)
