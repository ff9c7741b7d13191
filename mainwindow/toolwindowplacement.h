#pragma once

class QWidget;

// Where the main window's tool windows (the note pad, the preview) open: beside the main window when the screen
// has room for them there, otherwise over the top right corner of its central view, below its tool bars and
// away from the timeline and its headers at the bottom, left of the other tool windows shown there while the
// view has room; always wholly on the screen, shrunk to it if needed.
// A window that has a place of its own already (one restored from the settings) is only brought onto the screen.
namespace ToolWindowPlacement
{
void place(QWidget *window, const QWidget *mainWindow, const QWidget *centralView);
void keepOnScreen(QWidget *window);
}
