#pragma once

#include <QString>

class SoundSequence;

// One audio track of the timeline as the storyboard file sees it. The timeline lives above the file code and
// implements this; the file reads a track's settings and clips and asks it to load the clips it reads.
class AudioTrack
{
public:
  virtual ~AudioTrack() = default;

  virtual QString getName() const = 0;
  // Whether the track's widget is shown.
  virtual bool isVisible() const = 0;
  virtual bool isEnabled() const = 0;
  virtual double getVolume() const = 0;
  virtual int getSoundSequenceCount() const = 0;
  virtual SoundSequence *getSoundSequence(int index) const = 0;
  // Loads a sound and places it as a clip; reports a sound that cannot be loaded and then drops the clip
  // (returns null).
  virtual SoundSequence *loadSound(int startFrame, const QString &path, int startOffset, int endOffset) = 0;
  // Places a clip that a document names: its sound when that can be read, else a silent clip that keeps the
  // path, start and trims (SoundSequence::isMissing). Reports nothing: the file's reader tells the user once
  // about every missing file.
  virtual SoundSequence *loadDocumentSound(int startFrame, const QString &path, int startOffset, int endOffset) = 0;
};

// The timeline's audio tracks, installed by the timeline with setInstance(); without one (no timeline, tests
// that do not need sound) the file writes no tracks and drops the ones it reads.
class AudioTrackStore
{
public:
  virtual ~AudioTrackStore() = default;

  static AudioTrackStore *instance();
  // The caller keeps ownership; null uninstalls.
  static void setInstance(AudioTrackStore *store);

  virtual int getAudioTrackCount() const = 0;
  virtual AudioTrack *getAudioTrack(int index) const = 0;
  // A new track after the last audio track.
  virtual AudioTrack *addAudioStrip(const QString &name, bool visible, bool enabled, double volume) = 0;
  // Removes a track made by addAudioStrip, with its clips.
  virtual void removeAudioTrack(AudioTrack *track) = 0;
  // The timeline's horizontal scale factor, stored with the document.
  virtual double getScaleFactor() const = 0;
  virtual void setScaleFactor(double factor) = 0;
};
