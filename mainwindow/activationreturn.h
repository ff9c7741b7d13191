#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>


// Hands the keyboard back when a dialog or tool window of the program closes while it is the active window:
// to the window it belongs to, or to the main window for the program's parentless dialogs. A window manager does
// this for the program; a bare X server leaves the focus on no window, so that no window of the program is
// active and none of its shortcuts (Space among them) works until the user clicks a window.
class ActivationReturn : public QObject
{
  Q_OBJECT

public:
  // Watches the windows of the application on behalf of mainWindow, whose child it becomes.
  explicit ActivationReturn(QWidget *mainWindow);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QWidget *mainWindow;
  // The window that received the keyboard last.
  QPointer<QWidget> lastActive;
};
