#include "soundselection.h"

#include "soundcommands.h"
#include "tapp.h"
#include "timeline.h"
#include "undo.h"

#include <QCoreApplication>
#include <QUndoCommand>

#include <algorithm>

namespace
{
class UndoPasteSound : public QUndoCommand
{
public:
  UndoPasteSound(TimeLine *timeLine, AudioStrip *track, SoundSequence *clip)
      : QUndoCommand(QCoreApplication::translate("SoundSelection", "Paste Audio Clip")), m_timeLine(timeLine),
        m_track(track), m_clip(clip)
  {
  }

  void redo() override
  {
    m_clip->computeWaveform();
    m_track->insertSequence(m_track->getSoundSequenceCount(), m_clip.getPointer());
    m_timeLine->getSoundSelection()->select(m_timeLine->indexOfAudioStrip(m_track.getPointer()),
                                            m_track->indexOfSequence(m_clip.getPointer()), true);
  }

  void undo() override
  {
    const int track = m_timeLine->indexOfAudioStrip(m_track.getPointer());
    const int clip = m_track->indexOfSequence(m_clip.getPointer());
    m_track->removeSequence(m_clip.getPointer());
    m_timeLine->getSoundSelection()->select(track, clip, false);
  }

private:
  TimeLine *m_timeLine;
  TSmartPointerT<AudioStrip> m_track;
  TSmartPointerT<SoundSequence> m_clip;
};
}

void SoundSelection::selectNone(bool notify)
{
  m_pairs.clear();
  if (notify)
    notifySelectionChanged();
}

void SoundSelection::select(int track, int clip, bool on)
{
  if (on)
    m_pairs.insert({track, clip});
  else
    m_pairs.erase({track, clip});
  notifySelectionChanged();
}

SoundClipList SoundSelection::getSelectedSounds(bool clone) const
{
  SoundClipList list;
  for (const Pair &pair : m_pairs) {
    auto *track = qobject_cast<AudioStrip *>(m_timeLine->getAudioStrip(pair.first));
    SoundSequence *clip = track ? track->getSequence(pair.second) : nullptr;
    if (clip)
      appendSoundClipWithRef(list, track, clone ? clip->clone() : clip);
  }
  return list;
}

void SoundSelection::copySelection()
{
  if (isEmpty())
    return;
  StoryBoardClipboard::instance()->setData(new SoundGroupData(getSelectedSounds(true)),
                                           QT_TRANSLATE_NOOP("Selection", "Copy Audio Clip"), true);
}

void SoundSelection::deleteSelection()
{
  if (isEmpty())
    return;
  const SoundClipList sounds = getSelectedSounds(false);
  if (sounds.isEmpty())
    return;
  {
    UndoMacro macro(QCoreApplication::translate("SoundSelection", "Delete Audio Clip"));
    for (int i = sounds.size() - 1; i >= 0; --i)
      if (sounds[i].strip && sounds[i].clip)
        deleteSound(sounds[i].strip, sounds[i].clip.getPointer());
  }
  selectNone(true);
}

void SoundSelection::cutSelection()
{
  if (!isEmpty())
    cutAsMacro(QT_TRANSLATE_NOOP("Selection", "Cut Audio Clip"));
}

void SoundSelection::pasteSelection()
{
  auto *data = StoryBoardClipboard::instance()->getDataAs<SoundGroupData>();
  if (!data)
    return;
  const SoundClipList clones = data->getSounds();
  auto *target = qobject_cast<AudioStrip *>(m_timeLine->getCurrentAudioStrip());
  if (!target || clones.isEmpty())
    return;
  const int t = m_timeLine->getCurrentFrame();
  UndoMacro macro(QCoreApplication::translate("SoundSelection", "Paste Audio Clip"));
  selectNone(false);
  int d = INT_MAX, m = INT_MAX;
  for (const SoundClip &entry : clones) {
    d = std::min(d, entry.clip->getVisibleStart());
    const int index = m_timeLine->indexOfAudioStrip(entry.strip);
    if (index >= 0)
      m = std::min(m, index);
  }
  const int frameShift = t - d;
  const int trackShift = m == INT_MAX ? 0 : m_timeLine->indexOfAudioStrip(target) - m;
  for (const SoundClip &entry : clones) {
    const int from = m_timeLine->indexOfAudioStrip(entry.strip);
    auto *track = from >= 0 ? qobject_cast<AudioStrip *>(m_timeLine->getAudioStrip(from + trackShift)) : nullptr;
    if (!track)
      continue;
    SoundSequence *clip = entry.clip.getPointer();
    const int f = clip->getVisibleStart() + frameShift;
    if (SoundSequence *covered = track->sequenceAt(f))
      splitSound(track, covered, f);
    track->moveSound(clip, frameShift);
    pushUndo(new UndoPasteSound(m_timeLine, track, clip));
    resolveSoundOverlaps(track, clip);
  }
}
