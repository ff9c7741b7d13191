#include "mainwindow.h"

#include "panelhandle.h"
#include "previewwindow.h"
#include "selectionhandle.h"
#include "tapp.h"

void MainWindow::onOpenDockPreview()
{
  if (!dockPreview) {
    dockPreview = new DockPreview(this);
    SelectionHandle *selectionHandle = application->getSelectionHandle();
    connect(selectionHandle, &SelectionHandle::selectionSwitched, dockPreview, &DockPreview::onSelectionOrPanelChanged);
    connect(selectionHandle, &SelectionHandle::selectionChanged, dockPreview, &DockPreview::onSelectionOrPanelChanged);
    connect(application->getPanelHandle(), &PanelHandle::panelSwitched, dockPreview,
            &DockPreview::onSelectionOrPanelChanged);
  }
  application->restorePreviewerGeometry();
  dockPreview->loadSelection();
  dockPreview->show();
  dockPreview->raise();
}

QWidget *MainWindow::getPreviewWindow()
{
  return dockPreview;
}
