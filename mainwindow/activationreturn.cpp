/*
 * Filters the events of the whole application to remember which window was activated last. When
 * that window hides and no other one is active, its parent's window or the main window is
 * activated instead. The filter returns false on every path, so it withholds no event from its
 * receiver.
 */
#include "activationreturn.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

ActivationReturn::ActivationReturn(QWidget *mainWindow) : QObject(mainWindow), mainWindow(mainWindow)
{
  qApp->installEventFilter(this);
}

bool ActivationReturn::eventFilter(QObject *watched, QEvent *event)
{
  const QEvent::Type type = event->type();
  if ((type != QEvent::WindowActivate && type != QEvent::Hide) || !watched->isWidgetType())
    return false;
  auto *window = static_cast<QWidget *>(watched);
  if (!window->isWindow())
    return false;
  if (type == QEvent::WindowActivate) {
    lastActive = window;
    return false;
  }
  // Qt forgets the active window as it hides it, before this event: the last one activated is the one closing.
  if (window != lastActive || window == mainWindow || QApplication::activeWindow())
    return false;
  // Popups, tool tips and splash screens come and go by themselves, so their hiding moves no
  // activation.
  const Qt::WindowType kind = window->windowType();
  if (kind == Qt::Popup || kind == Qt::ToolTip || kind == Qt::SplashScreen)
    return false;
  QWidget *owner = window->parentWidget() ? window->parentWidget()->window() : mainWindow;
  if (owner->isVisible() && !owner->isMinimized())
    owner->activateWindow();
  return false;
}
