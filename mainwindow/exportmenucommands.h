#pragma once

class ExportAnimaticPopup;
class ExportCelActionPopup;
class ExportFinalCutPopup;
class ExportImagePopup;
class ExportPopup;
class ExportQuarvPopup;
class ExportXSheetPDFPopup;
class MainWindow;
class QFileSystemModel;
class QWidget;

// The File menu's Export submenu: each command opens its dialog, reset, modally. The dialogs share the window's
// folder tree and are children of the window; the exposure sheet's PDF dialog is a child of that window. A dialog
// whose remembered folder is gone opens in the open storyboard's folder.
class ExportMenuCommands
{
public:
  ExportMenuCommands(MainWindow &window, QFileSystemModel *folders, QWidget *xsheetWindow);

  void exportQuarv();
  void exportQuickTime();
  void exportAvi();
  void exportFlash();
  void exportImages();
  void exportCelAction();
  void exportFinalCut();
  void exportXSheetPdf();

private:
  // A dialog made by the window, told the open storyboard's file, reset and run modally; nothing when it was not
  // made.
  void runExportPopup(ExportPopup *popup);

  MainWindow &window;
  ExportQuarvPopup *quarvPopup = nullptr;
  ExportImagePopup *imagePopup = nullptr;
  ExportAnimaticPopup *quickTimePopup = nullptr;
  ExportAnimaticPopup *aviPopup = nullptr;
  ExportAnimaticPopup *flashPopup = nullptr;
  ExportCelActionPopup *celActionPopup = nullptr;
  ExportXSheetPDFPopup *xsheetPdfPopup = nullptr;
  ExportFinalCutPopup *finalCutPopup = nullptr;
};
