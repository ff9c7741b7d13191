#pragma once

#include "filelock.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class ImportDialoguePopup;
class MainWindow;
class PsdSettingsPopup;
class QAction;
class QFile;
class QMenu;
class StoryboardSettingsPopup;
class TApp;
class XSheetWindow;

// The File menu of the main window: new, open and save, the recent files, the imports (and the exposure-sheet
// window's dialogue import). It keeps the name of the current file and the dialogs it asks with, which are
// children of the window.
class FileMenuCommands
{
  Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
  explicit FileMenuCommands(MainWindow &window);

  // Answers the file dialogs of the commands instead of showing them (tests).
  using FileDialogHook =
      std::function<QString(bool save, const QString &caption, const QString &folder, const QString &filter)>;
  static void setFileDialogHook(FileDialogHook hook);
  // Answers the file dialogs that choose several pictures (tests).
  using FileNamesDialogHook =
      std::function<QStringList(const QString &caption, const QString &folder, const QString &filter)>;
  static void setFileNamesDialogHook(FileNamesDialogHook hook);
  static QString strippedName(const QString &fullFileName);

  void newStoryBoard();
  void load();
  bool save();
  bool saveAs();
  void resetStoryBoard();
  bool loadFile(const QString &path);
  bool saveFile(const QString &path);
  QString getCurrentFile() const;
  void setCurrentFile(const QString &path);

  // The Open Recent entries, hidden while unused, and their filling from the stored list "recentFileList".
  QList<QAction *> recentFileActions() const { return recentFiles; }
  void updateRecentFileActions();
  // Asks about unsaved changes; false when the caller must stop.
  bool askToSaveChanges();
  // Warns when another document in the target folder shares the side folder; false when the user cancels.
  bool sharedSideFolderAccepted(const QString &path);

  // The Import menu: every picture a scene of its own, or a layer of the current panel; a screenplay as a new
  // storyboard.
  void importImagesAsPanel();
  void importImagesAsLayer();
  void importFinalDraft();
  // The picture files chosen in an open-files dialog that starts in the remembered picture folder, which
  // becomes the folder of the first file; none without a storyboard.
  QStringList getImageFileNames(const QString &caption, const QString &filter);
  // Gives the exposure-sheet window its dialogue import, with the dialog that belongs to that window.
  void createDialogueImport(XSheetWindow *xsheetWindow);
  void importMagPieFile();

  // A file dialog that starts in the folder last used for such files when the user chose it, else in the open
  // board's folder, else in the documents folder; without a last folder given, the one of the storyboards.
  QString askFileName(bool save, const QString &caption, const QString &filter);
  QString askFileName(bool save, const QString &caption, const QString &filter, const QString &lastFolder);

private:
  // The file dialog, or the test's answer, starting at start: a folder, or a file name proposed in its folder.
  QString showFileDialog(bool save, const QString &caption, const QString &filter, const QString &start);
  // Opens a file the user chose for reading when it is a plain file; otherwise warns that it cannot be read,
  // naming it as shownPath, with the reason.
  static bool openChosenFile(QFile &file, const QString &path, const QString &shownPath);
  void clearCurrentFile();
  void openRecentFile(const QAction *entry);
  // Queues a command asked for while a stroke is drawn with the button held, to run once the stroke has ended, so
  // that the document it saves or asks about has the whole stroke; false when the command goes on at once.
  bool queuedForStroke(const char *key, const std::function<void()> &command);

  static constexpr int maximumRecentFiles = 5;

  MainWindow &window;
  TApp *application;
  QList<QAction *> recentFiles;
  StoryboardSettingsPopup *newStoryboardPopup = nullptr;
  PsdSettingsPopup *psdSettingsPopup = nullptr;
  ImportDialoguePopup *importDialoguePopup = nullptr;
  // Reset with every new storyboard.
  XSheetWindow *xsheetWindow = nullptr;
  // Held while the current file is open here, so that another Tavorin is told before it opens or saves over it.
  FileLock openLock;
  // The last save was asked to close the window once it had ended.
  bool closingAfterSave = false;
};
