/*
 * Sends real mouse events to a canvas and checks what the arrow tool makes of them: the sketch's
 * object list, the arrow's geometry, the selection and the steps on the undo stack. init() builds
 * a fresh canvas for each test and cleanup() drops it, but the tool and its options live on
 * between tests, so init() sets the options back as well. Most gestures depend on whether an arrow
 * is selected when the button goes down, and drawing leaves the new arrow selected. Tests that
 * need another starting point deselect with selectObject(-1) and clear the undo stack before the
 * gesture they check.
 */
#include "sketchareafixture.h"

#include "arrowtool.h"
#include "hvsliderlineedit.h"
#include "inputrefusal.h"
#include "itemtool.h"
#include "selectionhandle.h"
#include "tooloptions.h"
#include "vectorobjectselection.h"

#include <QLineEdit>
#include <QSignalSpy>

// The arrow tool on a 640 x 480 canvas shown at its natural size (widget and sketch points coincide), driven
// with the mouse as a user draws, selects, moves and reshapes arrows.
class TestArrowTool : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();
  void dragCreatesOneArrowStep_data();
  void dragCreatesOneArrowStep();
  void newArrowTakesTheOptions();
  void firstPressSelectsSecondPressMoves();
  void clickOnBodyPushesNothing();
  void pressOnEmptyCanvasOnlyDeselects();
  void handleDragsReshapeAndUndo_data();
  void handleDragsReshapeAndUndo();
  void optionEditsAreStepsThatRefreshTheSketch();
  void editWithNothingSelectedChangesOnlyTheOption();
  void selectedArrowShowsItsHandles();
  void toolOptionsShowTheSelectedArrow();
  void hiddenObjectsShowForbiddenCursorOnce();
  void forbiddenCursorLeavesTheBusyPointer();
  void hoverCodes();

private:
  ArrowTool *tool() const { return static_cast<ArrowTool *>(TApp::instance()->getToolHandle()->getTool("Arrow")); }
  // Gives null when the object at this index is not an arrow, which is why callers check the
  // result before using it.
  Arrow *arrowAt(int index) const { return dynamic_cast<Arrow *>(f.sketch->getObject(index)); }
  // Draws an arrow from a to b with the tool and returns it (the object at the end of the list).
  Arrow *drawArrow(const QPointF &a, const QPointF &b);
  void setOption(const char *name, const std::wstring &text);
  void setBorderOption(double value);

  SketchAreaFixture f;
};

void TestArrowTool::initTestCase()
{
  f.setUpApp();
}

// The undo stack has already been cleared by setUpCanvas(), so the option edits here must not push
// steps. They don't, because nothing is selected in the new sketch; tests that expect a count of 0
// or 1 rely on this.
void TestArrowTool::init()
{
  f.setUpCanvas();
  SketchAreaFixture::setTool("Arrow");
  setBorderOption(1);
  setOption("Text:", L"");
  f.enter();
}

// The switch to the pencil comes first, so that the arrow tool is put down while its canvas still
// exists; tearDown() destroys the canvas.
void TestArrowTool::cleanup()
{
  SketchAreaFixture::setTool("Pencil");
  f.tearDown();
}

// Nothing may be selected when this is called: with an arrow selected, a press on empty canvas
// only deselects, and the object returned would be one that was there before. The points must also
// lie more than 30 apart, or the drag counts as a click and adds nothing.
Arrow *TestArrowTool::drawArrow(const QPointF &a, const QPointF &b)
{
  f.drag({a, (a + b) / 2, b});
  return arrowAt(f.sketch->getObjectCount() - 1);
}

// Finds the option by name and casts it to a text property without a check, so the name must be
// that of a text option. The tool is told after the value is in place, so it meets the new text
// when it handles the edit.
void TestArrowTool::setOption(const char *name, const std::wstring &text)
{
  TPropertyGroup *group = tool()->propertyGroup();
  for (int i = 0; i < group->getPropertyCount(); ++i)
    if (group->getProperty(i)->getName() == name)
      static_cast<TStringProperty *>(group->getProperty(i))->setValue(text);
  tool()->propertyEdited(QString::fromLatin1(name));
}

void TestArrowTool::setBorderOption(double value)
{
  SketchAreaFixture::setProperty(tool(), 0, value);
}

void TestArrowTool::dragCreatesOneArrowStep_data()
{
  QTest::addColumn<QPointF>("end");
  QTest::addColumn<bool>("created");
  QTest::newRow("click") << QPointF(100, 100) << false;
  // The press is at x = 100, so this drag is 130 - 100 = 30 long and still counts as a click; 31
  // in the next row is enough for an arrow.
  QTest::newRow("exactly 30") << QPointF(130, 100) << false;
  QTest::newRow("31") << QPointF(131, 100) << true;
  QTest::newRow("diagonal") << QPointF(300, 250) << true;
}

void TestArrowTool::dragCreatesOneArrowStep()
{
  QFETCH(QPointF, end);
  QFETCH(bool, created);
  // Counts are compared with this one and not with zero, since a fresh sketch already holds an
  // object: hoverCodes() finds its first arrow at index 1.
  const int before = f.sketch->getObjectCount();
  QSignalSpy modified(f.sketch, &Sketch::sketchModified);
  f.drag({QPointF(100, 100), (QPointF(100, 100) + end) / 2, end});
  QCOMPARE(f.sketch->getObjectCount(), before + (created ? 1 : 0));
  QCOMPARE(f.undoStack.count(), created ? 1 : 0);
  // The rubber band must be gone after the release whether or not the drag was long enough to make
  // an arrow.
  QVERIFY(!tool()->isRubberBandShown());
  if (!created)
    return;
  QCOMPARE(f.undoStack.text(0), QStringLiteral("Arrow"));
  QVERIFY(modified.count() >= 1);
  Arrow *arrow = arrowAt(before);
  QVERIFY(arrow);
  // The outline is that of an arrow made from the press to the release point.
  const Arrow expected(QPointF(100, 100), QPointF(end.toPoint()));
  QCOMPARE(arrow->outline(), expected.outline());
  QCOMPARE(arrow->getStart(), QPointF(100, 100));
  QCOMPARE(arrow->getEnd(), QPointF(end.toPoint()));
  // The new arrow is the selected one.
  QCOMPARE(tool()->getCurrentArrow(), arrow);
  QCOMPARE(tool()->selection().getFirstIndex(), before);
  QVERIFY(tool()->selection().isCurrent());

  f.undoStack.undo();
  QCOMPARE(f.sketch->getObjectCount(), before);
  f.undoStack.redo();
  // Redo has to put the same Arrow object back, not an equal copy, so pointers to it stay good
  // across undo and redo.
  QCOMPARE(f.sketch->getObject(before), arrow);
}

void TestArrowTool::newArrowTakesTheOptions()
{
  setBorderOption(3.7);
  setOption("Text:", L"PAN");
  Arrow *arrow = drawArrow(QPointF(50, 50), QPointF(250, 80));
  QVERIFY(arrow);
  // The border is a whole number taken by cutting off the fraction: 3.7 gives 3, where rounding
  // would give 4.
  QCOMPARE(arrow->BorderSize, 3);
  QCOMPARE(arrow->ArrowText, QStringLiteral("PAN"));
  // An empty text replaces the arrow's own default text as well.
  setOption("Text:", L"");
  tool()->selectObject(-1);
  Arrow *second = drawArrow(QPointF(50, 300), QPointF(250, 300));
  QVERIFY(second);
  QCOMPARE(second->ArrowText, QString());
}

void TestArrowTool::firstPressSelectsSecondPressMoves()
{
  Arrow *arrow = drawArrow(QPointF(100, 200), QPointF(400, 200));
  tool()->selectObject(-1);
  f.undoStack.clear();
  // A point on the shaft, 80 from the start, where a press meets the body and none of the handles.
  const QPointF body(180, 200);
  const QPolygonF before = arrow->outline();

  // The first press-drag on an unselected arrow selects it without moving it.
  f.drag({body, body + QPointF(40, 30)});
  QCOMPARE(tool()->getCurrentArrow(), arrow);
  QCOMPARE(arrow->outline(), before);
  QCOMPARE(f.undoStack.count(), 0);

  // The second one moves it.
  f.drag({body, body + QPointF(20, 10), body + QPointF(40, 30)});
  QCOMPARE(f.undoStack.count(), 1);
  QCOMPARE(f.undoStack.text(0), QStringLiteral("Move Arrow"));
  // The whole drag is applied to the arrow: (100, 200) + (40, 30) = (140, 230). The two moves on
  // the way are folded into one step.
  QCOMPARE(arrow->getStart(), QPointF(140, 230));
  QVERIFY(!arrow->dragging);
  f.undoStack.undo();
  QCOMPARE(arrow->outline(), before);
  f.undoStack.redo();
  QCOMPARE(arrow->getEnd(), QPointF(440, 230));
}

void TestArrowTool::clickOnBodyPushesNothing()
{
  Arrow *arrow = drawArrow(QPointF(100, 200), QPointF(400, 200));
  f.undoStack.clear();
  // A path of one point is a press and a release with no move between them. The arrow is still
  // selected from being drawn, so this press could start a move, but without movement there must
  // be no step.
  f.drag({QPointF(180, 200)});
  QCOMPARE(f.undoStack.count(), 0);
  QCOMPARE(arrow->getStart(), QPointF(100, 200));
  QCOMPARE(tool()->getCurrentArrow(), arrow);
}

void TestArrowTool::pressOnEmptyCanvasOnlyDeselects()
{
  drawArrow(QPointF(100, 200), QPointF(400, 200));
  const int count = f.sketch->getObjectCount();
  f.undoStack.clear();
  f.drag({QPointF(100, 400), QPointF(200, 420), QPointF(300, 420)});
  QCOMPARE(f.sketch->getObjectCount(), count);
  QVERIFY(tool()->selection().isEmpty());
  QCOMPARE(tool()->getCurrentArrow(), nullptr);
  // The same gesture again, now with nothing selected, draws an arrow. The first one was used up
  // by the deselection, although it was long enough to draw.
  f.drag({QPointF(100, 400), QPointF(200, 420), QPointF(300, 420)});
  QCOMPARE(f.sketch->getObjectCount(), count + 1);
}

void TestArrowTool::handleDragsReshapeAndUndo_data()
{
  QTest::addColumn<int>("handle");
  QTest::newRow("start") << int(ArrowStartHandle);
  QTest::newRow("middle") << int(ArrowMidHandle);
  QTest::newRow("end") << int(ArrowEndHandle);
  QTest::newRow("start width") << int(ArrowStartWidthHandle);
  QTest::newRow("end width") << int(ArrowEndWidthHandle);
  QTest::newRow("head") << int(ArrowEdgeHandle);
}

void TestArrowTool::handleDragsReshapeAndUndo()
{
  QFETCH(int, handle);
  Arrow *arrow = drawArrow(QPointF(100, 200), QPointF(400, 200));
  // Needed before getHandleAt() is asked below.
  f.area->repaint(); // the handles are tested at the zoom they were drawn with
  f.undoStack.clear();
  const QPointF handlePoints[] = {arrow->getStart(),     arrow->getMid(),     arrow->getEnd(),
                                  arrow->getStartLeft(), arrow->getEndLeft(), arrow->getHeadLeft()};
  // Handle numbers start at 1 and follow the order of the array above, hence the - 1. The point is
  // rounded because the canvas works with whole widget pixels, and the next check makes sure that
  // the rounded point still hits the handle.
  const QPointF grab = QPointF(handlePoints[handle - 1].toPoint());
  QCOMPARE(int(arrow->getHandleAt(grab)), handle);
  f.hover(grab);
  QCOMPARE(tool()->getHoverCode(), handle);
  const QPolygonF before = arrow->outline();
  const double startWidth = arrow->getStartWidth();
  const double endWidth = arrow->getEndWidth();

  // The drag goes both along and across this horizontal arrow, so that handles which follow just
  // one of the two directions still change the outline.
  f.drag({grab, grab + QPointF(5, -8), grab + QPointF(10, -16)});
  QCOMPARE(f.undoStack.count(), 1);
  QCOMPARE(f.undoStack.text(0), QStringLiteral("Edit Arrow"));
  QVERIFY(arrow->outline() != before);
  const QPolygonF after = arrow->outline();
  // Created after the drag, so it counts only what undo and redo send: one signal for each of
  // them.
  QSignalSpy modified(f.sketch, &Sketch::sketchModified);
  f.undoStack.undo();
  QCOMPARE(modified.count(), 1);
  // Undo puts the handle back where it was at the press, for the width and head handles too.
  QCOMPARE(arrow->getStartWidth(), startWidth);
  QCOMPARE(arrow->getEndWidth(), endWidth);
  QCOMPARE(arrow->outline(), before);
  f.undoStack.redo();
  QCOMPARE(arrow->outline(), after);
  QCOMPARE(modified.count(), 2);
}

void TestArrowTool::optionEditsAreStepsThatRefreshTheSketch()
{
  Arrow *arrow = drawArrow(QPointF(100, 200), QPointF(400, 200));
  f.undoStack.clear();
  QSignalSpy modified(f.sketch, &Sketch::sketchModified);

  setBorderOption(4);
  setOption("Text:", L"TRACK");
  QCOMPARE(f.undoStack.count(), 2);
  QCOMPARE(f.undoStack.text(0), QStringLiteral("Edit Arrow Border"));
  QCOMPARE(f.undoStack.text(1), QStringLiteral("Edit Arrow Text"));
  QCOMPARE(arrow->BorderSize, 4);
  QCOMPARE(arrow->ArrowText, QStringLiteral("TRACK"));

  // Every undo and redo tells the sketch, which repaints the canvas and the panel's thumbnail.
  int seen = modified.count();
  f.undoStack.undo();
  QCOMPARE(arrow->ArrowText, QString());
  QVERIFY(modified.count() > seen);
  // The spy goes on counting through the test, so the base is read again before each step. The
  // check asks for growth and not for an exact number, so a step may signal more than once.
  seen = modified.count();
  f.undoStack.undo();
  QCOMPARE(arrow->BorderSize, 1);
  QVERIFY(modified.count() > seen);
  seen = modified.count();
  f.undoStack.redo();
  QCOMPARE(arrow->BorderSize, 4);
  QVERIFY(modified.count() > seen);
  seen = modified.count();
  f.undoStack.redo();
  QCOMPARE(arrow->ArrowText, QStringLiteral("TRACK"));
  QVERIFY(modified.count() > seen);

  // The same value again is no step.
  setOption("Text:", L"TRACK");
  QCOMPARE(f.undoStack.count(), 2);
}

void TestArrowTool::editWithNothingSelectedChangesOnlyTheOption()
{
  Arrow *arrow = drawArrow(QPointF(100, 200), QPointF(400, 200));
  tool()->selectObject(-1);
  f.undoStack.clear();
  setBorderOption(5);
  setOption("Text:", L"X");
  QCOMPARE(f.undoStack.count(), 0);
  QCOMPARE(arrow->BorderSize, 1);
  QCOMPARE(arrow->ArrowText, QString());
}

void TestArrowTool::selectedArrowShowsItsHandles()
{
  Arrow *arrow = drawArrow(QPointF(100, 200), QPointF(400, 200));
  // At natural size a sketch point is also a widget pixel, so the handle can be looked up directly
  // in the grabbed picture. The same pixel shows the fill colour once the handles are gone.
  const QPoint mid = arrow->getMid().toPoint();
  // The middle handle is a white disc on the yellow body.
  QCOMPARE(QColor(f.area->grab().toImage().pixel(mid)), QColor(Qt::white));
  tool()->selectObject(-1);
  QCOMPARE(QColor(f.area->grab().toImage().pixel(mid)), arrow->getFillColor());
}

void TestArrowTool::toolOptionsShowTheSelectedArrow()
{
  ToolOptions options;
  TPropertyGroup *group = tool()->propertyGroup();
  options.setProperty1(group->getProperty(0));
  options.setProperty2(group->getProperty(1));
  setBorderOption(2);
  setOption("Text:", L"IN");
  drawArrow(QPointF(100, 200), QPointF(400, 200));
  tool()->selectObject(-1);
  // Done after the deselection, so the arrow keeps 2 and "IN" while the options go to other
  // values. The widgets can then show 2 and "IN" only by reading them from the arrow.
  setBorderOption(1);
  setOption("Text:", L"");
  f.undoStack.clear();

  f.drag({QPointF(180, 200)});
  QCOMPARE(options.slider(1)->value(), 2);
  QCOMPARE(options.lineEdit(2)->text(), QStringLiteral("IN"));
  // Only the widgets follow: the options keep their values and nothing was pushed.
  QCOMPARE(static_cast<TDoubleProperty *>(group->getProperty(0))->getValue(), 1.0);
  QCOMPARE(f.undoStack.count(), 0);
}

void TestArrowTool::hiddenObjectsShowForbiddenCursorOnce()
{
  f.area->vectorObjectsVisible = false;
  f.enter();
  f.enter();
  SketchAreaFixture::setTool("Text");
  f.enter();
  // Qt keeps override cursors on a stack, where each one set needs its own restore. Three entries
  // and a tool change must therefore have set a single one, or the leave below would uncover
  // another forbidden cursor.
  QVERIFY(QApplication::overrideCursor());
  QCOMPARE(QApplication::overrideCursor()->shape(), Qt::ForbiddenCursor);
  // One leave gives the application its own cursor back, however often the pointer came in.
  f.leave();
  QCOMPARE(QApplication::overrideCursor(), nullptr);
  f.enter();
  SketchAreaFixture::setTool("Arrow");
  SketchAreaFixture::setTool("Pencil");
  // Changing to a tool that does not work on objects must also take the cursor away, with the
  // pointer still over the canvas and no leave event sent.
  QCOMPARE(QApplication::overrideCursor(), nullptr);
  // With the objects hidden the tool draws nothing.
  SketchAreaFixture::setTool("Arrow");
  f.enter();
  const int count = f.sketch->getObjectCount();
  f.drag({QPointF(100, 100), QPointF(300, 100)});
  QCOMPARE(f.sketch->getObjectCount(), count);
  f.area->vectorObjectsVisible = true;
  f.enter();
  QCOMPARE(QApplication::overrideCursor(), nullptr);
}

// A save begun with the forbidden cursor showing, the pointer leaving the viewer while the save refuses input: the
// forbidden cursor goes, and the save's busy pointer stays until the save is over.
void TestArrowTool::forbiddenCursorLeavesTheBusyPointer()
{
  f.area->vectorObjectsVisible = false;
  f.enter();
  QCOMPARE(QApplication::overrideCursor()->shape(), Qt::ForbiddenCursor);
  {
    const InputRefusal save(nullptr);
    // The busy pointer now lies on top of the forbidden one in Qt's cursor stack. A plain restore
    // on leaving would take off the top one, the busy pointer, and keep the forbidden cursor for
    // later.
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    f.leave();
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  // The block has ended and taken the busy pointer with it; null here shows that no forbidden
  // cursor was left beneath.
  QCOMPARE(QApplication::overrideCursor(), nullptr);
  f.area->vectorObjectsVisible = true;
}

void TestArrowTool::hoverCodes()
{
  Arrow *first = drawArrow(QPointF(100, 100), QPointF(400, 100));
  tool()->selectObject(-1);
  drawArrow(QPointF(100, 300), QPointF(400, 300));
  QCOMPARE(f.sketch->getObject(1), first);
  // Selects the arrow at y = 100, so the one at y = 300 is unselected. Code 7 is then an arrow
  // that a press would select, 8 the body of the selected arrow, which a press would move, and -1
  // empty canvas.
  tool()->selectObject(1);
  f.hover(QPointF(250, 300));
  QCOMPARE(tool()->getHoverCode(), 7);
  QCOMPARE(tool()->cursorId(), 12);
  f.hover(QPointF(200, 100));
  QCOMPARE(tool()->getHoverCode(), 8);
  QCOMPARE(tool()->cursorId(), 2);
  f.hover(QPointF(600, 450));
  QCOMPARE(tool()->getHoverCode(), -1);
  QCOMPARE(tool()->cursorId(), 0);
}

QTEST_MAIN(TestArrowTool)
#include "tst_arrowtool.moc"
