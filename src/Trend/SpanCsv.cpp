/*
 * Turns a span of a trend back into the recorder's CSV bytes. bytes() begins with
 * CsvRecorder::header(), walks the poll times of the span and writes one line per poll. Each line
 * holds the time as CsvRecorder::timeText gives it, then thirteen comma-led columns that valueOf
 * and errorsOf map to channels. appendReal writes each real in the recorder's form.
 */
#include "Trend/SpanCsv.h"

#include "Trend/CsvRecorder.h"
#include "Trend/Trend.h"

#include <QDateTime>

#include <charconv>
#include <cmath>
#include <string_view>

namespace {

// The recording's columns after its time, by the channel each comes from (-1: not kept).
constexpr std::array<int, 13> valueOf = {Trend::ColdJunction,
                                         Trend::Input1,
                                         Trend::Input2,
                                         -1,
                                         -1,
                                         -1,
                                         -1,
                                         Trend::Output1,
                                         Trend::Output2,
                                         -1,
                                         -1,
                                         -1,
                                         -1};
// Columns 9 to 12 carry error words. Columns 3 to 6 are in neither table, so they stay empty in
// every row.
constexpr std::array<int, 13> errorsOf = {-1,
                                          -1,
                                          -1,
                                          -1,
                                          -1,
                                          -1,
                                          -1,
                                          -1,
                                          -1,
                                          Trend::Input1,
                                          Trend::Input2,
                                          Trend::Output1,
                                          Trend::Output2};

// As the recorder writes a real: the shortest text of the 32-bit value, always read as a real.
void appendReal(QByteArray& out, float value) {
    // Any NaN, whatever its sign bit, is written as plain nan.
    if (std::isnan(value)) {
        out.append("nan");
        return;
    }
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    if (written.ec != std::errc())
        return;
    const std::string_view digits(text, std::size_t(written.ptr - text));
    out.append(digits.data(), qsizetype(digits.size()));
    // Without a point, an exponent or an n (from inf), the text would read as an integer: 25
    // becomes 25.0, while 1e+20 and -inf stay as they are.
    if (digits.find_first_of(".en") == std::string_view::npos)
        out.append(".0");
}

} // namespace

QByteArray SpanCsv::bytes(const Trend& trend, qint64 from, qint64 to) {
    if (to < from)
        std::swap(from, to);
    QByteArray out = CsvRecorder::header();
    // The cold junction series gives the times, and the other series are read at the same index i.
    // That holds because addPoll and addRow append one point to all five series together.
    const TrendSeries& any = trend.series(Trend::ColdJunction);
    for (qsizetype i = any.firstAtOrAfter(from); i < any.size() && any.at(i).time <= to; ++i) {
        out += CsvRecorder::timeText(QDateTime::fromMSecsSinceEpoch(any.at(i).time));
        for (std::size_t k = 0; k < valueOf.size(); ++k) {
            out += ',';
            if (valueOf[k] >= 0) {
                const TrendPoint& p = trend.series(Trend::Channel(valueOf[k])).at(i);
                // Fault points write their number too; only a Missing point leaves the field
                // empty.
                if (p.state != TrendPoint::State::Missing)
                    appendReal(out, p.value);
            } else if (errorsOf[k] >= 0) {
                const TrendPoint& p = trend.series(Trend::Channel(errorsOf[k])).at(i);
                if (p.state != TrendPoint::State::Missing)
                    out += QByteArray::number(p.errors);
            }
        }
        out += '\n';
    }
    return out;
}
