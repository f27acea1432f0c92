/*
 * Keeps five series in step: each poll or row appends one point to every series before pointAdded
 * is sent. The constructor looks up where each channel's value and error word sit in a poll's
 * readings. addPoll turns those readings into points and marks faults from the error word, while
 * addRow takes points made elsewhere. startSection and clear set a pending section start, which
 * the next point takes.
 */
#include "Trend/Trend.h"

#include "ValueModels/ReadOnlyModels.h"

namespace {

std::array<TrendSeries, Trend::CHANNELS> makeSeries(qsizetype capacity, qint64 kept) {
    // One entry per channel; CHANNELS is 5, so a new channel needs another entry here.
    return {TrendSeries(capacity, kept), TrendSeries(capacity, kept), TrendSeries(capacity, kept),
            TrendSeries(capacity, kept), TrendSeries(capacity, kept)};
}

} // namespace

Trend::Trend(const QList<ValueModel*>& polled, qsizetype capacity, qint64 kept, QObject* parent)
    : QObject(parent)
    , m_series(makeSeries(capacity, kept)) {
    using R = ReadOnlyModels;
    const std::array<ValueModel*, CHANNELS> values = {
        R::internalSensorTemperature(), R::externalSensor1Temperature(),
        R::externalSensor2Temperature(), R::output1Current(), R::output2Current()};
    const std::array<ValueModel*, CHANNELS> errors = {nullptr, R::input1Errors(), R::input2Errors(),
                                                      R::output1Errors(), R::output2Errors()};
    for (int c = 0; c < CHANNELS; ++c) {
        // indexOf gives -1 for a model that is not polled, and addPoll replaces that position with
        // a default DeviceValue.
        m_valueAt[c] = polled.indexOf(values[c]);
        m_errorsAt[c] = errors[c] ? polled.indexOf(errors[c]) : -1;
    }
}

bool Trend::isFault(Channel channel, qint64 errors) {
    if (channel == ColdJunction)
        return false;
    // For example, errors 0x01 is a fault on an input (0x01 & 0x1F) but not on an output, whose
    // bit 0 lies outside 0x3E.
    return (errors & (isCurrent(channel) ? OUTPUT_FAULT_BITS : INPUT_FAULT_BITS)) != 0;
}

double Trend::shownValue(Channel channel, double deviceValue) {
    return isCurrent(channel) ? deviceValue / 1000.0 : deviceValue;
}

void Trend::addRow(const Row& row) {
    for (int c = 0; c < CHANNELS; ++c) {
        TrendPoint point = row[c];
        point.sectionStart = point.sectionStart || m_newSection;
        m_series[c].append(point);
    }
    m_newSection = false;
    Q_EMIT pointAdded();
}

void Trend::addPoll(const QDateTime& time, const QList<DeviceValue>& readings) {
    const qint64 ms = time.toMSecsSinceEpoch();
    for (int c = 0; c < CHANNELS; ++c) {
        TrendPoint point;
        point.time = ms;
        point.sectionStart = m_newSection;
        // On a one-channel device, input 2 and output 2 keep their default Missing state.
        const bool present = m_twoChannels || !isSecond(c);
        const qsizetype at = m_valueAt[c];
        const DeviceValue value = at >= 0 && at < readings.size() ? readings[at] : DeviceValue();
        if (present && value.isNumber()) {
            point.value = float(shownValue(Channel(c), value.toReal()));
            point.state = TrendPoint::State::Value;
            const qsizetype e = m_errorsAt[c];
            if (e >= 0 && e < readings.size() && readings[e].isInt()) {
                point.errors = quint16(readings[e].toInt() & 0xFFFF);
                // The fault test uses the whole word, while only its low 16 bits are stored; a
                // fault point still carries its number.
                if (isFault(Channel(c), readings[e].toInt()))
                    point.state = TrendPoint::State::Fault;
            }
        }
        m_series[c].append(point);
    }
    m_newSection = false;
    Q_EMIT pointAdded();
}

void Trend::startSection() {
    m_newSection = true;
}

void Trend::clear() {
    for (TrendSeries& series : m_series)
        series.clear();
    m_newSection = true;
    Q_EMIT cleared();
}

void Trend::setTwoChannels(bool twoChannels) {
    if (twoChannels == m_twoChannels)
        return;
    m_twoChannels = twoChannels;
    Q_EMIT twoChannelsChanged(twoChannels);
}
