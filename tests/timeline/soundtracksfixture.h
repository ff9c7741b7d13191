#pragma once

#include "audiostrip.h"
#include "soundselection.h"
#include "timelinefixture.h"

#include <QStringList>

// A timeline at 24 fps with real audio tracks, installed in TApp so that the sound commands reach it, and
// clips of exact lengths (48 kHz sounds: 2000 samples a frame) placed without undo steps.
class SoundTracksFixture : public TimeLineFixture
{
public:
  explicit SoundTracksFixture(int trackCount, const QList<int> &durations = {100, 100}) : TimeLineFixture(durations, 24)
  {
    timeLine->setAudioStripMaker(AudioStrip::make);
    TApp::instance()->setTimeLine(timeLine.get());
    for (int i = 0; i < trackCount; ++i)
      timeLine->createAudioStrip(i, QString(), true, true, 1.0);
  }

  ~SoundTracksFixture()
  {
    timeLine->getSoundSelection()->selectNone(false);
    stack.clear();
    timeLine->removeAllAudioStrips();
    TApp::instance()->setTimeLine(nullptr);
  }

  AudioStrip *track(int i) const { return qobject_cast<AudioStrip *>(timeLine->getAudioStrip(i)); }

  // A new clip (not on a track) of a sound of length frames, starting at startFrame.
  static SoundSequence *newClip(int startFrame, int length, int startOffset = 0, int endOffset = 0)
  {
    return clipOf(TSoundTrack::create(TSoundTrackFormat(48000, 16, 1, true), qint64(length) * 2000), startFrame,
                  startOffset, endOffset);
  }

  // A new clip (not on a track) of a sound, starting at startFrame, with its waveform measured.
  static SoundSequence *clipOf(const TSoundTrackP &sound, int startFrame, int startOffset = 0, int endOffset = 0)
  {
    auto *clip = new SoundSequence(0, 0);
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
      const SoundSequence *clip = track(t)->getSequence(i);
      out << QStringLiteral("%1-%2").arg(clip->getVisibleStart()).arg(clip->getVisibleEnd());
    }
    return out.join(QLatin1Char(' '));
  }

  // Every track's clips with their identities and places, for comparing states before and after undo.
  QStringList state() const
  {
    QStringList out;
    for (int t = 0; t < timeLine->countStrips(AudioStripKind); ++t) {
      out << QStringLiteral("track %1 %2").arg(t).arg(quintptr(track(t)), 0, 16);
      for (int i = 0; i < track(t)->getSoundSequenceCount(); ++i) {
        const SoundSequence *clip = track(t)->getSequence(i);
        out << QStringLiteral("  %1 start %2 trims %3 %4")
                   .arg(quintptr(clip), 0, 16)
                   .arg(clip->getStartFrame())
                   .arg(clip->getStartOffset())
                   .arg(clip->getEndOffset());
      }
    }
    return out;
  }

  // Problems of the tracks: clips out of order, overlapping, or with less than one visible frame.
  QStringList overlaps() const
  {
    QStringList problems;
    for (int t = 0; t < timeLine->countStrips(AudioStripKind); ++t) {
      for (int i = 0; i < track(t)->getSoundSequenceCount(); ++i) {
        const SoundSequence *clip = track(t)->getSequence(i);
        if (clip->getVisibleEnd() <= clip->getVisibleStart())
          problems << QStringLiteral("track %1 clip %2 is empty").arg(t).arg(i);
        const SoundSequence *next = track(t)->getSequence(i + 1);
        if (next && next->getVisibleStart() < clip->getVisibleEnd())
          problems << QStringLiteral("track %1: %2 overlaps %3").arg(t).arg(spans(t)).arg(i);
      }
    }
    return problems;
  }

private:
  static int &clipNumber()
  {
    static int number = 0;
    return number;
  }
};
