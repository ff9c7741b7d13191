/*
 * Qt exposes only the top of its override cursor stack, so cursors are popped down to the match
 * and those above pushed back.
 */
#include "overridecursors.h"

#include <QCursor>
#include <QGuiApplication>
#include <QList>

void OverrideCursors::remove(Qt::CursorShape shape)
{
  if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    return;
  QList<QCursor> above;
  bool found = false;
  while (const QCursor *top = QGuiApplication::overrideCursor()) {
    found = top->shape() == shape;
    // Copied before the pop, deepest first, ready to be pushed back in order.
    if (!found)
      above.prepend(*top);
    QGuiApplication::restoreOverrideCursor();
    if (found)
      break;
  }
  for (const QCursor &cursor : std::as_const(above))
    QGuiApplication::setOverrideCursor(cursor);
}
