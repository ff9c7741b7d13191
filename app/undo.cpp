#include "undo.h"

#include "tapp.h"

#include <QUndoStack>

#include <memory>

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

namespace
{
// Carries a step whose work is done into the stack: the redo the stack runs as it records the step does nothing,
// and the step's own redo and undo run from then on.
class DoneStep final : public QUndoCommand
{
public:
  explicit DoneStep(QUndoCommand *step) : QUndoCommand(step->text()), m_step(step) {}

  void redo() override
  {
    if (m_recorded)
      m_step->redo();
    m_recorded = true;
    setObsolete(m_step->isObsolete());
  }

  void undo() override
  {
    m_step->undo();
    setObsolete(m_step->isObsolete());
  }

private:
  std::unique_ptr<QUndoCommand> m_step;
  bool m_recorded = false;
};
}

void pushDone(QUndoCommand *command)
{
  // Without a stack, pushUndo runs the carrier's first redo, which does nothing, and drops it.
  if (command)
    pushUndo(new DoneStep(command));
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
