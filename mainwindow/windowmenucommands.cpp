#include "windowmenucommands.h"

#include "aboutpopup.h"
#include "docknote.h"
#include "hvtextedit.h"
#include "mainwindow.h"
#include "msgbox.h"
#include "panelhandle.h"
#include "previewwindow.h"
#include "printpreview.h"
#include "selectionhandle.h"
#include "tapp.h"
#include "tenv.h"
#include "tsystem.h"
#include "toolwindowplacement.h"

#include <QDesktopServices>
#include <QUrl>

WindowMenuCommands::WindowMenuCommands(MainWindow &window) : window(window), application(TApp::instance())
{
  printPreview = new PrintPreview(&window);
  aboutPopup = window.adopt(new AboutPopup);
}

DockNote *WindowMenuCommands::notepad()
{
  if (!dockNote)
    dockNote = new DockNote(&window);
  return dockNote;
}

void WindowMenuCommands::openNotepad()
{
  notepad();
  if (!dockNote->isVisible()) {
    if (dockNote->testAttribute(Qt::WA_Moved))
      ToolWindowPlacement::keepOnScreen(dockNote);
    else
      ToolWindowPlacement::place(dockNote, &window, window.centralWidget());
  }
  dockNote->show();
  // Its frame is known once shown.
  ToolWindowPlacement::keepOnScreen(dockNote);
  dockNote->raise();
  // Typing goes to the notes, not to the tool shortcuts of the main window.
  dockNote->activateWindow();
  dockNote->getEditor()->setFocus(Qt::OtherFocusReason);
}

void WindowMenuCommands::openPreview()
{
  if (!dockPreview) {
    dockPreview = new DockPreview(&window);
    SelectionHandle *selectionHandle = application->getSelectionHandle();
    QObject::connect(selectionHandle, &SelectionHandle::selectionSwitched, dockPreview,
                     &DockPreview::onSelectionOrPanelChanged);
    QObject::connect(selectionHandle, &SelectionHandle::selectionChanged, dockPreview,
                     &DockPreview::onSelectionOrPanelChanged);
    QObject::connect(application->getPanelHandle(), &PanelHandle::panelSwitched, dockPreview,
                     &DockPreview::onSelectionOrPanelChanged);
  }
  application->restorePreviewerGeometry();
  // Without a place stored from an earlier opening, the window opens where it covers none of the controls.
  if (dockPreview->testAttribute(Qt::WA_Moved))
    ToolWindowPlacement::keepOnScreen(dockPreview);
  else
    ToolWindowPlacement::place(dockPreview, &window, window.centralWidget());
  dockPreview->loadSelection();
  dockPreview->show();
  // Its frame is known once shown.
  ToolWindowPlacement::keepOnScreen(dockPreview);
  dockPreview->raise();
}

void WindowMenuCommands::openPageLayout()
{
  printPreview->show();
  printPreview->raise();
  printPreview->activateWindow();
}

void WindowMenuCommands::openOnline()
{
  // A fixed address: a translation must not be able to send the user elsewhere.
  QDesktopServices::openUrl(QUrl(QStringLiteral("https://www.halvern.com/tavorin")));
}

void WindowMenuCommands::openUserGuide()
{
  const TFilePath guide = TEnv::getStuffDir() + "User Guide" + "Tavorin_userguide.pdf";
  if (TFileStatus(guide).doesExist()) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(guide.getQString()));
    return;
  }
  MsgBox(WARNING, tr("The User Guide file cannot be retrieved\nbecause it was not properly installed."));
}

void WindowMenuCommands::openAbout()
{
  aboutPopup->exec();
}
