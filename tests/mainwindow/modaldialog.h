#pragma once

#include "actionlookup.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QTimer>

#include <QWidget>

#include <functional>

// Triggers an action that runs a dialog modally and, once the dialog of that class is shown, hands it to work,
// which answers it; a dialog still open afterwards is cancelled. False when no such dialog came, or no action.
template <class Dialog>
bool runModalDialog(QAction *action, const std::function<void(Dialog *)> &work)
{
  if (!action)
    return false;
  bool shown = false;
  QTimer::singleShot(0, [&shown, &work] {
    auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
    if (!dialog)
      return;
    shown = true;
    QApplication::setActiveWindow(dialog);
    work(dialog);
    if (dialog->isVisible())
      dialog->reject();
  });
  action->trigger();
  // Without a dialog the answer above still waits in the queue.
  QCoreApplication::processEvents();
  return shown;
}
