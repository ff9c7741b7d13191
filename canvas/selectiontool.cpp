#include "selectiontool.h"

#include "undoexecution.h"

void SelectionTool::doConfirmSelection()
{
  if (!m_selection.isFloating()) {
    m_selection.selectNone(true);
    return;
  }
  // Confirming pushes a step, which must not happen inside the undo or redo that switched; an undo of the
  // selection's own steps empties it before it switches and sets it again afterwards, so it never gets here.
  UndoExecution::runWhenIdle([this] {
    if (m_selection.isFloating())
      m_selection.confirmFloating();
    m_selection.selectNone(true);
  });
}
