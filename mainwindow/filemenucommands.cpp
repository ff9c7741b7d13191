#include "filemenucommands.h"

#include "docknote.h"
#include "fileprogressdialog.h"
#include "hvlineedit.h"
#include "mainwindow.h"
#include "msgbox.h"
#include "panel.h"
#include "panelcommands.h"
#include "panelhandle.h"
#include "previewwindow.h"
#include "psdsettingspopup.h"
#include "scene.h"
#include "sidefolder.h"
#include "sidefolderwaitdialog.h"
#include "storyboard.h"
#include "storyboardclipboard.h"
#include "storyboardhandle.h"
#include "storyboardlocks.h"
#include "storyboardsettingspopup.h"
#include "storyboardxmlreader.h"
#include "storyboardxmlwriter.h"
#include "tapp.h"
#include "texttool.h"
#include "timagecache.h"
#include "toolhandle.h"
#include "tsystem.h"
#include "ttool.h"
#include "wholefile.h"
#include "xsheetwindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalBlocker>
#include <QFileDialog>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QTimer>
#include <QUndoStack>

namespace
{
FileMenuCommands::FileDialogHook &fileDialogHook()
{
  static FileMenuCommands::FileDialogHook hook;
  return hook;
}

QString storyBoardFilter()
{
  return FileMenuCommands::tr("StoryBoard Files (*.qsb)");
}

// The copy of the file about to be overwritten: its name without a final ".qsb" (in any case) plus ".bak", in
// the same folder.
QString backupPath(const QString &path)
{
  const QFileInfo info(path);
  QString name = info.fileName();
  if (name.endsWith(QStringLiteral(".qsb"), Qt::CaseInsensitive))
    name.chop(4);
  return info.dir().filePath(name + QStringLiteral(".bak"));
}

// Asks whether a save may replace files made read-only: the document at path and pictures of its side folder,
// named from the document's folder. Their owner, group and permissions go to the files that replace them.
bool readOnlyFilesMayBeReplaced(const QString &path, const QStringList &files)
{
  const QDir folder = QFileInfo(path).absoluteDir();
  QStringList names;
  for (const QString &file : files)
    names << QDir::toNativeSeparators(folder.relativeFilePath(file));
  const QString text = FileMenuCommands::tr("This save would replace %n read-only file(s): %1.\nReplace them "
                                            "anyway? They keep their permissions; No leaves every file as it is.",
                                            nullptr, int(names.size()))
                           .arg(shortNameList(names));
  return MsgBox(WARNING, text, {FileMenuCommands::tr("Yes"), QObject::tr("No")}, 1) == 1;
}

// A stroke under way, a floating selection, a text box being typed in and a field still being typed in are part
// of what the user sees: they go into the document before it is saved or before the user is asked whether to
// keep it. The commands come here once a stroke drawn with the button held has ended (queuedForStroke), so that
// the document gets all of it, as one step.
void commitPendingEdits()
{
  ToolHandle *tools = TApp::instance()->getToolHandle();
  TTool *tool = tools->getCurrentTool();
  // A panel note or duration takes its text as Return would; the field keeps the focus.
  if (auto *field = qobject_cast<HvLineEdit *>(QApplication::focusWidget()))
    field->finishTyping();
  if (tool)
    tool->finishPendingStroke();
  if (TTool *selectionTool = tools->getTool(QStringLiteral("Selection")))
    selectionTool->confirmSelection();
}

// Why a storyboard file could not be read, in words for the user: a file of another kind is not a storyboard
// file; the reader's own findings are sentences already; a broken XML structure is named with its line.
QString readFailureReason(const StoryboardXmlReader &reader)
{
  if (!reader.foundStoryboard())
    return FileMenuCommands::tr("not a storyboard file");
  const QString text = failureReason(reader.errorString());
  if (reader.error() == QXmlStreamReader::CustomError)
    return text;
  return FileMenuCommands::tr("the file is damaged at line %1 (%2)").arg(QString::number(reader.lineNumber()), text);
}

QString cannotReadChosenFileText(const QString &shownPath, const QString &reason)
{
  return FileMenuCommands::tr("Cannot read file %1:\n%2.").arg(shownPath, failureReason(reason));
}

// Takes the lock of a document about to be opened or saved over here; when another Tavorin has it open, or when no
// lock can be made there so that nobody can tell, the user is told so first and chooses whether to go on.
bool heldOrAccepted(FileLock &lock, const QString &path, StoryboardLocks::Activity activity)
{
  QString question;
  switch (StoryboardLocks::lockOpenDocument(lock, path)) {
  case FileLock::State::Held:
    return true;
  case FileLock::State::HeldElsewhere:
    question = StoryboardLocks::openElsewhereQuestion(path, activity);
    break;
  case FileLock::State::Unavailable:
    // A save that cannot write there says so itself.
    if (activity == StoryboardLocks::Activity::Saving && !WholeFile::whyNotReplaceable(path).isEmpty())
      return true;
    question = StoryboardLocks::cannotTellQuestion(path, activity, lock.errorString());
    break;
  }
  const QString goOn = activity == StoryboardLocks::Activity::Saving ? FileMenuCommands::tr("Save Anyway")
                                                                     : FileMenuCommands::tr("Open Anyway");
  return MsgBox(WARNING, question, {goOn, FileMenuCommands::tr("Cancel")}, 1) == 1;
}
} // namespace

FileMenuCommands::FileMenuCommands(MainWindow &window) : window(window), application(TApp::instance())
{
  newStoryboardPopup = window.adopt(new StoryboardSettingsPopup(true));
  psdSettingsPopup = window.adopt(new PsdSettingsPopup);
  for (int i = 0; i < maximumRecentFiles; ++i) {
    auto *recent = new QAction(&window);
    recent->setVisible(false);
    QObject::connect(recent, &QAction::triggered, &window, [this, recent] { openRecentFile(recent); });
    recentFiles << recent;
  }
}

void FileMenuCommands::setFileDialogHook(FileDialogHook hook)
{
  fileDialogHook() = std::move(hook);
}

QString FileMenuCommands::strippedName(const QString &fullFileName)
{
  return QFileInfo(fullFileName).fileName();
}

QString FileMenuCommands::askFileName(bool save, const QString &caption, const QString &filter)
{
  return askFileName(save, caption, filter, application->getStoryBoardPath());
}

QString FileMenuCommands::askFileName(bool save, const QString &caption, const QString &filter,
                                      const QString &lastFolder)
{
  // Where the user's files are: the folder last used for them, else the open board's, else the documents folder;
  // never the program's own folders, where the remembered folders start out.
  const QString folder = application->getUserFolder({lastFolder, application->getStoryFolder()});
  return showFileDialog(save, caption, filter, folder);
}

QString FileMenuCommands::showFileDialog(bool save, const QString &caption, const QString &filter, const QString &start)
{
  if (fileDialogHook())
    return fileDialogHook()(save, caption, start, filter);
  return save ? QFileDialog::getSaveFileName(&window, caption, start, filter)
              : QFileDialog::getOpenFileName(&window, caption, start, filter);
}

bool FileMenuCommands::queuedForStroke(const char *key, const std::function<void()> &command)
{
  return queuedForStrokeRelease(&window, key, command);
}

bool FileMenuCommands::askToSaveChanges()
{
  commitPendingEdits();
  if (!application->getStoryBoardHandle()->isModified())
    return true;
  const int answer = MsgBox(tr("You modified the current storyboard.\nDo you want to save changes?"), tr("Yes"),
                            QObject::tr("No"), tr("Cancel"), 0);
  if (answer == 1) {
    // A close asked for during the save comes next: what asked for the save goes no further.
    closingAfterSave = false;
    return save() && !closingAfterSave;
  }
  // Only "No" discards the changes: Cancel, Escape and a box closed without a choice keep them.
  return answer == 2;
}

void FileMenuCommands::resetStoryBoard()
{
  TImageCache::instance()->clear(false);
  // The exposure-sheet window lets go of the old storyboard's pages and undo steps.
  if (xsheetWindow)
    xsheetWindow->reset();
  // Replacing the storyboard drops the current panel, page, selection and layers (TApp does that, for every
  // replacement); the animation rows belong to the document read or made next.
  application->getStoryBoardHandle()->setStoryBoard(new StoryBoard);
  application->clearAnimationStripVisibility();
  // What was copied belongs to the old storyboard: its pictures were in the cache just emptied, its canvas size
  // and caption columns are the old storyboard's.
  StoryBoardClipboard::instance()->setData(nullptr, "", false);
  // The arrow tool lets go of the object it was pointing at, which belonged to the old storyboard.
  if (TTool *arrow = application->getToolHandle()->getTool(QStringLiteral("Arrow")))
    arrow->leaveViewer();
  // The text editor lets go of the box it was editing.
  if (auto *text = dynamic_cast<TextTool *>(application->getToolHandle()->getTool(QStringLiteral("Text"))))
    text->resetEditor();
  // The notes belong to the storyboard: a new one, or a file without notes, must not keep the old ones.
  if (DockNote *notes = window.getDockNote())
    notes->reset();
}

QString FileMenuCommands::getCurrentFile() const
{
  return application->getStoryFile();
}

void FileMenuCommands::clearCurrentFile()
{
  openLock.unlock();
  application->setStoryFile(QString());
  window.setWindowTitle(application->getAppName());
}

void FileMenuCommands::newStoryBoard()
{
  if (queuedForStroke("new", [this] { newStoryBoard(); }))
    return;
  if (!askToSaveChanges() || !newStoryboardPopup)
    return;
  StoryBoardHandle *handle = application->getStoryBoardHandle();
  if (!handle->getStoryBoard())
    resetStoryBoard();
  newStoryboardPopup->resetFields(true);
  if (newStoryboardPopup->exec() != QDialog::Accepted)
    return;

  resetStoryBoard();
  StoryBoard *storyBoard = handle->getStoryBoard();
  newStoryboardPopup->writeTextsAndPrinting(storyBoard);
  storyBoard->setFps(newStoryboardPopup->getFrameRate());
  handle->setCanvasSize(newStoryboardPopup->getCanvasSize());
  handle->setFPS(newStoryboardPopup->getFrameRate());

  clearCurrentFile();
  window.getUndoStack()->clear();
  handle->setModified(false);
  // Pushed on the main undo stack, the first scene marks the new storyboard modified until it is saved.
  auto *preview = qobject_cast<DockPreview *>(window.getPreviewWindow());
  if (preview)
    preview->loadSelection();
  if (Halvern::Scene *scene = addScene(*application->getPanelSelection(), 0))
    application->getPanelHandle()->setPanel(scene->getPanel(0));
  if (preview)
    preview->loadSelection();
}

void FileMenuCommands::load()
{
  if (queuedForStroke("load", [this] { load(); }))
    return;
  if (!askToSaveChanges())
    return;
  const QString path = askFileName(false, tr("Load Storyboard"), storyBoardFilter());
  if (!path.isEmpty())
    loadFile(path);
}

void FileMenuCommands::openRecentFile(const QAction *entry)
{
  const QString path = entry->data().toString();
  if (queuedForStroke("recent", [this, path] {
        if (askToSaveChanges())
          loadFile(path);
      }))
    return;
  if (!askToSaveChanges())
    return;
  loadFile(path);
}

bool FileMenuCommands::openChosenFile(QFile &file, const QString &path, const QString &shownPath)
{
  // Only a plain file: a pipe in the chosen file's place would hold the program until something wrote to it.
  QString openError;
  if (TSystem::openRegularFile(file, TFilePath(path), &openError))
    return true;
  MsgBox(WARNING, cannotReadChosenFileText(shownPath, openError));
  return false;
}

bool FileMenuCommands::loadFile(const QString &path)
{
  FileLock documentLock;
  if (!heldOrAccepted(documentLock, path, StoryboardLocks::Activity::Opening))
    return false;
  // A save of the storyboard running in another Tavorin ends first: its files are read as that save leaves them,
  // the document included, so the lock comes before the file is opened. The window answers while it waits.
  FileLock folderLock;
  if (!SideFolderWaitDialog::takeLock(&window, folderLock, path, StoryboardLocks::Activity::Opening))
    return false;
  QFile file;
  QString openError;
  if (!TSystem::openRegularFile(file, TFilePath(path), &openError)) {
    // Told once the folder is free again.
    folderLock.unlock();
    MsgBox(WARNING, cannotReadChosenFileText(path, openError));
    return false;
  }
  file.setTextModeEnabled(true);
  const QFileInfo info(path);
  application->getPreferences().storyBoardPath = info.absolutePath();
  resetStoryBoard();

  StoryBoardHandle *handle = application->getStoryBoardHandle();
  bool read = false;
  QString reason;
  QString journalWarning, missingFiles, recoveryNotice;
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Reading builds the document without undoable steps; the stack announces nothing meanwhile.
    const QSignalBlocker quietStack(application->getUndoStack());
    FileProgressDialog progress(&window);
    StoryboardXmlReader reader(handle->getStoryBoard(), info);
    reader.setProgress(&progress);
    read = reader.readStoryboard(&file);
    reason = readFailureReason(reader);
    recoveryNotice = reader.recoveryNotice();
    journalWarning = reader.ignoredJournalWarning();
    if (read)
      missingFiles = StoryboardXmlReader::missingFilesMessage(path, reader.missingPictures(), reader.missingSounds(),
                                                              reader.unreadablePictures());
    QApplication::restoreOverrideCursor();
  }
  folderLock.unlock();
  // A save of this document that was interrupted (a crash, a power cut) was finished or undone by the read, and
  // files such a save set aside without a record were kept; a journal that cannot be acted on was left alone.
  if (!recoveryNotice.isEmpty())
    MsgBox(INFORMATION, recoveryNotice);
  if (!journalWarning.isEmpty())
    MsgBox(WARNING, journalWarning);
  // Once for the whole document: which of its pictures and sounds are missing or cannot be read.
  if (!missingFiles.isEmpty())
    MsgBox(WARNING, missingFiles);
  file.close();

  if (read) {
    application->setShrinkFactor(handle->getStoryBoard()->getShrink());
    handle->notifyCameraSizeChanged();
    handle->notifyStoryBoardChanged();
    handle->notifyFPSChanged();
    setCurrentFile(path);
  } else {
    // Through the program's message box, which carries the application's title and which tests can answer.
    MsgBox(WARNING, tr("Cannot read file %1:\n%2.").arg(QDir::toNativeSeparators(path), reason));
    // A later Save must ask for a name rather than write over the file that was open before.
    resetStoryBoard();
    clearCurrentFile();
    // The user goes on with a blank storyboard ready to draw in, as after New, but with nothing to save or undo.
    addScene(*application->getPanelSelection(), 0);
  }
  window.getUndoStack()->clear();
  handle->setModified(false);
  application->getPanelHandle()->setPanel(handle->getStoryBoard()->getPanel(0));
  return read;
}

bool FileMenuCommands::save()
{
  if (queuedForStroke("save", [this] { save(); }))
    return false;
  // Both ways commit the pending edits before they save.
  const QString currentFile = application->getStoryFile();
  return currentFile.isEmpty() ? saveAs() : saveFile(currentFile);
}

bool FileMenuCommands::saveAs()
{
  if (queuedForStroke("saveAs", [this] { saveAs(); }))
    return false;
  commitPendingEdits();
  if (!application->getStoryBoardHandle()->getStoryBoard())
    return false;
  // A saved storyboard is proposed under its own name in its folder; a new one as "Untitled" in the folder last
  // saved to or opened from, or in the documents folder rather than the program's own.
  const QString currentFile = application->getStoryFile();
  const QString proposed =
      currentFile.isEmpty() ? application->getUserFolder({application->getStoryBoardPath()}) + QLatin1Char('/') +
                                  application->getProposedName() + QStringLiteral(".qsb")
                            : currentFile;
  QString path = showFileDialog(true, tr("Save Storyboard"), storyBoardFilter(), proposed);
  if (path.isEmpty())
    return false;
  const QFileInfo info(path);
  application->getPreferences().storyBoardPath = info.absolutePath();
  if (info.suffix().isEmpty())
    path += QStringLiteral(".qsb");
  return saveFile(path);
}

bool FileMenuCommands::saveFile(const QString &path)
{
  commitPendingEdits();
  StoryBoardHandle *handle = application->getStoryBoardHandle();
  if (!handle->getStoryBoard())
    return false;
  if (!sharedSideFolderAccepted(path))
    return false;
  FileLock documentLock;
  const QString openFile = application->getStoryFile();
  if ((openFile.isEmpty() || !SideFolder::isSameFile(openFile, path)) &&
      !heldOrAccepted(documentLock, path, StoryboardLocks::Activity::Saving))
    return false;
  // A save or an opening of the storyboard running in another Tavorin ends first, the window answering meanwhile;
  // the writer then holds the same lock.
  FileLock folderLock;
  if (!SideFolderWaitDialog::takeLock(&window, folderLock, path, StoryboardLocks::Activity::Saving))
    return false;
  // Saving under another name writes every picture into the new side folder; saving over the document's own
  // file (or its first save) moves the pictures already there and writes only the changed ones.
  const QString currentFile = application->getStoryFile();
  const bool underAnotherName = !currentFile.isEmpty() && !SideFolder::isSameFile(currentFile, path);
  FileProgressDialog progress(&window);
  // The window's close or Quit asked for during the save is carried out once the save has ended and told what it
  // had to tell, with the question about unsaved changes where the save did not take them.
  progress.keepClose(&window, window.getQuitShortcuts());
  const auto closeAfterwards = qScopeGuard([this, &progress] {
    if (!progress.closeKept())
      return;
    closingAfterSave = true;
    QTimer::singleShot(0, &window, [target = &window] { target->close(); });
  });
  StoryboardXmlWriter writer(handle->getStoryBoard(), QFileInfo(path), &progress);
  writer.setBackup(backupPath(path));
  writer.setReadOnlyQuestion([&path](const QStringList &files) { return readOnlyFilesMayBeReplaced(path, files); });
  // The writer replaces the file only once the new document is complete, so a failure leaves it as it was; No
  // to the read-only question is no failure to report.
  const bool saved = writer.saveToFile(!underAnotherName);
  // The folder's files stand as the save left them: another Tavorin may go on while this one shows its messages.
  folderLock.unlock();
  // An interrupted save of the folder was finished or undone first, whether this save went on or not.
  if (!writer.recoveryNotice().isEmpty())
    MsgBox(INFORMATION, writer.recoveryNotice());
  if (!saved) {
    if (!writer.wasDeclined())
      MsgBox(WARNING, writer.errorString());
    return false;
  }
  setCurrentFile(path);
  handle->setModified(false);
  // Pictures that cannot be read, or that were missing at the opening and are back, were kept as they are, or
  // could not be copied into the new folder.
  const QString notice = writer.keptPicturesNotice();
  if (!notice.isEmpty())
    MsgBox(WARNING, notice);
  return true;
}

bool FileMenuCommands::sharedSideFolderAccepted(const QString &path)
{
  // The side folder is named after the file name up to its first dot, so "film.qsb" and "film.v2.qsb" would
  // mix their pictures. Asked once, when a document first goes to that file.
  const QString currentFile = application->getStoryFile();
  if (!currentFile.isEmpty() && SideFolder::isSameFile(currentFile, path))
    return true;
  const SideFolder folder{QFileInfo(path)};
  const QStringList others = folder.documentsSharingFolder();
  if (others.isEmpty())
    return true;
  const QString text = tr("The storyboard %1 would keep its pictures in the folder %2, which %3 uses too, under "
                          "the same file names.\nA save that would change or remove a picture or sound of %3 is "
                          "refused, so that %3 stays whole; to edit both, give this storyboard a name whose part "
                          "before the first dot is its own. Save anyway?")
                           .arg(QFileInfo(path).fileName(), QDir::toNativeSeparators(folder.path()),
                                QFileInfo(others.first()).fileName());
  return MsgBox(WARNING, text, {tr("Save"), tr("Cancel")}, 1) == 1;
}

void FileMenuCommands::setCurrentFile(const QString &path)
{
  if (path.isEmpty()) {
    clearCurrentFile();
    return;
  }
  window.setWindowTitle(tr("%1 - %2").arg(strippedName(path), application->getAppName()));
  application->setStoryFile(path);
  // Taken before the lock of the file open until now goes, which may be the same file under another spelling.
  FileLock documentLock;
  StoryboardLocks::lockOpenDocument(documentLock, path);
  openLock = std::move(documentLock);

  QSettings settings;
  QStringList files = settings.value(QStringLiteral("recentFileList")).toStringList();
  files.removeAll(path);
  files.prepend(path);
  while (files.size() > maximumRecentFiles)
    files.removeLast();
  settings.setValue(QStringLiteral("recentFileList"), files);
  updateRecentFileActions();
}

void FileMenuCommands::updateRecentFileActions()
{
  const QStringList files = QSettings().value(QStringLiteral("recentFileList")).toStringList();
  const int shown = std::min<int>(files.size(), maximumRecentFiles);
  for (int i = 0; i < shown; ++i) {
    recentFiles[i]->setText(tr("&%1 %2").arg(QString::number(i + 1), strippedName(files[i])));
    recentFiles[i]->setData(files[i]);
    recentFiles[i]->setVisible(true);
  }
  for (int i = shown; i < maximumRecentFiles; ++i)
    recentFiles[i]->setVisible(false);
}
