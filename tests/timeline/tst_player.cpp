#include "animaticplayer.h"
#include "panelcommands.h"
#include "recordingsoundoutput.h"
#include "soundtracksfixture.h"
#include "storyboardbuilder.h"
#include "threadgate.h"
#include "timagecache.h"
#include "tthreadpools.h"
#include "framecomposer.h"
#include "heldpool.h"
#include "tsoundoutputdevice.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <atomic>

#include <cmath>
#include <memory>
#include <mutex>
#include <numeric>

namespace
{
// A clip whose sound is a steady level, heard from visibleStart for length frames (48 kHz, 2000 samples a frame).
SoundSequence *steadyClip(int visibleStart, int length)
{
  SoundSequence *clip = SoundTracksFixture::newClip(visibleStart, length);
  TSoundTrackP sound = TSoundTrack::create(TSoundTrackFormat(48000, 16, 1, true), qint64(length) * 2000);
  auto *samples = reinterpret_cast<int16_t *>(sound->rawData());
  std::fill(samples, samples + sound->getSampleCount(), int16_t(1000));
  clip->setSoundTrack(sound);
  return clip;
}

bool hasSound(const TSoundTrackP &track)
{
  const auto *samples = reinterpret_cast<const int16_t *>(track->rawData());
  return track && std::any_of(samples, samples + track->getSampleCount() * track->getChannelCount(),
                              [](int16_t s) { return s != 0; });
}

// Which thread mixed which frames, and the chunk each mixed track became.
struct MixLog
{
  struct Mix
  {
    int from = 0;
    int to = 0;
    bool onGuiThread = false;
    const TSoundTrack *track = nullptr;
  };
  std::mutex mutex;
  QList<Mix> mixes;
  // When set, the first mix off the GUI thread waits at the gate.
  std::atomic<bool> holdWorker{false};
  ThreadGate entered;
  ThreadGate gate;

  MixAudioThread::MixFunction function()
  {
    QThread *gui = QThread::currentThread();
    return [this, gui](const SoundMixSnapshot &snapshot, int from, int to) {
      const bool onGui = QThread::currentThread() == gui;
      if (!onGui && holdWorker) {
        holdWorker = false;
        entered.release();
        gate.acquire();
      }
      TSoundTrackP track = SoundMix::mix(snapshot, from, to);
      std::lock_guard<std::mutex> locker(mutex);
      mixes.append({from, to, onGui, track.getPointer()});
      return track;
    };
  }
  QList<Mix> recorded()
  {
    std::lock_guard<std::mutex> locker(mutex);
    return mixes;
  }
  int fromFrameOf(const TSoundTrack *track)
  {
    std::lock_guard<std::mutex> locker(mutex);
    for (const Mix &mix : std::as_const(mixes))
      if (mix.track == track)
        return mix.from;
    return -1;
  }
};

// A player over the fixture's storyboard, driven by a clock the test sets.
struct PlayerUnderTest
{
  PlayerUnderTest()
  {
    player.resize(320, 180);
    player.setClock([this] { return ms; });
    QObject::connect(&player, &Previewer::currentFrameChanged, [this](int frame) { shown.append(frame); });
  }
  // The clock reaches the start of a frame counted from the start of playback.
  void tickFrames(int frames)
  {
    ms = qint64(std::ceil(frames * 1000.0 / 24.0));
    player.onTimeOut();
  }
  void tickMs(qint64 at)
  {
    ms = at;
    player.onTimeOut();
  }

  qint64 ms = 0;
  Previewer player;
  QList<int> shown;
};

// Gives each panel's background a picture in its own file, not read yet, as a board just opened has them.
QList<Layer *> backgroundsInFiles(TimeLineFixture &board, const QTemporaryDir &dir)
{
  // The timeline's thumbnails would read the pictures themselves.
  board.timeLine->hide();
  board.timeLine->waitForThumbnails();
  QList<Layer *> backgrounds;
  for (int i = 0; i < board.storyBoard()->getPanelCount(); ++i) {
    Layer *background = board.panel(i)->getSketch()->getLayer(0);
    QImage picture(background->getImageSize(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor::fromHsv(i * 80 % 360, 255, 255));
    const QString file = dir.filePath(QStringLiteral("panel%1.png").arg(i));
    if (!picture.save(file))
      return {};
    background->imageFile = TFilePath(file);
    background->imageState = ImageInFile;
    TImageCache::instance()->remove(background->cacheId);
    backgrounds << background;
  }
  return backgrounds;
}

// A player with its sound on over six panels of ten frames and a steady sound under all of them, its mixes logged.
struct SoundBoardPlayer
{
  SoundBoardPlayer()
  {
    board.track(0)->insertSequence(0, steadyClip(0, 60));
    test.player.soundEnabled = true;
    test.player.setMixFunction(log.function());
  }

  SoundTracksFixture board{1, {10, 10, 10, 10, 10, 10}};
  MixLog log;
  PlayerUnderTest test;
};

// Whether the picture under id is held uncompressed, ready to paint.
bool inMemory(const Layer *layer)
{
  return !TImageCache::instance()->peek(layer->cacheId).isNull();
}

// The image cache's budgets as a test found them, set back when it ends.
struct CacheBudgets
{
  qint64 budget = TImageCache::instance()->getBudget();
  qint64 compressed = TImageCache::instance()->getCompressedBudget();
  ~CacheBudgets()
  {
    TImageCache::instance()->setBudget(budget);
    TImageCache::instance()->setCompressedBudget(compressed);
  }
  // Every picture that can be read again leaves memory for a compressed copy.
  void compressEverything() const
  {
    TImageCache::instance()->setCompressedBudget(512 * 1024 * 1024);
    TImageCache::instance()->setBudget(1);
    TImageCache::instance()->setBudget(budget);
  }
};

QList<int> range(int first, int last)
{
  QList<int> frames;
  for (int f = first; f <= last; ++f)
    frames << f;
  return frames;
}
} // namespace

// The animatic player driven by a test clock: ranges, skipping, stepping, loops, sound chunks and the partner
// picture of transitions, and edits made while it plays.
class TestPlayer : public QObject
{
  Q_OBJECT

private slots:
  void init() { TSoundOutputDevice::setSystem(&output); }
  void cleanup()
  {
    TSoundOutputDevice::setSystem(nullptr);
    output.starts.clear();
    output.idleAtOnce = output.cannotPlay = false;
    LoadPanelImagesThread::setWorkerHook({});
  }
  void selectedPanelsPlayInTurn();
  void lateTickSkipsFrames();
  void currentPanelPlaysAlone();
  void steppingMovesOneFrame();
  void loopRestartsWithItsSound();
  void loopGoesOnPastTheEnd_data();
  void loopGoesOnPastTheEnd();
  void movedWhilePlayingPlaysOnFromThere();
  void soundChunksComeFromTheMixingThread();
  void partnerPictureRenderedOncePerTransition();
  void partnerPictureRenderedAheadOfTheTransition();
  void stillLayersArePaintedOnce();
  void timeCodeText_data();
  void timeCodeText();
  void anyFrameRateAndEmptyRangesAreSafe();
  void initFollowsPanelsMovedBehindTheIndex_data();
  void initFollowsPanelsMovedBehindTheIndex();
  void preloadsTheNextTwoBackgrounds();
  void loopReadsTheFirstPanelsAhead_data();
  void loopReadsTheFirstPanelsAhead();
  void readsAheadWhatTheCacheLetGo_data();
  void readsAheadWhatTheCacheLetGo();
  void readAheadPicturesReachTheCacheWithoutTheGuiThread();
  void playStartsWithTheFirstFrameInMemory_data();
  void playStartsWithTheFirstFrameInMemory();
  void playStartDoesNotWaitForBusyLoadingThreads_data();
  void playStartDoesNotWaitForBusyLoadingThreads();
  void partnerAheadWaitsForCompressedPictures();
  void editsWhilePlayingFreeNothingWorkersRead();

private:
  RecordingSoundOutput output;
};

void TestPlayer::selectedPanelsPlayInTurn()
{
  TimeLineFixture board({10, 10, 10, 10, 10, 10});
  PlayerUnderTest test;
  Previewer &player = test.player;
  player.setPanelSelection({5, 2});
  QCOMPARE(player.getStartFrame(), 20);
  QCOMPARE(player.getEndFrame(), 59);
  QCOMPARE(player.getRangeLength(), 20);
  QCOMPARE(player.getCurrentFrame(), 20);

  QSignalSpy finished(&player, &Previewer::playFinished);
  player.setPlaying(true);
  for (int step = 1; step <= 40 && player.isPlaying(); ++step)
    test.tickFrames(step);
  // 20 .. 29, then the clock jumps 20 frames to panel 5, and playback ends back on the range's first frame.
  QCOMPARE(test.shown, range(21, 29) + range(50, 59) + QList<int>{20});
  QVERIFY(!player.isPlaying());
  QCOMPARE(finished.count(), 1);
  QCOMPARE(player.getCurrentFrame(), 20);
  QCOMPARE(player.getCurrentPanel(), board.panel(2));
}

void TestPlayer::lateTickSkipsFrames()
{
  TimeLineFixture board({10, 10, 10});
  PlayerUnderTest test;
  test.player.init();
  test.player.setPlaying(true);
  // The GUI thread was busy: the first tick comes 100 ms after the start, and frame 1 is never shown.
  test.tickMs(100);
  test.tickMs(103);
  test.tickMs(125);
  QCOMPARE(test.shown, (QList<int>{2, 3}));
  QCOMPARE(test.player.getFrameInPanel(), 3);
}

void TestPlayer::currentPanelPlaysAlone()
{
  TimeLineFixture board({10, 10, 10, 8, 10});
  TApp::instance()->getPanelHandle()->setPanel(board.panel(3));
  PlayerUnderTest test;
  Previewer &player = test.player;
  player.panelSelectionMode = true;
  player.resetPanelSelection();
  QCOMPARE(player.getStartFrame(), 30);
  QCOMPARE(player.getEndFrame(), 37);
  player.goToEndFrame();
  QCOMPARE(player.getCurrentFrame(), 37);
  QCOMPARE(player.getFrameInPanel(), 7);
  player.goToStartFrame();
  test.shown.clear();
  player.setPlaying(true);
  for (int step = 1; step <= 20 && player.isPlaying(); ++step)
    test.tickFrames(step);
  QCOMPARE(test.shown, range(31, 37) + QList<int>{30});
}

void TestPlayer::steppingMovesOneFrame()
{
  TimeLineFixture board({10, 10, 10, 10, 10, 10});
  PlayerUnderTest test;
  Previewer &player = test.player;
  player.init();
  player.goToNextFrame();
  QCOMPARE(player.getCurrentFrame(), 1);
  player.setCurrentFrame(9);
  player.goToNextFrame();
  QCOMPARE(player.getCurrentFrame(), 10);
  QCOMPARE(player.getCurrentPanel(), board.panel(1));
  player.goToPreviousFrame();
  QCOMPARE(player.getCurrentFrame(), 9);
  QCOMPARE(player.getCurrentPanel(), board.panel(0));
  QCOMPARE(player.getFrameInPanel(), 9);

  // Selected panels: stepping crosses the panels left out, and stops at the range's ends.
  player.setPanelSelection({2, 5});
  player.goToPreviousFrame();
  QCOMPARE(player.getCurrentFrame(), 20);
  player.setCurrentFrame(29);
  player.goToNextFrame();
  QCOMPARE(player.getCurrentFrame(), 50);
  QCOMPARE(player.getCurrentPanel(), board.panel(5));
  QCOMPARE(player.getFrameInPanel(), 0);
  player.goToPreviousFrame();
  QCOMPARE(player.getCurrentFrame(), 29);
  QCOMPARE(player.getCurrentPanel(), board.panel(2));
  QCOMPARE(player.getFrameInPanel(), 9);
  player.goToEndFrame();
  player.goToNextFrame();
  QCOMPARE(player.getCurrentFrame(), 59);
  QCOMPARE(player.getFrameInPanel(), 9);

  // Outside the range, or while playing, nothing moves.
  player.setCurrentFrame(60);
  QCOMPARE(player.getCurrentFrame(), 59);
  player.goToStartFrame();
  player.setPlaying(true);
  player.goToNextFrame();
  player.goToEndFrame();
  QCOMPARE(player.getCurrentFrame(), 20);
  player.setPlaying(false);
}

void TestPlayer::loopRestartsWithItsSound()
{
  SoundBoardPlayer sound;
  PlayerUnderTest &test = sound.test;
  Previewer &player = test.player;
  player.setPanelSelection({2, 5});
  player.loop = true;
  player.setPlaying(true);
  QCOMPARE(output.starts.size(), 1);
  for (int step = 1; step <= 20; ++step)
    test.tickFrames(step);
  // After 59 the range starts again at 20, and so does its sound, mixed afresh from frame 20.
  QVERIFY(player.isPlaying());
  QCOMPARE(test.shown.last(), 20);
  QCOMPARE(player.getCurrentFrame(), 20);
  QCOMPARE(player.getCurrentChunk().fromFrame, 20);
  QCOMPARE(output.starts.last().first, qint64(0));
  QCOMPARE(output.starts.last().track.getPointer(), player.getCurrentChunk().track.getPointer());
  // The clock started again with the range.
  test.tickMs(test.ms + 42);
  QCOMPARE(player.getCurrentFrame(), 21);
  player.setPlaying(false);
  QVERIFY(!player.getCurrentChunk().track);
}

void TestPlayer::loopGoesOnPastTheEnd_data()
{
  // The whole board, the selected panels 2 and 5, or the current panel 5.
  QTest::addColumn<QString>("range");
  // How many frames the clock moves between two ticks: more than one for a board the player cannot keep up with.
  QTest::addColumn<int>("framesPerTick");
  // The length in frames of a sound from frame 0, none for 0.
  QTest::addColumn<int>("soundLength");
  QTest::addColumn<bool>("loopWhilePlaying");
  // An edit while the range's last panel plays.
  QTest::addColumn<QString>("edit");
  // How the sound device behaves: "plays", "idle" (its sound finished at once) or "fails" (it cannot play).
  QTest::addColumn<QString>("device");
  const auto row = [](const char *name, const char *range, int framesPerTick, int soundLength, bool loopWhilePlaying,
                      const char *edit = "", const char *device = "plays") {
    QTest::newRow(name) << QString::fromLatin1(range) << framesPerTick << soundLength << loopWhilePlaying
                        << QString::fromLatin1(edit) << QString::fromLatin1(device);
  };
  row("board", "board", 1, 0, false);
  row("board, clock ahead by 7 frames a tick", "board", 7, 0, false);
  row("board, clock ahead by more than a panel", "board", 25, 0, false);
  row("board, Loop pressed while playing", "board", 1, 0, true);
  row("board, sound ends first", "board", 1, 12, false);
  row("board, sound goes on after", "board", 1, 200, false);
  row("board, sound goes on, late clock, Loop while playing", "board", 7, 200, true);
  row("selected panels", "selection", 1, 0, false);
  row("selected panels, late clock, sound", "selection", 7, 30, false);
  row("current panel", "panel", 1, 0, false);
  row("current panel, late clock, sound, Loop while playing", "panel", 7, 200, true);
  row("board, last panel shortened", "board", 1, 0, false, "shorten");
  row("board, last panel removed", "board", 1, 30, false, "remove");
  row("selected panels, last one shortened", "selection", 1, 0, false, "shorten");
  row("current panel shortened", "panel", 1, 0, false, "shorten");
  row("board, sound device idle at once", "board", 1, 200, false, "", "idle");
  row("selected panels, sound device that cannot play", "selection", 1, 200, false, "", "fails");
}

// With loop on the player starts again at the range's first frame each time it passes the last one, and plays on,
// however late its clock ticks, with sound or without, and when the range changes under it.
void TestPlayer::loopGoesOnPastTheEnd()
{
  QFETCH(QString, range);
  QFETCH(int, framesPerTick);
  QFETCH(int, soundLength);
  QFETCH(bool, loopWhilePlaying);
  QFETCH(QString, edit);
  QFETCH(QString, device);
  output.idleAtOnce = device == QLatin1String("idle");
  output.cannotPlay = device == QLatin1String("fails");
  SoundTracksFixture board(1, {10, 10, 10, 10, 10, 10});
  if (soundLength > 0)
    board.track(0)->insertSequence(0, steadyClip(0, soundLength));
  // The last panels are a dissolve and a fade to black.
  board.addDissolve(4, 3, 3);
  auto *fade = new FadeOutTransition(board.panel(5), Qt::black);
  fade->setDuration(4);
  board.panel(5)->setEndTransition(fade);
  PlayerUnderTest test;
  Previewer &player = test.player;
  player.soundEnabled = soundLength > 0;
  if (range == QLatin1String("selection")) {
    player.setPanelSelection({2, 5});
  } else if (range == QLatin1String("panel")) {
    TApp::instance()->getPanelHandle()->setPanel(board.panel(5));
    player.panelSelectionMode = true;
    player.resetPanelSelection();
  } else {
    player.init();
  }
  QImage view(player.size(), QImage::Format_ARGB32_Premultiplied);
  connect(&player, &Previewer::currentFrameChanged, &player, [&] { player.render(&view); });
  const int start = player.getStartFrame();
  // Loop pressed before playing starts a few frames before the end; pressed while playing, after the first frame.
  if (!loopWhilePlaying)
    player.setCurrentFrame(player.getEndFrame() - 4);
  player.loop = !loopWhilePlaying;
  player.setPlaying(true);
  int clockFrames = 0;
  const auto tick = [&] {
    clockFrames += framesPerTick;
    test.tickFrames(clockFrames);
    QCoreApplication::processEvents();
  };
  tick();
  player.loop = true;
  if (!edit.isEmpty()) {
    if (edit == QLatin1String("shorten"))
      board.panel(5)->setDuration(6);
    else
      board.storyBoard()->getScene(5)->removePanel(0);
    // As the timeline frames do at every change of the storyboard.
    player.init(false);
  }
  int restarts = 0;
  for (int i = 0; i < 400 && restarts < 3; ++i) {
    const int before = player.getCurrentFrame();
    tick();
    QVERIFY2(player.isPlaying(), qPrintable(QStringLiteral("stopped after frame %1").arg(before)));
    if (player.getCurrentFrame() < before) {
      ++restarts;
      QCOMPARE(player.getCurrentFrame(), start);
    }
  }
  QCOMPARE(restarts, 3);
  // The sound started with playback and again with every round, where the device could play it.
  if (soundLength > 0 && output.cannotPlay)
    QVERIFY(output.starts.isEmpty());
  else if (soundLength > 0)
    QVERIFY2(output.starts.size() >= 1 + restarts, qPrintable(QString::number(output.starts.size())));
  player.setPlaying(false);
}

void TestPlayer::movedWhilePlayingPlaysOnFromThere()
{
  SoundBoardPlayer sound;
  PlayerUnderTest &test = sound.test;
  Previewer &player = test.player;
  player.init();
  player.loop = true;
  player.setPlaying(true);
  for (int step = 1; step <= 3; ++step)
    test.tickFrames(step);
  QCOMPARE(player.getCurrentFrame(), 3);
  // The timeline's cursor moved by the user while the player plays on.
  player.setCurrentFrame(56);
  QVERIFY(player.isPlaying());
  QCOMPARE(player.getCurrentPanel(), sound.board.panel(5));
  // The sound plays from there, mixed afresh.
  QCOMPARE(player.getCurrentChunk().fromFrame, 56);
  QCOMPARE(output.starts.last().track.getPointer(), player.getCurrentChunk().track.getPointer());
  QCOMPARE(output.starts.last().first, qint64(0));
  // The clock goes on from the frame moved to: on to the end and round again.
  test.shown.clear();
  for (int step = 0; step < 6; ++step)
    test.tickMs(test.ms + 42);
  QCOMPARE(test.shown, range(57, 59) + range(0, 2));
  player.setPlaying(false);
}

void TestPlayer::soundChunksComeFromTheMixingThread()
{
  SoundTracksFixture board(1, {100, 100});
  board.track(0)->insertSequence(0, steadyClip(0, 200));
  MixLog log;
  PlayerUnderTest test;
  Previewer &player = test.player;
  player.soundEnabled = true;
  player.setMixFunction(log.function());
  player.init();
  player.setPlaying(true);
  for (int step = 1; step <= 150; ++step) {
    // The mixing thread has three seconds to deliver each next chunk; here it is waited for.
    if (step % 72 == 0)
      QTRY_COMPARE(player.getNextChunk().fromFrame, step);
    test.tickFrames(step);
  }
  QCOMPARE(player.getCurrentFrame(), 150);

  const QList<MixLog::Mix> mixes = log.recorded();
  QList<QPair<int, int>> onGui, onWorker;
  for (const MixLog::Mix &mix : mixes)
    (mix.onGuiThread ? onGui : onWorker).append({mix.from, mix.to});
  QCOMPARE(onGui, (QList<QPair<int, int>>{{0, 72}}));
  QVERIFY(onWorker.contains(QPair<int, int>(72, 144)));
  QVERIFY(onWorker.contains(QPair<int, int>(144, 216)));

  // The device heard the storyboard's samples without a gap or an overlap.
  QCOMPARE(output.starts.size(), 3);
  qint64 nextSample = 0;
  for (const RecordingSoundOutput::Start &start : std::as_const(output.starts)) {
    const int from = log.fromFrameOf(start.track.getPointer());
    QVERIFY(from >= 0);
    const qint64 origin = TSop::frameToSample(from, 48000, 24);
    QCOMPARE(origin + start.first, nextSample);
    QCOMPARE(start.last, start.track->getSampleCount() - 1);
    QCOMPARE(start.thread, QThread::currentThread());
    nextSample = origin + start.last + 1;
  }
  QCOMPARE(nextSample, qint64(216 * 2000));
}

void TestPlayer::partnerPictureRenderedOncePerTransition()
{
  TimeLineFixture board({10, 10, 10});
  board.fillPanel(1, Qt::red);
  board.fillPanel(2, Qt::blue);
  board.addDissolve(1, 4, 4);
  PlayerUnderTest test;
  Previewer &player = test.player;
  player.init();
  QImage view(player.size(), QImage::Format_ARGB32_Premultiplied);
  const auto paintAt = [&](int frame) {
    player.setCurrentFrame(frame);
    player.render(&view);
  };
  paintAt(5);
  QCOMPARE(player.getPartnerRenderCount(), 0);
  for (int frame = 16; frame <= 19; ++frame)
    paintAt(frame);
  QCOMPARE(player.getPartnerRenderCount(), 1);
  // Within the dissolve both panels show: red and blue mix.
  const QColor middle = view.pixelColor(view.width() / 2, view.height() / 2);
  QVERIFY2(middle.red() > 0 && middle.blue() > 0, qPrintable(middle.name()));
  // On the other side of the dissolve the other panel is the partner: rendered once more.
  for (int frame = 20; frame <= 23; ++frame)
    paintAt(frame);
  QCOMPARE(player.getPartnerRenderCount(), 2);
}

void TestPlayer::partnerPictureRenderedAheadOfTheTransition()
{
  TimeLineFixture board({10, 10, 10});
  board.fillPanel(1, Qt::red);
  board.fillPanel(2, Qt::blue);
  board.addDissolve(1, 4, 4);
  PlayerUnderTest test;
  Previewer &player = test.player;
  player.init();
  QImage view(player.size(), QImage::Format_ARGB32_Premultiplied);
  // Stepped up to the frame before the dissolve, the event loop running between the steps.
  for (int frame = 10; frame <= 15; ++frame) {
    player.setCurrentFrame(frame);
    player.render(&view);
    QCoreApplication::processEvents();
  }
  // Both sides of the dissolve were rendered between frames, before the first frame that shows them.
  QCOMPARE(player.getPartnerRenderCount(), 2);
  QImage ahead(player.size(), QImage::Format_ARGB32_Premultiplied);
  for (int frame = 16; frame <= 23; ++frame) {
    player.setCurrentFrame(frame);
    player.render(frame == 18 ? &ahead : &view);
  }
  QCOMPARE(player.getPartnerRenderCount(), 2);
  // The frames show what a player that renders the partner when the frame needs it shows.
  Previewer fresh;
  fresh.resize(player.size());
  fresh.init();
  fresh.setCurrentFrame(18);
  QImage direct(player.size(), QImage::Format_ARGB32_Premultiplied);
  fresh.render(&direct);
  QCOMPARE(fresh.getPartnerRenderCount(), 1);
  QCOMPARE(ahead, direct);
}

void TestPlayer::stillLayersArePaintedOnce()
{
  TimeLineFixture board({10, 10});
  Sketch *sketch = board.panel(0)->getSketch();
  board.fillPanel(0, QColor(250, 240, 220));
  Placement moved;
  moved.posX = 120;
  moved.angle = 20;
  moved.updateMatrix();
  addDrawnLayer(sketch, 1, Placement(), moved);
  addDrawnLayer(sketch, 2);
  PlayerUnderTest test;
  Previewer &player = test.player;
  player.init();
  QImage cached(player.size(), QImage::Format_ARGB32_Premultiplied);
  for (int frame = 3; frame <= 6; ++frame) {
    player.setCurrentFrame(frame);
    player.render(&cached);
  }
  // The background and the still layer on top each have their picture; the moving layer between is painted
  // every frame.
  QCOMPARE(player.getStillPictureCount(), 2);

  // The same frame painted at once by another player, which keeps nothing yet.
  Previewer fresh;
  fresh.resize(player.size());
  fresh.init();
  fresh.setCurrentFrame(6);
  QImage direct(player.size(), QImage::Format_ARGB32_Premultiplied);
  fresh.render(&direct);
  QCOMPARE(fresh.getStillPictureCount(), 0);
  int largest = 0;
  for (int y = 0; y < direct.height(); ++y)
    for (int x = 0; x < direct.width(); ++x) {
      const QRgb a = cached.pixel(x, y), b = direct.pixel(x, y);
      largest = std::max({largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                          std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
    }
  QVERIFY2(largest <= 2, qPrintable(QString::number(largest)));
}

void TestPlayer::timeCodeText_data()
{
  QTest::addColumn<int>("frame");
  QTest::addColumn<QString>("text");
  QTest::newRow("one second") << 24 << QStringLiteral("0:00:01:00");
  QTest::newRow("over an hour") << (((1 * 60 + 2) * 60 + 32) * 24 + 13) << QStringLiteral("1:02:32:13");
  QTest::newRow("nine hours wrap") << 9 * 3600 * 24 << QStringLiteral("0:00:00:00");
  QTest::newRow("negative") << -1 << QString();
}

void TestPlayer::timeCodeText()
{
  QFETCH(int, frame);
  QFETCH(QString, text);
  TimeLineFixture board({10});
  Previewer player;
  QCOMPARE(player.timeCodeText(24), QString()); // no storyboard taken yet
  player.init();
  QCOMPARE(player.timeCodeText(frame), text);
}

void TestPlayer::anyFrameRateAndEmptyRangesAreSafe()
{
  // A rate below 1 plays as 1 frame a second: the clock moves on and chunks keep a length.
  for (int fps : {0, -3}) {
    QCOMPARE(PlayerTiming::frameAt(2500, 0, fps), 2);
    QCOMPARE(PlayerTiming::chunkFrames(fps), 3);
  }
  QCOMPARE(PlayerTiming::frameAt(0, 30 * (1000.0 / 24), 24), 30);

  // Nothing to play: the player stays stopped and says so, and its clock does not run.
  TimeLineFixture board{QList<int>()};
  PlayerUnderTest test;
  Previewer &player = test.player;
  player.init();
  QCOMPARE(player.getRangeLength(), 0);
  QSignalSpy finished(&player, &Previewer::playFinished);
  player.setPlaying(true);
  QVERIFY(!player.isPlaying());
  QCOMPARE(finished.count(), 1);
  test.tickMs(1000);
  QVERIFY(test.shown.isEmpty());
  // The current panel mode without a current panel has nothing to play either.
  player.panelSelectionMode = true;
  player.resetPanelSelection();
  player.setPlaying(true);
  QVERIFY(!player.isPlaying());
}

void TestPlayer::initFollowsPanelsMovedBehindTheIndex_data()
{
  QTest::addColumn<QString>("edit");
  // The panels' durations in their new order.
  QTest::addColumn<QList<int>>("durations");
  QTest::addRow("nothing") << QString() << QList<int>{10, 20, 30};
  // The same panels and frames in another order: only their order tells the index is old.
  QTest::addRow("panel moved to an earlier scene") << QStringLiteral("move panel") << QList<int>{30, 10, 20};
  QTest::addRow("scenes swapped") << QStringLiteral("swap scenes") << QList<int>{20, 10, 30};
  QTest::addRow("panel removed") << QStringLiteral("remove panel") << QList<int>{10, 30};
  QTest::addRow("panel added") << QStringLiteral("add panel") << QList<int>{10, 20, 30, 5};
}

void TestPlayer::initFollowsPanelsMovedBehindTheIndex()
{
  QFETCH(QString, edit);
  QFETCH(QList<int>, durations);
  TimeLineFixture board({10, 20, 30});
  StoryBoard *storyBoard = board.storyBoard();
  PlayerUnderTest test;
  Previewer &player = test.player;
  player.init();
  QCOMPARE(player.getRangeLength(), 60);

  // The model changed without its panel index being rebuilt, as a careless edit would leave it.
  TSmartPointerT<Halvern::Panel> moved = board.panel(2);
  TSmartPointerT<Halvern::Scene> scene = storyBoard->getScene(1);
  if (edit == QLatin1String("move panel")) {
    storyBoard->getScene(2)->removePanel(0);
    storyBoard->getScene(0)->insertPanel(moved.getPointer(), 0);
  } else if (edit == QLatin1String("swap scenes")) {
    storyBoard->removeScene(1);
    storyBoard->insertScene(0, scene.getPointer());
  } else if (edit == QLatin1String("remove panel")) {
    storyBoard->getScene(1)->removePanel(0);
  } else if (edit == QLatin1String("add panel")) {
    // A new panel has the default duration, 5 frames.
    new Halvern::Panel(storyBoard->getScene(2), false);
  }
  QList<Halvern::Panel *> order;
  for (const Halvern::Scene *s : storyBoard->getScenes())
    order += s->getPanels();
  QCOMPARE(order.size(), durations.size());

  player.init(false);
  const int total = std::accumulate(durations.begin(), durations.end(), 0);
  QCOMPARE(player.getRangeLength(), total);
  QCOMPARE(player.getEndFrame(), total - 1);
  QCOMPARE(storyBoard->getPanels(), order);
  int start = 0;
  for (int i = 0; i < order.size(); ++i) {
    QCOMPARE(order.at(i)->getGlobalIndex(), i);
    QCOMPARE(order.at(i)->getDuration(), durations.at(i));
    for (int frame : {start, start + durations.at(i) - 1}) {
      player.setCurrentFrame(frame);
      QCOMPARE(player.getCurrentPanel(), order.at(i));
      QCOMPARE(player.getFrameInPanel(), frame - start);
    }
    start += durations.at(i);
    QCOMPARE(storyBoard->getPanelEndFrame(i), start);
  }
}

void TestPlayer::preloadsTheNextTwoBackgrounds()
{
  TimeLineFixture board({10, 10, 10, 10});
  QTemporaryDir dir;
  const QList<Layer *> backgrounds = backgroundsInFiles(board, dir);
  QCOMPARE(backgrounds.size(), 4);
  std::atomic<int> reads{0};
  LoadPanelImagesThread::setWorkerHook([&] { ++reads; });
  PlayerUnderTest test;
  Previewer &player = test.player;
  // Playing the panel before the last reads the last panel's background alone.
  player.setPanelSelection({2});
  player.setPlaying(true);
  QTRY_COMPARE(int(backgrounds[3]->imageState), int(ImageLoaded));
  QCOMPARE(TImageCache::instance()->get(backgrounds[3]->cacheId).pixelColor(3, 3),
           QColor::fromHsv(240, 255, 255).toRgb());
  // Each start of play asks the reading thread once, and the thread counts a job once it is done.
  const LoadPanelImagesThread *loader = player.getLoadThread();
  QVERIFY(loader);
  QTRY_COMPARE(loader->getJobCount(), 1);
  QCOMPARE(reads.load(), 1);
  player.setPlaying(false);
  // Playing the last panel reads nothing.
  player.setPanelSelection({3});
  player.setPlaying(true);
  QTRY_COMPARE(loader->getJobCount(), 2);
  QCOMPARE(reads.load(), 1);
  QCOMPARE(int(backgrounds[0]->imageState), int(ImageInFile));
  QCOMPARE(int(backgrounds[1]->imageState), int(ImageInFile));
  player.setPlaying(false);
}

void TestPlayer::loopReadsTheFirstPanelsAhead_data()
{
  QTest::addColumn<QList<int>>("selection");
  QTest::addColumn<bool>("loopWhilePlaying");
  // The panels whose pictures are read while the last panel of the range plays, and those left in their files.
  QTest::addColumn<QList<int>>("read");
  QTest::addColumn<QList<int>>("unread");
  QTest::newRow("board") << QList<int>() << false << QList<int>{0, 1} << QList<int>{2};
  QTest::newRow("board, Loop pressed while playing") << QList<int>() << true << QList<int>{0, 1} << QList<int>{2};
  QTest::newRow("selected panels") << QList<int>{1, 3} << false << QList<int>{1, 2} << QList<int>{0};
}

// With Loop on, the panels that follow the range's last one are its first ones: their pictures are read ahead
// while the last panel plays, so that starting again shows the first frame at once instead of holding the last
// frame while the pictures are read.
void TestPlayer::loopReadsTheFirstPanelsAhead()
{
  QFETCH(QList<int>, selection);
  QFETCH(bool, loopWhilePlaying);
  QFETCH(QList<int>, read);
  QFETCH(QList<int>, unread);
  TimeLineFixture board({10, 10, 10, 10});
  QTemporaryDir dir;
  const QList<Layer *> backgrounds = backgroundsInFiles(board, dir);
  QCOMPARE(backgrounds.size(), 4);
  PlayerUnderTest test;
  Previewer &player = test.player;
  if (selection.isEmpty())
    player.init();
  else
    player.setPanelSelection(selection);
  const int start = player.getStartFrame();
  player.setCurrentFrame(30);
  player.loop = !loopWhilePlaying;
  player.setPlaying(true);
  test.tickFrames(1);
  player.loop = true;
  test.tickFrames(2);
  for (int panel : std::as_const(read))
    QTRY_COMPARE(int(backgrounds[panel]->imageState), int(ImageLoaded));
  QCOMPARE(TImageCache::instance()->get(backgrounds[read.first()]->cacheId).pixelColor(3, 3),
           QColor::fromHsv(read.first() * 80, 255, 255).toRgb());
  for (int panel : std::as_const(unread))
    QCOMPARE(int(backgrounds[panel]->imageState), int(ImageInFile));
  // Past the end the range starts again on the pictures read ahead.
  test.tickFrames(12);
  QVERIFY(player.isPlaying());
  QCOMPARE(player.getCurrentFrame(), start);
  QCOMPARE(player.getCurrentPanel(), board.panel(read.first()));
  player.setPlaying(false);
}

void TestPlayer::readsAheadWhatTheCacheLetGo_data()
{
  QTest::addColumn<QString>("state");
  QTest::newRow("never read") << QStringLiteral("in file");
  QTest::newRow("read, then dropped for room") << QStringLiteral("dropped");
  QTest::newRow("read, then kept compressed") << QStringLiteral("compressed");
}

void TestPlayer::readsAheadWhatTheCacheLetGo()
{
  QFETCH(QString, state);
  TimeLineFixture board({10, 10, 10, 10});
  QTemporaryDir dir;
  const QList<Layer *> backgrounds = backgroundsInFiles(board, dir);
  QCOMPARE(backgrounds.size(), 4);
  CacheBudgets budgets;
  if (state != QStringLiteral("in file")) {
    // Shown once, so read and marked loaded, then let go by the cache as it makes room.
    for (Layer *background : backgrounds)
      QVERIFY(!background->getImage().isNull());
    QCOMPARE(int(backgrounds[1]->imageState), int(ImageLoaded));
    if (state == QStringLiteral("dropped")) {
      for (Layer *background : backgrounds)
        TImageCache::instance()->remove(background->cacheId);
    } else {
      budgets.compressEverything();
      QVERIFY(TImageCache::instance()->isCached(backgrounds[1]->cacheId));
    }
    QVERIFY(!inMemory(backgrounds[1]));
  }
  PlayerUnderTest test;
  Previewer &player = test.player;
  player.init();
  player.setPlaying(true);
  // The next two panels come into memory before the clock reaches them, whatever the cache did with them.
  QTRY_VERIFY(inMemory(backgrounds[1]) && inMemory(backgrounds[2]));
  QCOMPARE(TImageCache::instance()->get(backgrounds[2]->cacheId).pixelColor(3, 3),
           QColor::fromHsv(160, 255, 255).toRgb());
  QVERIFY(!inMemory(backgrounds[3]));
  player.setPlaying(false);
}

void TestPlayer::readAheadPicturesReachTheCacheWithoutTheGuiThread()
{
  TimeLineFixture board({10, 10, 10});
  QTemporaryDir dir;
  const QList<Layer *> backgrounds = backgroundsInFiles(board, dir);
  QCOMPARE(backgrounds.size(), 3);
  PlayerUnderTest test;
  Previewer &player = test.player;
  player.init();
  player.setPlaying(true);
  // The GUI thread handles no event meanwhile: the cache takes the pictures, and makes room for them, on the
  // loading thread.
  QElapsedTimer waited;
  waited.start();
  while (!(inMemory(backgrounds[1]) && inMemory(backgrounds[2])) && waited.elapsed() < 10000)
    QThread::msleep(5);
  QVERIFY(inMemory(backgrounds[1]));
  QVERIFY(inMemory(backgrounds[2]));
  QCOMPARE(int(backgrounds[1]->imageState), int(ImageLoaded));
  player.setPlaying(false);
}

void TestPlayer::playStartsWithTheFirstFrameInMemory_data()
{
  QTest::addColumn<int>("frame");
  QTest::addColumn<QList<int>>("panels");
  QTest::newRow("first frame") << 0 << QList<int>{0};
  QTest::newRow("within a dissolve, both panels") << 8 << QList<int>{0, 1};
  QTest::newRow("the dissolve's other side") << 11 << QList<int>{0, 1};
}

void TestPlayer::playStartsWithTheFirstFrameInMemory()
{
  QFETCH(int, frame);
  QFETCH(QList<int>, panels);
  TimeLineFixture board({10, 10, 10, 10});
  QTemporaryDir dir;
  const QList<Layer *> backgrounds = backgroundsInFiles(board, dir);
  QCOMPARE(backgrounds.size(), 4);
  board.addDissolve(0, 4, 4);
  // The reading ahead is held, so that only the start of play can have read the pictures.
  ThreadGate loaderGate;
  LoadPanelImagesThread::setWorkerHook([&] { loaderGate.acquire(); });
  PlayerUnderTest test;
  Previewer &player = test.player;
  player.init();
  player.setCurrentFrame(frame);
  for (Layer *background : backgrounds)
    QVERIFY(!inMemory(background));
  player.setPlaying(true);
  for (int i = 0; i < backgrounds.size(); ++i)
    QCOMPARE(inMemory(backgrounds[i]), panels.contains(i));
  player.setPlaying(false);
  // Opened for good before the player, which waits for its thread, goes.
  for (int i = 0; i < 16; ++i)
    loaderGate.release();
}

void TestPlayer::playStartDoesNotWaitForBusyLoadingThreads_data()
{
  QTest::addColumn<bool>("compressed");
  QTest::newRow("picture in its file") << false;
  QTest::newRow("picture compressed in the cache") << true;
}

// With every loading thread busy (a read ahead, a thumbnail), play start reads and decompresses the first frame's
// pictures itself.
void TestPlayer::playStartDoesNotWaitForBusyLoadingThreads()
{
  QFETCH(bool, compressed);
  TimeLineFixture board({10, 10});
  QTemporaryDir dir;
  const QList<Layer *> backgrounds = backgroundsInFiles(board, dir);
  QCOMPARE(backgrounds.size(), 2);
  CacheBudgets budgets;
  if (compressed) {
    QVERIFY(!backgrounds[0]->getImage().isNull());
    budgets.compressEverything();
    QVERIFY(TImageCache::instance()->isCached(backgrounds[0]->cacheId));
  }
  QVERIFY(!inMemory(backgrounds[0]));
  PlayerUnderTest test;
  Previewer &player = test.player;
  player.init();

  const int threads = TThreadPools::loading()->maxThreadCount();
  TThreadPools::setMaxThreadCount(2);
  HeldPoolThreads busy(TThreadPools::loading(), 2);
  QVERIFY(busy.held());
  player.setPlaying(true);
  const bool firstFrameInMemory = inMemory(backgrounds[0]);
  busy.letGo(busy.threads());
  TThreadPools::loading()->waitForDone();
  player.setPlaying(false);
  TThreadPools::setMaxThreadCount(threads);
  QVERIFY(!busy.heldTooLong());
  QVERIFY(firstFrameInMemory);
}

void TestPlayer::partnerAheadWaitsForCompressedPictures()
{
  TimeLineFixture board({10, 10, 10});
  QTemporaryDir dir;
  const QList<Layer *> backgrounds = backgroundsInFiles(board, dir);
  QCOMPARE(backgrounds.size(), 3);
  Transition *dissolve = board.addDissolve(1, 4, 4);
  QVERIFY(dissolve);
  CacheBudgets budgets;
  for (Layer *background : backgrounds)
    QVERIFY(!background->getImage().isNull());
  budgets.compressEverything();
  QVERIFY(!inMemory(backgrounds[2]));
  const QSize size(320, 180);
  const QSize camera = board.storyBoard()->getCameraSize();
  const QTransform toOutput = QTransform::fromScale(double(size.width()) / camera.width(),
                                                    double(size.height()) / camera.height());
  FrameComposer composer;
  // Between frames nothing is decompressed: the pictures held only compressed wait for the threads that bring
  // them back.
  composer.prepareAhead(board.panel(1), camera, toOutput, size, false);
  QCOMPARE(composer.getPartnerRenderCount(), 0);
  QVERIFY(!inMemory(backgrounds[2]));
  QVERIFY(!inMemory(backgrounds[1]));
  TImageCache::instance()->prefetch(backgrounds[2]->cacheId);
  TImageCache::instance()->waitForPrefetches();
  // The incoming panel back in memory: the outgoing one's side is rendered.
  composer.prepareAhead(board.panel(1), camera, toOutput, size, false);
  QCOMPARE(composer.getPartnerRenderCount(), 1);
  QVERIFY(!inMemory(backgrounds[1]));
}

void TestPlayer::editsWhilePlayingFreeNothingWorkersRead()
{
  SoundTracksFixture board(1, {40, 40, 40, 40, 40, 40});
  board.track(0)->insertSequence(0, steadyClip(0, 240));
  board.timeLine->hide();
  board.timeLine->waitForThumbnails();
  QTemporaryDir dir;
  for (int i = 0; i < 6; ++i) {
    Layer *background = board.panel(i)->getSketch()->getLayer(0);
    const QString file = dir.filePath(QStringLiteral("panel%1.png").arg(i));
    QVERIFY(background->getImage().save(file));
    background->imageFile = TFilePath(file);
    background->imageState = ImageInFile;
    TImageCache::instance()->remove(background->cacheId);
  }
  const std::string nextBackground = board.panel(1)->getSketch()->getLayer(0)->cacheId;
  ThreadGate loaderEntered, loaderGate;
  std::atomic<bool> holdLoader{true};
  LoadPanelImagesThread::setWorkerHook([&] {
    // Reads run side by side: only the first of them is held.
    if (!holdLoader.exchange(false))
      return;
    loaderEntered.release();
    loaderGate.acquire();
  });
  MixLog log;
  log.holdWorker = true;
  PlayerUnderTest test;
  Previewer &player = test.player;
  player.soundEnabled = true;
  player.setMixFunction(log.function());
  player.init();
  player.setPlaying(true);
  // Both workers are busy with what playback asked of them at the start.
  QVERIFY(log.entered.tryAcquire(5000));
  QVERIFY(loaderEntered.tryAcquire(5000));

  // Meanwhile the panels they were asked about go, come back, go again for good, and so does the audio track.
  TApp::instance()->getPanelSelection()->selectNone(false);
  deleteSelectedPanels(board.storyBoard(), {1, 2});
  board.stack.undo();
  board.stack.redo();
  board.tracks()->clear();
  board.stack.clear();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QImage view(player.size(), QImage::Format_ARGB32_Premultiplied);
  for (int step = 1; step <= 30; ++step) {
    test.tickFrames(step);
    player.render(&view);
  }

  // Released, the workers finish with their own copies: the mix still has the removed clip's sound.
  log.gate.release();
  loaderGate.release();
  QTRY_COMPARE(player.getNextChunk().fromFrame, 72);
  QVERIFY(hasSound(player.getNextChunk().track));
  QTRY_COMPARE(player.getLoadThread()->getJobCount(), 1);
  QCoreApplication::processEvents();
  // The deleted panel's layer went once its picture was no longer waited for; nothing of it stays cached.
  QVERIFY(!TImageCache::instance()->isCached(nextBackground));
  for (int step = 31; step <= 90; ++step) {
    test.tickFrames(step);
    player.render(&view);
  }
  QVERIFY(player.isPlaying());
  player.setPlaying(false);
}

QTEST_MAIN(TestPlayer)
#include "tst_player.moc"
