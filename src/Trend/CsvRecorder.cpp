#include "Trend/CsvRecorder.h"

#include "Log/ClippedText.h"
#include "Log/Log.h"
#include "ValueModels/ReadOnlyModels.h"
#include "Worker/OpenFile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <string_view>

namespace {

struct Column {
    const char* name;
    ValueModel* (*model)();
    double scale;       // to the column's unit
    bool secondChannel; // empty for a one-channel device
    bool integer = false;
    const char* unit = "";
};

using R = ReadOnlyModels;

// Every polled value that tells about the measurement, by its meaning; the calibration
// coefficients do not change while polling and are left out.
const std::array<Column, 13> columns = {{
    {"cold_junction_temperature_c", &R::internalSensorTemperature, 1.0, false, false, "°C"},
    {"input1_temperature_c", &R::externalSensor1Temperature, 1.0, false, false, "°C"},
    {"input2_temperature_c", &R::externalSensor2Temperature, 1.0, true, false, "°C"},
    {"input1_resistance_ohm", &R::externalSensor1Resistance, 1.0, false, false, "Ω"},
    {"input2_resistance_ohm", &R::externalSensor2Resistance, 1.0, true, false, "Ω"},
    {"input1_emf_mv", &R::externalSensor1EMF, 1.0, false, false, "mV"},
    {"input2_emf_mv", &R::externalSensor2EMF, 1.0, true, false, "mV"},
    {"output1_current_ma", &R::output1Current, 0.001, false, false, "mA"},
    {"output2_current_ma", &R::output2Current, 0.001, true, false, "mA"},
    {"input1_errors", &R::input1Errors, 1.0, false, true},
    {"input2_errors", &R::input2Errors, 1.0, true, true},
    {"output1_errors", &R::output1Errors, 1.0, false, true},
    {"output2_errors", &R::output2Errors, 1.0, true, true},
}};

void appendDigits(QByteArray& out, int value, int width) {
    char digits[8];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = char('0' + value % 10);
        value /= 10;
    }
    out.append(digits, width);
}

// A number as the shortest text that reads back to it: a 32-bit real (what the device sends)
// as such, "." for the decimal point whatever the locale. A real column's text always reads as a
// real ("0.0", "-3.0"; an exponent form such as "1e+20" already does), so a CSV reader gives the
// column one type whatever the values of the file.
void appendNumber(QByteArray& out, const DeviceValue& value, const Column& column) {
    char text[64];
    std::to_chars_result written{text, std::errc()};
    if (column.integer && value.isInt() && column.scale == 1.0) {
        written = std::to_chars(text, text + sizeof text, value.toInt());
    } else {
        const double v = value.toReal() * column.scale;
        if (std::isnan(v)) {
            out.append("nan");
            return;
        }
        const float f = float(v);
        if (double(f) == v ||
            (column.scale != 1.0 && double(float(value.toReal())) == value.toReal()))
            written = std::to_chars(text, text + sizeof text, f);
        else
            written = std::to_chars(text, text + sizeof text, v);
    }
    if (written.ec != std::errc())
        return;
    const std::string_view digits(text, std::size_t(written.ptr - text));
    out.append(digits.data(), qsizetype(digits.size()));
    // 'n' is in inf.
    if (!column.integer && digits.find_first_of(".en") == std::string_view::npos)
        out.append(".0");
}

QString errorText(int error) {
    return qt_error_string(error);
}

} // namespace

CsvRecorder::CsvRecorder(Log& log, const QList<ValueModel*>& polled, QObject* parent)
    : QObject(parent)
    , m_log(log) {
    for (const Column& column : columns)
        m_columnAt.append(polled.indexOf(column.model()));
}

CsvRecorder::~CsvRecorder() {
    stop();
}

QByteArray CsvRecorder::header() {
    QByteArray line = "time";
    for (const Column& column : columns) {
        line += ',';
        line += column.name;
    }
    line += '\n';
    return line;
}

QByteArray CsvRecorder::timeText(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    QByteArray out;
    out.reserve(29);
    appendDigits(out, d.year(), 4);
    out += '-';
    appendDigits(out, d.month(), 2);
    out += '-';
    appendDigits(out, d.day(), 2);
    out += 'T';
    appendDigits(out, t.hour(), 2);
    out += ':';
    appendDigits(out, t.minute(), 2);
    out += ':';
    appendDigits(out, t.second(), 2);
    out += '.';
    appendDigits(out, t.msec(), 3);
    int offset = local.offsetFromUtc() / 60;
    out += offset < 0 ? '-' : '+';
    offset = offset < 0 ? -offset : offset;
    appendDigits(out, offset / 60, 2);
    out += ':';
    appendDigits(out, offset % 60, 2);
    return out;
}

QList<CsvRecorder::Field> CsvRecorder::fields(const QList<DeviceValue>& readings) const {
    QList<Field> out;
    for (qsizetype i = 0; i < qsizetype(columns.size()); ++i) {
        Field field{
            columns[i].name, columns[i].unit, {}, !(columns[i].secondChannel && !m_twoChannels)};
        const qsizetype at = m_columnAt[i];
        if (field.shown && at >= 0 && at < readings.size() && readings[at].isNumber())
            appendNumber(field.text, readings[at], columns[i]);
        out.append(field);
    }
    return out;
}

QByteArray CsvRecorder::row(const QDateTime& time, const QList<DeviceValue>& readings) const {
    QByteArray line = timeText(time);
    for (const Field& field : fields(readings)) {
        line += ',';
        line += field.text;
    }
    line += '\n';
    return line;
}

bool CsvRecorder::start(const QString& path) {
    stop();
    m_refusal.clear();
    const QByteArray name = QFile::encodeName(path);
    const QString shown = clippedText(path);
    const auto refuseWith = [&](const QString& line) {
        m_refusal = line;
        m_log.error(line);
        return false;
    };
    const auto refuse = [&](const QString& why) {
        return refuseWith(QStringLiteral("Не удалось начать запись в файл ") + shown +
                          QStringLiteral(": ") + why);
    };
    const QString notRegular = QStringLiteral("Файл записи не является обычным файлом: ") + shown;
    if (name.isEmpty() || name.contains('\0'))
        return refuse(errorText(ENOENT));

    // What the path names, before anything is opened: a pipe would make the open wait for a
    // reader, and opening a device can have effects of its own.
    struct stat named {};
    const bool exists = ::stat(name.constData(), &named) == 0;
    if (!exists && errno != ENOENT)
        return refuse(errorText(errno));
    if (exists && !S_ISREG(named.st_mode))
        return refuseWith(notRegular);
    // A new name is made, never found: what appeared there meanwhile is not taken over.
    auto file =
        std::make_unique<OpenFile>(name, exists ? O_WRONLY : O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (file->fd() < 0)
        return refuse(errorText(errno));
    struct stat opened {};
    if (::fstat(file->fd(), &opened) != 0)
        return refuse(errorText(errno));
    // What was opened, not what the path named when it was looked at.
    if (!S_ISREG(opened.st_mode))
        return refuseWith(notRegular);
    // The user chose to replace the file.
    if (exists && ::ftruncate(file->fd(), 0) != 0)
        return refuse(errorText(errno));

    m_file = std::move(file);
    m_failed = false;
    m_size = 0;
    m_rows = 0;
    m_path = path;
    if (!_writeWhole(header())) {
        const int error = errno;
        m_file.reset();
        // Nothing of a recording is in the file it made.
        if (!exists)
            (void)::unlink(name.constData());
        return refuse(errorText(error));
    }
    m_log.info(QStringLiteral("Запись в файл начата: ") + shown);
    Q_EMIT recordingChanged(true);
    Q_EMIT rowsChanged(0);
    return true;
}

void CsvRecorder::addPoll(const QDateTime& time, const QList<DeviceValue>& readings) {
    if (!m_file)
        return;
    if (!_writeWhole(row(time, readings))) {
        _failed(errno);
        return;
    }
    ++m_rows;
    Q_EMIT rowsChanged(m_rows);
}

void CsvRecorder::stop() {
    if (!m_file)
        return;
    // The rows count once the disk has them.
    const int fd = m_file->fd();
    int error = 0;
    while (::fsync(fd) != 0) {
        if (errno != EINTR) {
            // A file system that cannot flush this file (a pipe-like special one) has it all.
            if (errno != EINVAL && errno != EROFS)
                error = errno;
            break;
        }
    }
    if (!m_file->close() && error == 0 && errno != EINTR)
        error = errno;
    m_file.reset();
    if (error != 0 && !m_failed)
        m_log.error(QStringLiteral("Не удалось записать в файл ") + clippedText(m_path) +
                    QStringLiteral(": ") + errorText(error));
    m_log.info(QStringLiteral("Запись в файл остановлена: ") + clippedText(m_path) +
               QStringLiteral(", строк записано: ") + QString::number(m_rows));
    Q_EMIT recordingChanged(false);
}

void CsvRecorder::setTwoChannels(bool twoChannels) {
    m_twoChannels = twoChannels;
}

bool CsvRecorder::_writeWhole(const QByteArray& bytes) {
    const int fd = m_file->fd();
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pwrite(fd, bytes.constData() + done, std::size_t(bytes.size() - done), m_size + done);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        const int error = n == 0 ? ENOSPC : errno;
        // No torn row: the file ends after the last whole one.
        if (done > 0)
            (void)!::ftruncate(fd, off_t(m_size));
        errno = error;
        return false;
    }
    m_size += done;
    return true;
}

void CsvRecorder::_failed(int error) {
    m_log.error(QStringLiteral("Не удалось записать в файл ") + clippedText(m_path) +
                QStringLiteral(": ") + errorText(error));
    m_failed = true;
    stop();
}
