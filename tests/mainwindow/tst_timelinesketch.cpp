#include "actionlookup.h"
#include "animaticplayer.h"
#include "windowprogram.h"
#include "audiostrip.h"
#include "basictools.h"
#include "hvsliderlineedit.h"
#include "hvtabbar.h"
#include "layer.h"
#include "layercommands.h"
#include "layerselection.h"
#include "mainwindow.h"
#include "msgbox.h"
#include "newstoryboard.h"
#include "paintwarnings.h"
#include "panel.h"
#include "panelcommands.h"
#include "panelhandle.h"
#include "panelselection.h"
#include "recordingsoundoutput.h"
#include "soundsequence.h"
#include "sketch.h"
#include "sketcharea.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "timeline.h"
#include "timelineheader.h"
#include "timelinesketchviewframe.h"
#include "toolhandle.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>
#include <QUndoStack>

// The timeline sketch layout of the real main window: its canvas follows the panel under the timeline's cursor,
// is drawn on there, lets go of a panel that leaves the storyboard, and holds the header column whose track
// edits count as changes to save.
class TestTimeLineSketch : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();

  void cursorInPanelThreeShowsAndDrawsPanelThree();
  void canvasFollowsTheCursorNotTheCurrentPanel();
  void playerFramesMoveTheCanvasWithoutPausing();
  void playerFramesNeverScrubTheCurrentTrack();
  void tabsActOnTheShownPanel();
  void replacedStoryboardEmptiesTheCanvasUntilItsFirstPanel();
  void shownPanelLeavingTheStoryboardIsLetGo_data();
  void shownPanelLeavingTheStoryboardIsLetGo();
  void headerTrackEditsMakeClosingAsk_data();
  void headerTrackEditsMakeClosingAsk();

private:
  StoryBoard *storyBoard() const { return TApp::instance()->getStoryBoardHandle()->getStoryBoard(); }
  TimeLine *timeLine() const { return m_window->getTimeLine(); }
  Halvern::Panel *panel(int i) const { return storyBoard()->getPanel(i); }
  TimeLineSketchViewFrame *frame() const { return m_window->findChild<TimeLineSketchViewFrame *>(); }
  SketchArea *canvas() const { return frame()->getSketchArea(); }
  bool newStoryBoard();
  // Four panels; the third (index 2) is made last and has a second layer named "Ink".
  void makeFourPanels();
  void showSketchLayout();
  // The cursor moved as the ruler moves it, announced.
  void moveCursorInto(int panelIndex);
  // A pencil stroke across the middle of the canvas.
  void drawStroke();
  static QImage pixels(Halvern::Panel *panel) { return panel->getSketch()->getLayer(0)->getImageCopy(); }

  MainWindow *m_window = nullptr;
  QStringList m_questions;
};

void TestTimeLineSketch::initTestCase()
{
  PaintWarnings::failOnThem();
  setUpWindowProgram(QStringLiteral("HalvernTest"), QStringLiteral("tst_mainwindow_timelinesketch"));
  // "Cancel" to the save question, which is recorded.
  setMsgBoxAnswerHook([this](const MsgBoxRequest &request) {
    m_questions << request.text;
    return 3;
  });
}

void TestTimeLineSketch::init()
{
  QSettings().clear();
  m_questions.clear();
  m_window = new MainWindow;
  m_window->show();
  QApplication::setActiveWindow(m_window);
  QVERIFY(QTest::qWaitForWindowActive(m_window));
  QVERIFY(newStoryBoard());
}

void TestTimeLineSketch::cleanup()
{
  TApp::instance()->getStoryBoardHandle()->setModified(false);
  delete m_window;
  m_window = nullptr;
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
}

bool TestTimeLineSketch::newStoryBoard()
{
  return newStoryBoardInWindow(m_window);
}

void TestTimeLineSketch::makeFourPanels()
{
  createPanel(storyBoard(), {0, 1});
  createPanel(storyBoard(), {0, 2});
  createPanel(storyBoard(), {0, 2});
  QCOMPARE(storyBoard()->getPanelCount(), 4);
  addLayer(panel(2), QStringLiteral("Ink"), QImage());
  panel(2)->getSketch()->setCurrentLayerIndex(0);
}

void TestTimeLineSketch::showSketchLayout()
{
  QTest::keyClick(m_window, Qt::Key_6, Qt::AltModifier);
  QCOMPARE(m_window->findChild<QStackedWidget *>()->currentWidget(), frame());
  QVERIFY(QTest::qWaitForWindowExposed(m_window, 30000));
  QVERIFY(timeLine()->isVisible());
  QVERIFY(frame()->isAncestorOf(timeLine()));
  QVERIFY(frame()->isAncestorOf(m_window->getTimeLineHeader()));
}

void TestTimeLineSketch::moveCursorInto(int panelIndex)
{
  const int start = panelIndex == 0 ? 0 : storyBoard()->getPanelEndFrame(panelIndex - 1);
  timeLine()->setCurrentFrame(start + 1, true);
}

void TestTimeLineSketch::drawStroke()
{
  TApp::instance()->getToolHandle()->setTool(QStringLiteral("Pencil"));
  const QPoint centre = canvas()->rect().center();
  QTest::mousePress(canvas(), Qt::LeftButton, Qt::NoModifier, centre - QPoint(20, 5));
  QTest::mouseMove(canvas(), centre);
  QTest::mouseMove(canvas(), centre + QPoint(20, 5));
  QTest::mouseRelease(canvas(), Qt::LeftButton, Qt::NoModifier, centre + QPoint(20, 5));
}

void TestTimeLineSketch::cursorInPanelThreeShowsAndDrawsPanelThree()
{
  makeFourPanels();
  TApp::instance()->getPanelHandle()->setPanel(panel(0));
  showSketchLayout();
  // Shown, the frame starts on the current panel.
  QCOMPARE(frame()->getCurrentPanel(), panel(0));
  QCOMPARE(canvas()->getSketch(), panel(0)->getSketch());
  QVERIFY(canvas()->isVisible() && frame()->getLayerTabBar()->isVisible());

  moveCursorInto(2);
  QCOMPARE(frame()->getCurrentPanel(), panel(2));
  QCOMPARE(canvas()->getSketch(), panel(2)->getSketch());
  HvTabBar *tabs = frame()->getLayerTabBar();
  QCOMPARE(tabs->count(), panel(2)->getSketch()->getLayerCount());
  QCOMPARE(tabs->tabText(1), QStringLiteral("Ink"));
  QCOMPARE(tabs->currentIndex, 0);

  QList<QImage> before;
  for (int i = 0; i < 4; ++i)
    before << pixels(panel(i));
  const int steps = TApp::instance()->getUndoStack()->count();
  drawStroke();
  QCOMPARE(TApp::instance()->getUndoStack()->count(), steps + 1);
  for (int i = 0; i < 4; ++i)
    QCOMPARE(pixels(panel(i)) != before[i], i == 2);

  // A tab picked here makes that layer current on the shown panel.
  QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
  QCOMPARE(panel(2)->getSketch()->getCurrentLayerIndex(), 1);
}

void TestTimeLineSketch::canvasFollowsTheCursorNotTheCurrentPanel()
{
  makeFourPanels();
  showSketchLayout();
  moveCursorInto(1);
  QCOMPARE(canvas()->getSketch(), panel(1)->getSketch());
  // Another current panel elsewhere leaves the canvas where the cursor is.
  TApp::instance()->getPanelHandle()->setPanel(panel(3));
  QCOMPARE(canvas()->getSketch(), panel(1)->getSketch());
  // Past the last frame there is nothing to draw on; back on a panel, its canvas and tabs show again.
  timeLine()->setCurrentFrame(storyBoard()->getFrameCount() + 5, true);
  QVERIFY(!canvas()->getSketch());
  QVERIFY(!frame()->getCurrentPanel());
  QVERIFY(canvas()->isHidden() && frame()->getLayerTabBar()->isHidden());
  moveCursorInto(2);
  QCOMPARE(canvas()->getSketch(), panel(2)->getSketch());
  QVERIFY(canvas()->isVisible() && frame()->getLayerTabBar()->isVisible());
  QCOMPARE(frame()->getLayerTabBar()->count(), 2);
  // Hiding the overlaying symbols hides them on this canvas too.
  FIND_ACTION(symbols, m_window, QStringLiteral("Hide Overlaying Symbols"));
  symbols->trigger();
  QVERIFY(!canvas()->vectorObjectsVisible);
  symbols->trigger();
  QVERIFY(canvas()->vectorObjectsVisible);
}

void TestTimeLineSketch::playerFramesMoveTheCanvasWithoutPausing()
{
  makeFourPanels();
  TApp::instance()->getPanelHandle()->setPanel(panel(0));
  showSketchLayout();
  Previewer *player = frame()->getPreviewer();
  // The player is the clock here, never seen.
  QVERIFY(player->isHidden());
  const int firstEnd = storyBoard()->getPanelEndFrame(0);
  timeLine()->setCurrentFrame(firstEnd - 1, true);
  QCOMPARE(player->getCurrentFrame(), firstEnd - 1);
  QCOMPARE(canvas()->getSketch(), panel(0)->getSketch());
  // A frame of the player across the panel's end moves the cursor and the canvas with it.
  player->goToNextFrame();
  QCOMPARE(timeLine()->getCurrentFrame(), firstEnd);
  QCOMPARE(canvas()->getSketch(), panel(1)->getSketch());
  QCOMPARE(frame()->getLayerTabBar()->count(), panel(1)->getSketch()->getLayerCount());
  // Space plays here too, and moving the cursor meanwhile does not pause.
  QTest::keyClick(m_window, Qt::Key_Space);
  QVERIFY(player->isPlaying());
  QVERIFY(frame()->getPlaybackActions().play->isChecked());
  moveCursorInto(2);
  QVERIFY(player->isPlaying());
  QCOMPARE(canvas()->getSketch(), panel(2)->getSketch());
  // Another layout stops playback.
  QTest::keyClick(m_window, Qt::Key_1, Qt::AltModifier);
  QVERIFY(!player->isPlaying());
  QVERIFY(frame()->getPlaybackActions().pause->isChecked());
}

void TestTimeLineSketch::playerFramesNeverScrubTheCurrentTrack()
{
  makeFourPanels();
  showSketchLayout();
  // Lives as long as the program: the track's device keeps its backend until the track is deleted, later.
  static RecordingSoundOutput output;
  output.starts.clear();
  TSoundOutputDevice::setSystem(&output);
  m_window->sound().addTrack();
  auto *track = qobject_cast<AudioStrip *>(timeLine()->getAudioStrip(0));
  QVERIFY(track);
  // A clip under the whole storyboard (48 kHz: 2000 samples a frame at 24 fps).
  auto *clip = new SoundSequence(0, 0);
  TSoundTrackP sound = TSoundTrack::create(TSoundTrackFormat(48000, 16, 1, true), qint64(200) * 2000);
  clip->setSoundTrack(sound);
  clip->durationSeconds = sound->getDuration();
  clip->setStartFrame(0);
  track->getTrack()->insertSequence(0, clip);
  timeLine()->setCurrentStrip(timeLine()->indexOfStrip(track), true);
  QCOMPARE(frame()->getCurrentAudioStrip(), track);

  // The user's cursor scrubs the current track...
  timeLine()->setCurrentFrame(3, true);
  const int scrubbed = int(output.starts.size());
  QVERIFY(scrubbed >= 1);
  // ...the player's own frames only move the cursor and the canvas.
  Previewer *player = frame()->getPreviewer();
  player->goToNextFrame();
  player->goToNextFrame();
  QCOMPARE(player->getCurrentFrame(), 5);
  QCOMPARE(timeLine()->getCurrentFrame(), 5);
  QCOMPARE(output.starts.size(), scrubbed);
  TSoundOutputDevice::setSystem(nullptr);
}

void TestTimeLineSketch::tabsActOnTheShownPanel()
{
  makeFourPanels();
  showSketchLayout();
  moveCursorInto(1);
  TApp::instance()->getPanelHandle()->setPanel(panel(3));
  HvTabBar *tabs = frame()->getLayerTabBar();
  const int layers = panel(1)->getSketch()->getLayerCount();
  const int otherLayers = panel(3)->getSketch()->getLayerCount();
  QUndoStack *stack = TApp::instance()->getUndoStack();
  // The "+" adds a layer to the shown panel, not to the current one, as one undo step.
  QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->addButtonRect().center());
  QCOMPARE(panel(1)->getSketch()->getLayerCount(), layers + 1);
  QCOMPARE(panel(3)->getSketch()->getLayerCount(), otherLayers);
  QCOMPARE(tabs->count(), layers + 1);
  stack->undo();
  QCOMPARE(panel(1)->getSketch()->getLayerCount(), layers);
  QCOMPARE(tabs->count(), layers);
  // Marking tabs selects those layers of the shown sketch and leaves the current panel alone.
  stack->redo();
  QTest::mouseClick(tabs, Qt::LeftButton, Qt::ControlModifier, tabs->tabRect(1).center());
  LayerSelection *selection = TApp::instance()->getLayerSelection();
  QVERIFY(selection->isCurrent());
  QCOMPARE(selection->getSketch(), panel(1)->getSketch());
  QVERIFY(selection->isSelected(1));
  QCOMPARE(TApp::instance()->getPanelHandle()->getPanel(), panel(3));
  QCOMPARE(canvas()->getSketch(), panel(1)->getSketch());
}

void TestTimeLineSketch::replacedStoryboardEmptiesTheCanvasUntilItsFirstPanel()
{
  makeFourPanels();
  showSketchLayout();
  moveCursorInto(3);
  QSignalSpy cleared(TApp::instance()->getStoryBoardHandle(), &StoryBoardHandle::storyBoardSwitched);
  bool emptyAtSwitch = false;
  QObject watcher;
  connect(TApp::instance()->getStoryBoardHandle(), &StoryBoardHandle::storyBoardSwitched, &watcher, [&] {
    emptyAtSwitch = !canvas()->getSketch() && !frame()->getCurrentPanel() && timeLine()->getCurrentFrame() == 0;
  });
  // As if just saved: New asks nothing.
  TApp::instance()->getStoryBoardHandle()->setModified(false);
  QVERIFY(newStoryBoard());
  QVERIFY(m_questions.isEmpty());
  QCOMPARE(cleared.count(), 1);
  QVERIFY(emptyAtSwitch);
  // New adds its first scene as a step of its own; the refresh after it shows that panel.
  QCOMPARE(storyBoard()->getPanelCount(), 1);
  QCOMPARE(timeLine()->getCurrentFrame(), 0);
  QCOMPARE(canvas()->getSketch(), panel(0)->getSketch());
  QVERIFY(canvas()->isVisible());
}

void TestTimeLineSketch::shownPanelLeavingTheStoryboardIsLetGo_data()
{
  QTest::addColumn<QString>("edit");
  QTest::addColumn<int>("shown");
  // The panel under the cursor afterwards, by its index before the edit; -1 for none.
  QTest::addColumn<int>("after");
  QTest::newRow("delete") << "delete" << 2 << 3;
  QTest::newRow("cut") << "cut" << 2 << 3;
  QTest::newRow("undo of its creation") << "undo" << 2 << 3;
  QTest::newRow("delete of the last panel") << "delete" << 3 << -1;
}

void TestTimeLineSketch::shownPanelLeavingTheStoryboardIsLetGo()
{
  QFETCH(QString, edit);
  QFETCH(int, shown);
  QFETCH(int, after);
  makeFourPanels();
  // Without the added layer the panel made last is the one whose creation is undone.
  if (edit == QLatin1String("undo"))
    TApp::instance()->getUndoStack()->undo();
  showSketchLayout();
  moveCursorInto(shown);
  Halvern::Panel *gone = panel(shown);
  Halvern::Panel *next = after >= 0 ? panel(after) : nullptr;
  QCOMPARE(canvas()->getSketch(), gone->getSketch());
  // Kept alive by the undo step, as a cut or deleted panel is.
  gone->addRef();

  PanelSelection *selection = TApp::instance()->getPanelSelection();
  if (edit == QLatin1String("undo")) {
    TApp::instance()->getUndoStack()->undo();
  } else {
    selection->makeCurrent();
    selection->selectNone(false);
    selection->select(shown, true);
    if (edit == QLatin1String("cut"))
      selection->cutSelection();
    else
      selection->deleteSelection();
  }
  QVERIFY(!storyBoard()->getPanels().contains(gone));
  QCOMPARE(frame()->getCurrentPanel(), next);
  QCOMPARE(canvas()->getSketch(), next ? next->getSketch() : nullptr);
  QCOMPARE(canvas()->isVisible(), next != nullptr);

  // Drawing now never reaches the panel that went.
  const QImage goneBefore = pixels(gone);
  if (next) {
    const QImage nextBefore = pixels(next);
    drawStroke();
    QVERIFY(pixels(next) != nextBefore);
  }
  QCOMPARE(pixels(gone), goneBefore);
  gone->release();
}

void TestTimeLineSketch::headerTrackEditsMakeClosingAsk_data()
{
  QTest::addColumn<QString>("edit");
  QTest::newRow("rename") << "rename";
  QTest::newRow("mute") << "mute";
  QTest::newRow("volume") << "volume";
}

void TestTimeLineSketch::headerTrackEditsMakeClosingAsk()
{
  QFETCH(QString, edit);
  showSketchLayout();
  m_window->sound().addTrack();
  TimeLineHeader *header = m_window->getTimeLineHeader();
  QCOMPARE(header->getAudioHeaders().size(), 1);
  AudioHeader *audio = header->getAudioHeaders().first();
  QVERIFY(audio->isVisible());
  auto *track = qobject_cast<AudioStrip *>(timeLine()->getAudioStrip(0));
  StoryBoardHandle *handle = TApp::instance()->getStoryBoardHandle();
  // As if just saved.
  handle->setModified(false);
  QUndoStack *stack = TApp::instance()->getUndoStack();
  const int steps = stack->count();

  if (edit == QLatin1String("rename")) {
    SimpleHeader *caption = audio->getCaption();
    caption->repaint();
    QTest::mouseDClick(caption, Qt::LeftButton, Qt::NoModifier, caption->getTextRect().center());
    caption->getEditor()->setText(QStringLiteral("Music"));
    QTest::keyClick(caption->getEditor(), Qt::Key_Return);
    QCOMPARE(track->getName(), QStringLiteral("Music"));
  } else if (edit == QLatin1String("mute")) {
    QWidget *speaker = audio->childAt(QPoint(5, audio->height() - 5));
    QVERIFY(speaker);
    QTest::mouseClick(speaker, Qt::LeftButton, Qt::NoModifier, speaker->mapFrom(audio, QPoint(5, audio->height() - 5)));
    QVERIFY(!track->isEnabled());
  } else {
    QTest::keyClick(audio->getVolumeSlider()->slider(), Qt::Key_Home);
    QCOMPARE(track->getVolume(), 0.0);
  }
  // A change to save, but no step to undo.
  QCOMPARE(stack->count(), steps);
  QVERIFY(handle->isModified());
  QVERIFY(!m_window->close());
  QCOMPARE(m_questions,
           QStringList(QStringLiteral("You modified the current storyboard.\nDo you want to save changes?")));
}

QTEST_MAIN(TestTimeLineSketch)
#include "tst_timelinesketch.moc"
