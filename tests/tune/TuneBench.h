// The fixture of zelk-tune's end-to-end tests: a device folder of the case's own with the emulator
// behind it, and one run of tests/tune/driven_tune over it to its end.
#pragma once

#include "DeviceEmulator.h"
#include "ValueModels/ReadWriteModels.h"
#include "ValueModels/ValueModel.h"
#include "Worker/SaveWriteList.h"
#include "program/ProgramProcess.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <string>
#include <utility>

constexpr int runMs = 60000;

inline QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// The exported file with one member's value replaced.
inline QByteArray withMember(QByteArray file, const QString& name, const QByteArray& value) {
    const QByteArray key = '"' + name.toUtf8() + "\": ";
    const qsizetype at = file.indexOf(key);
    if (at < 0)
        return {};
    const qsizetype from = at + key.size();
    qsizetype to = from;
    while (to < file.size() && file[to] != ',' && file[to] != '\n')
        ++to;
    return file.replace(from, to - from, value);
}

// A device folder (dev/ with the ports listed, an empty sys/ beside it) and the emulator behind
// dev/ttyUSB0 in it.
struct Bench {
    explicit Bench(int baud = 0, std::string name = DeviceEmulator::kDefaultDeviceName)
        : emulator(DeviceEmulator::Options{devFolder(root) + "/ttyUSB0", baud}) {
        emulator.setDeviceName(name);
        // Both outputs on 0-24 mA, the range every save forces: a read leaves no edit.
        for (ValueModel* range :
             {ReadWriteModels::output1SignalRange(), ReadWriteModels::output2SignalRange()})
            set(range, DeviceValue(SaveWriteList::FORCED_OUTPUT_RANGE));
    }
    explicit Bench(std::string name)
        : Bench(0, std::move(name)) {}
    static std::string devFolder(const QTemporaryDir& root) {
        QDir(root.path()).mkpath(QStringLiteral("dev"));
        QDir(root.path()).mkpath(QStringLiteral("sys"));
        return root.filePath(QStringLiteral("dev")).toStdString();
    }
    QString port() const { return root.filePath(QStringLiteral("dev/ttyUSB0")); }
    void set(const ValueModel* model, const DeviceValue& value) {
        emulator.setValue(model->descriptor().index, model->descriptor().subindex, value);
    }
    DeviceValue value(const ValueModel* model) const {
        return emulator.value(model->descriptor().index, model->descriptor().subindex);
    }
    // The SDO requests received, each as its entry: "2001:10 write", "1008:0 read".
    QStringList requests() const {
        QStringList entries;
        for (const std::string& line : emulator.receivedLines()) {
            if (line.rfind("t61F8", 0) != 0 || line.size() < 13)
                continue;
            const QString l = QString::fromStdString(line);
            const int command = l.mid(5, 2).toInt(nullptr, 16);
            const int kind = command & 0xE0;
            if (kind != 0x40 && kind != 0x20)
                continue; // segment requests and aborts belong to their upload
            const QString index = l.mid(9, 2) + l.mid(7, 2);
            const int sub = l.mid(11, 2).toInt(nullptr, 16);
            entries << index + u':' + QString::number(sub) +
                           (kind == 0x40 ? QStringLiteral(" read") : QStringLiteral(" write"));
        }
        return entries;
    }
    QStringList writes() const { return requests().filter(QStringLiteral(" write")); }

    QTemporaryDir root;
    DeviceEmulator emulator;
};

struct Result {
    int status = -1;
    QString out;
    QString err;
    QByteArray outBytes;
};

// One run to its end; the program's working directory is `run`'s own.
inline Result finish(ProgramProcess& run) {
    Result result;
    if (!run.finished(runMs)) {
        result.err = QStringLiteral("did not end: ") + run.err();
        return result;
    }
    result.status = run.process.exitStatus() == QProcess::NormalExit ? run.process.exitCode() : -2;
    result.out = run.out();
    result.outBytes = run.out().toUtf8();
    result.err = run.err();
    return result;
}

inline Result tune(const Bench& bench, const QStringList& arguments,
                   ProgramProcess* own = nullptr) {
    ProgramProcess local;
    ProgramProcess& run = own ? *own : local;
    run.setChildSetup({});
    if (!run.start(QStringLiteral(DRIVEN_TUNE), QStringList{bench.root.path()} + arguments))
        return {};
    return finish(run);
}

inline QString report(const Result& r) {
    return QStringLiteral("status %1\n--- out:\n%2\n--- err:\n%3").arg(r.status).arg(r.out, r.err);
}
