/*
 * Checks sound clips: their length in frames, the trims that must leave one frame heard, the
 * limits on frames, the waveform levels, copying and loading. Most tracks are generated in memory
 * by sound or noise and wrapped by clipOf, which sets frame rate and duration before the trims
 * because the trims are checked against the length these give. Waveform levels are filled in by
 * computeWaveform, which a test calls before reading them through waveformOf or getWaveformRange.
 */
#include "soundfixture.h"
#include "soundsequence.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// A silent sound of n samples with one sample at a level, for clips of exact lengths.
TSoundTrackP sound(int rate, qint64 n, qint64 peakAt = -1, int16_t peak = 0)
{
  TSoundTrackP track = TSoundTrack::create(TSoundTrackFormat(rate, 16, 1, true), n);
  // peakAt counts samples, not bytes, and must be below n; -1 leaves the sound silent.
  if (peakAt >= 0)
    reinterpret_cast<int16_t *>(track->rawData())[peakAt] = peak;
  return track;
}

// A clip of a sound, measured at a frame rate.
TSmartPointerT<SoundSequence> clipOf(const TSoundTrackP &track, int fps, int startOffset = 0, int endOffset = 0)
{
  TSmartPointerT<SoundSequence> clip(new SoundSequence(0, 0));
  clip->setFrameRate(fps);
  clip->setSoundTrack(track);
  // The length in frames is worked out from this field, so it has to be set before the trims; a
  // missing track gives 0.
  clip->durationSeconds = track ? track->getDuration() : 0.0;
  clip->setOffsets(startOffset, endOffset);
  return clip;
}

// A sound of n samples in a format whose every sample is a different pseudo-random level.
TSoundTrackP noise(const TSoundTrackFormat &format, qint64 n)
{
  TSoundTrackP track = TSoundTrack::create(format, n);
  // The fixed seed makes the same bytes on every run; taking bits 16 to 23 avoids the low bits,
  // which repeat quickly in such a generator.
  quint32 seed = 12345;
  uint8_t *bytes = track->rawData();
  for (qint64 i = 0; i < n * track->getSampleSize(); ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes[i] = uint8_t(seed >> 16);
  }
  // Random bytes read as float could be huge or not a number, so float levels are written over
  // them. They run from -1 to 1: sample 0 gives (0 - 1000) / 1000 = -1, sample 1 gives (1916 -
  // 1000) / 1000 = 0.916.
  if (format.bitsPerSample == 32) {
    auto *values = reinterpret_cast<float *>(track->rawData());
    for (qint64 i = 0; i < n * format.channelCount; ++i)
      values[i] = float(int(i * 7919 % 2001) - 1000) / 1000.0f;
  }
  return track;
}

// The waveform of every step from one before the sound to two after it, levels as the strip draws them.
QList<double> waveformOf(const SoundSequence &clip)
{
  QList<double> levels;
  // 44177 samples in steps of 183 give 241 whole steps, so this runs to 243, past the short step
  // 241. Without a step length it stops at 3, which avoids a division by 0.
  const int steps =
      clip.getSamplesPerStep() > 0 ? int(clip.getSoundTrack()->getSampleCount() / clip.getSamplesPerStep()) + 2 : 3;
  for (int step = -1; step <= steps; ++step) {
    double out[2] = {-99, -99};
    clip.getWaveformRange(step, out);
    levels << out[0] << out[1];
  }
  return levels;
}
}

// Sound clips: their length in frames, trims, visible span, waveform statistics and copies.
class TestSoundSequence : public QObject
{
  Q_OBJECT

private slots:
  void lengthFollowsTheFrameRate()
  {
    TSmartPointerT<SoundSequence> clip = clipOf(sound(44100, 44100 * 5 / 2), 24);
    QCOMPARE(clip->getLength(), 60);
    clip->setFrameRate(0);
    QCOMPARE(clip->getLength(), 2); // whole seconds without a frame rate
  }

  void trimsKeepOneFrame_data()
  {
    QTest::addColumn<int>("startBefore");
    QTest::addColumn<int>("endBefore");
    QTest::addColumn<QString>("setter");
    QTest::addColumn<int>("s");
    QTest::addColumn<int>("e");
    QTest::addColumn<int>("startAfter");
    QTest::addColumn<int>("endAfter");
    // A 60-frame clip (2.5 s at 24 fps).
    QTest::newRow("start 59 accepted") << 0 << 0 << "start" << 59 << 0 << 59 << 0;
    // A trim of 60 would leave none of the 60 frames; a refused value changes nothing.
    QTest::newRow("start 60 refused") << 0 << 0 << "start" << 60 << 0 << 0 << 0;
    QTest::newRow("negative start refused") << 3 << 0 << "start" << -1 << 0 << 3 << 0;
    QTest::newRow("end 1 refused after start 59") << 59 << 0 << "end" << 0 << 1 << 59 << 0;
    QTest::newRow("end 0 accepted after start 59") << 59 << 0 << "end" << 0 << 0 << 59 << 0;
    // The end goes from 5 to 0 here, which tells an accepted 0 from a refused one; the row above
    // looks the same either way.
    QTest::newRow("end 0 accepted after start 54") << 54 << 5 << "end" << 0 << 0 << 54 << 0;
    // 10 + 55 = 65 is over the length, so both are refused; 10 + 49 = 59 in the next row leaves
    // the one frame needed.
    QTest::newRow("both: (10, 55) sets neither") << 0 << 0 << "both" << 10 << 55 << 0 << 0;
    QTest::newRow("both: (10, 49) sets both") << 0 << 0 << "both" << 10 << 49 << 10 << 49;
    // A negative value is refused on its own and does not hold back the other.
    QTest::newRow("both: (10, -1) sets the start only") << 0 << 0 << "both" << 10 << -1 << 10 << 0;
  }

  void trimsKeepOneFrame()
  {
    QFETCH(int, startBefore);
    QFETCH(int, endBefore);
    QFETCH(QString, setter);
    QFETCH(int, s);
    QFETCH(int, e);
    QFETCH(int, startAfter);
    QFETCH(int, endAfter);
    TSmartPointerT<SoundSequence> clip = clipOf(sound(44100, 44100 * 5 / 2), 24, startBefore, endBefore);
    QCOMPARE(clip->getStartOffset(), startBefore);
    QCOMPARE(clip->getEndOffset(), endBefore);
    if (setter == QLatin1String("start"))
      clip->setStartOffset(s);
    else if (setter == QLatin1String("end"))
      clip->setEndOffset(e);
    else
      clip->setOffsets(s, e);
    QCOMPARE(clip->getStartOffset(), startAfter);
    QCOMPARE(clip->getEndOffset(), endAfter);
  }

  // A clip's start frame and length stay within the frames a clip can hold, so that its visible span, even in
  // tenths of a frame, never overflows.
  void framesStayWithinTheLimit_data()
  {
    QTest::addColumn<int>("startFrame");
    QTest::addColumn<int>("kept");
    QTest::newRow("inside") << -120 << -120;
    QTest::newRow("highest int") << std::numeric_limits<int>::max() << SoundSequence::frameLimit;
    QTest::newRow("lowest int") << std::numeric_limits<int>::min() << -SoundSequence::frameLimit;
  }

  void framesStayWithinTheLimit()
  {
    QFETCH(int, startFrame);
    QFETCH(int, kept);
    // A sound of 2^31 samples at one sample a second would be over two billion frames long.
    TSmartPointerT<SoundSequence> clip(new SoundSequence(0, 0));
    clip->setFrameRate(24);
    // At 24 fps this comes to 51539607552 frames, far beyond an int, so the length must come out
    // as the limit.
    clip->durationSeconds = 2147483648.0;
    clip->setStartFrame(startFrame);
    QCOMPARE(clip->getStartFrame(), kept);
    QCOMPARE(clip->getLength(), SoundSequence::frameLimit);
    // With start and length both at the limit the end is twice the limit, and ten times that must
    // still fit an int. The qint64 keeps the check itself from overflowing.
    QVERIFY(qint64(clip->getVisibleEnd()) * 10 <= std::numeric_limits<int>::max());
  }

  // Trims read from a file are brought within their limits at the file's frame rate: none negative, and one frame
  // heard at least.
  void trimsFitAtAFrameRate_data()
  {
    QTest::addColumn<int>("startOffset");
    QTest::addColumn<int>("endOffset");
    QTest::addColumn<int>("fittedStart");
    QTest::addColumn<int>("fittedEnd");
    // 2.5 seconds: 75 frames at 30 frames a second.
    QTest::newRow("within") << 5 << 10 << 5 << 10;
    QTest::newRow("negative") << -5 << -1 << 0 << 0;
    QTest::newRow("start beyond the end") << 90 << 0 << 74 << 0;
    // The start keeps its 50 and the end gets what is left after one heard frame, 75 - 50 - 1 =
    // 24.
    QTest::newRow("both too long") << 50 << 50 << 50 << 24;
  }

  void trimsFitAtAFrameRate()
  {
    QFETCH(int, startOffset);
    QFETCH(int, endOffset);
    QFETCH(int, fittedStart);
    QFETCH(int, fittedEnd);
    TSmartPointerT<SoundSequence> clip(new SoundSequence(startOffset, endOffset));
    // The clip's own rate differs from the 30 it is fitted at: 60 frames against 75. A start of 74
    // can only come from the rate passed in.
    clip->setFrameRate(24);
    clip->durationSeconds = 2.5;
    clip->fitOffsetsAt(30);
    QCOMPARE(clip->getStartOffset(), fittedStart);
    QCOMPARE(clip->getEndOffset(), fittedEnd);
    QCOMPARE(clip->getLengthAt(30), 75);
  }

  void visibleSpan()
  {
    TSmartPointerT<SoundSequence> clip = clipOf(sound(44100, 44100 * 5 / 2), 24, 5, 10);
    clip->setStartFrame(100);
    QCOMPARE(clip->getVisibleStart(), 105);
    // The clip covers frames 100 to 159; less 10 at the end, the first frame no longer heard is
    // 150. Frame 149 is therefore the last, with one frame to go.
    QCOMPARE(clip->getVisibleEnd(), 150);
    QCOMPARE(clip->getSoundFrame(105), 0);
    QCOMPARE(clip->getFramesToEnd(149), 1);
  }

  void waveformStatistics_data()
  {
    QTest::addColumn<int>("fps");
    QTest::addColumn<int>("rate");
    QTest::addColumn<qint64>("samples");
    QTest::addColumn<int>("samplesPerFrame");
    QTest::addColumn<int>("samplesPerStep");
    QTest::addColumn<int>("frames");
    // 44100 / 24 = 1837.5 is cut to 1837 and a tenth of that to 183. The frame count rounds up:
    // 44100 / 1837 is just over 24, so 25.
    QTest::newRow("44.1 kHz at 24 fps") << 24 << 44100 << qint64(44100) << 1837 << 183 << 25;
    QTest::newRow("48 kHz at 25 fps, whole frames") << 25 << 48000 << qint64(48000) << 1920 << 192 << 25;
    QTest::newRow("no frame rate") << 0 << 44100 << qint64(44100) << 0 << 0 << 0;
    // 20 samples a second over 30 frames is less than one whole sample a frame, so the lengths and
    // the count are 0.
    QTest::newRow("a rate below the frame rate") << 30 << 20 << qint64(100) << 0 << 0 << 0;
  }

  // The waveform never divides by a frame rate or a samples-per-frame of 0.
  void waveformStatistics()
  {
    QFETCH(int, fps);
    QFETCH(int, rate);
    QFETCH(qint64, samples);
    QFETCH(int, samplesPerFrame);
    QFETCH(int, samplesPerStep);
    QFETCH(int, frames);
    TSmartPointerT<SoundSequence> clip = clipOf(sound(rate, samples, samples / 2, -16384), fps);
    clip->computeWaveform();
    QCOMPARE(clip->getSamplesPerFrame(), samplesPerFrame);
    QCOMPARE(clip->getSamplesPerStep(), samplesPerStep);
    QCOMPARE(clip->getSoundFrameCount(), frames);
    // -16384 is half of full scale, 32768, hence 0.5, and the scale of 12 / 0.5 = 24 stretches the
    // peak to 12. Neither depends on the frame rate, so the rows without steps check them too.
    QCOMPARE(clip->getMaxLevel(), 0.5);
    QCOMPARE(clip->getWaveformScale(), 24.0);
    if (samplesPerStep == 0)
      return;
    // The step holding the peak reaches -12; the others are flat.
    double out[2] = {1, 1};
    const int peakStep = int(samples / 2 / samplesPerStep);
    QCOMPARE(clip->getWaveformRange(peakStep, out), -12.0);
    QCOMPARE(out[1], 0.0);
    QCOMPARE(clip->getWaveformRange(0, out), 0.0);
    QCOMPARE(out[0], 0.0);
  }

  void waveformStepsAreReadOnceFromTheSamples_data()
  {
    QTest::addColumn<int>("fps");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("isSigned");
    QTest::addColumn<qint64>("samples");
    QTest::addColumn<bool>("measured");
    QTest::newRow("16 bits, a short last step") << 24 << 44100 << 16 << 1 << true << qint64(44100 + 77) << true;
    QTest::newRow("unsigned bytes, whole steps") << 25 << 48000 << 8 << 1 << false << qint64(48000) << true;
    QTest::newRow("signed bytes") << 30 << 22050 << 8 << 1 << true << qint64(10000) << true;
    QTest::newRow("24 bits, stereo reads the left") << 24 << 48000 << 24 << 2 << true << qint64(30001) << true;
    QTest::newRow("float") << 24 << 44100 << 32 << 1 << true << qint64(20000) << true;
    QTest::newRow("steps of one sample are not kept") << 24 << 240 << 16 << 1 << true << qint64(1000) << false;
    // Levels of 16 bytes a step for 32 bytes of samples: half the sound again is too much to keep.
    QTest::newRow("steps of a few samples are not kept") << 24 << 3840 << 16 << 1 << true << qint64(5000) << false;
    // 200 / 30 gives 6 samples a frame, and a tenth of 6 is cut to 0.
    QTest::newRow("no step length") << 30 << 200 << 16 << 1 << true << qint64(1000) << false;
  }

  // The levels drawn for every step are those of the samples, measured when the waveform is computed: what
  // the samples hold afterwards does not change them.
  void waveformStepsAreReadOnceFromTheSamples()
  {
    QFETCH(int, fps);
    QFETCH(int, rate);
    QFETCH(int, bits);
    QFETCH(int, channels);
    QFETCH(bool, isSigned);
    QFETCH(qint64, samples);
    QFETCH(bool, measured);
    TSoundTrackP track = noise(TSoundTrackFormat(rate, bits, channels, isSigned), samples);
    TSmartPointerT<SoundSequence> clip = clipOf(track, fps);
    clip->computeWaveform();
    double low = 0, high = 0;
    track->getMinMaxValue(0, samples - 1, 0, low, high);
    QCOMPARE(clip->getMaxLevel(), std::max(std::abs(low), std::abs(high)));
    QVERIFY(clip->getMaxLevel() > 0);
    const double scale = 12.0 / clip->getMaxLevel();
    const int length = clip->getSamplesPerStep();
    QList<double> fromSamples;
    for (int step = -1; step <= (length > 0 ? int(samples / length) + 2 : 3); ++step) {
      track->getMinMaxValue(qint64(step) * length, qint64(length) * (step + 1) - 1, 0, low, high);
      fromSamples << low * scale << high * scale;
    }
    QCOMPARE(waveformOf(*clip), fromSamples);
    QVERIFY(clip->getWaveformSteps());
    QCOMPARE(clip->getWaveformSteps()->measured, measured);
    // Levels that were not kept are read from the samples when asked for, so overwriting the
    // samples would change them.
    if (!measured)
      return;
    // Overwrites the sound with silence, which is 0 for signed samples and float, and 128 for
    // unsigned bytes.
    std::fill(track->rawData(), track->rawData() + samples * track->getSampleSize(), uint8_t(isSigned ? 0 : 128));
    QCOMPARE(waveformOf(*clip), fromSamples);
  }

  void silentOrMissingSoundHasNoWaveform()
  {
    TSmartPointerT<SoundSequence> silent = clipOf(sound(44100, 1000), 24);
    silent->computeWaveform();
    double out[2] = {7, 7};
    // With a top level of 0 there is no scale to apply; the call returns 0 and leaves the output
    // as it was.
    QCOMPARE(silent->getWaveformRange(0, out), 0.0);
    QCOMPARE(out[0], 7.0);
    TSmartPointerT<SoundSequence> none = clipOf(TSoundTrackP(), 24);
    none->computeWaveform();
    QCOMPARE(none->getSamplesPerFrame(), 0);
    QCOMPARE(none->getSoundFrameCount(), 0);
    QCOMPARE(none->getLength(), 0);
  }

  void copySharesTheSoundWithoutItsWaveform()
  {
    TSmartPointerT<SoundSequence> clip = clipOf(sound(44100, 44100 * 5 / 2, 10, 1000), 24, 5, 10);
    clip->setStartFrame(100);
    clip->setFilePath(QStringLiteral("/sounds/line.wav"));
    clip->computeWaveform();
    TSmartPointerT<SoundSequence> copy(clip->clone());
    QCOMPARE(copy->getSoundTrack(), clip->getSoundTrack());
    QCOMPARE(copy->getStartFrame(), 100);
    QCOMPARE(copy->getStartOffset(), 5);
    QCOMPARE(copy->getEndOffset(), 10);
    QCOMPARE(copy->getFileName(), QStringLiteral("line.wav"));
    QCOMPARE(copy->getFrameRate(), 24);
    // The copy knows its samples per frame at once, but its top level stays 0 until it computes a
    // waveform of its own.
    QCOMPARE(copy->getSamplesPerFrame(), 1837);
    QCOMPARE(copy->getMaxLevel(), 0.0);
    copy->computeWaveform();
    QCOMPARE(copy->getMaxLevel(), clip->getMaxLevel());
  }

  void loadsAFileOrLeavesTheClipUnchanged()
  {
    QTemporaryDir dir;
    MAKE_SOUND(path, dir.path(), QStringLiteral("tone.aiff"), 22050, 1, 16, 2.5);
    TSmartPointerT<SoundSequence> clip(new SoundSequence(0, 0));
    clip->setFrameRate(24);
    QVERIFY(clip->loadSound(path));
    QCOMPARE(clip->getFilePath(), path);
    QCOMPARE(clip->durationSeconds, 2.5);
    QCOMPARE(clip->getLength(), 60);
    TSmartPointerT<SoundSequence> other(new SoundSequence(0, 0));
    QString error;
    // A failed load fills the error text and leaves the track and the path empty.
    QVERIFY(!other->loadSound(dir.filePath(QStringLiteral("missing.wav")), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!other->getSoundTrack());
    QCOMPARE(other->getFilePath(), QString());
  }
};

QTEST_GUILESS_MAIN(TestSoundSequence)
#include "tst_soundsequence.moc"
