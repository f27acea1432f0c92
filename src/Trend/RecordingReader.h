#pragma once

#include "Trend/Trend.h"

#include <QByteArray>
#include <QString>

#include <limits>
#include <memory>
#include <optional>

class OpenFile;

// Reads back a recording the tool wrote (CsvRecorder's layout) into a trend of its own, and
// follows it as it grows. The file is opened read-only without waiting, after it was seen to be
// a regular file; only its header's layout is taken. A row that does not read (cut, garbled, out
// of time order, too long) is passed over and counted; a last row not yet ended waits for its
// line feed. The file is read in bounded steps, and the trend keeps a week of rows at most.
class RecordingReader {
public:
    // A week of polls at one a second.
    static constexpr qsizetype MAX_ROWS = 7 * 24 * 60 * 60;
    static constexpr qint64 KEPT_MS = 7LL * 24 * 60 * 60 * 1000;
    // No row of the layout comes near this; a longer line is no row.
    static constexpr qsizetype MAX_LINE = 1024;
    // What one read takes at most.
    static constexpr qsizetype READ_STEP = 1 << 20;

    RecordingReader();
    ~RecordingReader();

    // False, with the reason in refusal(), when the path is no regular file, cannot be read, or
    // does not begin with the recording's header. Reads nothing of the rows yet.
    bool open(const QString& path);
    // Reads what the file has beyond what was read, at most maxBytes of it, into the trend;
    // the number of rows added. A file that became shorter (a recording started in it anew) is
    // read again from its start into an emptied trend.
    qint64 readMore(qint64 maxBytes = std::numeric_limits<qint64>::max());
    // Whether the file has more than was read.
    bool atEnd() const;

    bool isOpen() const { return m_file != nullptr; }
    QString path() const { return m_path; }
    QString refusal() const { return m_refusal; }
    Trend& trend() { return *m_trend; }
    // Rows read, and passed over (a last row not yet ended counts as cut).
    qint64 rows() const { return m_rows; }
    // Bytes of the file taken so far, the header's included.
    qint64 offset() const { return m_offset; }
    qint64 passedOver() const { return m_garbled + (m_pending.isEmpty() ? 0 : 1); }
    // The line that tells what was read: the file, its rows and what was passed over.
    QString summary() const;

    // A row of the layout, its line feed taken off; nothing when it does not read.
    static std::optional<Trend::Row> parseRow(const QByteArray& line);
    // "2026-12-16T21:05:09.042+01:00" as milliseconds since the epoch.
    static std::optional<qint64> parseTime(const char* text, qsizetype size);

private:
    void _takeLine(const char* data, qsizetype size);
    void _restart();

    std::unique_ptr<Trend> m_trend;
    std::unique_ptr<OpenFile> m_file;
    QString m_path;
    QString m_refusal;
    qint64 m_offset = 0; // bytes of the file taken, the header's included
    QByteArray m_pending;
    bool m_skipping = false; // inside a line too long to be a row
    qint64 m_rows = 0;
    qint64 m_garbled = 0;
    qint64 m_lastTime = std::numeric_limits<qint64>::min();
};
