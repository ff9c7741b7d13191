#pragma once

// The active window, the one window whose shortcuts work. A window's activation reaches the program through its
// event loop, after a dialog closes too: a test presses a shortcut only once its window is active.

#include "timedwait.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace ActiveWindow
{
// Asks for window's activation unless it has it, and waits 30 s at most until the program and the window system
// both have it active; false, with the running test failed for it, when they do not.
inline bool waitFor(QWidget *window)
{
  const auto active = [window] {
    return QApplication::activeWindow() == window && window->windowHandle() && window->windowHandle()->isActive();
  };
  if (!active())
    window->activateWindow();
  if (QTest::qWaitFor(active, 30000))
    return true;
  TimedWait::gaveUp(QStringLiteral("the window \"%1\" did not become active within 30 s").arg(window->windowTitle()));
  return false;
}
} // namespace ActiveWindow
