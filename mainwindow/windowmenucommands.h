#pragma once

#include <QCoreApplication>
#include <QString>

class AboutPopup;
class DockNote;
class DockPreview;
class MainWindow;
class PrintPreview;
class TApp;

// The Window and Help menus of the main window: the note pad and the animatic preview (tool windows made on first
// use), the page-layout window, the program's web page, its user guide and the About dialog. Every window it
// opens is a child of the main window.
class WindowMenuCommands
{
  Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
  explicit WindowMenuCommands(MainWindow &window);

  void openNotepad();
  // The note pad, made (hidden) when there is none yet.
  DockNote *notepad();
  DockNote *existingNotepad() const { return dockNote; }
  void openPreview();
  DockPreview *getPreview() const { return dockPreview; }
  // Page Layout and Print both show the page-layout window.
  void openPageLayout();
  PrintPreview *getPageLayout() const { return printPreview; }

  void openOnline();
  void openUserGuide();
  void openAbout();

private:
  MainWindow &window;
  TApp *application;
  DockNote *dockNote = nullptr;
  DockPreview *dockPreview = nullptr;
  PrintPreview *printPreview = nullptr;
  AboutPopup *aboutPopup = nullptr;
};
