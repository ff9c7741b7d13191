#pragma once

#include "audiotrackstore.h"
#include "soundmix.h"
#include "soundsequence.h"
#include "timelinestrip.h"
#include "tsmartobject.h"
#include "tsound.h"

#include <QList>
#include <QPointer>

class AudioStrip;
class TSoundOutputDevice;

// A copied or selected clip with the track it was on: the clip held by a reference, the track only watched (it
// may go away while the pair is kept, and is then null).
struct SoundClip
{
  QPointer<AudioStrip> strip;
  TSmartPointerT<SoundSequence> clip;
};
using SoundClipList = QList<SoundClip>;

void appendSoundClipWithRef(SoundClipList &list, AudioStrip *strip, SoundSequence *clip);
// The same tracks, each with a fresh clone of its clip.
SoundClipList cloneSoundClipList(const SoundClipList &list);
SoundSequence *getSoundSequenceAt(const SoundClipList &list, int i);
AudioStrip *getAudioStripAt(const SoundClipList &list, int i);

// One sound track of the timeline, and at the same time the model object of that track saved with the
// storyboard: its clips in order of their visible start, its name, volume and enabled flag. It draws the clips
// with their names, trims and waveforms, lets the user select, trim and drag them (also onto other tracks) and
// plays a clip or the frame under a scrubbed cursor. Every edit of its clips goes through the sound commands.
class AudioStrip : public TimeLineStrip, public TSmartObject, public AudioTrack
{
  Q_OBJECT

public:
  AudioStrip(QWidget *parent, TimeLine *timeLine, int trackNumber);
  ~AudioStrip() override;

  // The timeline's maker of audio strips: a track numbered after the tracks already there.
  static TimeLineStrip *make(QWidget *contentWidget, TimeLine *timeLine, bool enabled, double volume);

  // AudioTrack: what the storyboard file reads and loads.
  QString getName() const override { return TimeLineStrip::getName(); }
  bool isVisible() const override { return !isHidden(); }
  bool isEnabled() const override { return enabled; }
  double getVolume() const override { return volume; }
  int getSoundSequenceCount() const override { return clips.size(); }
  SoundSequence *getSoundSequence(int index) const override { return getSequence(index); }
  // Loads a sound file (through the timeline's sound cache) into a new clip at the frame with the trims and
  // imports it as one undo step; reports a file that cannot be read and returns null then.
  SoundSequence *loadSound(int frame, const QString &path, int startOffset, int endOffset) override;
  // The same for a clip a document names, without a message: a sound that cannot be read leaves a silent clip
  // that shows it is missing.
  SoundSequence *loadDocumentSound(int frame, const QString &path, int startOffset, int endOffset) override;

  // Renaming, muting and a volume change are edits of the storyboard: they mark it modified (without an undo
  // step and without announcing a storyboard change; the track's header updates itself).
  void renameTrack(const QString &text);
  void setVolume(double value);
  void setTrackEnabled(bool on);

  SoundSequence *getSequence(int i) const { return clips.value(i, nullptr); }
  int indexOfSequence(const SoundSequence *clip) const { return clips.indexOf(const_cast<SoundSequence *>(clip)); }
  // The first clip whose visible part holds the frame; null when none.
  SoundSequence *sequenceAt(int frame) const;
  // The first clip other than the given one whose visible part holds the frame.
  SoundSequence *sequenceAtOtherThan(int frame, const SoundSequence *other) const;
  // Every clip that ends within (from, to], starts within [from, to] or covers [from, to].
  QList<SoundSequence *> sequencesInRange(int from, int to) const;
  // Inserts the clip at index with a reference, then orders the clips by visible start.
  void insertSequence(int index, SoundSequence *clip);
  // Removes the clip and releases it; nothing when it is not here.
  void removeSequence(SoundSequence *clip);
  // Orders the clips by visible start again after a clip moved or was trimmed.
  void sortSequences();
  bool hasClipOfFile(const QString &fileName) const;

  // What the mix reads of this track: volume, enabled flag and the clips' places with their shared sounds.
  SoundMixTrack getMixTrack() const;
  // This track alone over the frames from .. to (excluded) in a format, at volume 1; silent when disabled.
  TSoundTrackP mixRange(int from, int to, int fps, const TSoundTrackFormat &format) const;

  // The commands that change the track's clips as one undo step each.
  void importSound(SoundSequence *clip, int startFrame);
  void moveSound(SoundSequence *clip, int shift);
  void clearTrack();

  // Sound preview. playSound does nothing without an output device; any device failure is ignored.
  void playSound(const TSoundTrackP &track, qint64 firstSample, qint64 lastSample);
  bool isPlaying() const;
  // Plays the one frame of sound under a timeline frame.
  void scrubFrame(int frame);

public slots:
  // Stops and drops the preview device; from another thread the stop is posted to this strip's thread.
  void stopSound();

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dropEvent(QDropEvent *event) override;
  void destroy() const override;

private:
  // Reads a sound (through the timeline's sound cache) into a new clip and places it; null with the reason when
  // it cannot be read.
  SoundSequence *readAndPlace(int frame, const QString &path, int startOffset, int endOffset, QString *error,
                              bool *tooLarge);
  void paintClip(QPainter &painter, const QRect &exposed, SoundSequence *clip, int frameOffset, bool selected,
                 bool preview);
  // Which trim zone the frame is in for the clip under it: 1 the start zone, 2 the end zone, 0 none.
  int trimZoneAt(int frame) const;
  void setPressedClip(SoundSequence *clip);
  void markStoryBoardModified();
  int trackIndex() const;

  TSoundOutputDevice *outputDevice = nullptr;
  int button = 0;
  QList<SoundSequence *> clips;
  int trackNumber = 0;
  bool trimEndHover = false;
  bool trimStartHover = false;
  QPoint pressPos;
  int lastX = 0;
  int startTrimDelta = 0;
  int endTrimDelta = 0;
  SoundSequence *pressedClip = nullptr;
  double volume = 1.0;
  bool enabled = true;
};
