// The timeline's sound: the selection and drag of clips, the cache of loaded sounds and the mix.
#include "timeline.h"

#include "audiostrip.h"
#include "soundmix.h"
#include "soundselection.h"
#include "storyboardhandle.h"
#include "tapp.h"

#include <QThread>

#include <algorithm>

void TimeLine::addDraggedClip(AudioStrip *strip, SoundSequence *clip)
{
  appendSoundClipWithRef(draggedClips, strip, clip);
}

void TimeLine::clearDraggedClips()
{
  draggedClips.clear();
}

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

int TimeLine::getDropTrackOffset() const
{
  const int target = indexOfAudioStrip(dropTargetTrack.data()), source = indexOfAudioStrip(dragSourceTrack.data());
  return target >= 0 && source >= 0 ? target - source : 0;
}

bool TimeLine::hasCachedSound(const QString &path) const
{
  return soundCache.contains(path);
}

TSoundTrackP TimeLine::getCachedSound(const QString &path) const
{
  return soundCache.value(path);
}

void TimeLine::cacheSound(const QString &path, const TSoundTrackP &track)
{
  soundCache.insert(path, track);
}

void TimeLine::clearSoundCache()
{
  soundCache.clear();
}

bool TimeLine::isSoundFileUsed(const QString &fileName) const
{
  for (int t = 0; t < countStrips(AudioStripKind); ++t)
    if (auto *strip = qobject_cast<AudioStrip *>(getAudioStrip(t)); strip && strip->hasClipOfFile(fileName))
      return true;
  return false;
}

SoundMixSnapshot TimeLine::getSoundSnapshot() const
{
  SoundMixSnapshot snapshot;
  snapshot.fps = fps;
  for (int t = 0; t < countStrips(AudioStripKind); ++t) {
    if (auto *strip = qobject_cast<AudioStrip *>(getAudioStrip(t)))
      snapshot.tracks.append(strip->getMixTrack());
  }
  return snapshot;
}

TSoundTrackP TimeLine::mixAudio(int from, int to)
{
  if (!TApp::instance()->getStoryBoardHandle()->getStoryBoard() || countStrips(AudioStripKind) == 0)
    return TSoundTrackP();
  // The previews stop for the mix; from a mixing thread the stop is posted to the strips' own thread.
  bool withClips = false;
  for (int t = 0; t < countStrips(AudioStripKind); ++t) {
    auto *strip = qobject_cast<AudioStrip *>(getAudioStrip(t));
    withClips = withClips || (strip && strip->getSoundSequenceCount() > 0);
    if (strip && withClips)
      strip->stopSound();
  }
  return SoundMix::mix(getSoundSnapshot(), from, to);
}
