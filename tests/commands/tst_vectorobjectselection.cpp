/*
 * Checks what an AppVectorObjectSelection remembers, its selected indices and one sketch, and when
 * it announces a change. Each test makes its own selections and sketches; the application's
 * SelectionHandle is shared, and a QSignalSpy on it counts the announcements. No storyboard or
 * undo stack is set up.
 */
#include "appselections.h"
#include "arrow.h"
#include "selectionhandle.h"
#include "sketch.h"
#include "tapp.h"
#include "vectorobjectselection.h"

#include <QSignalSpy>
#include <QTest>

// Selecting vector objects of a sketch: the sketch stored with the first selection, the first index, the
// selection switching with another becoming current, and a sketch that goes away.
class TestVectorObjectSelection : public QObject
{
  Q_OBJECT

private slots:
  void selectStoresSketchAndAnnounces();
  void nullSketchDoesNothing();
  void firstIndexIsTheSmallest();
  void anotherCurrentSelectionEmptiesThisOne();
  void deletedSketchIsForgotten();
};

void TestVectorObjectSelection::selectStoresSketchAndAnnounces()
{
  Sketch sketch;
  AppVectorObjectSelection selection;
  QSignalSpy changed(TApp::instance()->getSelectionHandle(), &SelectionHandle::selectionChanged);
  // The sketch is empty, yet index 2 becomes selected: select() does not check an index against
  // the sketch's objects.
  selection.select(2, &sketch, true);
  QCOMPARE(selection.getSketch(), &sketch);
  QVERIFY(selection.isSelected(2));
  QCOMPARE(changed.count(), 1);
  // Selecting what is selected, or removing what is not, still announces.
  selection.select(2, &sketch, true);
  selection.select(5, &sketch, false);
  QCOMPARE(changed.count(), 3);
  // The argument decides whether emptying is announced: the count stays at 3 here and reaches 4
  // with true. The sketch is kept either way.
  selection.selectNone(false);
  QVERIFY(selection.isEmpty());
  QCOMPARE(selection.getSketch(), &sketch);
  QCOMPARE(changed.count(), 3);
  selection.selectNone(true);
  QCOMPARE(changed.count(), 4);
}

void TestVectorObjectSelection::nullSketchDoesNothing()
{
  Sketch sketch;
  AppVectorObjectSelection selection;
  selection.select(1, &sketch, true);
  // Created after the valid selection, so the spy starts from 0 and sees only the call with the
  // null sketch.
  QSignalSpy changed(TApp::instance()->getSelectionHandle(), &SelectionHandle::selectionChanged);
  selection.select(3, nullptr, true);
  QCOMPARE(selection.getSketch(), &sketch);
  QVERIFY(!selection.isSelected(3));
  QCOMPARE(changed.count(), 0);
}

void TestVectorObjectSelection::firstIndexIsTheSmallest()
{
  Sketch sketch;
  auto *arrow = new Arrow(QPointF(0, 0), QPointF(50, 0));
  sketch.appendObject(arrow);
  sketch.appendObject(new Arrow(QPointF(0, 20), QPointF(50, 20)));
  AppVectorObjectSelection selection;
  // An empty selection answers with -1 and a null object.
  QCOMPARE(selection.getFirstIndex(), -1);
  QCOMPARE(selection.getFirstObject(), nullptr);
  // The larger index is selected first, so a result of 0 shows that the smallest counts, not the
  // earliest.
  selection.select(1, &sketch, true);
  selection.select(0, &sketch, true);
  QCOMPARE(selection.getFirstIndex(), 0);
  QCOMPARE(selection.getFirstObject(), arrow);
  selection.selectNone(false);
  // Index 7 lies beyond the two arrows; the lookup gives null instead of reading past the end.
  selection.select(7, &sketch, true);
  QCOMPARE(selection.getFirstObject(), nullptr);
}

void TestVectorObjectSelection::anotherCurrentSelectionEmptiesThisOne()
{
  Sketch sketch;
  AppVectorObjectSelection first;
  AppVectorObjectSelection second;
  first.makeCurrent();
  first.select(1, &sketch, true);
  // Taking over as the current selection empties the previous one, with no explicit selectNone().
  second.makeCurrent();
  QVERIFY(second.isCurrent());
  QVERIFY(first.isEmpty());
  second.makeNotCurrent();
  QVERIFY(second.isCurrent());
}

void TestVectorObjectSelection::deletedSketchIsForgotten()
{
  AppVectorObjectSelection selection;
  auto *sketch = new Sketch;
  sketch->appendObject(new Arrow(QPointF(0, 0), QPointF(50, 0)));
  selection.select(0, sketch, true);
  // The selection does not own the sketch. Index 0 was selected when the sketch went, so both
  // getters must return null rather than a dangling pointer.
  delete sketch;
  QCOMPARE(selection.getSketch(), nullptr);
  QCOMPARE(selection.getFirstObject(), nullptr);
}

// The test class is defined in this source file, so the moc output has to be included below for
// its meta-object to be linked in.
QTEST_MAIN(TestVectorObjectSelection)
#include "tst_vectorobjectselection.moc"
