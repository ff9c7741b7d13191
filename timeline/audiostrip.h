#pragma once

#include "soundtrack.h"
#include "timelinestrip.h"
#include "tsound.h"

#include <QList>
#include <QPointer>

class AudioStrip;
class TSoundOutputDevice;

// A copied, selected or dragged clip with the track it was on. A track taken out of the storyboard is no longer
// in any list (SoundTrack::getList() is null) and counts as gone.
struct SoundClip
{
  SoundTrackP track;
  SoundPointer clip;
};
using SoundClipList = QList<SoundClip>;

// The same tracks, each with a fresh clone of its clip.
SoundClipList cloneSoundClipList(const SoundClipList &list);

// The timeline's view of one sound track of the storyboard: it draws the track's clips with their names, trims
// and waveforms, lets the user select, trim and drag them (also onto other tracks) and plays a clip or the frame
// under a scrubbed cursor. Every edit goes through the sound commands; the strip repaints when its track
// announces a change. The timeline makes and removes the strips as the storyboard's tracks come and go.
class AudioStrip : public TimeLineStrip
{
  Q_OBJECT

public:
  AudioStrip(QWidget *parent, TimeLine *timeLine, SoundTrack *track);
  ~AudioStrip() override;

  SoundTrack *getTrack() const { return track.getPointer(); }
  bool isEnabled() const { return track->isEnabled(); }
  double getVolume() const { return track->getVolume(); }
  int getSoundSequenceCount() const { return track->getSoundSequenceCount(); }
  SoundSequence *getSequence(int i) const { return track->getSoundSequence(i); }
  int indexOfSequence(const SoundSequence *clip) const { return track->indexOfSequence(clip); }
  SoundSequence *sequenceAt(int frame) const { return track->sequenceAt(frame); }

  // Renaming, muting and a volume change are edits of the storyboard: they mark it modified (without an undo
  // step and without announcing a storyboard change; the track's header updates itself).
  void renameTrack(const QString &text);
  void setVolume(double value);
  void setTrackEnabled(bool on);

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

private:
  // The track announced a change: the name follows it and the strip repaints.
  void onTrackChanged(SoundTrack *changed);
  void paintClip(QPainter &painter, const QRect &exposed, SoundSequence *clip, int frameOffset, bool selected,
                 bool preview);
  // Which trim zone the frame is in for the clip under it: 1 the start zone, 2 the end zone, 0 none.
  int trimZoneAt(int frame) const;
  void setPressedClip(SoundSequence *clip);
  int trackIndex() const;

  TSoundOutputDevice *outputDevice = nullptr;
  int button = 0;
  SoundTrackP track;
  bool trimEndHover = false;
  bool trimStartHover = false;
  QPoint pressPos;
  int lastX = 0;
  int startTrimDelta = 0;
  int endTrimDelta = 0;
  SoundPointer pressedClip;
};
