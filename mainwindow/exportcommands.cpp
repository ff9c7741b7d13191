#include "exportanimaticpopup.h"
#include "exportcelactionpopup.h"
#include "exportfinalcutpopup.h"
#include "exportimagepopup.h"
#include "exportquarvpopup.h"
#include "exportxsheetpdfpopup.h"
#include "mainwindow.h"

#include <QAction>

namespace
{
// A dialog made by the window, reset and run modally; nothing when it was not made.
void runExportPopup(ExportPopup *popup)
{
  if (!popup)
    return;
  popup->resetFields();
  popup->exec();
}
} // namespace

void MainWindow::connectExportActions()
{
  connect(exportQuickTimeAct, &QAction::triggered, this, &MainWindow::onExportQuicktime);
  connect(exportAviAct, &QAction::triggered, this, &MainWindow::onExportAVI);
  connect(exportFlashAct, &QAction::triggered, this, &MainWindow::onExportFlash);
  connect(exportImagesAct, &QAction::triggered, this, &MainWindow::onExportImages);
  connect(exportQuarvAct, &QAction::triggered, this, &MainWindow::onExportSceneToQuarv);
  connect(exportCelActionAct, &QAction::triggered, this, &MainWindow::onExportCelAction);
  connect(exportFinalCutAct, &QAction::triggered, this, &MainWindow::onExportFinalCutXML);
}

void MainWindow::onExportSceneToQuarv()
{
  runExportPopup(exportQuarvPopup);
}

void MainWindow::onExportQuicktime()
{
  runExportPopup(exportQuickTimePopup);
}

void MainWindow::onExportAVI()
{
  runExportPopup(exportAviPopup);
}

void MainWindow::onExportFlash()
{
  runExportPopup(exportFlashPopup);
}

void MainWindow::onExportImages()
{
  runExportPopup(exportImagePopup);
}

void MainWindow::onExportCelAction()
{
  runExportPopup(exportCelActionPopup);
}

void MainWindow::onExportFinalCutXML()
{
  runExportPopup(exportFinalCutPopup);
}

void MainWindow::showExportXSheetPdfPopup()
{
  runExportPopup(exportXSheetPdfPopup);
}
