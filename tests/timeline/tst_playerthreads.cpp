#include "playerthreads.h"
#include "threadgate.h"

#include <QElapsedTimer>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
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
  GatedMix mix;
  mix.holdFirst = true;
  auto thread = std::make_unique<MixAudioThread>();
  thread->setMixFunction(mix.function());
  thread->requestMix(SoundMixSnapshot(), 0, 72);
  QVERIFY(mix.entered.tryAcquire(5000));
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    mix.gate.release();
  });
  QElapsedTimer timer;
  timer.start();
  // The stop comes while the mix runs: the destructor returns once the mix is done, without a sleep after it.
  thread.reset();
  QVERIFY(mix.finished);
  QVERIFY(timer.elapsed() >= 100);
  releaser.join();
}

void TestPlayerThreads::stopWhileSleepingEndsAtOnce()
{
  auto thread = std::make_unique<MixAudioThread>();
  thread->setMixFunction([](const SoundMixSnapshot &, int from, int to) { return silenceOfFrames(to - from); });
  thread->requestMix(SoundMixSnapshot(), 0, 72);
  QTRY_COMPARE(thread->getJobCount(), 1);
  QTest::qWait(20);
  QVERIFY(thread->isRunning());
  QElapsedTimer timer;
  timer.start();
  thread.reset();
  QVERIFY(timer.elapsed() < 1000);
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
