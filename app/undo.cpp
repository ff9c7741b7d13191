#include "undo.h"

#include "tapp.h"

#include <QUndoStack>

void pushUndo(QUndoCommand *command)
{
  if (!command)
    return;
  if (QUndoStack *stack = TApp::instance()->getUndoStack()) {
    stack->push(command);
    return;
  }
  command->redo();
  delete command;
}

UndoMacro::UndoMacro(const QString &text) : m_stack(TApp::instance()->getUndoStack())
{
  if (m_stack)
    m_stack->beginMacro(text);
}

UndoMacro::~UndoMacro()
{
  if (m_stack)
    m_stack->endMacro();
}
