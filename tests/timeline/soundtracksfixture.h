#pragma once

#include "audiostrip.h"
#include "soundcommands.h"
#include "soundselection.h"
#include "timelinefixture.h"
#include "undoroundtrip.h"

#include <QStringList>

// A timeline at 24 fps over a storyboard with sound tracks (the timeline shows one audio strip each), and clips
// of exact lengths (48 kHz sounds: 2000 samples a frame) placed without undo steps.
class SoundTracksFixture : public TimeLineFixture
{
public:
  static constexpr int fps = 24;

  explicit SoundTracksFixture(int trackCount, const QList<int> &durations = {100, 100})
      : TimeLineFixture(durations, fps)
  {
    for (int i = 0; i < trackCount; ++i)
      tracks()->appendTrack(new SoundTrack(SoundTrack::defaultName(i)));
  }

  ~SoundTracksFixture()
  {
    timeLine->getSoundSelection()->selectNone(false);
    stack.clear();
  }

  SoundTrackList *tracks() const { return storyBoard()->getSoundTracks(); }
  SoundTrack *track(int i) const { return tracks()->getTrack(i); }
  // The timeline's view of a track.
  AudioStrip *strip(int i) const { return qobject_cast<AudioStrip *>(timeLine->getAudioStrip(i)); }

  // A sound file read onto a track at a frame with its trims as one undo step, as an import does it; null when
  // the file cannot be read.
  SoundSequence *load(int t, int frame, const QString &path, int startOffset = 0, int endOffset = 0)
  {
    SoundPointer clip = tracks()->loadClip(frame, path, startOffset, endOffset);
    if (clip)
      SoundCmd::importSound(track(t), clip.getPointer());
    return clip.getPointer();
  }

  // A new clip (not on a track) of a sound of length frames, starting at startFrame.
  static SoundSequence *newClip(int startFrame, int length, int startOffset = 0, int endOffset = 0)
  {
    return clipOf(TSoundTrack::create(TSoundTrackFormat(48000, 16, 1, true), qint64(length) * 2000), startFrame,
                  startOffset, endOffset);
  }

  // A new clip (not on a track) of a sound, starting at startFrame, with its waveform measured at the board's rate.
  static SoundSequence *clipOf(const TSoundTrackP &sound, int startFrame, int startOffset = 0, int endOffset = 0)
  {
    auto *clip = new SoundSequence(0, 0);
    clip->setFrameRate(fps);
    clip->setSoundTrack(sound);
    clip->durationSeconds = sound->getDuration();
    clip->setFilePath(QStringLiteral("/sounds/clip%1.wav").arg(++clipNumber()));
    clip->setStartFrame(startFrame);
    clip->setOffsets(startOffset, endOffset);
    clip->computeWaveform();
    return clip;
  }

  // A clip heard from visibleStart to visibleEnd, put on the track directly.
  SoundSequence *place(int t, int visibleStart, int visibleEnd)
  {
    SoundSequence *clip = newClip(visibleStart, visibleEnd - visibleStart);
    track(t)->insertSequence(track(t)->getSoundSequenceCount(), clip);
    return clip;
  }

  // The visible spans of a track's clips in list order: "10-25 25-40".
  QString spans(int t) const
  {
    QStringList out;
    for (int i = 0; i < track(t)->getSoundSequenceCount(); ++i) {
      const SoundSequence *clip = track(t)->getSoundSequence(i);
      out << QStringLiteral("%1-%2").arg(clip->getVisibleStart()).arg(clip->getVisibleEnd());
    }
    return out.join(QLatin1Char(' '));
  }

  // Problems of the tracks: clips out of order, overlapping, or with less than one visible frame.
  QStringList overlaps() const
  {
    return UndoCheck::checkSoundTracks(*storyBoard());
  }

private:
  static int &clipNumber()
  {
    static int number = 0;
    return number;
  }
};
