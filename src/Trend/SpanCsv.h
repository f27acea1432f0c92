#pragma once

#include <QByteArray>
#include <QtGlobal>

class Trend;

// A span of a trend as a recording's file (CsvRecorder's layout): the header, then a row for
// each poll in [from, to] with what the trend kept of it; the columns it does not keep
// (resistances, EMFs) and what was not read are left empty, so the file opens again as a
// recording with the same points.
class SpanCsv {
public:
    static QByteArray bytes(const Trend& trend, qint64 from, qint64 to);
};
