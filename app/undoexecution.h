#pragma once

#include <functional>

// Tells whether an undo command is running its undo or redo, so that what a switch of panel, tool or selection
// sets off inside it (confirming a floating selection pushes a step of its own) waits until the undo stack has
// finished the command: a push from inside an undo or redo would land in the middle of the stack's own work.
//
// Commands that switch the current panel, tool, selection or page from their undo or redo hold a Scope for it.
class UndoExecution
{
public:
  class Scope
  {
  public:
    Scope();
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;
  };

  static bool isRunning();

  // Runs the function at once, or, while a command runs, right after the current undo stack has finished it
  // (when its index changes; at the latest from the event loop). Deferred functions run in the order given.
  static void runWhenIdle(std::function<void()> function);

private:
  static void runPending();
};
