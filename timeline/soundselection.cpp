/*
 * Keeps the timeline's clip selection as index pairs and runs copy, cut, delete and paste on it.
 * Since edits shift the indexes, the pairs are turned into counted clip pointers before anything
 * is changed. Copy puts clones on the clipboard, and paste takes fresh clones from there, shifts
 * them to the current frame and track, and pushes each paste together with a command that selects
 * the clip.
 */
#include "soundselection.h"

#include "soundcommands.h"
#include "tapp.h"
#include "timeline.h"
#include "undo.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUndoCommand>

#include <algorithm>

namespace
{
// The selection part of a paste: the pasted clip is selected where it landed, and no longer once the paste is
// undone. The clip's place is looked up at each step, since the clips of a track stay ordered.
class UndoSelectPastedSound : public QUndoCommand
{
public:
  UndoSelectPastedSound(TimeLine *timeLine, SoundTrack *track, SoundSequence *clip)
      : QUndoCommand(QCoreApplication::translate("SoundSelection", "Paste Audio Clip")), m_timeLine(timeLine),
        m_track(track), m_clip(clip)
  {
  }
  void redo() override { select(true); }
  void undo() override { select(false); }

private:
  // Works in both directions because this command is pushed after the paste: redo runs once the
  // clip is on its track, and undo runs while it is still there. If the track or the clip is not
  // found, the selection stays as it is.
  void select(bool on)
  {
    if (!m_timeLine)
      return;
    const int track = m_timeLine->indexOfAudioTrack(m_track.getPointer());
    const int clip = m_track->indexOfSequence(m_clip.getPointer());
    if (track >= 0 && clip >= 0)
      m_timeLine->getSoundSelection()->select(track, clip, on);
  }

  // Becomes null when the timeline is destroyed, so a command left on the stack then does nothing.
  QPointer<TimeLine> m_timeLine;
  SoundTrackP m_track;
  SoundPointer m_clip;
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
  // Announced even when the pair was already in the wanted state.
  notifySelectionChanged();
}

SoundClipList SoundSelection::getSelectedSounds(bool clone) const
{
  SoundClipList list;
  for (const Pair &pair : m_pairs) {
    auto *strip = qobject_cast<AudioStrip *>(m_timeLine->getAudioStrip(pair.first));
    SoundSequence *clip = strip ? strip->getSequence(pair.second) : nullptr;
    if (clip)
      list.append({SoundTrackP(strip->getTrack()), SoundPointer(clone ? clip->clone() : clip)});
  }
  return list;
}

void SoundSelection::copySelection()
{
  if (isEmpty())
    return;
  // Clones are stored, so later edits of the selected clips do not change what is pasted.
  StoryBoardClipboard::instance()->setData(new SoundGroupData(getSelectedSounds(true)),
                                           QT_TRANSLATE_NOOP("Selection", "Copy Audio Clip"), true);
}

void SoundSelection::deleteSelection()
{
  if (isEmpty())
    return;
  // The clips are fetched before the first deletion, which would make the pairs name other clips.
  const SoundClipList sounds = getSelectedSounds(false);
  if (sounds.isEmpty())
    return;
  {
    UndoMacro macro(QCoreApplication::translate("SoundSelection", "Delete Audio Clip"));
    // From last to first, so that each deletion leaves the places of the clips still to go
    // unchanged, and undo puts them back in ascending order.
    for (int i = sounds.size() - 1; i >= 0; --i)
      if (sounds[i].track && sounds[i].clip)
        deleteSound(sounds[i].track.getPointer(), sounds[i].clip.getPointer());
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
  // No notification here; selecting the pasted clips announces the change.
  selectNone(false);
  // The earliest visible start and the lowest source track index. The first is always found since
  // the list is not empty; the second stays INT_MAX when none of the source tracks is on the
  // timeline.
  int d = INT_MAX, m = INT_MAX;
  for (const SoundClip &entry : clones) {
    d = std::min(d, entry.clip->getVisibleStart());
    const int index = m_timeLine->indexOfAudioTrack(entry.track.getPointer());
    if (index >= 0)
      m = std::min(m, index);
  }
  // The group keeps its spacing in time and across tracks. Clips starting at 40 and 70, pasted at
  // frame 100, move by 60 to 100 and 130; from tracks 1 and 3 with track 2 as the target, they go
  // to tracks 2 and 4.
  const int frameShift = t - d;
  const int trackShift = m == INT_MAX ? 0 : m_timeLine->indexOfAudioStrip(target) - m;
  UndoMacro macro(QCoreApplication::translate("SoundSelection", "Paste Audio Clip"));
  for (const SoundClip &entry : clones) {
    const int from = m_timeLine->indexOfAudioTrack(entry.track.getPointer());
    // A clip is left out when its source track is gone or when the shifted index has no audio
    // strip; the others are still pasted.
    auto *strip = from >= 0 ? qobject_cast<AudioStrip *>(m_timeLine->getAudioStrip(from + trackShift)) : nullptr;
    if (!strip)
      continue;
    pasteSound(strip->getTrack(), entry.clip.getPointer(), frameShift);
    pushUndo(new UndoSelectPastedSound(m_timeLine, strip->getTrack(), entry.clip.getPointer()));
  }
}
