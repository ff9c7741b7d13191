/*
 * Opens the main window's export dialogs. Each slot passes its dialog to one helper, which resets
 * the fields and blocks until the dialog closes, so settings are refreshed at each opening.
 */
#include "exportanimaticpopup.h"
#include "exportcelactionpopup.h"
#include "exportfinalcutpopup.h"
#include "exportimagepopup.h"
#include "exportquarvpopup.h"
#include "exportxsheetpdfpopup.h"
#include "mainwindow.h"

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
  // Needs its own null check because it runs before the helper's. The file is handed over ahead of
  // resetFields, so the dialog already knows it when reset.
  if (exportCelActionPopup)
    exportCelActionPopup->setOpenDocument(fileCommands->getCurrentFile());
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
