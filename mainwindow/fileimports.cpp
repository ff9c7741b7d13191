// The File menu's imports: pictures as sketches or layers (Photoshop documents through the PSD import dialog),
// Final Draft screenplays, and the MagPie dialogue import of the exposure-sheet window.
#include "filemenucommands.h"

#include "fileprogressdialog.h"
#include "mainwindow.h"

#include "finaldraftreader.h"
#include "importdialoguepopup.h"
#include "msgbox.h"
#include "panelhandle.h"
#include "pictureimport.h"
#include "psdsettingspopup.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "xsheetwindow.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>
#include <QUndoStack>

namespace
{
// The static inside the function is made on first use and shared by every caller. While the hook
// is empty, getImageFileNames shows Qt's own file dialog.
FileMenuCommands::FileNamesDialogHook &fileNamesDialogHook()
{
  static FileMenuCommands::FileNamesDialogHook hook;
  return hook;
}

// Files that could not be imported, named with the reason, in one warning after the import.
void reportProblems(const QStringList &problems)
{
  // An empty list shows nothing, so the imports can call this without checking first.
  if (!problems.isEmpty())
    MsgBox(WARNING, QObject::tr("These files could not be imported:\n%1").arg(problems.join(QLatin1Char('\n'))));
}
}

void FileMenuCommands::setFileNamesDialogHook(FileNamesDialogHook hook)
{
  fileNamesDialogHook() = std::move(hook);
}

void FileMenuCommands::createDialogueImport(XSheetWindow *sheets)
{
  // Set first, because the action and the dialog below take it as parent. importMagPieFile uses
  // that dialog, so this method has to run before it.
  xsheetWindow = sheets;
  // The exposure-sheet window offers the dialogue import; the dialog belongs to that window.
  auto *importMagPie = new QAction(tr("Import &Magpie File..."), xsheetWindow);
  xsheetWindow->addAction(importMagPie);
  xsheetWindow->setDialogueImportAction(importMagPie);
  // The lambda holds this object, so it must live as long as the action can be triggered; the
  // connection itself ends with the window.
  QObject::connect(importMagPie, &QAction::triggered, xsheetWindow, [this] { importMagPieFile(); });
  importDialoguePopup = new ImportDialoguePopup(xsheetWindow);
}

QStringList FileMenuCommands::getImageFileNames(const QString &caption, const QString &filter)
{
  // No storyboard gives the same empty list as a cancelled dialog, so callers need one test for
  // both.
  if (!application->getStoryBoardHandle()->getStoryBoard())
    return QStringList();
  const QString folder = application->getImportImagesPath();
  const QStringList files = fileNamesDialogHook() ? fileNamesDialogHook()(caption, folder, filter)
                                                  : QFileDialog::getOpenFileNames(&window, caption, folder, filter);
  // Only the first file's folder is kept: choosing /art/a.png stores /art. A cancelled dialog
  // leaves the remembered folder alone.
  if (!files.isEmpty())
    application->getPreferences().importImagesPath = QFileInfo(files.first()).absolutePath();
  return files;
}

void FileMenuCommands::importImagesAsPanel()
{
  const QStringList files =
      getImageFileNames(tr("Import Image As Sketch"), tr("Images (*.png *.jpg *.psd *.bmp *.gif *.tif *.tiff)"));
  if (files.isEmpty())
    return;
  FileProgressDialog progress(&window);
  progress.begin(tr("Import Image As Sketch..."), files.size());
  // The dialog is reused between imports; without this, an "apply to all" given for an earlier
  // import could still hold for this one.
  psdSettingsPopup->setApplyToAll(false);
  QStringList problems;
  PictureImport::importImagesAsPanels(
      files, [this](const QString &path) { return psdSettingsPopup->askFor(path); },
      [&progress](int done) { progress.setValue(done); }, &problems);
  // Ended before the report, so that the warning does not appear while the progress is still
  // showing.
  progress.end();
  reportProblems(problems);
}

void FileMenuCommands::importImagesAsLayer()
{
  // This filter leaves out *.psd, and the import below is accordingly given no callback for
  // Photoshop settings.
  const QStringList files =
      getImageFileNames(tr("Import Image As Layer"), tr("Images (*.png *.jpg *.bmp *.gif *.tif *.tiff)"));
  Halvern::Panel *panel = application->getPanelHandle()->getPanel();
  if (files.isEmpty() || !panel)
    return;
  FileProgressDialog progress(&window);
  progress.begin(tr("Import Image As Layer..."), files.size());
  QStringList problems;
  PictureImport::importImagesAsLayers(
      panel, files, [&progress](int done) { progress.setValue(done); }, &problems);
  progress.end();
  reportProblems(problems);
}

void FileMenuCommands::importFinalDraft()
{
  // When the command is queued behind a stroke, this call stops here and the lambda runs the whole
  // method again later.
  if (queuedForStroke("importFinalDraft", [this] { importFinalDraft(); }))
    return;
  if (!askToSaveChanges())
    return;
  const QString path = askFileName(false, tr("Final Draft Script"), tr("Final Draft Documents (*.fdx)"));
  if (path.isEmpty())
    return;
  // Reached only once a file is chosen, so cancelling either question above leaves the open
  // storyboard as it was.
  resetStoryBoard();
  // The undo steps refer to the storyboard just replaced. Clearing the current file makes the next
  // Save ask for a name instead of writing over the earlier document.
  window.getUndoStack()->clear();
  clearCurrentFile();
  StoryBoard *storyBoard = application->getStoryBoardHandle()->getStoryBoard();
  // Fills up to three columns, which the titles set below need. The count is also the insertion
  // index, so with one column the new ones go in at 1 and 2; with three or more nothing is added.
  while (storyBoard->getCaptionTitleCount() < 3)
    storyBoard->insertCaptionTitle(storyBoard->getCaptionTitleCount(), QString());
  // The screenplay's own column names, the same in every language.
  storyBoard->setCaptionTitle(0, QStringLiteral("Action"));
  storyBoard->setCaptionTitle(1, QStringLiteral("Dialogue"));
  storyBoard->setCaptionTitle(2, QStringLiteral("Transition And Shot"));

  QFile file;
  if (!openChosenFile(file, path, QDir::toNativeSeparators(path)))
    return;
  FinalDraftReader reader(storyBoard);
  reader.read(&file);
  file.close();
}

void FileMenuCommands::importMagPieFile()
{
  // Starts from the MagPie import's own remembered folder rather than the storyboard's, which the
  // shorter form of askFileName would use.
  QString path = askFileName(false, tr("Import MagPie File"), tr("MagPie Quarv Export (*.qls)"),
                             application->getPreferences().lastMagpieImportFolder);
  if (path.isEmpty())
    return;
  // Only a name without any suffix is completed: "talk" becomes "talk.qls", while "talk.v2" stays
  // as typed.
  if (QFileInfo(path).suffix().isEmpty())
    path += QStringLiteral(".qls");
  // Stored before the dialog runs, so the folder is remembered even if the user then cancels the
  // import.
  application->getPreferences().lastMagpieImportFolder = QFileInfo(path).absolutePath();
  importDialoguePopup->setMagPieFile(path);
  importDialoguePopup->exec();
}
