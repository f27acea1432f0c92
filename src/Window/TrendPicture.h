#pragma once

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <QStringList>

class QCustomPlot;
class QCPPainter;

// The picture of the trend a report takes: the plot, the cursors' read-out beside it when they
// show, and under it the caption (the time shown, the device, the date it was made). The PNG is
// the plot at its size on the screen; the PDF an A4 page in landscape, filled.
class TrendPicture {
public:
    // readout: empty when the cursors do not show.
    TrendPicture(QCustomPlot& plot, const QStringList& caption, const QString& readout);

    // Lays the picture out over `page` (device pixels) and draws it there.
    void paint(QCPPainter& painter, const QRectF& page) const;
    QByteArray png() const;
    QByteArray pdf() const;

    // The page's margin on each side of the PDF, in millimetres.
    static constexpr double PDF_MARGIN_MM = 10.0;

private:
    QCustomPlot& m_plot;
    QStringList m_caption;
    QString m_readout;
};
