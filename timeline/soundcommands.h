#pragma once

#include <QUndoCommand>

class AudioStrip;
class SoundSequence;

// The undoable edits of audio tracks and their clips. Clips on one track never overlap: every edit that lets a
// clip cover frames of another clip splits, trims or deletes the other clips inside the same undo step. Each
// operation pushes on TApp's current undo stack and works on the timeline TApp holds.

// A new track at the index (empty name, shown, enabled, volume 1); returns it.
AudioStrip *addAudioTrack(int index);
void removeAudioTrack(AudioStrip *track);
void moveAudioTrackUp(AudioStrip *track);
void moveAudioTrackDown(AudioStrip *track);
// Splits the clip at a frame strictly inside its visible part.
void splitSound(AudioStrip *track, SoundSequence *clip, int frame);
void deleteSound(AudioStrip *track, SoundSequence *clip);
void moveSoundToTrack(AudioStrip *from, AudioStrip *to, SoundSequence *clip, int shift);
// Records trims that the audio strip already applied live while an edge was dragged.
void resizeSound(AudioStrip *track, SoundSequence *clip, int startChange, int endChange);
// Pushes the trims and deletions that clear the clip's visible span on the track; only called inside a macro.
void resolveSoundOverlaps(AudioStrip *track, SoundSequence *clip);

namespace SoundCmd
{
// The work of AudioStrip::importSound, AudioStrip::moveSound and AudioStrip::clearTrack.
void importSound(AudioStrip *track, SoundSequence *clip, int startFrame);
void moveSound(AudioStrip *track, SoundSequence *clip, int shift);
void clearTrack(AudioStrip *track);

// Changes a clip's trims by the given amounts; the clip's track re-sorts its clips after each change.
class UndoResizeSound : public QUndoCommand
{
public:
  UndoResizeSound(AudioStrip *track, SoundSequence *clip, int startChange, int endChange);
  ~UndoResizeSound() override;
  void redo() override;
  void undo() override;

private:
  AudioStrip *m_track;
  SoundSequence *m_clip;
  int m_startChange, m_endChange;
  int m_startBefore, m_endBefore;
};
}
