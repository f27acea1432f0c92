#pragma once

#include "Trend/Trend.h"

#include <QString>

struct FaultEvent;

// How the trend's channels, values, times and faults read in the tab, its tables and pictures.
class TrendTexts {
public:
    static QString channelName(Trend::Channel channel);
    static QString channelUnit(Trend::Channel channel);
    // A fault's text: the error word's bits named as the state tab names them.
    static QString faultText(Trend::Channel channel, quint16 errors);
    // The tool tip of a point: its time of day and its value (or its fault).
    static QString pointText(Trend::Channel channel, const TrendPoint& point);
    static QString valueText(double value);
    // Local time: "HH:mm:ss.zzz", and with the date before it.
    static QString timeOfDay(qint64 time);
    static QString dateTime(qint64 time);
    // A time apart as hours (as many as there are), minutes, seconds and milliseconds.
    static QString durationText(qint64 ms);
    // What an event's error bits name, without the word "ошибка".
    static QString faultNames(Trend::Channel channel, quint16 errors);
};
