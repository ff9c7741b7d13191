#pragma once

#include <QString>
#include <QUndoCommand>

#include "soundtrack.h"

class StoryBoardHandle;

// The edits of the storyboard's sound tracks and their clips, each recorded with pushUndo and done in its first
// redo. Clips on one track never overlap: every edit that lets a clip cover frames of another clip splits, trims
// or deletes the other clips inside the same undo step.

// A new track at the index of the list (named after its place, shown, enabled, volume 1); returns it.
SoundTrack *addAudioTrack(SoundTrackList *tracks, int index);
// The track out of its list; nothing for a track in no list.
void removeAudioTrack(SoundTrack *track);
void moveAudioTrackUp(SoundTrack *track);
void moveAudioTrackDown(SoundTrack *track);
// Whether the track is in a list and has a neighbour there on that side (step -1 up, 1 down) to change places with.
bool canMoveAudioTrackBy(const SoundTrack *track, int step);
// Splits the clip at a frame strictly inside its visible part.
void splitSound(SoundTrack *track, SoundSequence *clip, int frame);
bool canSplitSound(const SoundSequence *clip, int frame);
void deleteSound(SoundTrack *track, SoundSequence *clip);
void moveSoundToTrack(SoundTrack *from, SoundTrack *to, SoundSequence *clip, int shift);
// Records trims that were applied to the clip already while an edge was dragged (the amounts by which each trim
// grew): the step puts them back, does them again as its first redo and clears what the clip now covers.
void resizeSound(SoundTrack *track, SoundSequence *clip, int startChange, int endChange);
// Pushes the trims and deletions that clear the clip's visible span on the track; only called inside a macro.
void resolveSoundOverlaps(SoundTrack *track, SoundSequence *clip);
// Puts a copied clip on the track shifted by frames, clearing what it covers; the caller's macro names the step.
void pasteSound(SoundTrack *track, SoundSequence *clip, int shift);

// Reads a sound file into a new clip on the track at the frame as one undo step. Null when it cannot be read,
// with the message that tells the user why.
SoundSequence *importSoundFile(SoundTrack *track, int frame, const QString &path, QString *message);

// A track's name, volume and enabled flag are edits of the storyboard without an undo step: they mark it
// modified through its handle (without announcing a storyboard change: the track's views update themselves).
void renameAudioTrack(SoundTrack *track, const QString &name, StoryBoardHandle *handle);
void setAudioTrackVolume(SoundTrack *track, double volume, StoryBoardHandle *handle);
void setAudioTrackEnabled(SoundTrack *track, bool enabled, StoryBoardHandle *handle);
// Whether the track's strip is shown; a view setting saved with the storyboard, not an edit.
void setAudioTrackShown(SoundTrack *track, bool shown);

namespace SoundCmd
{
// A clip placed on the track as one undo step, splitting a clip it starts in and clearing what it covers.
void importSound(SoundTrack *track, SoundSequence *clip);
void moveSound(SoundTrack *track, SoundSequence *clip, int shift);
void clearTrack(SoundTrack *track);

// Changes a clip's trims by the given amounts; the clip's track re-sorts its clips after each change.
class UndoResizeSound : public QUndoCommand
{
public:
  UndoResizeSound(SoundTrack *track, SoundSequence *clip, int startChange, int endChange);
  void redo() override;
  void undo() override;

private:
  SoundTrackP m_track;
  SoundPointer m_clip;
  int m_startChange, m_endChange;
  int m_startBefore, m_endBefore;
};
}
