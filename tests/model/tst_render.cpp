/*
 * Checks how a sketch becomes pixels: composing layers and objects, moving them frame by frame,
 * framing them through the camera, blending in transitions, and painting a frame in bands on
 * worker threads. The tests build a small storyboard through Board or NoisyPanel, set placements,
 * flags and transitions on it, then call a rendering method of the Sketch and probe the result.
 * Small flat-coloured scenes are compared by a few pixels with a little tolerance, while the band
 * tests use noise and demand identical pixels. Expected values are worked out in the test itself,
 * sometimes with the same easeInOut function, so the numbers in the data rows depend on the panel
 * lengths and canvas size the tests choose. The band tests also set the thread count of the pool
 * behind TThreadPools::bands(), a setting that outlives the test that makes it.
 */
#include "camera.h"
#include "easeinout.h"
#include "layer.h"
#include "modelcheck.h"
#include "panel.h"
#include "placement.h"
#include "scene.h"
#include "sketch.h"
#include "transition.h"
#include "tthreadpools.h"
#include "vectorobject.h"

#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <cmath>

namespace
{
// Probe coordinates and expected colours throughout the Board tests assume this size: changing it
// moves the canvas edge at x 40, the canvas centre at (20, 15) and the camera's starting frame.
const QSize canvas(40, 30);

// A square object that fills its area, to see whether and where the objects are painted.
class SquareObject : public VectorObject
{
public:
  // The base class wants an object type, so ArrowType is passed, but what gets painted is the
  // plain rectangle below. The corner coordinates are canvas units: QRect(20, 20, 4, 4) fills x
  // and y 20 to 23.
  SquareObject(const QRect &area, const QColor &color) : VectorObject(ArrowType), area(area), color(color) {}
  void paint(QPainter *painter, bool) override { painter->fillRect(area, color); }
  void drawHandles(QPainter *, double) override {}
  QRectF boundingRect() const override { return area; }
  QPolygonF outline() const override { return QPolygonF(QRectF(area)); }
  bool contains(const QPoint &) const override { return false; }
  VectorObject *clone() const override { return new SquareObject(area, color); }
  QRect area;
  QColor color;
};

// One scene of panels with content on a 40 x 30 canvas with a 4:3 camera, current in its own context.
struct Board
{
  // Builds one scene with a panel per duration, in list order, so Board({10, 6}) gives panel(0) 10
  // frames and panel(1) 6. The canvas and camera sizes are set before the scene and panels exist.
  explicit Board(const QList<int> &durations)
  {
    board.storyBoard.setCanvasSize(canvas);
    board.storyBoard.setCameraSize(canvas);
    scene = new Halvern::Scene(true);
    board.storyBoard.addScene(scene);
    for (int frames : durations)
      (new Halvern::Panel(scene, true))->setDuration(frames);
    // Runs after the last panel has been created and given its duration, so that the index is
    // built from the finished scene.
    board.storyBoard.rebuildPanelIndex();
  }

  // The panels are not stored in Board: they are looked up in the scene, which works because
  // constructing a Panel with the scene is enough to register it there. The index must lie within
  // the durations given.
  Halvern::Panel *panel(int i) const { return scene->getPanel(i); }
  Sketch *sketch(int i = 0) const { return panel(i)->getSketch(); }

  void paintBackground(const QColor &color, int i = 0) const
  {
    // Layer 0 of a sketch is its background. The replacement picture has the size of the canvas,
    // so the colour reaches every canvas pixel.
    sketch(i)->getLayer(0)->setRaster(ModelCheck::filledImage(canvas, color));
  }

  // A 4 x 4 square layer drawn from the canvas origin and placed by its start and end placements.
  Layer *addSquare(const QColor &color, const Placement &start, const Placement &end, int i = 0) const
  {
    // The raster is 4 x 4 pixels and the layer starts with a default placement, which the next two
    // lines replace. With at(10, 5) the square therefore covers x 10 to 13 and y 5 to 8. The layer
    // is returned so that a test can still change its flags or offsets after it has joined the
    // sketch.
    auto *layer = new Layer(ModelCheck::filledImage(QSize(4, 4), color), Placement(), false);
    layer->startPlacement = start;
    layer->endPlacement = end;
    sketch(i)->addLayer(layer);
    return layer;
  }

  ModelCheck::TestStoryBoard board;
  Halvern::Scene *scene;
};

// A placement that moves without turning or scaling, so a layer pixel (u, v) lands at (x + u, y +
// v).
Placement at(double x, double y)
{
  return Placement(x, y, 0, 0, 1, 1, 0);
}

// A pixel as a colour, or invalid outside the picture; compared within a few levels of rounding.
QColor pixel(const QImage &image, int x, int y)
{
  // fromRgba keeps the alpha channel, which near compares too. The range check turns a probe
  // outside the picture into an invalid colour, and near rejects that, so a misplaced probe fails
  // the test instead of passing by chance.
  return image.valid(x, y) ? QColor::fromRgba(image.pixel(x, y)) : QColor();
}

// Compares channel by channel, so the tolerance applies to red, green, blue and alpha separately.
// It absorbs rounding: a half blend of 0 and 255 may come out as 127 or 128. An invalid colour on
// either side counts as different, even when both are invalid.
bool near(const QColor &a, const QColor &b, int tolerance = 3)
{
  return a.isValid() && b.isValid() && std::abs(a.red() - b.red()) <= tolerance &&
         std::abs(a.green() - b.green()) <= tolerance && std::abs(a.blue() - b.blue()) <= tolerance &&
         std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// This has to be a macro: QVERIFY2 returns from the function it stands in, and inside a helper
// function that would leave the calling test running after a failure. The arguments appear more
// than once in the expansion, so they should be free of side effects.
#define COMPARE_PIXEL(image, x, y, expected)                                                                           \
  QVERIFY2(near(pixel(image, x, y), expected),                                                                         \
           qPrintable(QStringLiteral("(%1, %2) is %3, expected %4")                                                    \
                          .arg(x)                                                                                      \
                          .arg(y)                                                                                      \
                          .arg(pixel(image, x, y).name(QColor::HexArgb), QColor(expected).name(QColor::HexArgb))))
}

// Qt Test calls the private slots by name: a slot ending in _data fills a table, and the slot
// without that ending then runs once for each row, reading the columns with QFETCH. Column names
// and types must agree between the two.
class TestRender : public QObject
{
  Q_OBJECT

private slots:
  void backgroundAloneIsNotCopied();
  void asEdited_data();
  void asEdited();
  void renderRectCutsOut();
  void flattenAndBackground();
  void layerMotion_data();
  void layerMotion();
  void fades_data();
  void fades();
  void fadeOfNoLengthDrawsNothing_data();
  void fadeOfNoLengthDrawsNothing();
  void fadeWithViewMatrixCoversWholePicture();
  void cameraFraming_data();
  void cameraFraming();
  void cameraCurvedPath();
  void cameraMatrixFramesOutput();
  void paintFrameThroughCamera_data();
  void paintFrameThroughCamera();
  void layerBeyondCanvasIsCut_data();
  void layerBeyondCanvasIsCut();
  void dissolveQuantities_data();
  void dissolveQuantities();
  void wipeRect_data();
  void wipeRect();
  void transitionsOfNoLength_data();
  void transitionsOfNoLength();
  void partnerFrames();
  void bandsMatchOnePainter_data();
  void bandsMatchOnePainter();
  void bandEdgesMatchWhateverTheBandCount_data();
  void bandEdgesMatchWhateverTheBandCount();
  void scrubbingFramesTheSameDrawing_data();
  void scrubbingFramesTheSameDrawing();
};

void TestRender::backgroundAloneIsNotCopied()
{
  Board board({10});
  Layer *background = board.sketch()->getLayer(0);
  const QImage picture = board.sketch()->render(false, false, Qt::white, 1.0, false);
  // QImage shares its data implicitly and an equal cache key means the same shared data, so this
  // proves that render handed back the background's own picture without composing a new one.
  QCOMPARE(picture.cacheKey(), background->getImage().cacheKey());

  // With the background hidden there is nothing to pass through, so render has to make a picture
  // of its own: canvas size, premultiplied format and the white given as the base colour.
  background->hidden = true;
  const QImage hidden = board.sketch()->render(false, false, Qt::white, 1.0, false);
  QCOMPARE(hidden.size(), canvas);
  QVERIFY(hidden.cacheKey() != background->getImage().cacheKey());
  COMPARE_PIXEL(hidden, 0, 0, QColor(Qt::white));
  QCOMPARE(hidden.format(), QImage::Format_ARGB32_Premultiplied);
}

void TestRender::asEdited_data()
{
  QTest::addColumn<bool>("backgroundHidden");
  QTest::addColumn<bool>("layerHidden");
  QTest::addColumn<bool>("useViewMatrix");
  QTest::addColumn<bool>("drawObjects");
  QTest::addColumn<double>("scale");
  QTest::addColumn<QSize>("size");
  // Probes: the placed square, a background pixel, the object, and what the view matrix uncovered.
  QTest::addColumn<QColor>("square");
  QTest::addColumn<QColor>("background");
  QTest::addColumn<QColor>("object");
  QTest::addColumn<QColor>("uncovered");

  const QColor blue(Qt::blue), red(Qt::red), green(Qt::green), white(Qt::white), grey(Qt::gray);
  QTest::newRow("plain") << false << false << false << false << 1.0 << canvas << red << blue << blue << blue;
  QTest::newRow("hidden layer") << false << true << false << false << 1.0 << canvas << blue << blue << blue << blue;
  // The grey that the test passes to render does not show here. A hidden background leaves the
  // canvas area white, and grey appears just where the view matrix moves the canvas away from the
  // picture, as in the rows below.
  QTest::newRow("hidden background") << true << false << false << false << 1.0 << canvas << red << white << white
                                     << white;
  QTest::newRow("objects") << false << false << false << true << 1.0 << canvas << red << blue << green << blue;
  QTest::newRow("view matrix") << false << false << true << false << 1.0 << canvas << red << blue << blue << grey;
  QTest::newRow("view matrix, objects") << false << false << true << true << 1.0 << canvas << red << blue << green
                                        << grey;
  // The picture shrinks with the scale, 40 x 30 times 0.5 giving 20 x 15, while the expected
  // colours stay those of the full-size row because the probes are scaled along with it.
  QTest::newRow("view matrix, half size")
      << false << false << true << true << 0.5 << QSize(20, 15) << red << blue << green << grey;
}

void TestRender::asEdited()
{
  QFETCH(bool, backgroundHidden);
  QFETCH(bool, layerHidden);
  QFETCH(bool, useViewMatrix);
  QFETCH(bool, drawObjects);
  QFETCH(double, scale);
  QFETCH(QSize, size);
  QFETCH(QColor, square);
  QFETCH(QColor, background);
  QFETCH(QColor, object);
  QFETCH(QColor, uncovered);

  Board board({10});
  board.paintBackground(Qt::blue);
  board.sketch()->getLayer(0)->hidden = backgroundHidden;
  // The current placement is the end one, so the start placement must play no part.
  Layer *layer = board.addSquare(Qt::red, at(0, 0), at(10, 10));
  // Makes the end placement current, so the square covers 10 to 13 on both axes. Had the start
  // placement at (0, 0) been used, the probe at (12, 12) would show the background, and the one at
  // picture (1, 1) would turn red in the rows without the view matrix.
  layer->currentMatrixPos = EndMatrix;
  layer->hidden = layerHidden;
  // The camera is itself an object in the sketch. It is taken out so that what drawObjects adds
  // comes from the square appended next.
  board.sketch()->removeObject(board.sketch()->getCamera());
  board.sketch()->appendObject(new SquareObject(QRect(20, 20, 4, 4), Qt::green));
  // Set in every row, including those with useViewMatrix false, which thereby check that render
  // leaves the matrix out when told to.
  board.sketch()->viewMatrix = QTransform::fromTranslate(4, 0);

  const QImage picture = board.sketch()->render(useViewMatrix, drawObjects, Qt::gray, scale, true);
  QCOMPARE(picture.size(), size);
  QCOMPARE(picture.format(), QImage::Format_ARGB32_Premultiplied);
  // Sketch point (x, y) lands on the picture at ((x + view shift) x scale, y x scale).
  const int shift = useViewMatrix ? 4 : 0;
  // Traced at half size with the view matrix: sketch point (12, 12) is read at ((12 + 4) x 0.5, 12
  // x 0.5) = (8, 6), inside the red square, which covers x 7 to 8 and y 5 to 6 there.
  auto atSketch = [&](int x, int y) { return pixel(picture, int((x + shift) * scale), int(y * scale)); };
  QVERIFY(near(atSketch(12, 12), square));
  QVERIFY(near(atSketch(30, 4), background));
  QVERIFY(near(atSketch(21, 21), object));
  // This probe is in picture coordinates, not sketch ones. With the view shifted by 4, picture x 1
  // lies left of the canvas at either scale, so it sees the uncovered colour.
  QVERIFY(near(pixel(picture, 1, 1), uncovered));
}

void TestRender::renderRectCutsOut()
{
  Board board({10});
  board.paintBackground(Qt::blue);
  board.addSquare(Qt::red, at(10, 5), at(10, 5));
  // Picture pixel (0, 0) is canvas (8, 4). The square at canvas (10, 5) therefore begins at (2, 1)
  // in the cut-out, which puts the probe (3, 2) at canvas (11, 6), inside it.
  const QImage picture = board.sketch()->renderRect(QRect(8, 4, 6, 4));
  QCOMPARE(picture.size(), QSize(6, 4));
  COMPARE_PIXEL(picture, 0, 0, QColor(Qt::blue));
  COMPARE_PIXEL(picture, 3, 2, QColor(Qt::red));

  // Without the background the cut-out is white where no layer lies, and the square is still
  // drawn.
  board.sketch()->getLayer(0)->hidden = true;
  const QImage hidden = board.sketch()->renderRect(QRect(8, 4, 6, 4));
  COMPARE_PIXEL(hidden, 0, 0, QColor(Qt::white));
  COMPARE_PIXEL(hidden, 3, 2, QColor(Qt::red));
}

void TestRender::flattenAndBackground()
{
  Board board({10});
  board.paintBackground(Qt::blue);
  board.sketch()->getLayer(0)->hidden = true;
  board.addSquare(Qt::red, at(10, 5), at(10, 5));
  // Hidden, so the probe at (21, 6), which lies inside this square, must find the blue background.
  board.addSquare(Qt::green, at(20, 5), at(20, 5))->hidden = true;
  board.sketch()->appendObject(new SquareObject(QRect(30, 20, 4, 4), Qt::yellow));

  // Flattening ignores the background's hidden flag but not the other layers'.
  const QImage flat = board.sketch()->flatten();
  COMPARE_PIXEL(flat, 1, 1, QColor(Qt::blue));
  COMPARE_PIXEL(flat, 11, 6, QColor(Qt::red));
  COMPARE_PIXEL(flat, 21, 6, QColor(Qt::blue));
  // A different cache key shows that the flattened picture has its own data and is not the
  // background layer's image handed out again.
  QVERIFY(flat.cacheKey() != board.sketch()->getLayer(0)->getImage().cacheKey());

  // The background picture leaves out the red square at (11, 6) and, like flatten, ignores the
  // hidden flag set above. The argument decides whether objects are painted on it, which the
  // yellow probe at (31, 21) tells apart.
  const QImage background = board.sketch()->renderBackground(false);
  COMPARE_PIXEL(background, 11, 6, QColor(Qt::blue));
  COMPARE_PIXEL(background, 31, 21, QColor(Qt::blue));
  const QImage withObjects = board.sketch()->renderBackground(true);
  COMPARE_PIXEL(withObjects, 31, 21, QColor(Qt::yellow));
}

void TestRender::layerMotion_data()
{
  QTest::addColumn<int>("startOffset");
  QTest::addColumn<int>("endOffset");
  QTest::addColumn<int>("frame");
  QTest::addColumn<double>("expectedX");

  // A square moving from x 4 to x 24 on a 10-frame panel.
  QTest::newRow("first frame") << 0 << 0 << 0 << 4.0;
  // The expected position uses easeInOut itself with the last frame, 10 - 1 = 9, as the end of the
  // motion. The row thus checks how the renderer applies the easing, not the easing curve.
  QTest::newRow("middle") << 0 << 0 << 5 << 4.0 + 20.0 * easeInOut(5, 0, 0, 9, 9);
  QTest::newRow("last frame") << 0 << 0 << 9 << 24.0;
  // The offsets hold the square still at both ends. A start offset of 3 keeps it at x 4 up to and
  // including frame 3, and an end offset of 2 has it at x 24 from frame 10 - 2 = 8.
  QTest::newRow("within start offset") << 3 << 2 << 3 << 4.0;
  QTest::newRow("at end offset") << 3 << 2 << 8 << 24.0;
  // Frame 10 is one past the last frame. The end state must hold there, and partnerFrames relies
  // on the same behaviour for the camera.
  QTest::newRow("past the panel") << 0 << 0 << 10 << 24.0;
}

void TestRender::layerMotion()
{
  QFETCH(int, startOffset);
  QFETCH(int, endOffset);
  QFETCH(int, frame);
  QFETCH(double, expectedX);

  Board board({10});
  board.paintBackground(Qt::blue);
  Layer *layer = board.addSquare(Qt::red, at(4, 10), at(24, 10));
  layer->StartOffset = startOffset;
  layer->EndOffset = endOffset;

  const QImage picture = board.sketch()->renderFrame(frame, false, false, nullptr);
  // Rounding up lets the probes work at fractional positions. At x 15.3 the square spans 15.3 to
  // 19.3 and left is 16, so 17 is fully inside while 14 and 21 are fully outside, clear of the
  // blended edge pixels. At x 4 the probes are 5, 2 and 9.
  const int left = int(std::ceil(expectedX));
  COMPARE_PIXEL(picture, left + 1, 11, QColor(Qt::red));
  COMPARE_PIXEL(picture, left - 2, 11, QColor(Qt::blue));
  COMPARE_PIXEL(picture, left + 5, 11, QColor(Qt::blue));
  // The layer's own pixels stay untouched.
  COMPARE_PIXEL(board.sketch()->getLayer(0)->getImage(), left + 1, 11, QColor(Qt::blue));
}

void TestRender::fades_data()
{
  QTest::addColumn<int>("type");
  QTest::addColumn<QColor>("color");
  QTest::addColumn<int>("frame");
  // The share of the fade's colour in the result: 1 hides the drawing completely, 0 leaves it
  // untouched.
  QTest::addColumn<double>("cover");

  // A 10-frame blue panel; black fade-in and white fade-out of 4 frames.
  QTest::newRow("fade in, frame 0") << int(FadeInType) << QColor(Qt::black) << 0 << 1.0;
  // Fade-in cover is 1 - frame / 4, so frame 2 gives 0.5 and frame 4 is the first without a trace
  // of the fade.
  QTest::newRow("fade in, frame 2") << int(FadeInType) << QColor(Qt::black) << 2 << 0.5;
  QTest::newRow("fade in, frame 4") << int(FadeInType) << QColor(Qt::black) << 4 << 0.0;
  QTest::newRow("fade out, frame 5") << int(FadeOutType) << QColor(Qt::white) << 5 << 0.0;
  // Fade-out cover is (frame - 5) / 4, counted so that the last frame, 9, is fully covered: frame
  // 7 gives 2 / 4 = 0.5.
  QTest::newRow("fade out, frame 7") << int(FadeOutType) << QColor(Qt::white) << 7 << 0.5;
  QTest::newRow("fade out, frame 9") << int(FadeOutType) << QColor(Qt::white) << 9 << 1.0;
}

void TestRender::fades()
{
  QFETCH(int, type);
  QFETCH(QColor, color);
  QFETCH(int, frame);
  QFETCH(double, cover);

  Board board({10});
  board.paintBackground(Qt::blue);
  board.sketch()->appendObject(new SquareObject(QRect(0, 0, 4, 4), Qt::green));
  Halvern::Panel *panel = board.panel(0);
  // The two transition classes are siblings, so the conditional operator needs one branch cast to
  // their common base before it has a type.
  Transition *fade = type == FadeInType ? static_cast<Transition *>(new FadeInTransition(panel, color))
                                        : new FadeOutTransition(panel, color);
  fade->setDuration(4);
  if (type == FadeInType)
    panel->setStartTransition(fade);
  else
    panel->setEndTransition(fade);

  // Mixes the blue background (0, 0, 255) with the fade colour. Half white gives (127.5, 127.5,
  // 255), which QColor's integer parameters cut to (127, 127, 255); the tolerance of the
  // comparison takes up the lost half.
  const QColor expected((1 - cover) * 0 + cover * color.red(), (1 - cover) * 0 + cover * color.green(),
                        (1 - cover) * 255 + cover * color.blue());
  for (bool objects : {false, true}) {
    const QImage picture = board.sketch()->renderFrame(frame, false, objects, fade);
    COMPARE_PIXEL(picture, 5, 5, expected);
    COMPARE_PIXEL(picture, 20, 15, expected);
    // The fade covers the objects too.
    const QColor object((1 - cover) * 0 + cover * color.red(),
                        (1 - cover) * (objects ? 255 : 0) + cover * color.green(),
                        (1 - cover) * (objects ? 0 : 255) + cover * color.blue());
    COMPARE_PIXEL(picture, 1, 1, object);
  }
}

void TestRender::fadeOfNoLengthDrawsNothing_data()
{
  QTest::addColumn<int>("type");
  QTest::addColumn<int>("duration");
  QTest::addColumn<int>("frame");
  // The frames in these rows are those that a fade with a real length would cover completely: 0
  // for a fade-in and 9 for a fade-out. A length of zero or below gives nothing to divide the
  // frame by, and the drawing must come out unchanged.
  QTest::newRow("fade in of 0 frames") << int(FadeInType) << 0 << 0;
  QTest::newRow("fade in of -2 frames") << int(FadeInType) << -2 << 0;
  QTest::newRow("fade out of 0 frames") << int(FadeOutType) << 0 << 9;
}

void TestRender::fadeOfNoLengthDrawsNothing()
{
  QFETCH(int, type);
  QFETCH(int, duration);
  QFETCH(int, frame);

  Board board({10});
  board.paintBackground(Qt::blue);
  Halvern::Panel *panel = board.panel(0);
  Transition *fade = type == FadeInType ? static_cast<Transition *>(new FadeInTransition(panel, Qt::black))
                                        : new FadeOutTransition(panel, Qt::black);
  fade->setDuration(duration);
  panel->setStartTransition(fade);
  for (bool view : {false, true}) {
    const QImage picture = board.sketch()->renderFrame(frame, view, false, fade);
    COMPARE_PIXEL(picture, 5, 5, QColor(Qt::blue));
  }
}

void TestRender::fadeWithViewMatrixCoversWholePicture()
{
  Board board({10});
  board.paintBackground(Qt::blue);
  board.sketch()->viewMatrix = QTransform::fromTranslate(10, 0);
  // The duration is left at the transition's default, and the probes depend on that being 3
  // frames. A longer default would leave part of the black visible at frame 3.
  auto *fade = new FadeInTransition(board.panel(0), Qt::black);
  board.panel(0)->setStartTransition(fade);

  const QImage plain = board.sketch()->renderFrame(3, true, false, fade);
  // The view matrix moves the drawing right, uncovering white; frame 3 of 3 lays nothing over it.
  COMPARE_PIXEL(plain, 2, 2, QColor(Qt::white));
  // With the drawing moved 10 to the right, picture x 12 is canvas x 2, whereas x 2 lies left of
  // the canvas.
  COMPARE_PIXEL(plain, 12, 2, QColor(Qt::blue));
  // At frame 0 the fade is complete and must also blacken the strip that the view matrix
  // uncovered, so it is laid over the whole picture and not just the canvas.
  const QImage covered = board.sketch()->renderFrame(0, true, false, fade);
  COMPARE_PIXEL(covered, 2, 2, QColor(Qt::black));
  COMPARE_PIXEL(covered, 12, 2, QColor(Qt::black));
}

void TestRender::cameraFraming_data()
{
  QTest::addColumn<bool>("endPlaced");
  QTest::addColumn<int>("frame");
  QTest::addColumn<double>("t");

  // A 12-frame panel whose camera has offsets 2 and 2: frames 0-2 at the start, 10-11 at the end.
  for (int frame : {0, 1, 2})
    QTest::addRow("start, frame %d", frame) << true << frame << 0.0;
  for (int frame : {3, 6, 9})
    QTest::addRow("moving, frame %d", frame) << true << frame << easeInOut(frame, 2, 1, 11 - 1, 11 - 2);
  // The end offset of 2 makes frame 12 - 2 = 10 the first at the end. Frame 15 lies beyond the
  // panel and must still give the end framing.
  for (int frame : {10, 11, 15})
    QTest::addRow("end, frame %d", frame) << true << frame << 1.0;
  // A camera whose end was never placed stays at its start for the whole panel, so t is 0 even at
  // the last frame.
  for (int frame : {0, 6, 11})
    QTest::addRow("end never placed, frame %d", frame) << false << frame << 0.0;
}

void TestRender::cameraFraming()
{
  QFETCH(bool, endPlaced);
  QFETCH(int, frame);
  QFETCH(double, t);

  Board board({12});
  Camera *camera = board.sketch()->getCamera();
  QVERIFY(camera);
  camera->setStartAngle(10);
  if (endPlaced) {
    camera->setEndPos(QPointF(10, 10));
    camera->setEndScale(0.5);
  }
  // Set in both cases on purpose: turning the end does not count as placing it. When endPlaced is
  // false the expected angle is still the start's 10, since t stays 0.
  camera->setEndAngle(40);
  camera->StartOffset = 2;
  camera->EndOffset = 2;
  camera->EaseIn = 1;
  camera->EaseOut = 1;

  const QRectF start = camera->getStartRect();
  const QRectF end = camera->getEndRect();
  QCOMPARE(start, QRectF(0, 0, 40, 30));
  // Position and size follow the same t. With the end placed at (10, 10) and scale 0.5, the frame
  // goes from 40 x 30 at the origin to 20 x 15 at (0, 2.5).
  const QRectF expected(start.left() * (1 - t) + end.left() * t, start.top() * (1 - t) + end.top() * t,
                        start.width() * (1 - t) + end.width() * t, start.height() * (1 - t) + end.height() * t);
  const QRectF rect = board.sketch()->getCameraRectAt(frame);
  QVERIFY2(ModelCheck::nearRect(rect, expected, 1e-6), qPrintable(QStringLiteral("t %1").arg(t)));
  QVERIFY(qFuzzyCompare(board.sketch()->getCameraAngleAt(frame), 10 * (1 - t) + 40 * t));

  // The scale is output pixels per canvas unit. On 80 x 60 it starts at 80 / 40 = 2 and, with the
  // end placed, reaches 80 / 20 = 4.
  const QPair<double, double> scale = board.sketch()->getCameraScaleAt(frame, QSize(80, 60));
  QVERIFY(qFuzzyCompare(scale.first, 80 / expected.width()));
  QVERIFY(qFuzzyCompare(scale.second, 60 / expected.height()));
}

void TestRender::cameraCurvedPath()
{
  Board board({12});
  Camera *camera = board.sketch()->getCamera();
  camera->setEndPos(QPointF(30, 15));
  camera->setEndScale(0.5);
  // The control point matters just when the path is not linear, so both are set together.
  camera->hasLinearPath = false;
  camera->curveControlPoint = QPointF(25, 0);

  const double t = easeInOut(5, 0, 0, 11, 11);
  // Rebuilds the path the frame's centre should take: from the canvas centre (20, 15), where the
  // camera starts, to its end position. Halfway along the curve is (25, 7.5).
  QPainterPath path(QPointF(20, 15));
  path.quadTo(QPointF(25, 0), QPointF(30, 15));
  const QPointF center = path.pointAtPercent(t);
  const QRectF rect = board.sketch()->getCameraRectAt(5);
  QVERIFY(std::abs(rect.center().x() - center.x()) < 1e-6);
  QVERIFY(std::abs(rect.center().y() - center.y()) < 1e-6);
  QVERIFY(std::abs(rect.width() - (40 * (1 - t) + 20 * t)) < 1e-6);
  // Start and end centre both have y 15, so a straight path would keep it there. A smaller y
  // proves that the curve was followed.
  QVERIFY(rect.center().y() < 15.0);
}

void TestRender::cameraMatrixFramesOutput()
{
  Board board({12});
  Camera *camera = board.sketch()->getCamera();
  camera->setEndPos(QPointF(10, 10));
  camera->setEndScale(0.5);
  camera->setEndAngle(90);

  const QSize output(80, 60);
  // At the start the whole canvas fills the output.
  const QTransform start = board.sketch()->getCameraMatrixAt(0, output);
  // A 40 x 30 frame on an 80 x 60 output means a plain doubling, so opposite canvas corners land
  // on opposite output corners.
  QCOMPARE(start.map(QPointF(0, 0)), QPointF(0, 0));
  QCOMPARE(start.map(QPointF(40, 30)), QPointF(80, 60));

  // At the end the 20 x 15 frame around (10, 10), turned 90 degrees clockwise, fills it: the frame's centre
  // lands on the output's centre and a point right of the centre appears above it.
  const QTransform end = board.sketch()->getCameraMatrixAt(11, output);
  const QPointF center = end.map(QPointF(10, 10));
  QVERIFY(std::abs(center.x() - 40) < 1e-9 && std::abs(center.y() - 30) < 1e-9);
  const QPointF right = end.map(QPointF(12, 10));
  QVERIFY(std::abs(right.x() - 40) < 1e-9);
  // The end frame is 20 wide on an 80 wide output, a scale of 4, so a point 2 units from the
  // centre lands 8 pixels away. The camera's clockwise turn turns the picture the other way, which
  // puts the point straight above the centre at (40, 22).
  QVERIFY(std::abs(right.y() - (30 - 2 * 4)) < 1e-9);
}

void TestRender::paintFrameThroughCamera_data()
{
  QTest::addColumn<QSize>("output");
  QTest::addColumn<QPoint>("inSquare");
  QTest::addColumn<QPoint>("besideSquare");

  // The end frame spans x 0 .. 20 and y 2.5 .. 17.5 of the canvas; the square covers 8 .. 12 on both axes.
  // At 80 x 60 the camera enlarges four times (the layers are composed first), at 10 x 7.5 it halves (each
  // layer goes straight onto the output).
  QTest::newRow("enlarging") << QSize(80, 60) << QPoint(40, 30) << QPoint(28, 30);
  // Half a pixel per canvas unit leaves the square just two pixels wide, x 4 to 6, so the probe at
  // x 5 sits in the second of them.
  QTest::newRow("reducing") << QSize(10, 8) << QPoint(5, 3) << QPoint(1, 3);
}

void TestRender::paintFrameThroughCamera()
{
  QFETCH(QSize, output);
  QFETCH(QPoint, inSquare);
  QFETCH(QPoint, besideSquare);

  // The player's road: the frame painted under the camera matrix.
  Board board({12});
  board.paintBackground(Qt::blue);
  board.addSquare(Qt::red, at(8, 8), at(8, 8));
  Camera *camera = board.sketch()->getCamera();
  camera->setEndPos(QPointF(10, 10));
  camera->setEndScale(0.5);

  // Black appears nowhere in the drawing, so a spot that paintFrame failed to reach cannot be
  // mistaken for the square or the background.
  QImage painted = ModelCheck::filledImage(output, Qt::black);
  QPainter painter(&painted);
  painter.setWorldTransform(board.sketch()->getCameraMatrixAt(11, output));
  board.sketch()->paintFrame(painter, 11, false, nullptr);
  painter.end();
  COMPARE_PIXEL(painted, inSquare.x(), inSquare.y(), QColor(Qt::red));
  COMPARE_PIXEL(painted, besideSquare.x(), besideSquare.y(), QColor(Qt::blue));

  // The same as drawing the picture renderFrame makes under that matrix.
  QImage viaPicture = ModelCheck::filledImage(output, Qt::black);
  QPainter second(&viaPicture);
  // QPainter does not smooth scaled images by default. The hint is needed here because this
  // painter does the scaling itself when it draws the finished picture.
  second.setRenderHint(QPainter::SmoothPixmapTransform);
  second.setWorldTransform(board.sketch()->getCameraMatrixAt(11, output));
  second.drawImage(0, 0, board.sketch()->renderFrame(11, false, false, nullptr));
  second.end();
  // The third probe is on the output's left edge, where the camera frame meets the canvas edge at
  // x 0, a place where the two ways of sampling could differ.
  for (const QPoint &p : {inSquare, besideSquare, QPoint(0, output.height() / 2)})
    COMPARE_PIXEL(viaPicture, p.x(), p.y(), pixel(painted, p.x(), p.y()));
}

void TestRender::layerBeyondCanvasIsCut_data()
{
  QTest::addColumn<QString>("road");
  QTest::addColumn<QPoint>("inside");
  QTest::addColumn<QPoint>("beyond");

  // The square covers canvas x 38 .. 41 and y 10 .. 13; the canvas ends at x 40. Only the part on the canvas
  // shows, wherever the canvas lands in the output.
  QTest::newRow("as edited, view zoomed out") << QStringLiteral("render") << QPoint(19, 6) << QPoint(20, 6);
  QTest::newRow("frame, view zoomed out") << QStringLiteral("renderFrame") << QPoint(19, 6) << QPoint(20, 6);
  // The camera frame begins at canvas (-20, -15) with one output pixel per unit, so canvas x 40
  // falls on output x 60. The probes (59, 27) and (60, 27) are canvas (39, 12) and (40, 12).
  QTest::newRow("player, camera wider than the canvas")
      << QStringLiteral("paintFrame") << QPoint(59, 27) << QPoint(60, 27);
}

void TestRender::layerBeyondCanvasIsCut()
{
  QFETCH(QString, road);
  QFETCH(QPoint, inside);
  QFETCH(QPoint, beyond);

  Board board({12});
  board.paintBackground(Qt::blue);
  board.addSquare(Qt::red, at(38, 10), at(38, 10));
  Sketch *sketch = board.sketch();
  sketch->viewMatrix = QTransform::fromScale(0.5, 0.5);

  QImage picture;
  // What shows beyond the canvas depends on the method: render uses the colour it is given,
  // renderFrame takes no colour and leaves white, and paintFrame leaves what the output already
  // held.
  QColor outside;
  if (road == QLatin1String("render")) {
    picture = sketch->render(true, false, Qt::black, 1.0, false);
    outside = Qt::black;
  } else if (road == QLatin1String("renderFrame")) {
    picture = sketch->renderFrame(0, true, false, nullptr);
    outside = Qt::white;
  } else {
    // A camera framing 80 x 60 canvas units around the canvas centre, onto an output of the same size.
    Camera *camera = sketch->getCamera();
    camera->setStartPos(QPointF(20, 15));
    camera->setStartScale(2.0);
    const QSize output(80, 60);
    picture = ModelCheck::filledImage(output, Qt::black);
    outside = Qt::black;
    QPainter painter(&picture);
    painter.setWorldTransform(sketch->getCameraMatrixAt(0, output));
    sketch->paintFrame(painter, 0, false, nullptr);
  }
  COMPARE_PIXEL(picture, inside.x(), inside.y(), QColor(Qt::red));
  COMPARE_PIXEL(picture, beyond.x(), beyond.y(), outside);
}

void TestRender::dissolveQuantities_data()
{
  QTest::addColumn<bool>("outgoing");
  QTest::addColumn<int>("frame");
  QTest::addColumn<double>("opacity");
  QTest::addColumn<double>("progress");

  // Start and end lengths 3 and 3 between two 10-frame panels.
  const QList<double> outgoing = {0, 0, 0, 0, 0, 0, 0, 0, 1.0 / 6, 2.0 / 6};
  for (int frame = 6; frame < 10; ++frame)
    QTest::addRow("outgoing, frame %d", frame) << true << frame << outgoing.at(frame) << outgoing.at(frame);
  // On the incoming side the partner is the old picture fading away, so its opacity is 1 -
  // progress. Frame 1 has progress (3 + 1) / 6 = 4 / 6 and opacity 1 / 3.
  const QList<double> opacity = {0.5, 1.0 / 3, 1.0 / 6, 0, 0};
  // Progress reaches 1 at frame 3 and drops back to 0 at frame 4, once the transition is over.
  // Zero therefore means no transition at this frame as well as one that has just begun.
  const QList<double> progress = {0.5, 4.0 / 6, 5.0 / 6, 1.0, 0};
  for (int frame = 0; frame < 5; ++frame)
    QTest::addRow("incoming, frame %d", frame) << false << frame << opacity.at(frame) << progress.at(frame);
}

void TestRender::dissolveQuantities()
{
  QFETCH(bool, outgoing);
  QFETCH(int, frame);
  QFETCH(double, opacity);
  QFETCH(double, progress);

  Board board({10, 10});
  // No lengths are set, so the expected values rest on the default of 3 frames on each side. The
  // same transition object is attached to both panels: as the end of the first and the start of
  // the second.
  auto *dissolve = new DissolveTransition(board.panel(0), board.panel(1));
  board.panel(0)->setEndTransition(dissolve);
  board.panel(1)->setStartTransition(dissolve);
  Sketch *sketch = board.sketch(outgoing ? 0 : 1);
  QVERIFY(std::abs(sketch->getPartnerOpacity(frame, dissolve) - opacity) < 1e-12);
  QVERIFY(std::abs(sketch->getWipeProgress(frame, dissolve) - progress) < 1e-12);
  QCOMPARE(sketch->getPartnerOpacity(frame, nullptr), 0.0);
  QCOMPARE(sketch->getWipeProgress(frame, nullptr), 0.0);
}

void TestRender::wipeRect_data()
{
  QTest::addColumn<bool>("direction");
  QTest::addColumn<bool>("outgoing");
  QTest::addColumn<int>("frame");
  QTest::addColumn<QRect>("expected");

  // Lengths 4 and 4 between two 10-frame panels on a 640 x 480 output: progress 0.25 at frame 8 of the
  // outgoing panel, 0.75 at frame 2 of the incoming one.
  auto span = [](int left, int right) { return QRect(QPoint(left, 0), QPoint(right, 479)); };
  QTest::newRow("left to right, outgoing") << true << true << 8 << span(0, 159);
  QTest::newRow("right to left, outgoing") << false << true << 8 << span(480, 639);
  // The rectangle is the area the partner panel shows. At progress 0.75 the incoming panel has
  // already taken x 0 to 479 from the left, so the outgoing one keeps 480 to 639.
  QTest::newRow("left to right, incoming") << true << false << 2 << span(480, 639);
  QTest::newRow("right to left, incoming") << false << false << 2 << span(0, 159);
  // The wipe begins at frame 10 - 4 = 6. Before that the area is empty in width but keeps the
  // output's full height, unlike the result for a null transition, which is empty both ways.
  QTest::newRow("outgoing before the wipe") << true << true << 5 << span(0, -1);
}

void TestRender::wipeRect()
{
  QFETCH(bool, direction);
  QFETCH(bool, outgoing);
  QFETCH(int, frame);
  QFETCH(QRect, expected);

  Board board({10, 10});
  auto *wipe = new WipeTransition(board.panel(0), board.panel(1), direction);
  wipe->setStartDuration(4);
  wipe->setEndDuration(4);
  board.panel(0)->setEndTransition(wipe);
  board.panel(1)->setStartTransition(wipe);
  QCOMPARE(board.sketch(outgoing ? 0 : 1)->getWipeRect(frame, wipe, QSize(640, 480)), expected);
  QCOMPARE(board.sketch(0)->getWipeRect(frame, nullptr, QSize(640, 480)), QRect(QPoint(0, 0), QPoint(-1, -1)));
}

void TestRender::transitionsOfNoLength_data()
{
  QTest::addColumn<int>("startLength");
  QTest::addColumn<int>("endLength");
  QTest::newRow("0 and 0") << 0 << 0;
  // One side is positive here, yet the sum is 0. It is the total length that decides whether there
  // is a transition, not either side alone.
  QTest::newRow("2 and -2") << 2 << -2;
  QTest::newRow("-1 and -1") << -1 << -1;
}

void TestRender::transitionsOfNoLength()
{
  QFETCH(int, startLength);
  QFETCH(int, endLength);

  Board board({10, 10});
  auto *wipe = new WipeTransition(board.panel(0), board.panel(1), true);
  wipe->setStartDuration(startLength);
  wipe->setEndDuration(endLength);
  board.panel(0)->setEndTransition(wipe);
  board.panel(1)->setStartTransition(wipe);
  // Width and height are both 0, the same rectangle that a null transition gives.
  const QRect none(QPoint(0, 0), QPoint(-1, -1));
  for (int side : {0, 1})
    for (int frame : {0, 9, 10}) {
      const double opacity = board.sketch(side)->getPartnerOpacity(frame, wipe);
      const double progress = board.sketch(side)->getWipeProgress(frame, wipe);
      QCOMPARE(opacity, 0.0);
      QCOMPARE(progress, 0.0);
      QCOMPARE(board.sketch(side)->getWipeRect(frame, wipe, QSize(64, 48)), none);
    }
}

void TestRender::partnerFrames()
{
  Board board({10, 6});
  board.paintBackground(Qt::blue, 0);
  board.paintBackground(Qt::green, 1);
  // The outgoing panel's square moves from x 0 to x 20: its end state is at x 20.
  board.addSquare(Qt::red, at(0, 0), at(20, 0), 0);
  // Moves the incoming camera off its default start so that its matrix differs from the outgoing
  // panel's and a mix-up of the two would show.
  board.sketch(1)->getCamera()->setStartPos(QPointF(10, 10));
  auto *dissolve = new DissolveTransition(board.panel(0), board.panel(1));
  board.panel(0)->setEndTransition(dissolve);
  board.panel(1)->setStartTransition(dissolve);

  // The partner is the panel on the other side of the transition. The outgoing sketch gets the
  // incoming panel in its start state, and the incoming sketch gets the outgoing panel in its end
  // state, with the red square at x 20 to 23.
  const QImage incoming = board.sketch(0)->renderPartnerFrame(dissolve, false, false);
  COMPARE_PIXEL(incoming, 5, 5, QColor(Qt::green));
  const QImage outgoing = board.sketch(1)->renderPartnerFrame(dissolve, false, false);
  COMPARE_PIXEL(outgoing, 21, 1, QColor(Qt::red));
  COMPARE_PIXEL(outgoing, 1, 1, QColor(Qt::blue));

  const QSize output(40, 30);
  QCOMPARE(board.sketch(0)->getPartnerCameraMatrix(output, dissolve), board.sketch(1)->getCameraMatrixAt(0, output));
  // Frame 10 is one past the outgoing panel's last frame, which gives the camera's end state.
  QCOMPARE(board.sketch(1)->getPartnerCameraMatrix(output, dissolve), board.sketch(0)->getCameraMatrixAt(10, output));
  // The incoming camera is centred on (10, 10), so that point has to land on the centre of the 40
  // x 30 output.
  QVERIFY(board.sketch(0)->getPartnerCameraMatrix(output, dissolve).map(QPointF(10, 10)) == QPointF(20, 15));

  // Without a transition there is no partner: the picture is null and the matrix is the identity,
  // so callers can tell by isNull.
  QVERIFY(board.sketch(0)->renderPartnerFrame(nullptr, false, false).isNull());
  QVERIFY(board.sketch(0)->getPartnerCameraMatrix(output, nullptr).isIdentity());
}

// A drawing with pictures that show any resampling difference: noise on the background and on two moving
// layers, one of them cropped.
struct NoisyPanel
{
  // Builds a single 24-frame panel. As in Board, the sizes come before the scene and the index is
  // rebuilt after the panel has its duration.
  explicit NoisyPanel(const QSize &size)
  {
    board.setCanvasSize(size);
    board.storyBoard.setCameraSize(size);
    auto *scene = new Halvern::Scene(true);
    board.storyBoard.addScene(scene);
    auto *panel = new Halvern::Panel(scene, true);
    panel->setDuration(24);
    board.storyBoard.rebuildPanelIndex();
    sketch = panel->getSketch();
    sketch->getLayer(0)->setRaster(noise(size, 1, true));
    for (int i = 0; i < 2; ++i) {
      auto *layer = new Layer(noise(size, 2 + i, false), Placement(), false);
      if (i == 1)
        layer->cropToBBox();
      // The end is derived from the start placement, read after the crop, so a shift that cropping
      // gives the second layer carries over into its end placement.
      Placement end = layer->getPlacement(StartMatrix);
      // Layer 0 moves by (13.5, 7.25), scales to 1.2 and turns by 0.2; layer 1 moves by (-6.5,
      // 7.25), scales to 0.9 and turns by 0.1. The fractions make the layers fall between pixels,
      // so that drawing them needs resampling.
      end.posX += 13.5 - 20 * i;
      end.posY += 7.25;
      end.scaleX = end.scaleY = 1.2 - 0.3 * i;
      end.angle = 0.2 - 0.1 * i;
      // The fields were changed directly, so the placement's matrix has to be brought up to date
      // before the layer takes it.
      end.updateMatrix();
      layer->setPlacement(end, EndMatrix);
      sketch->addLayer(layer);
    }
    Camera *camera = sketch->getCamera();
    camera->setEndPos(QPointF(size.width() * 0.55, size.height() * 0.45));
    camera->setEndAngle(9);
  }

  // The background is opaque over its whole area. The layers get noise of varying alpha in an
  // inner part, x 60 to 179 and y 36 to 125 on a 240 x 180 canvas, and the transparent margin
  // around it is what cropToBBox can remove.
  static QImage noise(const QSize &size, int seed, bool opaque)
  {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // A fixed seed makes the pictures repeat from run to run, and seeds 1, 2 and 3 keep the
    // background and the two layers different.
    QRandomGenerator random(seed);
    const QRect area =
        opaque ? image.rect() : QRect(size.width() / 4, size.height() / 5, size.width() / 2, size.height() / 2);
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) {
        const int alpha = opaque ? 255 : int(random.bounded(256));
        // In this format setPixel stores the value as it is given, so the colour must be
        // premultiplied first. Otherwise a channel could exceed its alpha, which the format does
        // not allow.
        image.setPixel(x, y, qPremultiply(qRgba(random.bounded(256), random.bounded(256), random.bounded(256), alpha)));
      }
    return image;
  }

  ModelCheck::TestStoryBoard board;
  Sketch *sketch;
};

void TestRender::bandsMatchOnePainter_data()
{
  QTest::addColumn<QSize>("output");
  QTest::addColumn<double>("endScale");
  // 0 leaves the background drawn, 1 hides it and 2 clears its layer.
  QTest::addColumn<int>("background");

  // Larger outputs enlarge the drawing (layers composed first), smaller ones reduce it (each layer straight
  // onto the output); the background is drawn, hidden or untouched.
  QTest::newRow("enlarging") << QSize(400, 300) << 0.6 << 0;
  QTest::newRow("reducing") << QSize(120, 90) << 0.8 << 0;
  QTest::newRow("enlarging, hidden background") << QSize(400, 300) << 0.6 << 1;
  QTest::newRow("reducing, untouched background") << QSize(120, 90) << 0.8 << 2;
}

// The frame painted in bands on the worker threads has exactly the pixels of the frame painted on one painter.
void TestRender::bandsMatchOnePainter()
{
  QFETCH(QSize, output);
  QFETCH(double, endScale);
  QFETCH(int, background);

  NoisyPanel panel(QSize(240, 180));
  panel.sketch->getCamera()->setEndScale(endScale);
  if (background == 1)
    panel.sketch->getLayer(0)->hidden = true;
  else if (background == 2)
    panel.sketch->getLayer(0)->clear();
  // At least four threads, so that the frame is shared out even on a machine with fewer cores.
  TThreadPools::bands()->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
  for (int frame : {0, 9, 23}) {
    const QTransform camera = panel.sketch->getCameraMatrixAt(frame, output);
    QImage one(output, QImage::Format_ARGB32_Premultiplied);
    // The frame is painted over what the output holds, and both outputs must start from the same
    // fill for an exact comparison to mean anything.
    one.fill(QColor(20, 40, 60));
    QImage banded = one.copy();
    {
      // The inner scope ends the painter before the picture is compared.
      QPainter painter(&one);
      painter.setWorldTransform(camera);
      panel.sketch->paintFrame(painter, frame, false, nullptr);
    }
    panel.sketch->renderFrameInto(banded, camera, frame, false, nullptr);
    // Exact equality, with no tolerance: a single differing bit in one pixel, such as a seam
    // between two bands, fails the test.
    QVERIFY2(one == banded, qPrintable(QStringLiteral("frame %1").arg(frame)));
    // Again into the same output: the kept picture of the composed layers gives the same pixels.
    banded.fill(QColor(20, 40, 60));
    // The refill above is needed because translucent pixels would otherwise blend with the first
    // result instead of the original colour.
    panel.sketch->renderFrameInto(banded, camera, frame, false, nullptr);
    QVERIFY2(one == banded, qPrintable(QStringLiteral("frame %1, second time").arg(frame)));
  }
}

void TestRender::bandEdgesMatchWhateverTheBandCount_data()
{
  QTest::addColumn<QSize>("canvas");
  QTest::addColumn<double>("endScale");
  QTest::addColumn<double>("angle");
  QTest::addColumn<bool>("scrubbing");

  // The layers move, scale and turn; the camera turns and enlarges (layers composed first) or reduces (each layer
  // straight onto the output); scrubbing samples the rotated frame at half its resolution.
  QTest::newRow("enlarging") << QSize(400, 300) << 0.6 << 9.0 << false;
  QTest::newRow("reducing") << QSize(1600, 1200) << 0.8 << 9.0 << false;
  QTest::newRow("reducing, turned far") << QSize(1600, 1200) << 0.9 << 37.0 << false;
  QTest::newRow("scrubbing") << QSize(1600, 1200) << 0.8 << 9.0 << true;
}

// However many threads share the bands of a frame (one to thirty-two), every pixel of the frame, those on the
// bands' edges included, is the same, and in full quality the pixel that one painter paints.
void TestRender::bandEdgesMatchWhateverTheBandCount()
{
  // This column hides the file's 40 x 30 canvas constant inside the test, so canvas here means the
  // size from the data row.
  QFETCH(QSize, canvas);
  QFETCH(double, endScale);
  QFETCH(double, angle);
  QFETCH(bool, scrubbing);

  NoisyPanel panel(canvas);
  panel.sketch->getCamera()->setEndScale(endScale);
  panel.sketch->getCamera()->setEndAngle(angle);
  const QSize output(1360, 1024);
  for (int frame : {9, 23}) {
    const QTransform camera = panel.sketch->getCameraMatrixAt(frame, output);
    // Holds the picture made with the first thread count, which the later ones are compared with.
    // It starts null for every frame, and the list below must keep 1 in front, since the failure
    // message calls the reference the one-thread result.
    QImage first;
    for (int threads : {1, 2, 4, 16, 32}) {
      TThreadPools::bands()->setMaxThreadCount(threads);
      QImage banded(output, QImage::Format_ARGB32_Premultiplied);
      banded.fill(QColor(20, 40, 60));
      panel.sketch->renderFrameInto(banded, camera, frame, false, nullptr,
                                    scrubbing ? Sketch::FrameQuality::Scrub : Sketch::FrameQuality::Full);
      if (first.isNull()) {
        first = banded;
        // Scrubbing samples more coarsely than paintFrame does, so there the thread counts are
        // compared among themselves and not with a single painter.
        if (scrubbing)
          continue;
        // In full quality the frame is also the one painted with one painter.
        QImage one(output, QImage::Format_ARGB32_Premultiplied);
        one.fill(QColor(20, 40, 60));
        QPainter painter(&one);
        painter.setWorldTransform(camera);
        panel.sketch->paintFrame(painter, frame, false, nullptr);
        painter.end();
        QVERIFY2(one == first, qPrintable(QStringLiteral("frame %1").arg(frame)));
        continue;
      }
      // Compares pixel by pixel instead of with ==, so that a failure names the first differing
      // position and both values. Reading the rows as QRgb is valid because the format has 32 bits
      // per pixel, and constScanLine does not detach the image.
      for (int y = 0; y < output.height(); ++y) {
        const auto *expected = reinterpret_cast<const QRgb *>(first.constScanLine(y));
        const auto *painted = reinterpret_cast<const QRgb *>(banded.constScanLine(y));
        for (int x = 0; x < output.width(); ++x)
          if (expected[x] != painted[x])
            QFAIL(qPrintable(QStringLiteral("frame %1, %2 threads: pixel (%3, %4) is %5, one thread gives %6")
                                 .arg(frame)
                                 .arg(threads)
                                 .arg(x)
                                 .arg(y)
                                 .arg(painted[x], 8, 16, QLatin1Char('0'))
                                 .arg(expected[x], 8, 16, QLatin1Char('0'))));
      }
    }
  }
}

void TestRender::scrubbingFramesTheSameDrawing_data()
{
  QTest::addColumn<QSize>("output");
  QTest::addColumn<double>("angle");
  QTest::addColumn<double>("cameraEndScale");

  // A view 640 pixels wide or more with a picture drawn rotated is sampled at half its resolution; a camera that
  // draws back shows the output's own pixels beyond the canvas.
  QTest::newRow("small view") << QSize(80, 60) << 0.0 << 1.0;
  QTest::newRow("small view, turned square") << QSize(80, 60) << 30.0 << 1.0;
  QTest::newRow("large view") << QSize(800, 600) << 0.0 << 1.0;
  QTest::newRow("large view, turned square") << QSize(800, 600) << 30.0 << 1.0;
  // The odd size leaves a last column and row that do not fill a 2 x 2 block.
  QTest::newRow("large view, turned square, camera beyond the canvas") << QSize(801, 601) << 30.0 << 1.6;
}

// The scrubbing mode frames the same drawing: unsmoothed, but each pixel close to the full frame's, and laid
// over what the output held where the canvas does not reach.
void TestRender::scrubbingFramesTheSameDrawing()
{
  QFETCH(QSize, output);
  QFETCH(double, angle);
  QFETCH(double, cameraEndScale);

  Board board({12});
  board.paintBackground(Qt::blue);
  Placement end = at(20, 12);
  end.angle = angle;
  // Needed after writing the angle directly, since at() built the placement without a turn.
  end.updateMatrix();
  board.addSquare(Qt::red, at(8, 8), end);
  board.sketch()->getCamera()->setEndPos(QPointF(20, 15));
  board.sketch()->getCamera()->setEndScale(cameraEndScale);
  const QTransform camera = board.sketch()->getCameraMatrixAt(6, output);
  QImage full(output, QImage::Format_ARGB32_Premultiplied);
  // Green occurs nowhere in the drawing, so it marks the pixels that the frame did not reach.
  full.fill(Qt::green);
  QImage scrub = full.copy();
  board.sketch()->renderFrameInto(full, camera, 6, false, nullptr);
  board.sketch()->renderFrameInto(scrub, camera, 6, false, nullptr, Sketch::FrameQuality::Scrub);
  QCOMPARE(scrub.size(), output);
  // Inside the moved square and on the background away from it the two agree.
  const QPoint square = camera.map(board.sketch()->getLayer(1)->getMatrixAtFrame(6, 12).map(QPointF(2, 2))).toPoint();
  COMPARE_PIXEL(scrub, square.x(), square.y(), QColor(Qt::red));
  COMPARE_PIXEL(full, square.x(), square.y(), QColor(Qt::red));
  // Canvas (2, 28) is near the lower left corner, far from the square's way from (8, 8) to around
  // (20, 12).
  const QPoint background = camera.map(QPointF(2, 28)).toPoint();
  COMPARE_PIXEL(scrub, background.x(), background.y(), QColor(Qt::blue));
  COMPARE_PIXEL(full, background.x(), background.y(), QColor(Qt::blue));
  // By frame 6 a camera heading for scale 1.6 already frames more than the canvas, so the output's
  // corner lies outside it and must keep its fill in both qualities.
  if (cameraEndScale > 1.0) {
    COMPARE_PIXEL(scrub, 0, 0, QColor(Qt::green));
    COMPARE_PIXEL(full, 0, 0, QColor(Qt::green));
  }
  // Sampled at half the resolution, every 2 x 2 block of a large view with a turned picture is one colour.
  bool blocks = true;
  // Steps from block to block and stops before an unpaired last row or column, as in the 801 x 601
  // output.
  for (int y = 0; y + 1 < output.height(); y += 2)
    for (int x = 0; x + 1 < output.width(); x += 2) {
      const QRgb p = scrub.pixel(x, y);
      blocks = blocks && scrub.pixel(x + 1, y) == p && scrub.pixel(x, y + 1) == p && scrub.pixel(x + 1, y + 1) == p;
    }
  // Checks both directions: with half sampling no block may be mixed, and without it at least one
  // must be, for instance along the square's edge. Full sampling in a row meant for half, or the
  // reverse, therefore fails.
  QCOMPARE(blocks, output.width() >= 640 && angle != 0.0);
}

// Generates the main function that runs the slots. The moc output is included after it because a
// class with Q_OBJECT defined in a source file needs its generated code in the same translation
// unit, after the class definition.
QTEST_MAIN(TestRender)
#include "tst_render.moc"
