#pragma once

#include <QColor>

class StoryBoard;
class Transition;

namespace Halvern
{
class Panel;
}

// Undoable edits of the transitions that open and close panels, recorded with pushUndo. Each does nothing for
// null panels or transitions.

// A new fade in at the panel's start ("Fade In Transition"), or a new fade out at its end ("Fade Out
// Transition"), replacing what the panel had on that side.
void addFadeIn(Halvern::Panel *panel, const QColor &color);
void addFadeOut(Halvern::Panel *panel, const QColor &color);
// A new dissolve, or wipe (direction true from the left edge, false from the right), at the end of `from` and
// the start of `to`, as one step ("Dissolve Transition", "Wipe Transition").
void addDissolve(Halvern::Panel *from, Halvern::Panel *to);
void addWipe(Halvern::Panel *from, Halvern::Panel *to, bool direction);
// Takes the transition off the panel sides that hold it ("Delete Transition").
void deleteTransition(Transition *transition);
// Record a length change the caller has already made: a fade's Duration, or one side of a dissolve or wipe
// (StartDuration in its earlier panel when startSide is true, else EndDuration in its later one).
void changeFadeDuration(Transition *transition, int delta);
void changeDissolveDuration(Transition *transition, int delta, bool startSide);
// Deletes every dissolve or wipe of the storyboard whose two panels are no longer neighbours; part of the
// structural edits. Nothing without a storyboard.
void removeInvalidTransitions(StoryBoard *storyBoard);
