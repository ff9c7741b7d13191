#pragma once

#include "tsmartobject.h"
#include "tsound.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

// The lowest and highest level of channel 0 in every waveform step of one sound, measured once for a step length
// and never changed afterwards.
struct WaveformSteps
{
  TSoundTrackP track;
  int samplesPerStep = 0;
  // Step i's lowest level at 2i, its highest at 2i + 1; the last step may hold fewer samples. Left empty, with
  // measured false, when it would take more than a quarter of the memory of the samples it stands for (steps of
  // a few samples).
  std::vector<double> levels;
  bool measured = false;
  // Over the whole sound.
  double low = 0.0;
  double high = 0.0;

  int count() const { return int(levels.size() / 2); }
  // Reads the levels of a sound with steps of samplesPerStep samples (none for 0, then only low and high).
  static std::shared_ptr<const WaveformSteps> measure(const TSoundTrackP &track, int samplesPerStep);
};

// One sound clip on an audio track: a loaded sound shared with the clip's copies, the storyboard frame at which
// the sound's first frame lies, the frames trimmed off its start and its end, and the statistics its waveform
// is drawn from. The clip is heard from its visible start (start frame + start trim) up to, not including, its
// visible end (start frame + length - end trim); at least one frame of it always remains.
class SoundSequence : public TSmartObject
{
public:
  SoundSequence(int startOffset, int endOffset) : startOffset(startOffset), endOffset(endOffset) {}

  // The frame rate that the clip's length, trims and waveform steps are measured in: that of the sound tracks the
  // clip is on (their storyboard's), which they give it; 0 for a clip never on a track, whose length counts whole
  // seconds. A copy keeps its original's. Call computeWaveform after changing it.
  int getFrameRate() const { return frameRate; }
  void setFrameRate(int fps) { frameRate = fps; }

  // Reads the sound file. False, with the clip unchanged, when it cannot be read; error then says why and
  // tooLarge tells a sound too large to hold from a damaged file.
  bool loadSound(const QString &path, QString *error = nullptr, bool *tooLarge = nullptr);
  // The waveform statistics and the levels of every waveform step for the current frame rate; called after
  // loading, copying and splitting. Levels measured with the same step length from the same sound are kept (a
  // copy shares its original's).
  void computeWaveform();
  // computeWaveform for every clip, measuring each sound the clips share once.
  static void computeWaveforms(const QList<SoundSequence *> &clips);
  // The lowest and highest level of the waveform step (a tenth of a frame), scaled so that the sound's peak is
  // 12, as computeWaveform measured it; returns out[0]. 0 and out unchanged while the statistics say the sound is
  // silent.
  double getWaveformRange(int step, double out[2]) const;
  // The step levels measured by computeWaveform; null before.
  const WaveformSteps *getWaveformSteps() const { return steps.get(); }

  // A clip whose sound file could not be read when its document was opened: it stays on its track, silent and
  // one second long past its trims, naming the file, so that a save keeps it and the next open plays it again
  // once the file is back.
  bool isMissing() const { return missing; }
  void setMissing(bool on) { missing = on; }

  QString getFilePath() const { return filePath; }
  void setFilePath(const QString &path) { filePath = path; }
  // The file-name part of the sound's path.
  QString getFileName() const;
  TSoundTrackP getSoundTrack() const { return track; }
  void setSoundTrack(const TSoundTrackP &sound) { track = sound; }

  // The frames within which a clip's start frame, trims and length are kept: far beyond any film, and small
  // enough that the sums of a clip's frames, even in the tenths of a frame the timeline draws in, fit an int.
  static constexpr int frameLimit = 50000000;

  int getStartFrame() const { return startFrame; }
  // Kept within -frameLimit .. frameLimit.
  void setStartFrame(int frame);
  int getStartOffset() const { return startOffset; }
  int getEndOffset() const { return endOffset; }
  // Trims outside their limits (negative, or leaving less than one frame) are ignored.
  void setStartOffset(int s);
  void setEndOffset(int e);
  void setOffsets(int s, int e);
  // Brings the trims within their limits at a frame rate: none negative, and at least one frame heard when the
  // sound is a frame long.
  void fitOffsetsAt(int fps);

  // The sound's length in frames, truncated, at most frameLimit.
  int getLength() const { return getLengthAt(getFrameRate()); }
  // The same at a frame rate (0: whole seconds).
  int getLengthAt(int fps) const;
  int getVisibleStart() const { return startFrame + startOffset; }
  int getVisibleEnd() const { return startFrame + getLength() - endOffset; }
  // The distance of a frame from the visible start, and from the frame to the visible end.
  int getSoundFrame(int frame) const { return frame - startFrame - startOffset; }
  int getFramesToEnd(int frame) const { return startFrame + getLength() - endOffset - frame; }

  int getSamplesPerFrame() const { return samplesPerFrame; }
  int getSoundFrameCount() const { return soundFrameCount; }
  int getSamplesPerStep() const { return samplesPerStep; }
  double getMaxLevel() const { return maxLevel; }
  double getWaveformScale() const { return waveformScale; }

  // A new clip sharing the sound and its measured step levels, with the start frame and the trims (within their
  // limits); its waveform is empty until computeWaveform.
  SoundSequence *clone() const;

  double durationSeconds = 0.0;

private:
  TSoundTrackP track;
  int samplesPerFrame = 0;
  int soundFrameCount = 0;
  QString filePath;
  int startOffset = 0;
  int endOffset = 0;
  int startFrame = 0;
  int frameRate = 0;
  double maxLevel = 0.0;
  int samplesPerStep = 0;
  double waveformScale = 0.0;
  std::shared_ptr<const WaveformSteps> steps;
  bool missing = false;
};
