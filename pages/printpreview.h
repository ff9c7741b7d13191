#pragma once

#include <QMainWindow>
#include <QString>

#include <functional>

class HvSliderLineEdit;
class ItemView;
class LayoutItemSelection;
class LayoutXmlReader;
class PageViewer;
class QAction;
class QActionGroup;
class QMenu;
class QToolBar;
class QUndoStack;

// The page-layout window: a top-level window owned by the main window and shown by Page Layout and Print. The user
// arranges one page of frames on its page viewer, saves and loads it as a layout file, and prints the storyboard
// through it on a printer or into a PDF file. While it is shown, its own undo stack is the application's current
// one.
class PrintPreview : public QMainWindow
{
  Q_OBJECT

public:
  explicit PrintPreview(QWidget *parent);
  ~PrintPreview() override;

  PageViewer *getViewer() const { return m_viewer; }
  ItemView *getPalette() const { return m_palette; }
  QUndoStack *getUndoStack() const { return m_undoStack; }
  QString getCurrentLayoutFile() const { return m_currentLayoutFile; }
  QList<QAction *> getRecentLayoutActions() const;

  // The viewer's grid, 1 without a viewer.
  bool isSnapToGrid() const;
  int getGridStep() const;

  void clearPaletteSelection();
  // A tool key went down or up in the viewer: a tool key held longer than half a second switches the tool only
  // while it is held.
  void onToolKeyPressed();
  void onToolKeyReleased();
  // The clock of the tool keys, monotonic milliseconds; tests hand in their own, an empty one restores the default.
  using Clock = std::function<qint64()>;
  static void setToolKeyClock(Clock clock);

  void setCurrentLayoutFile(const QString &path);
  void updateRecentLayoutMenu();
  // Reads a layout file. A file that cannot be opened or read is reported with its reason and changes nothing:
  // the layout, its file and the recent list stay as they were. A file read whole with pictures that cannot be
  // read, or with values beyond what a page can hold, is reported in one message.
  bool loadLayout(const QString &path);
  // False, after a message that says why, when the file cannot be written.
  bool saveLayout(const QString &path);
  // Asks whether to save a modified layout; false when the user cancels or the save fails. No leaves the layout
  // as it is, no longer counted as modified.
  bool maybeSaveLayout();
  // Before the program quits: the question of maybeSaveLayout(), then the window closes keeping its geometry.
  bool closeForQuit();

  // The recent-layout list holds this many files, most recent first.
  static constexpr int maxRecentLayouts = 5;

public slots:
  void onToolGroupTriggered(QAction *action);
  void onSnapToGridToggled(bool on);
  void onSnapToGridChanged(int step);
  void doNewLayout();
  void doLoad();
  bool doSave();
  bool doSaveAs();
  void doCut();
  void doCopy();
  void doPaste();
  void doDelete();
  void print();
  void printToPDF();
  void pageSetup();
  void openRecentLayout();

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  void createActions();
  void createMenus();
  void createToolBars();
  // Saves the geometry and gives the application back the undo stack it had before the window showed.
  void finishShowing();
  // The clipboard commands act on the page's frames only while the window is shown and they are selected.
  bool layoutSelectionIsCurrent() const;
  // The page's selection while it is the current one and the window is shown; null otherwise.
  LayoutItemSelection *currentLayoutSelection() const;
  // Cut, Copy and Delete are enabled while frames are picked, Paste while frames are copied and the page's
  // selection is current.
  void updateEditEntries();
  // The storyboard's panel count, 0 without a storyboard.
  int panelCount() const;
  void reportReadNotices(const LayoutXmlReader &reader);

  PageViewer *m_viewer = nullptr;
  ItemView *m_palette = nullptr;
  QToolBar *m_mainToolBar = nullptr;
  QActionGroup *m_toolGroup = nullptr;
  QAction *m_printAct = nullptr;
  QAction *m_printToPdfAct = nullptr;
  QAction *m_pageSetupAct = nullptr;
  QAction *m_undoAct = nullptr;
  QAction *m_redoAct = nullptr;
  QAction *m_cutAct = nullptr;
  QAction *m_copyAct = nullptr;
  QAction *m_pasteAct = nullptr;
  QAction *m_deleteAct = nullptr;
  QAction *m_editToolAct = nullptr;
  QAction *m_zoomToolAct = nullptr;
  QAction *m_handToolAct = nullptr;
  QAction *m_newAct = nullptr;
  QAction *m_loadAct = nullptr;
  QAction *m_saveAct = nullptr;
  QAction *m_saveAsAct = nullptr;
  QAction *m_closeAct = nullptr;
  QAction *m_snapAct = nullptr;
  QAction *m_heldToolAction = nullptr;
  // When the last tool key went down; -1 before the first.
  qint64 m_toolKeyPressedAt = -1;
  HvSliderLineEdit *m_gridStepField = nullptr;
  QAction *m_recentLayoutActions[maxRecentLayouts] = {};
  QMenu *m_recentMenu = nullptr;
  QString m_currentLayoutFile;
  QUndoStack *m_undoStack = nullptr;
  // The application's undo stack before the window showed, current again when it closes.
  QUndoStack *m_previousUndoStack = nullptr;
};
