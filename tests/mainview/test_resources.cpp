// The built-in images: registered before the application object by the one explicit call,
// their kinds, sizes and pixels, and paths that are not among them.
#include "MainViewTestSupport.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QResource>

namespace {

// Reads size bytes from offset at as an unsigned little-endian number. The loop starts at the last
// byte and shifts each earlier byte in below it, so the bytes 16 00 00 00 at offset 18 give 22.
// Callers pass a size of 2 or 4, and the bytes up to at + size must exist.
quint32 le(const QByteArray& bytes, int at, int size) {
    quint32 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | quint8(bytes[at + i]);
    return value;
}

// Reads four bytes from offset at as a big-endian number, first byte highest, which is how PNG
// stores the header's width and height: 00 00 02 28 gives 552.
quint32 be32(const QByteArray& bytes, int at) {
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | quint8(bytes[at + i]);
    return value;
}

// Gives the whole content, or an empty array when the path cannot be opened, so a missing file and
// an empty one look alike and callers treat empty as failure.
QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestResources : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QCOMPARE on string lists checks order too, so the probe must have resolved exactly these
    // four paths in this order, and none of them at load time.
    void registeredByTheCallBeforeTheApplication() {
        const EarlyResourceProbe& probe = earlyResourceProbe();
        QVERIFY2(probe.resolvedAtLoad.isEmpty(),
                 qPrintable(QStringLiteral("registered at load time: ") +
                            probe.resolvedAtLoad.join(u' ')));
        QVERIFY(probe.registeredBeforeApplication);
        QCOMPARE(probe.resolved,
                 QStringList({QStringLiteral(":/icon.ico"), QStringLiteral(":/red_circle.png"),
                              QStringLiteral(":/green_circle.png"),
                              QStringLiteral(":/connection_scheme.png")}));
    }

    void storedAsTheirFiles_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("icon") << QStringLiteral("icon.ico");
        QTest::newRow("red") << QStringLiteral("red_circle.png");
        QTest::newRow("green") << QStringLiteral("green_circle.png");
        QTest::newRow("scheme") << QStringLiteral("connection_scheme.png");
    }
    // Readers see the files themselves, whatever compression the collection uses.
    void storedAsTheirFiles() {
        QFETCH(QString, name);
        // ZELK_RESOURCES_DIR is a string literal joined to the slash at compile time; the same
        // bare name is then looked up at the resource root.
        const QByteArray source = read(QStringLiteral(ZELK_RESOURCES_DIR "/") + name);
        // Without this an unreadable source and an unreadable resource would both be empty and
        // compare equal.
        QVERIFY(!source.isEmpty());
        QCOMPARE(read(QStringLiteral(":/") + name), source);
    }

    void iconIsOne28x28Image32bpp() {
        const QByteArray ico = read(QStringLiteral(":/icon.ico"));
        // The size follows from the fields checked below: 22 bytes of directory and entry, 40 of
        // bitmap header, 28 x 28 x 4 = 3136 of colour and 28 mask rows of 4 bytes = 112, so 3310.
        QCOMPARE(ico.size(), 3310);
        // directory: reserved 0, type 1 (icon), one entry
        QCOMPARE(le(ico, 0, 2), 0u);
        QCOMPARE(le(ico, 2, 2), 1u);
        QCOMPARE(le(ico, 4, 2), 1u);
        // entry: 28 x 28, no palette, one plane, 32 bpp, the image fills the rest of the file
        QCOMPARE(quint8(ico[6]), quint8(28));
        QCOMPARE(quint8(ico[7]), quint8(28));
        QCOMPARE(quint8(ico[8]), quint8(0));
        QCOMPARE(le(ico, 10, 2), 1u);
        QCOMPARE(le(ico, 12, 2), 32u);
        const quint32 bytes = le(ico, 14, 4);
        const quint32 offset = le(ico, 18, 4);
        // The single 16-byte entry ends at 6 + 16 = 22, so the image begins right after it.
        QCOMPARE(offset, 22u);
        QCOMPARE(offset + bytes, quint32(ico.size()));
        // bitmap header: 40 bytes, 28 wide, colour and mask rows, 32 bpp, uncompressed
        QCOMPARE(le(ico, 22, 4), 40u);
        QCOMPARE(le(ico, 26, 4), 28u);
        // An icon bitmap records twice its height, 28 colour rows then 28 mask rows, so 56.
        QCOMPARE(le(ico, 30, 4), 56u);
        QCOMPARE(le(ico, 36, 2), 32u);
        QCOMPARE(le(ico, 38, 4), 0u);

        const QImage image(QStringLiteral(":/icon.ico"));
        QCOMPARE(image.size(), QSize(28, 28));
        QVERIFY(image.hasAlphaChannel());
        // An alpha channel alone does not rule out a see-through icon, so the centre pixel must be
        // fully opaque.
        QCOMPARE(qAlpha(image.pixel(14, 14)), 255);
        QCOMPARE(QIcon(QPixmap(QStringLiteral(":/icon.ico"))).availableSizes(),
                 QList<QSize>({QSize(28, 28)}));
    }

    void pngsAreRgba8_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::newRow("red") << QStringLiteral(":/red_circle.png") << QSize(199, 199);
        QTest::newRow("green") << QStringLiteral(":/green_circle.png") << QSize(199, 199);
        QTest::newRow("scheme") << QStringLiteral(":/connection_scheme.png") << QSize(552, 686);
    }
    // IHDR is the first chunk: its length sits at 8, its type at 12 and its data from 16, holding
    // width, height, bit depth and colour type in that order.
    void pngsAreRgba8() {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        const QByteArray png = read(path);
        QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
        QCOMPARE(png.mid(12, 4), QByteArray("IHDR"));
        QCOMPARE(be32(png, 16), quint32(size.width()));
        QCOMPARE(be32(png, 20), quint32(size.height()));
        QCOMPARE(int(png[24]), 8); // bit depth
        QCOMPARE(int(png[25]), 6); // colour type: RGB with alpha
        QCOMPARE(QPixmap(path).size(), size);
    }

    void discsOnTransparentGround_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("red");
        QTest::newRow("red") << QStringLiteral(":/red_circle.png") << true;
        QTest::newRow("green") << QStringLiteral(":/green_circle.png") << false;
    }
    void discsOnTransparentGround() {
        QFETCH(QString, path);
        QFETCH(bool, red);
        // Converting to straight ARGB32 makes qAlpha and the colour channels read alike whatever
        // format the image decodes to.
        const QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
        // In a disc inscribed in 199 x 199 the centre is 99, 99; even the inner pair 20, 20 and
        // 178, 178 lies about 112 pixels from it, outside a radius of about 99.5.
        for (const QPoint corner : {QPoint(0, 0), QPoint(198, 0), QPoint(0, 198), QPoint(198, 198),
                                    QPoint(20, 20), QPoint(178, 178)})
            QCOMPARE(qAlpha(image.pixel(corner)), 0);
        // These lie inside: 99, 5 is 94 from the centre and 60, 140 about 57.
        for (const QPoint inside : {QPoint(99, 99), QPoint(99, 5), QPoint(5, 99), QPoint(193, 99),
                                    QPoint(99, 193), QPoint(60, 140)}) {
            const QRgb pixel = image.pixel(inside);
            QCOMPARE(qAlpha(pixel), 255);
            const int main = red ? qRed(pixel) : qGreen(pixel);
            const int other = red ? qGreen(pixel) : qRed(pixel);
            // The disc's own channel must lead both others by more than 80, so 200, 100, 100
            // passes on the red disc while 150, 100, 90 fails; the message gives the point.
            QVERIFY2(main > other + 80 && main > qBlue(pixel) + 80,
                     qPrintable(QStringLiteral("%1,%2").arg(inside.x()).arg(inside.y())));
        }
    }

    void schemeIsADrawingOnWhite() {
        const QImage image = QImage(QStringLiteral(":/connection_scheme.png"))
                                 .convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.pixel(0, 0), qRgba(255, 255, 255, 255));
        QCOMPARE(image.pixel(551, 685), qRgba(255, 255, 255, 255));
        int dark = 0;
        // qGray below 100 counts as ink; 5000 such pixels are about 1.3 percent of the 378672 in
        // the image.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 100)
                    ++dark;
        // lines and texts, not an empty page
        QVERIFY(dark > 5000);
    }

    void otherPathsResolveToNothing_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("other name") << QStringLiteral(":/yellow_circle.png");
        QTest::newRow("sub-folder") << QStringLiteral(":/images/red_circle.png");
        QTest::newRow("prefix") << QStringLiteral(":/Resources/icon.ico");
        QTest::newRow("extension") << QStringLiteral(":/connection_scheme.jpg");
        QTest::newRow("case") << QStringLiteral(":/Green_circle.png");
        QTest::newRow("icon as png") << QStringLiteral(":/icon.png");
    }
    // Three separate lookups must all fail: the file check, the resource tree and the pixmap
    // loader. The case row shows that names are matched with case.
    void otherPathsResolveToNothing() {
        QFETCH(QString, path);
        QVERIFY(!QFile::exists(path));
        QVERIFY(!QResource(path).isValid());
        QVERIFY(QPixmap(path).isNull());
    }
};

static RegisterTestClass<TestResources> registration;

#include "test_resources.moc"
