#include "soundsequence.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
// The step levels take at most a quarter of the bytes of the sound they stand for.
constexpr qint64 kLevelsPerSoundShare = 4;
}

bool SoundSequence::loadSound(const QString &path, QString *error, bool *tooLarge)
{
  TSoundTrackP loaded;
  if (!TSoundTrackReader::load(TFilePath(path), loaded, error, tooLarge))
    return false;
  track = loaded;
  durationSeconds = track->getDuration();
  filePath = path;
  return true;
}

std::shared_ptr<const WaveformSteps> WaveformSteps::measure(const TSoundTrackP &track, int samplesPerStep)
{
  auto steps = std::make_shared<WaveformSteps>();
  steps->track = track;
  steps->samplesPerStep = samplesPerStep;
  const qint64 count = track ? track->getSampleCount() : 0;
  if (count == 0)
    return steps;
  // Kept only while they stay small beside the sound: steps of a few samples (a very slow sample rate, as a
  // damaged file may claim) are read from the samples at each repaint instead, as is a table there is no memory
  // for; without a step length there are no steps.
  const qint64 n = samplesPerStep > 0 ? count / samplesPerStep + (count % samplesPerStep ? 1 : 0) : 0;
  bool kept = n > 0 && n * 2 * qint64(sizeof(double)) * kLevelsPerSoundShare <= count * track->getSampleSize();
  if (kept) {
    try {
      steps->levels.resize(size_t(n) * 2);
    } catch (const std::bad_alloc &) {
      kept = false;
    }
  }
  if (!kept) {
    track->getMinMaxValue(0, count - 1, 0, steps->low, steps->high);
    return steps;
  }
  steps->measured = true;
  for (qint64 i = 0; i < n; ++i)
    track->getMinMaxValue(i * samplesPerStep, (i + 1) * samplesPerStep - 1, 0, steps->levels[size_t(i) * 2],
                          steps->levels[size_t(i) * 2 + 1]);
  // The same comparisons as over the whole sound at once, in the same order, so the same levels win.
  steps->low = steps->levels[0];
  steps->high = steps->levels[1];
  for (qint64 i = 1; i < n; ++i) {
    steps->low = std::min(steps->low, steps->levels[size_t(i) * 2]);
    steps->high = std::max(steps->high, steps->levels[size_t(i) * 2 + 1]);
  }
  return steps;
}

void SoundSequence::computeWaveform()
{
  if (!track) {
    samplesPerFrame = 0;
    soundFrameCount = 0;
    return;
  }
  // No frame rate, or a sound slower than the frame rate, leaves no samples per frame: nothing to divide by.
  const int fps = frameRate;
  samplesPerFrame = fps > 0 ? track->getSampleRate() / fps : 0;
  samplesPerStep = samplesPerFrame / 10;
  const qint64 count = track->getSampleCount();
  if (count == 0)
    return;
  soundFrameCount = samplesPerFrame > 0 ? int(count / samplesPerFrame + (count % samplesPerFrame ? 1 : 0)) : 0;
  if (!steps || steps->track != track || steps->samplesPerStep != samplesPerStep)
    steps = WaveformSteps::measure(track, samplesPerStep);
  maxLevel = std::max(std::abs(steps->low), std::abs(steps->high));
  if (maxLevel > 0)
    waveformScale = 12.0 / maxLevel;
}

void SoundSequence::computeWaveforms(const QList<SoundSequence *> &clips)
{
  QHash<const TSoundTrack *, std::shared_ptr<const WaveformSteps>> measured;
  for (SoundSequence *clip : clips) {
    if (!clip)
      continue;
    const TSoundTrack *sound = clip->track.getPointer();
    if (const auto found = measured.constFind(sound); found != measured.constEnd())
      clip->steps = *found;
    clip->computeWaveform();
    if (clip->steps && clip->steps->track == clip->track)
      measured.insert(sound, clip->steps);
  }
}

double SoundSequence::getWaveformRange(int step, double out[2]) const
{
  if (maxLevel <= 0 || !track)
    return 0.0;
  double min = 0, max = 0;
  if (!steps || steps->track != track || steps->samplesPerStep != samplesPerStep || !steps->measured) {
    track->getMinMaxValue(qint64(step) * samplesPerStep, qint64(samplesPerStep) * (step + 1) - 1, 0, min, max);
  } else if (step >= 0 && step < steps->count()) {
    // A step outside the sound holds no sample: level 0.
    min = steps->levels[size_t(step) * 2];
    max = steps->levels[size_t(step) * 2 + 1];
  }
  out[0] = min * waveformScale;
  out[1] = max * waveformScale;
  return out[0];
}

QString SoundSequence::getFileName() const
{
  return QFileInfo(filePath).fileName();
}

int SoundSequence::getLengthAt(int fps) const
{
  // Without its sound a clip keeps its trims and shows one second (one frame without a frame rate).
  if (missing)
    return startOffset + endOffset + qMax(1, fps);
  // Measured in doubles, so that a sound of absurd length (a damaged rate) cannot overflow the count.
  const double frames = fps > 0 ? fps * durationSeconds : durationSeconds;
  return frames >= frameLimit ? frameLimit : frames > 0 ? int(frames) : 0;
}

void SoundSequence::setStartFrame(int frame)
{
  startFrame = std::clamp(frame, -frameLimit, frameLimit);
}

void SoundSequence::setStartOffset(int s)
{
  if (s >= 0 && s <= getLength() - endOffset - 1)
    startOffset = s;
}

void SoundSequence::setEndOffset(int e)
{
  if (e >= 0 && getLength() - e >= startOffset + 1)
    endOffset = e;
}

void SoundSequence::setOffsets(int s, int e)
{
  const int length = getLength();
  if (s < 0 || s > length - e - 1)
    return;
  startOffset = s;
  if (e >= 0 && length - e >= s + 1)
    endOffset = e;
}

void SoundSequence::fitOffsetsAt(int fps)
{
  const int length = getLengthAt(fps);
  startOffset = std::clamp(startOffset, 0, std::max(0, length - 1));
  endOffset = std::clamp(endOffset, 0, std::max(0, length - 1 - startOffset));
}

SoundSequence *SoundSequence::clone() const
{
  auto *copy = new SoundSequence(0, 0);
  copy->track = track;
  copy->startFrame = startFrame;
  copy->frameRate = frameRate;
  copy->durationSeconds = durationSeconds;
  copy->filePath = filePath;
  copy->samplesPerFrame = samplesPerFrame;
  copy->soundFrameCount = soundFrameCount;
  copy->steps = steps;
  copy->missing = missing;
  if (missing) {
    // A clip without its sound has no limits to check its trims against.
    copy->startOffset = startOffset;
    copy->endOffset = endOffset;
  } else {
    copy->setStartOffset(startOffset);
    copy->setEndOffset(endOffset);
  }
  return copy;
}
