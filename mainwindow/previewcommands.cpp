/*
 * Opens the main window's preview windows: the floating player, made and connected on first use
 * and then reused, and the print preview, which is only brought to the front.
 */
#include "mainwindow.h"

#include "panelhandle.h"
#include "previewwindow.h"
#include "printpreview.h"
#include "selectionhandle.h"
#include "tapp.h"
#include "toolwindowplacement.h"

#include <QStackedWidget>

void MainWindow::onOpenDockPreview()
{
  // The connections are made together with the window, so reopening it does not double them.
  if (!dockPreview) {
    dockPreview = new DockPreview(this);
    SelectionHandle *selectionHandle = application->getSelectionHandle();
    connect(selectionHandle, &SelectionHandle::selectionSwitched, dockPreview, &DockPreview::onSelectionOrPanelChanged);
    connect(selectionHandle, &SelectionHandle::selectionChanged, dockPreview, &DockPreview::onSelectionOrPanelChanged);
    connect(application->getPanelHandle(), &PanelHandle::panelSwitched, dockPreview,
            &DockPreview::onSelectionOrPanelChanged);
  }
  // Has to precede the test below: Qt sets WA_Moved when a window is given a position.
  application->restorePreviewerGeometry();
  // Without a place stored from an earlier opening, the window opens where it covers none of the controls.
  if (dockPreview->testAttribute(Qt::WA_Moved))
    ToolWindowPlacement::keepOnScreen(dockPreview);
  else
    ToolWindowPlacement::place(dockPreview, this, viewStack);
  // Loaded explicitly, because the window ignores selection changes while hidden and may hold
  // outdated panels.
  dockPreview->loadSelection();
  dockPreview->show();
  // Its frame is known once shown.
  ToolWindowPlacement::keepOnScreen(dockPreview);
  dockPreview->raise();
}

// Null until the preview has been opened once.
QWidget *MainWindow::getPreviewWindow()
{
  return dockPreview;
}

void MainWindow::onPageLayout()
{
  printPreview->show();
  printPreview->raise();
  printPreview->activateWindow();
}
