#include "benchtiming.h"
#include "sanitizedbuild.h"
#include "timagereader.h"
#include "tpngwriter.h"
#include "tthreadpools.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTest>

// The PNG files the save writes: any reader gets back exactly the premultiplied pixels they were made from.
class TestPngWriter : public QObject
{
  Q_OBJECT

  QTemporaryDir m_dir;

  static QImage noise(const QSize &size, bool opaque, quint32 seed)
  {
    QImage image(size, QImage::Format_ARGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
      auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
      for (int x = 0; x < size.width(); ++x)
        line[x] = qRgba(int(random.bounded(256)), int(random.bounded(256)), int(random.bounded(256)),
                        opaque ? 255 : int(random.bounded(256)));
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }

  static QImage strokes(const QSize &size)
  {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(20, 40, 200, 130), 7));
    painter.drawEllipse(QRect(QPoint(3, 2), size - QSize(9, 5)));
    painter.setPen(QPen(QColor(250, 10, 10), 2));
    painter.drawLine(0, size.height() - 1, size.width() - 1, 0);
    return image;
  }

private slots:
  void readsBackIdentically_data()
  {
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<int>("level");
    QTest::newRow("opaque noise") << noise(QSize(203, 97), true, 1) << int(TPngWriter::fastLevel);
    QTest::newRow("translucent noise, every alpha") << noise(QSize(257, 64), false, 2) << int(TPngWriter::fastLevel);
    QTest::newRow("translucent noise, default level") << noise(QSize(64, 33), false, 3)
                                                       << int(TPngWriter::defaultLevel);
    QTest::newRow("antialiased strokes") << strokes(QSize(321, 240)) << int(TPngWriter::fastLevel);
    QImage clear(QSize(50, 40), QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    QTest::newRow("all transparent") << clear << int(TPngWriter::fastLevel);
    QImage one(QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    one.fill(qRgba(10, 20, 30, 40));
    QTest::newRow("one pixel") << one << 1;
    QImage straight(QSize(17, 5), QImage::Format_ARGB32);
    straight.fill(qRgba(200, 100, 50, 77));
    QTest::newRow("unpremultiplied input") << straight << int(TPngWriter::fastLevel);
    QTest::newRow("antialiased strokes, automatic level") << strokes(QSize(321, 240))
                                                          << int(TPngWriter::automaticLevel);
    QTest::newRow("opaque noise, automatic level") << noise(QSize(99, 40), true, 4) << int(TPngWriter::automaticLevel);
    // A crop that shares the rows of a larger picture: its rows lie further apart than its width.
    static const QImage wide = noise(QSize(120, 30), false, 6);
    const QImage crop(wide.constScanLine(5) + 4 * 7, 90, 20, wide.bytesPerLine(), wide.format());
    QTest::newRow("crop of a larger picture") << crop << int(TPngWriter::automaticLevel);
    // Rows equal to the row above, drawn or empty, after rows that differ from them: a paper of one colour with a
    // band across it, and a layer with translucent bands between empty rows.
    QImage paper(QSize(70, 24), QImage::Format_ARGB32_Premultiplied);
    paper.fill(qRgb(240, 230, 215));
    QImage bands(QSize(70, 24), QImage::Format_ARGB32_Premultiplied);
    bands.fill(Qt::transparent);
    for (int x = 0; x < 70; ++x) {
      for (int y = 9; y < 14; ++y)
        paper.setPixel(x, y, qRgb(30 + 3 * x, 40, 50));
      for (int y = 6; y < 11; ++y)
        bands.setPixel(x, y, qPremultiply(qRgba(200, 3 * x, 90, 2 * x + 20)));
      for (int y = 15; y < 17; ++y)
        bands.setPixel(x, y, qPremultiply(qRgba(10, 20, 3 * x, 255)));
    }
    QTest::newRow("opaque rows repeated") << paper << int(TPngWriter::automaticLevel);
    QTest::newRow("translucent rows repeated") << bands << int(TPngWriter::fastLevel);
    QImage rgb(QSize(31, 7), QImage::Format_RGB32);
    rgb.fill(qRgb(1, 2, 3));
    QTest::newRow("RGB32 input") << rgb << 12;
  }
  void readsBackIdentically()
  {
    QFETCH(QImage, picture);
    QFETCH(int, level);
    const QImage expected = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QByteArray file = TPngWriter::encode(picture, level);
    QVERIFY(file.startsWith("\x89PNG\r\n\x1a\n"));

    // Qt's own reader, as anything reading the side folder would.
    QBuffer buffer;
    buffer.setData(file);
    QImageReader reader(&buffer, "png");
    const QImage qtRead = reader.read();
    QVERIFY2(!qtRead.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(qtRead.convertToFormat(QImage::Format_ARGB32_Premultiplied), expected);

    // The program's reader, as a layer reads its picture.
    const QString path = m_dir.filePath(QStringLiteral("%1.png").arg(QTest::currentDataTag()));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(file);
    out.close();
    QCOMPARE(TImageReader::getSize(path), expected.size());
    QCOMPARE(TImageReader::load(path), expected);
  }

  // An opaque picture is stored without its alpha channel, which is what makes it smaller than Qt's file.
  void opaquePicturesLeaveOutAlpha()
  {
    for (const bool opaque : {true, false}) {
      QBuffer buffer;
      buffer.setData(TPngWriter::encode(noise(QSize(64, 64), opaque, 5)));
      QImageReader reader(&buffer, "png");
      QCOMPARE(reader.read().hasAlphaChannel(), !opaque);
    }
  }

  // At its automatic level the writer's files of drawn strokes and of a smooth paper are no larger than a tenth
  // above Qt's own at its default.
  void drawnPicturesAreAboutQtsSize_data()
  {
    QTest::addColumn<QImage>("picture");
    QTest::newRow("strokes") << strokes(QSize(640, 360));
    QImage paper(QSize(640, 360), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&paper);
    QRadialGradient tone(QPointF(200, 150), 500);
    tone.setColorAt(0, QColor(240, 232, 212));
    tone.setColorAt(0.5, QColor(226, 220, 200));
    tone.setColorAt(1, QColor(236, 226, 206));
    painter.fillRect(paper.rect(), tone);
    painter.end();
    QTest::newRow("smooth paper") << paper;
  }
  void drawnPicturesAreAboutQtsSize()
  {
    QFETCH(QImage, picture);
    QByteArray qtFile;
    QBuffer buffer(&qtFile);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(QImageWriter(&buffer, "png").write(picture));
    const QByteArray ours = TPngWriter::encode(picture);
    QVERIFY2(ours.size() * 10 <= qtFile.size() * 11, qPrintable(QStringLiteral("%1 bytes, Qt's %2").arg(ours.size()).arg(qtFile.size())));
  }

  void nullPictureGivesNoFile() { QVERIFY(TPngWriter::encode(QImage()).isEmpty()); }

  // The threads that encoded keep no memory for it once the encoding is over: the save's pool keeps its threads
  // long after a save.
  void encodingLeavesNoMemoryBehind()
  {
#ifdef SANITIZED_BUILD
    QSKIP("the memory kept is the sanitizer's");
#endif
    QThreadPool *pool = TThreadPools::encoding();
    const int count = 4 * pool->maxThreadCount();
    // The pool's threads are started first, with a small picture, so that only what large ones leave is measured.
    const QImage small = strokes(QSize(64, 64));
    TThreadPools::runOnFreeThreads(pool, count, [&](int) { TPngWriter::encode(small); });
    // Mostly clear, as a drawn layer: its file is small, its filtered rows are 16 MB.
    const QImage large = strokes(QSize(2048, 2048));
    const double before = BenchTiming::residentMemoryMb();
    QAtomicInt encoded = 0;
    TThreadPools::runOnFreeThreads(pool, count, [&](int) { encoded += !TPngWriter::encode(large).isEmpty(); });
    QCOMPARE(encoded.loadRelaxed(), count);
    // This thread encodes too, and as the GUI thread it hands its large buffers to the freeing pool: they are gone
    // once that pool is done, which on a busy machine may be well after the encoding.
    TThreadPools::freeing()->waitForDone();
    const double kept = BenchTiming::residentMemoryMb() - before;
    QVERIFY2(kept < 8, qPrintable(QStringLiteral("%1 MB kept").arg(kept)));
  }

  // While a save lasts, its pictures' encodings reuse the memory of those before; the memory goes when it ends.
  void reusedMemoryGoesWhenTheSaveEnds()
  {
    const QImage picture = strokes(QSize(256, 256));
    {
      const TPngWriter::BufferReuse save;
      QVERIFY(!TPngWriter::encode(picture).isEmpty());
      const qint64 kept = TPngWriter::keptBufferBytes();
      QVERIFY(kept >= picture.sizeInBytes());
      QVERIFY(!TPngWriter::encode(picture).isEmpty());
      QCOMPARE(TPngWriter::keptBufferBytes(), kept);
    }
    QCOMPARE(TPngWriter::keptBufferBytes(), 0);
  }
};

QTEST_MAIN(TestPngWriter)
#include "tst_pngwriter.moc"
