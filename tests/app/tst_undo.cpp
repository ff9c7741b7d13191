#include "layer.h"
#include "layercommands.h"
#include "panel.h"
#include "scene.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "undo.h"

#include <QTest>
#include <QUndoStack>

namespace
{
// Counts what the stack or pushUndo did with it, and whether it was deleted.
struct Counts
{
  int redone = 0;
  int undone = 0;
  bool deleted = false;
};

class CountingStep : public QUndoCommand
{
public:
  explicit CountingStep(Counts &counts) : m_counts(counts) {}
  ~CountingStep() override { m_counts.deleted = true; }
  void redo() override { ++m_counts.redone; }
  void undo() override { ++m_counts.undone; }

private:
  Counts &m_counts;
};

// A step that sets a value, as a live edit sets it before its step is recorded.
class SetValueStep : public QUndoCommand
{
public:
  SetValueStep(int &value, int before, int after, Counts &counts)
      : QUndoCommand(QStringLiteral("Set Value")), m_value(value), m_before(before), m_after(after), m_counts(counts)
  {
  }
  ~SetValueStep() override { m_counts.deleted = true; }
  void redo() override
  {
    ++m_counts.redone;
    m_value = m_after;
  }
  void undo() override
  {
    ++m_counts.undone;
    m_value = m_before;
  }

private:
  int &m_value;
  int m_before;
  int m_after;
  Counts &m_counts;
};
}

// Every undoable step of tools, commands and choosers goes through pushUndo: with a stack it is recorded and done
// once; without one it is done once and dropped, the same for every caller.
class TestUndo : public QObject
{
  Q_OBJECT

private slots:
  void cleanup()
  {
    TApp *app = TApp::instance();
    app->getStoryBoardHandle()->setStoryBoard(nullptr);
    app->setUndoStack(nullptr);
  }

  void stepIsDoneOnceWithOrWithoutStack_data()
  {
    QTest::addColumn<bool>("withStack");
    QTest::newRow("with a stack") << true;
    QTest::newRow("without a stack") << false;
  }

  void stepIsDoneOnceWithOrWithoutStack()
  {
    QFETCH(bool, withStack);
    QUndoStack stack;
    TApp::instance()->setUndoStack(withStack ? &stack : nullptr);
    Counts counts;
    pushUndo(new CountingStep(counts));
    QCOMPARE(counts.redone, 1);
    QCOMPARE(counts.undone, 0);
    QCOMPARE(stack.count(), withStack ? 1 : 0);
    QCOMPARE(counts.deleted, !withStack);
    if (withStack) {
      stack.undo();
      QCOMPARE(counts.undone, 1);
    }
  }

  void macroGroupsStepsIntoOne_data() { stepIsDoneOnceWithOrWithoutStack_data(); }

  void macroGroupsStepsIntoOne()
  {
    QFETCH(bool, withStack);
    QUndoStack stack;
    TApp::instance()->setUndoStack(withStack ? &stack : nullptr);
    Counts first, second;
    {
      const UndoMacro macro(QStringLiteral("Both"));
      pushUndo(new CountingStep(first));
      pushUndo(new CountingStep(second));
    }
    QCOMPARE(first.redone, 1);
    QCOMPARE(second.redone, 1);
    QCOMPARE(stack.count(), withStack ? 1 : 0);
    if (withStack) {
      QCOMPARE(stack.undoText(), QStringLiteral("Both"));
      stack.undo();
      QCOMPARE(first.undone, 1);
      QCOMPARE(second.undone, 1);
    }
  }

  void doneStepIsNotRedoneWhenRecorded_data() { stepIsDoneOnceWithOrWithoutStack_data(); }

  // pushDone records an edit already made: the stack does not run the step as it records it, and undo then redo
  // give the states before and after the edit.
  void doneStepIsNotRedoneWhenRecorded()
  {
    QFETCH(bool, withStack);
    QUndoStack stack;
    TApp::instance()->setUndoStack(withStack ? &stack : nullptr);
    Counts counts;
    int value = 1;
    // The live edit, then the step that records it.
    value = 2;
    pushDone(new SetValueStep(value, 1, 2, counts));
    QCOMPARE(counts.redone, 0);
    QCOMPARE(counts.undone, 0);
    QCOMPARE(value, 2);
    QCOMPARE(stack.count(), withStack ? 1 : 0);
    QCOMPARE(counts.deleted, !withStack);
    if (!withStack)
      return;
    QCOMPARE(stack.undoText(), QStringLiteral("Set Value"));
    stack.undo();
    QCOMPARE(value, 1);
    QCOMPARE(counts.undone, 1);
    stack.redo();
    QCOMPARE(value, 2);
    QCOMPARE(counts.redone, 1);
    stack.undo();
    stack.redo();
    QCOMPARE(value, 2);
    QCOMPARE(counts.redone, 2);
    QCOMPARE(counts.undone, 2);
  }

  // Inside a macro the done step is not run either, while the other steps are.
  void doneStepInMacro()
  {
    QUndoStack stack;
    TApp::instance()->setUndoStack(&stack);
    Counts done, other;
    int value = 2;
    {
      const UndoMacro macro(QStringLiteral("Both"));
      pushDone(new SetValueStep(value, 1, 2, done));
      pushUndo(new CountingStep(other));
    }
    QCOMPARE(done.redone, 0);
    QCOMPARE(other.redone, 1);
    QCOMPARE(stack.count(), 1);
    stack.undo();
    QCOMPARE(value, 1);
    QCOMPARE(other.undone, 1);
    stack.redo();
    QCOMPARE(value, 2);
    QCOMPARE(done.redone, 1);
    stack.clear();
    QVERIFY(done.deleted);
  }

  // A command behaves the same: without a stack its edit happens and cannot be undone.
  void commandEditsWithoutStack()
  {
    TApp *app = TApp::instance();
    app->setUndoStack(nullptr);
    auto *storyBoard = new StoryBoard;
    storyBoard->setCanvasSize(QSize(40, 30));
    app->getStoryBoardHandle()->setStoryBoard(storyBoard);
    auto *scene = new Halvern::Scene(false);
    storyBoard->addScene(scene);
    storyBoard->rebuildPanelIndex();
    Halvern::Panel *panel = scene->getPanel(0);
    const int before = panel->getSketch()->getLayerCount();
    addLayer(panel, QStringLiteral("extra"), QImage());
    QCOMPARE(panel->getSketch()->getLayerCount(), before + 1);
    QCOMPARE(panel->getSketch()->getLayer(before)->getName(), QStringLiteral("extra"));
  }
};

QTEST_MAIN(TestUndo)
#include "tst_undo.moc"
