#include "toolwindowplacement.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace
{
QRect availableArea(const QWidget *widget)
{
  const QScreen *screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

// What the window's frame adds to its size. Until the window system has framed it (some time after it is
// first shown), the frame of its main window stands in: the same window system frames both.
QSize frameSize(const QWidget *window)
{
  const QSize own = window->frameGeometry().size() - window->geometry().size();
  if (!own.isNull() || window->windowFlags().testFlag(Qt::FramelessWindowHint))
    return own;
  const QWidget *main = window->parentWidget() ? window->parentWidget()->window() : nullptr;
  return main ? main->frameGeometry().size() - main->geometry().size() : own;
}

// The window's outer size, with its frame.
QSize outerSize(const QWidget *window)
{
  return window->size().expandedTo(window->minimumSize()) + frameSize(window);
}

void moveFrameTo(QWidget *window, const QPoint &topLeft)
{
  // move() places the frame's corner of a top-level window.
  window->move(topLeft);
}
}

void ToolWindowPlacement::keepOnScreen(QWidget *window)
{
  const QRect screen = availableArea(window);
  if (screen.isEmpty())
    return;
  const QSize frame = frameSize(window);
  const QSize room = screen.size() - frame;
  if (window->width() > room.width() || window->height() > room.height())
    window->resize(window->size().boundedTo(room).expandedTo(window->minimumSize().boundedTo(room)));
  const QSize outer = window->size() + frame;
  const QRect placed(window->frameGeometry().topLeft(), outer);
  const int x = std::clamp(placed.left(), screen.left(), std::max(screen.left(), screen.right() + 1 - outer.width()));
  const int y = std::clamp(placed.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - outer.height()));
  if (QPoint(x, y) != placed.topLeft())
    moveFrameTo(window, QPoint(x, y));
}

void ToolWindowPlacement::place(QWidget *window, const QWidget *mainWindow, const QWidget *centralView)
{
  const QRect screen = availableArea(mainWindow);
  if (screen.isEmpty())
    return;
  // The size the window will show at: its layout's least size is only known once the layout has run.
  window->ensurePolished();
  if (QLayout *layout = window->layout())
    layout->activate();
  if (!window->testAttribute(Qt::WA_Resized))
    window->adjustSize();
  const QSize outer = outerSize(window);
  const QRect main = mainWindow->frameGeometry();
  // Beside the main window: right, left, below, above.
  const QList<QRect> beside = {QRect(QPoint(main.right() + 1, main.top()), outer),
                               QRect(QPoint(main.left() - outer.width(), main.top()), outer),
                               QRect(QPoint(main.left(), main.bottom() + 1), outer),
                               QRect(QPoint(main.left(), main.top() - outer.height()), outer)};
  for (const QRect &spot : beside) {
    if (screen.contains(spot)) {
      moveFrameTo(window, spot.topLeft());
      return;
    }
  }
  // Over the top right of the central view, which holds the drawings rather than the controls, and left of the
  // main window's other tool windows shown there, while the view has room.
  const QRect view = centralView ? QRect(centralView->mapToGlobal(QPoint(0, 0)), centralView->size()) : main;
  QRect spot(QPoint(view.right() + 1 - outer.width(), view.top()), outer);
  const QList<QWidget *> others = mainWindow->findChildren<QWidget *>();
  for (bool moved = true; moved;) {
    moved = false;
    for (const QWidget *other : others) {
      if (other == window || !other->isWindow() || !other->isVisible() || !other->frameGeometry().intersects(spot))
        continue;
      // A window not shown yet has no frame: it gets one like the other's.
      const QSize framed = outer.expandedTo(window->size() + other->frameGeometry().size() - other->size());
      const QRect left(QPoint(other->frameGeometry().left() - framed.width(), spot.top()), outer);
      if (left.left() < view.left())
        continue;
      spot = left;
      moved = true;
    }
  }
  moveFrameTo(window, spot.topLeft());
  keepOnScreen(window);
}
