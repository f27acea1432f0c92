/*
 * Turns a LogRecord into the day file's text. A record gets a local-time stamp, then its kind's
 * padded tag, then its text, and any description lines follow on lines of their own. A separator
 * record has no tag, so it is written bare, without a stamp.
 */
#include "Log/FileFormatter.h"

QString FileFormatter::stamp(const QDateTime& time) {
    const QTime t = time.toLocalTime().time();
    const QChar zero(u'0');
    // Each field is zero-padded to its width, so 9:05:03.007 becomes "[09:05:03.007]".
    return QStringLiteral("[%1:%2:%3.%4]")
        .arg(t.hour(), 2, 10, zero)
        .arg(t.minute(), 2, 10, zero)
        .arg(t.second(), 2, 10, zero)
        .arg(t.msec(), 3, 10, zero);
}

const char* FileFormatter::tag(Status status) {
    switch (status) {
    case Status::DEBUG:
        return "[DEBUG] ";
    case Status::INFO:
        return "[INFO]  ";
    case Status::OK:
        return "[OK]    ";
    case Status::WARNING:
        return "[WARNING] ";
    case Status::ERROR:
        return "[ERROR] ";
    case Status::CRITICAL:
        return "[CRITICAL] ";
    case Status::SEPARATOR:
        break;
    }
    // A value outside the named kinds also ends here, so format writes it bare like a separator.
    return nullptr;
}

QString FileFormatter::withDescription(const QString& line, const LogRecord& record) {
    if (!record.hasDescription)
        return line;
    return line + u'\n' + record.description.join(u'\n');
}

QString FileFormatter::format(const LogRecord& record) const {
    const char* t = tag(record.status);
    if (!t)
        return withDescription(record.text, record);
    return withDescription(stamp(record.time) + QLatin1String(t) + record.text, record);
}
