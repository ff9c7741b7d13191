#include "basictools.h"
#include "windowprogram.h"
#include "mainwindow.h"
#include "msgbox.h"
#include "newstoryboard.h"
#include "panel.h"
#include "panelcommands.h"
#include "panelhandle.h"
#include "panelselection.h"
#include "panelstrip.h"
#include "scene.h"
#include "soundsequence.h"
#include "soundtrack.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "storyboardsettingspopup.h"
#include "tapp.h"
#include "animaticplayer.h"
#include "paintwarnings.h"
#include "timeline.h"
#include "timelineviewframe.h"
#include "tooloptions.h"
#include "undo.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>

// The timeline as the program shows it: made by the main window, held by TApp, shown in the timeline preview
// layout and kept in step with the storyboard by the structure commands, their undo and redo.
class TestTimeLineFrame : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();
  void mainWindowMakesTheTimeLine();
  void timelineLayoutShowsTheTimeLine();
  void structureCommandsKeepTimeLineInStep();
  void newStoryBoardResetsTheTimeLine();
  void zoomSliderAndWheel();
  void spacePlaysAndPauses();
  void spaceReachesPlaybackWhereverTheFocusIs_data();
  void spaceReachesPlaybackWhereverTheFocusIs();
  void loopRestartsAtTheEnd_data();
  void loopRestartsAtTheEnd();
  void loopGoesOnWhateverHappens_data();
  void loopGoesOnWhateverHappens();
  void cursorMovedWhileLoopingPlaysOnFromThere_data();
  void cursorMovedWhileLoopingPlaysOnFromThere();
  void movingTheCursorOrHidingStopsPlayback();
  void linkAudioAndTotalTime();
  void doubleClickPlaysAPanelOrItsScene();

private:
  StoryBoard *storyBoard() const { return TApp::instance()->getStoryBoardHandle()->getStoryBoard(); }
  TimeLine *timeLine() const { return m_window->getTimeLine(); }
  bool newStoryBoard();
  void showTimelineLayout();
  // The panel ends of the storyboard and of the timeline, in tenths, side by side.
  void compareEnds() const;

  MainWindow *m_window = nullptr;
};

void TestTimeLineFrame::initTestCase()
{
  PaintWarnings::failOnThem();
  setUpWindowProgram(QStringLiteral("HalvernTest"), QStringLiteral("tst_mainwindow_timelineframe"));
  // "No" to the save question: each New starts afresh.
  setMsgBoxAnswerHook([](const MsgBoxRequest &) { return 2; });
}

void TestTimeLineFrame::init()
{
  QSettings().clear();
  m_window = new MainWindow;
  m_window->show();
  QApplication::setActiveWindow(m_window);
  QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void TestTimeLineFrame::cleanup()
{
  TApp::instance()->getStoryBoardHandle()->setModified(false);
  delete m_window;
  m_window = nullptr;
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
}

bool TestTimeLineFrame::newStoryBoard()
{
  return newStoryBoardInWindow(m_window);
}

void TestTimeLineFrame::showTimelineLayout()
{
  QTest::keyClick(m_window, Qt::Key_5, Qt::AltModifier);
  auto *frame = m_window->findChild<TimeLineViewFrame *>();
  QCOMPARE(m_window->findChild<QStackedWidget *>()->currentWidget(), frame);
  QVERIFY(timeLine()->isVisible());
  QVERIFY(frame->isAncestorOf(timeLine()));
}

void TestTimeLineFrame::compareEnds() const
{
  QList<int> expected, shown;
  for (int i = 0; i < storyBoard()->getPanelCount(); ++i)
    expected << storyBoard()->getPanelEndFrame(i) * 10;
  for (int i = 0; i < timeLine()->getPanelCount(); ++i)
    shown << timeLine()->getPanelEnd(i);
  QCOMPARE(shown, expected);
  QCOMPARE(timeLine()->getFrameCount(), storyBoard()->getFrameCount());
  for (int i = 0; i < storyBoard()->getPanelCount(); ++i)
    QCOMPARE(timeLine()->getStartTransition(i), storyBoard()->getPanel(i)->getStartTransition());
}

void TestTimeLineFrame::mainWindowMakesTheTimeLine()
{
  TimeLine *line = timeLine();
  QVERIFY(line);
  QCOMPARE(line->getSoundTracks(), storyBoard() ? storyBoard()->getSoundTracks() : nullptr);
  // Hidden layouts leave it out of sight until a timeline layout is shown.
  QVERIFY(!line->isVisible());
}

void TestTimeLineFrame::timelineLayoutShowsTheTimeLine()
{
  QVERIFY(newStoryBoard());
  showTimelineLayout();
  compareEnds();
  QCOMPARE(timeLine()->getPanelCount(), 1);
  // The current panel is selected on the strip and the cursor stands at its start.
  QCOMPARE(timeLine()->getPanelStrip()->getSelectedPanel(), 0);
  // Another layout takes the timeline out of this one's layout.
  QTest::keyClick(m_window, Qt::Key_1, Qt::AltModifier);
  QVERIFY(!timeLine()->isVisible());
}

void TestTimeLineFrame::structureCommandsKeepTimeLineInStep()
{
  QVERIFY(newStoryBoard());
  showTimelineLayout();
  QUndoStack *stack = TApp::instance()->getUndoStack();
  storyBoard()->getPanel(0)->setDuration(7);
  addScene(*TApp::instance()->getPanelSelection(), 1);
  addScene(*TApp::instance()->getPanelSelection(), 2);
  storyBoard()->getPanel(2)->setDuration(12);
  addScene(*TApp::instance()->getPanelSelection(), 1);
  compareEnds();
  QCOMPARE(timeLine()->getPanelCount(), 4);

  deleteScene(storyBoard(), 2);
  compareEnds();
  QCOMPARE(timeLine()->getPanelCount(), 3);

  // A scene moved: taken out and put back at another place, one step each.
  Halvern::Scene *moved = storyBoard()->getScene(0);
  moved->addRef();
  {
    const UndoMacro macro(QStringLiteral("Move"));
    deleteScene(storyBoard(), 0);
    insertScene(*TApp::instance()->getPanelSelection(), moved, 2);
  }
  moved->release();
  compareEnds();
  QCOMPARE(storyBoard()->getPanel(2)->getDuration(), 7);

  // A panel picked on the strip, copied and pasted: the copy gets a scene of its own after the picked one.
  QTest::mouseClick(timeLine()->getPanelStrip(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(timeLine()->frameToX(storyBoard()->getPanelEndFrame(0)) + 5, 30));
  QCOMPARE(TApp::instance()->getPanelHandle()->getPanel(), storyBoard()->getPanel(1));
  PanelSelection *selection = TApp::instance()->getPanelSelection();
  QVERIFY(selection->isCurrent());
  selection->copySelection();
  selection->pasteSelection();
  QCOMPARE(storyBoard()->getPanelCount(), 4);
  compareEnds();
  QCOMPARE(timeLine()->getPanelCount(), 4);

  while (stack->canUndo()) {
    stack->undo();
    compareEnds();
  }
  while (stack->canRedo()) {
    stack->redo();
    compareEnds();
  }
  QCOMPARE(timeLine()->getPanelCount(), 4);
}

void TestTimeLineFrame::newStoryBoardResetsTheTimeLine()
{
  QVERIFY(newStoryBoard());
  showTimelineLayout();
  addScene(*TApp::instance()->getPanelSelection(), 1);
  timeLine()->setCurrentFrame(8);
  QVERIFY(newStoryBoard());
  QCOMPARE(timeLine()->getCurrentFrame(), 0);
  compareEnds();
  QCOMPARE(timeLine()->getPanelCount(), 1);
}

void TestTimeLineFrame::zoomSliderAndWheel()
{
  QVERIFY(newStoryBoard());
  showTimelineLayout();
  auto *frame = m_window->findChild<TimeLineViewFrame *>();
  QSlider *slider = frame->getZoomSlider();
  QCOMPARE(slider->value(), 0);
  QWheelEvent wheel(QPointF(50, 40), timeLine()->mapToGlobal(QPointF(50, 40)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(timeLine()->viewport(), &wheel);
  QCOMPARE(slider->value(), 1);
  QVERIFY(qAbs(timeLine()->getScale() - 1.08) < 1e-12);
  // A scale read from a file moves the slider to its zoom step.
  timeLine()->setScaleFactor(1.4);
  QCOMPARE(slider->value(), 5);
  slider->setValue(10);
  QCoreApplication::sendEvent(timeLine()->viewport(), &wheel);
  QCOMPARE(slider->value(), 10);
}

void TestTimeLineFrame::spacePlaysAndPauses()
{
  QVERIFY(newStoryBoard());
  showTimelineLayout();
  auto *frame = m_window->findChild<TimeLineViewFrame *>();
  Previewer *player = frame->getPreviewer();
  const PlaybackActions &actions = frame->getPlaybackActions();
  QVERIFY(actions.pause->isChecked());
  QTest::keyClick(m_window, Qt::Key_Space);
  QVERIFY(player->isPlaying());
  QVERIFY(actions.play->isChecked());
  QVERIFY(timeLine()->isPlaying());
  // While playing, Pause answers to Space.
  QCOMPARE(actions.pause->shortcut(), QKeySequence(Qt::Key_Space));
  QVERIFY(actions.play->shortcut().isEmpty());
  QTest::keyClick(m_window, Qt::Key_Space);
  QVERIFY(!player->isPlaying());
  QVERIFY(actions.pause->isChecked());
  QVERIFY(!timeLine()->isPlaying());
  QCOMPARE(actions.play->shortcut(), QKeySequence(Qt::Key_Space));
}

void TestTimeLineFrame::movingTheCursorOrHidingStopsPlayback()
{
  QVERIFY(newStoryBoard());
  showTimelineLayout();
  addScene(*TApp::instance()->getPanelSelection(), 1);
  auto *frame = m_window->findChild<TimeLineViewFrame *>();
  Previewer *player = frame->getPreviewer();
  QVERIFY(player->getEndFrame() >= 5);
  // The player's frames move the timeline's cursor.
  player->goToNextFrame();
  player->goToNextFrame();
  QCOMPARE(timeLine()->getCurrentFrame(), 2);
  // Moving the cursor while playing pauses and shows that frame.
  QTest::keyClick(m_window, Qt::Key_Space);
  QVERIFY(player->isPlaying());
  timeLine()->setCurrentFrame(5, true);
  QVERIFY(!player->isPlaying());
  QCOMPARE(player->getCurrentFrame(), 5);
  // Another layout hides the frame, which stops playback.
  QTest::keyClick(m_window, Qt::Key_Space);
  QVERIFY(player->isPlaying());
  QTest::keyClick(m_window, Qt::Key_1, Qt::AltModifier);
  QVERIFY(!player->isPlaying());
  QVERIFY(frame->getPlaybackActions().pause->isChecked());
}

void TestTimeLineFrame::linkAudioAndTotalTime()
{
  QVERIFY(newStoryBoard());
  showTimelineLayout();
  auto *frame = m_window->findChild<TimeLineViewFrame *>();
  auto *link = frame->findChild<QCheckBox *>();
  QVERIFY(link && !link->isChecked());
  link->click();
  QVERIFY(TApp::instance()->getPreferences().audioLinked);
  link->click();
  QVERIFY(!TApp::instance()->getPreferences().audioLinked);
  auto *total = frame->findChild<TotalTime *>();
  QVERIFY(total);
  QCOMPARE(total->getFrames(), storyBoard()->getFrameCount());
  addScene(*TApp::instance()->getPanelSelection(), 1);
  QCOMPARE(total->getFrames(), storyBoard()->getFrameCount());
}

void TestTimeLineFrame::doubleClickPlaysAPanelOrItsScene()
{
  QVERIFY(newStoryBoard());
  showTimelineLayout();
  // Scene 1 of two panels (1 and 2) after scene 0 of panel 0.
  addScene(*TApp::instance()->getPanelSelection(), 1);
  PanelLocation second;
  second.scene = 1;
  second.panel = 1;
  createPanel(storyBoard(), second);
  QCOMPARE(storyBoard()->getPanelCount(), 3);
  auto *frame = m_window->findChild<TimeLineViewFrame *>();
  Previewer *player = frame->getPreviewer();
  const int x = timeLine()->frameToX(storyBoard()->getPanelEndFrame(0)) + 5;
  QTest::mouseClick(timeLine()->getPanelStrip(), Qt::LeftButton, Qt::NoModifier, QPoint(x, 30));
  QCOMPARE(timeLine()->getPanelStrip()->getSelectedPanel(), 1);
  QTest::mouseDClick(timeLine()->getPanelStrip(), Qt::LeftButton, Qt::NoModifier, QPoint(x, 30));
  QVERIFY(player->isPlaying());
  QCOMPARE(player->getPanelSelection(), QList<int>{1});
  QCOMPARE(player->getStartFrame(), storyBoard()->getPanelEndFrame(0));
  // Afterwards the player covers the whole storyboard again, from where it stopped.
  frame->getPlaybackActions().pause->trigger();
  QVERIFY(!player->panelSelectionMode);
  QCOMPARE(player->getStartFrame(), 0);
  // With Ctrl, the panel's whole scene plays, and its panels stay selected.
  QTest::mouseDClick(timeLine()->getPanelStrip(), Qt::LeftButton, Qt::ControlModifier, QPoint(x, 30));
  QVERIFY(player->isPlaying());
  QCOMPARE(player->getPanelSelection(), (QList<int>{1, 2}));
  const auto &selected = TApp::instance()->getPanelSelection()->getIndices();
  QCOMPARE(QList<int>(selected.begin(), selected.end()), (QList<int>{1, 2}));
  frame->getPlaybackActions().pause->trigger();
}

void TestTimeLineFrame::spaceReachesPlaybackWhereverTheFocusIs_data()
{
  QTest::addColumn<QString>("focus");
  QTest::newRow("the canvas of the columns layout before") << QStringLiteral("canvas");
  QTest::newRow("the timeline") << QStringLiteral("timeline");
  QTest::newRow("the link audio box") << QStringLiteral("link");
  QTest::newRow("the zoom slider") << QStringLiteral("zoom");
  QTest::newRow("the preview window") << QStringLiteral("preview");
}

// Keys go to the focus widget, as the window system hands them over; Space plays and pauses from anywhere in the
// layout, and from whatever the layout shown before left the focus on.
void TestTimeLineFrame::spaceReachesPlaybackWhereverTheFocusIs()
{
  QFETCH(QString, focus);
  QVERIFY(newStoryBoard());
  addScene(*TApp::instance()->getPanelSelection(), 1);
  auto *frame = m_window->findChild<TimeLineViewFrame *>();
  if (focus == QLatin1String("canvas")) {
    QTest::keyClick(m_window, Qt::Key_2, Qt::AltModifier);
    QWidget *canvas = nullptr;
    for (QWidget *widget : m_window->findChildren<QWidget *>())
      if (widget->inherits("SketchArea") && widget->isVisible())
        canvas = widget;
    QVERIFY(canvas);
    canvas->setFocus();
    QCOMPARE(QApplication::focusWidget(), canvas);
    QTest::keyClick(canvas, Qt::Key_5, Qt::AltModifier);
    QCOMPARE(m_window->findChild<QStackedWidget *>()->currentWidget(), frame);
  } else if (focus == QLatin1String("preview")) {
    showTimelineLayout();
    QTest::keyClick(m_window, Qt::Key_P, Qt::AltModifier);
    QWidget *preview = m_window->getPreviewWindow();
    QVERIFY(preview && preview->isVisible());
    QApplication::setActiveWindow(preview);
    QVERIFY(QTest::qWaitForWindowActive(preview));
    QCOMPARE(QApplication::activeWindow(), preview);
  } else {
    showTimelineLayout();
    QWidget *target = focus == QLatin1String("timeline") ? static_cast<QWidget *>(timeLine())
                      : focus == QLatin1String("link") ? static_cast<QWidget *>(frame->findChild<QCheckBox *>())
                                                        : static_cast<QWidget *>(frame->getZoomSlider());
    QVERIFY(target);
    target->setFocus();
    QCOMPARE(QApplication::focusWidget(), target);
  }
  Previewer *player = frame->getPreviewer();
  const auto space = [this] {
    QWidget *focused = QApplication::focusWidget();
    QTest::keyClick(focused ? focused : QApplication::activeWindow() ? QApplication::activeWindow() : m_window,
                    Qt::Key_Space);
  };
  space();
  QVERIFY2(player->isPlaying(), QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                                            : "no focus");
  space();
  QVERIFY(!player->isPlaying());
  QVERIFY(frame->getPlaybackActions().pause->isChecked());
}

void TestTimeLineFrame::loopRestartsAtTheEnd_data()
{
  QTest::addColumn<int>("layoutKey");
  QTest::newRow("timeline preview") << int(Qt::Key_5);
  QTest::newRow("timeline sketch") << int(Qt::Key_6);
}

// With Loop pressed the player starts again at the first frame when it passes the last, and keeps playing.
void TestTimeLineFrame::loopRestartsAtTheEnd()
{
  QFETCH(int, layoutKey);
  QVERIFY(newStoryBoard());
  addScene(*TApp::instance()->getPanelSelection(), 1);
  addScene(*TApp::instance()->getPanelSelection(), 2);
  QTest::keyClick(m_window, Qt::Key(layoutKey), Qt::AltModifier);
  auto *frame = qobject_cast<TimeLineFrame *>(m_window->findChild<QStackedWidget *>()->currentWidget());
  QVERIFY(frame);
  Previewer *player = frame->getPreviewer();
  qint64 now = 0;
  player->setClock([&now] { return now; });
  const int last = player->getEndFrame();
  QVERIFY(last >= 5);
  frame->getPlaybackActions().loop->trigger();
  QVERIFY(player->isPlaying());
  QVERIFY(frame->getPlaybackActions().loop->isChecked());
  int highest = 0;
  bool restarted = false;
  for (int step = 0; step < 3 * (last + 1) && !restarted; ++step) {
    // Each step moves the clock past one more frame; waiting for the player to show it keeps a loaded machine
    // from letting the clock run two frames ahead, which would skip the last frame.
    const int shown = player->getCurrentFrame();
    now += 1000 / 24 + 1;
    QTRY_VERIFY_WITH_TIMEOUT(player->getCurrentFrame() != shown || !player->isPlaying(), 5000);
    QVERIFY2(player->isPlaying(), qPrintable(QStringLiteral("stopped at frame %1 of %2").arg(highest).arg(last)));
    restarted = player->getCurrentFrame() < highest;
    highest = std::max(highest, player->getCurrentFrame());
  }
  QVERIFY(restarted);
  QCOMPARE(highest, last);
  QCOMPARE(timeLine()->getCurrentFrame(), player->getCurrentFrame());
  QVERIFY(frame->getPlaybackActions().loop->isChecked());
  frame->getPlaybackActions().pause->trigger();
}

void TestTimeLineFrame::loopGoesOnWhateverHappens_data()
{
  QTest::addColumn<int>("layoutKey");
  // What the user does before and while playing, in turn.
  QTest::addColumn<QStringList>("steps");
  // How many frames the clock moves between two ticks: more than one for a board the player cannot keep up with.
  QTest::addColumn<int>("framesPerTick");
  // What happens two frames before the end.
  QTest::addColumn<QString>("nearTheEnd");
  for (int key : {int(Qt::Key_5), int(Qt::Key_6)}) {
    const char *layout = key == Qt::Key_5 ? "preview" : "sketch";
    const auto row = [&](const char *name, const QStringList &steps, int framesPerTick, const QString &nearTheEnd) {
      QTest::addRow("%s, %s", layout, name) << key << steps << framesPerTick << nearTheEnd;
    };
    row("Loop", {"loop"}, 1, QString());
    row("Play then Loop", {"play", "loop"}, 1, QString());
    row("Space then Loop", {"space", "loop"}, 1, QString());
    row("Loop pressed in the other layout first", {"other layout loop", "loop"}, 1, QString());
    row("slow board", {"loop"}, 9, QString());
    row("panels selected", {"select", "loop"}, 1, QString());
    row("one panel double-clicked, then Loop", {"double-click", "loop"}, 1, QString());
    row("preview window open", {"preview window", "loop"}, 1, QString());
    row("sound track", {"sound", "loop"}, 1, QString());
    row("narrow window", {"narrow", "loop"}, 1, QString());
    row("panel duration set near the end", {"loop"}, 1, QStringLiteral("edit"));
    row("undo near the end", {"loop"}, 1, QStringLiteral("undo"));
  }
}

// Loop keeps playing past the end, round after round, whichever way playback was started and whatever the user
// or the program does meanwhile that is not meant to stop it.
void TestTimeLineFrame::loopGoesOnWhateverHappens()
{
  QFETCH(int, layoutKey);
  QFETCH(QStringList, steps);
  QFETCH(int, framesPerTick);
  QFETCH(QString, nearTheEnd);
  QVERIFY(newStoryBoard());
  for (int scene = 1; scene <= 3; ++scene)
    addScene(*TApp::instance()->getPanelSelection(), scene);
  if (steps.contains(QStringLiteral("narrow")))
    m_window->resize(500, 600);
  if (steps.contains(QStringLiteral("sound"))) {
    // A steady sound of a quarter second, which ends before the board does.
    TSoundTrackP sound = TSoundTrack::create(TSoundTrackFormat(48000, 16, 1, true), 12000);
    std::fill_n(reinterpret_cast<int16_t *>(sound->rawData()), sound->getSampleCount(), int16_t(1000));
    auto *clip = new SoundSequence(0, 0);
    clip->setSoundTrack(sound);
    clip->durationSeconds = sound->getDuration();
    clip->setStartFrame(0);
    auto *track = new SoundTrack(SoundTrack::defaultName(0));
    track->insertSequence(0, clip);
    storyBoard()->getSoundTracks()->appendTrack(track);
  }
  const auto currentFrame = [this] {
    return qobject_cast<TimeLineFrame *>(m_window->findChild<QStackedWidget *>()->currentWidget());
  };
  if (steps.contains(QStringLiteral("other layout loop"))) {
    QTest::keyClick(m_window, layoutKey == Qt::Key_5 ? Qt::Key_6 : Qt::Key_5, Qt::AltModifier);
    currentFrame()->getPlaybackActions().loop->trigger();
  }
  QTest::keyClick(m_window, Qt::Key(layoutKey), Qt::AltModifier);
  TimeLineFrame *frame = currentFrame();
  QVERIFY(frame);
  Previewer *player = frame->getPreviewer();
  qint64 now = 0;
  player->setClock([&now] { return now; });
  PanelSelection *selection = TApp::instance()->getPanelSelection();
  for (const QString &step : std::as_const(steps)) {
    if (step == QLatin1String("play")) {
      frame->getPlaybackActions().play->trigger();
    } else if (step == QLatin1String("space")) {
      QTest::keyClick(m_window, Qt::Key_Space);
    } else if (step == QLatin1String("select")) {
      selection->makeCurrent();
      selection->selectNone(false);
      selection->select(1, true);
      selection->select(2, true);
    } else if (step == QLatin1String("double-click")) {
      // The press selects the panel, the double click plays it.
      selection->makeCurrent();
      selection->selectNone(false);
      selection->select(1, true);
      emit timeLine()->playSinglePanel(1);
    } else if (step == QLatin1String("preview window")) {
      QTest::keyClick(m_window, Qt::Key_P, Qt::AltModifier);
      QVERIFY(m_window->getPreviewWindow()->isVisible());
    } else if (step == QLatin1String("loop")) {
      frame->getPlaybackActions().loop->trigger();
    }
  }
  QVERIFY(player->isPlaying());
  QVERIFY(frame->getPlaybackActions().loop->isChecked());
  const int start = player->getStartFrame();
  int restarts = 0;
  bool happened = nearTheEnd.isEmpty();
  for (int tick = 0; tick < 400 && restarts < 3; ++tick) {
    const int before = player->getCurrentFrame();
    now += framesPerTick * (1000 / 24 + 1);
    player->onTimeOut();
    QCoreApplication::processEvents();
    if (!happened && player->getCurrentFrame() >= player->getEndFrame() - 2) {
      happened = true;
      if (nearTheEnd == QLatin1String("edit"))
        setPanelDuration(storyBoard()->getPanel(0), 7);
      else
        m_window->getUndoStack()->undo();
    }
    QVERIFY2(player->isPlaying(),
             qPrintable(QStringLiteral("stopped after frame %1 of %2").arg(before).arg(player->getEndFrame())));
    if (player->getCurrentFrame() < before) {
      ++restarts;
      QCOMPARE(player->getCurrentFrame(), start);
    }
  }
  QVERIFY(happened);
  QCOMPARE(restarts, 3);
  QVERIFY(frame->getPlaybackActions().loop->isChecked());
  QCOMPARE(timeLine()->getCurrentFrame(), player->getCurrentFrame());
  frame->getPlaybackActions().pause->trigger();
}

void TestTimeLineFrame::cursorMovedWhileLoopingPlaysOnFromThere_data()
{
  // The frame the cursor is moved to, counted back from the board's last frame.
  QTest::addColumn<int>("framesBeforeTheEnd");
  QTest::newRow("near the end") << 2;
  QTest::newRow("back to the first panel") << 18;
}

// In the timeline sketch layout the cursor moves while playing without pausing: playback goes on from the frame it
// was moved to, on to the end and round again, instead of holding that frame until its clock gets there or going
// back to where the clock stands.
void TestTimeLineFrame::cursorMovedWhileLoopingPlaysOnFromThere()
{
  QFETCH(int, framesBeforeTheEnd);
  QVERIFY(newStoryBoard());
  for (int scene = 1; scene <= 3; ++scene)
    addScene(*TApp::instance()->getPanelSelection(), scene);
  QTest::keyClick(m_window, Qt::Key_6, Qt::AltModifier);
  auto *frame = qobject_cast<TimeLineFrame *>(m_window->findChild<QStackedWidget *>()->currentWidget());
  QVERIFY(frame);
  Previewer *player = frame->getPreviewer();
  qint64 now = 0;
  player->setClock([&now] { return now; });
  // The clock moves a frame on and the player looks at it, as its timer does, whatever the load of the machine.
  const auto tick = [&] {
    now += 1000 / 24 + 1;
    player->onTimeOut();
    QCoreApplication::processEvents();
  };
  frame->getPlaybackActions().first->trigger();
  QCOMPARE(player->getCurrentFrame(), 0);
  frame->getPlaybackActions().loop->trigger();
  while (player->getCurrentFrame() < 3)
    tick();
  const int end = player->getEndFrame();
  const int target = end - framesBeforeTheEnd;
  QVERIFY(target >= 0);
  // As a click on the ruler or a drag of the cursor announces it.
  timeLine()->setCurrentFrame(target, true);
  QCOMPARE(player->getCurrentFrame(), target);
  QList<int> shown;
  for (int i = 0; i < framesBeforeTheEnd + 3; ++i) {
    tick();
    shown << player->getCurrentFrame();
  }
  QVERIFY(player->isPlaying());
  QList<int> expected;
  for (int f = target + 1; f <= end; ++f)
    expected << f;
  expected << 0 << 1 << 2;
  QCOMPARE(shown, expected);
  QCOMPARE(timeLine()->getCurrentFrame(), 2);
  frame->getPlaybackActions().pause->trigger();
}

QTEST_MAIN(TestTimeLineFrame)
#include "tst_timelineframe.moc"
