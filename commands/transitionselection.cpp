/*
 * Keeps the one picked transition, announces when the pick changes, and passes deletion on to
 * deleteTransition, which records it as an undoable step.
 */
#include "transitionselection.h"

#include "transitioncommands.h"

void TransitionSelection::setTransition(Transition *transition)
{
  if (transition == m_transition)
    return;
  m_transition = transition;
  notifySelectionChanged();
}

void TransitionSelection::selectNone(bool notify)
{
  m_transition = nullptr;
  if (notify)
    notifySelectionChanged();
}

void TransitionSelection::deleteSelection()
{
  if (m_transition)
    deleteTransition(m_transition);
}
