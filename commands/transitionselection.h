#pragma once

#include "selection.h"

class Transition;

// The one transition picked on the timeline's panel strip. The transition is not referenced: the selection
// only compares it with the transitions it meets and is emptied when the timeline rebuilds its panels.
class TransitionSelection : public Selection
{
public:
  using Selection::Selection;

  Transition *getTransition() const { return m_transition; }
  // Announces selectionChanged() only when the transition differs from the held one.
  void setTransition(Transition *transition);

  bool isEmpty() const override { return !m_transition; }
  // Forgets the transition; with notify announces the change even when none was held.
  void selectNone(bool notify) override;

  // A transition is never copied or pasted; it is deleted through the transition actions of the main window.
  void copySelection() override {}
  void pasteSelection() override {}
  // Takes the transition off its panels ("Delete Transition"); the selection keeps pointing at it.
  void deleteSelection() override;
  void cutSelection() override {}

private:
  Transition *m_transition = nullptr;
};
