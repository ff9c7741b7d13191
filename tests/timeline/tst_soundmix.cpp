/*
 * Mixes generated sound files through the timeline and checks the samples: two files of different
 * formats together, volume and mute, chunks against a whole range, and ranges before and inside a
 * clip. Other tests follow the cache of loaded files, an import that fails, and the thread on
 * which previews are stopped, which an output system without sound records. The sound files are
 * made once in initTestCase() and stay for all tests. The message hook set there collects texts in
 * a shared list, which a test has to clear before it counts them.
 */
#include "msgbox.h"
#include "soundfixture.h"
#include "soundmix.h"
#include "soundtracksfixture.h"
#include "tsoundoutputdevice.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstring>

namespace
{
// Exact equality with no tolerance; a null track equals nothing, not even another null. Format and
// count are compared before the bytes, so memcmp never reads past the shorter track.
bool sameSamples(const TSoundTrackP &a, const TSoundTrackP &b)
{
  return a && b && a->getFormat() == b->getFormat() && a->getSampleCount() == b->getSampleCount() &&
         std::memcmp(a->rawData(), b->rawData(), size_t(a->getSampleCount()) * a->getSampleSize()) == 0;
}

// Joins tracks of one format end to end.
TSoundTrackP join(const TSoundTrackP &a, const TSoundTrackP &b)
{
  TSoundTrackP out = TSoundTrack::create(a->getFormat(), a->getSampleCount() + b->getSampleCount());
  out->copy(*a, 0);
  // Positions count from 0, so the sample count of the first track is the first free position:
  // behind 100 samples the second track starts at 100.
  out->copy(*b, a->getSampleCount());
  return out;
}

// The channels are interleaved: sample 3 of channel 1 in a stereo track is value 3 * 2 + 1 = 7.
// The cast holds for 16-bit tracks only, which the mixes and the stereo file are.
int16_t sampleAt(const TSoundTrackP &track, qint64 sample, int channel)
{
  return reinterpret_cast<const int16_t *>(track->rawData())[sample * track->getChannelCount() + channel];
}

// Plays nothing, and remembers on which threads it was stopped.
struct RecordingSystem : SoundOutputSystem
{
  // Keeps a reference to its system, which therefore has to outlive every backend that it creates.
  struct Backend : SoundOutputBackend
  {
    explicit Backend(RecordingSystem &system) : system(system) {}
    // The assignment is also the result, so starting succeeds. No end of the sound is imitated: it
    // counts as playing until stop() is called.
    bool start(const TSoundTrackP &, qint64, qint64, QString *) override { return playing = true; }
    bool isPlaying() const override { return playing; }
    void stop() override
    {
      system.stopThreads.append(QThread::currentThread());
      playing = false;
    }
    RecordingSystem &system;
    bool playing = false;
  };
  bool installed() const override { return true; }
  std::unique_ptr<SoundOutputBackend> createBackend() override { return std::make_unique<Backend>(*this); }
  QList<QThread *> stopThreads;
};
}

// The mix of the timeline's audio tracks from sound files, the sound cache and the loading of files.
class TestSoundMix : public QObject
{
  Q_OBJECT

private:
  // The folder and its files are deleted with the test object, so they last through all tests.
  QTemporaryDir dir;
  QString stereo44, mono22;
  QStringList messages;

private slots:
  void initTestCase()
  {
    // A skip in initTestCase() skips every test of the class, as none of them could rely on the
    // sound files.
    if (!SoundFixture::haveSox())
      QSKIP("sox is not installed (scripts/setup.sh installs it)");
    // Both sounds last 4 s at level 0.4 but differ in rate, channels and bits, so a mix of the two
    // has to convert the second.
    stereo44 = SoundFixture::make(dir.path(), QStringLiteral("stereo44.wav"), 44100, 2, 16, 4.0, 441, 0.4);
    mono22 = SoundFixture::make(dir.path(), QStringLiteral("mono22.aiff"), 22050, 1, 8, 4.0, 300, 0.4);
    QVERIFY(!stereo44.isEmpty() && !mono22.isEmpty());
    // Answers every message box with 1, so that no test waits for a user. The hook captures this
    // object and is therefore removed in cleanupTestCase().
    setMsgBoxAnswerHook([this](const MsgBoxRequest &request) {
      messages << request.text;
      return 1;
    });
  }

  void cleanupTestCase() { setMsgBoxAnswerHook(nullptr); }

  void twoTracksMixAtTheFirstTracksRate()
  {
    SoundTracksFixture f(2);
    QVERIFY(f.load(0, 0, stereo44, 0, 0));
    QVERIFY(f.load(1, 0, mono22, 0, 0));
    const TSoundTrackP mixed = f.timeLine->mixAudio(0, 30);
    QVERIFY(mixed);
    QCOMPARE(mixed->getFormat(), TSoundTrackFormat(44100, 16, 2, true));
    // 30 frames at 24 fps are 1.25 s, which makes 55125 samples.
    QCOMPARE(mixed->getSampleCount(), qint64(30 * 44100 / 24));
    // Each track alone, then the sum.
    f.track(1)->setEnabled(false);
    const TSoundTrackP first = f.timeLine->mixAudio(0, 30);
    f.track(1)->setEnabled(true);
    f.track(0)->setEnabled(false);
    const TSoundTrackP second = f.timeLine->mixAudio(0, 30);
    // A disabled first track still decides the format; the second track alone is that track's own mix.
    QVERIFY(sameSamples(second, f.track(1)->mixRange(0, 30, 24, mixed->getFormat())));
    // The three mixes are each whole 16-bit values, so the sum of two may miss the mix of both by
    // a rounding step of 1.
    for (qint64 i = 0; i < mixed->getSampleCount(); i += 97)
      for (int c = 0; c < 2; ++c)
        QVERIFY(qAbs(sampleAt(mixed, i, c) - sampleAt(first, i, c) - sampleAt(second, i, c)) <= 1);
    // The 22.05 kHz mono sound is on both channels at its level.
    double min = 0, max = 0;
    // Channel 1 is the one that the mono file does not have. The range includes its last sample,
    // hence the count minus 1.
    second->getMinMaxValue(0, second->getSampleCount() - 1, 1, min, max);
    QVERIFY2(qAbs(max - 0.4) < 0.02, qPrintable(QString::number(max)));
  }

  void volumeAndMute_data()
  {
    QTest::addColumn<double>("volume");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("half volume") << 0.5 << true;
    QTest::newRow("muted") << 1.0 << false;
  }

  void volumeAndMute()
  {
    QFETCH(double, volume);
    QFETCH(bool, enabled);
    SoundTracksFixture f(1);
    QVERIFY(f.load(0, 0, stereo44, 0, 0));
    const TSoundTrackP full = f.timeLine->mixAudio(10, 40);
    f.track(0)->setVolume(volume);
    f.track(0)->setEnabled(enabled);
    const TSoundTrackP changed = f.timeLine->mixAudio(10, 40);
    QCOMPARE(changed->getSampleCount(), full->getSampleCount());
    for (qint64 i = 0; i < full->getSampleCount(); i += 13) {
      const double expected = enabled ? sampleAt(full, i, 0) * volume : 0.0;
      // 0.5 is the most that rounding can add: a sample of 1001 at half volume should be 500.5,
      // and both 500 and 501 pass. A muted track still gives a mix of full length, filled with
      // zeros.
      QVERIFY2(qAbs(sampleAt(changed, i, 0) - expected) <= 0.5,
               qPrintable(QStringLiteral("%1: %2 for %3").arg(i).arg(sampleAt(changed, i, 0)).arg(expected)));
    }
  }

  void chunksJoinSampleForSample_data()
  {
    QTest::addColumn<int>("fps");
    // The borders of the chunks, one more than there are chunks: 3, 40, 41 gives 3-40 and 40-41.
    // The first and the last border are the whole range.
    QTest::addColumn<QList<int>>("cuts");
    QTest::newRow("0-72, 72-144 at 24 fps") << 24 << QList<int>{0, 72, 144};
    // At 44100 Hz and 24 fps a frame is 1837.5 samples long, so frame 1 begins at sample 1837 and
    // frame 2 at 3675. At 25 and 30 fps it is a whole number, 1764 or 1470.
    QTest::newRow("single frames at 24 fps") << 24 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
    QTest::newRow("odd chunks at 30 fps") << 30 << QList<int>{3, 40, 41, 77, 160};
    QTest::newRow("odd chunks at 25 fps") << 25 << QList<int>{0, 13, 50, 51, 99};
  }

  // The sample index of a frame is exact (frame x rate / fps in 64 bits): chunks mixed one after another equal
  // the whole range, with a resampled track and clips that start and are trimmed at odd frames.
  void chunksJoinSampleForSample()
  {
    QFETCH(int, fps);
    QFETCH(QList<int>, cuts);
    SoundTracksFixture f(2);
    f.storyBoard()->setFps(fps);
    // The timeline learns the new rate through this notification, and has to know it before it
    // turns frames into samples.
    TApp::instance()->getStoryBoardHandle()->notifyFPSChanged();
    QCOMPARE(f.timeLine->getFps(), fps);
    QVERIFY(f.load(0, 1, stereo44, 0, 0));
    QVERIFY(f.load(1, 0, mono22, 0, 0));
    QVERIFY(f.load(1, 50, mono22, 3, 5));
    const TSoundTrackP whole = f.timeLine->mixAudio(cuts.first(), cuts.last());
    TSoundTrackP joined = f.timeLine->mixAudio(cuts[0], cuts[1]);
    for (int i = 1; i + 1 < cuts.size(); ++i)
      joined = join(joined, f.timeLine->mixAudio(cuts[i], cuts[i + 1]));
    // Seven single frames at 24 fps are 12862 samples as one range, while seven chunks of 1837
    // would give 12859. The length alone shows chunk borders that were not computed from frame 0.
    QCOMPARE(joined->getSampleCount(), whole->getSampleCount());
    QVERIFY(sameSamples(joined, whole));
  }

  void rangesAroundClips()
  {
    SoundTracksFixture f(1);
    QVERIFY(f.load(0, 48, stereo44, 0, 0)); // heard from 2 s to 6 s
    // The range ends before the clip begins at frame 48. As the track has a clip, the result is
    // one second of silence and not a null track.
    const TSoundTrackP before = f.timeLine->mixAudio(0, 24);
    QCOMPARE(before->getSampleCount(), qint64(44100));
    // Both start at 1, so a maximum of 0 can only come from the call.
    double min = 1, max = 1;
    before->getMinMaxValue(0, before->getSampleCount() - 1, 0, min, max);
    QCOMPARE(max, 0.0);
    // Cut at the range start: the range's first sample is the sound's sample of that frame.
    const TSoundTrackP cut = f.timeLine->mixAudio(60, 70);
    TSoundTrackP file;
    QVERIFY(TSoundTrackReader::load(stereo44, file));
    // Frame 60 is 12 frames into the clip, which is sample 12 * 44100 / 24 = 22050 of the file.
    QCOMPARE(sampleAt(cut, 0, 0), sampleAt(file, 12 * 44100 / 24, 0));
    QVERIFY(!f.timeLine->mixAudio(0, 0) || f.timeLine->mixAudio(0, 0)->getSampleCount() == 0);
    f.track(0)->removeSequence(f.track(0)->getSoundSequence(0));
    QVERIFY(!f.timeLine->mixAudio(0, 24)); // no clips: no sound
  }

  void sameFileIsReadOnceAndMeasuredOnce()
  {
    SoundTracksFixture f(2);
    // A copy of its own, because the test deletes it and other tests need the shared file. Any
    // older one goes first, as QFile::copy() does not overwrite.
    const QString copy = dir.filePath(QStringLiteral("once.wav"));
    QFile::remove(copy);
    QVERIFY(QFile::copy(stereo44, copy));
    SoundSequence *a = f.load(0, 0, copy, 0, 0);
    QVERIFY(a);
    QVERIFY(f.tracks()->hasLoadedSound(copy));
    // The file is gone: only the cache can give the second clip its sound.
    QVERIFY(QFile::remove(copy));
    SoundSequence *b = f.load(1, 200, copy, 0, 0);
    QVERIFY(b);
    // Compares the pointers: both clips share one sound track object and do not just hold equal
    // samples.
    QCOMPARE(b->getSoundTrack(), a->getSoundTrack());
    // and measured once for the waveform.
    QCOMPARE(b->getWaveformSteps(), a->getWaveformSteps());
    // This query takes the bare file name, while hasLoadedSound() gets the full path.
    QCOMPARE(f.tracks()->isSoundFileUsed(QStringLiteral("once.wav")), true);
    QCOMPARE(f.tracks()->isSoundFileUsed(QStringLiteral("other.wav")), false);
    // Clearing the tracks has to forget the loaded sounds too.
    f.tracks()->clear();
    QVERIFY(!f.tracks()->hasLoadedSound(copy));
  }

  void unreadableFileAddsNothing_data()
  {
    QTest::addColumn<QByteArray>("bytes");
    // With 0 or more, that many bytes from the start of the good file are written; -1 keeps the
    // bytes of the row. 20000 bytes are a small part of 4 s of 16-bit stereo, so that file begins
    // like a sound and ends early.
    QTest::addColumn<int>("keep");
    QTest::newRow("truncated") << QByteArray() << 20000;
    QTest::newRow("not a sound") << QByteArray("just text") << -1;
  }

  void unreadableFileAddsNothing()
  {
    QFETCH(QByteArray, bytes);
    QFETCH(int, keep);
    if (keep >= 0) {
      QFile in(stereo44);
      QVERIFY(in.open(QIODevice::ReadOnly));
      bytes = in.read(keep);
    }
    const QString path = dir.filePath(QStringLiteral("broken.wav"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
    // Closed here because the object lives on to the end of the test, and the import must find all
    // the bytes in the file.
    out.close();
    SoundTracksFixture f(1);
    messages.clear();
    QString message;
    QVERIFY(!importSoundFile(f.track(0), 0, path, &message));
    messages << message;
    QCOMPARE(f.track(0)->getSoundSequenceCount(), 0);
    QCOMPARE(f.stack.count(), 0);
    QVERIFY(!f.tracks()->hasLoadedSound(path));
    // The one text is the message handed back by the import. A message box shown on the way would
    // have made it two.
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith(QStringLiteral("It is not possible to load the broken.wav file.\n")),
             qPrintable(messages[0]));
    // The first line has 48 characters with its line break, so more than 50 means that a reason
    // follows.
    QVERIFY(messages[0].size() > 50); // and why
  }

  // A preview device is touched only on the GUI thread: a mix on another thread posts the stop.
  void mixOnAnotherThreadStopsPreviewsOnTheirThread()
  {
    // Declared before the fixture and so destroyed after it, since the backends refer to it.
    RecordingSystem system;
    TSoundOutputDevice::setSystem(&system);
    SoundTracksFixture f(1);
    QVERIFY(f.load(0, 0, stereo44, 0, 0));
    f.strip(0)->scrubFrame(10);
    QVERIFY(f.strip(0)->isPlaying());
    // On the GUI thread the preview is stopped within mixAudio() itself, so the checks need no
    // event loop.
    const TSoundTrackP onGuiThread = f.timeLine->mixAudio(0, 48);
    QVERIFY(!system.stopThreads.isEmpty());
    QVERIFY(!f.strip(0)->isPlaying());
    f.strip(0)->scrubFrame(10);
    system.stopThreads.clear();
    TSoundTrackP onWorker, fromSnapshot;
    // Taken on the GUI thread, so that the worker can mix from it without asking the timeline.
    const SoundMixSnapshot snapshot = f.tracks()->getMixSnapshot(24);
    QThread *worker = QThread::create([&] {
      onWorker = f.timeLine->mixAudio(0, 48);
      fromSnapshot = SoundMix::mix(snapshot, 0, 48);
    });
    worker->start();
    worker->wait();
    delete worker;
    // wait() has blocked this thread without running events, so a posted stop is still pending. An
    // entry here would be a stop made by the worker itself.
    QVERIFY(system.stopThreads.isEmpty());
    // Runs the event loop while it waits, which lets the posted stop happen.
    QTRY_VERIFY(!f.strip(0)->isPlaying());
    QVERIFY(!system.stopThreads.isEmpty());
    for (QThread *thread : std::as_const(system.stopThreads))
      QCOMPARE(thread, QThread::currentThread());
    QVERIFY(!f.strip(0)->isPlaying());
    QVERIFY(sameSamples(onWorker, onGuiThread));
    QVERIFY(sameSamples(fromSnapshot, onGuiThread));
    // The system is a local variable, so the device must not keep its address beyond this test.
    TSoundOutputDevice::setSystem(nullptr);
  }

  void withoutSoundDeviceNothingPlays()
  {
    // With no system set, installed() speaks for the machine itself, so the test runs only where
    // there is no sound device.
    TSoundOutputDevice::setSystem(nullptr);
    if (TSoundOutputDevice::installed())
      QSKIP("this machine has a sound output device");
    SoundTracksFixture f(1);
    QVERIFY(f.load(0, 0, stereo44, 0, 0));
    f.strip(0)->scrubFrame(5);
    QVERIFY(!f.strip(0)->isPlaying());
    f.strip(0)->stopSound();
  }
};

QTEST_MAIN(TestSoundMix)
#include "tst_soundmix.moc"
