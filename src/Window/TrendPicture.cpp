/*
 * Draws the plot with the caption under it and, when there is a read-out, a fixed column to its
 * right. The output is either PNG bytes or an A4 landscape PDF. Each output sizes its own page and
 * hands it to paint, which carves the plot area out of that page and draws the three parts. The
 * PNG page grows round the plot's size on the screen, while the PDF page is fixed and the plot
 * shrinks to fill what is left.
 */
#include "Window/TrendPicture.h"

#include <qcustomplot.h>

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

namespace {

constexpr double READOUT_WIDTH = 230;
constexpr double GAP = 6;

} // namespace

TrendPicture::TrendPicture(QCustomPlot& plot, const QStringList& caption, const QString& readout)
    : m_plot(plot)
    , m_caption(caption)
    , m_readout(readout) {}

void TrendPicture::paint(QCPPainter& painter, const QRectF& page) const {
    const QFont font = m_plot.font();
    painter.setFont(font);
    const QFontMetricsF metrics(font, painter.device());
    // One line spacing for each caption line plus the gap: three lines at 15 px give 51 px.
    const double captionHeight = metrics.lineSpacing() * double(m_caption.size()) + GAP;
    const double readoutWidth = m_readout.isEmpty() ? 0.0 : READOUT_WIDTH;
    const QRectF plotArea(page.left(), page.top(), page.width() - readoutWidth,
                          page.height() - captionHeight);
    painter.save();
    painter.translate(plotArea.topLeft());
    // toPainter draws from the painter's origin, hence the translate; save and restore keep that
    // shift off the read-out and caption drawn after.
    m_plot.toPainter(&painter, int(plotArea.width()), int(plotArea.height()));
    painter.restore();
    painter.setPen(Qt::black);
    if (!m_readout.isEmpty())
        painter.drawText(
            QRectF(plotArea.right() + GAP, plotArea.top(), readoutWidth - GAP, plotArea.height()),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, m_readout);
    painter.drawText(QRectF(page.left(), plotArea.bottom() + GAP, page.width(), captionHeight),
                     Qt::AlignLeft | Qt::AlignTop, m_caption.join(u'\n'));
}

QByteArray TrendPicture::png() const {
    // The image is the plot's size plus the caption height and read-out width worked out as paint
    // does, so the plot area paint leaves matches the plot on the screen.
    const QFontMetricsF metrics(m_plot.font());
    const double captionHeight = metrics.lineSpacing() * double(m_caption.size()) + GAP;
    const double readoutWidth = m_readout.isEmpty() ? 0.0 : READOUT_WIDTH;
    QImage image(int(m_plot.width() + readoutWidth), int(m_plot.height() + captionHeight),
                 QImage::Format_RGB32);
    // The new image's pixels are not set, so the white is what lies behind the caption and
    // read-out.
    image.fill(Qt::white);
    {
        // The painter ends with its block, before the image is saved.
        QCPPainter painter(&image);
        paint(painter, QRectF(image.rect()));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray TrendPicture::pdf() const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&buffer);
    pdf.setCreator(QStringLiteral("ZELK Tune Bench"));
    pdf.setTitle(QStringLiteral("Тренд"));
    // At 96 dpi, pdf.width() and pdf.height() give the printable area inside the margins in
    // screen-like pixels, and that area is the page paint fills.
    pdf.setResolution(96);
    pdf.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                    QMarginsF(PDF_MARGIN_MM, PDF_MARGIN_MM, PDF_MARGIN_MM, PDF_MARGIN_MM),
                    QPageLayout::Millimeter));
    {
        // Ending the painter at the block's close finishes the PDF into the buffer before the
        // bytes are returned.
        QCPPainter painter(&pdf);
        paint(painter, QRectF(0, 0, pdf.width(), pdf.height()));
    }
    return bytes;
}
