#include "actionlookup.h"
#include "basictools.h"
#include "filemenucommands.h"
#include "layer.h"
#include "layerselection.h"
#include "mainwindow.h"
#include "panel.h"
#include "panelhandle.h"
#include "panelselection.h"
#include "panelstoryboard.h"
#include "programfolders.h"
#include "scene.h"
#include "sketch.h"
#include "soundmenucommands.h"
#include "soundsequence.h"
#include "soundtrack.h"
#include "storyboard.h"
#include "storyboardclipboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "timeline.h"
#include "timelinestrip.h"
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
  void entriesAreEnabledWhereTheyAct_data();
  void entriesAreEnabledWhereTheyAct();
  void trackMovesAndSplitFollowTracksAndCursor_data();
  void trackMovesAndSplitFollowTracksAndCursor();
  void fullScreenEnablesReverseAnimation();

private:
  StoryBoardHandle *handle() const { return TApp::instance()->getStoryBoardHandle(); }
  StoryBoard &board() const { return *handle()->getStoryBoard(); }
  QUndoStack &stack() const { return *m_window->getUndoStack(); }
  // The window's own action whose text is that, or that and the name of a step (Undo and Redo).
  QAction *windowAction(const QString &text) const;
  // Scenes of panels with these durations, installed as a loaded storyboard.
  void install(const QList<QList<int>> &scenes);
  void selectPanels(const QList<int> &indices, int current);

  QTemporaryDir m_root;
  QString m_boardFile;
  std::unique_ptr<MainWindow> m_window;
};

QAction *TestEditActions::windowAction(const QString &text) const
{
  for (QAction *candidate : m_window->findChildren<QAction *>(Qt::FindDirectChildrenOnly))
    if (candidate->text() == text || candidate->text().startsWith(text + QLatin1Char(' ')))
      return candidate;
  return nullptr;
}

void TestEditActions::initTestCase()
{
  QVERIFY(m_root.isValid());
  useTemporaryProgramFolders(m_root);
  TApp::setToolFactory(installTools);
  TApp::instance();
  // Written before any window, so that each test's window starts without a storyboard.
  m_boardFile = m_root.filePath(QStringLiteral("board.qsb"));
  QVERIFY(PanelStoryBoard::write(m_boardFile, {2, 2}, QSize(160, 120)));
  handle()->setStoryBoard(nullptr);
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
  // The transitions are entries of the timeline layouts, which show them.
  TRIGGER_ACTION(m_window.get(), tr("&Timeline Preview"));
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
  TRIGGER_ACTION(m_window.get(), tr("&Timeline Sketch"));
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

void TestEditActions::entriesAreEnabledWhereTheyAct_data()
{
  QTest::addColumn<QString>("layout");
  QTest::addColumn<bool>("timelineShownBefore");
  for (const bool before : {false, true})
    for (const char *layout : {"&Single Panel", "&Columns", "&Rows", "&Thumbnails", "&Timeline Preview",
                               "&Timeline Sketch"})
      QTest::addRow("%s%s", layout, before ? " after a timeline" : "") << QString::fromLatin1(layout) << before;
}

// The Audio and Transition entries act on the timeline in view, Paste on the clipboard's content and Undo and
// Redo on the history: each entry is enabled exactly where it acts, whatever layouts were shown before.
void TestEditActions::entriesAreEnabledWhereTheyAct()
{
  QFETCH(QString, layout);
  QFETCH(bool, timelineShownBefore);
  m_window->show();
  QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), 30000));
  if (timelineShownBefore) {
    TRIGGER_ACTION(m_window.get(), tr("&Timeline Preview"));
    TRIGGER_ACTION(m_window.get(), tr("&Columns"));
  }
  TRIGGER_ACTION(m_window.get(), layout);
  TimeLine *timeLine = m_window->getTimeLine();
  QVERIFY(timeLine);
  const QStringList trackEntries = {QStringLiteral("Import Clip..."), QStringLiteral("Remove Track"),
                                    QStringLiteral("Clear Track")};
  // On the one track, empty, there is no place to move it to and no clip to split.
  const QStringList moveAndSplitEntries = {QStringLiteral("Move Track Up"), QStringLiteral("Move Track Down"),
                                           QStringLiteral("Split Clip")};
  const QStringList timelineEntries = {QStringLiteral("Add Track"),       QStringLiteral("Dissolve"),
                                       QStringLiteral("Wipe Left"),       QStringLiteral("Wipe Right"),
                                       QStringLiteral("Fade In (Black)"), QStringLiteral("Fade In (White)"),
                                       QStringLiteral("Fade Out (Black)"), QStringLiteral("Fade Out (White)")};
  // The entries among texts whose enabled state is not acting, each named with its state.
  const auto wrongEntries = [&](const QStringList &texts, bool acting) {
    QStringList wrong;
    for (const QString &text : texts) {
      QAction *entry = windowAction(text);
      if (!entry)
        wrong << text + QStringLiteral(" missing");
      else if (entry->isEnabled() != acting)
        wrong << text + (entry->isEnabled() ? QStringLiteral(" enabled") : QStringLiteral(" disabled"));
    }
    return wrong.join(QStringLiteral(", "));
  };
  const auto wrongHistoryAndClipboard = [&] {
    const bool pasting = handle()->getStoryBoard() && StoryBoardClipboard::instance()->getData();
    QStringList wrong = {wrongEntries({QStringLiteral("&Undo")}, stack().canUndo()),
                         wrongEntries({QStringLiteral("&Redo")}, stack().canRedo()),
                         wrongEntries({QStringLiteral("&Paste")}, pasting)};
    wrong.removeAll(QString());
    return wrong.join(QStringLiteral(", "));
  };
  QString wrong;

  // Without a storyboard nothing is there to act on.
  wrong = wrongEntries(trackEntries + moveAndSplitEntries + timelineEntries, false);
  QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
  wrong = wrongHistoryAndClipboard();
  QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

  // Something to paste, then a file opened: its history is empty and the copy belonged to the storyboard before.
  Halvern::Panel *panel = PanelStoryBoard::build({1}, QSize(160, 120))->getPanel(0);
  TApp::instance()->getPanelHandle()->setPanel(panel);
  LayerSelection *layers = TApp::instance()->getLayerSelection();
  layers->makeCurrent();
  layers->select(0, panel->getSketch(), true);
  m_window->edit().copy();
  QVERIFY(StoryBoardClipboard::instance()->getData());
  wrong = wrongHistoryAndClipboard();
  QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
  stack().clear();
  wrong = wrongHistoryAndClipboard();
  QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
  QVERIFY(m_window->files().loadFile(m_boardFile));
  QVERIFY(!StoryBoardClipboard::instance()->getData());
  QCOMPARE(stack().count(), 0);
  wrong = wrongHistoryAndClipboard();
  QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

  // The timeline shows what Add Track adds and the transitions it draws only in the timeline layouts.
  const bool timelineInView = timeLine->isVisible();
  QCOMPARE(timelineInView, layout.startsWith(QStringLiteral("&Timeline")));
  wrong = wrongEntries(timelineEntries, timelineInView);
  QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
  // A track made current, as the timeline does whether in view or not: the track commands act on it only when
  // the timeline is in view.
  m_window->sound().addTrack();
  QCOMPARE(timeLine->countStrips(AudioStripKind), 1);
  timeLine->setCurrentStrip(0, true);
  const int steps = stack().index();
  m_window->sound().clearTrack();
  m_window->sound().removeTrack();
  const bool trackCommandsAct = stack().index() > steps;
  QCOMPARE(trackCommandsAct, timelineInView);
  while (stack().index() > steps)
    stack().undo();
  timeLine->setCurrentStrip(0, true);
  wrong = wrongEntries(trackEntries, timelineInView);
  QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
  wrong = wrongEntries(moveAndSplitEntries, false);
  QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
  wrong = wrongEntries(timelineEntries, timelineInView);
  QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
  wrong = wrongHistoryAndClipboard();
  QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
  stack().undo();
  wrong = wrongHistoryAndClipboard();
  QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
  QVERIFY(stack().canRedo());

  // Leaving the layout for another and coming back changes nothing of this.
  TRIGGER_ACTION(m_window.get(), tr("&Rows"));
  wrong = wrongEntries(trackEntries + moveAndSplitEntries + timelineEntries, false);
  QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
  TRIGGER_ACTION(m_window.get(), layout);
  timeLine->setCurrentStrip(0, true);
  wrong = wrongEntries(timelineEntries, timelineInView);
  QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
  wrong = wrongHistoryAndClipboard();
  QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TestEditActions::trackMovesAndSplitFollowTracksAndCursor_data()
{
  QTest::addColumn<int>("tracks");
  QTest::addColumn<int>("current");
  QTest::addColumn<QString>("cursor");
  QTest::addColumn<bool>("up");
  QTest::addColumn<bool>("down");
  QTest::addColumn<bool>("split");
  // The cursor's place on the clip, which lies on the current track.
  QTest::newRow("first of two, inside the clip") << 2 << 0 << "inside" << false << true << true;
  QTest::newRow("second of two, inside the clip") << 2 << 1 << "inside" << true << false << true;
  QTest::newRow("middle of three, at the clip's start") << 3 << 1 << "start" << true << true << false;
  QTest::newRow("one track, after the clip") << 1 << 0 << "end" << false << false << false;
}

// Move Track Up and Down are enabled only with a track on that side of the current one, Split Clip only with a
// clip to split under the cursor; each follows the edits and the cursor's moves.
void TestEditActions::trackMovesAndSplitFollowTracksAndCursor()
{
  QFETCH(int, tracks);
  QFETCH(int, current);
  QFETCH(QString, cursor);
  QFETCH(bool, up);
  QFETCH(bool, down);
  QFETCH(bool, split);
  m_window->show();
  QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), 30000));
  QVERIFY(m_window->files().loadFile(m_boardFile));
  TRIGGER_ACTION(m_window.get(), tr("&Timeline Preview"));
  TimeLine *timeLine = m_window->getTimeLine();
  for (int i = 0; i < tracks; ++i)
    m_window->sound().addTrack();
  QCOMPARE(timeLine->countStrips(AudioStripKind), tracks);
  // The audio tracks are the timeline's first strips.
  timeLine->setCurrentStrip(current, true);
  QAction *moveUp = windowAction(QStringLiteral("Move Track Up"));
  QAction *moveDown = windowAction(QStringLiteral("Move Track Down"));
  QAction *splitClip = windowAction(QStringLiteral("Split Clip"));
  QVERIFY(moveUp && moveDown && splitClip);
  QCOMPARE(moveUp->isEnabled(), up);
  QCOMPARE(moveDown->isEnabled(), down);

  // A second of sound from frame 2.
  auto *clip = new SoundSequence(0, 0);
  clip->setFrameRate(m_window->sound().currentTrack()->getTrack()->getList()->getFrameRate());
  clip->setSoundTrack(TSoundTrack::create(TSoundTrackFormat(48000, 16, 1, true), 48000));
  clip->durationSeconds = clip->getSoundTrack()->getDuration();
  clip->setStartFrame(2);
  clip->computeWaveform();
  QVERIFY(clip->getVisibleEnd() > 3);
  const int frame = cursor == QLatin1String("inside") ? 3 : cursor == QLatin1String("start") ? 2 : clip->getVisibleEnd();
  timeLine->setCurrentFrame(frame, true);
  QVERIFY(!splitClip->isEnabled());
  m_window->sound().currentTrack()->getTrack()->insertSequence(0, clip);
  // A step on the history, then the cursor moved onto the frame.
  stack().push(new QUndoCommand(QStringLiteral("Nothing")));
  QCOMPARE(splitClip->isEnabled(), split);
  timeLine->setCurrentFrame(0, true);
  QVERIFY(!splitClip->isEnabled());
  timeLine->setCurrentFrame(frame, true);
  QCOMPARE(splitClip->isEnabled(), split);
  const int steps = stack().index();
  splitClip->trigger();
  QCOMPARE(stack().index() > steps, split);
}

// Entering and leaving full screen enable Reverse Animation whatever the tool made of it; the tool switches go on
// deciding in between.
void TestEditActions::fullScreenEnablesReverseAnimation()
{
  m_window->show();
  QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), 30000));
  QVERIFY(m_window->files().loadFile(m_boardFile));
  QAction *reverse = windowAction(QStringLiteral("Reverse Animation"));
  QVERIFY(reverse);
  TRIGGER_ACTION(m_window.get(), QStringLiteral("Arrow (W)"));
  QVERIFY(!reverse->isEnabled());
  TRIGGER_ACTION(m_window.get(), tr("&Full Screen"));
  QVERIFY(reverse->isEnabled());
  TRIGGER_ACTION(m_window.get(), QStringLiteral("Pencil (P)"));
  QVERIFY(!reverse->isEnabled());
  TRIGGER_ACTION(m_window.get(), tr("&Full Screen"));
  QVERIFY(reverse->isEnabled());
  TRIGGER_ACTION(m_window.get(), QStringLiteral("Camera (C)"));
  QVERIFY(reverse->isEnabled());
}

QTEST_MAIN(TestEditActions)
#include "tst_editactions.moc"
