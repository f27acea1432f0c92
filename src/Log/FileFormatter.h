#pragma once

#include "Log/LogRecord.h"

#include <QString>

// Lays out a record for the day file: stamp, tag, text; separator kinds bare.
class FileFormatter {
public:
    static constexpr const char* date_format = "HH:mm:ss";

    QString format(const LogRecord& record) const;

    // "[HH:MM:SS.mmm]" in local time, milliseconds truncated.
    static QString stamp(const QDateTime& time);
    // The tag piece after the stamp, or null for kinds written bare.
    static const char* tag(Status status);
    // Appends the description lines of an exception record.
    static QString withDescription(const QString& line, const LogRecord& record);
};
