/*
 * Sends mouse events to the canvas and checks what they do to the camera's start and end keys, the
 * undo stack and the sketch's signals. The application is set up once, while canvas, camera and
 * labels are built anew before each test, so a test can rely on absolute pixel positions and an
 * empty undo stack. Tests that need a second key or a neighbouring panel add it straight to the
 * data, then repaint, because handles are hit-tested against what was last drawn. Edits of the
 * label options go through the tool's properties instead of the mouse.
 */
#include "sketchareafixture.h"

#include "camera.h"
#include "cameratool.h"
#include "tooloptions.h"

#include <QLineEdit>
#include <QSignalSpy>

#include <cmath>

// The camera tool on a 640 x 480 canvas shown at its natural size, with a camera key A of half the canvas in
// its middle (frame 160,120 - 480,360), driven with the mouse.
class TestCameraTool : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();
  void boxDragCreatesTheEndKey();
  void boxBelowTheMinimumCreatesNothing_data();
  void boxBelowTheMinimumCreatesNothing();
  void withBothKeysPressOnEmptyCanvasDoesNothing();
  void moveKeyAndUndo();
  void clickOnCentrePushesNothing();
  void linkedKeyMovesTheNeighbourInOneStep_data();
  void linkedKeyMovesTheNeighbourInOneStep();
  void linkIconTogglesTheLink();
  void rotateHandle();
  void scaleHandle_data();
  void scaleHandle();
  void pathCurveHandle();
  void ctrlDragOnPathMovesBothKeys();
  void borderSelectsFrame();
  void labelEditsAreStepsThatRefreshTheSketch();
  void toolOptionsShowTheCameraLabels();

private:
  // The cast is unchecked, so the handle has to return a CameraTool under the name "Camera".
  CameraTool *tool() const { return static_cast<CameraTool *>(TApp::instance()->getToolHandle()->getTool("Camera")); }
  // Looked up on each call, since the fixture's canvas is set up again for each test and a stored
  // pointer could outlive its sketch.
  Camera *camera() const { return f.sketch->getCamera(); }
  void placeEndKey(const QPointF &centre, double scale);
  void setLabelOption(int index, const std::wstring &label);
  // A second panel after the shown one; its camera has both keys.
  Halvern::Panel *addNextPanel();

  SketchAreaFixture f;
};

void TestCameraTool::initTestCase()
{
  f.setUpApp();
}

// Qt Test runs this before each test function and again before each data row. The tool is chosen
// before the labels are set, because the label edits go through that tool. They can push undo
// steps, so the stack is cleared after them and the tests can count from zero.
void TestCameraTool::init()
{
  f.setUpCanvas();
  camera()->setStartScale(0.5);
  SketchAreaFixture::setTool("Camera");
  setLabelOption(0, L"A");
  setLabelOption(1, L"B");
  f.undoStack.clear();
  f.enter();
  f.area->repaint(); // the handles are tested at the zoom they were drawn with
}

// Another tool is made current first, so the camera tool is no longer the active one while the
// fixture takes the canvas down.
void TestCameraTool::cleanup()
{
  SketchAreaFixture::setTool("Pencil");
  f.tearDown();
}

// Writes the end key straight into the camera, which leaves the undo stack alone. The control
// point goes halfway between the two keys, which makes the path straight: a start at 320,240 and
// an end at 500,240 give 410,240. It is worked out from the start position at the time of the
// call.
void TestCameraTool::placeEndKey(const QPointF &centre, double scale)
{
  camera()->setEndScale(scale);
  camera()->setEndPos(centre);
  camera()->curveControlPoint = (camera()->getStartPos() + centre) / 2;
  f.area->repaint();
}

// Does what an edit in the tool options does: the value is stored first, then the tool is told by
// name which property changed. Index 0 is the start key's label and index 1 the end key's.
void TestCameraTool::setLabelOption(int index, const std::wstring &label)
{
  TProperty *property = tool()->propertyGroup()->getProperty(index);
  static_cast<TStringProperty *>(property)->setValue(label);
  tool()->propertyEdited(QString::fromStdString(property->getName()));
}

// The panel index is rebuilt as soon as the panel exists, before a test links keys across the two
// panels. The caller gets a plain pointer and does not delete it.
Halvern::Panel *TestCameraTool::addNextPanel()
{
  StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  Halvern::Scene *scene = f.panel->getScene();
  auto *next = new Halvern::Panel(scene, true);
  storyBoard->rebuildPanelIndex();
  Camera *nextCamera = next->getSketch()->getCamera();
  nextCamera->setEndPos(QPointF(100, 100));
  return next;
}

// A drag over empty canvas makes the missing end key, labelled with the current value of the
// second option. The pointer covers 160 x 80, and the width decides: the box grows down to 120
// high from its corner at 20,20, so its centre is 100,80 and not the 100,60 of the dragged area.
void TestCameraTool::boxDragCreatesTheEndKey()
{
  setLabelOption(1, L"C2");
  f.undoStack.clear();
  QSignalSpy modified(f.sketch, &Sketch::sketchModified);
  f.drag({QPointF(20, 20), QPointF(100, 60), QPointF(180, 100)});
  QVERIFY(!tool()->isCreating());
  QCOMPARE(f.undoStack.count(), 1);
  QCOMPARE(f.undoStack.text(0), QStringLiteral("Camera Box"));
  QVERIFY(modified.count() >= 1);
  // The box keeps the camera's 4:3 aspect: 160 wide makes 120 high.
  QVERIFY(camera()->endPlaced);
  QCOMPARE(camera()->getEndPos(), QPointF(100, 80));
  QCOMPARE(camera()->getEndScale(), 160.0 / 640.0);
  QCOMPARE(camera()->StartLabel, QStringLiteral("A"));
  QCOMPARE(camera()->EndLabel, QStringLiteral("C2"));
  QCOMPARE(camera()->getEndRect(), QRectF(20, 20, 160, 120));
  QCOMPARE(camera()->curveControlPoint, (camera()->getStartPos() + camera()->getEndPos()) / 2);
  QCOMPARE(camera()->StartOffset + camera()->EndOffset + camera()->EaseIn + camera()->EaseOut, 0);

  // Undo takes away the end key alone and puts its scale back to 1.0; the start key was there
  // before the drag and stays.
  f.undoStack.undo();
  QVERIFY(!camera()->endPlaced);
  QCOMPARE(camera()->getEndScale(), 1.0);
  QVERIFY(camera()->startPlaced);
  f.undoStack.redo();
  QVERIFY(camera()->endPlaced);
  QCOMPARE(camera()->getEndPos(), QPointF(100, 80));
}

void TestCameraTool::boxBelowTheMinimumCreatesNothing_data()
{
  QTest::addColumn<QPointF>("end");
  QTest::newRow("click") << QPointF(20, 20);
  QTest::newRow("30 wide") << QPointF(50, 25);
}

void TestCameraTool::boxBelowTheMinimumCreatesNothing()
{
  QFETCH(QPointF, end);
  f.drag({QPointF(20, 20), end});
  QCOMPARE(f.undoStack.count(), 0);
  QVERIFY(!camera()->endPlaced);
}

// The same drag that creates a key in boxDragCreatesTheEndKey has nothing left to create here, so
// it must neither push a step nor move the end key.
void TestCameraTool::withBothKeysPressOnEmptyCanvasDoesNothing()
{
  placeEndKey(QPointF(500, 240), 0.25);
  f.drag({QPointF(20, 20), QPointF(100, 60), QPointF(180, 100)});
  QCOMPARE(f.undoStack.count(), 0);
  QCOMPARE(camera()->getEndPos(), QPointF(500, 240));
}

// The key follows the pointer's whole travel, 20 right and 30 down, and the two moves of the drag
// end up in a single undo step.
void TestCameraTool::moveKeyAndUndo()
{
  f.hover(QPointF(320, 240));
  QCOMPARE(tool()->getHoverCode(), int(StartCenterHandle));
  QCOMPARE(tool()->cursorId(), 2);
  f.drag({QPointF(320, 240), QPointF(330, 250), QPointF(340, 270)});
  QCOMPARE(f.undoStack.count(), 1);
  QCOMPARE(f.undoStack.text(0), QStringLiteral("Move Camera"));
  QCOMPARE(camera()->getStartPos(), QPointF(340, 270));
  QVERIFY(!camera()->dragging);
  f.undoStack.undo();
  QCOMPARE(camera()->getStartPos(), QPointF(320, 240));
  f.undoStack.redo();
  QCOMPARE(camera()->getStartPos(), QPointF(340, 270));
}

void TestCameraTool::clickOnCentrePushesNothing()
{
  f.drag({QPointF(320, 240)});
  QCOMPARE(f.undoStack.count(), 0);
  QCOMPARE(camera()->getStartPos(), QPointF(320, 240));
}

void TestCameraTool::linkedKeyMovesTheNeighbourInOneStep_data()
{
  QTest::addColumn<QString>("edit");
  QTest::newRow("move") << QStringLiteral("move");
  QTest::newRow("rotate") << QStringLiteral("rotate");
  QTest::newRow("scale") << QStringLiteral("scale");
}

// Both keys start with the same position, angle and scale, and an edit of one must carry over to
// the other within one undo step, so that a single undo restores the two together.
void TestCameraTool::linkedKeyMovesTheNeighbourInOneStep()
{
  QFETCH(QString, edit);
  // The shown panel's end key is tied to the next panel's start key.
  Halvern::Panel *next = addNextPanel();
  Camera *nextCamera = next->getSketch()->getCamera();
  placeEndKey(QPointF(320, 240), 0.5);
  // The shown panel's own start key is shrunk to 64 x 48 and moved to 100,100, so that its handles
  // do not lie under those of the end key, which takes over the middle of the canvas.
  camera()->setStartPos(QPointF(100, 100));
  camera()->setStartScale(0.1);
  camera()->endCameraLinked = true;
  nextCamera->startCameraLinked = true;
  nextCamera->setStartPos(QPointF(320, 240));
  nextCamera->setStartScale(0.5);
  f.area->repaint();
  f.undoStack.clear();
  // Watches the neighbour's sketch, which has to report the change although the mouse acts on the
  // shown one.
  QSignalSpy nextModified(next->getSketch(), &Sketch::sketchModified);

  // Each drag starts on a different handle of the end key: its centre, the middle of its right
  // side, or just inside its top-right corner.
  if (edit == QLatin1String("move"))
    f.drag({QPointF(320, 240), QPointF(330, 250), QPointF(350, 260)});
  else if (edit == QLatin1String("rotate"))
    f.drag({QPointF(480, 240), QPointF(480, 300), QPointF(480, 400)});
  else
    f.drag({QPointF(477, 123), QPointF(487, 123), QPointF(497, 123)});
  QCOMPARE(f.undoStack.count(), 1);
  QVERIFY(nextModified.count() >= 1);
  QCOMPARE(nextCamera->getStartPos(), camera()->getEndPos());
  QCOMPARE(nextCamera->getStartAngle(), camera()->getEndAngle());
  QCOMPARE(nextCamera->getStartScale(), camera()->getEndScale());
  // The comparisons above would also hold if the drag had changed neither key, since the two start
  // out equal. This makes sure the end key really changed.
  const bool changed =
      camera()->getEndPos() != QPointF(320, 240) || camera()->getEndAngle() != 0.0 || camera()->getEndScale() != 0.5;
  QVERIFY(changed);

  f.undoStack.undo();
  // The link joins this camera's end key to the next camera's start key, so the loop reads a
  // different side of each.
  for (const Camera *key : {static_cast<const Camera *>(camera()), static_cast<const Camera *>(nextCamera)}) {
    const bool start = key == nextCamera;
    QCOMPARE(start ? key->getStartPos() : key->getEndPos(), QPointF(320, 240));
    QCOMPARE(start ? key->getStartAngle() : key->getEndAngle(), 0.0);
    QCOMPARE(start ? key->getStartScale() : key->getEndScale(), 0.5);
  }
}

// One click on the icon sets the flag on both sides of the link, and one undo clears both.
void TestCameraTool::linkIconTogglesTheLink()
{
  Halvern::Panel *next = addNextPanel();
  Camera *nextCamera = next->getSketch()->getCamera();
  placeEndKey(QPointF(320, 240), 0.5);
  camera()->setStartPos(QPointF(100, 100));
  camera()->setStartScale(0.1);
  f.area->repaint();
  f.undoStack.clear();
  // The end key's link icon sits above the top-right corner of its frame.
  const QPointF icon(466, 111);
  QCOMPARE(int(camera()->getHandleAt(icon)), int(EndLinkHandle));
  f.drag({icon});
  QCOMPARE(f.undoStack.count(), 1);
  QCOMPARE(f.undoStack.text(0), QStringLiteral("Set End Camera Link"));
  QVERIFY(camera()->endCameraLinked);
  QVERIFY(nextCamera->startCameraLinked);
  QCOMPARE(nextCamera->getStartPos(), QPointF(320, 240));
  f.undoStack.undo();
  QVERIFY(!camera()->endCameraLinked);
  QVERIFY(!nextCamera->startCameraLinked);
}

// Seen from the centre at 320,240 the pointer goes from 160,0 through 160,160 to 0,160, twice 45
// degrees. With y pointing down, a clockwise sweep on the screen counts as positive.
void TestCameraTool::rotateHandle()
{
  f.hover(QPointF(480, 240));
  QCOMPARE(tool()->getHoverCode(), int(StartRotationHandle));
  QCOMPARE(tool()->cursorId(), 4);
  // A quarter turn swept around the centre, in two steps.
  f.drag({QPointF(480, 240), QPointF(480, 400), QPointF(320, 400)});
  QCOMPARE(f.undoStack.count(), 1);
  QCOMPARE(f.undoStack.text(0), QStringLiteral("Rotate Camera"));
  QVERIFY(std::abs(camera()->getStartAngle() - 90.0) < 1e-9);
  f.undoStack.undo();
  QCOMPARE(camera()->getStartAngle(), 0.0);
  // A click on the handle without a drag is still a step, one that changes nothing.
  f.drag({QPointF(480, 240)});
  QCOMPARE(f.undoStack.count(), 1);
  QCOMPARE(camera()->getStartAngle(), 0.0);
}

// The frame is 320 wide and scales about its centre, so a corner moved by 20 changes the width by
// 40: 360 / 640. Vertical travel does not count.
void TestCameraTool::scaleHandle_data()
{
  QTest::addColumn<QPointF>("grab");
  QTest::addColumn<QPointF>("move");
  QTest::addColumn<double>("scale");
  QTest::newRow("top right, out") << QPointF(477, 123) << QPointF(20, 0) << 360.0 / 640.0;
  QTest::newRow("top left, out") << QPointF(163, 123) << QPointF(-20, 0) << 360.0 / 640.0;
  QTest::newRow("bottom right, in") << QPointF(477, 357) << QPointF(-40, 0) << 240.0 / 640.0;
  QTest::newRow("vertical only") << QPointF(477, 357) << QPointF(0, 60) << 0.5;
  // The full move would leave 320 - 300 = 20 pixels, a scale of about 0.03, and is refused. The
  // scale stays at what the halfway move gave: 320 - 150 = 170 pixels.
  QTest::newRow("never below 0.06") << QPointF(477, 123) << QPointF(-150, 0) << 170.0 / 640.0;
}

void TestCameraTool::scaleHandle()
{
  QFETCH(QPointF, grab);
  QFETCH(QPointF, move);
  QFETCH(double, scale);
  f.drag({grab, grab + move / 2, grab + move});
  QCOMPARE(f.undoStack.count(), 1);
  QCOMPARE(f.undoStack.text(0), QStringLiteral("Scale Camera"));
  QCOMPARE(camera()->getStartScale(), scale);
  QCOMPARE(camera()->getStartPos(), QPointF(320, 240));
  f.undoStack.undo();
  QCOMPARE(camera()->getStartScale(), 0.5);
}

// The path is a quadratic curve whose middle lies halfway between the control point and the middle
// of the straight line. To bring the middle to y 300 with the line at y 240, the control point has
// to go to 2 * 300 - 240 = 360.
void TestCameraTool::pathCurveHandle()
{
  placeEndKey(QPointF(500, 240), 0.25);
  f.hover(QPointF(410, 240));
  QCOMPARE(tool()->getHoverCode(), int(PathHandle));
  QCOMPARE(tool()->cursorId(), 18);
  f.drag({QPointF(410, 240), QPointF(410, 270), QPointF(410, 300)});
  QCOMPARE(f.undoStack.count(), 1);
  QCOMPARE(f.undoStack.text(0), QStringLiteral("Move Camera Path"));
  // The path's middle passes through the release point.
  QCOMPARE(camera()->curveControlPoint, QPointF(410, 360));
  QVERIFY(!camera()->hasLinearPath);
  f.undoStack.undo();
  QCOMPARE(camera()->curveControlPoint, QPointF(410, 240));
  QVERIFY(camera()->hasLinearPath);
  f.undoStack.redo();
  // Redo bends the path again, and the handles have to be drawn anew before the bent path is
  // picked.
  f.area->repaint();
  // Dragged back next to the straight line, the path is straight again.
  // A bent path is picked in the area between it and the straight line.
  const QPointF onCurve(410, 290);
  QCOMPARE(int(camera()->getHandleAt(onCurve)), int(PathHandle));
  f.drag({onCurve, QPointF(410, 270), QPointF(410, 241)});
  QVERIFY(camera()->hasLinearPath);
}

// With Ctrl held, a drag on the path shifts both keys and the control point by the same 10,10, so
// the curve keeps its shape, and one undo brings everything back.
void TestCameraTool::ctrlDragOnPathMovesBothKeys()
{
  placeEndKey(QPointF(500, 240), 0.25);
  camera()->curveControlPoint = QPointF(410, 200);
  // Assigning the control point does not touch this flag, so it is set by hand to match the bent
  // path.
  camera()->hasLinearPath = false;
  f.area->repaint();
  // The curve's middle is at y 220 and the straight line at y 240, so this point lies between
  // them, where a bent path can be picked.
  const QPointF onPath(410, 230);
  QCOMPARE(int(camera()->getHandleAt(onPath)), int(PathHandle));
  // Sent one event at a time so that press, move and release each carry the Ctrl modifier.
  f.mouse(QEvent::MouseButtonPress, onPath, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
  f.mouse(QEvent::MouseMove, onPath + QPointF(10, 10), Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
  f.mouse(QEvent::MouseButtonRelease, onPath + QPointF(10, 10), Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
  QCOMPARE(f.undoStack.count(), 1);
  QCOMPARE(camera()->getStartPos(), QPointF(330, 250));
  QCOMPARE(camera()->getEndPos(), QPointF(510, 250));
  QCOMPARE(camera()->curveControlPoint, QPointF(420, 210));
  f.undoStack.undo();
  QCOMPARE(camera()->curveControlPoint, QPointF(410, 200));
  QCOMPARE(camera()->getEndPos(), QPointF(500, 240));
}

// The point is one pixel inside the top edge at y 120, away from the corners and from the centre.
// Selecting a frame changes the tool's selection and pushes no undo step.
void TestCameraTool::borderSelectsFrame()
{
  f.drag({QPointF(300, 121)});
  QVERIFY(camera()->startSelected);
  QVERIFY(!camera()->endSelected);
  QCOMPARE(f.undoStack.count(), 0);
  QVERIFY(tool()->selection().isCurrent());
  QCOMPARE(tool()->selection().getFirstIndex(), 0);
  // The next press elsewhere clears it.
  f.drag({QPointF(320, 240)});
  QVERIFY(!camera()->startSelected);
}

void TestCameraTool::labelEditsAreStepsThatRefreshTheSketch()
{
  QSignalSpy modified(f.sketch, &Sketch::sketchModified);
  setLabelOption(0, L"IN");
  QCOMPARE(f.undoStack.count(), 1);
  QCOMPARE(f.undoStack.text(0), QStringLiteral("Edit Camera Label"));
  QCOMPARE(camera()->StartLabel, QStringLiteral("IN"));
  // The signal count is taken again before undo and before redo, so each of them has to refresh
  // the sketch itself.
  int seen = modified.count();
  f.undoStack.undo();
  QCOMPARE(camera()->StartLabel, QStringLiteral("A"));
  QVERIFY(modified.count() > seen);
  seen = modified.count();
  f.undoStack.redo();
  QCOMPARE(camera()->StartLabel, QStringLiteral("IN"));
  QVERIFY(modified.count() > seen);
}

// The labels are written to the camera behind the tool's back. A click on the start key must bring
// them into the tool's properties and from there into the line edits, without counting as a label
// edit on the undo stack. The properties are numbered from 0, the line edits from 1.
void TestCameraTool::toolOptionsShowTheCameraLabels()
{
  ToolOptions options;
  options.setProperty1(tool()->propertyGroup()->getProperty(0));
  options.setProperty2(tool()->propertyGroup()->getProperty(1));
  camera()->StartLabel = QStringLiteral("S1");
  camera()->EndLabel = QStringLiteral("E1");
  f.drag({QPointF(320, 240)});
  QCOMPARE(options.lineEdit(1)->text(), QStringLiteral("S1"));
  QCOMPARE(options.lineEdit(2)->text(), QStringLiteral("E1"));
  QCOMPARE(f.undoStack.count(), 0);
}

QTEST_MAIN(TestCameraTool)
#include "tst_cameratool.moc"
