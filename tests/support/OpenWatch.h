#pragma once

#include <QString>

#include <sys/inotify.h>
#include <unistd.h>

// Tells whether anyone opened a file since the watch began (inotify's IN_OPEN on the file).
class OpenWatch {
public:
    explicit OpenWatch(const QString& path)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        m_watching =
            m_fd >= 0 && inotify_add_watch(m_fd, path.toLocal8Bit().constData(), IN_OPEN) >= 0;
    }
    ~OpenWatch() {
        if (m_fd >= 0)
            close(m_fd);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool watching() const { return m_watching; }
    // True once an open was seen; the events are read without waiting.
    bool opened() {
        alignas(inotify_event) char buffer[4096];
        ssize_t got;
        while ((got = read(m_fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                m_opened = m_opened || (event->mask & IN_OPEN);
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return m_opened;
    }

private:
    int m_fd;
    bool m_watching = false;
    bool m_opened = false;
};
