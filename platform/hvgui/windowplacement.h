#pragma once

#include <QMargins>

class QWidget;

// Where a top-level window goes on its screen with the frame the window manager adds around it: the title bar
// above the window's own area must stay on the screen's available area, or the user cannot reach the window's
// title, its buttons and its moves.
namespace WindowPlacement
{
// The frame around the window: the window system's own once the window is mapped with one, else as much as a
// window manager's title bar and borders take.
QMargins frameMargins(const QWidget *window);
// Moves the window, and shrinks it down to its minimum size where it must, so that its frame lies on the
// available area of its screen; a frame larger than the area keeps its top left corner, with the title bar, on
// it. A maximised or full-screen window is left as it is.
void keepFrameOnScreen(QWidget *window);
// Centres the window's frame on the available area of its screen, shrunk as keepFrameOnScreen does.
void centreFrameOnScreen(QWidget *window);
// Centres the window's frame on the frame of another window, the one it opens from, kept on the screen as
// keepFrameOnScreen keeps it.
void centreFrameOver(QWidget *window, const QWidget *over);
} // namespace WindowPlacement
