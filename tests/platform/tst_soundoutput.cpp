/*
 * Exercises the sound output device through its public calls, once against the machine's real
 * audio setup and otherwise against a fake system. The fake's backends write each start and stop,
 * with the calling thread, into a log owned by the system object. Tests install that system before
 * creating a device, then compare the log with what they asked for.
 */
#include "tsoundoutputdevice.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <functional>

namespace
{
// Records the thread of every call the device makes, and plays until stopped.
struct Calls
{
  QList<QPair<QString, QThread *>> list;
  bool failStart = false;
};

class FakeBackend : public SoundOutputBackend
{
public:
  explicit FakeBackend(Calls &calls) : calls(calls) {}
  bool start(const TSoundTrackP &, qint64 first, qint64 last, QString *error) override
  {
    calls.list.append({QStringLiteral("start %1 %2").arg(first).arg(last), QThread::currentThread()});
    if (calls.failStart) {
      *error = QStringLiteral("device busy");
      return false;
    }
    playing = true;
    return true;
  }
  bool isPlaying() const override { return playing; }
  void stop() override
  {
    calls.list.append({QStringLiteral("stop"), QThread::currentThread()});
    playing = false;
  }
  // A reference, so the log stays readable whichever backend wrote it, and a test can flip
  // failStart after the backend exists.
  Calls &calls;
  bool playing = false;
};

class FakeSystem : public SoundOutputSystem
{
public:
  bool installed() const override { return true; }
  std::unique_ptr<SoundOutputBackend> createBackend() override { return std::make_unique<FakeBackend>(calls); }
  Calls calls;
};

// Blocks the caller until work is done, without running the caller's event loop, so anything
// posted to that thread is still pending on return.
void runOnOtherThread(const std::function<void()> &work)
{
  QThread *thread = QThread::create(work);
  thread->start();
  thread->wait();
  delete thread;
}
}

// The sound output: without a device it reports so and plays nothing; the device is only touched on the thread
// that owns it, whichever thread asks.
class TestSoundOutput : public QObject
{
  Q_OBJECT

private:
  TSoundTrackP tone = TSoundTrack::create(TSoundTrackFormat(44100, 16, 2, true), 4410);

private slots:
  // Runs after each test, even one that a failed check ended early, so the pointer to that test's
  // local FakeSystem doesn't carry over.
  void cleanup() { TSoundOutputDevice::setSystem(nullptr); }

  void withoutDeviceNothingPlays()
  {
    if (!QMediaDevices::defaultAudioOutput().isNull())
      QSKIP("this machine has a sound output device");
    QVERIFY(!TSoundOutputDevice::installed());
    TSoundOutputDevice device;
    QString error;
    QVERIFY(!device.play(tone, 0, 4409, false, false, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!device.isPlaying());
    device.stop();
    device.close();
    QVERIFY(!device.isPlaying());
  }

  void playsAndStops()
  {
    // Declared before the device so that it is destroyed after it; the backend refers to its log.
    FakeSystem system;
    TSoundOutputDevice::setSystem(&system);
    QVERIFY(TSoundOutputDevice::installed());
    TSoundOutputDevice device;
    QVERIFY(device.play(tone, 100, 200));
    QVERIFY(device.isPlaying());
    device.stop();
    QVERIFY(!device.isPlaying());
    QCOMPARE(system.calls.list.first().first, QStringLiteral("start 100 200"));
    QVERIFY(!device.play(TSoundTrackP(), 0, 10)); // nothing to play
    system.calls.failStart = true;
    QString error;
    QVERIFY(!device.play(tone, 0, 10, false, false, &error));
    QCOMPARE(error, QStringLiteral("device busy"));
  }

  void otherThreadsNeverTouchTheDevice()
  {
    FakeSystem system;
    TSoundOutputDevice::setSystem(&system);
    TSoundOutputDevice device;
    QVERIFY(device.play(tone, 0, 4409));
    system.calls.list.clear();
    // Checked after the thread ends, since a failing QVERIFY inside the lambda would only leave
    // the lambda.
    bool seenPlaying = false;
    runOnOtherThread([&] {
      seenPlaying = device.isPlaying();
      device.stop();
      device.play(tone, 10, 20);
      device.close();
    });
    QVERIFY(seenPlaying);
    QVERIFY(system.calls.list.isEmpty()); // nothing ran on the other thread
    // Waiting here runs the event loop, which lets the three requests through: stop, "start 10
    // 20", then the stop from close(). isPlaying() is not logged.
    QTRY_COMPARE(system.calls.list.size(), 3);
    for (const auto &call : system.calls.list)
      QCOMPARE(call.second, QThread::currentThread());
    QCOMPARE(system.calls.list[1].first, QStringLiteral("start 10 20"));
    QVERIFY(!device.isPlaying());
  }
};

QTEST_GUILESS_MAIN(TestSoundOutput)
#include "tst_soundoutput.moc"
