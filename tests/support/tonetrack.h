#pragma once

// A sound track for the tests of the exports that carry the storyboard's sound.

#include "soundfixture.h"
#include "soundtrack.h"
#include "storyboard.h"

// Appends a track named "Tone" to the storyboard: with a tone, a 1.25 s sine of 440 Hz at 44.1 kHz made by sox in
// the folder, from frame 0; without, a silent track holding no clip. False when the sound cannot be made or read.
inline bool addToneTrack(StoryBoard *storyBoard, const QString &folder, bool withTone = true)
{
  SoundTrackList *tracks = storyBoard->getSoundTracks();
  SoundPointer clip;
  if (withTone) {
    const QString path = SoundFixture::make(folder, QStringLiteral("tone.wav"), 44100, 1, 16, 1.25, 440.0, 0.5);
    if (path.isEmpty())
      return false;
    clip = tracks->loadClip(0, path, 0, 0);
    if (!clip)
      return false;
  }
  tracks->appendTrack(new SoundTrack(QStringLiteral("Tone")));
  if (clip)
    tracks->getTrack(tracks->getTrackCount() - 1)->insertSequence(0, clip.getPointer());
  return true;
}
