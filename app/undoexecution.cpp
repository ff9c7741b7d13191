/*
 * Counts the live scopes and, while there are any, queues functions that later run as one batch
 * once the count is zero.
 */
#include "undoexecution.h"

#include "tapp.h"

#include <QList>
#include <QTimer>
#include <QUndoStack>

namespace
{
// A count, since scopes may nest: leaving the inner of two leaves 1, still running.
int &depth()
{
  static int value = 0;
  return value;
}

QList<std::function<void()>> &pending()
{
  static QList<std::function<void()>> functions;
  return functions;
}
}

UndoExecution::Scope::Scope()
{
  ++depth();
}

UndoExecution::Scope::~Scope()
{
  --depth();
}

bool UndoExecution::isRunning()
{
  return depth() > 0;
}

void UndoExecution::runWhenIdle(std::function<void()> function)
{
  if (!isRunning()) {
    function();
    return;
  }
  const bool first = pending().isEmpty();
  pending().append(std::move(function));
  if (!first)
    return;
  // The stack announces its new index only after the command's undo or redo returned.
  if (QUndoStack *stack = TApp::instance()->getUndoStack())
    QObject::connect(
        stack, &QUndoStack::indexChanged, stack, [] { runPending(); }, Qt::SingleShotConnection);
  // Covers the case where no index change comes; a trigger that finds the list already emptied
  // does nothing.
  QTimer::singleShot(0, TApp::instance(), [] { runPending(); });
}

void UndoExecution::runPending()
{
  if (pending().isEmpty())
    return;
  if (isRunning()) {
    QTimer::singleShot(0, TApp::instance(), [] { runPending(); });
    return;
  }
  // Emptied before the loop, so a function queued by one of these starts a new batch with its own
  // triggers.
  const QList<std::function<void()>> functions = std::exchange(pending(), {});
  for (const std::function<void()> &function : functions)
    function();
}
