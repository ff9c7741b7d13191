#include "playerthreads.h"
#include "sleepingtask.h"
#include "threadgate.h"

#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
TSoundTrackP silenceOfFrames(int frames)
{
  return TSoundTrack::create(TSoundTrackFormat(48000, 16, 1, true), qint64(frames) * 2000);
}

// A mix that records its ranges and can be held inside its first call until released.
struct GatedMix
{
  std::mutex mutex;
  QList<QPair<int, int>> calls;
  ThreadGate entered;
  ThreadGate gate;
  bool holdFirst = false;
  std::atomic<bool> finished{false};

  MixAudioThread::MixFunction function()
  {
    return [this](const SoundMixSnapshot &, int from, int to) {
      bool hold = false;
      {
        std::lock_guard<std::mutex> locker(mutex);
        calls.append({from, to});
        hold = holdFirst && calls.size() == 1;
      }
      entered.release();
      if (hold)
        gate.acquire();
      finished = true;
      return silenceOfFrames(to - from);
    };
  }

  QList<QPair<int, int>> recorded()
  {
    std::lock_guard<std::mutex> locker(mutex);
    return calls;
  }
};

// A mixing thread with its mix, kept alive by whoever still needs them, a stop that never ends included.
struct MixingThread
{
  GatedMix mix;
  std::unique_ptr<MixAudioThread> thread = std::make_unique<MixAudioThread>();
  std::atomic<bool> mixFinishedWhenStopped{false};
};

// A stop run on a thread of its own, so that a test sees it wait and gives up on one that never ends: that thread is
// then left behind with what the stop holds, and the test fails rather than hangs.
struct Stopping
{
  ThreadGate began;
  ThreadGate ended;
  std::atomic<long> task{0};
  std::atomic<bool> returned{false};
};

std::shared_ptr<Stopping> startStopping(std::function<void()> stop)
{
  auto stopping = std::make_shared<Stopping>();
  std::thread([stopping, stop = std::move(stop)] {
    stopping->task = SleepingTask::current();
    stopping->began.release();
    stop();
    stopping->returned = true;
    stopping->ended.release();
  }).detach();
  return stopping;
}
} // namespace

// The player's two workers: only the latest request is worked on, a stale mix is not offered, and stopping
// waits for a running job but never for a sleeping thread.
class TestPlayerThreads : public QObject
{
  Q_OBJECT

private slots:
  void latestMixRequestWins();
  void silenceIsNotOffered();
  void stopWaitsForTheRunningMix();
  void stopWhileSleepingEndsAtOnce();
  void loaderReadsTheRequestedPictures();
};

void TestPlayerThreads::latestMixRequestWins()
{
  GatedMix mix;
  mix.holdFirst = true;
  MixAudioThread thread;
  thread.setMixFunction(mix.function());
  std::atomic<int> offered{0};
  connect(
      &thread, &MixAudioThread::computedBuffer, this, [&] { ++offered; }, Qt::DirectConnection);

  thread.requestMix(SoundMixSnapshot(), 0, 72);
  QVERIFY(mix.entered.tryAcquire(5000));
  // Two requests while the first mix runs: only the second is mixed, and the running mix is stale.
  thread.requestMix(SoundMixSnapshot(), 72, 144);
  thread.requestMix(SoundMixSnapshot(), 144, 216);
  mix.gate.release();
  QTRY_COMPARE(thread.getJobCount(), 2);
  QCOMPARE(offered.load(), 1);
  const QList<QPair<int, int>> expected{{0, 72}, {144, 216}};
  QCOMPARE(mix.recorded(), expected);
  QCOMPARE(thread.getResult().fromFrame, 144);
  QCOMPARE(thread.getResult().toFrame, 216);
  QCOMPARE(thread.getResult().track->getSampleCount(), qint64(72 * 2000));
}

void TestPlayerThreads::silenceIsNotOffered()
{
  MixAudioThread thread;
  thread.setMixFunction([](const SoundMixSnapshot &, int, int) { return TSoundTrackP(); });
  std::atomic<int> offered{0};
  connect(
      &thread, &MixAudioThread::computedBuffer, this, [&] { ++offered; }, Qt::DirectConnection);
  thread.requestMix(SoundMixSnapshot(), 0, 72);
  QTRY_COMPARE(thread.getJobCount(), 1);
  QCOMPARE(offered.load(), 0);
  QVERIFY(!thread.getResult().track);
}

void TestPlayerThreads::stopWaitsForTheRunningMix()
{
  auto mixing = std::make_shared<MixingThread>();
  mixing->mix.holdFirst = true;
  mixing->thread->setMixFunction(mixing->mix.function());
  mixing->thread->requestMix(SoundMixSnapshot(), 0, 72);
  QVERIFY(mixing->mix.entered.tryAcquire(5000));
  // The stop comes while the mix runs. The mix is let go only once the stopping thread is seen waiting: a stop that
  // did not wait for the mix has returned by then.
  const std::shared_ptr<Stopping> stopping = startStopping([mixing] {
    mixing->thread.reset();
    mixing->mixFinishedWhenStopped = mixing->mix.finished.load();
  });
  QVERIFY(stopping->began.tryAcquire(30000));
  QVERIFY2(SleepingTask::untilWaitingOr(stopping->task, [&stopping] { return stopping->returned.load(); }),
           "the stop neither waited nor returned within 30 s");
  const bool returnedFirst = stopping->returned;
  mixing->mix.gate.release();
  // The destructor returns once the mix is done, without a sleep after it.
  QVERIFY2(stopping->ended.tryAcquire(30000), "the stop did not end within 30 s of the mix's end");
  QVERIFY2(!returnedFirst, "the stop returned while the mix ran");
  QVERIFY(mixing->mixFinishedWhenStopped);
}

void TestPlayerThreads::stopWhileSleepingEndsAtOnce()
{
  auto mixing = std::make_shared<MixingThread>();
  mixing->thread->setMixFunction(
      [](const SoundMixSnapshot &, int from, int to) { return silenceOfFrames(to - from); });
  mixing->thread->requestMix(SoundMixSnapshot(), 0, 72);
  // The count goes up under the mutex, which the thread lets go of only as it begins to sleep: once the count is
  // seen, the thread sleeps, and nothing but a request or a stop wakes it.
  QTRY_COMPARE(mixing->thread->getJobCount(), 1);
  QVERIFY(mixing->thread->isRunning());
  // Its sleep has no end of its own: a stop that did not wake it would never return, and is given up on.
  const std::shared_ptr<Stopping> stopping = startStopping([mixing] { mixing->thread.reset(); });
  QVERIFY2(stopping->ended.tryAcquire(30000), "the stop did not wake the sleeping thread within 30 s");
}

void TestPlayerThreads::loaderReadsTheRequestedPictures()
{
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QSize canvas(64, 48);
  QImage red(canvas, QImage::Format_ARGB32_Premultiplied);
  red.fill(Qt::red);
  const QString redFile = dir.filePath(QStringLiteral("red.png"));
  QVERIFY(red.save(redFile));
  QImage small(QSize(16, 16), QImage::Format_ARGB32_Premultiplied);
  small.fill(Qt::blue);
  const QString smallFile = dir.filePath(QStringLiteral("small.png"));
  QVERIFY(small.save(smallFile));

  LoadPanelImagesThread thread;
  // The pictures are read side by side, so they come back in any order, each named by its request.
  QMap<std::string, QImage> loaded;
  int deliveries = 0;
  connect(&thread, &LoadPanelImagesThread::pictureLoaded, this,
          [&](const PanelPictureRequest &request, const QImage &picture) {
            QCOMPARE(QThread::currentThread(), this->thread());
            ++deliveries;
            loaded.insert(request.cacheId, picture);
          });
  thread.requestPictures({{"A", TFilePath(redFile), true, canvas},
                          {"B", TFilePath(smallFile), true, canvas},
                          {"C", TFilePath(dir.filePath(QStringLiteral("missing.png"))), true, canvas}});
  QTRY_COMPARE(deliveries, 3);
  const QList<std::string> names{"A", "B", "C"};
  QCOMPARE(loaded.keys(), names);
  QCOMPARE(loaded["A"].pixelColor(10, 10), QColor(Qt::red));
  // A smaller background sits on a white canvas; a missing file reads as a blank background.
  QCOMPARE(loaded["B"].size(), canvas);
  QCOMPARE(loaded["B"].pixelColor(5, 5), QColor(Qt::blue));
  QCOMPARE(loaded["B"].pixelColor(40, 40), QColor(Qt::white));
  QCOMPARE(loaded["C"].size(), canvas);
  QCOMPARE(loaded["C"].pixelColor(5, 5), QColor(Qt::white));
}

QTEST_MAIN(TestPlayerThreads)
#include "tst_playerthreads.moc"
