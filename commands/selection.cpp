#include "selection.h"

#include "selectionhandle.h"
#include "tapp.h"
#include "undo.h"

#include <QCoreApplication>

Selection::~Selection() = default;

void Selection::makeCurrent()
{
  TApp::instance()->getSelectionHandle()->setSelection(this);
}

void Selection::makeNotCurrent()
{
  if (isCurrent())
    TApp::instance()->getSelectionHandle()->setSelection(nullptr);
}

bool Selection::isCurrent() const
{
  return TApp::instance()->getSelectionHandle()->getSelection() == this;
}

void Selection::notifySelectionChanged()
{
  emit TApp::instance()->getSelectionHandle()->selectionChanged();
}

void Selection::cutAsMacro(const char *undoText)
{
  const UndoMacro macro(QCoreApplication::translate("Selection", undoText));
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
