#pragma once

#include <QMetaType>

// Kinds of log message; the values are log-level numbers and compare as such.
enum class Status : int {
    DEBUG = 10,
    INFO = 20,
    SEPARATOR = 21,
    OK = 25,
    WARNING = 30,
    ERROR = 40,
    CRITICAL = 50,
};

Q_DECLARE_METATYPE(Status)
