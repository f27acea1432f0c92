#pragma once

#include "Log/Log.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

// A program log of its own, made in a fresh temporary working directory (the log writes to
// ./logs). It keeps every announced line, from whichever thread, and reads back the day file,
// which also holds the exception records that are never announced.
class LogCapture {
public:
    LogCapture() {
        const QString previous = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        m_log = std::make_unique<Log>();
        QDir::setCurrent(previous);
        QObject::connect(
            m_log.get(), &Log::receivedNewMessage, &m_context,
            [this](const QString& text, Status status) {
                QMutexLocker lock(&m_mutex);
                m_lines << kind(status) + u' ' + text;
            },
            Qt::DirectConnection);
        m_skip = fileLines().size();
    }

    Log& log() { return *m_log; }

    // The announced lines, "KIND text" (KIND: DEBUG, INFO, OK, ERROR, ...), in order.
    QStringList lines() const {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }

    // The day file since construction or clear(): a logged line as "KIND text", each line of an
    // exception record's trace as it stands ("Traceback: Type: text").
    QStringList records() const {
        QStringList out;
        const QStringList all = fileLines();
        for (qsizetype i = m_skip; i < all.size(); ++i) {
            const QString& line = all[i];
            // "[hh:mm:ss.zzz][KIND] text"
            if (line.size() > 15 && line.startsWith(u'[') && line[13] == u']' && line[14] == u'[') {
                const qsizetype close = line.indexOf(u']', 15);
                if (close > 0) {
                    // Tags are padded to eight characters, longer ones take one blank.
                    const qsizetype start = std::max<qsizetype>(close + 2, 14 + 8);
                    out << line.mid(15, close - 15) + u' ' + line.mid(start);
                    continue;
                }
            }
            out << line;
        }
        return out;
    }

    // Only the lines and records that come after this call count.
    void clear() {
        {
            QMutexLocker lock(&m_mutex);
            m_lines.clear();
        }
        m_skip = fileLines().size();
    }

    static QString kind(Status status) {
        switch (status) {
        case Status::DEBUG:
            return QStringLiteral("DEBUG");
        case Status::INFO:
            return QStringLiteral("INFO");
        case Status::SEPARATOR:
            return QStringLiteral("SEPARATOR");
        case Status::OK:
            return QStringLiteral("OK");
        case Status::WARNING:
            return QStringLiteral("WARNING");
        case Status::ERROR:
            return QStringLiteral("ERROR");
        case Status::CRITICAL:
            return QStringLiteral("CRITICAL");
        }
        return QStringLiteral("?");
    }

private:
    QStringList fileLines() const {
        QFile file(m_dir.filePath(
            QStringLiteral("logs/logfile_%1.log").arg(QDate::currentDate().toString(u"yyyyMMdd"))));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QString all = QString::fromUtf8(file.readAll());
        if (all.endsWith(u'\n'))
            all.chop(1);
        return all.isEmpty() ? QStringList() : all.split(u'\n');
    }

    QTemporaryDir m_dir;
    mutable QMutex m_mutex;
    QStringList m_lines;
    qsizetype m_skip = 0;
    std::unique_ptr<Log> m_log;
    QObject m_context; // goes first, ending the connection before the rest goes
};
