/*
 * Routes a selection's current state and change signal through its SelectionHandle, and updates
 * index sets before announcing them.
 */
#include "selection.h"

#include "selectionhandle.h"
#include "undo.h"

#include <QCoreApplication>

Selection::~Selection() = default;

void Selection::makeCurrent()
{
  m_handle->setSelection(this);
}

void Selection::makeNotCurrent()
{
  // A selection that is no longer current must not displace the one that replaced it.
  if (isCurrent())
    m_handle->setSelection(nullptr);
}

bool Selection::isCurrent() const
{
  return m_handle->getSelection() == this;
}

void Selection::notifySelectionChanged() const
{
  emit m_handle->selectionChanged();
}

void Selection::cutAsMacro(const char *undoText)
{
  const UndoMacro macro(QCoreApplication::translate("Selection", undoText));
  // Copying comes first, while what the deletion removes is still there.
  copySelection();
  deleteSelection();
}

void IndexSelection::selectNone(bool notify)
{
  m_indices.clear();
  if (notify)
    notifySelectionChanged();
}

void IndexSelection::setSelected(int index, bool on)
{
  if (on)
    m_indices.insert(index);
  else
    m_indices.erase(index);
  notifySelectionChanged();
}
