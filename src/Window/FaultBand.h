#pragma once

#include "Trend/FaultEvents.h"

#include <qcustomplot.h>

// A channel's fault events drawn as spans of time: in their row of the band, or shading the
// plot's whole height. Each event takes at least a pixel and stops where its time stops, so at a
// week's scale a minute's fault is a thin mark with the good time beside it still seen.
class FaultBand : public QCPAbstractPlottable {
    Q_OBJECT
public:
    // row: the value of the row's middle on the value axis; a negative row shades the height.
    FaultBand(QCPAxis* keyAxis, QCPAxis* valueAxis, double row);

    // The events drawn; owned by the plot's feed, which outlives its bands' use of it.
    void setSource(const FaultEvents* events) { m_events = events; }
    const FaultEvents* source() const { return m_events; }
    // The pixel columns [left, right) each event shown takes, in order.
    QList<std::pair<int, int>> columns() const;
    double row() const { return m_row; }

    double selectTest(const QPointF& pos, bool onlySelectable,
                      QVariant* details = nullptr) const override;
    QCPRange getKeyRange(bool& foundRange, QCP::SignDomain inSignDomain) const override;
    QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain,
                           const QCPRange& inKeyRange) const override;

protected:
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

private:
    const FaultEvents* m_events = nullptr;
    double m_row;
};
