// The main window's note pad: made on first use (by the Notepad command, or by a file that carries notes) and
// kept for as long as the window lives.
#include "mainwindow.h"

#include "docknote.h"
#include "hvtextedit.h"
#include "toolwindowplacement.h"

#include <QStackedWidget>

void MainWindow::onOpenDockNote()
{
  if (!dockNote)
    dockNote = new DockNote(this);
  if (!dockNote->isVisible()) {
    if (dockNote->testAttribute(Qt::WA_Moved))
      ToolWindowPlacement::keepOnScreen(dockNote);
    else
      ToolWindowPlacement::place(dockNote, this, viewStack);
  }
  dockNote->show();
  // Its frame is known once shown.
  ToolWindowPlacement::keepOnScreen(dockNote);
  dockNote->raise();
  // Typing goes to the notes, not to the tool shortcuts of the main window.
  dockNote->activateWindow();
  dockNote->getEditor()->setFocus(Qt::OtherFocusReason);
}

QString MainWindow::getNotesHtml() const
{
  return dockNote ? dockNote->getHtml() : QString();
}

void MainWindow::setNotesHtml(const QString &html)
{
  if (!dockNote)
    dockNote = new DockNote(this);
  dockNote->setHtml(html);
}
