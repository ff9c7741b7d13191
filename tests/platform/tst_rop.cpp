/*
 * Checks the raster operations of TRop (bounding box, copying, premultiplying, enlarging,
 * reducing, mirroring, transparent pictures) and the file loading of TImageReader. Most tests
 * build a small picture with blank or coordinates, run one operation and compare pixels with
 * values worked out by hand, by Qt's own painting and conversion, or by a plain loop. One test
 * instead watches the C library's memory figures while it keeps a thread pool busy, so its order
 * of steps matters.
 */
#include "heldpool.h"
#include "sanitizedbuild.h"
#include "trop.h"
#include "timagereader.h"
#include "tfilepath.h"
#include "tthreadpools.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace
{
QImage blank(int w, int h)
{
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// Each pixel tells its own coordinates, so a copied or mirrored picture shows where its pixels came from.
QImage coordinates(int w, int h)
{
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  // Red and green hold x and y in 8 bits, so positions stay distinct up to 256 x 256. Full alpha
  // makes the premultiplied value equal to the straight one.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.setPixel(x, y, qRgba(x, y, 7, 255));
  return image;
}
}

class TestRop : public QObject
{
  Q_OBJECT

private slots:
  void bbox_data()
  {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<QPoint>>("pixels");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("empty") << QSize(40, 30) << QList<QPoint>() << QRect();
    QTest::newRow("one pixel") << QSize(40, 30) << QList<QPoint>{{17, 9}} << QRect(17, 9, 1, 1);
    QTest::newRow("corners") << QSize(40, 30) << QList<QPoint>{{0, 0}, {39, 29}} << QRect(0, 0, 40, 30);
    // No single pixel gives two neighbouring edges of the box here, so each side has to be
    // searched for on its own.
    QTest::newRow("top right and bottom left")
        << QSize(40, 30) << QList<QPoint>{{39, 0}, {0, 29}} << QRect(0, 0, 40, 30);
    // Column 300 is left over when a row is taken in groups of any even size.
    QTest::newRow("odd width, last column") << QSize(301, 5) << QList<QPoint>{{300, 2}} << QRect(300, 2, 1, 1);
    QTest::newRow("wide, scattered") << QSize(1000, 50) << QList<QPoint>{{500, 40}, {130, 10}, {777, 20}}
                                     << QRect(QPoint(130, 10), QPoint(777, 40));
    // Row 1 suggests 150 as the left edge, and row 18 moves it to 3, so the search may not stop at
    // the first row with a pixel. The corners given to QRect are both inside the box.
    QTest::newRow("left edge found late")
        << QSize(200, 20) << QList<QPoint>{{150, 1}, {3, 18}, {190, 5}} << QRect(QPoint(3, 1), QPoint(190, 18));
    QTest::newRow("one column picture") << QSize(1, 9) << QList<QPoint>{{0, 4}} << QRect(0, 4, 1, 1);
  }

  void bbox()
  {
    QFETCH(QSize, size);
    QFETCH(QList<QPoint>, pixels);
    QFETCH(QRect, expected);
    QImage image = blank(size.width(), size.height());
    for (const QPoint &p : pixels)
      image.setPixel(p, qRgba(0, 0, 0, 1)); // faintest alpha still counts
    QCOMPARE(TRop::computeBBox(image), expected);
  }

  // The exact edges matter, not just isEmpty(): right and bottom are -1, as in a default QRect.
  void bboxEmptyIsTheEmptyRectangle()
  {
    const QRect r = TRop::computeBBox(blank(10, 10));
    QCOMPARE(r.left(), 0);
    QCOMPARE(r.top(), 0);
    QCOMPARE(r.right(), -1);
    QCOMPARE(r.bottom(), -1);
    QVERIFY(TRop::computeBBox(QImage()).isEmpty());
  }

  void bboxIgnoresColourWithoutAlpha()
  {
    // Not valid premultiplied data, but still transparent: only alpha decides.
    QImage image = blank(20, 20);
    image.setPixel(2, 2, qRgba(255, 255, 255, 0));
    image.setPixel(10, 11, qRgba(9, 9, 9, 255));
    QCOMPARE(TRop::computeBBox(image), QRect(10, 11, 1, 1));
  }

  void bboxOfOtherFormats()
  {
    // Formats without alpha count as opaque throughout, so even an all-black picture is covered
    // completely. In the formats with alpha the box follows the alpha, whatever the channel order.
    QImage opaque(7, 5, QImage::Format_RGB32);
    opaque.fill(Qt::black);
    QCOMPARE(TRop::computeBBox(opaque), QRect(0, 0, 7, 5));
    QImage gray(7, 5, QImage::Format_Grayscale8);
    gray.fill(0);
    QCOMPARE(TRop::computeBBox(gray), QRect(0, 0, 7, 5));
    QImage straight(30, 30, QImage::Format_ARGB32);
    straight.fill(Qt::transparent);
    straight.setPixel(5, 6, qRgba(1, 2, 3, 4));
    QCOMPARE(TRop::computeBBox(straight), QRect(5, 6, 1, 1));
    QImage rgba(30, 30, QImage::Format_RGBA8888);
    rgba.fill(Qt::transparent);
    rgba.setPixel(20, 21, qRgba(1, 2, 3, 40));
    QCOMPARE(TRop::computeBBox(rgba), QRect(20, 21, 1, 1));
  }

  void bboxOfPaintedStroke()
  {
    QImage image = blank(640, 480);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::red, 1));
    painter.drawLine(100, 50, 300, 400);
    painter.end();
    // A pen one pixel wide without antialiasing covers both end points, so they are the corners of
    // the box.
    QCOMPARE(TRop::computeBBox(image), QRect(QPoint(100, 50), QPoint(300, 400)));
  }

  void cropCopy()
  {
    const QImage src = coordinates(20, 10);
    const QImage crop = TRop::copy(src, QRect(3, 2, 5, 4));
    QCOMPARE(crop.size(), QSize(5, 4));
    QCOMPARE(crop.format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(crop.pixel(0, 0), qRgba(3, 2, 7, 255));
    QCOMPARE(crop.pixel(4, 3), qRgba(7, 5, 7, 255));

    // Partly outside: the outside part is transparent.
    const QImage edge = TRop::copy(src, QRect(18, 8, 4, 4));
    QCOMPARE(edge.pixel(1, 1), qRgba(19, 9, 7, 255));
    QCOMPARE(edge.pixel(2, 1), 0u);
    QCOMPARE(edge.pixel(0, 3), 0u);
    // An empty rectangle gives a null image, whereas a rectangle of some size wholly outside gives
    // a transparent picture of that size.
    QVERIFY(TRop::copy(src, QRect()).isNull());
    QCOMPARE(TRop::copy(src, QRect(100, 100, 2, 2)).pixel(1, 1), 0u);
  }

  void blitCopy()
  {
    QImage dst = blank(10, 10);
    // Target (8, 0) lies (0, 1) from the corner (8, -1), so it comes from source (1, 1) + (0, 1) =
    // (1, 2). One row above the target and two columns right of it are dropped, leaving 2 x 3
    // pixels.
    TRop::copy(dst, QPoint(8, -1), coordinates(5, 5), QRect(1, 1, 4, 4));
    QCOMPARE(dst.pixel(8, 0), qRgba(1, 2, 7, 255));
    QCOMPARE(dst.pixel(9, 2), qRgba(2, 4, 7, 255));
    QCOMPARE(dst.pixel(7, 0), 0u);
    QCOMPARE(TRop::computeBBox(dst), QRect(8, 0, 2, 3));

    // Replacing, not blending: transparent source pixels clear the target.
    QImage target = coordinates(4, 4);
    TRop::copy(target, QPoint(0, 0), blank(2, 2), QRect(0, 0, 2, 2));
    QCOMPARE(target.pixel(1, 1), 0u);
    QCOMPARE(target.pixel(2, 2), qRgba(2, 2, 7, 255));

    // Onto itself, overlapping downwards.
    QImage self = coordinates(3, 6);
    // Row y goes to row y + 1 of the same picture. Copied from the top without a buffer, row 0
    // would overwrite row 1 before it was read and spread over the whole picture.
    TRop::copy(self, QPoint(0, 1), self, QRect(0, 0, 3, 5));
    for (int y = 1; y < 6; ++y)
      QCOMPARE(self.pixel(1, y), qRgba(1, y - 1, 7, 255));
  }

  void premultiplyInPlace()
  {
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(200, 100, 50, 128));
    image.setPixel(1, 0, qRgba(255, 255, 255, 0));
    TRop::premultiply(image);
    QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
    const QRgb p = reinterpret_cast<const QRgb *>(image.constScanLine(0))[0];
    // 200 x 128 / 255 is 100.4 and 100 x 128 / 255 is 50.2; one step either way is allowed for
    // rounding.
    QVERIFY(qAbs(qRed(p) - 100) <= 1 && qAbs(qGreen(p) - 50) <= 1 && qAlpha(p) == 128);
    QCOMPARE(reinterpret_cast<const QRgb *>(image.constScanLine(0))[1], 0u);

    // Wider rows, taken several pixels at a time: runs of clear and opaque pixels, colour under a zero alpha,
    // translucent pixels among them, an odd width; and an RGB32 picture. Qt's own conversion gives the same.
    QImage wide(37, 6, QImage::Format_ARGB32);
    for (int y = 0; y < wide.height(); ++y)
      for (int x = 0; x < wide.width(); ++x) {
        // Row 0 is clear, row 1 opaque, and row 2 changes between the two every 4 pixels. The
        // others take alphas from 0 to 240 in steps of 60: at (1, 3), (53 + 51) % 5 = 4 gives 240.
        // The width 37 leaves one pixel over after groups of four.
        const int alpha = y == 0 ? 0 : y == 1 ? 255 : y == 2 ? (x / 4 % 2 ? 255 : 0) : (x * 53 + y * 17) % 5 * 60;
        wide.setPixel(x, y, qRgba((x * 7) % 256, (y * 40) % 256, 200, alpha));
      }
    const QImage expected = wide.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    TRop::premultiply(wide);
    QCOMPARE(wide, expected);
    QImage rgb(13, 3, QImage::Format_RGB32);
    rgb.fill(qRgb(9, 8, 7));
    TRop::premultiply(rgb);
    QCOMPARE(rgb.format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(rgb.pixel(12, 2), qRgba(9, 8, 7, 255));
  }

  // Each pixel laid over four, source over, as QPainter lays a picture drawn twice as large unsmoothed; rows
  // outside the range and columns past twice the source stay as they were.
  void enlargeTwiceOver()
  {
    QImage src = blank(11, 7);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 11; ++x) {
        // Whole rows opaque or clear, and rows of opaque, clear and translucent pixels mixed.
        const int alpha = y == 0 ? 255 : y == 1 ? 0 : (x * 37 + y * 91) % 3 == 0 ? 255 : (x + y) % 4 == 0 ? 0 : 90;
        src.setPixel(x, y, qPremultiply(qRgba(20 * x, 30 * y, 200, alpha)));
      }
    QImage dst(25, 15, QImage::Format_ARGB32_Premultiplied);
    // The ground is translucent as well, so the blend has to be right in the target's alpha and
    // not just in its colours.
    dst.fill(QColor(40, 160, 60, 200));
    QImage expected = dst.copy();
    {
      QPainter painter(&expected);
      // Rows 1 to 12 match the range 1 to 13, whose end is left out. Both ends split a doubled
      // row: row 1 is the lower half of source row 0, and row 12 the upper half of source row 6.
      painter.setClipRect(QRect(0, 1, 22, 12));
      painter.drawImage(QRect(0, 0, 22, 14), src);
    }
    TRop::enlargeTwiceOver(dst, src, 1, 13);
    QCOMPARE(dst, expected);
  }

  // Each reduced pixel is the rounded mean of the premultiplied block it stands for, a partial block at the right
  // and bottom edge the mean of the pixels it holds; only the blocks meeting the area are written.
  void reduceAveragesBlocks()
  {
    const auto raw = [](const QImage &image, int x, int y) {
      return reinterpret_cast<const QRgb *>(image.constScanLine(y))[x];
    };
    QImage src = blank(7, 5);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x)
        src.setPixel(x, y, qPremultiply(qRgba(10 * x, 40 * y, 255, 60 * ((x + y) % 5))));
    const auto mean = [&](int left, int top, int step) {
      int sums[4] = {0, 0, 0, 0}, count = 0;
      for (int y = top; y < std::min(top + step, 5); ++y)
        for (int x = left; x < std::min(left + step, 7); ++x, ++count) {
          const QRgb p = raw(src, x, y);
          sums[0] += qRed(p), sums[1] += qGreen(p), sums[2] += qBlue(p), sums[3] += qAlpha(p);
        }
      // Adding half the count before dividing rounds to the nearest value. The count is that of
      // the pixels really in the block: with step 2 the block at (6, 4) holds a single pixel.
      const auto m = [&](int sum) { return (sum + count / 2) / count; };
      return qRgba(m(sums[0]), m(sums[1]), m(sums[2]), m(sums[3]));
    };
    for (int level : {1, 2}) {
      const int step = 1 << level;
      // Rounded up so that partial blocks get a pixel: 7 x 5 becomes 4 x 3 at level 1 and 2 x 2 at
      // level 2.
      QCOMPARE(TRop::reducedSize(src.size(), level), QSize((7 + step - 1) / step, (5 + step - 1) / step));
      QImage reduced(TRop::reducedSize(src.size(), level), QImage::Format_ARGB32_Premultiplied);
      // A marker value, to show which pixels reduce leaves unwritten.
      reduced.fill(0x04010203);
      // An area of one pixel still takes the mean over its whole block, while the block beside it
      // keeps the marker.
      TRop::reduce(reduced, src, level, QRect(0, 0, 1, 1));
      QCOMPARE(raw(reduced, 0, 0), mean(0, 0, step));
      QCOMPARE(raw(reduced, 1, 0), QRgb(0x04010203));
      TRop::reduce(reduced, src, level, src.rect());
      for (int y = 0; y < reduced.height(); ++y)
        for (int x = 0; x < reduced.width(); ++x)
          QCOMPARE(raw(reduced, x, y), mean(x * step, y * step, step));
    }
  }

  // A large transparent picture's memory goes back to the system on the freeing pool, which may be busy, when its
  // last copy goes on the GUI thread: the C library gives such a block a mapping of its own, which takes long to
  // unmap.
  void largeTransparentPictureIsFreedOffTheGuiThread()
  {
#if defined(SANITIZED_BUILD) || !defined(__GLIBC__)
    // Sanitizers bring an allocator of their own, and mallinfo2 belongs to glibc.
    QSKIP("Asks the C library's own allocator what it has mapped");
#else
    QThreadPool *freeing = TThreadPools::freeing();
    // Occupies as many threads as the pool may have, so that a release handed to it has to wait
    // and can be seen as still pending.
    HeldPoolThreads busy(freeing, freeing->maxThreadCount());
    QVERIFY(busy.held());
    // Above the largest size the C library ever takes from its heaps.
    const QSize size(4096, 2304);
    const size_t bytes = size_t(size.width()) * size.height() * 4;
    // hblkhd is the number of bytes in blocks that have a mapping of their own. The picture adds
    // 4096 x 2304 x 4 = 37,748,736.
    const size_t before = mallinfo2().hblkhd;
    QImage picture = TRop::transparentImage(size);
    QVERIFY(!picture.isNull());
    QVERIFY(mallinfo2().hblkhd >= before + bytes);
    picture = QImage();
    // The last copy is gone, yet the memory is still mapped: had this thread released it, the
    // figure would have dropped already.
    QVERIFY(mallinfo2().hblkhd >= before + bytes);
    busy.letGo(busy.threads());
    freeing->waitForDone();
    // Compared with before + bytes rather than with before itself, since other blocks may have
    // been mapped meanwhile.
    QVERIFY(mallinfo2().hblkhd < before + bytes);
    QVERIFY(!busy.heldTooLong());
#endif
  }

  void yMirrorSwapsRows()
  {
    // A single row, an even number of rows, and an odd number whose middle row stays where it is.
    for (int h : {1, 4, 5}) {
      QImage image = coordinates(3, h);
      const QImage shared = image;
      TRop::yMirror(image);
      for (int y = 0; y < h; ++y)
        QCOMPARE(image.pixel(2, y), qRgba(2, h - 1 - y, 7, 255));
      QCOMPARE(shared.pixel(0, 0), qRgba(0, 0, 7, 255)); // a shared copy is not touched
    }
  }

  void readerSizeAndFormats_data()
  {
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("imageFormat");
    QTest::newRow("png") << QByteArray("png") << int(QImage::Format_ARGB32);
    QTest::newRow("jpeg") << QByteArray("jpg") << int(QImage::Format_RGB32);
    QTest::newRow("bmp 24") << QByteArray("bmp") << int(QImage::Format_RGB888);
    QTest::newRow("bmp 8") << QByteArray("bmp") << int(QImage::Format_Indexed8);
    QTest::newRow("tiff") << QByteArray("tif") << int(QImage::Format_ARGB32);
  }

  void readerSizeAndFormats()
  {
    QFETCH(QByteArray, format);
    QFETCH(int, imageFormat);
    // The row's format serves as the file suffix too, so "tif" has to be looked up under the
    // plugin's name "tiff".
    if (!QImageWriter::supportedImageFormats().contains(format == "tif" ? QByteArray("tiff") : format))
      QSKIP("no plugin for this format");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.") + QString::fromLatin1(format));
    // Converting to these formats and saving as JPEG may change colours, so after loading just the
    // size, the format and an opaque pixel are checked.
    QImage picture = coordinates(37, 21).convertToFormat(QImage::Format(imageFormat));
    QVERIFY(picture.save(path));

    QCOMPARE(TImageReader::getSize(path), QSize(37, 21));
    QCOMPARE(TImageReader::getSize(TFilePath(path)), QSize(37, 21));
    QString error;
    const QImage loaded = TImageReader::load(TFilePath(path), &error);
    QVERIFY2(!loaded.isNull(), qPrintable(error));
    QCOMPARE(loaded.format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(loaded.size(), QSize(37, 21));
    QCOMPARE(qAlpha(loaded.pixel(5, 5)), 255);
  }

  void readerRefusesBadFiles()
  {
    QTemporaryDir dir;
    QString error;
    QVERIFY(TImageReader::load(dir.filePath(QStringLiteral("missing.png")), &error).isNull());
    QVERIFY(!error.isEmpty());
    QVERIFY(!TImageReader::getSize(dir.filePath(QStringLiteral("missing.png"))).isValid());
    // An empty path is refused as well, here without anywhere to put the message.
    QVERIFY(TImageReader::load(QString()).isNull());

    const QString junk = dir.filePath(QStringLiteral("junk.png"));
    QFile file(junk);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a picture at all");
    file.close();
    error.clear();
    QVERIFY(TImageReader::load(junk, &error).isNull());
    QVERIFY(!error.isEmpty());

    // A small PNG whose header claims 60000 x 60000 pixels: refused before anything is allocated.
    QByteArray png;
    {
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      QVERIFY(coordinates(2, 2).save(&buffer, "PNG"));
    }
    const QByteArray huge = QByteArray::fromHex("0000ea600000ea60"); // width and height, big-endian
    // A PNG has 8 signature bytes, then the header chunk's length and type, 4 bytes each, so width
    // and height stand at 16 and 20.
    png.replace(16, 8, huge);
    // The checksum covers the chunk's type and its 13 data bytes, 17 from offset 12, and is stored
    // at 29. Left as it was, it would get the file refused as corrupt and the size would not be
    // tested.
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(png.constData() + 12), 17));
    png[29] = char(crc >> 24);
    png[30] = char(crc >> 16);
    png[31] = char(crc >> 8);
    png[32] = char(crc);
    const QString bomb = dir.filePath(QStringLiteral("bomb.png"));
    QFile bombFile(bomb);
    QVERIFY(bombFile.open(QIODevice::WriteOnly));
    bombFile.write(png);
    bombFile.close();
    // The claimed size can still be asked for; it is loading that is refused, with the size named
    // in the message.
    QCOMPARE(TImageReader::getSize(bomb), QSize(60000, 60000));
    error.clear();
    QVERIFY(TImageReader::load(bomb, &error).isNull());
    QVERIFY2(error.contains(QLatin1String("60000")), qPrintable(error));
  }
};

QTEST_GUILESS_MAIN(TestRop)
#include "tst_rop.moc"
