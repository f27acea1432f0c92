#pragma once

#include "Log/Status.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// One record as both formatters see it; the time is taken once so file and console agree.
struct LogRecord {
    Status status = Status::INFO;
    QDateTime time;
    QString text;
    bool hasDescription = false;
    QStringList description;
};
