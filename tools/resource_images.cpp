// Draws the program's built-in images into the folder given as the only argument:
// icon.ico (28 x 28, 32 bpp), red_circle.png and green_circle.png (199 x 199 discs on a
// transparent ground) and connection_scheme.png (552 x 686, the one- and two-channel wiring).
// Given a second folder, also the same icon for the desktop's theme there, at the theme's usual
// sizes: <size>x<size>/apps/<icon name>.png.
// How to re-run it is written in tools/CMakeLists.txt; the outputs are committed.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRadialGradient>

#include <charconv>
#include <cstdio>

namespace {

// Shared colours of the connection scheme: kInk for outlines and main text, kWire for wires, dots
// and arrows, kBody for the fill of device bodies, kMuted for secondary captions.
const QColor kInk(0x22, 0x2a, 0x35);
const QColor kWire(0x1f, 0x4e, 0x8c);
const QColor kBody(0xe9, 0xee, 0xf4);
const QColor kMuted(0x5b, 0x66, 0x73);

// Every text in the scheme goes through this, so only pixel size and weight vary between captions;
// full hinting is asked for because the sizes used are small, 10 to 15 pixels.
QFont font(int pixelSize, bool bold = false) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

// ---------------------------------------------------------------------------------------------
// Discs

QImage disc(const QColor& light, const QColor& dark) {
    // Format_ARGB32 keeps alpha unpremultiplied, and the transparent fill leaves everything
    // outside the disc clear.
    QImage image(199, 199, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // 99.5 is the exact middle of pixels 0 to 198; with radius 98.5 the disc spans 1.0 to 198.0,
    // so the antialiased rim stays inside the image.
    const QPointF centre(99.5, 99.5);
    // The focal point sits up and left of the centre, so the light colour peaks there and the
    // gradient darkens towards the rim at radius 99.
    QRadialGradient shade(centre, 99.0, QPointF(80.0, 76.0));
    shade.setColorAt(0.0, light);
    shade.setColorAt(1.0, dark);
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawEllipse(centre, 98.5, 98.5);
    return image;
}

// ---------------------------------------------------------------------------------------------
// Icon: a thermometer on a blue tile, stored as one 32 bpp bitmap (colour and mask) in an ICO
// file, as the window system expects the classic form.

// Drawn on a 28-unit grid, scaled to the size asked for.
QImage iconImage(int size = 28) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // All coordinates below are in 28 units; for another size the painter scales them, e.g. 256
    // scales by 256 / 28, about 9.14, and 16 by about 0.57.
    if (size != 28)
        p.scale(size / 28.0, size / 28.0);
    QLinearGradient tile(0, 0, 0, 28);
    tile.setColorAt(0.0, QColor(0x3d, 0x8b, 0xd9));
    tile.setColorAt(1.0, QColor(0x1d, 0x4f, 0x91));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    // Inset by half a unit so the antialiased edge of the 27-unit tile stays inside the 28-unit
    // image.
    p.drawRoundedRect(QRectF(0.5, 0.5, 27, 27), 6, 6);

    // tube and bulb
    p.setBrush(Qt::white);
    // The white tube and bulb are drawn first and the red column and smaller bulb over them,
    // leaving a white rim of 1.5 units on the tube (12.5 − 11) and 1.6 on the bulb (5 − 3.4).
    p.drawRoundedRect(QRectF(11, 3.5, 6, 17), 3, 3);
    p.drawEllipse(QPointF(14, 20.5), 5, 5);
    p.setBrush(QColor(0xe5, 0x39, 0x35));
    p.drawRoundedRect(QRectF(12.5, 9, 3, 12), 1.5, 1.5);
    p.drawEllipse(QPointF(14, 20.5), 3.4, 3.4);
    // scale marks
    p.setPen(QPen(Qt::white, 1.2));
    // The half-unit offset centres each 1.2-wide mark on a pixel row when drawn at 28.
    for (int y : {6, 10, 14})
        p.drawLine(QPointF(19, y + 0.5), QPointF(22, y + 0.5));
    return image;
}

// Low byte first, as ICO and BMP fields are little-endian; e.g. 0x0120 is appended as 0x20 then
// 0x01.
void putLE16(QByteArray& out, quint16 v) {
    out.append(char(v & 0xff));
    out.append(char(v >> 8));
}

void putLE32(QByteArray& out, quint32 v) {
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

// Builds a one-image ICO: a 6-byte directory, one 16-byte entry, a 40-byte bitmap header, the
// colour rows and the mask rows. Each mask row is padded to a multiple of 4 bytes; for 28 wide,
// (28 + 31) / 32 = 1 gives 4 bytes a row, so 112 mask bytes, 3136 pixel bytes and 3288 bitmap
// bytes in all.
QByteArray icoFile(const QImage& source) {
    // Converting first makes every scan line hold one unpremultiplied QRgb per pixel, which the
    // loops below read directly.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width();
    const int h = image.height();
    const int maskStride = ((w + 31) / 32) * 4;
    const quint32 pixelBytes = quint32(w * h * 4);
    const quint32 maskBytes = quint32(maskStride * h);
    const quint32 bitmapBytes = 40 + pixelBytes + maskBytes;

    QByteArray out;
    // directory: reserved, type 1 (icon), one image
    putLE16(out, 0);
    putLE16(out, 1);
    putLE16(out, 1);
    // entry: size, no palette, 1 plane, 32 bpp, bytes, offset
    out.append(char(w));
    out.append(char(h));
    // Zero palette entries, then the reserved byte.
    out.append(char(0));
    out.append(char(0));
    putLE16(out, 1);
    putLE16(out, 32);
    putLE32(out, bitmapBytes);
    // The bitmap starts right after the directory and its single entry: 6 + 16 = 22.
    putLE32(out, 6 + 16);
    // bitmap header; the height counts the colour rows and the mask rows
    putLE32(out, 40);
    putLE32(out, quint32(w));
    // Doubled because the mask rows follow the colour rows: 56 for a 28-pixel icon.
    putLE32(out, quint32(h * 2));
    putLE16(out, 1);
    putLE16(out, 32);
    // Compression 0 (none), then the size of the pixel data, then resolution and palette fields,
    // all left at 0.
    putLE32(out, 0);
    putLE32(out, pixelBytes + maskBytes);
    putLE32(out, 0);
    putLE32(out, 0);
    putLE32(out, 0);
    putLE32(out, 0);
    // colour rows bottom up, BGRA
    for (int y = h - 1; y >= 0; --y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            out.append(char(qBlue(row[x])));
            out.append(char(qGreen(row[x])));
            out.append(char(qRed(row[x])));
            out.append(char(qAlpha(row[x])));
        }
    }
    // mask rows bottom up: a set bit is a transparent pixel
    for (int y = h - 1; y >= 0; --y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // Starts all clear; pixel x sets bit 7 − x % 8 of byte x / 8, most significant bit first,
        // e.g. x = 10 sets 0x20 in byte 1.
        QByteArray bits(maskStride, '\0');
        for (int x = 0; x < w; ++x)
            if (qAlpha(row[x]) == 0)
                bits[x / 8] = char(bits[x / 8] | (0x80 >> (x % 8)));
        out.append(bits);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Connection scheme

class Scheme {
public:
    // Keeps a reference to the painter, so a Scheme must not outlive it; each helper sets the pen,
    // brush or font it relies on, so they can be called in any order.
    explicit Scheme(QPainter& p)
        : p(p) {}

    void title(const QRectF& area, const QString& text) {
        p.setPen(kInk);
        p.setFont(font(15, true));
        p.drawText(area, Qt::AlignCenter, text);
    }

    void caption(const QPointF& at, const QString& text, Qt::Alignment align = Qt::AlignLeft,
                 int size = 12, const QColor& colour = kInk, bool bold = false) {
        p.setPen(colour);
        p.setFont(font(size, bold));
        // A 200 × 20 box vertically centred on at.y, with at as its right end, its middle or its
        // left end according to the alignment.
        const QRectF box = align & Qt::AlignRight     ? QRectF(at.x() - 200, at.y() - 10, 200, 20)
                           : align & Qt::AlignHCenter ? QRectF(at.x() - 100, at.y() - 10, 200, 20)
                                                      : QRectF(at.x(), at.y() - 10, 200, 20);
        p.drawText(box, int(align | Qt::AlignVCenter), text);
    }

    // A rounded body with the name in bold 15 px, 18 units below the top, and the kind in muted 11
    // px, 36 units below.
    void body(const QRectF& rect, const QString& name, const QString& kind) {
        p.setPen(QPen(kInk, 2));
        p.setBrush(kBody);
        p.drawRoundedRect(rect, 8, 8);
        caption(QPointF(rect.center().x(), rect.top() + 18), name, Qt::AlignHCenter, 15, kInk,
                true);
        caption(QPointF(rect.center().x(), rect.top() + 36), kind, Qt::AlignHCenter, 11, kMuted);
    }

    // A numbered screw terminal centred on a body edge.
    void terminal(const QPointF& centre, int number, double size = 20) {
        p.setPen(QPen(kInk, 1.5));
        p.setBrush(Qt::white);
        const QRectF box(centre.x() - size / 2, centre.y() - size / 2, size, size);
        p.drawRect(box);
        // Size 20 gets 12 px digits, smaller squares such as the 16-unit ones in the wiring row
        // get 10 px.
        p.setFont(font(size >= 20 ? 12 : 10, true));
        char digits[4] = {};
        // Writes at most three digits and keeps the last byte zero, so the buffer stays a
        // terminated string for fromLatin1; the numbers used here go up to 14.
        std::to_chars(digits, digits + sizeof digits - 1, number);
        p.drawText(box, Qt::AlignCenter, QString::fromLatin1(digits));
    }

    void wire(const QList<QPointF>& points, const QColor& colour = kWire) {
        // Round caps and joins close the corners of a polyline and round its ends.
        p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(points.data(), int(points.size()));
    }

    void dot(const QPointF& at) {
        p.setPen(Qt::NoPen);
        p.setBrush(kWire);
        p.drawEllipse(at, 3.2, 3.2);
    }

    // A resistance thermometer: a resistor with the slanted arrow of a quantity that varies.
    void rtd(const QPointF& top, double length) {
        // The element hangs down from top by length, 16 wide; the arrow runs from its lower left
        // to its upper right, 8 beyond each side, with an 8-unit tick at its lower end.
        const QRectF element(top.x() - 8, top.y(), 16, length);
        p.setPen(QPen(kInk, 2));
        p.setBrush(Qt::white);
        p.drawRect(element);
        p.setPen(QPen(kInk, 1.5));
        const QPointF a(element.left() - 8, element.bottom() - 4);
        const QPointF b(element.right() + 8, element.top() + 4);
        p.drawLine(a, b);
        p.drawLine(a, a + QPointF(8, 0));
        caption(QPointF(element.left() - 12, element.center().y()), QStringLiteral("t°"),
                Qt::AlignRight, 12, kMuted);
    }

    // A load resistor lying on a horizontal wire.
    void load(const QPointF& centre, const QString& name) {
        const QRectF element(centre.x() - 22, centre.y() - 7, 44, 14);
        p.setPen(QPen(kInk, 2));
        p.setBrush(Qt::white);
        // The white fill covers the wire below, so a load has to be drawn after its wire, as
        // outputLoop does.
        p.drawRect(element);
        caption(QPointF(centre.x(), centre.y() - 17), name, Qt::AlignHCenter, 11, kInk);
    }

    // A DC source on a vertical wire: the long plate is plus.
    void source(const QPointF& centre, const QString& name) {
        p.setPen(QPen(kInk, 2.5));
        // Plates 28 and 14 wide at centre ± 4; supply breaks its wire at exactly those heights.
        p.drawLine(centre + QPointF(-14, -4), centre + QPointF(14, -4));
        p.drawLine(centre + QPointF(-7, 4), centre + QPointF(7, 4));
        caption(centre + QPointF(20, 0), name, Qt::AlignLeft, 12, kInk, true);
    }

    // A thermocouple: two unlike wires joined at the hot junction on the left.
    void thermocouple(const QPointF& junction, const QPointF& plus, const QPointF& minus) {
        const QPointF bendPlus(junction.x() + 22, plus.y());
        const QPointF bendMinus(junction.x() + 22, minus.y());
        // Each leg runs 22 units right from the junction, then along its terminal's height; the
        // two colours tell the unlike wires apart.
        wire({junction, bendPlus, plus}, QColor(0xc6, 0x28, 0x28));
        wire({junction, bendMinus, minus}, QColor(0x15, 0x65, 0xc0));
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        // Drawn after both wires so the dot covers where they meet.
        p.drawEllipse(junction, 4, 4);
        caption(QPointF(bendPlus.x() + 6, plus.y() - 9), QStringLiteral("+"), Qt::AlignLeft, 12);
        caption(QPointF(bendMinus.x() + 6, minus.y() + 9), QStringLiteral("−"), Qt::AlignLeft, 12);
        caption(junction - QPointF(8, 0), QStringLiteral("t°"), Qt::AlignRight, 12, kMuted);
    }

    // A jumper between two neighbouring terminals of a column, drawn left of the column.
    void jumper(double x, double y1, double y2) {
        const double left = x - 12;
        wire({QPointF(x, y1), QPointF(left, y1), QPointF(left, y2), QPointF(x, y2)});
        dot(QPointF(left, y1));
        dot(QPointF(left, y2));
    }

    // Sensor wired to four terminals a, b, c, d at the given heights, ending at x.
    enum class Sensor { Rtd2, Rtd3, Rtd4, Thermocouple };
    void sensor(Sensor kind, double sensorX, double x, const double (&y)[4]) {
        // Extra leads of three- and four-wire sensors turn 26 units right of the element before
        // reaching their terminal.
        const double bend = sensorX + 26;
        switch (kind) {
        case Sensor::Rtd4:
        case Sensor::Rtd3:
        case Sensor::Rtd2: {
            // y holds the heights of terminals a to d, top to bottom. For in1 (96 to 198) top is
            // 104 and bottom 190, so the element runs from 114 for 66 units to 180; a and d take
            // its end leads.
            const double top = y[0] + 8;
            const double bottom = y[3] - 8;
            rtd(QPointF(sensorX, top + 10), bottom - top - 20);
            wire({QPointF(sensorX, top + 10), QPointF(sensorX, y[0]), QPointF(x, y[0])});
            wire({QPointF(sensorX, bottom - 10), QPointF(sensorX, y[3]), QPointF(x, y[3])});
            // Three and four wires add a lead from the top to b; two wires instead join a and b
            // with a jumper.
            if (kind != Sensor::Rtd2) {
                dot(QPointF(sensorX, top + 2));
                wire({QPointF(sensorX, top + 2), QPointF(bend, top + 2), QPointF(bend, y[1]),
                      QPointF(x, y[1])});
            } else {
                jumper(x, y[0], y[1]);
            }
            // Four wires add a lead from the bottom to c; otherwise c and d are jumpered, so a
            // two-wire sensor gets both jumpers.
            if (kind == Sensor::Rtd4) {
                dot(QPointF(sensorX, bottom - 2));
                wire({QPointF(sensorX, bottom - 2), QPointF(bend, bottom - 2), QPointF(bend, y[2]),
                      QPointF(x, y[2])});
            } else {
                jumper(x, y[2], y[3]);
            }
            break;
        }
        case Sensor::Thermocouple:
            // The junction sits midway between b and c, with plus to b and minus to c; a and d
            // stay unwired.
            thermocouple(QPointF(sensorX - 6, (y[1] + y[2]) / 2), QPointF(x, y[1]),
                         QPointF(x, y[2]));
            break;
        }
    }

    // The output loop: plus terminal through the load and back to minus.
    void outputLoop(double fromX, double yPlus, double yMinus, double farX, const QString& load) {
        // A rectangular loop from the plus terminal out to farX and back to the minus terminal;
        // the load and the arrow are drawn afterwards so they sit on top of the wire.
        wire({QPointF(fromX, yPlus), QPointF(farX, yPlus), QPointF(farX, yMinus),
              QPointF(fromX, yMinus)});
        this->load(QPointF((fromX + farX) / 2 + 6, yPlus), load);
        // The arrow points away from the plus terminal, 22 units right of it.
        arrow(QPointF(fromX + 22, yPlus));
    }

    void supply(double fromX, double yPlus, double yMinus, double farX) {
        // The wire stops 4 units short of the midpoint from each side, leaving room for the source
        // plates; e.g. yPlus 206 and yMinus 246 give a gap from 222 to 230.
        wire(
            {QPointF(fromX, yPlus), QPointF(farX, yPlus), QPointF(farX, (yPlus + yMinus) / 2 - 4)});
        wire({QPointF(farX, (yPlus + yMinus) / 2 + 4), QPointF(farX, yMinus),
              QPointF(fromX, yMinus)});
        source(QPointF(farX, (yPlus + yMinus) / 2), QStringLiteral("=24 В"));
        caption(QPointF(farX - 8, yPlus - 10), QStringLiteral("+"), Qt::AlignRight, 12);
        caption(QPointF(farX - 8, yMinus + 10), QStringLiteral("−"), Qt::AlignRight, 12);
    }

    void arrow(const QPointF& tip) {
        // A filled triangle pointing along +x, 9 units long and 10 tall, its point at tip.
        QPainterPath head;
        head.moveTo(tip);
        head.lineTo(tip + QPointF(-9, -5));
        head.lineTo(tip + QPointF(-9, 5));
        head.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(kWire);
        p.drawPath(head);
    }

    void separator(double y) {
        p.setPen(QPen(QColor(0xc5, 0xcc, 0xd5), 1, Qt::DashLine));
        // Spans the 552-wide image with a 16-unit margin each side.
        p.drawLine(QPointF(16, y), QPointF(536, y));
    }

private:
    QPainter& p;
};

// Three bands on a 552 × 686 white image: the one-channel device, a row of the four ways to wire a
// sensor, and the two-channel device. Terminals are drawn after the sensor wires so their squares
// lie over the wire ends.
QImage connectionScheme() {
    QImage image(552, 686, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    Scheme s(p);
    using Sensor = Scheme::Sensor;

    const double left = 206;  // left edge of a body
    const double right = 346; // right edge of a body
    // Wires end at inX and outX, 10 units outside the body edges, which is the outer edge of a
    // 20-unit terminal centred on an edge.
    const double inX = left - 10;
    const double outX = right + 10;

    // One channel
    s.title(QRectF(0, 6, 552, 22), QStringLiteral("Одноканальное исполнение"));
    s.body(QRectF(left, 40, right - left, 234), QStringLiteral("ZELK"), QStringLiteral("1 канал"));
    // Input terminals 1 to 4 are 34 units apart; output terminals are numbered 5 to 8.
    const double in1[4] = {96, 130, 164, 198};
    s.sensor(Sensor::Rtd4, 84, inX, in1);
    for (int i = 0; i < 4; ++i)
        s.terminal(QPointF(left, in1[i]), i + 1);
    s.caption(QPointF(left + 16, 147), QStringLiteral("Вход 1"), Qt::AlignLeft, 12);
    s.caption(QPointF(84, 234), QStringLiteral("ТС, 4 провода"), Qt::AlignHCenter, 11, kMuted);

    s.outputLoop(outX, 96, 136, 520, QStringLiteral("Rн"));
    s.supply(outX, 206, 246, 470);
    const QString labels1[4] = {QStringLiteral("+I1"), QStringLiteral("−I1"), QStringLiteral("+U"),
                                QStringLiteral("−U")};
    const double out1[4] = {96, 136, 206, 246};
    for (int i = 0; i < 4; ++i) {
        s.terminal(QPointF(right, out1[i]), i + 5);
        s.caption(QPointF(right - 16, out1[i]), labels1[i], Qt::AlignRight, 11, kMuted);
    }
    s.caption(QPointF(440, 162), QStringLiteral("Выход 1, 0–24 мА"), Qt::AlignHCenter, 11, kMuted);

    // Ways to wire a sensor to an input
    s.separator(290);
    s.title(QRectF(0, 294, 552, 22), QStringLiteral("Подключение датчика ко входу"));
    const struct {
        Sensor kind;
        QString name;
    } ways[4] = {{Sensor::Rtd2, QStringLiteral("ТС, 2 провода")},
                 {Sensor::Rtd3, QStringLiteral("ТС, 3 провода")},
                 {Sensor::Rtd4, QStringLiteral("ТС, 4 провода")},
                 {Sensor::Thermocouple, QStringLiteral("Термопара")}};
    for (int w = 0; w < 4; ++w) {
        // Four cells 136 wide starting at 8 (8, 144, 280, 416), the last ending at 552; wires end
        // at column − 8, the left edge of the 16-unit terminals.
        const double cell = 8 + w * 136;
        const double column = cell + 106;
        const double ys[4] = {330, 350, 370, 390};
        s.sensor(ways[w].kind, cell + 44, column - 8, ys);
        for (int i = 0; i < 4; ++i)
            s.terminal(QPointF(column, ys[i]), i + 1, 16);
        s.caption(QPointF(cell + 64, 412), ways[w].name, Qt::AlignHCenter, 11, kMuted);
    }
    s.separator(428);

    // Two channels
    s.title(QRectF(0, 432, 552, 22), QStringLiteral("Двухканальное исполнение"));
    s.body(QRectF(left, 460, right - left, 218), QStringLiteral("ZELK"),
           QStringLiteral("2 канала"));
    // Two inputs of four terminals 22 apart, numbered 1 to 4 and 5 to 8; the outputs go on from 9.
    const double in2a[4] = {508, 530, 552, 574};
    const double in2b[4] = {598, 620, 642, 664};
    s.sensor(Sensor::Thermocouple, 96, inX, in2a);
    s.sensor(Sensor::Rtd3, 84, inX, in2b);
    for (int i = 0; i < 4; ++i) {
        s.terminal(QPointF(left, in2a[i]), i + 1);
        s.terminal(QPointF(left, in2b[i]), i + 5);
    }
    s.caption(QPointF(left + 16, 541), QStringLiteral("Вход 1"), Qt::AlignLeft, 12);
    s.caption(QPointF(left + 16, 631), QStringLiteral("Вход 2"), Qt::AlignLeft, 12);

    // Two output loops and the supply, numbered 9 to 14.
    const double out2[6] = {508, 536, 574, 602, 638, 664};
    s.outputLoop(outX, out2[0], out2[1], 520, QStringLiteral("Rн1"));
    s.outputLoop(outX, out2[2], out2[3], 520, QStringLiteral("Rн2"));
    s.supply(outX, out2[4], out2[5], 470);
    const QString labels2[6] = {QStringLiteral("+I1"), QStringLiteral("−I1"), QStringLiteral("+I2"),
                                QStringLiteral("−I2"), QStringLiteral("+U"),  QStringLiteral("−U")};
    for (int i = 0; i < 6; ++i) {
        s.terminal(QPointF(right, out2[i]), i + 9);
        s.caption(QPointF(right - 16, out2[i]), labels2[i], Qt::AlignRight, 11, kMuted);
    }
    return image;
}

// On failure it names the path on stderr and returns false, leaving the caller to go on with the
// other outputs.
bool savePng(const QImage& image, const QString& path) {
    if (image.save(path, "PNG"))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

// The desktop entry names the icon by the application's id.
constexpr char kThemeIconName[] = "io.github.zelktunebench.ZelkTuneBench";

// One PNG per size under <size>x<size>/apps. With ok last in each chain, a failed size does not
// stop the later ones; a failed mkpath skips only that size's save.
bool saveThemeIcons(const QDir& theme) {
    bool ok = true;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        ok = theme.mkpath(folder) &&
             savePng(iconImage(size), theme.filePath(folder + u'/' + QLatin1String(kThemeIconName) +
                                                     QStringLiteral(".png"))) &&
             ok;
    }
    return ok;
}

int main(int argc, char* argv[]) {
    // A QGuiApplication has to exist before QPainter can draw text.
    QGuiApplication app(argc, argv);
    // Exit status 2 for bad usage, 1 if any output failed, 0 when all were written.
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER [THEME_ICON_FOLDER]\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // Each later result is chained before ok, so every output is attempted even after an earlier
    // one fails.
    bool ok = savePng(disc(QColor(0xf2, 0x6b, 0x5b), QColor(0xc6, 0x1b, 0x1b)),
                      folder.filePath(QStringLiteral("red_circle.png")));
    ok = savePng(disc(QColor(0x72, 0xd5, 0x7e), QColor(0x1b, 0x8c, 0x34)),
                 folder.filePath(QStringLiteral("green_circle.png"))) &&
         ok;
    ok =
        savePng(connectionScheme(), folder.filePath(QStringLiteral("connection_scheme.png"))) && ok;
    QFile icon(folder.filePath(QStringLiteral("icon.ico")));
    // The ICO bytes are built by icoFile at the default 28 pixels and written through QFile; a
    // failed open or a write returning −1 is reported and fails the run.
    if (!icon.open(QIODevice::WriteOnly) || icon.write(icoFile(iconImage())) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(icon.fileName()));
        ok = false;
    }
    if (argc == 3)
        ok = saveThemeIcons(QDir(QString::fromLocal8Bit(argv[2]))) && ok;
    return ok ? 0 : 1;
}
