/*
 * Carries out edits of audio tracks and clips as undo commands. An operation checks its arguments
 * and pushes a command; the push runs the command's redo at once, so the lines after it already
 * see the edited track. Commands keep counted references to their tracks and clips, so objects
 * taken off the timeline survive for undo. Imports and moves open a macro, split the clip under
 * the new start, push the edit itself and then clear the overlaps that remain, in that order.
 */
#include "soundcommands.h"

#include "audiostrip.h"
#include "tapp.h"
#include "timeline.h"
#include "undo.h"

#include <QCoreApplication>
#include <QUndoCommand>

namespace
{
QString undoText(const char *source)
{
  return QCoreApplication::translate("SoundCmd", source);
}

// May be null; the track operations check it before they push anything.
TimeLine *timeLine()
{
  return TApp::instance()->getTimeLine();
}

// A counted reference kept by a command for its life.
template <class T>
T *hold(T *object)
{
  // Null passes through unchanged, so a command can hold whatever it was given. Each hold needs
  // one letGo in the destructor.
  if (object)
    object->addRef();
  return object;
}

template <class T>
void letGo(T *object)
{
  if (object)
    object->release();
}
}

// Track commands.

class UndoAddAudioTrack : public QUndoCommand
{
public:
  UndoAddAudioTrack(TimeLine *timeLine, AudioStrip *track, int index)
      : QUndoCommand(undoText("Add Audio Track")), m_timeLine(timeLine), m_track(hold(track)), m_index(index)
  {
  }
  ~UndoAddAudioTrack() override { letGo(m_track); }
  void redo() override
  {
    // The track is already on the timeline when the command is pushed, as addAudioTrack has just
    // created it there. The redo that comes with the push is therefore skipped; inserting again
    // would add the track twice.
    if (m_first)
      m_first = false;
    else
      m_timeLine->insertAudioStrip(m_index, m_track);
  }
  void undo() override { m_timeLine->removeAudioStrip(m_track); }

private:
  // Not counted, unlike the track: the timeline must outlive the commands that point to it.
  TimeLine *m_timeLine;
  AudioStrip *m_track;
  int m_index;
  bool m_first = true;
};

class UndoRemoveAudioTrack : public QUndoCommand
{
public:
  // The index is read here, while the track is still on the timeline. After the first redo it
  // could no longer be looked up, and undo needs it to put the track back in its old place.
  UndoRemoveAudioTrack(TimeLine *timeLine, AudioStrip *track)
      : QUndoCommand(undoText("Remove Audio Track")), m_timeLine(timeLine), m_track(hold(track)),
        m_index(timeLine->indexOfStrip(track))
  {
  }
  ~UndoRemoveAudioTrack() override { letGo(m_track); }
  void redo() override { m_timeLine->removeAudioStrip(m_track); }
  void undo() override { m_timeLine->insertAudioStrip(m_index, m_track); }

private:
  TimeLine *m_timeLine;
  AudioStrip *m_track;
  int m_index;
};

class UndoMoveAudioTrack : public QUndoCommand
{
public:
  UndoMoveAudioTrack(TimeLine *timeLine, AudioStrip *track, int from, int to)
      : QUndoCommand(undoText("Move Audio Track")), m_timeLine(timeLine), m_track(hold(track)), m_from(from), m_to(to)
  {
  }
  ~UndoMoveAudioTrack() override { letGo(m_track); }
  // Moves go by position, not by pointer. The positions stay right because the undo stack replays
  // commands strictly in order, so the timeline is arranged as it was when they were recorded.
  void redo() override { m_timeLine->moveAudioStrip(m_from, m_to); }
  void undo() override { m_timeLine->moveAudioStrip(m_to, m_from); }

private:
  TimeLine *m_timeLine;
  AudioStrip *m_track;
  int m_from, m_to;
};

// Clip commands.

class UndoSplitSound : public QUndoCommand
{
public:
  // The clip's trims and place are recorded before the first redo changes them, and redo computes
  // both halves from these values. It therefore gives the same split however often it is repeated.
  UndoSplitSound(AudioStrip *track, SoundSequence *clip, int frame)
      : QUndoCommand(undoText("Split Audio Clip")), m_track(hold(track)), m_clip(hold(clip)),
        m_second(hold(clip->clone())), m_length(clip->getLength()), m_startOffset(clip->getStartOffset()),
        m_endOffset(clip->getEndOffset()), m_startFrame(clip->getStartFrame()), m_frame(frame)
  {
    m_second->computeWaveform();
  }
  ~UndoSplitSound() override
  {
    letGo(m_track);
    letGo(m_clip);
    letGo(m_second);
  }
  void redo() override
  {
    // The first half ends and the second half starts at the split frame. For a clip starting at
    // frame 100 with length 50, split at 120, the first gets end trim 100 + 50 - 120 = 30 and the
    // second gets start trim 20. The second keeps the end trim the whole clip had.
    m_clip->setEndOffset(m_length + m_startFrame - m_frame);
    m_second->setOffsets(m_frame - m_startFrame, m_endOffset);
    m_track->insertSequence(m_track->indexOfSequence(m_clip), m_second);
  }
  void undo() override
  {
    // Giving the first half its old end trim makes it cover the second half's frames again, so the
    // second half has to leave the track in the same step.
    m_clip->setEndOffset(m_endOffset);
    m_track->removeSequence(m_second);
    m_track->sortSequences();
  }

private:
  AudioStrip *m_track;
  SoundSequence *m_clip;
  // One clone serves every redo. Later commands on the second half keep pointing to a valid object
  // after undo and redo.
  SoundSequence *m_second;
  int m_length, m_startOffset, m_endOffset, m_startFrame, m_frame;
};

class UndoDeleteSound : public QUndoCommand
{
public:
  // As with tracks, the clip's index has to be read before the push removes it.
  UndoDeleteSound(AudioStrip *track, SoundSequence *clip)
      : QUndoCommand(undoText("Delete Audio Clip")), m_track(hold(track)), m_clip(hold(clip)),
        m_index(track->indexOfSequence(clip))
  {
  }
  ~UndoDeleteSound() override
  {
    letGo(m_track);
    letGo(m_clip);
  }
  void redo() override { m_track->removeSequence(m_clip); }
  void undo() override { m_track->insertSequence(m_index, m_clip); }

private:
  AudioStrip *m_track;
  SoundSequence *m_clip;
  int m_index;
};

class UndoAddSound : public QUndoCommand
{
public:
  UndoAddSound(AudioStrip *track, SoundSequence *clip)
      : QUndoCommand(undoText("Import Audio Clip")), m_track(hold(track)), m_clip(hold(clip))
  {
  }
  ~UndoAddSound() override
  {
    letGo(m_track);
    letGo(m_clip);
  }
  void redo() override { m_track->insertSequence(m_track->getSoundSequenceCount(), m_clip); }
  void undo() override { m_track->removeSequence(m_clip); }

private:
  AudioStrip *m_track;
  SoundSequence *m_clip;
};

class UndoMoveSoundBetweenTracks : public QUndoCommand
{
public:
  UndoMoveSoundBetweenTracks(AudioStrip *from, AudioStrip *to, SoundSequence *clip, int shift)
      : QUndoCommand(undoText("Move Sound")), m_from(hold(from)), m_to(hold(to)), m_clip(hold(clip)),
        m_startFrame(clip->getStartFrame()), m_shift(shift)
  {
  }
  ~UndoMoveSoundBetweenTracks() override
  {
    letGo(m_from);
    letGo(m_to);
    letGo(m_clip);
  }
  // Both directions set an absolute start frame, so repeated undo and redo cannot drift. With
  // start 40 and shift -15, redo places the clip at 25 and undo at 40.
  void redo() override { place(m_from, m_to, m_startFrame + m_shift); }
  void undo() override { place(m_to, m_from, m_startFrame); }

private:
  void place(AudioStrip *from, AudioStrip *to, int startFrame)
  {
    // Keeps the clip alive while it belongs to neither track, between the removal and the
    // insertion.
    TSmartPointerT<SoundSequence> keep(m_clip);
    m_clip->setStartFrame(startFrame);
    from->removeSequence(m_clip);
    to->insertSequence(to->getSoundSequenceCount(), m_clip);
  }

  AudioStrip *m_from, *m_to;
  SoundSequence *m_clip;
  int m_startFrame, m_shift;
};

// Moves a clip along its track; the track re-sorts its clips, since the clip may pass others.
class UndoMoveSound : public QUndoCommand
{
public:
  UndoMoveSound(AudioStrip *track, SoundSequence *clip, int shift)
      : QUndoCommand(undoText("Move Sound")), m_track(hold(track)), m_clip(hold(clip)),
        m_startFrame(clip->getStartFrame()), m_shift(shift)
  {
  }
  ~UndoMoveSound() override
  {
    letGo(m_track);
    letGo(m_clip);
  }
  void redo() override
  {
    m_clip->setStartFrame(m_startFrame + m_shift);
    m_track->sortSequences();
  }
  void undo() override
  {
    m_clip->setStartFrame(m_startFrame);
    m_track->sortSequences();
  }

private:
  AudioStrip *m_track;
  SoundSequence *m_clip;
  int m_startFrame, m_shift;
};

// The trims before are read from the clip, so it must not have the changes applied yet when the
// command is built. A positive change trims more off that edge, a negative one uncovers frames.
SoundCmd::UndoResizeSound::UndoResizeSound(AudioStrip *track, SoundSequence *clip, int startChange, int endChange)
    : QUndoCommand(undoText("Edit Audio Clip")), m_track(hold(track)), m_clip(hold(clip)), m_startChange(startChange),
      m_endChange(endChange), m_startBefore(clip->getStartOffset()), m_endBefore(clip->getEndOffset())
{
}

SoundCmd::UndoResizeSound::~UndoResizeSound()
{
  letGo(m_track);
  letGo(m_clip);
}

void SoundCmd::UndoResizeSound::redo()
{
  const int s = m_clip->getStartOffset(), e = m_clip->getEndOffset();
  // When both trims change they are set together, so the clip is not asked to accept a
  // half-changed pair. The changes are added to the current trims; this is repeatable because undo
  // puts back the exact trims from before.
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

AudioStrip *addAudioTrack(int index)
{
  TimeLine *timeline = timeLine();
  if (!timeline)
    return nullptr;
  // This already puts the track on the timeline. The command pushed below only records that for
  // undo and for later redos.
  auto *track = qobject_cast<AudioStrip *>(timeline->createAudioStrip(index, QString(), true, true, 1.0));
  if (track)
    pushUndo(new UndoAddAudioTrack(timeline, track, index));
  return track;
}

void removeAudioTrack(AudioStrip *track)
{
  if (track && timeLine() && timeLine()->indexOfAudioStrip(track) >= 0)
    pushUndo(new UndoRemoveAudioTrack(timeLine(), track));
}

void moveAudioTrackUp(AudioStrip *track)
{
  TimeLine *timeline = timeLine();
  // The first audio track cannot go further up, and a track that is not on this timeline is
  // ignored.
  if (!track || !timeline || timeline->isFirstAudioStrip(track) || timeline->indexOfAudioStrip(track) < 0)
    return;
  // The command takes positions as indexOfStrip counts them. A track at 3 is moved from 3 to 2,
  // and undo moves it from 2 to 3.
  const int i = timeline->indexOfStrip(track);
  pushUndo(new UndoMoveAudioTrack(timeline, track, i, i - 1));
}

void moveAudioTrackDown(AudioStrip *track)
{
  TimeLine *timeline = timeLine();
  if (!track || !timeline || timeline->isLastAudioStrip(track) || timeline->indexOfAudioStrip(track) < 0)
    return;
  const int i = timeline->indexOfStrip(track);
  pushUndo(new UndoMoveAudioTrack(timeline, track, i, i + 1));
}

void splitSound(AudioStrip *track, SoundSequence *clip, int frame)
{
  // Both bounds are excluded so that each half keeps at least one frame: a clip visible from 100
  // to 150 can be split at 101 to 149. Callers rely on a frame at an edge being quietly ignored.
  if (!track || !clip || frame <= clip->getVisibleStart() || frame >= clip->getVisibleEnd())
    return;
  pushUndo(new UndoSplitSound(track, clip, frame));
}

void deleteSound(AudioStrip *track, SoundSequence *clip)
{
  if (track && clip && track->indexOfSequence(clip) >= 0)
    pushUndo(new UndoDeleteSound(track, clip));
}

// Expects that no other clip covers frames on both sides of the given one. Such a clip would only
// lose its front up to the given clip's end, which is why callers split it at the new start first.
void resolveSoundOverlaps(AudioStrip *track, SoundSequence *clip)
{
  if (!track || !clip)
    return;
  const int vs = clip->getVisibleStart(), ve = clip->getVisibleEnd();
  // The list is taken before anything is pushed, so trims and deletions do not disturb the loop.
  // The clip itself is in the range too and must be left out.
  QList<SoundSequence *> others = track->sequencesInRange(vs, ve);
  others.removeAll(clip);
  for (SoundSequence *other : std::as_const(others)) {
    const int vs2 = other->getVisibleStart(), ve2 = other->getVisibleEnd();
    // The other clip reaches past the end, so its front is trimmed. With this clip at 100 to 150
    // and the other at 130 to 180, the start trim grows by 20 and the other starts at 150.
    if (ve < ve2) {
      if (ve > vs2)
        pushUndo(new SoundCmd::UndoResizeSound(track, other, ve - vs2, 0));
    } else if (vs2 < vs) {
      // The other clip starts earlier and ends inside, so its tail is trimmed. One at 80 to 120
      // loses 120 - 100 = 20 frames and ends at 100.
      if (ve2 > vs)
        pushUndo(new SoundCmd::UndoResizeSound(track, other, 0, ve2 - vs));
    } else {
      // What is left lies wholly within the span, equal spans included, and no part of it would
      // stay visible.
      pushUndo(new UndoDeleteSound(track, other));
    }
  }
}

void SoundCmd::importSound(AudioStrip *track, SoundSequence *clip, int)
{
  if (!track || !clip)
    return;
  UndoMacro macro(undoText("Import Audio Clip"));
  const int f = clip->getVisibleStart();
  // The split comes before the new clip is added; afterwards the lookup at this frame could find
  // the new clip itself.
  if (SoundSequence *covered = track->sequenceAt(f))
    splitSound(track, covered, f);
  pushUndo(new UndoAddSound(track, clip));
  resolveSoundOverlaps(track, clip);
}

void SoundCmd::moveSound(AudioStrip *track, SoundSequence *clip, int shift)
{
  if (!track || !clip || shift == 0)
    return;
  UndoMacro macro(undoText("Move Sound"));
  // The start after the move, worked out beforehand because the push changes the clip's own start.
  const int f = clip->getVisibleStart() + shift;
  // The clip itself is left out because a short shift lands inside it: at 100 to 150 and moved by
  // 10, it covers its own new start 110.
  if (SoundSequence *covered = track->sequenceAtOtherThan(f, clip))
    splitSound(track, covered, f);
  pushUndo(new UndoMoveSound(track, clip, shift));
  resolveSoundOverlaps(track, clip);
}

void SoundCmd::clearTrack(AudioStrip *track)
{
  if (!track || track->getSoundSequenceCount() == 0)
    return;
  UndoMacro macro(undoText("Clear Audio Track"));
  // Deleting from the end keeps the remaining indexes valid, as each push removes its clip at
  // once. Undo then runs from the first clip to the last, so each recorded index fits when its
  // clip returns.
  for (int i = track->getSoundSequenceCount() - 1; i >= 0; --i)
    deleteSound(track, track->getSequence(i));
}

void moveSoundToTrack(AudioStrip *from, AudioStrip *to, SoundSequence *clip, int shift)
{
  // A shift of zero is allowed here, unlike in moveSound, since the track still changes.
  if (!from || !to || !clip || from->indexOfSequence(clip) < 0)
    return;
  UndoMacro macro(undoText("Move Sound"));
  const int f = clip->getVisibleStart() + shift;
  if (SoundSequence *covered = to->sequenceAtOtherThan(f, clip))
    splitSound(to, covered, f);
  pushUndo(new UndoMoveSoundBetweenTracks(from, to, clip, shift));
  resolveSoundOverlaps(to, clip);
}

void resizeSound(AudioStrip *track, SoundSequence *clip, int startChange, int endChange)
{
  if (!track || !clip)
    return;
  // The drag has already changed the trims. They are taken back first so that the command records
  // the state before the drag, and its redo applies the change exactly once.
  if (startChange != 0)
    clip->setStartOffset(clip->getStartOffset() - startChange);
  if (endChange != 0)
    clip->setEndOffset(clip->getEndOffset() - endChange);
  UndoMacro macro(undoText("Edit Audio Clip"));
  // The trims before the drag, kept to tell growth from shrinking and to find the newly covered
  // frames.
  const int s0 = clip->getStartOffset(), e0 = clip->getEndOffset();
  pushUndo(new SoundCmd::UndoResizeSound(track, clip, startChange, endChange));
  // Only an edge that moved outwards can cover other clips. With start frame 100 and the start
  // trim going from 20 to 10, frames 110 to 120 are new; a clip visible from 90 to 115 has 5
  // frames trimmed off its end.
  if (startChange != 0 && clip->getStartOffset() < s0) {
    const int vs = clip->getVisibleStart();
    for (SoundSequence *other : track->sequencesInRange(vs, clip->getStartFrame() + s0)) {
      if (other == clip)
        continue;
      if (other->getVisibleStart() < vs)
        pushUndo(new SoundCmd::UndoResizeSound(track, other, 0, other->getVisibleEnd() - vs));
      else
        pushUndo(new UndoDeleteSound(track, other));
    }
  }
  if (endChange != 0 && clip->getEndOffset() < e0) {
    const int ve = clip->getVisibleEnd();
    // The range runs from the old visible end to the new one. With start 0, length 100 and the end
    // trim going from 30 to 10, that is 70 to 90; a clip at 80 to 120 loses its first 10 frames.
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
