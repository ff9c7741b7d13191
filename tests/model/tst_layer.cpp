/*
 * Checks where a Layer's pixels come from, when they enter the shared TImageCache, and how
 * cropping, widening, cloning and clearing treat them. The picture sits in the cache under the
 * layer's own key and is fetched with getImage; imageState tells whether it is still in the file,
 * loaded or modified. bbox and isFullCanvas say where the picture stands on the 64 x 48 canvas, so
 * they have to change together with the pixels. The cache serves the whole run, so a test that
 * changes its budgets restores them.
 */
#include "layer.h"
#include "modelcheck.h"
#include "timagecache.h"
#include "trop.h"

#include <QFile>
#include <QPainter>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace
{
const QSize canvas(64, 48);

QImage picture(const QSize &size, QImage::Format format)
{
  QImage image(size, format);
  image.fill(Qt::transparent);
  return image;
}

// A canvas-sized transparent picture with a few strokes of different colours and opacity inside rect.
QImage drawnPicture(const QRect &rect)
{
  // The blue stroke starts at the rectangle's top-left pixel and the faint green one ends at its
  // bottom-right pixel. The drawn box is therefore exactly rect, and a crop that is shifted or
  // loses faint pixels no longer matches.
  QImage image = picture(canvas, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  painter.fillRect(rect, QColor(200, 10, 10, 128));
  painter.fillRect(QRect(rect.topLeft(), QSize(3, 2)), QColor(0, 0, 255));
  painter.fillRect(QRect(rect.bottomRight() - QPoint(1, 1), QSize(2, 2)), QColor(0, 255, 0, 40));
  return image;
}
}

class TestLayer : public QObject
{
  Q_OBJECT

  QTemporaryDir m_dir;
  ModelCheck::TestStoryBoard m_fixture;

  // Writes a fixture and returns its path. With no format given, Qt picks one from the suffix. A
  // failed write ends the run through qFatal, because the QVERIFY macros return without a value
  // and cannot be used in a function that returns one.
  QString saved(const QString &name, const QImage &image, const char *format = nullptr)
  {
    const QString path = m_dir.filePath(name);
    if (!image.save(path, format))
      qFatal("cannot write the fixture %s", qPrintable(path));
    return path;
  }

private slots:
  void initTestCase()
  {
    QVERIFY(m_dir.isValid());
    m_fixture.setCanvasSize(canvas);
  }

  void cacheEntryFollowsLayerLife()
  {
    // Copied out of the layer, so that the key can still be looked up after the layer is gone.
    std::string id;
    {
      // The background is the one looked up in the cache: it has its white picture from the start,
      // whereas a new drawing layer holds no pixels yet.
      Layer first(true);
      Layer second(false);
      id = first.cacheId;
      QVERIFY(QString::fromStdString(id).startsWith(QStringLiteral("LAYER#")));
      QVERIFY(first.cacheId != second.cacheId);
      QVERIFY(TImageCache::instance()->isCached(id));
      QCOMPARE(first.canvasSize, canvas);
    }
    QVERIFY(!TImageCache::instance()->isCached(id));

    // A layer made where a drawn one died (the same address, likely the same key) starts blank.
    {
      TSmartPointerT<Layer> drawn(new Layer(drawnPicture(QRect(0, 0, 64, 48)), Placement(), false));
    }
    // The file does not exist, so the layer has no pixels of its own; colour at (10, 10) would
    // mean that it picked up the dead layer's cache entry.
    Layer later{TFilePath(m_dir.filePath(QStringLiteral("absent.png"))), Placement(), false};
    QCOMPARE(later.getImage().pixel(10, 10), qRgba(0, 0, 0, 0));
  }

  void constructorsSetState()
  {
    Layer blank(false);
    QCOMPARE(blank.imageState.load(), int(ImageModified));
    QVERIFY(blank.isFullCanvas);
    QCOMPARE(blank.name, QStringLiteral("Layer"));
    QCOMPARE(blank.getImage().size(), canvas);
    QCOMPARE(blank.getImage().pixel(3, 3), qRgba(0, 0, 0, 0));

    Layer background(true);
    QCOMPARE(background.getImage().pixel(3, 3), qRgb(255, 255, 255));

    // A layer made from a size differs from a blank one: it has no name and counts as loaded, not
    // modified.
    Layer sized(QSize(20, 10), false);
    QVERIFY(sized.name.isEmpty());
    QCOMPARE(sized.imageState.load(), int(ImageLoaded));
    QCOMPARE(sized.getImage().size(), QSize(20, 10));

    Layer fromImage(drawnPicture(QRect(1, 1, 4, 4)), Placement(3, 4, 0, 0, 1, 1, 0), false);
    QCOMPARE(fromImage.imageState.load(), int(ImageLoaded));
    // One Placement is passed to the constructor, and the end placement has to receive it too.
    QCOMPARE(fromImage.getPlacement(EndMatrix).posY, 4.0);
    QCOMPARE(fromImage.getImage().format(), QImage::Format_ARGB32_Premultiplied);
  }

  void loadsLazilyOnFirstUse()
  {
    const QImage source = drawnPicture(QRect(5, 6, 10, 8));
    const QString path = saved(QStringLiteral("lazy.png"), source);
    Layer layer{TFilePath(path), Placement(), false};
    QCOMPARE(layer.imageState.load(), int(ImageInFile));
    QCOMPARE(layer.savedImageFile, path);
    QVERIFY(!layer.isFullCanvas);
    QVERIFY(!TImageCache::instance()->isCached(layer.cacheId));

    // The size comes from the file header; the pixels stay on disk.
    QCOMPARE(layer.getImageSize(), canvas);
    QVERIFY(!TImageCache::instance()->isCached(layer.cacheId));

    // A worker's fetch loads without marking the layer loaded.
    const QImage peek = layer.getRaster(false);
    QCOMPARE(layer.imageState.load(), int(ImageInFile));
    QVERIFY(TImageCache::instance()->isCached(layer.cacheId));
    QCOMPARE(peek, source);

    // A second layer on the same file has its own key and starts without pixels, so getImage goes
    // through the whole load here and moves the state on.
    Layer other{TFilePath(path), Placement(), false};
    const QImage image = other.getImage();
    QCOMPARE(other.imageState.load(), int(ImageLoaded));
    QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(image, source);
  }

  void convertsOtherPixelFormats_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("format");
    QTest::addColumn<QByteArray>("fileFormat");
    QTest::newRow("24-bit BMP") << "rgb.bmp" << int(QImage::Format_RGB888) << QByteArray("BMP");
    QTest::newRow("8-bit indexed PNG") << "indexed.png" << int(QImage::Format_Indexed8) << QByteArray("PNG");
    QTest::newRow("grayscale PNG") << "gray.png" << int(QImage::Format_Grayscale8) << QByteArray("PNG");
    QTest::newRow("straight alpha PNG") << "alpha.png" << int(QImage::Format_ARGB32) << QByteArray("PNG");
  }
  void convertsOtherPixelFormats()
  {
    QFETCH(QString, name);
    QFETCH(int, format);
    QFETCH(QByteArray, fileFormat);
    QImage source(16, 8, QImage::Format_ARGB32);
    // Two greys are used because they survive the indexed and the grayscale format; the expected
    // colour is still read from the converted picture, not from this one.
    source.fill(QColor(90, 90, 90, 255));
    source.setPixelColor(2, 3, QColor(200, 200, 200, 255));
    if (format == QImage::Format_ARGB32)
      source.setPixelColor(4, 4, QColor(255, 0, 0, 128));
    const QImage converted = source.convertToFormat(QImage::Format(format));
    const QString path = saved(name, converted, fileFormat.constData());

    Layer layer{TFilePath(path), Placement(), false};
    const QImage image = layer.getImage();
    QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(image.size(), QSize(16, 8));
    QCOMPARE(image.pixelColor(2, 3), converted.pixelColor(2, 3));
    QCOMPARE(qAlpha(image.pixel(0, 0)), 255);
    // Reads the stored byte instead of going through pixel(): pixel 4 starts at byte 16 of the
    // row, and on a little-endian machine its alpha is the fourth byte, number 19.
    if (format == QImage::Format_ARGB32)
      QCOMPARE(image.constScanLine(4)[4 * 4 + 3], uchar(128));
  }

  void missingOrBrokenFileGivesBlank_data()
  {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("background");
    QTest::addColumn<QRgb>("pixel");
    QTest::newRow("missing, background") << "missing.png" << true << qRgb(255, 255, 255);
    QTest::newRow("missing, drawing") << "missing.png" << false << qRgba(0, 0, 0, 0);
    QTest::newRow("garbage, drawing") << "garbage.png" << false << qRgba(0, 0, 0, 0);
    QTest::newRow("truncated, background") << "truncated.png" << true << qRgb(255, 255, 255);
    QTest::newRow("no path, drawing") << "" << false << qRgba(0, 0, 0, 0);
  }
  void missingOrBrokenFileGivesBlank()
  {
    QFETCH(QString, file);
    QFETCH(bool, background);
    QFETCH(QRgb, pixel);
    {
      QFile garbage(m_dir.filePath(QStringLiteral("garbage.png")));
      QVERIFY(garbage.open(QIODevice::WriteOnly));
      garbage.write("not a picture at all");
    }
    {
      const QString whole = saved(QStringLiteral("whole.png"), drawnPicture(QRect(0, 0, 60, 40)));
      QFile in(whole);
      QVERIFY(in.open(QIODevice::ReadOnly));
      QFile out(m_dir.filePath(QStringLiteral("truncated.png")));
      QVERIFY(out.open(QIODevice::WriteOnly));
      // Half the bytes leave a valid header with pixel data that breaks off, unlike the garbage
      // file, which has no header at all.
      out.write(in.read(in.size() / 2));
    }
    // An empty name has to become an empty path; joined to the directory, it would name the
    // directory instead.
    Layer layer{TFilePath(file.isEmpty() ? QString() : m_dir.filePath(file)), Placement(), background};
    const QImage image = layer.getImage();
    QCOMPARE(image.size(), canvas);
    QCOMPARE(image.pixel(10, 10), pixel);
    QCOMPARE(image.pixel(63, 47), pixel);
    // A failed load also ends as loaded, with a blank picture of canvas size in place of the
    // file's.
    QCOMPARE(layer.imageState.load(), int(ImageLoaded));
  }

  // A background picture of another size (edited outside the program, or a damaged file) still spans the
  // canvas, so that strokes anywhere on it show and the sketch keeps its size.
  void backgroundOfOtherSizeSpansCanvas_data()
  {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRgb>("farCorner");
    QTest::newRow("smaller") << QSize(10, 8) << qRgb(255, 255, 255);
    // Taller than the canvas but 20 wide, so the picture is cut at the bottom and filled with
    // white on the right.
    QTest::newRow("narrower, taller") << QSize(20, 100) << qRgb(255, 255, 255);
    QTest::newRow("larger") << QSize(100, 80) << qRgb(255, 0, 0);
  }
  void backgroundOfOtherSizeSpansCanvas()
  {
    QFETCH(QSize, size);
    QFETCH(QRgb, farCorner);
    QImage red(size, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const QString path = saved(QStringLiteral("odd.png"), red);
    Layer layer{TFilePath(path), Placement(), true};
    const QImage image = layer.getImage();
    QCOMPARE(image.size(), canvas);
    QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(image.pixel(0, 0), qRgb(255, 0, 0));
    // The last column that both picture and canvas have: x 9, 19 and 63 in the three rows. It is
    // red in the file's own size, so the picture is laid at the origin and not stretched.
    QCOMPARE(image.pixel(qMin(size.width(), canvas.width()) - 1, 0), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(63, 47), farCorner);
    QCOMPARE(layer.getImageSize(), canvas);
    QCOMPARE(layer.imageState.load(), int(ImageLoaded));
  }

  void missingFileLayerExpandsInPlace()
  {
    Layer layer{TFilePath(m_dir.filePath(QStringLiteral("lost.png"))), Placement(), false};
    // The box claims a 20 x 20 picture at (10, 20), as a cropped layer would have, but there are
    // no pixels to go with it. Widening has to give a blank canvas and move the origin to (0, 0).
    layer.bbox = QRect(QPoint(10, 20), QPoint(29, 39));
    layer.expandToCanvas();
    QVERIFY(layer.isFullCanvas);
    QCOMPARE(layer.getBBoxTopLeft(), QPoint(0, 0));
    QCOMPARE(layer.getImage().size(), canvas);
  }

  void pictureWithoutBoxExpandsFromOrigin()
  {
    QImage blue(QSize(20, 10), QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    Layer layer{TFilePath(saved(QStringLiteral("unboxed.png"), blue)), Placement(), false};
    // A layer made from a file has no box until something sets one, so expandToCanvas cannot learn
    // from it where the picture stands and has to assume the origin.
    QVERIFY(layer.bbox.isEmpty());
    layer.expandToCanvas();
    QVERIFY(layer.isFullCanvas);
    QCOMPARE(layer.bbox, QRect(QPoint(0, 0), canvas));
    const QImage image = layer.getImage();
    QCOMPARE(image.size(), canvas);
    // (19, 9) is the picture's last pixel and (20, 10) the first one diagonally beyond it, so the
    // picture was neither moved nor stretched.
    QCOMPARE(image.pixel(19, 9), qRgb(0, 0, 255));
    QCOMPARE(image.pixel(20, 10), qRgba(0, 0, 0, 0));
  }

  void sizeWithoutFile()
  {
    Layer background{TFilePath(m_dir.filePath(QStringLiteral("none.png"))), Placement(), true};
    QCOMPARE(background.getImageSize(), canvas);
    Layer drawing{TFilePath(m_dir.filePath(QStringLiteral("none.png"))), Placement(), false};
    // A background without a file answers with the canvas size, a drawing with an empty one;
    // asking must not put a blank picture into the cache.
    QCOMPARE(drawing.getImageSize(), QSize(0, 0));
    QVERIFY(!TImageCache::instance()->isCached(drawing.cacheId));
  }

  void cropAndExpandRoundTrip()
  {
    const QRect drawn(QPoint(10, 20), QPoint(29, 39));
    const QImage source = drawnPicture(drawn);
    Layer layer(source, Placement(), false);
    // Different placements for start and end, one of them scaled and rotated, so that the change
    // of pivot is tested on a matrix where a mistake shows.
    layer.startPlacement = Placement(5, -3, 0, 0, 1.5, 1.5, 0.2);
    layer.endPlacement = Placement(40, 8, 0, 0, 1, 1, 0);
    const QTransform startBefore = layer.startPlacement.getMatrix();
    const QTransform endBefore = layer.endPlacement.getMatrix();

    layer.cropToBBox();
    QVERIFY(!layer.isFullCanvas);
    QCOMPARE(layer.bbox, drawn);
    QCOMPARE(layer.getBBoxTopLeft(), QPoint(10, 20));
    QCOMPARE(layer.getImage().size(), QSize(20, 20));
    QCOMPARE(layer.getImage(), source.copy(drawn));
    // The pivot moves to the middle of the box in whole pixels: (10 + 29) / 2 = 19 and (20 + 39) /
    // 2 = 29.
    QCOMPARE(layer.startPlacement.centerX, 19.0);
    QCOMPARE(layer.startPlacement.centerY, 29.0);
    QCOMPARE(layer.endPlacement.centerX, 19.0);
    // Re-pivoting keeps the layer where it was drawn.
    for (const QPointF &p : {QPointF(10, 20), QPointF(29, 39), QPointF(0, 0)}) {
      QVERIFY(ModelCheck::nearPoint(layer.startPlacement.getMatrix().map(p), startBefore.map(p)));
      QVERIFY(ModelCheck::nearPoint(layer.endPlacement.getMatrix().map(p), endBefore.map(p)));
    }
    // The box of a cropped picture stays where the picture is drawn, in canvas pixels.
    layer.computeBBox();
    QCOMPARE(layer.bbox, drawn);
    QCOMPARE(layer.startPlacement.centerX, 19.0);

    layer.expandToCanvas();
    QVERIFY(layer.isFullCanvas);
    QCOMPARE(layer.bbox, QRect(0, 0, canvas.width(), canvas.height()));
    QCOMPARE(layer.getImage(), source);

    const QImage before = layer.getImage();
    // Widening a layer that already spans the canvas must leave its pixels as they are.
    layer.expandToCanvas();
    QCOMPARE(layer.getImage(), before);
    QVERIFY(layer.isFullCanvas);
  }

  // A crop found on another thread is taken only by the pixels it was found from: it is then the crop itself, no
  // copy. Pixels painted since are scanned and cropped anew.
  void cropTakesWhatWasFoundFromItsPixels_data()
  {
    QTest::addColumn<QRect>("found");
    QTest::addColumn<QRect>("drawn");
    QTest::addColumn<bool>("takesFound");
    const QRect inside(QPoint(10, 20), QPoint(29, 39));
    const QRect whole(QPoint(0, 0), canvas);
    QTest::newRow("the same pixels") << inside << inside << true;
    // A drawing that fills the canvas counts as cropped afterwards although no pixel goes, whereas
    // the blank background in cropKeepsFullCanvas stays a full canvas.
    QTest::newRow("drawn from edge to edge") << whole << whole << true;
    QTest::newRow("painted since") << inside << QRect(QPoint(3, 4), QPoint(50, 30)) << false;
  }
  void cropTakesWhatWasFoundFromItsPixels()
  {
    QFETCH(QRect, found);
    QFETCH(QRect, drawn);
    QFETCH(bool, takesFound);
    Layer layer(drawnPicture(found), Placement(), false);
    const Layer::DrawnCrop crop = Layer::findDrawnCrop(layer.getImage());
    QCOMPARE(crop.box, found);
    if (!takesFound)
      layer.setRaster(drawnPicture(drawn));
    const QImage pixels = layer.getImage();

    layer.cropToBBox(crop);
    QVERIFY(!layer.isFullCanvas);
    QCOMPARE(layer.bbox, drawn);
    // Integer division, as in the crop itself: for the repainted box (3 + 50) / 2 gives 26, not
    // 26.5.
    QCOMPARE(layer.startPlacement.centerX, double((drawn.left() + drawn.right()) / 2));
    QCOMPARE(layer.getImage(), pixels.copy(drawn));
    // QImage shares its data, so an equal address means that the found crop was taken over without
    // a copy. When the drawing fills the canvas the found crop holds no picture, and there is
    // nothing to compare.
    if (drawn.size() != canvas)
      QCOMPARE(layer.getImage().constBits() == crop.cropped.constBits(), takesFound);
  }

  // A save finds the box in bands of rows, telling each as it is done: the box is the drawing's, also where it
  // crosses the bands' edges or fills one row alone.
  void drawnCropIsFoundInParts_data()
  {
    QTest::addColumn<QRect>("drawn");
    QTest::newRow("inside one band") << QRect(QPoint(10, 20), QPoint(29, 20));
    QTest::newRow("across every band") << QRect(QPoint(3, 0), QPoint(40, 47));
    QTest::newRow("the last row") << QRect(QPoint(60, 47), QPoint(63, 47));
    QTest::newRow("the whole canvas") << QRect(QPoint(0, 0), canvas);
    QTest::newRow("nothing") << QRect();
  }
  void drawnCropIsFoundInParts()
  {
    QFETCH(QRect, drawn);
    QImage pixels = picture(canvas, QImage::Format_ARGB32_Premultiplied);
    if (!drawn.isEmpty())
      QPainter(&pixels).fillRect(drawn, QColor(0, 0, 0, 1));
    int parts = 0;
    const Layer::DrawnCrop crop = Layer::findDrawnCrop(pixels, [&parts] { ++parts; });
    // The callback must come the full number of times even when the picture is empty, because a
    // caller may be counting progress against drawnCropParts.
    QCOMPARE(parts, Layer::drawnCropParts);
    QCOMPARE(crop.box, drawn);
    QCOMPARE(crop.box, TRop::computeBBox(pixels));
    // No picture is made when there is nothing to cut off: an empty drawing has no crop, and a
    // full one is its own.
    QCOMPARE(crop.cropped.isNull(), drawn.isEmpty() || drawn.size() == canvas);
    if (!crop.cropped.isNull())
      QCOMPARE(crop.cropped, pixels.copy(drawn));
  }

  // A crop and a widening tell where the picture stood before and where the one that replaced it stands, so that
  // what was made from the pixels before may stand for those after; a crop that changes no pixels tells nothing.
  void cropAndWideningTellWhereThePictureMoved()
  {
    QList<Layer::PictureMoved> told;
    const int observer = Layer::addPictureMovedObserver([&told](const Layer::PictureMoved &moved) { told << moved; });
    // A failed check returns early, and the observer writes into a local list, so the guard takes
    // it off however the test ends. Declared after the list, it runs before the list is destroyed.
    const auto remove = qScopeGuard([observer] { Layer::removePictureMovedObserver(observer); });
    const QRect inside(QPoint(10, 20), QPoint(29, 39));
    Layer layer(drawnPicture(inside), Placement(), false);
    // cacheKey identifies a picture's contents, so it serves to recognise the very picture from
    // before the crop.
    const qint64 wide = layer.getImage().cacheKey();

    layer.cropToBBox(Layer::findDrawnCrop(layer.getImage()));
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.last().layer, &layer);
    QCOMPARE(told.last().before.cacheKey(), wide);
    QCOMPARE(told.last().from, QRect(QPoint(0, 0), canvas));
    QCOMPARE(told.last().after, layer.getImage().cacheKey());
    QCOMPARE(told.last().to, inside);
    const qint64 cropped = layer.getImage().cacheKey();

    layer.expandToCanvas();
    QCOMPARE(told.size(), 2);
    QCOMPARE(told.last().before.cacheKey(), cropped);
    QCOMPARE(told.last().from, inside);
    QCOMPARE(told.last().after, layer.getImage().cacheKey());
    QCOMPARE(told.last().to, QRect(QPoint(0, 0), canvas));
    // Each picture holds the same drawing where it stands.
    QCOMPARE(told.last().before, layer.getImage().copy(inside));

    Layer edgeToEdge(drawnPicture(QRect(QPoint(0, 0), canvas)), Placement(), false);
    edgeToEdge.cropToBBox();
    // The count is still 2: a drawing that reaches every edge is cropped without a change of
    // pixels, so observers have nothing to hear.
    QCOMPARE(told.size(), 2);
    QCOMPARE(edgeToEdge.pictureOrigin(canvas), QPoint(0, 0));
  }

  void cropKeepsFullCanvas_data()
  {
    QTest::addColumn<bool>("background");
    QTest::addColumn<QRect>("expectedBox");
    // These corners give a rectangle of width and height 0, the empty box of a layer with nothing
    // drawn.
    QTest::newRow("transparent drawing") << false << QRect(QPoint(0, 0), QPoint(-1, -1));
    QTest::newRow("opaque background") << true << QRect(QPoint(0, 0), canvas);
  }
  void cropKeepsFullCanvas()
  {
    QFETCH(bool, background);
    QFETCH(QRect, expectedBox);
    Layer layer(background);
    layer.cropToBBox();
    QVERIFY(layer.isFullCanvas);
    QCOMPARE(layer.bbox, expectedBox);
    QCOMPARE(layer.getImage().size(), canvas);
  }

  // A new drawing layer holds no pixels: its size is the canvas's, its box empty, and finding that out makes
  // no picture. Its transparent canvas appears when the pixels are first asked for.
  void newLayerHoldsNoPixelsUntilDrawnOn()
  {
    // Taken before the layer exists, so that a blank picture made by the constructor would show up
    // in the later comparison too.
    const qint64 usedBefore = TImageCache::instance()->getUsedBytes();
    Layer layer(false);
    QVERIFY(layer.isUndrawn());
    QVERIFY(!TImageCache::instance()->isCached(layer.cacheId));
    QCOMPARE(layer.getImageSize(), canvas);
    // Cropping and computing the box normally look at the pixels; on an undrawn layer they have to
    // answer without fetching them.
    layer.cropToBBox();
    layer.computeBBox();
    QVERIFY(layer.bbox.isEmpty());
    QVERIFY(layer.isFullCanvas);
    QVERIFY(!TImageCache::instance()->isCached(layer.cacheId));
    QCOMPARE(TImageCache::instance()->getUsedBytes(), usedBefore);

    // This call creates the canvas, and the layer stops being undrawn from here on, although what
    // it holds is still transparent.
    const QImage pixels = layer.getImage();
    QCOMPARE(pixels.size(), canvas);
    QCOMPARE(pixels.pixel(3, 4), qRgba(0, 0, 0, 0));
    QVERIFY(!layer.isUndrawn());
    QCOMPARE(layer.imageState.load(), int(ImageModified));

    // A background starts as the white picture every untouched one shares.
    Layer background(true);
    QVERIFY(!background.isUndrawn());
    QVERIFY(background.isBlank());
  }

  void cloneCopiesWhatItShould()
  {
    Layer source(drawnPicture(QRect(2, 2, 6, 6)), Placement(), false);
    // Set by hand so that the copy can be seen to drop it. Like the file names below, the flag
    // belongs to the source and is not cloned.
    source.isBackground = true;
    source.imageFile = TFilePath(QStringLiteral("/x/a.png"));
    source.savedImageFile = QStringLiteral("/x/a.png");
    source.nextImageFile = QStringLiteral("/x/b.png");
    source.name = QStringLiteral("Ink");
    source.hidden = true;
    source.locked = true;
    source.currentMatrixPos = EndMatrix;
    source.endPlacement = Placement(9, 9, 1, 1, 2, 2, 0.5);
    source.StartOffset = 1;
    source.EndOffset = 2;
    source.EaseIn = 3;
    source.EaseOut = 4;
    source.hasLinearPath = false;
    source.curveControlPoint = QPointF(7, 8);
    source.cropToBBox();

    Layer *copy = source.clone();
    // The copy is managed by hand: this reference keeps it alive, and the release at the end gives
    // it up.
    copy->addRef();
    QVERIFY(!copy->isBackground);
    QCOMPARE(copy->imageState.load(), int(ImageModified));
    // The copy has no file yet, so its state is modified and its file names are empty; otherwise
    // it would claim the source's file as its own.
    QVERIFY(copy->imageFile.isEmpty());
    QVERIFY(copy->savedImageFile.isEmpty());
    QVERIFY(copy->nextImageFile.isEmpty());
    QVERIFY(copy->cacheId != source.cacheId);
    QCOMPARE(copy->name, source.name);
    QCOMPARE(copy->hidden, true);
    QCOMPARE(copy->locked, true);
    QCOMPARE(copy->currentMatrixPos, int(EndMatrix));
    QVERIFY(copy->endPlacement == source.endPlacement);
    QCOMPARE(copy->getCurrentMatrix(), source.getCurrentMatrix());
    QCOMPARE(copy->bbox, source.bbox);
    QCOMPARE(copy->isFullCanvas, false);
    QCOMPARE(copy->EaseOut, 4);
    QCOMPARE(copy->hasLinearPath, false);
    QCOMPARE(copy->curveControlPoint, QPointF(7, 8));
    QCOMPARE(copy->getImage(), source.getImage());

    // Filling detaches this picture from the data it shares with the layer, so the source can be
    // affected only if setRaster writes under the wrong key.
    QImage changed = copy->getImage();
    changed.fill(Qt::red);
    copy->setRaster(changed);
    QVERIFY(copy->getImage() != source.getImage());
    // Pixel (0, 0) is blue because the source was cropped: it is the corner stroke that stood at
    // (2, 2) on the canvas.
    QCOMPARE(source.getImage().pixel(0, 0), qRgb(0, 0, 255));
    copy->release();
  }

  void placementAccessOutOfRange()
  {
    Layer layer(false);
    // Only StartMatrix and EndMatrix name a placement. For other positions the setters do nothing
    // and the getters answer with the identity, so a bad index cannot damage the two real ones.
    layer.setPlacement(Placement(1, 2, 3, 4, 5, 6, 7), 2);
    QVERIFY(layer.startPlacement.isIdentity());
    QVERIFY(layer.endPlacement.isIdentity());
    QVERIFY(layer.getPlacement(2).isIdentity());
    layer.translatePlacement(QPointF(3, 4), 2);
    layer.rotatePlacement(1.0, -1);
    QVERIFY(layer.startPlacement.isIdentity() && layer.endPlacement.isIdentity());
    layer.currentMatrixPos = 5;
    QVERIFY(layer.getCurrentMatrix().isIdentity());

    layer.translatePlacement(QPointF(3, 4), EndMatrix);
    layer.setPlacementScale(2, 3, EndMatrix);
    layer.rotatePlacement(0.5, EndMatrix);
    // Rotation adds up, 0.5 + 0.25 = 0.75, and both values are exact in binary, so the placements
    // can be compared for equality.
    layer.rotatePlacement(0.25, EndMatrix);
    QVERIFY(layer.endPlacement == Placement(3, 4, 0, 0, 2, 3, 0.75));
    QCOMPARE(layer.endPlacement.getMatrix(), Placement(3, 4, 0, 0, 2, 3, 0.75).getMatrix());
    QVERIFY(layer.startPlacement.isIdentity());
  }

  void clearFillsBlank()
  {
    Layer drawing(drawnPicture(QRect(0, 0, 10, 10)), Placement(), false);
    drawing.clear();
    QCOMPARE(drawing.getImage().pixel(5, 5), qRgba(0, 0, 0, 0));
    Layer background(drawnPicture(QRect(0, 0, 10, 10)), Placement(), true);
    background.clear();
    QCOMPARE(background.getImage().pixel(5, 5), qRgb(255, 255, 255));
  }

  void clearFillsBlankUnderATinyBudget_data()
  {
    QTest::addColumn<bool>("isBackground");
    QTest::addColumn<QRgb>("blank");
    QTest::newRow("drawing") << false << qRgba(0, 0, 0, 0);
    QTest::newRow("background") << true << qRgb(255, 255, 255);
  }

  // A budget that holds nothing read from a file: the pixels the clear reads go again at once, and the clear still
  // leaves the layer blank.
  void clearFillsBlankUnderATinyBudget()
  {
    QFETCH(bool, isBackground);
    QFETCH(QRgb, blank);
    QImage drawn = drawnPicture(QRect(0, 0, 10, 10));
    // Paints over the strokes: the opaque colour is neither white nor transparent, so pixels that
    // survive the clear cannot pass for blank in either row.
    drawn.fill(QColor(20, 40, 60));
    const QString path = saved(QStringLiteral("cleared.png"), drawn);
    TImageCache *cache = TImageCache::instance();
    // The cache is shared with the other tests, so the guard restores both budgets even when a
    // check fails and returns early.
    const auto restore = qScopeGuard([cache] {
      cache->setBudget(TImageCache::defaultBudget());
      cache->setCompressedBudget(TImageCache::defaultCompressedBudget());
    });
    cache->setCompressedBudget(0);
    cache->setBudget(1);
    Layer layer{TFilePath(path), Placement(), isBackground};
    // Proves that the file is read at all under this budget; without it, a layer that failed to
    // load would also look cleared.
    QCOMPARE(layer.getImage().pixel(5, 5), qRgb(20, 40, 60));
    layer.clear();
    QCOMPARE(layer.getImage().pixel(5, 5), blank);
  }
};

// A QCoreApplication is enough here, since painting shapes into a QImage needs no window system.
QTEST_GUILESS_MAIN(TestLayer)
#include "tst_layer.moc"
