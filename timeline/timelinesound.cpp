// The timeline's sound: the drag of clips, the previews and the mix of the shown tracks.
#include "timeline.h"

#include "audiostrip.h"
#include "soundtrack.h"
#include "soundselection.h"
#include "storyboardhandle.h"
#include "tapp.h"

#include <algorithm>

void TimeLine::addDraggedClip(SoundTrack *track, SoundSequence *clip)
{
  draggedClips.append({SoundTrackP(track), SoundPointer(clip)});
}

void TimeLine::clearDraggedClips()
{
  draggedClips.clear();
}

// Sorts a copy, so the dragged clips keep their own order. The sort is stable: clips with the same
// start stay in the order they were added, in both directions. An entry without a clip counts as
// starting at 0.
SoundClipList TimeLine::getSortedDraggedClips(bool latestFirst) const
{
  SoundClipList sorted = draggedClips;
  std::stable_sort(sorted.begin(), sorted.end(), [latestFirst](const SoundClip &a, const SoundClip &b) {
    const int va = a.clip ? a.clip->getVisibleStart() : 0, vb = b.clip ? b.clip->getVisibleStart() : 0;
    return latestFirst ? va > vb : va < vb;
  });
  return sorted;
}

AudioStrip *TimeLine::getDragSourceTrack() const
{
  return dragSourceTrack.data();
}

void TimeLine::setDragSourceTrack(AudioStrip *strip)
{
  dragSourceTrack = strip;
}

void TimeLine::setDropTargetTrack(AudioStrip *strip)
{
  dropTargetTrack = strip;
}

// Counts in audio tracks: target 3 and source 1 give 2, target 0 and source 2 give -2. If either
// index is negative the result is 0, the same as a drop on the source track.
int TimeLine::getDropTrackOffset() const
{
  const int target = indexOfAudioStrip(dropTargetTrack.data()), source = indexOfAudioStrip(dragSourceTrack.data());
  return target >= 0 && source >= 0 ? target - source : 0;
}

void TimeLine::stopSoundPreviews()
{
  for (int t = 0; t < countStrips(AudioStripKind); ++t)
    if (auto *strip = qobject_cast<AudioStrip *>(getAudioStrip(t)))
      strip->stopSound();
}

// Returns an empty pointer when there are no sound tracks or no storyboard, so callers have to
// test the result. Running previews are stopped only when a mix will follow.
TSoundTrackP TimeLine::mixAudio(int from, int to)
{
  if (!soundTracks || !TApp::instance()->getStoryBoardHandle()->getStoryBoard())
    return TSoundTrackP();
  stopSoundPreviews();
  return soundTracks->mix(from, to, fps);
}
