/*
 * Drives the edit tool with mouse events and checks the start and end placements that the layer
 * ends up with. Before each test, init rebuilds the canvas in the shared fixture, paints the
 * square, picks the tool and enters the canvas, which crops the layer; cleanup resets the tool
 * before the canvas goes. A typical test hovers to find a handle, drags, and compares placements,
 * matrices or rendered pixels, with an undo macro wrapped around the drag. The layer starts out
 * still, and animate moves its end placement away for the tests that need motion.
 */
#include "sketchareafixture.h"

#include "edittool.h"
#include "layerselection.h"
#include "panelselection.h"
#include "selectionhandle.h"
#include "toolcursor.h"
#include "undoroundtrip.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

// The edit tool on a 640 x 480 canvas shown at its natural size (widget and sketch points coincide), with a
// 100 x 100 red square from (200, 150) to (299, 249) on the drawing layer; driven with the mouse as a user moves,
// scales and rotates the layer and bends its motion path.
class TestEditTool : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();
  void enteringCropsTheLayerToItsSquare();
  void moveDrag_data();
  void moveDrag();
  void clickInsideRecordsNothing();
  void scaleHandles_data();
  void scaleHandles();
  void rotateHandle();
  void pathHandleBendsTheMotion_data();
  void pathHandleBendsTheMotion();
  void motionShowsAtIntermediateFrames();
  void degenerateScaleLeavesLayerUnchanged_data();
  void degenerateScaleLeavesLayerUnchanged();
  void rightAngleRoundingLeavesAngleDefined();
  void unusableLayerStartsNothing_data();
  void unusableLayerStartsNothing();
  void handlesAndCursorsFollowZoom_data();
  void handlesAndCursorsFollowZoom();
  void startAndEndChooseThePlacement();

private:
  // The cast is unchecked, so the tool registered as Edit has to be an EditTool.
  EditTool *tool() const { return static_cast<EditTool *>(TApp::instance()->getToolHandle()->getTool("Edit")); }
  StoryBoard *storyBoard() const { return TApp::instance()->getStoryBoardHandle()->getStoryBoard(); }
  // Moves the end placement by a delta with the tool, leaving the start placement current again.
  void animate(const QPointF &delta);
  void setZoom(double factor);

  // Shared by the tests: initTestCase sets up the application once, while init and cleanup build
  // and drop the canvas around each test.
  SketchAreaFixture f;
};

void TestEditTool::initTestCase()
{
  f.setUpApp();
}

void TestEditTool::init()
{
  f.setUpCanvas();
  QImage pixels = f.layer->getImage();
  // Painting detaches this copy from the layer's image, so the layer changes only with setRaster.
  // The temporary painter ends with the statement, before the image is handed on.
  QPainter(&pixels).fillRect(QRect(200, 150, 100, 100), Qt::red);
  f.layer->setRaster(pixels);
  storyBoard()->renumberScenes();
  SketchAreaFixture::setTool("Edit");
  // Must come after the raster and the tool are set, because entering with the edit tool is what
  // crops the layer to the square.
  f.enter();
  // Drops whatever the setup recorded, so that tests can count steps from zero.
  f.undoStack.clear();
}

void TestEditTool::cleanup()
{
  // The tool belongs to the application and outlasts the test, so it goes back to the start
  // placement while the test's panel and layer still exist.
  tool()->propertyEdited(QStringLiteral("start"));
  SketchAreaFixture::setTool("Pencil");
  f.tearDown();
}

// The press at (250, 200) is near the square's middle, clear of the corner bands and the rotate
// handle, so the drag is a plain move. It leaves a step on the undo stack, which callers clear
// before they check their own.
void TestEditTool::animate(const QPointF &delta)
{
  tool()->propertyEdited(QStringLiteral("end"));
  f.drag({QPointF(250, 200), QPointF(250, 200) + delta});
  tool()->propertyEdited(QStringLiteral("start"));
  f.enter();
}

// Afterwards widget and sketch points no longer coincide, so mouse positions have to be mapped
// through getViewMatrix.
void TestEditTool::setZoom(double factor)
{
  f.area->zoom(QPointF(0, 0), factor);
  f.enter();
}

// The entering itself happened in init. The pivot agrees with QRect::center(), which works in
// whole numbers: (200 + 299) / 2 gives 249 and (150 + 249) / 2 gives 199, not the halves in
// between.
void TestEditTool::enteringCropsTheLayerToItsSquare()
{
  QCOMPARE(f.layer->bbox, QRect(200, 150, 100, 100));
  QCOMPARE(tool()->getBBoxRect(), QRectF(200, 150, 100, 100));
  QVERIFY(!f.layer->isFullCanvas);
  // The placements turn about the square's middle without moving a pixel.
  QCOMPARE(QPointF(f.layer->startPlacement.centerX, f.layer->startPlacement.centerY), QPointF(249, 199));
  QCOMPARE(f.layer->getCurrentMatrix().map(QPointF(200, 150)), QPointF(200, 150));
}

void TestEditTool::moveDrag_data()
{
  QTest::addColumn<bool>("animated");
  QTest::addColumn<QString>("position");
  QTest::addColumn<bool>("startMoves");
  QTest::addColumn<bool>("endMoves");
  // Moving the start of a still layer carries the end along, so the layer stays still. Moving only
  // the end is what creates a motion.
  QTest::newRow("still layer, start") << false << QStringLiteral("start") << true << true;
  QTest::newRow("still layer, Ending Position") << false << QStringLiteral("end") << false << true;
  // Once the placements differ, each moves on its own.
  QTest::newRow("animated layer, start") << true << QStringLiteral("start") << true << false;
  QTest::newRow("animated layer, end") << true << QStringLiteral("end") << false << true;
}

void TestEditTool::moveDrag()
{
  QFETCH(bool, animated);
  QFETCH(QString, position);
  QFETCH(bool, startMoves);
  QFETCH(bool, endMoves);
  if (animated)
    animate(QPointF(0, 20));
  f.undoStack.clear();
  // Copied after animate, so in the animated rows the end already lies 20 units below the start
  // and the expected shifts count from there.
  const Placement start = f.layer->startPlacement;
  const Placement end = f.layer->endPlacement;
  QVERIFY(tool()->propertyEdited(position));

  // The macro leaves the edit applied on top of the stack, which the undo further down relies on.
  VERIFY_ROUND_TRIP(
      f.undoStack, *storyBoard(), QStringLiteral("Edit Layer"),
      [&] {
        // The net move is (270, 200) - (230, 170) = (40, 30). The stop on the way must not be
        // added to it.
        f.drag({QPointF(230, 170), QPointF(250, 190), QPointF(270, 200)});
      },
      [&] {
        QCOMPARE(f.layer->startPlacement.posX, start.posX + (startMoves ? 40 : 0));
        QCOMPARE(f.layer->startPlacement.posY, start.posY + (startMoves ? 30 : 0));
        QCOMPARE(f.layer->endPlacement.posX, end.posX + (endMoves ? 40 : 0));
        QCOMPARE(f.layer->endPlacement.posY, end.posY + (endMoves ? 30 : 0));
      });
  // The move is one step and undo gives back the placements bit for bit.
  f.undoStack.undo();
  QCOMPARE(f.layer->startPlacement.posX, start.posX);
  QCOMPARE(f.layer->endPlacement.posY, end.posY);
  // The current matrix belongs to the placement being edited, so the expected one depends on the
  // row.
  QCOMPARE(f.layer->getCurrentMatrix(), (position == QLatin1String("end") ? end : start).getMatrix());
  // The press made the edited layer the selected one.
  auto *layers = dynamic_cast<LayerSelection *>(TApp::instance()->getSelectionHandle()->getSelection());
  // The cast gives null when some other kind of selection is current. Index 1 is the drawing
  // layer, 0 the background.
  QVERIFY(layers);
  QVERIFY(layers->isSelected(1));
}

void TestEditTool::clickInsideRecordsNothing()
{
  VERIFY_NO_CHANGE(f.undoStack, *storyBoard(), [&] { f.drag({QPointF(230, 170), QPointF(230, 170)}); });
  // A drag that comes back to its press point records nothing either.
  VERIFY_NO_CHANGE(f.undoStack, *storyBoard(), [&] {
    f.drag({QPointF(230, 170), QPointF(260, 190), QPointF(230, 170)});
  });
}

// Each expected scale is the release's distance from the middle divided by the press's, per axis.
// For the bottom-right row that is (345 - 249) / (297 - 249) = 96 / 48 = 2 across and (271 - 199)
// / (247 - 199) = 72 / 48 = 1.5 down.
void TestEditTool::scaleHandles_data()
{
  QTest::addColumn<QPointF>("press");
  QTest::addColumn<QPointF>("release");
  QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
  QTest::addColumn<double>("scaleX");
  QTest::addColumn<double>("scaleY");
  // The square's middle is (249, 199); every corner scales symmetrically about it.
  QTest::newRow("bottom-right corner") << QPointF(297, 247) << QPointF(345, 271) << Qt::KeyboardModifiers() << 2.0
                                       << 1.5;
  QTest::newRow("top-left corner") << QPointF(201, 151) << QPointF(225, 103) << Qt::KeyboardModifiers() << 0.5 << 2.0;
  // Without Shift this would be 2 across and (175 - 199) / (151 - 199) = 0.5 down; Shift gives
  // both axes the 2.
  QTest::newRow("top-right corner, Shift")
      << QPointF(297, 151) << QPointF(345, 175) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 2.0 << 2.0;
  // The release lies on the other side of the middle: 48 / -48 = -1, which mirrors the layer.
  QTest::newRow("bottom-left across the middle")
      << QPointF(201, 247) << QPointF(297, 247) << Qt::KeyboardModifiers() << -1.0 << 1.0;
  QTest::newRow("click on a corner") << QPointF(201, 151) << QPointF(201, 151) << Qt::KeyboardModifiers() << 1.0 << 1.0;
}

void TestEditTool::scaleHandles()
{
  QFETCH(QPointF, press);
  QFETCH(QPointF, release);
  QFETCH(Qt::KeyboardModifiers, modifiers);
  QFETCH(double, scaleX);
  QFETCH(double, scaleY);
  f.hover(press);
  // Relies on the four corner handles lying next to each other in the enum, from bottom-left to
  // bottom-right.
  QVERIFY(tool()->getHoveredHandle() >= EditBottomLeftHandle && tool()->getHoveredHandle() <= EditBottomRightHandle);
  VERIFY_ROUND_TRIP(
      f.undoStack, *storyBoard(), QStringLiteral("Edit Layer"),
      [&] {
        // Sent one by one because the modifiers belong only to the last move and the release:
        // Shift has to work when it is pressed during the drag.
        f.mouse(QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
        f.mouse(QEvent::MouseMove, (press + release) / 2, Qt::NoButton, Qt::LeftButton);
        f.mouse(QEvent::MouseMove, release, Qt::NoButton, Qt::LeftButton, modifiers);
        f.mouse(QEvent::MouseButtonRelease, release, Qt::LeftButton, Qt::NoButton, modifiers);
      },
      [&] {
        // The layer is still, so both placements have to take the same scale.
        for (const Placement *p : {&f.layer->startPlacement, &f.layer->endPlacement}) {
          QCOMPARE(p->scaleX, scaleX);
          QCOMPARE(p->scaleY, scaleY);
        }
      });
}

void TestEditTool::rotateHandle()
{
  // The rotate handle sits in the middle of the right edge; a quarter turn about the square's middle.
  f.hover(QPointF(298, 199));
  QCOMPARE(tool()->getHoveredHandle(), int(EditRotateHandle));
  QCOMPARE(tool()->cursorId(), int(ToolCursorId::Rotate));
  VERIFY_ROUND_TRIP(
      f.undoStack, *storyBoard(), QStringLiteral("Edit Layer"),
      [&] {
        // The press is 49 units right of the middle and the release 49 below it, which makes
        // exactly a quarter turn.
        f.drag({QPointF(298, 199), QPointF(290, 230), QPointF(249, 248)});
      },
      [&] {
        // Clockwise on the screen is a negative angle; the square's corner (200, 150) lands at (298, 150).
        QVERIFY(qAbs(f.layer->startPlacement.angle + M_PI / 2) < 1e-9);
        QCOMPARE(f.layer->endPlacement.angle, f.layer->startPlacement.angle);
        // Relative to the middle the corner is (-49, -49). The turn takes it to (49, -49), which
        // is (298, 150) on the canvas.
        const QPointF corner = f.layer->getCurrentMatrix().map(QPointF(200, 150));
        QVERIFY(qAbs(corner.x() - 298) < 1e-9 && qAbs(corner.y() - 150) < 1e-9);
      });
}

void TestEditTool::pathHandleBendsTheMotion_data()
{
  QTest::addColumn<QPointF>("to");
  QTest::addColumn<bool>("linear");
  // The path runs from (249, 199) to (409, 199); a press at its middle (329, 199).
  QTest::newRow("bent upwards") << QPointF(329, 139) << false;
  // The release is 3 units off the straight line, inside the tolerance that keeps the path linear.
  QTest::newRow("within 8 units stays straight") << QPointF(329, 196) << true;
  QTest::newRow("click on the path") << QPointF(329, 199) << true;
}

void TestEditTool::pathHandleBendsTheMotion()
{
  QFETCH(QPointF, to);
  QFETCH(bool, linear);
  // Puts the end 160 units to the right, so that there is a path to grab. Its middle lies outside
  // the square, which ends at x = 299.
  animate(QPointF(160, 0));
  f.undoStack.clear();
  f.hover(QPointF(329, 199));
  QCOMPARE(tool()->getHoveredHandle(), int(EditPathHandle));
  QCOMPARE(tool()->cursorId(), int(ToolCursorId::SelectionDistort));
  VERIFY_ROUND_TRIP(
      f.undoStack, *storyBoard(), QStringLiteral("Move Layer Path"),
      [&] {
        f.drag({QPointF(329, 199), to});
      },
      [&] {
        QCOMPARE(f.layer->hasLinearPath, linear);
        // The quadratic path passes through the release point at its middle.
        QPainterPath path(QPointF(249, 199));
        // The middle of a quadratic curve is a quarter of each end plus half the control point.
        // For a release at (329, 139) the control point is therefore (329, 79), twice as far from
        // the line. This is checked in the straight rows too, so the control point follows the
        // release even when the path counts as linear.
        path.quadTo(f.layer->curveControlPoint, QPointF(409, 199));
        QCOMPARE(path.pointAtPercent(0.5), to);
      });
}

void TestEditTool::motionShowsAtIntermediateFrames()
{
  f.panel->setDuration(5);
  // With five frames the move has four steps, so frame 2 is halfway: 200 + 200 * 2 / 4 = 300.
  animate(QPointF(200, 0));
  QCOMPARE(f.undoStack.count(), 1);
  // Frame 0 shows the start, frame 4 the end and frame 2 the middle of the move.
  const struct
  {
    int frame;
    int left;
  } frames[] = {{0, 200}, {2, 300}, {4, 400}};
  for (const auto &expected : frames) {
    const QImage picture = f.sketch->renderFrame(expected.frame, false, false, nullptr);
    // Sampled a few pixels to either side of the expected left edge, so the check does not hang on
    // how the edge itself is drawn. Row 200 runs through the square.
    QCOMPARE(picture.pixelColor(expected.left + 2, 200), QColor(Qt::red));
    QCOMPARE(picture.pixelColor(expected.left - 3, 200), QColor(Qt::white));
  }
  const QTransform middle = f.layer->getMatrixAtFrame(2, 5);
  QCOMPARE(middle.map(QPointF(200, 150)), QPointF(300, 150));
}

// Both rows take a ratio of distances from the middle to its limits. In the first the release
// gives (249 - 249) / (297 - 249) = 0; in the second the press is the middle itself, so the
// divisor is 0.
void TestEditTool::degenerateScaleLeavesLayerUnchanged_data()
{
  QTest::addColumn<QRect>("square");
  QTest::addColumn<QPointF>("press");
  QTest::addColumn<QPointF>("release");
  // The release lies on the middle's vertical line: a horizontal scale of 0.
  QTest::newRow("squeezed to no width") << QRect(200, 150, 100, 100) << QPointF(297, 247) << QPointF(249, 260);
  // A 3 x 3 layer: the corner band covers its middle (301, 201), where the press leaves no ratio at all.
  QTest::newRow("press on the middle") << QRect(300, 200, 3, 3) << QPointF(301, 201) << QPointF(340, 240);
}

void TestEditTool::degenerateScaleLeavesLayerUnchanged()
{
  QFETCH(QRect, square);
  QFETCH(QPointF, press);
  QFETCH(QPointF, release);
  if (square != QRect(200, 150, 100, 100)) {
    // init has already cropped the layer. Expanding it first gives an image of canvas size, in
    // which the new square's canvas coordinates hold.
    f.layer->expandToCanvas();
    QImage pixels(f.layer->getImage().size(), QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size and format has undefined pixels, so it must be cleared before
    // painting.
    pixels.fill(Qt::transparent);
    QPainter(&pixels).fillRect(square, Qt::red);
    f.layer->setRaster(pixels);
    // Set together with the canvas-sized raster and before entering, so that the layer is cropped
    // afresh, now to the small square.
    f.layer->isFullCanvas = true;
    f.enter();
  }
  f.hover(press);
  QVERIFY(tool()->getHoveredHandle() >= EditBottomLeftHandle && tool()->getHoveredHandle() <= EditBottomRightHandle);
  const Placement before = f.layer->startPlacement;
  VERIFY_ROUND_TRIP(
      f.undoStack, *storyBoard(), QStringLiteral("Edit Layer"),
      [&] {
        f.drag({press, release});
      },
      [&] {
        for (const Placement *p : {&f.layer->startPlacement, &f.layer->endPlacement}) {
          // A NaN or infinite scale would spoil the matrix, and a zero would flatten the layer so
          // that no later drag could bring it back.
          QVERIFY(std::isfinite(p->scaleX) && std::isfinite(p->scaleY));
          QVERIFY(p->scaleX != 0.0 && p->scaleY != 0.0);
        }
        // Only the horizontal scale is compared, since it has no usable value in either row. In
        // the first row the vertical ratio is an ordinary 61 / 48.
        QCOMPARE(f.layer->startPlacement.scaleX, before.scaleX);
      });
  const QTransform m = f.layer->getCurrentMatrix();
  QVERIFY(m.isInvertible());
}

// Searches for a failing rounding case instead of fixing one, then performs that very drag with
// the tool.
void TestEditTool::rightAngleRoundingLeavesAngleDefined()
{
  // A layer placed off the pixel grid turns about a pivot between pixels. Among such placements and the pointer
  // positions around them, find a quarter turn whose sine rounds past 1: the arc-sine of that has no number.
  const QPointF press(298, 199);
  // Pointer positions go through the same view mapping as real events, since the last bits of the
  // numbers decide the outcome.
  const QTransform toSketch = f.area->getViewMatrix().inverted();
  const QPointF pressPoint = toSketch.map(press);
  QPointF offset;
  QPointF found;
  // A null point means nothing found yet. The pointer position (0, 0) cannot be a hit, as it is
  // nowhere near a right angle to the press.
  for (int k = 1; k < 10 && found.isNull(); ++k)
    for (int m = 1; m < 10 && found.isNull(); ++m) {
      Placement placement = f.layer->startPlacement;
      placement.posX = k / 10.0;
      placement.posY = m / 10.0;
      placement.updateMatrix();
      const QPointF pivot = placement.getMatrix().map(QPointF(249, 199));
      const QPointF u = pressPoint - pivot;
      for (int x = 0; x < 640 && found.isNull(); ++x)
        for (int y = 0; y < 480; ++y) {
          const QPointF w = toSketch.map(QPointF(x, y)) - pivot;
          // Cross product over the product of the lengths, the sine of the angle between press and
          // pointer as seen from the pivot. Exactly it never passes 1; in floating point it can by
          // a last bit. A zero length would give NaN, which fails the comparison and is skipped.
          const double sine =
              (u.x() * w.y() - u.y() * w.x()) / std::sqrt(QPointF::dotProduct(u, u) * QPointF::dotProduct(w, w));
          if (std::fabs(sine) > 1.0) {
            found = QPointF(x, y);
            offset = QPointF(k / 10.0, m / 10.0);
            // Leaves only the innermost loop; the others stop because found is no longer null.
            break;
          }
        }
    }
  // Without a hit the rest would prove nothing, so the test fails here.
  QVERIFY2(!found.isNull(), "no pointer position gives a sine past 1");
  // Both placements get the offset, which keeps the layer still, and the matrix is updated after
  // the fields it is built from.
  for (Placement *placement : {&f.layer->startPlacement, &f.layer->endPlacement}) {
    placement->posX = offset.x();
    placement->posY = offset.y();
    placement->updateMatrix();
  }
  f.enter();
  f.hover(press);
  QCOMPARE(tool()->getHoveredHandle(), int(EditRotateHandle));
  f.drag({press, found});
  QCOMPARE(f.undoStack.count(), 1);
  QVERIFY(std::isfinite(f.layer->startPlacement.angle));
  // The turn may go either way, hence the inner qAbs. Near a right angle the sine hardly changes,
  // so an error of 1e-16 in it can mean about 1e-8 in the angle; the tolerance leaves room for
  // that.
  QVERIFY(qAbs(qAbs(f.layer->startPlacement.angle) - M_PI / 2) < 1e-6);
  const QTransform m = f.layer->getCurrentMatrix();
  QVERIFY(std::isfinite(m.m11()) && std::isfinite(m.dx()));
}

void TestEditTool::unusableLayerStartsNothing_data()
{
  QTest::addColumn<QString>("state");
  QTest::newRow("hidden") << QStringLiteral("hidden");
  QTest::newRow("locked") << QStringLiteral("locked");
  QTest::newRow("background") << QStringLiteral("background");
  QTest::newRow("no current panel") << QStringLiteral("no panel");
}

void TestEditTool::unusableLayerStartsNothing()
{
  QFETCH(QString, state);
  if (state == QLatin1String("hidden"))
    f.layer->hidden = true;
  else if (state == QLatin1String("locked"))
    f.layer->locked = true;
  else if (state == QLatin1String("background"))
    f.sketch->setCurrentLayerIndex(0);
  else
    TApp::instance()->getPanelHandle()->setPanel(nullptr);
  // Makes another selection current first. A press on a usable layer would replace it with the
  // layer selection, so finding it unchanged shows that the drag was ignored.
  TApp::instance()->getPanelSelection()->makeCurrent();
  Selection *selection = TApp::instance()->getSelectionHandle()->getSelection();
  VERIFY_NO_CHANGE(f.undoStack, *storyBoard(), [&] { f.drag({QPointF(230, 170), QPointF(280, 200)}); });
  QCOMPARE(TApp::instance()->getSelectionHandle()->getSelection(), selection);
  if (state == QLatin1String("background") || state == QLatin1String("no panel"))
    QVERIFY(!tool()->propertyEdited(QStringLiteral("end")));
  // The refused request for the end must not have switched the current placement of either layer.
  QVERIFY(f.sketch->getLayer(0)->currentMatrixPos == StartMatrix && f.layer->currentMatrixPos == StartMatrix);
}

void TestEditTool::handlesAndCursorsFollowZoom_data()
{
  QTest::addColumn<double>("zoom");
  QTest::addColumn<QPointF>("sketchPoint");
  QTest::addColumn<int>("handle");
  QTest::addColumn<int>("cursor");
  // At zoom 1 a corner band reaches 6 pixels outside and 12 inside the frame; at zoom 2 it is the same on the
  // screen, so half as far in sketch units.
  QTest::newRow("1: corner band outside")
      << 1.0 << QPointF(195, 145) << int(EditTopLeftHandle) << int(ToolCursorId::RotateScale);
  QTest::newRow("1: corner band inside") << 1.0 << QPointF(211, 161) << int(EditTopLeftHandle)
                                         << int(ToolCursorId::RotateScale);
  // 13 units inside the corner, just past the band's 12, so the same place now means a move.
  QTest::newRow("1: past the band") << 1.0 << QPointF(213, 163) << int(EditMoveHandle) << int(ToolCursorId::Move);
  QTest::newRow("1: outside") << 1.0 << QPointF(193, 200) << int(NoEditHandle) << int(ToolCursorId::Brush);
  QTest::newRow("1: rotate") << 1.0 << QPointF(295, 205) << int(EditRotateHandle) << int(ToolCursorId::Rotate);
  // Opposite corners share a cursor: this one and top-right show Scale, the other two RotateScale.
  QTest::newRow("1: corner bottom-left") << 1.0 << QPointF(205, 252) << int(EditBottomLeftHandle)
                                         << int(ToolCursorId::Scale);
  QTest::newRow("1: corner top-right") << 1.0 << QPointF(302, 148) << int(EditTopRightHandle)
                                       << int(ToolCursorId::Scale);
  QTest::newRow("1: corner bottom-right")
      << 1.0 << QPointF(290, 240) << int(EditBottomRightHandle) << int(ToolCursorId::RotateScale);
  QTest::newRow("2: corner band inside") << 2.0 << QPointF(205, 155) << int(EditTopLeftHandle)
                                         << int(ToolCursorId::RotateScale);
  // At zoom 2 the band reaches 12 / 2 = 6 units inwards. The 5 units of the row above are within
  // it, 7.5 are past it.
  QTest::newRow("2: past the band") << 2.0 << QPointF(207.5, 157.5) << int(EditMoveHandle) << int(ToolCursorId::Move);
  QTest::newRow("2: outside") << 2.0 << QPointF(196.5, 200) << int(NoEditHandle) << int(ToolCursorId::Brush);
  QTest::newRow("2: rotate") << 2.0 << QPointF(297.5, 201) << int(EditRotateHandle) << int(ToolCursorId::Rotate);
}

void TestEditTool::handlesAndCursorsFollowZoom()
{
  QFETCH(double, zoom);
  QFETCH(QPointF, sketchPoint);
  QFETCH(int, handle);
  QFETCH(int, cursor);
  if (zoom != 1.0)
    setZoom(zoom);
  // handleAt takes sketch coordinates, while the hover below needs the same point in widget
  // coordinates.
  QCOMPARE(tool()->handleAt(sketchPoint), handle);
  // Hovering there shows the handle's cursor.
  f.hover(f.area->getViewMatrix().map(sketchPoint));
  QCOMPARE(tool()->getHoveredHandle(), handle);
  QCOMPARE(tool()->cursorId(), cursor);
}

void TestEditTool::startAndEndChooseThePlacement()
{
  QVERIFY(tool()->propertyEdited(QStringLiteral("end")));
  QCOMPARE(f.layer->currentMatrixPos, int(EndMatrix));
  // Choosing a placement is a matter of view and records no undo step.
  QCOMPARE(f.undoStack.count(), 0);
  // An unknown property is accepted but leaves the chosen placement alone.
  QVERIFY(tool()->propertyEdited(QStringLiteral("other")));
  QCOMPARE(f.layer->currentMatrixPos, int(EndMatrix));
  QVERIFY(tool()->propertyEdited(QStringLiteral("start")));
  QCOMPARE(f.layer->currentMatrixPos, int(StartMatrix));
}

QTEST_MAIN(TestEditTool)
#include "tst_edittool.moc"
