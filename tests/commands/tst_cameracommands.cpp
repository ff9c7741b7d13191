/*
 * Runs the camera edits on small storyboards installed in the application singletons and checks
 * what each leaves on the undo stack. A test builds a CommandFixture, installs a board of 80 x 60
 * canvases, prepares camera keys, then passes the edit and its checks as lambdas to
 * VERIFY_ROUND_TRIP, or to VERIFY_NO_CHANGE when nothing may happen. The round trip leaves the
 * edit applied, so several tests undo once more afterwards to look at the earlier state.
 */
#include "appselections.h"
#include "camera.h"
#include "cameracommands.h"
#include "commandfixture.h"
#include "layer.h"
#include "panelhandle.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "selectionhandle.h"
#include "sketch.h"
#include "undoroundtrip.h"
#include "vectorobjectselection.h"

#include <QScopeGuard>
#include <QTest>

// Camera links, timing, view fitting, reversing and resetting, each checked by the undo round trip.
class TestCameraCommands : public QObject
{
  Q_OBJECT

private slots:
  void linkNeedsNeighbours();
  void linkEndCopiesKeyAndUndoRestoresIt();
  void linkStartAndUnlinkKeepValues();
  void reverseAnimation();
  void fitToCamera_data();
  void fitToCamera();
  void fitToCameraOfSelectedPanels();
  void fitToSelectedCameraKey_data();
  void fitToSelectedCameraKey();
  void fitToCanvas();
  void resetRotationWithLinkedNeighbour();
  void resetAnimation();
  void resetAnimationWithoutDefaultSize();

private:
  static Camera *camera(CommandFixture &f, int index) { return f.panel(index)->getSketch()->getCamera(); }
  static Sketch *sketch(CommandFixture &f, int index) { return f.panel(index)->getSketch(); }
  static StoryBoardHandle &handle() { return *TApp::instance()->getStoryBoardHandle(); }
  // Reads the shared panel handle, which the fixture clears when it is destroyed; the tests using
  // this call setPanel after installing their board.
  static Halvern::Panel *currentPanel() { return TApp::instance()->getPanelHandle()->getPanel(); }
};

// The last argument of linkCamera picks the side, 0 for the start key and 1 for the end key. Panel
// 0 has nothing before it and panel 1 nothing after it, so the first two calls find no neighbour.
// The third finds one without a start key, and the fourth passes nulls, which must be accepted.
void TestCameraCommands::linkNeedsNeighbours()
{
  CommandFixture f;
  StoryBoard &board = f.install({{4, 4}});
  // The previous camera has no start key yet: nothing to link to.
  camera(f, 0)->startPlaced = false;
  VERIFY_NO_CHANGE(f.stack, board, [&] {
    linkCamera(&board, sketch(f, 0), camera(f, 0), 0);
    linkCamera(&board, sketch(f, 1), camera(f, 1), 1);
    linkCamera(&board, sketch(f, 1), camera(f, 1), 0);
    linkCamera(&board, nullptr, nullptr, 0);
  });
}

// Linking the end writes position, angle, scale and label into the next camera's start key and
// flags the link on both cameras. The next camera needs no start key beforehand, as the link
// places it; linking backwards does require one in the previous camera.
void TestCameraCommands::linkEndCopiesKeyAndUndoRestoresIt()
{
  CommandFixture f;
  StoryBoard &board = f.install({{4, 4}});
  Camera *a = camera(f, 0);
  Camera *b = camera(f, 1);
  a->setEndPos(QPointF(30, 20));
  a->setEndAngle(15);
  a->setEndScale(0.5);
  a->EndLabel = QStringLiteral("X");
  b->startPlaced = false;
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Set End Camera Link"), [&] { linkCamera(&board, sketch(f, 0), a, 1); },
      [&] {
        QVERIFY(a->endCameraLinked && b->startCameraLinked);
        QCOMPARE(b->getStartPos(), QPointF(30, 20));
        QCOMPARE(b->getStartAngle(), 15.0);
        QCOMPARE(b->getStartScale(), 0.5);
        QCOMPARE(b->StartLabel, QStringLiteral("X"));
        QVERIFY(b->startPlaced);
      });
  f.stack.undo();
  QVERIFY(!b->startPlaced);
}

// linkCamera toggles: the first call links and copies (12, 13) into the previous camera's end, and
// the same call again unlinks under the same step text. Unlinking clears both flags but leaves the
// copied position where it is.
void TestCameraCommands::linkStartAndUnlinkKeepValues()
{
  CommandFixture f;
  StoryBoard &board = f.install({{4, 4}});
  Camera *b = camera(f, 1);
  b->setStartPos(QPointF(12, 13));
  linkCamera(&board, sketch(f, 1), b, 0);
  QCOMPARE(camera(f, 0)->getEndPos(), QPointF(12, 13));
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Set Start Camera Link"), [&] { linkCamera(&board, sketch(f, 1), b, 0); },
      [&] {
        QVERIFY(!b->startCameraLinked && !camera(f, 0)->endCameraLinked);
        QCOMPARE(camera(f, 0)->getEndPos(), QPointF(12, 13));
      });
}

void TestCameraCommands::reverseAnimation()
{
  CommandFixture f;
  StoryBoard &board = f.install({{4, 4, 4}});
  TApp::instance()->getPanelHandle()->setPanel(f.panel(1));
  Camera *c = camera(f, 1);
  // No end key has been set yet, so there is no movement to reverse and no step may appear.
  VERIFY_NO_CHANGE(f.stack, board, [&] { flipCameraAnimation(&board, currentPanel()); });
  c->setStartPos(QPointF(10, 10));
  c->setEndPos(QPointF(50, 40));
  c->setEndAngle(30);
  // With both links made, panel 0 ends at (10, 10) and panel 2 starts at (50, 40). Once the keys
  // are swapped those copies no longer match, so the reverse has to drop both links, in the
  // neighbours' flags too.
  linkCamera(&board, sketch(f, 1), c, 0);
  linkCamera(&board, sketch(f, 1), c, 1);
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Reverse Animation"), [&] { flipCameraAnimation(&board, currentPanel()); },
      [&] {
        QCOMPARE(c->getStartPos(), QPointF(50, 40));
        QCOMPARE(c->getEndPos(), QPointF(10, 10));
        QCOMPARE(c->getStartAngle(), 30.0);
        QVERIFY(!c->startCameraLinked && !c->endCameraLinked);
        QVERIFY(!camera(f, 0)->endCameraLinked && !camera(f, 2)->startCameraLinked);
      });
}

// The current panel's camera centred on an 80 x 60 canvas at half size, with or without a second key.
void TestCameraCommands::fitToCamera_data()
{
  // Qt Test calls the test once per row; column names and types have to agree with its QFETCH
  // lines.
  QTest::addColumn<bool>("animated");
  QTest::addColumn<QTransform>("expected");
  // A 40 x 30 frame centred at (40, 30) has its corner at (20, 15). Doubling it fills the canvas,
  // and the corner moves to the origin with offsets -2 * 20 = -40 and -2 * 15 = -30.
  QTest::newRow("start frame") << false << QTransform(2, 0, 0, 2, -40, -30);
  // The union of the frames centred at (20, 15) and (30, 20) is 50 x 35 from (0, 0): the width decides.
  QTest::newRow("both frames") << true << QTransform(1.6, 0, 0, 1.6, 0, 2);
}

// This slot hides the function of the same name inside the class, so the call below needs the
// leading ::.
void TestCameraCommands::fitToCamera()
{
  QFETCH(bool, animated);
  QFETCH(QTransform, expected);
  CommandFixture f;
  StoryBoard &board = f.install({{4}});
  TApp::instance()->getPanelHandle()->setPanel(f.panel(0));
  Camera *c = camera(f, 0);
  c->setStartScale(0.5);
  c->setStartPos(QPointF(40, 30));
  if (animated) {
    c->setStartPos(QPointF(20, 15));
    c->setEndScale(0.5);
    c->setEndPos(QPointF(30, 20));
  }
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Fit To Camera"),
      [&] { ::fitToCamera(handle(), *TApp::instance()->getSelectionHandle(), *TApp::instance()->getPanelSelection()); },
      [&] {
        // With both frames the scale is the smaller of 80 / 50 = 1.6 and 60 / 35; the height then
        // takes 35 * 1.6 = 56, and the remaining 4 is split into margins of 2.
        QVERIFY2(ModelCheck::nearMatrix(sketch(f, 0)->viewMatrix, expected),
                 qPrintable(UndoCheck::matrixText(sketch(f, 0)->viewMatrix)));
      });
}

// With the panel selection current, the same function fits every selected panel in one step and
// skips panel 1 between them. The step text is spelt "Fit to Camera" here, unlike the single
// camera case.
void TestCameraCommands::fitToCameraOfSelectedPanels()
{
  CommandFixture f;
  StoryBoard &board = f.install({{4, 4, 4}});
  // Half-size frames make a fitted matrix differ from the identity, which the checks depend on.
  for (int i = 0; i < 3; ++i)
    camera(f, i)->setStartScale(0.5);
  PanelSelection *selection = TApp::instance()->getPanelSelection();
  selection->makeCurrent();
  selection->select(0, true);
  selection->select(2, true);
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Fit to Camera"),
      [&] { ::fitToCamera(handle(), *TApp::instance()->getSelectionHandle(), *TApp::instance()->getPanelSelection()); },
      [&] {
        QVERIFY(!sketch(f, 0)->viewMatrix.isIdentity());
        QVERIFY(sketch(f, 1)->viewMatrix.isIdentity());
        QVERIFY(!sketch(f, 2)->viewMatrix.isIdentity());
      });
}

// A camera selected on the canvas with its start frame (40 x 30 at (0, 0)) and its end frame (20 x 15 at
// (50, 40)); the key selected decides, the end key when both are, scaled by the camera's fit alone.
void TestCameraCommands::fitToSelectedCameraKey_data()
{
  QTest::addColumn<bool>("startSelected");
  QTest::addColumn<bool>("endSelected");
  QTest::addColumn<bool>("verticalFit");
  QTest::addColumn<QTransform>("expected");
  // The 40 x 30 frame at the origin needs 80 / 40 = 2 and no offset. The 20 x 15 one needs 80 / 20
  // = 4, with offsets -4 * 50 = -200 and -4 * 40 = -160. Frames and canvas share the 4:3 shape, so
  // vertical and horizontal fit give the same scale.
  QTest::newRow("start key, vertical fit") << true << false << true << QTransform(2, 0, 0, 2, 0, 0);
  QTest::newRow("both keys take the end") << true << true << true << QTransform(4, 0, 0, 4, -200, -160);
  QTest::newRow("end key, horizontal fit") << false << true << false << QTransform(4, 0, 0, 4, -200, -160);
}

void TestCameraCommands::fitToSelectedCameraKey()
{
  QFETCH(bool, startSelected);
  QFETCH(bool, endSelected);
  QFETCH(bool, verticalFit);
  QFETCH(QTransform, expected);
  CommandFixture f;
  StoryBoard &board = f.install({{4}});
  board.setVerticalFit(verticalFit);
  Camera *c = camera(f, 0);
  c->setStartScale(0.5);
  c->setStartPos(QPointF(20, 15));
  c->setEndScale(0.25);
  // Positions are frame centres: (60, 47.5) less half of 20 x 15 gives the corner (50, 40).
  c->setEndPos(QPointF(60, 47.5));
  c->startSelected = startSelected;
  c->endSelected = endSelected;
  AppVectorObjectSelection selection;
  // Declared after the selection, so it runs before the selection is destroyed, also when a check
  // returns early. The application is thus not left with a local object as its current selection.
  const auto forget = qScopeGuard([] { TApp::instance()->getPanelSelection()->makeCurrent(); });
  selection.makeCurrent();
  selection.select(0, sketch(f, 0), true);
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Fit To Camera"),
      [&] { ::fitToCamera(handle(), *TApp::instance()->getSelectionHandle(), *TApp::instance()->getPanelSelection()); },
      [&] {
        QVERIFY2(ModelCheck::nearMatrix(sketch(f, 0)->viewMatrix, expected),
                 qPrintable(UndoCheck::matrixText(sketch(f, 0)->viewMatrix)));
      });
}

void TestCameraCommands::fitToCanvas()
{
  CommandFixture f;
  StoryBoard &board = f.install({{4, 4, 4, 4}});
  for (int i = 0; i < 4; ++i)
    sketch(f, i)->viewMatrix = QTransform(2, 0, 0, 2, 5, 5);
  PanelSelection *selection = TApp::instance()->getPanelSelection();
  selection->makeCurrent();
  // An empty panel selection fits nothing and pushes nothing, so the step below becomes
  // command(0).
  VERIFY_NO_CHANGE(f.stack, board, [&] { ::fitToCanvas(&board, *TApp::instance()->getPanelSelection()); });
  for (int i : {0, 1, 3})
    selection->select(i, true);
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Fit to Canvas"),
      [&] { ::fitToCanvas(&board, *TApp::instance()->getPanelSelection()); },
      [&] {
        // One parent step holds a child for each selected panel, so a single undo brings back all
        // three views. The child's text differs from the parent's in the capital T.
        QCOMPARE(f.stack.command(0)->childCount(), 3);
        QCOMPARE(f.stack.command(0)->child(0)->text(), QStringLiteral("Fit To Canvas"));
        for (int i : {0, 1, 3})
          QVERIFY(sketch(f, i)->viewMatrix.isIdentity());
        QCOMPARE(sketch(f, 2)->viewMatrix, QTransform(2, 0, 0, 2, 5, 5));
      });
}

void TestCameraCommands::resetRotationWithLinkedNeighbour()
{
  CommandFixture f;
  StoryBoard &board = f.install({{4, 4}});
  TApp::instance()->getPanelHandle()->setPanel(f.panel(1));
  Camera *c = camera(f, 1);
  c->setStartAngle(20);
  c->setEndPos(QPointF(40, 30));
  c->setEndAngle(-10);
  // The link copies the angle 20 into the previous camera's end key. The reset must clear that
  // copy as well, or the two linked keys would disagree.
  linkCamera(&board, sketch(f, 1), c, 0);
  QCOMPARE(camera(f, 0)->getEndAngle(), 20.0);
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Reset Rotation"), [&] { resetCameraRotation(handle(), currentPanel()); },
      [&] {
        QCOMPARE(c->getStartAngle(), 0.0);
        QCOMPARE(c->getEndAngle(), 0.0);
        QCOMPARE(camera(f, 0)->getEndAngle(), 0.0);
      });
  // With the end key selected only the end angle goes.
  f.stack.undo();
  // With no key selected both angles were reset; now the 20 at the start must stay. Pushing this
  // step discards the one just undone.
  c->endSelected = true;
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Reset Rotation"), [&] { resetCameraRotation(handle(), currentPanel()); },
      [&] {
        QCOMPARE(c->getStartAngle(), 20.0);
        QCOMPARE(c->getEndAngle(), 0.0);
      });
}

void TestCameraCommands::resetAnimation()
{
  CommandFixture f;
  StoryBoard &board = f.install({{12}});
  Camera *c = camera(f, 0);
  c->setStartPos(QPointF(10, 10));
  c->setStartAngle(5);
  c->setEndPos(QPointF(60, 40));
  c->setEndScale(0.4);
  c->StartOffset = 2;
  c->EndOffset = 3;
  c->EaseIn = 4;
  c->EaseOut = 5;
  c->hasLinearPath = false;
  c->curveControlPoint = QPointF(7, 8);
  // The position returns to the canvas centre, (80 / 2, 60 / 2) = (40, 30), while the end key, the
  // offsets and easing, and the curve are dropped together in one step.
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Reset Animation"), [&] { resetCameraAnimation(handle(), f.panel(0)); },
      [&] {
        QCOMPARE(c->getStartPos(), QPointF(40, 30));
        QCOMPARE(c->getStartAngle(), 0.0);
        QVERIFY(!c->endPlaced);
        QVERIFY(!c->hasTiming());
        QVERIFY(c->hasLinearPath);
        QCOMPARE(c->curveControlPoint, QPointF());
      });
  f.stack.undo();
  QVERIFY(c->endPlaced);
  QCOMPARE(c->EaseOut, 5);
}

// A default camera size of 0 offers no scale to return to, so the start scale stays at 0.7 while
// the position is still centred.
void TestCameraCommands::resetAnimationWithoutDefaultSize()
{
  CommandFixture f;
  StoryBoard &board = f.install({{12}});
  board.setDefaultCameraSize(0.0);
  Camera *c = camera(f, 0);
  c->setStartScale(0.7);
  c->setStartPos(QPointF(3, 3));
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Reset Animation"), [&] { resetCameraAnimation(handle(), f.panel(0)); },
      [&] {
        QCOMPARE(c->getStartScale(), 0.7);
        QCOMPARE(c->getStartPos(), QPointF(40, 30));
      });
}

// The class is declared in a .cpp, so its generated moc code has to be included after it for the
// slots to be found.
QTEST_MAIN(TestCameraCommands)
#include "tst_cameracommands.moc"
