/*
 * Runs copy, paste, cut and delete through one AppVectorObjectSelection on a fresh board. The
 * first drawing holds a camera at index 0, an arrow at 1 and a text box at 2; the second holds its
 * camera alone. A test selects by index, runs an operation, then reads back the drawing, the
 * shared clipboard and the undo stack given to TApp. Because board, clipboard and stack are
 * reached through application-wide singletons, init() and cleanup() have to leave nothing behind
 * for the next test.
 */
#include "appselections.h"
#include "arrow.h"
#include "camera.h"
#include "cameracommands.h"
#include "panel.h"
#include "scene.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardclipboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "textbox.h"
#include "undoroundtrip.h"
#include "vectorobjectselection.h"

#include <QTest>
#include <QUndoStack>

// Copy, paste, cut and delete of the vector objects of a panel drawing (the camera first, then an arrow and a
// text box), each one undo step with the program's texts.
class TestVectorObjectClipboard : public QObject
{
  Q_OBJECT

private slots:
  void init();
  void cleanup();
  void pasteStepsOffTheCopy_data();
  void pasteStepsOffTheCopy();
  void pasteOntoAnotherDrawingLandsInPlace();
  void cameraDeleteRemovesASelectedFrame_data();
  void cameraDeleteRemovesASelectedFrame();
  void cameraDeleteRemovesTheLinksThroughTheFrame();
  void cameraPasteReplacesTheCamera();
  void cutNeverTakesTheCamera();
  void cutArrowIsCopyThenDelete();

private:
  Sketch *sketch(int panel) const { return TApp::instance()->getStoryBoardHandle()->getPanel(panel)->getSketch(); }
  StoryBoard &storyBoard() const { return *TApp::instance()->getStoryBoardHandle()->getStoryBoard(); }

  // The application gets a bare pointer to this stack, so cleanup() detaches it. Being declared
  // before the selection, it is also destroyed after it.
  QUndoStack m_stack;
  AppVectorObjectSelection m_selection;
};

void TestVectorObjectClipboard::init()
{
  TApp *app = TApp::instance();
  // Steps pushed by the selection land on this stack, where the tests read their count and text.
  app->setUndoStack(&m_stack);
  auto *storyBoard = new StoryBoard;
  storyBoard->setCanvasSize(QSize(400, 300));
  app->getStoryBoardHandle()->setStoryBoard(storyBoard);
  storyBoard->addScene(new Halvern::Scene(false));
  storyBoard->addScene(new Halvern::Scene(false));
  storyBoard->renumberScenes();
  storyBoard->rebuildPanelIndex();
  // The drawing already has its camera at index 0, so the order of the two appends fixes the arrow
  // at 1 and the text box at 2, the indices used throughout.
  sketch(0)->appendObject(new Arrow(QPointF(50, 50), QPointF(150, 80)));
  auto *text = new Text;
  text->setHtml(QStringLiteral("Close up"));
  text->translate(QPointF(200, 100));
  sketch(0)->appendObject(text);
  // Tests that expect an empty clipboard, such as the refused cut, depend on nothing being left
  // from an earlier one.
  StoryBoardClipboard::instance()->setData(nullptr, "", false);
}

void TestVectorObjectClipboard::cleanup()
{
  // The selection and the undo steps refer to the board's drawings, so both are emptied before the
  // board is dropped.
  m_selection.selectNone(false);
  m_stack.clear();
  StoryBoardClipboard::instance()->setData(nullptr, "", false);
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
  TApp::instance()->setUndoStack(nullptr);
}

// Both texts are columns because neither follows from the other: a text box is "Text" when copied
// but "Text Box" when pasted.
void TestVectorObjectClipboard::pasteStepsOffTheCopy_data()
{
  QTest::addColumn<int>("index");
  QTest::addColumn<QString>("copyText");
  QTest::addColumn<QString>("pasteText");
  QTest::newRow("arrow") << 1 << "Copy Arrow"
                         << "Paste Arrow";
  QTest::newRow("text box") << 2 << "Copy Text"
                            << "Paste Text Box";
}

// Pasting onto the drawing that was copied from shifts each further paste by another 10 in x and
// y: the first copy, at index 3, is off by (10, 10) and the second, at index 4, by (20, 20).
void TestVectorObjectClipboard::pasteStepsOffTheCopy()
{
  QFETCH(int, index);
  QFETCH(QString, copyText);
  QFETCH(QString, pasteText);
  Sketch *drawing = sketch(0);
  const QRectF copied = drawing->getObject(index)->boundingRect();
  m_selection.select(index, drawing, true);
  m_selection.copySelection();
  // Copying is an undo step too, although the drawing does not change.
  QCOMPARE(m_stack.undoText(), copyText);

  // The paste is still in place after the round trip, so the next one makes a fifth object.
  VERIFY_ROUND_TRIP(
      m_stack, storyBoard(), pasteText, [&] { m_selection.pasteSelection(); },
      [&] {
        QCOMPARE(drawing->getObjectCount(), 4);
        QCOMPARE(drawing->getObject(3)->boundingRect(), copied.translated(10, 10));
      });
  m_selection.pasteSelection();
  QCOMPARE(drawing->getObject(4)->boundingRect(), copied.translated(20, 20));
  QVERIFY(drawing->getObject(4) != drawing->getObject(3));

  // Two undos take back both pastes and leave the copy step. The redo must then give the first
  // offset again, not a third one of (30, 30).
  m_stack.undo();
  m_stack.undo();
  QCOMPARE(drawing->getObjectCount(), 3);
  m_stack.redo();
  QCOMPARE(drawing->getObject(3)->boundingRect(), copied.translated(10, 10));
}

void TestVectorObjectClipboard::pasteOntoAnotherDrawingLandsInPlace()
{
  m_selection.select(1, sketch(0), true);
  m_selection.copySelection();
  // Only the target changes here; the clipboard keeps the arrow. The second drawing has just its
  // camera, so the arrow arrives at index 1, with no offset.
  m_selection.setSketch(sketch(1));
  VERIFY_ROUND_TRIP(
      m_stack, storyBoard(), QStringLiteral("Paste Arrow"), [&] { m_selection.pasteSelection(); },
      [&] {
        QCOMPARE(sketch(1)->getObjectCount(), 2);
        QCOMPARE(sketch(1)->getObject(1)->boundingRect(), sketch(0)->getObject(1)->boundingRect());
      });
}

// Frame A is the camera's start and frame B its end. Deleting A while B is placed moves B's values
// into the start, giving (260, 180) at 0.8. Deleting the only frame resets the start to (200, 150)
// at scale 1.0, the middle of the 400 x 300 canvas.
void TestVectorObjectClipboard::cameraDeleteRemovesASelectedFrame_data()
{
  QTest::addColumn<bool>("endPlaced");
  QTest::addColumn<bool>("startSelected");
  QTest::addColumn<bool>("endSelected");
  QTest::addColumn<bool>("deletes");
  QTest::addColumn<QPointF>("startAfter");
  QTest::addColumn<double>("startScaleAfter");
  QTest::newRow("no frame selected") << true << false << false << false << QPointF(100, 90) << 0.5;
  QTest::newRow("frame B selected") << true << false << true << true << QPointF(100, 90) << 0.5;
  QTest::newRow("frame A selected, both placed") << true << true << false << true << QPointF(260, 180) << 0.8;
  QTest::newRow("frame A selected, only frame A") << false << true << false << true << QPointF(200, 150) << 1.0;
}

void TestVectorObjectClipboard::cameraDeleteRemovesASelectedFrame()
{
  QFETCH(bool, endPlaced);
  QFETCH(bool, startSelected);
  QFETCH(bool, endSelected);
  QFETCH(bool, deletes);
  QFETCH(QPointF, startAfter);
  QFETCH(double, startScaleAfter);
  Camera *camera = sketch(0)->getCamera();
  camera->setStartPos(QPointF(100, 90));
  camera->setStartScale(0.5);
  camera->startPlaced = true;
  // The end values are set even in the row where the end is not placed, so that the undo can be
  // seen to restore them there as well.
  camera->setEndPos(QPointF(260, 180));
  camera->setEndScale(0.8);
  camera->setEndAngle(15);
  camera->endPlaced = endPlaced;
  // Values other than zero give the camera a timing, which the deletion of either frame has to
  // clear.
  camera->StartOffset = 1;
  camera->EaseOut = 2;
  camera->startSelected = startSelected;
  camera->endSelected = endSelected;

  m_selection.select(0, sketch(0), true);
  // With the camera selected but neither frame, deletion pushes no step and keeps the selection.
  if (!deletes) {
    VERIFY_NO_CHANGE(m_stack, storyBoard(), [&] { m_selection.deleteSelection(); });
    QCOMPARE(m_stack.count(), 0);
    QVERIFY(!m_selection.isEmpty());
    return;
  }
  // Read inside the action, this tells the state right after the deletion, whatever the undo and
  // redo do to the selection later.
  bool emptied = false;
  VERIFY_ROUND_TRIP(
      m_stack, storyBoard(), QStringLiteral("Delete Camera"),
      [&] {
        m_selection.deleteSelection();
        emptied = m_selection.isEmpty();
      },
      [&] {
        // The camera object itself stays in the drawing; deletion only changes its values, so the
        // pointer remains valid across undo and redo.
        QCOMPARE(sketch(0)->getCamera(), camera);
        QVERIFY(!camera->endPlaced);
        QVERIFY(!camera->hasTiming());
        QCOMPARE(camera->getEndAngle(), 0.0);
        QCOMPARE(camera->getStartPos(), startAfter);
        QCOMPARE(camera->getStartScale(), startScaleAfter);
      });
  QVERIFY(emptied);

  m_stack.undo();
  QCOMPARE(camera->getStartPos(), QPointF(100, 90));
  QCOMPARE(camera->getStartScale(), 0.5);
  QCOMPARE(camera->getEndPos(), QPointF(260, 180));
  QCOMPARE(camera->getEndAngle(), 15.0);
  QCOMPARE(camera->endPlaced, endPlaced);
  QCOMPARE(camera->StartOffset, 1);
  QCOMPARE(camera->EaseOut, 2);
  m_stack.redo();
  QCOMPARE(camera->getStartPos(), startAfter);
}

void TestVectorObjectClipboard::cameraDeleteRemovesTheLinksThroughTheFrame()
{
  Camera *camera = sketch(0)->getCamera();
  camera->setEndPos(QPointF(260, 180));
  camera->endPlaced = true;
  linkCamera(&storyBoard(), sketch(0), camera, 1);
  QVERIFY(camera->endCameraLinked);
  // Counted after linking, so that steps pushed by the link itself do not enter the comparison.
  const int steps = m_stack.count();

  camera->endSelected = true;
  m_selection.select(0, sketch(0), true);
  m_selection.deleteSelection();
  // The unlink is a step of its own before the deletion.
  QCOMPARE(m_stack.count(), steps + 2);
  QCOMPARE(m_stack.undoText(), QStringLiteral("Delete Camera"));
  QVERIFY(!camera->endCameraLinked);
  // The first undo takes back the deletion, the second the unlinking, and only then is the link
  // there again.
  m_stack.undo();
  m_stack.undo();
  QVERIFY(camera->endCameraLinked);
}

// A pasted camera takes the place of the one at index 0 instead of being appended, so the object
// count stays 1.
void TestVectorObjectClipboard::cameraPasteReplacesTheCamera()
{
  Camera *original = sketch(0)->getCamera();
  original->setStartPos(QPointF(120, 100));
  original->startSelected = true;
  m_selection.select(0, sketch(0), true);
  m_selection.copySelection();
  QCOMPARE(m_stack.undoText(), QStringLiteral("Copy Camera"));
  // The drawing's camera lets its selected frame go.
  QVERIFY(!original->startSelected);

  Camera *previous = sketch(1)->getCamera();
  m_selection.setSketch(sketch(1));
  VERIFY_ROUND_TRIP(
      m_stack, storyBoard(), QStringLiteral("Paste Camera"), [&] { m_selection.pasteSelection(); },
      [&] {
        Camera *now = sketch(1)->getCamera();
        QVERIFY(now != previous);
        QCOMPARE(sketch(1)->getObject(0), now);
        QCOMPARE(sketch(1)->getObjectCount(), 1);
        QCOMPARE(now->getStartPos(), QPointF(120, 100));
      });
  // Undo and redo have to bring back the same two camera objects, not equal copies, hence the
  // pointer comparisons.
  Camera *pasted = sketch(1)->getCamera();
  m_stack.undo();
  QCOMPARE(sketch(1)->getCamera(), previous);
  QCOMPARE(sketch(1)->getObjectCount(), 1);
  m_stack.redo();
  QCOMPARE(sketch(1)->getCamera(), pasted);
}

// One camera in the selection refuses the whole cut: the arrow selected with it stays too, no step
// is pushed and the clipboard remains empty.
void TestVectorObjectClipboard::cutNeverTakesTheCamera()
{
  // With a frame selected a plain delete would go through, so the refusal belongs to the cut.
  sketch(0)->getCamera()->endSelected = true;
  m_selection.select(0, sketch(0), true);
  m_selection.select(1, sketch(0), true);
  VERIFY_NO_CHANGE(m_stack, storyBoard(), [&] { m_selection.cutSelection(); });
  QCOMPARE(m_stack.count(), 0);
  QVERIFY(!StoryBoardClipboard::instance()->getData());
}

// Although a cut both fills the clipboard and removes the arrow, it is a single step. Its undo
// returns the same arrow object to index 1 and the clipboard to its earlier, empty state.
void TestVectorObjectClipboard::cutArrowIsCopyThenDelete()
{
  VectorObject *arrow = sketch(0)->getObject(1);
  m_selection.select(1, sketch(0), true);
  VERIFY_ROUND_TRIP(
      m_stack, storyBoard(), QStringLiteral("Cut Arrow"), [&] { m_selection.cutSelection(); },
      [&] {
        QCOMPARE(sketch(0)->getObjectCount(), 2);
        QVERIFY(StoryBoardClipboard::instance()->getDataAs<VectorObjectData>());
      });
  QCOMPARE(m_stack.count(), 1);
  m_stack.undo();
  QCOMPARE(sketch(0)->getObject(1), arrow);
  QVERIFY(!StoryBoardClipboard::instance()->getData());
}

QTEST_MAIN(TestVectorObjectClipboard)
#include "tst_vectorobjectclipboard.moc"
