#pragma once

#include <qcustomplot.h>

#include <QtGlobal>

// A trend graph's points in room that follows what the trend keeps: it grows by an eighth, not
// to twice its size, and the room the oldest points left (the plot lets them go without moving
// the rest) is taken again before it grows, so one-in-one-out polling never regrows it.
class TrendGraphData : public QCPGraphDataContainer {
public:
    void append(double key, double value);
    // Room for `more` points after the last, in one step.
    void makeRoom(qsizetype more);
    // The points it has room for, those let go of included.
    qsizetype capacity() const { return mData.capacity(); }
};
