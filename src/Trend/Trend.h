#pragma once

#include "Trend/TrendSeries.h"
#include "Values/DeviceValue.h"

#include <QDateTime>
#include <QList>
#include <QObject>

#include <array>

class ValueModel;

// The measurements over time: one point a poll in each series, taken from what the poll read.
// Holds no widget; the chart draws from it. Points stay until clear(), across links: a new link
// starts a new section.
class Trend : public QObject {
    Q_OBJECT
public:
    enum Channel { ColdJunction, Input1, Input2, Output1, Output2 };
    static constexpr int CHANNELS = 5;

    // An input's error word: bits 0 to 2 the sensor's state, 3 and 4 the ADC; an output's:
    // bits 1 to 5 (bit 0 is no fault). A set bit marks the channel's values as faults.
    static constexpr qint64 INPUT_FAULT_BITS = 0x1F;
    static constexpr qint64 OUTPUT_FAULT_BITS = 0x3E;

    using Row = std::array<TrendPoint, CHANNELS>;

    // polled: the models of the readings a poll hands over, in their order (none for a trend
    // read from a recording); capacity and kept as the series take them.
    explicit Trend(const QList<ValueModel*>& polled, qsizetype capacity = TrendSeries::MAX_POINTS,
                   qint64 kept = TrendSeries::KEPT_MS, QObject* parent = nullptr);

    // Whether a channel's error word reports a fault (the cold junction has none).
    static bool isFault(Channel channel, qint64 errors);
    // The channel's value in the unit the chart shows: the currents come in microamperes.
    static double shownValue(Channel channel, double deviceValue);
    static bool isCurrent(int channel) { return channel == Output1 || channel == Output2; }
    static bool isSecond(int channel) { return channel == Input2 || channel == Output2; }

    const TrendSeries& series(Channel channel) const { return m_series[channel]; }
    // A one-channel device has no input 2 and no output 2: their points are missing.
    bool twoChannels() const { return m_twoChannels; }

public Q_SLOTS:
    void addPoll(const QDateTime& time, const QList<DeviceValue>& readings);
    // A row of points made elsewhere (a recording read back): one point more in every series.
    void addRow(const Row& row);
    // The next poll begins a new section (a connect).
    void startSection();
    void clear();
    void setTwoChannels(bool twoChannels);

Q_SIGNALS:
    // Every series has one point more.
    void pointAdded();
    void cleared();
    void twoChannelsChanged(bool twoChannels);

private:
    std::array<TrendSeries, CHANNELS> m_series;
    // Positions in a poll's readings: the value and the error word of each channel (-1: none).
    std::array<qsizetype, CHANNELS> m_valueAt{};
    std::array<qsizetype, CHANNELS> m_errorsAt{};
    bool m_twoChannels = true;
    bool m_newSection = true;
};
