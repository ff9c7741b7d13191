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
