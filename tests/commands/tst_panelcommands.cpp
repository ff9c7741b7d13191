/*
 * Checks how adding, inserting and deleting scenes changes the storyboard together with its scene
 * numbers, global panel indices, panel selection and current panel. A test first calls
 * installStoryBoard with the panel counts it wants, then runs a command through VERIFY_ROUND_TRIP
 * and compares the result, often as a string of counts from shape(). Global indices run through
 * all scenes, so a scene put in front shifts the panels behind it. The storyboard, panel and
 * selection handles and the undo stack live in TApp, and cleanup resets them after each test.
 */
#include "panel.h"
#include "panelcommands.h"
#include "panelhandle.h"
#include "panelselection.h"
#include "scene.h"
#include "selectionhandle.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "transition.h"
#include "undoroundtrip.h"

#include <QTest>
#include <QUndoStack>

// Scene commands on a storyboard of scenes with 1, 2 ... panels, checked after do, undo and redo.
class TestPanelCommands : public QObject
{
  Q_OBJECT

private slots:
  void init();
  void cleanup();
  void addSceneIntoEmptyStoryBoard();
  void addSceneAtIndex_data();
  void addSceneAtIndex();
  void addSceneUndoGivesBackSelection();
  void sceneBetweenDissolvedPanelsDropsDissolve_data();
  void sceneBetweenDissolvedPanelsDropsDissolve();
  void invalidIndexPushesNothing();
  void deleteSceneAndUndo();
  void emptyScenesAreDeletedAndCreatedSilently();
  void insertSceneKeepsItsPanels();

private:
  StoryBoard *storyBoard() const { return TApp::instance()->getStoryBoardHandle()->getStoryBoard(); }
  // Null when there is no panel to show, as after undoing the first scene of an empty storyboard.
  Halvern::Panel *currentPanel() const { return TApp::instance()->getPanelHandle()->getPanel(); }
  // Scene panel counts in order, e.g. "1,2".
  QString shape() const;
  // Replaces the storyboard without recording a step. A count of 0 makes a scene without panels,
  // and an empty list a storyboard without scenes.
  void installStoryBoard(const QList<int> &panelsPerScene);

  QUndoStack m_stack;
};

QString TestPanelCommands::shape() const
{
  QStringList counts;
  for (Halvern::Scene *scene : storyBoard()->getScenes())
    counts << QString::number(scene->getPanelCount());
  return counts.join(QLatin1Char(','));
}

void TestPanelCommands::installStoryBoard(const QList<int> &panelsPerScene)
{
  auto *board = new StoryBoard;
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(board);
  for (int count : panelsPerScene) {
    // A scene made with true starts without panels, so the count comes from the loop alone.
    auto *scene = new Halvern::Scene(true);
    board->addScene(scene);
    for (int i = 0; i < count; ++i)
      scene->addNewPanel();
  }
  // Done once after the last scene is in. Lookups by global index, such as getPanel(3), depend on
  // the rebuilt index.
  board->renumberScenes();
  board->rebuildPanelIndex();
}

void TestPanelCommands::init()
{
  // No storyboard is installed here; each test chooses its own shape.
  TApp::instance()->setUndoStack(&m_stack);
}

void TestPanelCommands::cleanup()
{
  // The steps are destroyed first, while the scenes they refer to exist. Selection and current
  // panel are cleared before the storyboard goes, so neither is left pointing into it.
  m_stack.clear();
  TApp *app = TApp::instance();
  app->getPanelSelection()->selectNone(false);
  app->getPanelHandle()->setPanel(nullptr);
  app->getStoryBoardHandle()->setStoryBoard(nullptr);
  app->setUndoStack(nullptr);
}

void TestPanelCommands::addSceneIntoEmptyStoryBoard()
{
  // With no scenes, 0 is both the front and the end of the list.
  installStoryBoard({});
  Halvern::Scene *scene = nullptr;
  Halvern::Panel *panel = nullptr;
  VERIFY_ROUND_TRIP(
      m_stack, *storyBoard(), QStringLiteral("Add Scene"),
      [&] { scene = addScene(*TApp::instance()->getPanelSelection(), 0); },
      [&] {
        QVERIFY(scene);
        QCOMPARE(shape(), QStringLiteral("1"));
        QCOMPARE(m_stack.count(), 1);
        // Remembered in the first run of the checks, so redo has to bring back the same panel and
        // not a new one.
        if (!panel)
          panel = scene->getPanel(0);
        // The command keeps the scene alive while it is out of the storyboard.
        QCOMPARE(storyBoard()->getScene(0), scene);
        QVERIFY(panel->getSketch());
        QCOMPARE(panel->getSketch()->getLayerCount(), 1);
        QCOMPARE(currentPanel(), panel);
        QVERIFY(TApp::instance()->getPanelSelection()->isCurrent());
        QCOMPARE(TApp::instance()->getPanelSelection()->getIndices(), IndexSelection::IndexSet({0}));
      });

  // With its only scene gone the storyboard has no panel left, so the current panel becomes null
  // and the selection empty.
  m_stack.undo();
  QCOMPARE(storyBoard()->getSceneCount(), 0);
  QCOMPARE(storyBoard()->getPanelCount(), 0);
  QCOMPARE(currentPanel(), nullptr);
  QVERIFY(TApp::instance()->getPanelSelection()->isEmpty());
}

void TestPanelCommands::addSceneAtIndex_data()
{
  QTest::addColumn<int>("index");
  QTest::addColumn<QString>("shapeAfter");
  QTest::addColumn<int>("newPanelGlobalIndex");
  // The storyboard starts as "2,3". The new panel's global index is the number of panels before
  // it: 0 at the front, 2 behind the first scene and 5 at the end, where the index equals the
  // scene count.
  QTest::newRow("front") << 0 << "1,2,3" << 0;
  QTest::newRow("between") << 1 << "2,1,3" << 2;
  QTest::newRow("end appends") << 2 << "2,3,1" << 5;
}

void TestPanelCommands::addSceneAtIndex()
{
  QFETCH(int, index);
  QFETCH(QString, shapeAfter);
  QFETCH(int, newPanelGlobalIndex);
  installStoryBoard({2, 3});
  Halvern::Scene *scene = nullptr;
  VERIFY_ROUND_TRIP(
      m_stack, *storyBoard(), QStringLiteral("Add Scene"),
      [&] { scene = addScene(*TApp::instance()->getPanelSelection(), index); },
      [&] {
        QCOMPARE(shape(), shapeAfter);
        QCOMPARE(storyBoard()->getSceneIndex(scene), index);
        // Scene numbers start at 1 and must have no gap after the insertion.
        for (int i = 0; i < storyBoard()->getSceneCount(); ++i)
          QCOMPARE(storyBoard()->getScene(i)->getNumber(), i + 1);
        QCOMPARE(scene->getPanel(0)->getGlobalIndex(), newPanelGlobalIndex);
        // Checks the lookup the other way round: the panel knows its index and the index finds the
        // panel.
        QCOMPARE(storyBoard()->getPanel(newPanelGlobalIndex), scene->getPanel(0));
      });
  m_stack.undo();
  QCOMPARE(shape(), QStringLiteral("2,3"));
  QCOMPARE(storyBoard()->getPanelCount(), 5);
}

// A dissolve joins the last panel of scene 0 and the first of scene 1; a fade out ends that first panel.
void TestPanelCommands::sceneBetweenDissolvedPanelsDropsDissolve_data()
{
  QTest::addColumn<int>("index");
  QTest::addColumn<bool>("dissolveKept");
  // Index 1 puts the new scene between the joined panels, which are then no longer neighbours.
  // Index 2 leaves them side by side.
  QTest::newRow("between the joined panels") << 1 << false;
  QTest::newRow("at the end") << 2 << true;
}

void TestPanelCommands::sceneBetweenDissolvedPanelsDropsDissolve()
{
  QFETCH(int, index);
  QFETCH(bool, dissolveKept);
  installStoryBoard({2, 2});
  // With two scenes of two panels, global indices 1 and 2 are the last panel of the first scene
  // and the first of the second.
  Halvern::Panel *from = storyBoard()->getPanel(1);
  Halvern::Panel *to = storyBoard()->getPanel(2);
  // One transition object is set on both panels, as the end of one and the start of the other, so
  // it has to be dropped and restored on both sides together.
  auto *dissolve = new DissolveTransition(from, to);
  from->setEndTransition(dissolve);
  to->setStartTransition(dissolve);
  auto *fade = new FadeOutTransition(to, Qt::black);
  to->setEndTransition(fade);
  // Long enough for the dissolve's and the fade's three frames each.
  to->setDuration(8);

  VERIFY_ROUND_TRIP(
      m_stack, *storyBoard(), QStringLiteral("Add Scene"),
      [&] { addScene(*TApp::instance()->getPanelSelection(), index); },
      [&] {
        // Dropping the dissolve is part of adding the scene, so one undo takes back both.
        QCOMPARE(m_stack.count(), 1);
        QCOMPARE(from->getEndTransition(), dissolveKept ? dissolve : nullptr);
        QCOMPARE(to->getStartTransition(), dissolveKept ? dissolve : nullptr);
        // The fade belongs to one panel alone and stays, wherever the scene goes.
        QCOMPARE(to->getEndTransition(), fade);
      });
  m_stack.undo();
  QCOMPARE(from->getEndTransition(), dissolve);
  QCOMPARE(to->getStartTransition(), dissolve);
}

void TestPanelCommands::addSceneUndoGivesBackSelection()
{
  installStoryBoard({2, 3});
  PanelSelection *selection = TApp::instance()->getPanelSelection();
  selection->makeCurrent();
  selection->select(3, true);
  selection->select(1, true);
  // Panel 3 is current before the command, so the check after undo can tell the lowest selected
  // index, 1, from a plain return to the earlier panel.
  TApp::instance()->getPanelHandle()->setPanel(storyBoard()->getPanel(3));

  VERIFY_ROUND_TRIP(
      m_stack, *storyBoard(), QStringLiteral("Add Scene"), [&] { addScene(*TApp::instance()->getPanelSelection(), 0); },
      [&] { QCOMPARE(selection->getIndices(), IndexSelection::IndexSet({0})); });
  m_stack.undo();
  // Undo has to bring back the indices as they were before the new scene shifted the panels by
  // one.
  QCOMPARE(selection->getIndices(), IndexSelection::IndexSet({1, 3}));
  QVERIFY(selection->isCurrent());
  // The lowest index of the earlier selection becomes current.
  QCOMPARE(currentPanel(), storyBoard()->getPanel(1));
}

void TestPanelCommands::invalidIndexPushesNothing()
{
  installStoryBoard({1});
  // One scene allows insertion at 0 and 1, so -1 and 2 lie just outside. Deletion accepts only 0,
  // since 1 is past the last scene.
  VERIFY_NO_CHANGE(m_stack, *storyBoard(), [&] {
    QCOMPARE(addScene(*TApp::instance()->getPanelSelection(), -1), nullptr);
    QCOMPARE(addScene(*TApp::instance()->getPanelSelection(), 2), nullptr);
    deleteScene(storyBoard(), 1);
  });
  QCOMPARE(m_stack.count(), 0);
  QCOMPARE(shape(), QStringLiteral("1"));

  // Without a storyboard nothing is made.
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
  QCOMPARE(addScene(*TApp::instance()->getPanelSelection(), 0), nullptr);
  QCOMPARE(m_stack.count(), 0);
}

void TestPanelCommands::deleteSceneAndUndo()
{
  installStoryBoard({1, 2, 3});
  Halvern::Scene *middle = storyBoard()->getScene(1);
  VERIFY_ROUND_TRIP(
      m_stack, *storyBoard(), QStringLiteral("Delete Scene"), [&] { deleteScene(storyBoard(), 1); },
      [&] {
        QCOMPARE(shape(), QStringLiteral("1,3"));
        // The scene that was number 3 moves up and is renumbered to 2, and four of the six panels
        // remain.
        QCOMPARE(storyBoard()->getScene(1)->getNumber(), 2);
        QCOMPARE(storyBoard()->getPanelCount(), 4);
      });
  m_stack.undo();
  // The same scene object returns with its panels. One panel lies before it, so its first panel
  // has global index 1 again.
  QCOMPARE(storyBoard()->getScene(1), middle);
  QCOMPARE(shape(), QStringLiteral("1,2,3"));
  QCOMPARE(storyBoard()->getPanel(1), middle->getPanel(0));
}

void TestPanelCommands::emptyScenesAreDeletedAndCreatedSilently()
{
  installStoryBoard({1, 0, 2, 0});
  // Each of the two empty scenes is removed by its own step, hence a count of 2.
  deleteEmptyScenes(storyBoard());
  QCOMPARE(shape(), QStringLiteral("1,2"));
  QCOMPARE(m_stack.count(), 2);

  PanelSelection *selection = TApp::instance()->getPanelSelection();
  selection->makeCurrent();
  // The panels are 0 in the first scene and 1 and 2 in the second. A scene without panels inserted
  // between them shifts no index, so 2 still means the same panel.
  selection->select(2, true);
  Halvern::Panel *current = storyBoard()->getPanel(2);
  TApp::instance()->getPanelHandle()->setPanel(current);
  // An empty scene changes neither the selection nor the current panel.
  VERIFY_ROUND_TRIP(
      m_stack, *storyBoard(), QStringLiteral("Add Scene"),
      [&] { QVERIFY(createEmptyScene(*TApp::instance()->getPanelSelection(), 1)); },
      [&] {
        QCOMPARE(shape(), QStringLiteral("1,0,2"));
        QCOMPARE(selection->getIndices(), IndexSelection::IndexSet({2}));
        QCOMPARE(currentPanel(), current);
      });
}

void TestPanelCommands::insertSceneKeepsItsPanels()
{
  installStoryBoard({1});
  // Built outside the storyboard with two panels. The test hands it to insertScene and does not
  // delete it.
  auto *scene = new Halvern::Scene(true);
  scene->addNewPanel();
  scene->addNewPanel();
  VERIFY_ROUND_TRIP(
      m_stack, *storyBoard(), QStringLiteral("Insert Scene"),
      [&] { insertScene(*TApp::instance()->getPanelSelection(), scene, 0); },
      [&] {
        QCOMPARE(shape(), QStringLiteral("2,1"));
        // Unlike an empty scene, an inserted scene with panels makes its first panel current.
        QCOMPARE(currentPanel(), scene->getPanel(0));
      });
  m_stack.undo();
  QCOMPARE(shape(), QStringLiteral("1"));
}

// Supplies main(); the moc file follows because the Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(TestPanelCommands)
#include "tst_panelcommands.moc"
