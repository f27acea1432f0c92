/*
 * Reads a CSV recording in CsvRecorder's layout back into a Trend, a piece at a time, so a file
 * that is still growing can be followed. open checks that the path is a regular file whose first
 * line is exactly CsvRecorder's header. readMore then reads from the saved offset, cuts the bytes
 * at line feeds and passes each whole line to _takeLine, which parses it with parseRow and adds it
 * to the trend. A partial last line waits in m_pending; garbled, overlong or out-of-order lines
 * are only counted. A file that shrinks below the offset is opened again from its header.
 */
#include "Trend/RecordingReader.h"

#include "Log/ClippedText.h"
#include "Trend/CsvRecorder.h"
#include "Worker/OpenFile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Columns of the layout (CsvRecorder's), the time first.
constexpr int FIELDS = 14;
// For trend channel index c, the CSV column of its value: channel 0 takes the cold-junction
// temperature, then come the two input temperatures and the two output currents; the resistance
// and EMF columns are not read.
constexpr std::array<int, Trend::CHANNELS> valueColumn = {1, 2, 3, 8, 9};
// The matching errors column; channel 0 has none, so -1 means no errors are read for it.
constexpr std::array<int, Trend::CHANNELS> errorsColumn = {-1, 10, 11, 12, 13};

// Reads exactly count decimal digits into out; any other character fails, so signs and spaces are
// refused.
bool digits(const char* text, int count, int& out) {
    out = 0;
    for (int i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

// Days since 1970-01-01 of a date of the Gregorian calendar.
qint64 daysFromCivil(qint64 y, int m, int d) {
    // The year is shifted to start in March, so a leap day falls at its end, and eras are 400-year
    // cycles of 146097 days. Traced for 1970-01-01: y=1969, era=4, yoe=369, doy=306, doe=135080,
    // and 4*146097+135080-719468 gives 0.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Expects m in 1..12; parseTime checks the month before calling this.
int daysInMonth(int y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

// The whole text must be the number: trailing characters, an empty text, a leading '+' or an
// out-of-range value give nullopt.
std::optional<double> number(const char* text, qsizetype size) {
    double value = 0;
    const auto read = std::from_chars(text, text + size, value);
    if (read.ec != std::errc() || read.ptr != text + size)
        return std::nullopt;
    return value;
}

// The same rule for an integer; a fraction or a count too large for qint64 is refused, not
// truncated.
std::optional<qint64> integer(const char* text, qsizetype size) {
    qint64 value = 0;
    const auto read = std::from_chars(text, text + size, value);
    if (read.ec != std::errc() || read.ptr != text + size)
        return std::nullopt;
    return value;
}

// CsvRecorder's header without its line feed, to compare with a line already cut at its feed.
QByteArray headerLine() {
    QByteArray line = CsvRecorder::header();
    line.chop(1);
    return line;
}

} // namespace

// The trend is built with no models; it starts one-channel, and _takeLine widens it once a row
// shows second-channel data.
RecordingReader::RecordingReader()
    : m_trend(std::make_unique<Trend>(QList<ValueModel*>(), MAX_ROWS, KEPT_MS)) {
    m_trend->setTwoChannels(false);
}

RecordingReader::~RecordingReader() = default;

std::optional<qint64> RecordingReader::parseTime(const char* t, qsizetype size) {
    // 2026-12-16T21:05:09.042+01:00
    if (size != 29 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' ||
        t[19] != '.' || (t[23] != '+' && t[23] != '-') || t[26] != ':')
        return std::nullopt;
    int year, month, day, hour, minute, second, ms, offsetHours, offsetMinutes;
    if (!digits(t, 4, year) || !digits(t + 5, 2, month) || !digits(t + 8, 2, day) ||
        !digits(t + 11, 2, hour) || !digits(t + 14, 2, minute) || !digits(t + 17, 2, second) ||
        !digits(t + 20, 3, ms) || !digits(t + 24, 2, offsetHours) ||
        !digits(t + 27, 2, offsetMinutes))
        return std::nullopt;
    // Hour 24 and second 60 are refused, and the day is checked against that month in that year,
    // so February 29 passes only in a leap year; offsets reach 14:59 either way.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59 || offsetHours > 14 || offsetMinutes > 59)
        return std::nullopt;
    // Subtracting the offset gives UTC milliseconds since the epoch: 1970-01-01T01:00:00.000+01:00
    // has local 3,600,000 and offset 3,600,000, so it reads as 0.
    const qint64 offset = (t[23] == '-' ? -1 : 1) * (offsetHours * 60 + offsetMinutes) * 60'000LL;
    const qint64 local = daysFromCivil(year, month, day) * 86'400'000LL +
                         ((hour * 60 + minute) * 60 + second) * 1000LL + ms;
    return local - offset;
}

std::optional<Trend::Row> RecordingReader::parseRow(const QByteArray& line) {
    std::array<std::pair<const char*, qsizetype>, FIELDS> fields{};
    const char* p = line.constData();
    const char* end = p + line.size();
    // Splits at every comma, with no quoting, into exactly FIELDS fields; a fifteenth field fails
    // at once, and fewer fail after the loop.
    int n = 0;
    for (const char* start = p;; ++p) {
        if (p == end || *p == ',') {
            if (n == FIELDS)
                return std::nullopt;
            fields[n++] = {start, p - start};
            if (p == end)
                break;
            start = p + 1;
        }
    }
    if (n != FIELDS)
        return std::nullopt;
    const std::optional<qint64> time = parseTime(fields[0].first, fields[0].second);
    if (!time)
        return std::nullopt;
    Trend::Row row;
    for (int c = 0; c < Trend::CHANNELS; ++c) {
        TrendPoint& point = row[c];
        // Every channel gets the row's time, even one with no value.
        point.time = *time;
        const auto [valueText, valueSize] = fields[valueColumn[c]];
        std::optional<double> value;
        // An empty field means no reading, but text that is there and is not a number rejects the
        // whole row, not just this channel.
        if (valueSize > 0 && !(value = number(valueText, valueSize)))
            return std::nullopt;
        std::optional<qint64> errors;
        if (errorsColumn[c] >= 0) {
            const auto [errorsText, errorsSize] = fields[errorsColumn[c]];
            if (errorsSize > 0 && !(errors = integer(errorsText, errorsSize)))
                return std::nullopt;
        }
        // A missing or nan value leaves the point as Trend::Row made it, apart from its time, and
        // any parsed errors go unused.
        if (!value || std::isnan(*value))
            continue;
        // The file has the currents in milliamperes already, as the chart shows them.
        point.value = float(*value);
        point.state = TrendPoint::State::Value;
        if (errors) {
            // Only the low 16 bits are stored, but Trend::isFault judges the full count.
            point.errors = quint16(*errors & 0xFFFF);
            if (Trend::isFault(Trend::Channel(c), *errors))
                point.state = TrendPoint::State::Fault;
        }
    }
    return row;
}

bool RecordingReader::open(const QString& path) {
    // Each call starts over: the old file is let go before any check, and m_path takes the new
    // path even when the open is refused, for readMore's reopen and for summary. A refusal is kept
    // in m_refusal, not logged.
    m_file.reset();
    m_refusal.clear();
    m_path = path;
    const QString shown = clippedText(path);
    const auto refuse = [&](const QString& why) {
        m_refusal =
            QStringLiteral("Не удалось открыть запись ") + shown + QStringLiteral(": ") + why;
        m_file.reset();
        return false;
    };
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty() || name.contains('\0'))
        return refuse(qt_error_string(ENOENT));
    // What the path names, before it is opened: a pipe would have the open wait, and opening a
    // device can have effects of its own.
    struct stat named {};
    if (::stat(name.constData(), &named) != 0)
        return refuse(qt_error_string(errno));
    const QString notRegular = QStringLiteral("это не обычный файл");
    if (!S_ISREG(named.st_mode))
        return refuse(notRegular);
    auto file = std::make_unique<OpenFile>(name, O_RDONLY);
    if (file->fd() < 0)
        return refuse(qt_error_string(errno));
    struct stat opened {};
    if (::fstat(file->fd(), &opened) != 0)
        return refuse(qt_error_string(errno));
    if (!S_ISREG(opened.st_mode))
        return refuse(notRegular);
    m_file = std::move(file);
    // The header only: the rows come with readMore.
    const QByteArray header = headerLine();
    // The header's length plus two bytes leaves room for a carriage return and a line feed after
    // it.
    QByteArray first(header.size() + 2, '\0');
    qsizetype got = 0;
    while (got < first.size()) {
        const ssize_t n =
            ::pread(m_file->fd(), first.data() + got, size_t(first.size() - got), got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return refuse(qt_error_string(errno));
        if (n == 0)
            break;
        got += n;
    }
    first.truncate(got);
    const qsizetype feed = first.indexOf('\n');
    QByteArray line = first.left(feed < 0 ? got : feed);
    if (line.endsWith('\r'))
        line.chop(1);
    // An empty file gets its own reason; a matching header with no line feed yet is refused as
    // another header.
    if (got == 0)
        return refuse(QStringLiteral("файл пуст"));
    if (line != header || feed < 0)
        return refuse(QStringLiteral("это не запись тренда (заголовок другой)"));
    // The trend and counters are reset only once the header is accepted, so a refused open leaves
    // the earlier rows in the trend.
    _restart();
    // Rows start right after the header's line feed, with or without a carriage return before it.
    m_offset = feed + 1;
    return true;
}

void RecordingReader::_restart() {
    m_trend->clear();
    m_trend->setTwoChannels(false);
    m_pending.clear();
    m_skipping = false;
    m_rows = 0;
    m_garbled = 0;
    m_lastTime = std::numeric_limits<qint64>::min();
}

bool RecordingReader::atEnd() const {
    struct stat now {};
    // A file that shrank is not at its end, so readMore gets to reopen it; with no file, or a
    // failed fstat, the end counts as reached.
    return !m_file || ::fstat(m_file->fd(), &now) != 0 || now.st_size == m_offset;
}

qint64 RecordingReader::readMore(qint64 maxBytes) {
    if (!m_file)
        return 0;
    struct stat now {};
    if (::fstat(m_file->fd(), &now) != 0)
        return 0;
    // A recorder restarting into the same file cuts it back to its header, its size drops below
    // m_offset, and open resets the trend.
    if (now.st_size < m_offset) {
        // Started anew (a recording into this very file): read from its header on again.
        const QString path = m_path;
        if (!open(path))
            return 0;
    }
    // Reads up to maxBytes in chunks of at most READ_STEP and returns how many rows were added;
    // garbled lines add none.
    const qint64 rowsBefore = m_rows;
    QByteArray buffer;
    while (maxBytes > 0) {
        buffer.resize(qsizetype(std::min<qint64>(READ_STEP, maxBytes)));
        const ssize_t n = ::pread(m_file->fd(), buffer.data(), size_t(buffer.size()), m_offset);
        if (n < 0 && errno == EINTR)
            continue;
        // End of data or a read error ends this call; the offset stays, so the next call tries
        // again.
        if (n <= 0)
            break;
        m_offset += n;
        maxBytes -= n;
        const char* data = buffer.constData();
        const char* end = data + n;
        while (data < end) {
            const char* feed =
                static_cast<const char*>(std::memchr(data, '\n', size_t(end - data)));
            if (!feed) {
                // The rest of a row to come, unless it is already longer than any row.
                if (m_skipping)
                    break;
                // A line that grows past MAX_LINE is dropped, and the rest of it up to its line
                // feed is skipped, so m_pending never holds more than MAX_LINE bytes.
                if (m_pending.size() + (end - data) > MAX_LINE) {
                    m_pending.clear();
                    m_skipping = true;
                } else {
                    m_pending.append(data, end - data);
                }
                break;
            }
            _takeLine(data, feed - data);
            data = feed + 1;
        }
    }
    return m_rows - rowsBefore;
}

void RecordingReader::_takeLine(const char* data, qsizetype size) {
    // The feed that ends a skipped overlong line counts it once as garbled.
    if (m_skipping) {
        m_skipping = false;
        ++m_garbled;
        return;
    }
    // Moves the pending start of the line out and leaves m_pending empty for the next line.
    QByteArray line = std::move(m_pending);
    m_pending = QByteArray();
    line.append(data, size);
    if (line.endsWith('\r'))
        line.chop(1);
    // Blank lines, also those holding only a carriage return, are passed over without being
    // counted.
    if (line.isEmpty())
        return;
    // A line joined from pieces can still be longer than MAX_LINE; it counts as garbled without
    // being parsed.
    const std::optional<Trend::Row> row = line.size() <= MAX_LINE ? parseRow(line) : std::nullopt;
    // The series hold their points in time order.
    if (!row || (*row)[0].time <= m_lastTime) {
        ++m_garbled;
        return;
    }
    m_lastTime = (*row)[0].time;
    // Two channels are shown from the first row whose Input2 or Output2 point is not Missing, and
    // stay shown until the next _restart.
    if (!m_trend->twoChannels() && ((*row)[Trend::Input2].state != TrendPoint::State::Missing ||
                                    (*row)[Trend::Output2].state != TrendPoint::State::Missing))
        m_trend->setTwoChannels(true);
    m_trend->addRow(*row);
    // m_rows counts every accepted row, also rows beyond what the trend keeps, which summary
    // reports.
    ++m_rows;
}

QString RecordingReader::summary() const {
    QString line = QStringLiteral("Запись: ") + clippedText(m_path) + QStringLiteral(" — строк: ") +
                   QString::number(m_rows);
    if (const qint64 passed = passedOver(); passed > 0)
        line += QStringLiteral(", пропущено испорченных: ") + QString::number(passed);
    // When more rows were read than MAX_ROWS, the line says only the last MAX_ROWS are shown.
    if (m_rows > MAX_ROWS)
        line += QStringLiteral(", показаны последние ") + QString::number(MAX_ROWS);
    return line;
}
