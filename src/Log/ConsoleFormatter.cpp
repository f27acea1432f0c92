/*
 * Builds a console line from FileFormatter's stamp and tag plus the record's text, wraps it in the
 * status colour when colouring is on, then hands it to FileFormatter::withDescription.
 */
#include "Log/ConsoleFormatter.h"

#include "Log/FileFormatter.h"

const char* ConsoleFormatter::colour(Status status) {
    switch (status) {
    case Status::OK:
        return green;
    case Status::WARNING:
        return yellow;
    case Status::ERROR:
        return red;
    case Status::CRITICAL:
        return bold_red;
    default:
        break;
    }
    return nullptr;
}

QString ConsoleFormatter::format(const LogRecord& record) const {
    const char* t = FileFormatter::tag(record.status);
    // A status without a tag gets neither stamp nor colour.
    if (!t)
        return FileFormatter::withDescription(record.text, record);
    QString line = FileFormatter::stamp(record.time) + QLatin1String(t) + record.text;
    if (const char* c = m_coloured ? colour(record.status) : nullptr)
        line = QLatin1String(c) + line + QLatin1String(reset);
    return FileFormatter::withDescription(line, record);
}
