/*
 * Makes the new selection current before emptying the previous one, so whatever runs meanwhile
 * already finds the new one.
 */
#include "selectionhandle.h"

#include "selection.h"

void SelectionHandle::setSelection(Selection *selection)
{
  if (!selection || selection == m_selection)
    return;
  Selection *previous = m_selection;
  m_selection = selection;
  emit selectionSwitched();
  if (previous)
    previous->selectNone(false);
}

void SelectionHandle::selectNone(bool notify)
{
  if (m_selection)
    m_selection->selectNone(notify);
}
