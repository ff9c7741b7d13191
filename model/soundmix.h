#pragma once

#include "tsound.h"

#include <QList>

// What the mix reads of the audio tracks, copied on the GUI thread: the clips' places and their shared sounds
// (which nobody changes any more), each track's volume and enabled flag, and the frame rate. A worker thread can
// mix from it while the user goes on editing the tracks.
struct SoundMixClip
{
  TSoundTrackP sound; // null for a clip whose sound could not be loaded
  int startFrame = 0;
  int startOffset = 0;
  int endOffset = 0;
  int length = 0; // frames
  int visibleStart() const { return startFrame + startOffset; }
  int visibleEnd() const { return startFrame + length - endOffset; }
};

struct SoundMixTrack
{
  double volume = 1.0;
  bool enabled = true;
  QList<SoundMixClip> clips; // in order of their visible start
};

struct SoundMixSnapshot
{
  int fps = 0;
  QList<SoundMixTrack> tracks;
};

namespace SoundMix
{
// The format of a mix: the first track with clips decides it. Its clip of the highest rate gives rate, bits,
// channels and signedness; the other clips can raise the bits and channels. Rate 0 when no clip has a sound,
// never above TSoundTrackFormat::maxSampleRate.
TSoundTrackFormat mixFormat(const SoundMixTrack &track);
// The sound of the frames from .. to (excluded) in the given format: every track from the first one with clips
// on, at its volume, a disabled track as silence; saturated at full scale. Sample k of the result lies at
// sample frameToSample(from) + k of the whole storyboard, so ranges mixed one after another join exactly.
// Null when no track has clips or no clip has a sound.
TSoundTrackP mix(const SoundMixSnapshot &snapshot, int from, int to);
// The same mix in a format of the caller's (rate, bits and channels); consecutive ranges join exactly here too.
TSoundTrackP mixInFormat(const SoundMixSnapshot &snapshot, int from, int to, const TSoundTrackFormat &format);
// One track alone at volume 1 in a format.
TSoundTrackP mixTrack(const SoundMixTrack &track, int from, int to, int fps, const TSoundTrackFormat &format);
}
