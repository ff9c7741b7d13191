// The main window's note pad: made on first use (by the Notepad command, or by a file that carries notes) and
// kept for as long as the window lives.
#include "mainwindow.h"

#include "docknote.h"

void MainWindow::onOpenDockNote()
{
  if (!dockNote)
    dockNote = new DockNote(this);
  dockNote->show();
  dockNote->raise();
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
