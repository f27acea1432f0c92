/*
 * Reads a session's command lines without blocking the event loop. A socket notifier calls _read
 * when the descriptor is readable, and _read appends one chunk. Once a line feed or more than
 * MAX_LINE bytes are buffered, it disables the notifier and emits lineReady. The session then
 * calls next() until it returns nothing, and next() enables the notifier again only when no whole
 * line is left, so reading and taking lines alternate.
 */
#include "Cli/SessionInput.h"

#include "Worker/OpenFile.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

SessionInput::SessionInput(const QString& path, QObject* parent)
    : QObject(parent) {
    if (path == u'-') {
        m_fd = STDIN_FILENO;
    } else {
        m_fd = OpenFile::openNoWait(QFile::encodeName(path), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        m_own = true;
        struct stat st {};
        // Anything but a regular file or a FIFO is refused; the descriptor is closed and cleared,
        // so no notifier is made and the destructor closes nothing.
        if (::fstat(m_fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode))) {
            m_error = QStringLiteral("not a file of commands");
            ::close(m_fd);
            m_fd = -1;
            return;
        }
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &SessionInput::_read);
}

SessionInput::~SessionInput() {
    m_notifier.reset();
    if (m_own && m_fd >= 0)
        ::close(m_fd);
}

void SessionInput::_read() {
    // One read a notice: the descriptor said it has something, so this does not wait.
    char chunk[4096];
    const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    // A read error other than EINTR or EAGAIN ends the input just as end of file does.
    if (n <= 0) {
        m_ended = true;
        m_notifier->setEnabled(false);
        if (!m_buffer.isEmpty())
            m_buffer.append('\n'); // a last line without its line feed is still a line
        Q_EMIT lineReady();
        return;
    }
    m_buffer.append(chunk, n);
    // Nothing more is read while a whole line waits: the session takes one at a time.
    if (m_buffer.contains('\n') || m_buffer.size() > MAX_LINE) {
        m_notifier->setEnabled(false);
        Q_EMIT lineReady();
    }
}

// Example: 5000 bytes with no line feed are cleared, m_dropping is set and a tooLong line is
// returned; later calls discard up to the next line feed, then go on with the line after it.
std::optional<SessionInput::Line> SessionInput::next() {
    for (;;) {
        const qsizetype end = m_buffer.indexOf('\n');
        if (m_dropping) {
            if (end < 0) {
                m_buffer.clear();
            } else {
                m_buffer.remove(0, end + 1);
                m_dropping = false;
                continue;
            }
        } else if (end >= 0 && end <= MAX_LINE) {
            QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            return Line{QString::fromUtf8(line), false};
        } else if (end > MAX_LINE || m_buffer.size() > MAX_LINE) {
            if (end >= 0) {
                m_buffer.remove(0, end + 1);
            } else {
                m_buffer.clear();
                m_dropping = true;
            }
            return Line{QString(), true};
        }
        if (m_ended) {
            m_buffer.clear();
            return std::nullopt;
        }
        // Reading resumes only here, when the buffer holds no whole line and the input has not
        // ended.
        if (m_notifier)
            m_notifier->setEnabled(true);
        return std::nullopt;
    }
}
