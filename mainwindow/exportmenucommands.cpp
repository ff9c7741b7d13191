/*
 * Creates the eight export dialogs once and reuses them for every export. Each command passes its
 * dialog to runExportPopup, which brings it up to date with the open storyboard before showing it,
 * so no storyboard state is kept here between exports.
 */
#include "exportmenucommands.h"

#include "exportanimaticpopup.h"
#include "exportcelactionpopup.h"
#include "exportfinalcutpopup.h"
#include "exportimagepopup.h"
#include "exportquarvpopup.h"
#include "exportxsheetpdfpopup.h"
#include "mainwindow.h"

void ExportMenuCommands::runExportPopup(ExportPopup *popup)
{
  if (!popup)
    return;
  // Asked for at each run, since the open file changes while the dialogs live on; it is empty for
  // a storyboard never saved. It comes before resetFields, which can then rely on it.
  popup->setOpenDocument(window.files().getCurrentFile());
  popup->resetFields();
  popup->exec();
}

ExportMenuCommands::ExportMenuCommands(MainWindow &window, QFileSystemModel *folders, QWidget *xsheetWindow)
    : window(window)
{
  quarvPopup = window.adopt(new ExportQuarvPopup(folders));
  imagePopup = window.adopt(new ExportImagePopup(folders));
  // One class serves three formats, with a separate dialog for each.
  quickTimePopup = window.adopt(new ExportAnimaticPopup(folders, ExportAnimaticPopup::QuickTime));
  aviPopup = window.adopt(new ExportAnimaticPopup(folders, ExportAnimaticPopup::Avi));
  flashPopup = window.adopt(new ExportAnimaticPopup(folders, ExportAnimaticPopup::Flash));
  celActionPopup = window.adopt(new ExportCelActionPopup(folders));
  xsheetPdfPopup = new ExportXSheetPDFPopup(xsheetWindow, folders);
  finalCutPopup = window.adopt(new ExportFinalCutPopup(folders));
}

void ExportMenuCommands::exportQuarv()
{
  runExportPopup(quarvPopup);
}

void ExportMenuCommands::exportQuickTime()
{
  runExportPopup(quickTimePopup);
}

void ExportMenuCommands::exportAvi()
{
  runExportPopup(aviPopup);
}

void ExportMenuCommands::exportFlash()
{
  runExportPopup(flashPopup);
}

void ExportMenuCommands::exportImages()
{
  runExportPopup(imagePopup);
}

void ExportMenuCommands::exportCelAction()
{
  runExportPopup(celActionPopup);
}

void ExportMenuCommands::exportFinalCut()
{
  runExportPopup(finalCutPopup);
}

void ExportMenuCommands::exportXSheetPdf()
{
  runExportPopup(xsheetPdfPopup);
}
