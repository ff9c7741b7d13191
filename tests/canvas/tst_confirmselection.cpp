#include "basictools.h"
#include "fakemainwindow.h"
#include "layer.h"
#include "layerselection.h"
#include "modelcheck.h"
#include "panel.h"
#include "panelhandle.h"
#include "scene.h"
#include "selectiontool.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "toolhandle.h"
#include "undo.h"
#include "undoexecution.h"

#include <QApplication>
#include <QTest>
#include <QUndoCommand>
#include <QUndoStack>
#include <QWidget>

namespace
{
// An edit whose undo and redo bring another panel on screen, as the panel commands do; it notes how many steps
// the stack held while it switched.
class UndoShowPanel : public QUndoCommand
{
public:
  UndoShowPanel(Halvern::Panel *from, Halvern::Panel *to, QUndoStack *stack, QList<int> *countsWhileSwitching)
      : QUndoCommand(QStringLiteral("Show Panel")), m_from(from), m_to(to), m_stack(stack),
        m_counts(countsWhileSwitching)
  {
  }
  void redo() override { show(m_to); }
  void undo() override { show(m_from); }

private:
  void show(Halvern::Panel *panel)
  {
    UndoExecution::Scope scope;
    const int before = m_stack->count();
    TApp::instance()->getPanelHandle()->setPanel(panel);
    *m_counts << m_stack->count() - before;
  }

  Halvern::Panel *m_from;
  Halvern::Panel *m_to;
  QUndoStack *m_stack;
  QList<int> *m_counts;
};
}

// The selection tool puts floating pixels back into their layer whenever the panel, tool, selection or page
// switches, never from inside an undo or redo.
class TestConfirmSelection : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();
  void switchConfirmsFloatingPixels_data();
  void switchConfirmsFloatingPixels();
  void confirmWaitsForTheUndoThatSwitched_data();
  void confirmWaitsForTheUndoThatSwitched();

private:
  Halvern::Panel *panel(int index) const { return TApp::instance()->getStoryBoardHandle()->getPanel(index); }
  Layer *upperLayer() const { return panel(0)->getSketch()->getLayer(1); }
  // Floats a square of the first panel's upper layer, moved 10 units right.
  void floatSquare();

  QUndoStack m_stack;
  QWidget m_window;
  FakeMainWindow m_mainWindow;
  SelectionTool *m_tool = nullptr;
};

void TestConfirmSelection::initTestCase()
{
  TApp::setToolFactory(installTools);
  TApp *app = TApp::instance();
  m_tool = dynamic_cast<SelectionTool *>(app->getToolHandle()->getTool(QStringLiteral("Selection")));
  QVERIFY(m_tool);
  m_mainWindow.widget = &m_window;
  app->setMainWindow(&m_mainWindow);
  m_window.show();
  QApplication::setActiveWindow(&m_window);
  QVERIFY(QTest::qWaitForWindowActive(&m_window));
}

void TestConfirmSelection::init()
{
  TApp *app = TApp::instance();
  app->setUndoStack(&m_stack);
  auto *storyBoard = new StoryBoard;
  storyBoard->setCanvasSize(QSize(50, 40));
  app->getStoryBoardHandle()->setStoryBoard(storyBoard);
  for (int i = 0; i < 2; ++i)
    storyBoard->addScene(new Halvern::Scene(false));
  storyBoard->rebuildPanelIndex();
  QImage picture = ModelCheck::filledImage(QSize(50, 40), Qt::transparent);
  picture.setPixelColor(5, 5, Qt::blue);
  panel(0)->getSketch()->addLayer(new Layer(picture, Placement(), false));
  panel(0)->getSketch()->setCurrentLayerIndex(1);
  app->getToolHandle()->setTool(QStringLiteral("Selection"));
  app->getPanelHandle()->setPanel(panel(0));
}

void TestConfirmSelection::cleanup()
{
  m_tool->getSelection()->selectNone(false);
  m_stack.clear();
  TApp::instance()->getPanelHandle()->setPanel(nullptr);
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
  TApp::instance()->setUndoStack(nullptr);
}

void TestConfirmSelection::floatSquare()
{
  PixmapSelection *selection = m_tool->getSelection();
  selection->makeCurrent();
  QPainterPath square;
  square.addRect(QRectF(0, 0, 10, 10));
  selection->addPath(square);
  selection->makeFloating();
  selection->setTransform(QTransform::fromTranslate(10, 0));
  QVERIFY(selection->isFloating());
  QCOMPARE(upperLayer()->getImage().pixelColor(5, 5).alpha(), 0);
}

void TestConfirmSelection::switchConfirmsFloatingPixels_data()
{
  QTest::addColumn<int>("kind");
  QTest::newRow("panel") << 0;
  QTest::newRow("tool") << 1;
  QTest::newRow("selection") << 2;
}

void TestConfirmSelection::switchConfirmsFloatingPixels()
{
  QFETCH(int, kind);
  floatSquare();
  TApp *app = TApp::instance();
  if (kind == 0)
    app->getPanelHandle()->setPanel(panel(1));
  else if (kind == 1)
    app->getToolHandle()->setTool(QStringLiteral("Pencil"));
  else
    app->getLayerSelection()->makeCurrent();
  QCOMPARE(m_stack.undoText(), QStringLiteral("Confirm Transform"));
  QVERIFY(m_tool->getSelection()->isEmpty());
  upperLayer()->expandToCanvas();
  QCOMPARE(upperLayer()->getImage().pixelColor(15, 5), QColor(Qt::blue));
}

void TestConfirmSelection::confirmWaitsForTheUndoThatSwitched_data()
{
  QTest::addColumn<bool>("byUndo");
  QTest::newRow("pushed edit switches panel") << false;
  QTest::newRow("undone edit switches panel") << true;
}

void TestConfirmSelection::confirmWaitsForTheUndoThatSwitched()
{
  QFETCH(bool, byUndo);
  floatSquare();
  // Pushing runs the edit's redo, which brings panel 1 on screen; undoing runs its undo, which does.
  // The steps the stack gained while the edit switched panel.
  QList<int> counts;
  pushUndo(byUndo ? new UndoShowPanel(panel(1), panel(0), &m_stack, &counts)
                  : new UndoShowPanel(panel(0), panel(1), &m_stack, &counts));
  if (byUndo) {
    QVERIFY(m_tool->getSelection()->isFloating());
    m_stack.undo();
  }
  QCOMPARE(TApp::instance()->getPanelHandle()->getPanel(), panel(1));
  QCOMPARE(counts.last(), 0);
  // The confirmation came after the edit, as a step of its own on top.
  QCOMPARE(m_stack.index(), m_stack.count());
  QCOMPARE(m_stack.undoText(), QStringLiteral("Confirm Transform"));
  QVERIFY(!m_tool->getSelection()->isFloating());
  upperLayer()->expandToCanvas();
  QCOMPARE(upperLayer()->getImage().pixelColor(15, 5), QColor(Qt::blue));
  // And it undoes cleanly: the pixels float again.
  m_stack.undo();
  QVERIFY(m_tool->getSelection()->isFloating());
}

QTEST_MAIN(TestConfirmSelection)
#include "tst_confirmselection.moc"
