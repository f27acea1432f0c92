#include "Window/TrendGraphData.h"

#include <algorithm>

void TrendGraphData::append(double key, double value) {
    if (mData.size() == mData.capacity())
        makeRoom(std::max<qsizetype>(1024, size() / 8));
    add(QCPGraphData(key, value));
}

void TrendGraphData::makeRoom(qsizetype more) {
    if (mData.capacity() - mData.size() >= more)
        return;
    // The points moved down over the room the oldest left: no new list while that is enough.
    squeeze(true, false);
    if (mData.capacity() - mData.size() < more)
        mData.reserve(mData.size() + more);
}
