#include "actionlookup.h"
#include "basictools.h"
#include "layer.h"
#include "layerselection.h"
#include "mainwindow.h"
#include "panel.h"
#include "panelhandle.h"
#include "panelselection.h"
#include "programfolders.h"
#include "scene.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "toolhandle.h"
#include "transition.h"
#include "undoroundtrip.h"

#include <QAction>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <memory>

// The window's panel, scene, layer, caption and transition actions on a storyboard installed as the
// application holds it, each one undoable step on the window's own undo stack.
class TestEditActions : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();
  void addSceneAfterCurrentPanel();
  void addPanelAfterCurrentPanel();
  void joinKeepsPanelsSelected();
  void dissolveJoinsSelectedPanelWithPredecessor_data();
  void dissolveJoinsSelectedPanelWithPredecessor();
  void fadesOnCurrentPanel();
  void mergeLayersOfSelection();
  void resetAnimationFollowsTool();
  void captionColumnsAreUndoableAndMarkModified();

private:
  StoryBoardHandle *handle() const { return TApp::instance()->getStoryBoardHandle(); }
  StoryBoard &board() const { return *handle()->getStoryBoard(); }
  QUndoStack &stack() const { return *m_window->getUndoStack(); }
  // Scenes of panels with these durations, installed as a loaded storyboard.
  void install(const QList<QList<int>> &scenes);
  void selectPanels(const QList<int> &indices, int current);

  QTemporaryDir m_root;
  std::unique_ptr<MainWindow> m_window;
};

void TestEditActions::initTestCase()
{
  QVERIFY(m_root.isValid());
  useTemporaryProgramFolders(m_root);
  TApp::setToolFactory(installTools);
  TApp::instance();
}

void TestEditActions::init()
{
  QSettings().clear();
  m_window.reset(new MainWindow);
}

void TestEditActions::cleanup()
{
  stack().clear();
  TApp::instance()->getPanelSelection()->selectNone(false);
  TApp::instance()->getPanelHandle()->setPanel(nullptr);
  m_window.reset();
  handle()->setStoryBoard(nullptr);
  QSettings().clear();
}

void TestEditActions::install(const QList<QList<int>> &scenes)
{
  handle()->setStoryBoard(new StoryBoard);
  for (const QList<int> &durations : scenes) {
    auto *scene = new Halvern::Scene(true);
    board().addScene(scene);
    for (int frames : durations)
      scene->addNewPanel()->setDuration(frames);
  }
  board().renumberScenes();
  board().rebuildPanelIndex();
  for (int i = 0; i < board().getPanelCount(); ++i)
    board().getPanel(i)->setNote1(QString::number(i));
  handle()->setModified(false);
}

void TestEditActions::selectPanels(const QList<int> &indices, int current)
{
  PanelSelection *selection = TApp::instance()->getPanelSelection();
  selection->makeCurrent();
  selection->selectNone(false);
  for (int index : indices)
    selection->select(index, true);
  TApp::instance()->getPanelHandle()->setPanel(current >= 0 ? board().getPanel(current) : nullptr);
}

void TestEditActions::addSceneAfterCurrentPanel()
{
  install({{4, 4}, {4}});
  TApp::instance()->getPanelHandle()->setPanel(board().getPanel(0));
  FIND_ACTION(addScene, m_window.get(), tr("&Add Scene"));
  VERIFY_ROUND_TRIP(
      stack(), board(), QStringLiteral("Add Scene"), [&] { addScene->trigger(); },
      [&] {
        QCOMPARE(board().getSceneCount(), 3);
        QCOMPARE(board().getScene(1)->getPanelCount(), 1);
        QCOMPARE(TApp::instance()->getPanelHandle()->getPanel(), board().getScene(1)->getPanel(0));
      });
  QVERIFY(handle()->isModified());
  // Without a current panel the scene goes to the end.
  TApp::instance()->getPanelHandle()->setPanel(nullptr);
  addScene->trigger();
  QCOMPARE(board().getScene(3)->getPanelCount(), 1);
}

void TestEditActions::addPanelAfterCurrentPanel()
{
  install({{4, 4}, {4}});
  TApp::instance()->getPanelHandle()->setPanel(board().getPanel(0));
  FIND_ACTION(addPanel, m_window.get(), tr("&Add Panel"));
  VERIFY_ROUND_TRIP(
      stack(), board(), QStringLiteral("Add Panel"), [&] { addPanel->trigger(); },
      [&] {
        QCOMPARE(board().getScene(0)->getPanelCount(), 3);
        QCOMPARE(board().getPanel(1)->getNote1(), QString());
        QCOMPARE(TApp::instance()->getPanelHandle()->getPanel(), board().getPanel(1));
      });
}

void TestEditActions::joinKeepsPanelsSelected()
{
  install({{4, 4, 4, 4, 4, 4, 4}});
  selectPanels({2, 5}, 2);
  FIND_ACTION(join, m_window.get(), tr("&Join Panels"));
  FIND_ACTION(separate, m_window.get(), tr("&Separate Panels"));
  VERIFY_ROUND_TRIP(
      stack(), board(), QStringLiteral("Join Panels"),
      [&] {
        join->trigger();
        QCOMPARE(TApp::instance()->getPanelSelection()->getIndices(), IndexSelection::IndexSet({2, 3}));
      },
      [&] { QCOMPARE(board().getScene(1)->getPanel(1)->getNote1(), QStringLiteral("5")); });
  selectPanels({2, 3}, 2);
  VERIFY_ROUND_TRIP(
      stack(), board(), QStringLiteral("Separate Panels"), [&] { separate->trigger(); },
      [&] { QCOMPARE(board().getSceneCount(), 3); });
}

void TestEditActions::dissolveJoinsSelectedPanelWithPredecessor_data()
{
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("undoText");
  QTest::addColumn<int>("type");
  QTest::newRow("dissolve") << "Dissolve"
                            << "Dissolve Transition" << int(DissolveType);
  QTest::newRow("wipe left") << "Wipe Left"
                             << "Wipe Transition" << int(WipeType);
  QTest::newRow("wipe right") << "Wipe Right"
                              << "Wipe Transition" << int(WipeReverseType);
}

void TestEditActions::dissolveJoinsSelectedPanelWithPredecessor()
{
  QFETCH(QString, text);
  QFETCH(QString, undoText);
  QFETCH(int, type);
  install({{6, 6, 6, 6}});
  // The current panel stands elsewhere: the transition still joins panel 2 with panel 1.
  selectPanels({2, 3}, 0);
  FIND_ACTION(transition, m_window.get(), text);
  VERIFY_ROUND_TRIP(
      stack(), board(), undoText, [&] { transition->trigger(); },
      [&] {
        Transition *t = board().getPanel(1)->getEndTransition();
        QVERIFY(t);
        QCOMPARE(t->getType(), type);
        QCOMPARE(board().getPanel(2)->getStartTransition(), t);
        QCOMPARE(board().getPanel(0)->getStartTransition(), nullptr);
      });
  // With the first panel selected there is no panel before it.
  selectPanels({0}, 0);
  VERIFY_NO_CHANGE(stack(), board(), [&] { transition->trigger(); });
}

void TestEditActions::fadesOnCurrentPanel()
{
  install({{6, 6}});
  TApp::instance()->getPanelHandle()->setPanel(board().getPanel(1));
  FIND_ACTION(fadeOut, m_window.get(), QStringLiteral("Fade Out (White)"));
  FIND_ACTION(fadeIn, m_window.get(), QStringLiteral("Fade In (Black)"));
  VERIFY_ROUND_TRIP(
      stack(), board(), QStringLiteral("Fade Out Transition"), [&] { fadeOut->trigger(); },
      [&] { QCOMPARE(board().getPanel(1)->getEndTransition()->getColor(), QColor(Qt::white)); });
  VERIFY_ROUND_TRIP(
      stack(), board(), QStringLiteral("Fade In Transition"),
      [&] { fadeIn->trigger(); },
      [&] { QCOMPARE(board().getPanel(1)->getStartTransition()->getType(), int(FadeInType)); });
}

void TestEditActions::mergeLayersOfSelection()
{
  install({{6}});
  Halvern::Panel *panel = board().getPanel(0);
  TApp::instance()->getPanelHandle()->setPanel(panel);
  FIND_ACTION(addLayer, m_window.get(), tr("&Add Layer"));
  FIND_ACTION(merge, m_window.get(), tr("&Merge Layers"));
  VERIFY_ROUND_TRIP(
      stack(), board(), QStringLiteral("Add Layer"), [&] { addLayer->trigger(); },
      [&] { QCOMPARE(panel->getSketch()->getLayerCount(), 2); });
  addLayer->trigger();
  LayerSelection *layers = TApp::instance()->getLayerSelection();
  layers->makeCurrent();
  layers->select(1, panel->getSketch(), true);
  layers->select(2, panel->getSketch(), true);
  VERIFY_ROUND_TRIP(
      stack(), board(), QStringLiteral("Merge Layers"), [&] { merge->trigger(); },
      [&] { QCOMPARE(panel->getSketch()->getLayerCount(), 2); });
}

void TestEditActions::resetAnimationFollowsTool()
{
  install({{6}});
  Halvern::Panel *panel = board().getPanel(0);
  TApp::instance()->getPanelHandle()->setPanel(panel);
  auto *layer = new Layer(false);
  panel->getSketch()->addLayer(layer);
  panel->getSketch()->setCurrentLayerIndex(1);
  layer->setPlacement(Placement(4, 4, 0, 0, 1, 1, 0), EndMatrix);
  TRIGGER_ACTION(m_window.get(), QStringLiteral("Edit (D)"));
  FIND_ACTION(resetAnimation, m_window.get(), tr("Reset &Animation"));
  FIND_ACTION(resetRotation, m_window.get(), tr("Reset Canvas Rotation"));
  VERIFY_ROUND_TRIP(
      stack(), board(), QStringLiteral("Reset Animation"), [&] { resetAnimation->trigger(); },
      [&] { QVERIFY(!layer->isAnimated()); });
  VERIFY_ROUND_TRIP(
      stack(), board(), QStringLiteral("Reset Canvas Rotation"),
      [&] { resetRotation->trigger(); }, [&] {});
}

void TestEditActions::captionColumnsAreUndoableAndMarkModified()
{
  install({{6, 6}});
  // The views rename and move columns through the storyboard; the window's stack records them.
  VERIFY_ROUND_TRIP(
      stack(), board(), QStringLiteral("Rename Caption"), [&] { board().renameCaption(0, QStringLiteral("Lines")); },
      [&] { QCOMPARE(board().getCaptionTitle(0), QStringLiteral("Lines")); });
  VERIFY_ROUND_TRIP(
      stack(), board(), QStringLiteral("Move Caption"), [&] { board().moveCaption(0, 1); },
      [&] { QCOMPARE(board().getCaptionTitle(1), QStringLiteral("Lines")); });

  // The column menu's edits are direct, yet the storyboard needs saving after them.
  const int titles = board().getCaptionTitleCount();
  handle()->setModified(false);
  m_window->setCurrentCaptionIndex(1);
  QMenu *menu = m_window->getCaptionContextMenu();
  FIND_ACTION(addTextCaption, m_window.get(), tr("Add &Text Caption"));
  QVERIFY(menu && menu->actions().contains(addTextCaption));
  addTextCaption->trigger();
  QCOMPARE(board().getCaptionTitleCount(), titles + 1);
  QCOMPARE(board().getCaptionTitle(1), QStringLiteral("Text"));
  QVERIFY(handle()->isModified());
  QVERIFY(ModelCheck::checkConsistency(board()).isEmpty());
}

QTEST_MAIN(TestEditActions)
#include "tst_editactions.moc"
