#pragma once

#include "Values/DeviceValue.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class Log;
class OpenFile;
class ValueModel;

// The recording of every poll to a CSV file: a header row, then from the next poll on one row a
// poll, each written whole at once, so the file holds every polled row whatever ends the
// program. Only a regular file or a new name is written, opened without waiting; a write that
// fails (a full disk) takes back what it wrote of its row and ends the recording. The log says
// where the recording goes and, at its end, how many rows it holds.
class CsvRecorder : public QObject {
    Q_OBJECT
public:
    // polled: the models of the readings a poll hands over, in their order.
    CsvRecorder(Log& log, const QList<ValueModel*>& polled, QObject* parent = nullptr);
    ~CsvRecorder() override;

    bool isRecording() const { return m_file != nullptr; }
    QString path() const { return m_path; }
    // Rows of polls in the file (the header not counted).
    qint64 rows() const { return m_rows; }
    // The error line of the last start that failed; empty after one that began.
    QString refusal() const { return m_refusal; }

    // The header row and a poll's row, each ended by a line feed.
    static QByteArray header();
    // One column of a poll's row after its time: its name in the header, its unit (none for a
    // count of errors) and its text in the row (empty where the row's field is); `shown` is
    // false for a second channel's column of a one-channel device, always empty.
    struct Field {
        QByteArray name;
        QByteArray unit;
        QByteArray text;
        bool shown = true;
    };
    QList<Field> fields(const QList<DeviceValue>& readings) const;
    QByteArray row(const QDateTime& time, const QList<DeviceValue>& readings) const;
    // The local time with its offset, ISO 8601 with milliseconds: 2026-12-16T21:05:09.042+01:00.
    static QByteArray timeText(const QDateTime& time);

public Q_SLOTS:
    // Replaces a regular file or makes a new one and writes the header; false, with the reason
    // in the log, when the path names anything else or cannot be written. A recording under
    // way ends first.
    bool start(const QString& path);
    void addPoll(const QDateTime& time, const QList<DeviceValue>& readings);
    // Ends the recording, when one runs; the log says where and how many rows.
    void stop();
    // A one-channel device: its second channel's columns stay empty.
    void setTwoChannels(bool twoChannels);

Q_SIGNALS:
    void recordingChanged(bool recording);
    void rowsChanged(qint64 rows);

private:
    // Writes the bytes whole or takes back what it wrote of them; false with errno set.
    bool _writeWhole(const QByteArray& bytes);
    void _failed(int error);

    Log& m_log;
    QList<qsizetype> m_columnAt;
    bool m_twoChannels = true;
    std::unique_ptr<OpenFile> m_file;
    QString m_path;
    QString m_refusal;
    qint64 m_rows = 0;
    qint64 m_size = 0;     // bytes of whole rows in the file
    bool m_failed = false; // a write failed and has been reported
};
