/*
 * Plays mouse gestures on a canvas with the selection tool and checks what they leave behind: the
 * outline, the transform, the layer's pixels, the cursor and the undo stack. Before each test the
 * layer is filled with a known pattern and the undo stack is emptied, so steps are counted from
 * zero and a pixel's colour tells where it came from. Most tests begin with the same rectangle,
 * then drag one of its handles or press elsewhere. Dragging lifts the pixels off the layer and
 * they float until a tool, panel or layer switch or a press outside confirms them.
 */
#include "sketchareafixture.h"

#include "fakemainwindow.h"
#include "layerselection.h"
#include "selectionhandle.h"
#include "selectiontool.h"
#include "toolcursor.h"
#include "undoroundtrip.h"

#include <cmath>

// The selection tool on a 640 x 480 canvas shown at its natural size (widget and sketch points coincide), acting
// as the active main window. The drawing layer is covered with a pattern in which every pixel differs from its
// neighbours, so that every moved or restored pixel can be told apart.
class TestSelectionTool : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();
  void rectangleOutline_data();
  void rectangleOutline();
  void freehandOutline();
  void polylineOutline();
  void modeChangeDropsTheUnfinishedPolyline();
  void pressOutsideDropsTheSelection();
  void ctrlAddsAnOutline();
  void gestureSwitchAndUndoRestoreEveryPixel_data();
  void gestureSwitchAndUndoRestoreEveryPixel();
  void transformHandles_data();
  void transformHandles();
  void shiftCornerKeepsTheAspectOfThePress();
  void centreHandleSnapsAndIsOneStep();
  void degenerateStepsLeaveTheSelectionUnchanged_data();
  void degenerateStepsLeaveTheSelectionUnchanged();
  void handleSquaresFollowZoom();
  void pressOutsideConfirmsFloatingPixels();
  void hiddenOrLockedLayerStartsNothing_data();
  void hiddenOrLockedLayerStartsNothing();

private:
  // Looks the tool up by name, so it is found even while another tool is current, as after a
  // switch to Pencil.
  SelectionTool *tool() const
  {
    return static_cast<SelectionTool *>(TApp::instance()->getToolHandle()->getTool("Selection"));
  }
  PixmapSelection *selection() const { return tool()->getSelection(); }
  StoryBoard *storyBoard() const { return TApp::instance()->getStoryBoardHandle()->getStoryBoard(); }
  // Selects the rectangle from (100, 100) to (199, 149).
  void selectRectangle();
  // Hands the mode to the tool as an edited property. Setting the mode it already has still counts
  // as a change and drops an unfinished outline.
  void setMode(const char *mode) { tool()->propertyEdited(QString::fromLatin1(mode)); }
  // Hover, press, one move and release.
  void dragWith(const QPointF &from, const QPointF &to, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  // Opaque, and different from each neighbour, but smooth enough that a smoothed transform keeps it near.
  static QRgb pattern(int x, int y) { return qRgb((x * 3) % 256, (y * 5) % 256, ((x + y) * 2) % 256); }
  // Equal up to the blending of a smoothed transform.
  static bool near(QRgb a, QRgb b)
  {
    // Colours may be off by 4 in each channel, alpha not at all. A pixel two columns away differs
    // by at least 6 in red and one a row away by at least 5 in green, so a result shifted that far
    // fails.
    return qAbs(qRed(a) - qRed(b)) <= 4 && qAbs(qGreen(a) - qGreen(b)) <= 4 && qAbs(qBlue(a) - qBlue(b)) <= 4 &&
           qAlpha(a) == qAlpha(b);
  }
  // The position is one in the layer's own image; after a confirm the tests call expandToCanvas()
  // before they read here.
  QRgb layerPixel(int x, int y) const { return f.layer->getImage().pixel(x, y); }

  SketchAreaFixture f;
  // The application gets its address once, in initTestCase(). Its widget is the canvas of the
  // running test and null between tests.
  FakeMainWindow m_mainWindow;
};

void TestSelectionTool::initTestCase()
{
  f.setUpApp();
  TApp::instance()->setMainWindow(&m_mainWindow);
}

void TestSelectionTool::init()
{
  f.setUpCanvas();
  // The fake main window must know the canvas before the check below, which needs both this widget
  // and a window that is really active.
  m_mainWindow.widget = f.area.get();
  QApplication::setActiveWindow(f.area.get());
  QVERIFY(QTest::qWaitForWindowActive(f.area.get()));
  QVERIFY(TApp::instance()->isMainWindowActive());
  QImage pixels(640, 480, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < pixels.height(); ++y)
    for (int x = 0; x < pixels.width(); ++x)
      pixels.setPixel(x, y, pattern(x, y));
  f.layer->setRaster(pixels);
  storyBoard()->renumberScenes();
  SketchAreaFixture::setTool("Selection");
  setMode("rectangular");
  f.enter();
  // Comes last, so that nothing done while setting up counts as a step in the tests.
  f.undoStack.clear();
}

void TestSelectionTool::cleanup()
{
  // The tool belongs to the application and not to the canvas, so its selection and mode are put
  // back here, before the canvas is taken down, and do not reach the next test.
  selection()->selectNone(false);
  setMode("rectangular");
  SketchAreaFixture::setTool("Pencil");
  f.undoStack.clear();
  m_mainWindow.widget = nullptr;
  f.tearDown();
}

// The starting point of most tests: a rectangle with its centre at (149, 124) and one step on the
// undo stack.
void TestSelectionTool::selectRectangle()
{
  f.drag({QPointF(100, 100), QPointF(150, 120), QPointF(199, 149)});
  // Both end points belong to the selection: 199 - 100 + 1 = 100 wide and 149 - 100 + 1 = 50 high.
  QCOMPARE(selection()->getBoundingRect(), QRect(100, 100, 100, 50));
}

void TestSelectionTool::dragWith(const QPointF &from, const QPointF &to, Qt::KeyboardModifiers modifiers)
{
  // The hover lets the tool find the handle under the pointer before the press. The modifiers come
  // with the press and stay until the release.
  f.hover(from);
  f.mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
  f.mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, modifiers);
  f.mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, modifiers);
}

void TestSelectionTool::rectangleOutline_data()
{
  QTest::addColumn<QPointF>("to");
  QTest::addColumn<QRect>("rect");
  QTest::addColumn<QPointF>("centre");
  // The pixels under press and release both count, so 100 to 150 is 51 wide. The centre is the
  // middle of the first and last pixel: (100 + 150) / 2 = 125.
  QTest::newRow("drag") << QPointF(150, 130) << QRect(100, 100, 51, 31) << QPointF(125, 115);
  QTest::newRow("drag up and left") << QPointF(60, 80) << QRect(60, 80, 41, 21) << QPointF(80, 90);
  // The centre is a whole pixel, rounded down: (100 + 101) / 2 gives 100.
  QTest::newRow("one pixel sideways") << QPointF(101, 100) << QRect(100, 100, 2, 1) << QPointF(100, 100);
  // A press and release on one point selects nothing and leaves no undo step.
  QTest::newRow("click") << QPointF(100, 100) << QRect() << QPointF();
}

void TestSelectionTool::rectangleOutline()
{
  QFETCH(QPointF, to);
  QFETCH(QRect, rect);
  QFETCH(QPointF, centre);
  f.drag({QPointF(100, 100), (QPointF(100, 100) + to) / 2, to});
  QCOMPARE(selection()->getBoundingRect(), rect);
  QCOMPARE(selection()->getCentre(), centre);
  QVERIFY(!tool()->isDrawing());
  QVERIFY(!tool()->getRubberBand().isValid());
  QCOMPARE(f.undoStack.count(), rect.isNull() ? 0 : 1);
  if (rect.isNull())
    return;
  // The cast gives both sides the same pointer type, which QCOMPARE needs.
  QCOMPARE(TApp::instance()->getSelectionHandle()->getSelection(), static_cast<Selection *>(selection()));
  // Selecting is a step of its own, without touching a pixel.
  const QString pixels = UndoCheck::pixelDigest(f.layer);
  f.undoStack.undo();
  QVERIFY(selection()->isEmpty());
  f.undoStack.redo();
  QCOMPARE(selection()->getBoundingRect(), rect);
  QCOMPARE(UndoCheck::pixelDigest(f.layer), pixels);
}

void TestSelectionTool::freehandOutline()
{
  setMode("freehand");
  f.drag({QPointF(100, 100), QPointF(200, 110), QPointF(180, 200), QPointF(110, 190)});
  QCOMPARE(selection()->getPaths().size(), 1);
  const QPainterPath path = selection()->getPaths().first();
  // The lasso is closed at its press point and passes through every point of the drag.
  QCOMPARE(path.boundingRect(), QRectF(100, 100, 100, 100));
  QCOMPARE(path.elementAt(0).x, 100.0);
  QCOMPARE(QPointF(path.elementAt(path.elementCount() - 1)), QPointF(100, 100));
  QVERIFY(path.contains(QPointF(150, 150)));
  // This point is inside the bounding rectangle but outside the lasso: at y 190 the edge from
  // (200, 110) to (180, 200) is at about x 182.
  QVERIFY(!path.contains(QPointF(195, 190)));
  QVERIFY(tool()->getPath().isEmpty());
  // A lasso without an area selects nothing.
  f.undoStack.clear();
  // The first lasso is dropped, so that an empty selection afterwards can be laid to the second
  // drag.
  selection()->selectNone(false);
  f.drag({QPointF(300, 300), QPointF(300, 300)});
  QVERIFY(selection()->isEmpty());
}

void TestSelectionTool::polylineOutline()
{
  setMode("polyline");
  const QList<QPointF> corners = {QPointF(100, 100), QPointF(200, 100), QPointF(150, 180)};
  for (const QPointF &corner : corners) {
    f.hover(corner);
    f.mouse(QEvent::MouseButtonPress, corner, Qt::LeftButton, Qt::LeftButton);
    f.mouse(QEvent::MouseButtonRelease, corner, Qt::LeftButton, Qt::NoButton);
    // Clicks just collect corners; there is no selection until the double click.
    QVERIFY(selection()->isEmpty());
  }
  // The preview segment follows the pointer.
  f.hover(QPointF(120, 170));
  QCOMPARE(tool()->getPath().currentPosition(), QPointF(120, 170));
  f.mouse(QEvent::MouseButtonDblClick, QPointF(150, 180), Qt::LeftButton, Qt::LeftButton);
  QCOMPARE(selection()->getPaths().size(), 1);
  const QPainterPath path = selection()->getPaths().first();
  // A polyline is measured as a path from corner to corner, without the extra pixel a dragged
  // rectangle has: 180 - 100 = 80 high.
  QCOMPARE(path.boundingRect(), QRectF(100, 100, 100, 80));
  QVERIFY(path.contains(QPointF(150, 120)));
  // Within the bounding rectangle but left of the triangle, whose edge at y 170 is at about x 144.
  QVERIFY(!path.contains(QPointF(110, 170)));
  QCOMPARE(tool()->getPath().elementCount(), 0);
  QVERIFY(!tool()->isDrawing());
}

void TestSelectionTool::modeChangeDropsTheUnfinishedPolyline()
{
  setMode("polyline");
  f.drag({QPointF(100, 100)});
  f.drag({QPointF(200, 100)});
  // One element for the starting point and one for the line to the second corner.
  QCOMPARE(tool()->getPath().elementCount(), 2);
  setMode("polyline");
  QCOMPARE(tool()->getPath().elementCount(), 0);
  // The next press starts afresh: a double click after two new corners closes only those.
  f.drag({QPointF(300, 300)});
  f.drag({QPointF(350, 300)});
  f.drag({QPointF(350, 350)});
  f.mouse(QEvent::MouseButtonDblClick, QPointF(350, 350), Qt::LeftButton, Qt::LeftButton);
  // Were the dropped corners still there, the rectangle would begin at (100, 100). From 300 to 350
  // it is 50 wide, as the outline is a path.
  QCOMPARE(selection()->getBoundingRect(), QRect(300, 300, 50, 50));
}

void TestSelectionTool::pressOutsideDropsTheSelection()
{
  selectRectangle();
  f.undoStack.clear();
  f.drag({QPointF(400, 400)});
  QVERIFY(selection()->isEmpty());
  // Dropping a selection this way is not a step of its own.
  QCOMPARE(f.undoStack.count(), 0);
  // The next press starts a new outline.
  f.drag({QPointF(300, 300), QPointF(320, 310)});
  QCOMPARE(selection()->getBoundingRect(), QRect(300, 300, 21, 11));
}

void TestSelectionTool::ctrlAddsAnOutline()
{
  selectRectangle();
  // The press is outside the selection, where without Ctrl it would drop it.
  f.mouse(QEvent::MouseButtonPress, QPointF(300, 300), Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
  f.mouse(QEvent::MouseMove, QPointF(320, 310), Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
  f.mouse(QEvent::MouseButtonRelease, QPointF(320, 310), Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
  QCOMPARE(selection()->getPaths().size(), 2);
  // The rectangle spans both outlines, from 100 to 320 and from 100 to 310, and the centre moves
  // to the middle of it.
  QCOMPARE(selection()->getBoundingRect(), QRect(100, 100, 221, 211));
  QCOMPARE(selection()->getCentre(), QPointF(210, 205));
}

// Each row names a gesture, the way it is confirmed, and a canvas pixel with the pattern pixel
// expected there. The turn is worked out from pixel middles: (101.5, 100.5) lies (-47.5, -23.5)
// from the centre, a quarter turn makes that (23.5, -47.5), and the result (172.5, 76.5) is in
// pixel (172, 76).
void TestSelectionTool::gestureSwitchAndUndoRestoreEveryPixel_data()
{
  QTest::addColumn<QPointF>("from");
  QTest::addColumn<QPointF>("to");
  QTest::addColumn<QString>("confirm");
  QTest::addColumn<QPoint>("landed");
  QTest::addColumn<QPoint>("source");
  // A move by (40, 20): the pixel from (120, 110) lands at (160, 130).
  QTest::newRow("move, tool switch") << QPointF(120, 110) << QPointF(160, 130) << QStringLiteral("tool")
                                     << QPoint(160, 130) << QPoint(120, 110);
  QTest::newRow("move, panel switch") << QPointF(120, 110) << QPointF(160, 130) << QStringLiteral("panel")
                                      << QPoint(160, 130) << QPoint(120, 110);
  QTest::newRow("move, layer switch") << QPointF(120, 110) << QPointF(160, 130) << QStringLiteral("layer")
                                      << QPoint(160, 130) << QPoint(120, 110);
  QTest::newRow("move, press outside") << QPointF(120, 110) << QPointF(160, 130) << QStringLiteral("outside")
                                       << QPoint(160, 130) << QPoint(120, 110);
  // The right side dragged from x 200 to 300: the width doubles about the left edge.
  QTest::newRow("side scale, tool switch")
      << QPointF(200, 125) << QPointF(300, 125) << QStringLiteral("tool") << QPoint(102, 120) << QPoint(101, 120);
  // A quarter turn clockwise about the centre (149, 124).
  QTest::newRow("rotate, tool switch") << QPointF(149, 80) << QPointF(193, 124) << QStringLiteral("tool")
                                       << QPoint(172, 76) << QPoint(101, 100);
}

void TestSelectionTool::gestureSwitchAndUndoRestoreEveryPixel()
{
  QFETCH(QPointF, from);
  QFETCH(QPointF, to);
  QFETCH(QString, confirm);
  QFETCH(QPoint, landed);
  QFETCH(QPoint, source);
  // Added for all rows, though one row switches to it, and before the first snapshot, so that the
  // snapshots hold the same panels.
  auto *second = new Halvern::Panel(f.panel->getScene(), true);
  storyBoard()->rebuildPanelIndex();
  // Taken before the selection is made, as the undo loop below goes back beyond that step too.
  const QStringList before = UndoCheck::snapshot(*storyBoard());

  selectRectangle();
  dragWith(from, to);
  QVERIFY(selection()->isFloating());
  // Step 0 is the outline. The drag has added two more, one at 1 and the transform at 2.
  QCOMPARE(f.undoStack.text(1), QStringLiteral("Selection"));
  QCOMPARE(f.undoStack.text(2), QStringLiteral("Transform"));
  // The lifted pixels left the layer.
  QCOMPARE(qAlpha(layerPixel(150, 120)), 0);

  if (confirm == QLatin1String("tool")) {
    SketchAreaFixture::setTool("Pencil");
  } else if (confirm == QLatin1String("panel")) {
    TApp::instance()->getPanelHandle()->setPanel(second);
  } else if (confirm == QLatin1String("layer")) {
    // As the layer tabs do: the layer clicked becomes current and the layer selection takes over.
    f.sketch->setCurrentLayerIndex(0);
    LayerSelection *layers = TApp::instance()->getLayerSelection();
    layers->setSketch(f.sketch);
    layers->makeCurrent();
  } else {
    // Far from the moved rectangle, so the press hits none of its handles.
    f.drag({QPointF(600, 450)});
  }
  // The outline, the two steps of the drag and the confirm; each way of confirming adds exactly
  // one.
  QCOMPARE(f.undoStack.count(), 4);
  QCOMPARE(f.undoStack.undoText(), QStringLiteral("Confirm Transform"));
  QVERIFY(selection()->isEmpty());
  f.layer->expandToCanvas();
  QVERIFY2(near(layerPixel(landed.x(), landed.y()), pattern(source.x(), source.y())),
           qPrintable(QColor(layerPixel(landed.x(), landed.y())).name()));
  const QStringList after = UndoCheck::snapshot(*storyBoard());

  // Every step undone gives back the layer bit for bit; every step redone, the confirmed result.
  while (f.undoStack.canUndo())
    f.undoStack.undo();
  QVERIFY2(UndoCheck::snapshot(*storyBoard()) == before,
           qPrintable(UndoCheck::difference(before, UndoCheck::snapshot(*storyBoard()))));
  while (f.undoStack.canRedo())
    f.undoStack.redo();
  QVERIFY2(UndoCheck::snapshot(*storyBoard()) == after,
           qPrintable(UndoCheck::difference(after, UndoCheck::snapshot(*storyBoard()))));
}

void TestSelectionTool::transformHandles_data()
{
  QTest::addColumn<QPointF>("from");
  QTest::addColumn<QPointF>("to");
  QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
  // Handles and cursors are stored as int, so that they compare with what the tool returns.
  QTest::addColumn<int>("handle");
  QTest::addColumn<int>("cursor");
  QTest::addColumn<QPointF>("topLeft");
  QTest::addColumn<QPointF>("bottomRight");
  // The selection runs from (100, 100) to (199, 149); its centre is (149, 124). Each row gives where its
  // corners (100, 100) and (199, 149) go.
  QTest::newRow("move") << QPointF(120, 110) << QPointF(160, 130) << Qt::KeyboardModifiers() << int(MoveTransformHandle)
                        << int(ToolCursorId::Move) << QPointF(140, 120) << QPointF(239, 169);
  // The opposite corner stays put: (298 - 100) / (199 - 100) = 2 across and 98 / 49 = 2 down.
  QTest::newRow("bottom-right corner") << QPointF(199, 149) << QPointF(298, 198) << Qt::KeyboardModifiers()
                                       << int(BottomRightTransformHandle) << int(ToolCursorId::RotateScale)
                                       << QPointF(100, 100) << QPointF(298, 198);
  // Here the bottom-right corner is the fixed one, and the selection shrinks to 49/99 of its width
  // and 24/49 of its height.
  QTest::newRow("top-left corner") << QPointF(100, 100) << QPointF(150, 125) << Qt::KeyboardModifiers()
                                   << int(TopLeftTransformHandle) << int(ToolCursorId::RotateScale) << QPointF(150, 125)
                                   << QPointF(199, 149);
  // The factor is (300 - 100) / (200 - 100) = 2, so x 199 goes to 100 + 99 * 2 = 298. The pointer
  // also moves down by 15, which a side handle ignores: the bottom stays at 149.
  QTest::newRow("right side") << QPointF(200, 125) << QPointF(300, 140) << Qt::KeyboardModifiers()
                              << int(RightTransformHandle) << int(ToolCursorId::ScaleHorizontal) << QPointF(100, 100)
                              << QPointF(298, 149);
  // The same for the height: 98 / 49 = 2, with the sideways movement ignored.
  QTest::newRow("bottom side") << QPointF(150, 149) << QPointF(160, 198) << Qt::KeyboardModifiers()
                               << int(BottomTransformHandle) << int(ToolCursorId::ScaleVertical) << QPointF(100, 100)
                               << QPointF(199, 198);
  // With Alt the distances are taken from the centre: 102 / 51 = 2, so the left edge, 49 away,
  // goes to 149 - 98 = 51 and the right one to 149 + 100 = 249.
  QTest::newRow("right side, Alt about the centre")
      << QPointF(200, 125) << QPointF(251, 125) << Qt::KeyboardModifiers(Qt::AltModifier) << int(RightTransformHandle)
      << int(ToolCursorId::ScaleHorizontal) << QPointF(51, 100) << QPointF(249, 149);
  // From straight above the centre to straight right of it, a quarter turn clockwise: the offset
  // (-49, -24) of the first corner becomes (24, -49), which is (173, 75).
  QTest::newRow("rotate ring") << QPointF(149, 80) << QPointF(193, 124) << Qt::KeyboardModifiers()
                               << int(RotateTransformHandle) << int(ToolCursorId::Rotate) << QPointF(173, 75)
                               << QPointF(124, 174);
}

void TestSelectionTool::transformHandles()
{
  QFETCH(QPointF, from);
  QFETCH(QPointF, to);
  QFETCH(Qt::KeyboardModifiers, modifiers);
  QFETCH(int, handle);
  QFETCH(int, cursor);
  QFETCH(QPointF, topLeft);
  QFETCH(QPointF, bottomRight);
  selectRectangle();
  // Handle and cursor are already settled by hovering, before a button is pressed.
  f.hover(from);
  QCOMPARE(tool()->getHoveredHandle(), handle);
  QCOMPARE(tool()->cursorId(), cursor);
  dragWith(from, to, modifiers);
  const QTransform transform = selection()->getTransform();
  // Compares points and hides the member of the same name, which compares colours. The small
  // tolerance allows for rounding in the rotation.
  auto near = [](const QPointF &a, const QPointF &b) { return QLineF(a, b).length() < 1e-6; };
  QVERIFY2(near(transform.map(QPointF(100, 100)), topLeft),
           qPrintable(UndoCheck::pointText(transform.map(QPointF(100, 100)))));
  QVERIFY2(near(transform.map(QPointF(199, 149)), bottomRight),
           qPrintable(UndoCheck::pointText(transform.map(QPointF(199, 149)))));
  // The transform is one step: undo puts the floating pixels back in place, redo transforms them again.
  QCOMPARE(f.undoStack.undoText(), QStringLiteral("Transform"));
  f.undoStack.undo();
  QVERIFY(selection()->getTransform().isIdentity());
  f.undoStack.redo();
  // Compared exactly, as redo has to bring back the very same matrix.
  QCOMPARE(selection()->getTransform(), transform);
}

void TestSelectionTool::shiftCornerKeepsTheAspectOfThePress()
{
  selectRectangle();
  f.hover(QPointF(199, 149));
  f.mouse(QEvent::MouseButtonPress, QPointF(199, 149), Qt::LeftButton, Qt::LeftButton);
  // Without Shift the height follows the pointer on its own...
  f.mouse(QEvent::MouseMove, QPointF(298, 173), Qt::NoButton, Qt::LeftButton);
  // The pointer gives a factor of 2 across but 73 / 49, about 1.49, down. The box becomes 200 by
  // about 74.5, a ratio near 2.7 instead of 2.
  QRectF box = selection()->getTransform().mapRect(QRectF(100, 100, 100, 50));
  QVERIFY(qAbs(box.width() / box.height() - 2.0) > 0.5);
  // ...with Shift the selection gets back the 2:1 it had at the press.
  f.mouse(QEvent::MouseMove, QPointF(248, 173), Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
  // The transform holds the whole change since the press, so it is again applied to the original
  // rectangle and not to the last box.
  box = selection()->getTransform().mapRect(QRectF(100, 100, 100, 50));
  QVERIFY2(qAbs(box.width() / box.height() - 2.0) < 0.05, qPrintable(QString::number(box.width() / box.height())));
  f.mouse(QEvent::MouseButtonRelease, QPointF(248, 173), Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
  QCOMPARE(f.undoStack.undoText(), QStringLiteral("Transform"));
}

void TestSelectionTool::centreHandleSnapsAndIsOneStep()
{
  selectRectangle();
  f.undoStack.clear();
  f.hover(QPointF(149, 124));
  QCOMPARE(tool()->getHoveredHandle(), int(CentreTransformHandle));
  // Dragged 6 + 3 away the centre snaps back to the middle; further it follows.
  f.drag({QPointF(149, 124), QPointF(155, 127)});
  QCOMPARE(selection()->getCentre(), QPointF(149, 124));
  // The pointer was left at (155, 127), so it has to return to the centre to pick up the handle
  // again.
  f.hover(QPointF(149, 124));
  f.drag({QPointF(149, 124), QPointF(170, 140)});
  QCOMPARE(selection()->getCentre(), QPointF(170, 140));
  // Neither press lifted a pixel; the second drag is one "Move Selection Center" step.
  QVERIFY(!selection()->isFloating());
  QCOMPARE(f.undoStack.undoText(), QStringLiteral("Move Selection Center"));
  f.undoStack.undo();
  // One undo is enough to return to the middle, however far the centre was dragged.
  QCOMPARE(selection()->getCentre(), QPointF(149, 124));
  f.undoStack.redo();
  QCOMPARE(selection()->getCentre(), QPointF(170, 140));
}

void TestSelectionTool::degenerateStepsLeaveTheSelectionUnchanged_data()
{
  QTest::addColumn<QPointF>("from");
  QTest::addColumn<QPointF>("to");
  // The bottom-right corner pulled onto the left edge: a horizontal factor of 0.
  QTest::newRow("squeezed to no width") << QPointF(199, 149) << QPointF(100, 198);
  // The right side pulled onto the left edge.
  QTest::newRow("side onto its anchor") << QPointF(200, 125) << QPointF(100, 125);
  // The ring dragged onto the centre: no direction to turn to.
  QTest::newRow("turn onto the centre") << QPointF(149, 80) << QPointF(149, 124);
}

void TestSelectionTool::degenerateStepsLeaveTheSelectionUnchanged()
{
  QFETCH(QPointF, from);
  QFETCH(QPointF, to);
  selectRectangle();
  f.hover(from);
  f.mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  f.mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  f.mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  // The pixels are lifted even though the step is refused; they float with an unchanged transform.
  QVERIFY(selection()->isFloating());
  QVERIFY(selection()->getTransform().isIdentity());
  // The switch of tools confirms the floating pixels, which puts them back into the layer.
  SketchAreaFixture::setTool("Pencil");
  // Confirmed where they were: the layer is as it was, with no pixel that is not a number.
  f.layer->expandToCanvas();
  // Compared exactly and not with near(): with no transform the pixels must come back unblended.
  // One of the two lies well inside the selection, the other at its corner.
  QCOMPARE(layerPixel(150, 120), pattern(150, 120));
  QCOMPARE(layerPixel(100, 100), pattern(100, 100));
}

void TestSelectionTool::handleSquaresFollowZoom()
{
  selectRectangle();
  f.area->update();
  QTest::qWait(1);
  // repaint() draws at once, so the squares read next are those of a paint at the current zoom.
  f.area->repaint();
  const QRectF atOne = tool()->getHandleRects().value(TopLeftTransformHandle);
  QCOMPARE(atOne, QRectF(100, 100, 6, 6));
  f.area->zoom(QPointF(0, 0), 2.0);
  f.area->repaint();
  // 6 screen pixels are 3 sketch units at zoom 2.
  QCOMPARE(tool()->getHandleRects().value(TopLeftTransformHandle), QRectF(100, 100, 3, 3));
  // This square is centred on its point: 149 - 1.5 = 147.5 and 124 - 1.5 = 122.5. The corner's
  // square begins at the corner instead.
  QCOMPARE(tool()->getHandleRects().value(CentreTransformHandle), QRectF(147.5, 122.5, 3, 3));
  // The ring lies 12 to 30 screen pixels outside the frame: 6 to 15 units.
  QCOMPARE(tool()->handleAt(QPointF(149, 93)), int(RotateTransformHandle));
  // The top edge is at y 100, so this point is 14 units or 28 screen pixels above it, just within
  // the ring.
  QCOMPARE(tool()->handleAt(QPointF(149, 86)), int(RotateTransformHandle));
  // 16 units are 32 screen pixels, beyond the ring; the 5 units of the next point are 10, too
  // close to the frame.
  QCOMPARE(tool()->handleAt(QPointF(149, 84)), int(NoTransformHandle));
  QCOMPARE(tool()->handleAt(QPointF(149, 95)), int(NoTransformHandle));
}

void TestSelectionTool::pressOutsideConfirmsFloatingPixels()
{
  selectRectangle();
  dragWith(QPointF(120, 110), QPointF(160, 130));
  // A click well away from the moved rectangle, which now runs from (140, 120) to (239, 169).
  f.drag({QPointF(500, 400)});
  QCOMPARE(f.undoStack.undoText(), QStringLiteral("Confirm Transform"));
  QVERIFY(selection()->isEmpty());
  // Nothing new starts with that press: the next one does.
  QVERIFY(!tool()->isDrawing());
}

void TestSelectionTool::hiddenOrLockedLayerStartsNothing_data()
{
  QTest::addColumn<bool>("locked");
  QTest::addColumn<int>("cursor");
  QTest::newRow("hidden") << false << int(ToolCursorId::NoDrawVisibility);
  QTest::newRow("locked") << true << int(ToolCursorId::NoDrawLock);
}

void TestSelectionTool::hiddenOrLockedLayerStartsNothing()
{
  QFETCH(bool, locked);
  QFETCH(int, cursor);
  (locked ? f.layer->locked : f.layer->hidden) = true;
  // The flag is set directly on the layer before this, so it belongs to the state the drag has to
  // leave unchanged.
  VERIFY_NO_CHANGE(f.undoStack, *storyBoard(), [&] { f.drag({QPointF(100, 100), QPointF(150, 130)}); });
  QVERIFY(selection()->isEmpty());
  f.hover(QPointF(50, 50));
  // The cursor tells the two cases apart, although both refuse the drag alike.
  QCOMPARE(tool()->cursorId(), cursor);
}

QTEST_MAIN(TestSelectionTool)
#include "tst_selectiontool.moc"
