#pragma once

#include "Log/LogRecord.h"

#include <QString>

// Lays out a record for standard output: as the file, with colour sequences around the
// first line of OK, WARNING, ERROR and CRITICAL records.
class ConsoleFormatter {
public:
    static constexpr const char* date_format = "HH:mm:ss";
    static constexpr const char* green = "\x1b[1;32m";
    static constexpr const char* yellow = "\x1b[33;20m";
    static constexpr const char* red = "\x1b[31;20m";
    static constexpr const char* bold_red = "\x1b[31;1m";
    static constexpr const char* reset = "\x1b[0m";

    // Without colour for a console that is no terminal: a script's file or pipe takes plain
    // lines.
    explicit ConsoleFormatter(bool coloured = true)
        : m_coloured(coloured) {}

    QString format(const LogRecord& record) const;

    static const char* colour(Status status);

private:
    bool m_coloured;
};
