#include "windowplacement.h"

#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <optional>

namespace
{
// A window manager's frame before the window is mapped: a title bar of up to 40 pixels and borders of up to 8.
const QMargins assumedFrame(8, 40, 8, 8);

QRect availableArea(const QWidget *window)
{
  const QScreen *screen = window->screen();
  return screen ? screen->availableGeometry() : QRect();
}

// The window's own area shrunk to fit the area with its frame, not below its minimum size.
QSize fittedSize(const QWidget *window, const QRect &area, const QMargins &frame)
{
  const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
  return window->size().boundedTo(room).expandedTo(window->minimumSize());
}

// The frame's position along one side of the area: the requested one where the frame fits there, else the
// area's start.
int placeOnArea(int requested, int frameLength, int areaStart, int areaLength)
{
  return std::max(areaStart, std::min(requested, areaStart + areaLength - frameLength));
}

// Places the window's frame on its screen's available area: centred on a rectangle when one is given, else where
// the window is.
void placeFrame(QWidget *window, const std::optional<QRect> &centredOn)
{
  if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
    return;
  const QRect area = availableArea(window);
  if (area.isEmpty())
    return;
  const QMargins frame = WindowPlacement::frameMargins(window);
  const QSize size = fittedSize(window, area, frame);
  const QSize frameSize = size.grownBy(frame);
  // Before the window is mapped its position is that of its own area, as the window system takes it.
  QPoint frameAt = window->geometry().topLeft() - QPoint(frame.left(), frame.top());
  if (centredOn)
    frameAt = centredOn->topLeft() + QPoint((centredOn->width() - frameSize.width()) / 2,
                                            (centredOn->height() - frameSize.height()) / 2);
  frameAt.setX(placeOnArea(frameAt.x(), frameSize.width(), area.left(), area.width()));
  frameAt.setY(placeOnArea(frameAt.y(), frameSize.height(), area.top(), area.height()));
  window->setGeometry(QRect(frameAt + QPoint(frame.left(), frame.top()), size));
}
} // namespace

QMargins WindowPlacement::frameMargins(const QWidget *window)
{
  const QWindow *handle = window->windowHandle();
  const QMargins mapped = handle && window->isVisible() ? handle->frameMargins() : QMargins();
  return mapped.isNull() ? assumedFrame : mapped;
}

void WindowPlacement::keepFrameOnScreen(QWidget *window)
{
  placeFrame(window, std::nullopt);
}

void WindowPlacement::centreFrameOnScreen(QWidget *window)
{
  placeFrame(window, availableArea(window));
}

void WindowPlacement::centreFrameOver(QWidget *window, const QWidget *over)
{
  placeFrame(window, over->frameGeometry());
}
