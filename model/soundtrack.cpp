/*
 * Keeps the clips of each track in playing order, keeps the tracks in a list and reports each
 * change to the views. A track has no signals of its own: its setters go through changed(), which
 * emits on the list that m_list points to. insertTrack sets that pointer and removeTrack and the
 * list's destructor clear it, so an edit outside a list stays silent. The list also hands its
 * frame rate to the clips and has their waveforms measured before it emits. Mixing runs on a
 * copied snapshot passed to SoundMix.
 */
#include "soundtrack.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

SoundTrack::SoundTrack(const QString &name, bool visible, bool enabled, double volume)
    : m_name(name), m_visible(visible), m_enabled(enabled), m_volume(boundedVolume(volume))
{
}

SoundTrack::~SoundTrack() = default;

QString SoundTrack::defaultName(int index)
{
  // The context and source text are the key of the translation, so changing either loses it. Index
  // 0 gives "Audio 1".
  return QCoreApplication::translate("AudioStrip", "Audio ") + QString::number(index + 1);
}

void SoundTrack::changed()
{
  if (m_list)
    emit m_list->trackChanged(this);
}

void SoundTrack::setName(const QString &name)
{
  if (name == m_name)
    return;
  m_name = name;
  changed();
}

void SoundTrack::setVisible(bool visible)
{
  if (visible == m_visible)
    return;
  m_visible = visible;
  changed();
}

void SoundTrack::setEnabled(bool enabled)
{
  if (enabled == m_enabled)
    return;
  m_enabled = enabled;
  changed();
}

double SoundTrack::boundedVolume(double volume)
{
  // std::clamp would hand NaN back, and since NaN never equals itself, setVolume would then
  // announce a change on every call.
  return std::isnan(volume) ? maxVolume : std::clamp(volume, minVolume, maxVolume);
}

void SoundTrack::setVolume(double volume)
{
  // Bounded before the comparison, so 1.5 on a track already at 1.0 counts as no change.
  volume = boundedVolume(volume);
  if (volume == m_volume)
    return;
  m_volume = volume;
  changed();
}

SoundSequence *SoundTrack::getSoundSequence(int index) const
{
  return index >= 0 && index < m_clips.size() ? m_clips[index].getPointer() : nullptr;
}

int SoundTrack::indexOfSequence(const SoundSequence *clip) const
{
  for (int i = 0; i < m_clips.size(); ++i)
    if (m_clips[i] == clip)
      return i;
  return -1;
}

SoundSequence *SoundTrack::sequenceAt(int frame) const
{
  return sequenceAtOtherThan(frame, nullptr);
}

SoundSequence *SoundTrack::sequenceAtOtherThan(int frame, const SoundSequence *other) const
{
  // The end is excluded: a clip visible from 10 to 20 holds frames 10 and 19 but not 20. A null
  // other rules out no clip.
  for (const SoundPointer &clip : m_clips)
    if (clip != other && clip->getVisibleStart() <= frame && frame < clip->getVisibleEnd())
      return clip.getPointer();
  return nullptr;
}

QList<SoundSequence *> SoundTrack::sequencesInRange(int from, int to) const
{
  QList<SoundSequence *> found;
  for (const SoundPointer &clip : m_clips) {
    const int vs = clip->getVisibleStart(), ve = clip->getVisibleEnd();
    // The third test catches a clip wider than the range, such as 10 to 20 for the range 12 to 15.
    // A clip ending exactly at from is left out, while one starting exactly at to is found.
    if ((from < ve && ve <= to) || (from <= vs && vs <= to) || (vs <= from && to <= ve))
      found.append(clip.getPointer());
  }
  return found;
}

void SoundTrack::insertSequence(int index, SoundSequence *clip)
{
  if (!clip)
    return;
  // The sort below is stable, so index only decides the order among clips with the same visible
  // start.
  m_clips.insert(std::clamp<qsizetype>(index, 0, m_clips.size()), SoundPointer(clip));
  // A clip pasted from a storyboard of another frame rate, or measured before it joined, counts in this one's.
  if (m_list && clip->getFrameRate() != m_list->getFrameRate()) {
    // The rate has to be set first, because computeWaveform derives the samples per frame from it.
    clip->setFrameRate(m_list->getFrameRate());
    clip->computeWaveform();
  }
  // Also announces the change, so an insertion emits a single trackChanged.
  sortSequences();
}

void SoundTrack::removeSequence(SoundSequence *clip)
{
  const int index = indexOfSequence(clip);
  if (index < 0)
    return;
  // This may drop the last reference and destroy the clip; a caller that still needs it must hold
  // its own.
  m_clips.removeAt(index);
  changed();
}

void SoundTrack::sortSequences()
{
  std::stable_sort(m_clips.begin(), m_clips.end(), [](const SoundPointer &a, const SoundPointer &b) {
    return a->getVisibleStart() < b->getVisibleStart();
  });
  changed();
}

bool SoundTrack::hasClipOfFile(const QString &fileName) const
{
  // Folders are ignored: files of the same name in two folders count as one.
  return std::any_of(m_clips.begin(), m_clips.end(),
                     [&](const SoundPointer &clip) { return clip->getFileName() == fileName; });
}

SoundMixTrack SoundTrack::getMixTrack() const
{
  SoundMixTrack track;
  track.volume = m_volume;
  track.enabled = m_enabled;
  // Lengths are counted at each clip's own frame rate, so the fps given to the mix has to be that
  // same rate.
  for (const SoundPointer &clip : m_clips)
    track.clips.append({clip->getSoundTrack(), clip->getStartFrame(), clip->getStartOffset(), clip->getEndOffset(),
                        clip->getLength()});
  return track;
}

TSoundTrackP SoundTrack::mixRange(int from, int to, int fps, const TSoundTrackFormat &format) const
{
  return SoundMix::mixTrack(getMixTrack(), from, to, fps, format);
}

// --- the list ---

SoundTrackList::~SoundTrackList()
{
  // Tracks can outlive the list through references held elsewhere, and their next change would
  // otherwise emit on a destroyed object.
  for (const SoundTrackP &track : std::as_const(m_tracks))
    track->m_list = nullptr;
}

SoundTrack *SoundTrackList::getTrack(int index) const
{
  return index >= 0 && index < m_tracks.size() ? m_tracks[index].getPointer() : nullptr;
}

int SoundTrackList::indexOfTrack(const SoundTrack *track) const
{
  for (int i = 0; track && i < m_tracks.size(); ++i)
    if (m_tracks[i] == track)
      return i;
  return -1;
}

void SoundTrackList::insertTrack(int index, SoundTrack *track)
{
  // A track belongs to one list at a time; it must be removed from its list before it can be
  // inserted again.
  if (!track || track->m_list)
    return;
  index = std::clamp(index, 0, getTrackCount());
  m_tracks.insert(index, SoundTrackP(track));
  track->m_list = this;
  // A track held out of the list while the frame rate changed is measured again at the new one.
  QList<SoundSequence *> remeasured;
  for (const SoundPointer &clip : std::as_const(track->m_clips))
    if (clip->getFrameRate() != m_frameRate) {
      clip->setFrameRate(m_frameRate);
      remeasured.append(clip.getPointer());
    }
  // Measured before the signal, so views that draw the new track at once find its waveforms ready.
  SoundSequence::computeWaveforms(remeasured);
  emit trackInserted(index);
}

void SoundTrackList::removeTrack(SoundTrack *track)
{
  const int index = indexOfTrack(track);
  if (index < 0)
    return;
  // Kept alive until the views heard of it.
  const SoundTrackP keep(track);
  m_tracks.removeAt(index);
  // Cleared before the signal, so a receiver already sees the track as out of the list.
  track->m_list = nullptr;
  emit trackRemoved(track, index);
}

void SoundTrackList::moveTrack(int from, int to)
{
  const int n = getTrackCount();
  if (from < 0 || from >= n || to < 0 || to >= n || from == to)
    return;
  // The target is the index after the move: 0 to 2 turns A B C into B C A.
  m_tracks.move(from, to);
  emit trackMoved(from, to);
}

void SoundTrackList::clear()
{
  // Taken from the end, so the indices of the remaining tracks stay valid through each
  // trackRemoved.
  while (!m_tracks.isEmpty())
    removeTrack(m_tracks.last().getPointer());
  m_sounds.clear();
}

void SoundTrackList::setTimeLineScale(double scale)
{
  if (scale <= 0 || scale == m_timeLineScale)
    return;
  m_timeLineScale = scale;
  emit timeLineScaleChanged(scale);
}

SoundPointer SoundTrackList::loadClip(int frame, const QString &path, int startOffset, int endOffset, QString *error,
                                      bool *tooLarge)
{
  SoundPointer clip(new SoundSequence(startOffset, endOffset));
  clip->setStartFrame(frame);
  clip->setFrameRate(m_frameRate);
  // An unknown path yields a null pointer and leads to reading the file. A file changed on disk is
  // not read again until clear().
  if (const TSoundTrackP loaded = m_sounds.value(path)) {
    clip->setSoundTrack(loaded);
    clip->durationSeconds = loaded->getDuration();
    clip->setFilePath(path);
  } else {
    // A failed read caches nothing, so the next call tries the file again.
    if (!clip->loadSound(path, error, tooLarge))
      return {};
    m_sounds.insert(path, clip->getSoundTrack());
  }
  // A sound read before is measured already when a clip of it is on a track: the new clip shares its levels.
  QList<SoundSequence *> sameSound;
  for (int t = 0; t < getTrackCount() && sameSound.isEmpty(); ++t) {
    const SoundTrack *track = getTrack(t);
    for (int i = 0; i < track->getSoundSequenceCount(); ++i) {
      SoundSequence *other = track->getSoundSequence(i);
      if (other->getSoundTrack() == clip->getSoundTrack() && other->getWaveformSteps()) {
        sameSound.append(other);
        break;
      }
    }
  }
  // The new clip goes last: computeWaveforms works in order and passes on the levels of the clip
  // before it.
  sameSound.append(clip.getPointer());
  SoundSequence::computeWaveforms(sameSound);
  return clip;
}

SoundPointer SoundTrackList::missingClip(int frame, const QString &path, int startOffset, int endOffset)
{
  SoundPointer clip(new SoundSequence(startOffset, endOffset));
  // Makes the length follow from the trims: with trims 5 and 3 at 24 frames per second it is 32,
  // leaving 24 visible.
  clip->setMissing(true);
  clip->setStartFrame(frame);
  clip->setFilePath(path);
  return clip;
}

bool SoundTrackList::isSoundFileUsed(const QString &fileName) const
{
  return std::any_of(m_tracks.begin(), m_tracks.end(),
                     [&](const SoundTrackP &track) { return track->hasClipOfFile(fileName); });
}

void SoundTrackList::setFrameRate(int fps)
{
  if (fps == m_frameRate)
    return;
  m_frameRate = fps;
  QList<SoundSequence *> clips;
  for (const SoundTrackP &track : std::as_const(m_tracks))
    for (int i = 0; i < track->getSoundSequenceCount(); ++i) {
      SoundSequence *clip = track->getSoundSequence(i);
      clip->setFrameRate(m_frameRate);
      clips.append(clip);
    }
  // All clips go in one call, so a shared sound is measured once, and no signal goes out before
  // every clip is ready.
  SoundSequence::computeWaveforms(clips);
  for (const SoundTrackP &track : std::as_const(m_tracks))
    emit trackChanged(track.getPointer());
}

int SoundTrackList::getLastSoundEnd(int fps) const
{
  int last = 0;
  for (const SoundTrackP &track : m_tracks) {
    const int count = track->getSoundSequenceCount();
    // The clips are sorted and do not overlap, so the last one ends last. Start 10, 2.5 seconds at
    // 24 frames per second and end trim 5 give 10 + 60 - 5 = 65.
    if (const SoundSequence *clip = count > 0 ? track->getSoundSequence(count - 1) : nullptr)
      last = std::max(last, clip->getStartFrame() + int(fps * clip->durationSeconds) - clip->getEndOffset());
  }
  return last;
}

SoundMixSnapshot SoundTrackList::getMixSnapshot(int fps) const
{
  SoundMixSnapshot snapshot;
  snapshot.fps = fps;
  // Disabled and empty tracks are copied too, which keeps the track order for the mix.
  for (const SoundTrackP &track : m_tracks)
    snapshot.tracks.append(track->getMixTrack());
  return snapshot;
}

TSoundTrackP SoundTrackList::mix(int from, int to, int fps) const
{
  if (m_tracks.isEmpty())
    return TSoundTrackP();
  return SoundMix::mix(getMixSnapshot(fps), from, to);
}
