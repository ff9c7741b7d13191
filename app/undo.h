#pragma once

class QString;
class QUndoCommand;
class QUndoStack;

// The one way to record an undoable step. The step goes on the application's current undo stack, which does it
// as it records it. Without a stack (a tool or command used before a main window exists) the step is done all the
// same and then dropped: the edit happens, but nothing can undo it.
void pushUndo(QUndoCommand *command);

// Records a step whose work is already done, for an edit made live (a stroke, a lifted selection, a copy) whose
// step only replays it on undo and redo. Unlike pushUndo, the first redo is not run; every later undo and redo
// runs as for any step, and the step is never merged with another. Without a stack the step is dropped, its work
// staying done. Everything else records its steps with pushUndo, whose first redo does the work.
void pushDone(QUndoCommand *command);

// Groups the steps pushed while it lives into one undo step named by the text; without a stack each step is
// simply done.
class UndoMacro
{
public:
  explicit UndoMacro(const QString &text);
  ~UndoMacro();

  UndoMacro(const UndoMacro &) = delete;
  UndoMacro &operator=(const UndoMacro &) = delete;

private:
  QUndoStack *m_stack;
};
