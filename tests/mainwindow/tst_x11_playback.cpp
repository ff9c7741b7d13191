#include "actionlookup.h"
#include "animaticplayer.h"
#include "mainwindow.h"
#include "msgbox.h"
#include "paintwarnings.h"
#include "presskey.h"
#include "previewwindow.h"
#include "realboard.h"
#include "soundcommands.h"
#include "soundfixture.h"
#include "soundtrack.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "testmodelcontext.h"
#include "timelineframe.h"
#include "windowprogram.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace
{
// The button a tool bar shows for the action: what the user clicks.
QToolButton *buttonOf(const QAction *action)
{
  for (QObject *object : action->associatedObjects())
    if (auto *bar = qobject_cast<QToolBar *>(object))
      if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(const_cast<QAction *>(action))))
        return button;
  return nullptr;
}
} // namespace

// Playback of a board drawn, saved and opened again, in the program's windows on a real X server, on the real
// clock, the buttons clicked as the user clicks them.
class TestX11Playback : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();
  void loopStartsAgainAtTheEnd_data();
  void loopStartsAgainAtTheEnd();

private:
  QTemporaryDir m_dir;
  QString m_file;
  MainWindow *m_window = nullptr;
};

void TestX11Playback::initTestCase()
{
  PaintWarnings::failOnThem();
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    QSKIP("Needs an X server: run under xvfb-run with QT_QPA_PLATFORM=xcb");
  setUpWindowProgram(QStringLiteral("HalvernTest"), QStringLiteral("tst_mainwindow_x11_playback"));
  setMsgBoxAnswerHook([](const MsgBoxRequest &) { return 2; });
  QVERIFY(m_dir.isValid());
  m_file = m_dir.filePath(QStringLiteral("board.qsb"));
  // Four drawn panels with a dissolve in the middle, as an artist leaves them.
  TestModelContext context;
  RealBoard::Shape shape;
  shape.panels = 4;
  shape.panelsPerScene = 4;
  shape.canvas = QSize(640, 360);
  shape.dissolveEvery = 2;
  QString error;
  QVERIFY2(RealBoard::write(m_file, shape, context, &error), qPrintable(error));
}

void TestX11Playback::init()
{
  QSettings().clear();
  m_window = new MainWindow;
  m_window->resize(1600, 1000);
  m_window->show();
  m_window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(m_window));
  QVERIFY(m_window->files().loadFile(m_file));
  QTRY_VERIFY_WITH_TIMEOUT(m_window->isActiveWindow(), 30000);
}

void TestX11Playback::cleanup()
{
  TApp::instance()->getStoryBoardHandle()->setModified(false);
  delete m_window;
  m_window = nullptr;
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
}

void TestX11Playback::loopStartsAgainAtTheEnd_data()
{
  QTest::addColumn<int>("layoutKey");
  QTest::addColumn<bool>("previewWindow");
  QTest::addColumn<bool>("spaceFirst");
  QTest::addColumn<bool>("sound");
  QTest::newRow("timeline preview, Space then Loop, sound") << int(Qt::Key_5) << false << true << true;
  QTest::newRow("timeline sketch, Loop, sound") << int(Qt::Key_6) << false << false << true;
  QTest::newRow("preview window, Loop") << int(Qt::Key_5) << true << false << false;
}

// Near the end, Loop clicked before playing or while playing: the player passes the last frame, starts
// again at the first and goes on playing.
void TestX11Playback::loopStartsAgainAtTheEnd()
{
  QFETCH(int, layoutKey);
  QFETCH(bool, previewWindow);
  QFETCH(bool, spaceFirst);
  QFETCH(bool, sound);
  if (sound) {
    MAKE_SOUND(wav, m_dir.path(), QStringLiteral("tone.wav"), 44100, 2, 16, 4.0);
    SoundTrack *track = addAudioTrack(TApp::instance()->getStoryBoardHandle()->getStoryBoard()->getSoundTracks(), 0);
    QVERIFY(track);
    QString message;
    QVERIFY2(importSoundFile(track, 0, wav, &message), qPrintable(message));
  }
  pressKey(m_window, Qt::Key(layoutKey), Qt::AltModifier);
  auto *frame = qobject_cast<TimeLineFrame *>(m_window->findChild<QStackedWidget *>()->currentWidget());
  QVERIFY(frame);
  Previewer *player = frame->getPreviewer();
  QAction *last = frame->getPlaybackActions().last;
  QAction *previous = frame->getPlaybackActions().previous;
  QAction *loop = frame->getPlaybackActions().loop;
  if (previewWindow) {
    pressKey(m_window, Qt::Key_P, Qt::AltModifier);
    auto *preview = qobject_cast<DockPreview *>(m_window->getPreviewWindow());
    QVERIFY(preview && preview->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(preview, 30000));
    player = preview->getPreviewer();
    last = findAction(preview, QStringLiteral("&End"));
    previous = findAction(preview, QStringLiteral("&Previous"));
    loop = findAction(preview, QStringLiteral("&Loop"));
  }
  QVERIFY(last && previous && loop);
  QVERIFY(buttonOf(last) && buttonOf(previous) && buttonOf(loop));
  // A few frames before the end.
  QTest::mouseClick(buttonOf(last), Qt::LeftButton);
  const int end = player->getEndFrame();
  QVERIFY(end - 3 > player->getStartFrame());
  for (int i = 0; i < 3; ++i)
    QTest::mouseClick(buttonOf(previous), Qt::LeftButton);
  QCOMPARE(player->getCurrentFrame(), end - 3);
  // The frames the player shows, from the one it stands on.
  QList<int> frames{player->getCurrentFrame()};
  connect(player, &Previewer::currentFrameChanged, this, [&frames](int shown) { frames << shown; });
  if (spaceFirst) {
    pressKey(m_window, Qt::Key_Space);
    QVERIFY(player->isPlaying());
  }
  QTest::mouseClick(buttonOf(loop), Qt::LeftButton);
  QVERIFY(player->isPlaying());
  QVERIFY(loop->isChecked());
  // Past the end and five frames into the new round, on a clock that a loaded machine may hold back for a while.
  const auto restartAt = [&frames] {
    for (int i = 1; i < frames.size(); ++i)
      if (frames.at(i) < frames.at(i - 1))
        return i;
    return -1;
  };
  QElapsedTimer waited;
  waited.start();
  while (player->isPlaying() && (restartAt() < 0 || frames.size() - restartAt() < 5) && waited.elapsed() < 20000)
    QTest::qWait(20);
  const int restart = restartAt();
  QVERIFY2(player->isPlaying(),
           qPrintable(QStringLiteral("stopped at frame %1 of %2 after %3 frames").arg(frames.last()).arg(end).arg(frames.size())));
  QVERIFY2(restart > 0 && frames.size() - restart >= 5,
           qPrintable(QStringLiteral("no new round in %1 frames, the last %2").arg(frames.size()).arg(frames.last())));
  QCOMPARE(frames.at(restart), player->getStartFrame());
  QVERIFY(loop->isChecked());
  player->setPlaying(false);
}

QTEST_MAIN(TestX11Playback)
#include "tst_x11_playback.moc"
