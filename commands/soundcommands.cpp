/*
 * Edits sound tracks and their clips through undo steps, keeping clips on a track from
 * overlapping. The operations check their arguments and push small steps; those that place or move
 * a clip first split the clip lying under its new start, then put it there, then let
 * resolveSoundOverlaps trim or delete whatever it still covers. Later steps read positions that
 * earlier ones changed, so each push must take effect immediately and the order matters. A clip's
 * visible part runs from its start frame plus start offset to its start frame plus length minus
 * end offset. Track settings bypass the undo steps and only mark the storyboard modified.
 */
#include "soundcommands.h"

#include "storyboardhandle.h"
#include "undo.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>

namespace
{
// The argument is the untranslated source text, looked up in the SoundCmd context, so its wording
// has to match the translation entry.
QString undoText(const char *source)
{
  return QCoreApplication::translate("SoundCmd", source);
}
}

// Track commands.

class UndoAddAudioTrack : public QUndoCommand
{
public:
  UndoAddAudioTrack(SoundTrackList *tracks, SoundTrack *track, int index)
      : QUndoCommand(undoText("Add Audio Track")), m_tracks(tracks), m_track(track), m_index(index)
  {
  }
  void redo() override { m_tracks->insertTrack(m_index, m_track.getPointer()); }
  void undo() override { m_tracks->removeTrack(m_track.getPointer()); }

private:
  // The list is held by a plain pointer, so it has to outlive the step; the track is held by the
  // step itself and can be put back after leaving the list.
  SoundTrackList *m_tracks;
  SoundTrackP m_track;
  int m_index;
};

class UndoRemoveAudioTrack : public QUndoCommand
{
public:
  explicit UndoRemoveAudioTrack(SoundTrack *track)
      : QUndoCommand(undoText("Remove Audio Track")), m_tracks(track->getList()), m_track(track),
        m_index(m_tracks->indexOfTrack(track))
  {
  }
  void redo() override { m_tracks->removeTrack(m_track.getPointer()); }
  void undo() override { m_tracks->insertTrack(m_index, m_track.getPointer()); }

private:
  SoundTrackList *m_tracks;
  SoundTrackP m_track;
  int m_index;
};

class UndoMoveAudioTrack : public QUndoCommand
{
public:
  UndoMoveAudioTrack(SoundTrackList *tracks, int from, int to)
      : QUndoCommand(undoText("Move Audio Track")), m_tracks(tracks), m_from(from), m_to(to)
  {
  }
  void redo() override { m_tracks->moveTrack(m_from, m_to); }
  // Swapping the two indices reverses the move, provided the list is in the order redo left it,
  // which the order of the undo stack ensures.
  void undo() override { m_tracks->moveTrack(m_to, m_from); }

private:
  SoundTrackList *m_tracks;
  int m_from, m_to;
};

// Clip commands.

class UndoSplitSound : public QUndoCommand
{
public:
  UndoSplitSound(SoundTrack *track, SoundSequence *clip, int frame)
      : QUndoCommand(undoText("Split Audio Clip")), m_track(track), m_clip(clip), m_second(clip->clone()),
        m_length(clip->getLength()), m_endOffset(clip->getEndOffset()), m_startFrame(clip->getStartFrame()),
        m_frame(frame)
  {
    // Done once at construction, so that repeated redo runs reuse the same second clip with its
    // waveform ready.
    m_second->computeWaveform();
  }
  void redo() override
  {
    // For a clip starting at frame 10 with length 100 and no trims, a split at 40 gives the first
    // half an end offset of 70 (visible 10 to 40) and the second a start offset of 30 (visible 40
    // to 110). The second half keeps the original end offset, so an earlier trim there survives.
    m_clip->setEndOffset(m_length + m_startFrame - m_frame);
    m_second->setOffsets(m_frame - m_startFrame, m_endOffset);
    m_track->insertSequence(m_track->indexOfSequence(m_clip.getPointer()), m_second.getPointer());
  }
  void undo() override
  {
    m_clip->setEndOffset(m_endOffset);
    m_track->removeSequence(m_second.getPointer());
    m_track->sortSequences();
  }

private:
  SoundTrackP m_track;
  SoundPointer m_clip;
  SoundPointer m_second;
  int m_length, m_endOffset, m_startFrame, m_frame;
};

class UndoDeleteSound : public QUndoCommand
{
public:
  UndoDeleteSound(SoundTrack *track, SoundSequence *clip)
      : QUndoCommand(undoText("Delete Audio Clip")), m_track(track), m_clip(clip),
        m_index(track->indexOfSequence(clip))
  {
  }
  void redo() override { m_track->removeSequence(m_clip.getPointer()); }
  void undo() override { m_track->insertSequence(m_index, m_clip.getPointer()); }

private:
  SoundTrackP m_track;
  SoundPointer m_clip;
  int m_index;
};

class UndoAddSound : public QUndoCommand
{
public:
  UndoAddSound(SoundTrack *track, SoundSequence *clip, const QString &text)
      : QUndoCommand(text), m_track(track), m_clip(clip)
  {
  }
  void redo() override { m_track->insertSequence(m_track->getSoundSequenceCount(), m_clip.getPointer()); }
  void undo() override { m_track->removeSequence(m_clip.getPointer()); }

private:
  SoundTrackP m_track;
  SoundPointer m_clip;
};

class UndoMoveSoundBetweenTracks : public QUndoCommand
{
public:
  UndoMoveSoundBetweenTracks(SoundTrack *from, SoundTrack *to, SoundSequence *clip, int shift)
      : QUndoCommand(undoText("Move Sound")), m_from(from), m_to(to), m_clip(clip),
        m_startFrame(clip->getStartFrame()), m_shift(shift)
  {
  }
  void redo() override { place(m_from.getPointer(), m_to.getPointer(), m_startFrame + m_shift); }
  void undo() override { place(m_to.getPointer(), m_from.getPointer(), m_startFrame); }

private:
  void place(SoundTrack *from, SoundTrack *to, int startFrame)
  {
    // The start frame is changed before the clip changes tracks, so the receiving track gets it at
    // its new position.
    m_clip->setStartFrame(startFrame);
    from->removeSequence(m_clip.getPointer());
    to->insertSequence(to->getSoundSequenceCount(), m_clip.getPointer());
  }

  SoundTrackP m_from, m_to;
  SoundPointer m_clip;
  int m_startFrame, m_shift;
};

// Moves a clip along its track; the track re-sorts its clips, since the clip may pass others.
class UndoMoveSound : public QUndoCommand
{
public:
  UndoMoveSound(SoundTrack *track, SoundSequence *clip, int shift)
      : QUndoCommand(undoText("Move Sound")), m_track(track), m_clip(clip), m_startFrame(clip->getStartFrame()),
        m_shift(shift)
  {
  }
  void redo() override
  {
    // Computed from the stored start frame rather than the current one, so repeated redo runs
    // cannot add up the shift.
    m_clip->setStartFrame(m_startFrame + m_shift);
    m_track->sortSequences();
  }
  void undo() override
  {
    m_clip->setStartFrame(m_startFrame);
    m_track->sortSequences();
  }

private:
  SoundTrackP m_track;
  SoundPointer m_clip;
  int m_startFrame, m_shift;
};

SoundCmd::UndoResizeSound::UndoResizeSound(SoundTrack *track, SoundSequence *clip, int startChange, int endChange)
    : QUndoCommand(undoText("Edit Audio Clip")), m_track(track), m_clip(clip), m_startChange(startChange),
      m_endChange(endChange), m_startBefore(clip->getStartOffset()), m_endBefore(clip->getEndOffset())
{
}

void SoundCmd::UndoResizeSound::redo()
{
  // The changes are added to the trims the clip has now, so the step must start from the state its
  // constructor saw. When both ends change they are set together, because a pair that is valid as
  // a whole could pass through an invalid one if set singly.
  const int s = m_clip->getStartOffset(), e = m_clip->getEndOffset();
  if (m_endChange != 0 && m_startChange != 0)
    m_clip->setOffsets(s + m_startChange, e + m_endChange);
  else if (m_endChange != 0)
    m_clip->setEndOffset(e + m_endChange);
  else
    m_clip->setStartOffset(s + m_startChange);
  m_track->sortSequences();
}

void SoundCmd::UndoResizeSound::undo()
{
  // The trims before form a valid pair, so setting both at once always succeeds.
  m_clip->setOffsets(m_startBefore, m_endBefore);
  m_track->sortSequences();
}

// Operations.

SoundTrack *addAudioTrack(SoundTrackList *tracks, int index)
{
  if (!tracks)
    return nullptr;
  // An index equal to the track count is allowed and appends. With three tracks, an index of 7
  // becomes 3 and a negative one becomes 0.
  index = std::clamp(index, 0, tracks->getTrackCount());
  auto *track = new SoundTrack(SoundTrack::defaultName(tracks->getTrackCount()));
  pushUndo(new UndoAddAudioTrack(tracks, track, index));
  return track;
}

void removeAudioTrack(SoundTrack *track)
{
  if (track && track->getList())
    pushUndo(new UndoRemoveAudioTrack(track));
}

bool canMoveAudioTrackBy(const SoundTrack *track, int step)
{
  const SoundTrackList *tracks = track ? track->getList() : nullptr;
  if (!tracks)
    return false;
  // The first track moved by -1 gives -1 and the last moved by 1 gives the track count; both fall
  // outside the range and are refused.
  const int to = tracks->indexOfTrack(track) + step;
  return to >= 0 && to < tracks->getTrackCount();
}

namespace
{
void moveAudioTrackBy(SoundTrack *track, int step)
{
  if (!canMoveAudioTrackBy(track, step))
    return;
  SoundTrackList *tracks = track->getList();
  const int from = tracks->indexOfTrack(track);
  pushUndo(new UndoMoveAudioTrack(tracks, from, from + step));
}
}

void moveAudioTrackUp(SoundTrack *track)
{
  moveAudioTrackBy(track, -1);
}

void moveAudioTrackDown(SoundTrack *track)
{
  moveAudioTrackBy(track, 1);
}

bool canSplitSound(const SoundSequence *clip, int frame)
{
  // Both comparisons are strict, since a cut on either edge would leave one half with no visible
  // frames.
  return clip && frame > clip->getVisibleStart() && frame < clip->getVisibleEnd();
}

void splitSound(SoundTrack *track, SoundSequence *clip, int frame)
{
  if (!track || !canSplitSound(clip, frame))
    return;
  pushUndo(new UndoSplitSound(track, clip, frame));
}

void deleteSound(SoundTrack *track, SoundSequence *clip)
{
  // A clip that is not on this track is ignored; its index of -1 would be no place to reinsert it
  // on undo.
  if (track && clip && track->indexOfSequence(clip) >= 0)
    pushUndo(new UndoDeleteSound(track, clip));
}

// Assumes no other clip reaches past both ends of this one: such a clip would only have its start
// trimmed and lose its left part. That is why callers split at the clip's visible start first.
void resolveSoundOverlaps(SoundTrack *track, SoundSequence *clip)
{
  if (!track || !clip)
    return;
  const int vs = clip->getVisibleStart(), ve = clip->getVisibleEnd();
  QList<SoundSequence *> others = track->sequencesInRange(vs, ve);
  others.removeAll(clip);
  for (SoundSequence *other : std::as_const(others)) {
    const int vs2 = other->getVisibleStart(), ve2 = other->getVisibleEnd();
    // The other clip goes on past the end, so its start is trimmed. With the clip at 20 to 50 and
    // the other at 40 to 80, the trim grows by 10 and the other begins at 50.
    if (ve < ve2) {
      if (ve > vs2)
        pushUndo(new SoundCmd::UndoResizeSound(track, other, ve - vs2, 0));
    } else if (vs2 < vs) {
      // The other clip begins earlier, so its end is trimmed: one at 10 to 30 against a clip at 20
      // to 50 loses 10 frames and ends at 20. A left half just split off at 20 merely touches the
      // clip and stays whole.
      if (ve2 > vs)
        pushUndo(new SoundCmd::UndoResizeSound(track, other, 0, ve2 - vs));
    } else {
      // Neither end sticks out, so nothing of the other clip would remain visible.
      pushUndo(new UndoDeleteSound(track, other));
    }
  }
}

namespace
{
// A clip put on the track at its visible start: splits the clip it starts in, then clears what it covers.
void placeSound(SoundTrack *track, SoundSequence *clip, const QString &text)
{
  const int f = clip->getVisibleStart();
  // The new clip is not on the track yet, so the lookup cannot find it. If the covered clip starts
  // exactly at this frame, splitSound does nothing and the overlap pass handles it.
  if (SoundSequence *covered = track->sequenceAt(f))
    splitSound(track, covered, f);
  pushUndo(new UndoAddSound(track, clip, text));
  resolveSoundOverlaps(track, clip);
}
}

void SoundCmd::importSound(SoundTrack *track, SoundSequence *clip)
{
  if (!track || !clip)
    return;
  UndoMacro macro(undoText("Import Audio Clip"));
  placeSound(track, clip, undoText("Import Audio Clip"));
}

void pasteSound(SoundTrack *track, SoundSequence *clip, int shift)
{
  if (!track || !clip)
    return;
  // Shifted outside any undo step: undo merely takes the clip off the track, so its start frame
  // still holds when redo adds it again.
  clip->setStartFrame(clip->getStartFrame() + shift);
  clip->computeWaveform();
  placeSound(track, clip, QCoreApplication::translate("SoundSelection", "Paste Audio Clip"));
}

SoundSequence *importSoundFile(SoundTrack *track, int frame, const QString &path, QString *message)
{
  // A track outside any list returns null without touching the message, as there is no list to
  // load the clip through.
  SoundTrackList *tracks = track ? track->getList() : nullptr;
  if (!tracks)
    return nullptr;
  QString error;
  bool tooLarge = false;
  const SoundPointer clip = tracks->loadClip(frame, path, 0, 0, &error, &tooLarge);
  if (!clip) {
    const QString file = QFileInfo(path).fileName();
    // The reason goes with the message, so that the user learns why the file cannot be used.
    if (message)
      *message = tooLarge ? QCoreApplication::translate("AudioStrip", "It is not possible to load the %1 file: the "
                                                                      "file is too large.\nTry to split it in "
                                                                      "smaller sections")
                                .arg(file)
                          : QCoreApplication::translate("AudioStrip", "It is not possible to load the %1 file.")
                                    .arg(file) +
                                QLatin1Char('\n') + error;
    return nullptr;
  }
  SoundCmd::importSound(track, clip.getPointer());
  return clip.getPointer();
}

void SoundCmd::moveSound(SoundTrack *track, SoundSequence *clip, int shift)
{
  if (!track || !clip || shift == 0)
    return;
  UndoMacro macro(undoText("Move Sound"));
  const int f = clip->getVisibleStart() + shift;
  // The clip itself is left out of the search, because a short move can land its new start inside
  // its own old span. The split comes before the move, while the covered clip is still whole.
  if (SoundSequence *covered = track->sequenceAtOtherThan(f, clip))
    splitSound(track, covered, f);
  pushUndo(new UndoMoveSound(track, clip, shift));
  resolveSoundOverlaps(track, clip);
}

void SoundCmd::clearTrack(SoundTrack *track)
{
  if (!track || track->getSoundSequenceCount() == 0)
    return;
  UndoMacro macro(undoText("Clear Audio Track"));
  // Runs from the last clip to the first, so removals do not shift the indices still to be
  // visited. Undone in reverse, the clips return from index 0 upwards, each to the index it
  // recorded.
  for (int i = track->getSoundSequenceCount() - 1; i >= 0; --i)
    deleteSound(track, track->getSoundSequence(i));
}

void moveSoundToTrack(SoundTrack *from, SoundTrack *to, SoundSequence *clip, int shift)
{
  if (!from || !to || !clip || from->indexOfSequence(clip) < 0)
    return;
  UndoMacro macro(undoText("Move Sound"));
  const int f = clip->getVisibleStart() + shift;
  if (SoundSequence *covered = to->sequenceAtOtherThan(f, clip))
    splitSound(to, covered, f);
  pushUndo(new UndoMoveSoundBetweenTracks(from, to, clip, shift));
  resolveSoundOverlaps(to, clip);
}

void resizeSound(SoundTrack *track, SoundSequence *clip, int startChange, int endChange)
{
  if (!track || !clip)
    return;
  // The drag has already changed the trims, so they are first taken back; the step's constructor
  // then records the true earlier values and its first redo applies the change once, not twice. A
  // start offset dragged from 20 to 5 comes with a change of -15: it goes back to 20 here and to 5
  // again in redo.
  if (startChange != 0)
    clip->setStartOffset(clip->getStartOffset() - startChange);
  if (endChange != 0)
    clip->setEndOffset(clip->getEndOffset() - endChange);
  UndoMacro macro(undoText("Edit Audio Clip"));
  const int s0 = clip->getStartOffset(), e0 = clip->getEndOffset();
  pushUndo(new SoundCmd::UndoResizeSound(track, clip, startChange, endChange));
  // Only a smaller start offset uncovers frames. The offset is read after the push, so it is the
  // one the clip really has, and just the newly shown span, from the new visible start to the old
  // one, is cleared.
  if (startChange != 0 && clip->getStartOffset() < s0) {
    const int vs = clip->getVisibleStart();
    for (SoundSequence *other : track->sequencesInRange(vs, clip->getStartFrame() + s0)) {
      if (other == clip)
        continue;
      // A neighbour that begins before the new start keeps its front and loses the frames from
      // there on; one that begins at or after it is deleted.
      if (other->getVisibleStart() < vs)
        pushUndo(new SoundCmd::UndoResizeSound(track, other, 0, other->getVisibleEnd() - vs));
      else
        pushUndo(new UndoDeleteSound(track, other));
    }
  }
  if (endChange != 0 && clip->getEndOffset() < e0) {
    const int ve = clip->getVisibleEnd();
    // The range begins at the old visible end, worked out from e0, and runs to the new one. A
    // neighbour reaching beyond the new end has its start trimmed up to it.
    for (SoundSequence *other : track->sequencesInRange(clip->getStartFrame() + clip->getLength() - e0, ve)) {
      if (other == clip)
        continue;
      if (other->getVisibleEnd() > ve)
        pushUndo(new SoundCmd::UndoResizeSound(track, other, ve - other->getVisibleStart(), 0));
      else
        pushUndo(new UndoDeleteSound(track, other));
    }
  }
}

// Settings of a track.

namespace
{
void markModified(StoryBoardHandle *handle)
{
  // A handle without a storyboard has nothing to mark, so the setting is still applied but no
  // modified flag is set.
  if (handle && handle->getStoryBoard())
    handle->setModified(true);
}
}

void renameAudioTrack(SoundTrack *track, const QString &name, StoryBoardHandle *handle)
{
  // An unchanged name returns early, so confirming the same text does not mark the storyboard
  // modified. Volume and the enabled flag follow the same rule.
  if (!track || track->getName() == name)
    return;
  track->setName(name);
  markModified(handle);
}

void setAudioTrackVolume(SoundTrack *track, double volume, StoryBoardHandle *handle)
{
  if (!track || track->getVolume() == volume)
    return;
  track->setVolume(volume);
  markModified(handle);
}

void setAudioTrackEnabled(SoundTrack *track, bool enabled, StoryBoardHandle *handle)
{
  if (!track || track->isEnabled() == enabled)
    return;
  track->setEnabled(enabled);
  markModified(handle);
}

void setAudioTrackShown(SoundTrack *track, bool shown)
{
  if (track)
    track->setVisible(shown);
}
