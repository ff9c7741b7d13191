/*
 * Paints with the pencil, paintbrush, airbrush and eraser through mouse and pen events, then reads
 * the layer's pixels and the undo stack to see what each stroke left. Pixels are looked up at the
 * same coordinates as the events, so the tests rely on widget points and layer pixels coinciding.
 * A normal stroke runs from press to release and ends as one undo step; further tests break it off
 * half-way, take its layer away or refuse to begin it. Brush sizes, strengths and the pressure
 * preference are put back by the fixture before each test, so a test may change them freely.
 */
#include "sketchareafixture.h"

#include "rasterbrushtools.h"
#include "undoroundtrip.h"

#include <QPainter>

#include <cmath>

namespace
{

// Takes the layer's own pixel coordinates and applies no view or layer matrix, unlike the
// fixture's layerPixel().
QRgb pixelAt(Layer *layer, int x, int y)
{
  return layer->getImage().pixel(x, y);
}

// Changes a copy and hands it back to the layer as a whole. This goes past the undo stack, so a
// test can prepare a layer and still expect its stroke to be the first step.
void fillLayer(Layer *layer, const QColor &colour)
{
  QImage pixels = layer->getImageCopy();
  pixels.fill(colour);
  layer->setRaster(pixels);
}

} // namespace

class TestBrushTools : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase() { f.setUpApp(); }
  void init() { f.setUpCanvas(); }
  void cleanup() { f.tearDown(); }

  void translucentStrokeHasOneOpacity_data();
  void translucentStrokeHasOneOpacity();
  void airbrushBuildsUp();
  void eraserRemovesAlphaOrPaintsWhite_data();
  void eraserRemovesAlphaOrPaintsWhite();
  void mouseStrokeWithPressureOnPaintsFullSize();
  void penPressureThinsTheStroke();
  void pencilClickPushesAnEmptyStep();
  void strokeEndsWhereReleased_data();
  void strokeEndsWhereReleased();
  void strokeStepRoundTrips_data();
  void strokeStepRoundTrips();
  void pendingStrokeIsCommitted_data();
  void pendingStrokeIsCommitted();
  void layerRemovedInMidStrokeIsLeftAlone();
  void undoOnBackgroundBringsBackTransparency();
  void strokeThatCannotBeginPaintsNothing();
  void colourChangeReachesNextStroke();
  void screenshotOfEveryTool();

private:
  SketchAreaFixture f;
};

void TestBrushTools::translucentStrokeHasOneOpacity_data()
{
  QTest::addColumn<QByteArray>("tool");
  QTest::addColumn<double>("strength");
  QTest::addColumn<int>("alpha");
  // Half of 255 is 127.5, so 127; the test allows one level either way.
  QTest::newRow("paint brush at 50") << QByteArray("PaintBrush") << 50.0 << 127;
  QTest::newRow("pencil HB") << QByteArray("Pencil") << 11.0 << 140;
}

void TestBrushTools::translucentStrokeHasOneOpacity()
{
  QFETCH(QByteArray, tool);
  QFETCH(double, strength);
  QFETCH(int, alpha);
  TTool *brush = f.setTool(tool.constData());
  SketchAreaFixture::setProperty(brush, 0, tool == "Pencil" ? 4 : 20);
  SketchAreaFixture::setProperty(brush, 1, strength);
  // A loop that crosses itself at (200, 200), with several moves over the same pixels.
  f.drag({QPointF(100, 200), QPointF(150, 200), QPointF(200, 200), QPointF(250, 200), QPointF(260, 150),
          QPointF(230, 120), QPointF(200, 150), QPointF(200, 200), QPointF(200, 250), QPointF(200, 300)});

  // The first and third points are passed once, the other two lie at the crossing. Laying stamps
  // straight onto the layer would make the crossing denser: 0.5 over 0.5 gives 0.75, an alpha of
  // about 191 and not 127.
  const QList<QPoint> samples = {QPoint(120, 200), QPoint(200, 200), QPoint(200, 260), QPoint(201, 199)};
  for (const QPoint &p : samples)
    QVERIFY2(
        std::abs(qAlpha(pixelAt(f.layer, p.x(), p.y())) - alpha) <= 1,
        qPrintable(
            QStringLiteral("alpha %1 at %2, %3").arg(qAlpha(pixelAt(f.layer, p.x(), p.y()))).arg(p.x()).arg(p.y())));
  QCOMPARE(qAlpha(pixelAt(f.layer, 150, 250)), 0);
  // The buffer is empty again for the next stroke.
  const QImage &buffer = f.area->strokeBuffer();
  QCOMPARE(qAlpha(buffer.pixel(200, 200)), 0);
}

void TestBrushTools::airbrushBuildsUp()
{
  TTool *airbrush = f.setTool("AirBrush");
  SketchAreaFixture::setProperty(airbrush, 0, 30);
  f.drag({QPointF(100, 100), QPointF(103, 100)});
  const int once = qAlpha(pixelAt(f.layer, 101, 100));
  QVERIFY(once > 0);
  // The same stroke again over the same pixels. The airbrush must add to what is there, while a
  // translucent paintbrush keeps one opacity within a stroke.
  f.drag({QPointF(100, 100), QPointF(103, 100)});
  const int twice = qAlpha(pixelAt(f.layer, 101, 100));
  QVERIFY2(twice > once, qPrintable(QStringLiteral("%1 then %2").arg(once).arg(twice)));
  // Along a stroke the overlapping stamps build up past one stamp's 0.2 of the colour.
  f.drag({QPointF(100, 300), QPointF(140, 300), QPointF(180, 300), QPointF(220, 300)});
  // The sampled point lies midway between two moves, so the stamps that cover it come from filling
  // in the path. One stamp alone would give at most 0.2 * 255 = 51.
  QVERIFY(qAlpha(pixelAt(f.layer, 160, 300)) > 0.2 * 255 + 1);
}

void TestBrushTools::eraserRemovesAlphaOrPaintsWhite_data()
{
  QTest::addColumn<bool>("background");
  QTest::addColumn<double>("opacity");
  QTest::newRow("layer") << false << 100.0;
  QTest::newRow("layer at 50") << false << 50.0;
  QTest::newRow("background") << true << 100.0;
  QTest::newRow("background at 50") << true << 50.0;
}

void TestBrushTools::eraserRemovesAlphaOrPaintsWhite()
{
  QFETCH(bool, background);
  QFETCH(double, opacity);
  // Index 0 is the background, where the eraser paints white instead of taking alpha away.
  if (background)
    f.sketch->setCurrentLayerIndex(0);
  Layer *target = f.sketch->getCurrentLayer();
  fillLayer(target, Qt::red);
  TTool *eraser = f.setTool("Eraser");
  SketchAreaFixture::setProperty(eraser, 0, 20);
  SketchAreaFixture::setProperty(eraser, 1, opacity);
  f.drag({QPointF(100, 100), QPointF(150, 100), QPointF(200, 100), QPointF(250, 100)});

  const QRgb erased = pixelAt(target, 175, 100);
  const QRgb untouched = pixelAt(target, 175, 160);
  QCOMPARE(untouched, QColor(Qt::red).rgba());
  if (!background) {
    // On a layer, erasing at 50 takes away half of 255 and leaves 128.
    QCOMPARE(qAlpha(erased), opacity == 100.0 ? 0 : 128);
  } else {
    QCOMPARE(qAlpha(erased), 255);
    // Red has no green in it, so the green channel shows how much white was laid over it: 255 for
    // full strength, 127 for half, with the alpha staying full.
    QCOMPARE(qGreen(erased), opacity == 100.0 ? 255 : 127);
  }
}

void TestBrushTools::mouseStrokeWithPressureOnPaintsFullSize()
{
  // No need to turn this off afterwards, as setUpCanvas() does so before the next test.
  TApp::instance()->getPreferences().tabletPressure = true;
  TTool *brush = f.setTool("PaintBrush");
  SketchAreaFixture::setProperty(brush, 0, 20);
  f.drag({QPointF(100, 100)});
  QCOMPARE(f.undoStack.count(), 1);
  QCOMPARE(qAlpha(pixelAt(f.layer, 100, 100)), 255);
  // 7 from the centre is inside a full stamp of size 20, whose radius is 10. A mouse sends no
  // pressure, and a stamp made thinner for that would miss this pixel.
  QCOMPARE(qAlpha(pixelAt(f.layer, 107, 100)), 255);

  // The release point of a drag gets a full stamp too.
  f.drag({QPointF(300, 100), QPointF(340, 100), QPointF(380, 100)});
  QCOMPARE(qAlpha(pixelAt(f.layer, 387, 100)), 255);
}

void TestBrushTools::penPressureThinsTheStroke()
{
  TApp::instance()->getPreferences().tabletPressure = true;
  TTool *brush = f.setTool("PaintBrush");
  SketchAreaFixture::setProperty(brush, 0, 40);
  f.penStroke({QPointF(100, 100), QPointF(150, 100), QPointF(200, 100), QPointF(250, 100)}, {1.0, 1.0, 1.0, 1.0});
  f.penStroke({QPointF(100, 300), QPointF(150, 300), QPointF(200, 300), QPointF(250, 300)}, {0.3, 0.3, 0.3, 0.3});
  // 15 below the stroke's axis, within the radius of 20 for size 40. At full pressure this is
  // painted; at 0.3 the axis is still painted but the same distance below it is not.
  QCOMPARE(qAlpha(pixelAt(f.layer, 175, 115)), 255);
  QCOMPARE(qAlpha(pixelAt(f.layer, 175, 300)), 255);
  QCOMPARE(qAlpha(pixelAt(f.layer, 175, 315)), 0);

  // With the preference off the pen paints at full size.
  TApp::instance()->getPreferences().tabletPressure = false;
  f.penStroke({QPointF(100, 400), QPointF(150, 400), QPointF(200, 400), QPointF(250, 400)}, {0.3, 0.3, 0.3, 0.3});
  QCOMPARE(qAlpha(pixelAt(f.layer, 175, 415)), 255);
}

void TestBrushTools::pencilClickPushesAnEmptyStep()
{
  const QImage before = f.layer->getImageCopy();
  f.setTool("Pencil");
  // A pencil drag of one pixel leaves no mark but still pushes a step, and undo and redo of that
  // step must leave the layer as it is.
  f.drag({QPointF(100, 100), QPointF(101, 100)});
  QCOMPARE(f.undoStack.count(), 1);
  QVERIFY(f.layer->getImage() == before);
  f.undoStack.undo();
  f.undoStack.redo();
  QVERIFY(f.layer->getImage() == before);
}

void TestBrushTools::strokeEndsWhereReleased_data()
{
  QTest::addColumn<QByteArray>("tool");
  QTest::addColumn<double>("size");
  QTest::addColumn<double>("strength");
  QTest::newRow("pencil") << QByteArray("Pencil") << 4.0 << 20.0;
  QTest::newRow("paint brush") << QByteArray("PaintBrush") << 24.0 << 100.0;
  QTest::newRow("airbrush") << QByteArray("AirBrush") << 24.0 << 100.0;
  QTest::newRow("eraser") << QByteArray("Eraser") << 24.0 << 100.0;
}

// A V released where its last move was: the stroke covers its last leg up to that point, and stops there.
void TestBrushTools::strokeEndsWhereReleased()
{
  QFETCH(QByteArray, tool);
  QFETCH(double, size);
  QFETCH(double, strength);
  // On an empty layer an eraser would leave no trace, so the layer is filled first, and a touched
  // pixel is one that has lost alpha.
  const bool erasing = tool == "Eraser";
  if (erasing)
    fillLayer(f.layer, Qt::black);
  TTool *brush = f.setTool(tool.constData());
  SketchAreaFixture::setProperty(brush, 0, size);
  SketchAreaFixture::setProperty(brush, 1, strength);
  const QPointF from(100, 100), corner(200, 300), to(300, 100);
  f.drag({from, corner, to});
  QCOMPARE(f.undoStack.count(), 1);

  const auto touched = [this, erasing](const QPointF &point) {
    const int alpha = qAlpha(pixelAt(f.layer, qRound(point.x()), qRound(point.y())));
    return erasing ? alpha < 255 : alpha > 0;
  };
  // Misses are collected, so that a failure names all the points the stroke did not reach and not
  // just the first.
  QStringList missing;
  for (const double t : {0.6, 0.8, 0.95, 1.0}) {
    // Walks up the second leg of the V: t = 0.6 gives (200, 300) + 0.6 * (100, -200) = (260, 180),
    // and t = 1 is the release point itself.
    const QPointF along = corner + (to - corner) * t;
    if (!touched(along))
      missing << QStringLiteral("%1, %2").arg(along.x()).arg(along.y());
  }
  QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral("; "))));
  const QPointF direction = (to - corner) / std::hypot(to.x() - corner.x(), to.y() - corner.y());
  // Looks straight on past the end by half the brush and 4 pixels more, so for size 24 that is 16
  // beyond the release. Paint there would mean the stroke had run on.
  QVERIFY(!touched(to + direction * (size / 2 + 4)));
}

void TestBrushTools::strokeStepRoundTrips_data()
{
  QTest::addColumn<QString>("tool");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("clears");
  QTest::newRow("pencil") << QStringLiteral("Pencil") << QStringLiteral("Pencil") << false;
  // The name a tool is registered under and the text of its undo step are separate strings and can
  // differ, as here in the capital B.
  QTest::newRow("paint brush") << QStringLiteral("PaintBrush") << QStringLiteral("Paintbrush") << false;
  QTest::newRow("airbrush") << QStringLiteral("AirBrush") << QStringLiteral("Airbrush") << false;
  QTest::newRow("eraser") << QStringLiteral("Eraser") << QStringLiteral("Eraser") << true;
}

// A stroke's step is recorded once the stroke has painted; undo gives the layer back as it was, redo as the
// stroke left it.
void TestBrushTools::strokeStepRoundTrips()
{
  QFETCH(QString, tool);
  QFETCH(QString, text);
  QFETCH(bool, clears);
  if (clears)
    fillLayer(f.layer, Qt::red);
  f.setTool(tool.toLatin1().constData());
  StoryBoard &storyBoard = *TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  // The fixture's storyboard is built by hand; the round trip checks its numbering too.
  storyBoard.renumberScenes();
  // Taken after the layer is prepared and before the stroke, at a point the stroke passes over, so
  // any change in it comes from the stroke.
  const QRgb untouched = pixelAt(f.layer, 150, 100);
  VERIFY_ROUND_TRIP(
      f.undoStack, storyBoard, text,
      [&] { f.drag({QPointF(100, 100), QPointF(150, 100), QPointF(200, 100)}); },
      [&] { QVERIFY(pixelAt(f.layer, 150, 100) != untouched); });
}

void TestBrushTools::pendingStrokeIsCommitted_data()
{
  QTest::addColumn<QString>("interruption");
  QTest::newRow("save") << QStringLiteral("save");
  QTest::newRow("tool shortcut") << QStringLiteral("tool shortcut");
  QTest::newRow("canvas closed") << QStringLiteral("canvas closed");
}

void TestBrushTools::pendingStrokeIsCommitted()
{
  QFETCH(QString, interruption);
  TTool *brush = f.setTool("PaintBrush");
  // The stroke is left open: pressed and moved, with no release. Each of the three interruptions
  // below has to finish it by itself.
  f.mouse(QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton, Qt::LeftButton);
  f.mouse(QEvent::MouseMove, QPointF(150, 100), Qt::NoButton, Qt::LeftButton);
  if (interruption == QLatin1String("save"))
    brush->finishPendingStroke();
  else if (interruption == QLatin1String("tool shortcut"))
    f.setTool("Pencil");
  else
    f.area.reset();
  // Closing the canvas commits the stroke too, so the step must not depend on the canvas living
  // on.
  QCOMPARE(f.undoStack.count(), 1);
  const QImage committed = f.layer->getImageCopy();
  if (f.area) {
    QVERIFY(!f.area->isStroking());
    QVERIFY(f.area->strokeDirtyRect().isNull());
    // The button is still held as far as the user is concerned, so a move and a release arrive
    // late. They must neither paint nor push a second step.
    f.mouse(QEvent::MouseMove, QPointF(200, 100), Qt::NoButton, Qt::LeftButton);
    f.mouse(QEvent::MouseButtonRelease, QPointF(200, 100), Qt::LeftButton, Qt::NoButton);
  }
  QCOMPARE(f.undoStack.count(), 1);
  QVERIFY(f.layer->getImage() == committed);
  f.undoStack.undo();
  QCOMPARE(qAlpha(pixelAt(f.layer, 120, 100)), 0);
}

void TestBrushTools::layerRemovedInMidStrokeIsLeftAlone()
{
  // An undo with the button held can take the stroke's layer out of the sketch.
  const TSmartPointerT<Layer> removed(f.layer);
  f.setTool("PaintBrush");
  f.mouse(QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton, Qt::LeftButton);
  f.mouse(QEvent::MouseMove, QPointF(150, 100), Qt::NoButton, Qt::LeftButton);
  const QImage painted = removed->getImageCopy();
  f.sketch->removeLayer(f.layer);
  // Makes the background current while the button is down. The move and the release that follow
  // must not paint there just because it is now the current layer.
  f.sketch->setCurrentLayerIndex(0);
  const QImage background = f.sketch->getLayer(0)->getImageCopy();
  f.mouse(QEvent::MouseMove, QPointF(200, 100), Qt::NoButton, Qt::LeftButton);
  f.mouse(QEvent::MouseButtonRelease, QPointF(250, 100), Qt::LeftButton, Qt::NoButton);
  // A stroke whose layer has gone is dropped without a step; the layer keeps what was painted up
  // to its removal.
  QCOMPARE(f.undoStack.count(), 0);
  QVERIFY(!f.area->isStroking());
  QVERIFY(removed->getImage() == painted);
  QVERIFY(f.sketch->getLayer(0)->getImage() == background);
}

// A viewer that shows a sketch but cannot begin a stroke on it.
class RefusingViewer : public TTool::Viewer
{
public:
  explicit RefusingViewer(Sketch *sketch) : m_sketch(sketch) {}
  void invalidate() override {}
  void invalidateRegion(const QRegion &) override {}
  void invalidateRect(const QRect &) override {}
  int pickObject(const QPoint &) override { return -1; }
  int getHeight() const override { return 480; }
  double getZoomFactor() const override { return 1.0; }
  QPointF winToWorld(const QPoint &point) const override { return point; }
  Sketch *getSketch() const override { return m_sketch; }
  void setToolCursor(const QCursor &) override {}
  QPoint mapToGlobal(const QPoint &point) const override { return point; }
  QTransform getViewMatrix() const override { return QTransform(); }
  // Returns null to refuse, and counts the requests so the test can tell whether a tool asks
  // again.
  std::unique_ptr<TTool::StrokeSession> beginStroke() override
  {
    ++begins;
    return nullptr;
  }
  int begins = 0;

private:
  Sketch *m_sketch;
};

void TestBrushTools::strokeThatCannotBeginPaintsNothing()
{
  const QImage before = f.layer->getImageCopy();
  for (const char *name : {"Pencil", "PaintBrush", "AirBrush", "Eraser"}) {
    TTool *tool = f.setTool(name);
    RefusingViewer viewer(f.sketch);
    // The viewer lives for one round of the loop only, so the canvas has to be set as the viewer
    // again before the round ends, or the tool would keep a pointer to a dead object.
    tool->setViewer(&viewer);
    const ToolMouseEvent event;
    tool->pressAt(QPointF(100, 100), event);
    tool->dragTo(QPointF(150, 120), event);
    tool->dragTo(QPointF(200, 100), event);
    tool->releaseAt(QPointF(250, 100), event);
    // Must find nothing to commit, as no stroke was ever begun.
    tool->finishPendingStroke();
    tool->setViewer(f.area.get());
    // The press asks once. Moves, release and finishPendingStroke() must cope with the missing
    // session without asking again.
    QCOMPARE(viewer.begins, 1);
    QCOMPARE(f.undoStack.count(), 0);
    QVERIFY2(f.layer->getImage() == before, name);
  }
}

void TestBrushTools::undoOnBackgroundBringsBackTransparency()
{
  // An imported background can hold transparent pixels; the brush covers them, undo must give them back.
  f.sketch->setCurrentLayerIndex(0);
  Layer *background = f.sketch->getLayer(0);
  QImage imported = background->getImageCopy();
  {
    QPainter painter(&imported);
    // Source mode replaces pixels, alpha included. With the usual blending, filling with a
    // transparent colour would change nothing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(100, 80, 200, 40), Qt::transparent);
    painter.fillRect(QRect(100, 120, 200, 40), QColor(0, 0, 255, 100));
  }
  // The painter's block has ended by now, so it has finished with the image before the layer
  // receives it.
  background->setRaster(imported);
  const QImage before = background->getImageCopy();

  for (const char *tool : {"PaintBrush", "AirBrush", "Eraser"}) {
    SketchAreaFixture::setProperty(f.setTool(tool), 0, 30);
    // Runs from y = 100 to y = 140 and so crosses both prepared bands, the clear one and, from y =
    // 120 down, the translucent blue one.
    f.drag({QPointF(120, 100), QPointF(200, 120), QPointF(280, 140)});
    QVERIFY(background->getImage() != before);
    f.undoStack.undo();
    // The whole image is compared, alpha too. It also gives the next tool the same background to
    // start from.
    QVERIFY2(background->getImage() == before, tool);
  }
}

void TestBrushTools::colourChangeReachesNextStroke()
{
  TTool *brush = f.setTool("PaintBrush");
  SketchAreaFixture::setProperty(brush, 0, 20);
  TApp::instance()->storeCurrentColor(0, QColor(0, 200, 0));
  // The tool is told after the new colour is stored and before the stroke starts, so that the
  // stroke is painted with it.
  brush->propertyEdited(QString());
  f.drag({QPointF(100, 100), QPointF(150, 100)});
  QCOMPARE(pixelAt(f.layer, 125, 100), QColor(0, 200, 0).rgba());
}

void TestBrushTools::screenshotOfEveryTool()
{
  fillLayer(f.sketch->getLayer(0), QColor(250, 245, 230));
  struct Stroke
  {
    const char *tool;
    QColor colour;
    double size;
    double strength;
    int y;
  };
  const QList<Stroke> strokes = {{"Pencil", Qt::black, 3, 20, 80},          {"Pencil", Qt::darkGray, 4, 6, 130},
                                 {"PaintBrush", Qt::red, 24, 100, 190},     {"PaintBrush", Qt::blue, 30, 50, 250},
                                 {"AirBrush", Qt::darkGreen, 40, 100, 320}, {"Eraser", Qt::white, 20, 100, 220}};
  for (const Stroke &stroke : strokes) {
    TApp::instance()->storeCurrentColor(0, stroke.colour);
    TTool *tool = f.setTool(stroke.tool);
    SketchAreaFixture::setProperty(tool, 0, stroke.size);
    SketchAreaFixture::setProperty(tool, 1, stroke.strength);
    QList<QPointF> path;
    // A wave 30 pixels up and down around the stroke's own height, at 27 points from x = 60 to
    // 580. Brushes of size 4 or less also drift downwards, by 1.5 pixels at the start and 14.5 at
    // the end.
    for (int x = 60; x <= 580; x += 20)
      path << QPointF(x, stroke.y + 30 * std::sin(x / 60.0) + (stroke.size > 4 ? 0 : x / 40.0));
    // The eraser ignores its height and goes down across the waves instead. It comes last in the
    // list, so the others are there to be cut.
    if (QByteArray(stroke.tool) == "Eraser")
      path = {QPointF(300, 60), QPointF(310, 150), QPointF(320, 250), QPointF(330, 360)};
    f.drag(path);
  }
  QCOMPARE(f.undoStack.count(), strokes.size());
  // Written beside the test program under a fixed name, so a new run replaces the old picture. The
  // picture is not compared with anything; the test just requires that it can be saved.
  const QString file = QCoreApplication::applicationDirPath() + QStringLiteral("/canvas_strokes.png");
  QVERIFY(f.area->grab().save(file));
}

QTEST_MAIN(TestBrushTools)
#include "tst_brushtools.moc"
