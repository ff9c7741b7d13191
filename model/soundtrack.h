#pragma once

#include "soundmix.h"
#include "soundsequence.h"
#include "tsmartobject.h"
#include "tsound.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class SoundTrackList;

using SoundPointer = TSmartPointerT<SoundSequence>;

// One sound track of the storyboard: its clips in order of their visible start, its name, volume, enabled flag
// and whether its strip is shown. Clips on one track never overlap; the sound commands keep it so. A track in a
// list announces every change through the list's trackChanged signal; a track taken out of its list (held by an
// undo step) announces nothing.
class SoundTrack : public TSmartObject
{
public:
  explicit SoundTrack(const QString &name = QString(), bool visible = true, bool enabled = true, double volume = 1.0);
  ~SoundTrack() override;

  // The name of a track made without one: "Audio" and its place counted from 1.
  static QString defaultName(int index);

  SoundTrack(const SoundTrack &) = delete;
  SoundTrack &operator=(const SoundTrack &) = delete;

  QString getName() const { return m_name; }
  void setName(const QString &name);
  bool isVisible() const { return m_visible; }
  void setVisible(bool visible);
  bool isEnabled() const { return m_enabled; }
  void setEnabled(bool enabled);
  double getVolume() const { return m_volume; }
  // Kept within the mixer's range, as boundedVolume gives it.
  void setVolume(double volume);
  // The volumes the mixer takes: silent to full.
  static constexpr double minVolume = 0.0;
  static constexpr double maxVolume = 1.0;
  // The volume brought within that range; a value that is no number is full volume.
  static double boundedVolume(double volume);

  int getSoundSequenceCount() const { return int(m_clips.size()); }
  SoundSequence *getSoundSequence(int index) const;
  int indexOfSequence(const SoundSequence *clip) const;
  // The first clip whose visible part holds the frame; null when none.
  SoundSequence *sequenceAt(int frame) const;
  // The first clip other than the given one whose visible part holds the frame.
  SoundSequence *sequenceAtOtherThan(int frame, const SoundSequence *other) const;
  // Every clip that ends within (from, to], starts within [from, to] or covers [from, to].
  QList<SoundSequence *> sequencesInRange(int from, int to) const;
  // Inserts the clip at index with a reference, then orders the clips by visible start. In a list, the clip is
  // measured at the list's frame rate from then on.
  void insertSequence(int index, SoundSequence *clip);
  // Removes the clip and drops its reference; nothing when it is not here.
  void removeSequence(SoundSequence *clip);
  // Orders the clips by visible start again after a clip moved or was trimmed, and announces the change.
  void sortSequences();
  bool hasClipOfFile(const QString &fileName) const;

  // What the mix reads of this track: volume, enabled flag and the clips' places with their shared sounds.
  SoundMixTrack getMixTrack() const;
  // This track alone over the frames from .. to (excluded) in a format, at volume 1; silent when disabled.
  TSoundTrackP mixRange(int from, int to, int fps, const TSoundTrackFormat &format) const;

  // The list the track is in; null while it is out of every list.
  SoundTrackList *getList() const { return m_list; }

private:
  friend class SoundTrackList;
  void changed();

  QString m_name;
  bool m_visible = true;
  bool m_enabled = true;
  double m_volume = 1.0;
  QList<SoundPointer> m_clips;
  SoundTrackList *m_list = nullptr;
};

using SoundTrackP = TSmartPointerT<SoundTrack>;

// The storyboard's sound tracks in order, with the sound files they have loaded (a file is read once and shared
// by its clips). The views follow the tracks through its signals; only the sound commands and the storyboard
// file change them.
class SoundTrackList : public QObject
{
  Q_OBJECT

public:
  SoundTrackList() = default;
  ~SoundTrackList() override;

  int getTrackCount() const { return int(m_tracks.size()); }
  SoundTrack *getTrack(int index) const;
  int indexOfTrack(const SoundTrack *track) const;
  // Inserts the track (with a reference) at index, clamped to the list; its clips are measured at the list's frame
  // rate from then on.
  void insertTrack(int index, SoundTrack *track);
  void appendTrack(SoundTrack *track) { insertTrack(getTrackCount(), track); }
  // Takes the track out of the list; nothing when it is not here.
  void removeTrack(SoundTrack *track);
  void moveTrack(int from, int to);
  // Removes every track and forgets the loaded sounds.
  void clear();

  // The horizontal scale of the timeline that shows the tracks, stored with them in the file; 0 until a file or
  // a timeline gives one.
  double getTimeLineScale() const { return m_timeLineScale; }
  // Values of 0 or below are ignored; announces a changed value.
  void setTimeLineScale(double scale);

  // A new clip of a sound file at the frame with the trims, its sound read once per path and shared; its
  // waveform is measured. Null with the reason when the file cannot be read (tooLarge for a sound too large to
  // hold). The clip is not on any track.
  SoundPointer loadClip(int frame, const QString &path, int startOffset, int endOffset, QString *error = nullptr,
                        bool *tooLarge = nullptr);
  // The silent clip that keeps the place of a sound a document names but that cannot be read.
  static SoundPointer missingClip(int frame, const QString &path, int startOffset, int endOffset);
  bool hasLoadedSound(const QString &path) const { return m_sounds.contains(path); }
  // Whether a clip of some track uses a sound file of that file name.
  bool isSoundFileUsed(const QString &fileName) const;
  // The frame rate the clips of every track count their frames in: the storyboard's, which sets it; 0 (whole
  // seconds) for a list of no storyboard.
  int getFrameRate() const { return m_frameRate; }
  // Gives every clip the rate and measures the waveforms again when it changed.
  void setFrameRate(int fps);

  // The visible end frame of the last sound clip over every track at a frame rate; 0 without clips.
  int getLastSoundEnd(int fps) const;
  // What the mix reads of every track at a frame rate, for mixing on any thread.
  SoundMixSnapshot getMixSnapshot(int fps) const;
  // The sound of the frames from .. to (excluded) of every track at a frame rate (see SoundMix::mix); null
  // without tracks or clips.
  TSoundTrackP mix(int from, int to, int fps) const;

signals:
  void trackInserted(int index);
  void trackRemoved(SoundTrack *track, int index);
  void trackMoved(int from, int to);
  // The track's clips, trims, name, volume, enabled flag or shown flag changed.
  void trackChanged(SoundTrack *track);
  void timeLineScaleChanged(double scale);

private:
  friend class SoundTrack;

  QList<SoundTrackP> m_tracks;
  QMap<QString, TSoundTrackP> m_sounds;
  double m_timeLineScale = 0.0;
  int m_frameRate = 0;
};
