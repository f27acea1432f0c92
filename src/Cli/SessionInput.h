#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QSocketNotifier;

// The lines of a session's commands, from standard input or a file, as they come: read only
// when the descriptor has something, so a terminal or a pipe never holds the event loop, and
// each line bounded (a longer one is taken as too long, the rest of it dropped).
class SessionInput : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype MAX_LINE = 4096;

    // "-": standard input, as given; else a file opened without waiting: a regular file or a
    // FIFO. Without a descriptor, error() says why.
    explicit SessionInput(const QString& path, QObject* parent = nullptr);
    ~SessionInput() override;

    QString error() const { return m_error; }

    struct Line {
        QString text;
        bool tooLong = false;
    };
    // The next whole line, or nothing yet (lineReady follows) or at the end (atEnd()).
    std::optional<Line> next();
    bool atEnd() const { return m_ended && m_buffer.isEmpty(); }

Q_SIGNALS:
    void lineReady();

private:
    void _read();

    int m_fd = -1;
    bool m_own = false;
    bool m_ended = false;
    bool m_dropping = false; // the rest of a line found too long
    QByteArray m_buffer;
    QString m_error;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
