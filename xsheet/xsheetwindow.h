#pragma once

#include <QColor>
#include <QMainWindow>

class ColorChooser;
class ImportDialoguePopup;
class QAction;
class QActionGroup;
class QIntValidator;
class QLabel;
class QLineEdit;
class QMenu;
class QToolBar;
class QUndoStack;
class TTool;
class ThumbnailsPopup;
class ToolOptions;
class XSheetPage;
class XSheetViewer;

namespace Halvern
{
class Scene;
}

// The exposure-sheet editor: a window-modal window owned by the main window, with the sheet viewer above a bar
// that steps scenes and pages. While shown it takes over the application's undo stack, tool and sheet colour,
// and gives the main window's back when it closes. Its undo stack marks the storyboard modified.
class XSheetWindow : public QMainWindow
{
  Q_OBJECT

public:
  explicit XSheetWindow(QWidget *parent);
  ~XSheetWindow() override;

  XSheetViewer *getViewer() const { return m_viewer; }
  ColorChooser *getColorChooser() const { return m_colorChooser; }
  QUndoStack *getUndoStack() const { return m_undoStack; }
  int getSceneIndex() const { return m_sceneIndex; }
  int getPageIndex() const { return m_pageIndex; }
  // Puts the main window's dialogue import into the File menu.
  void setDialogueImportAction(QAction *action);

  void setDrawingColor(const QColor &color);
  // The storyboard was replaced: first scene and page, no page shown, and no undo step of the old storyboard.
  void reset();
  void updateNavigation();
  XSheetPage *getOrCreatePage(Halvern::Scene *scene, int pageIndex);

public slots:
  void onPreviousSceneTriggered();
  void onNextSceneTriggered();
  void onPreviousPageTriggered();
  void onNextPageTriggered();
  void onToolGroupTriggered(QAction *action);
  void onColorPresetTriggered(QAction *action);
  void onToolPresetTriggered(QAction *action);
  void printToPDF();
  void onToolSwitched();
  void onPageSwitched();
  void onSceneLineEditEditingFinished();
  void onPageLineEditEditingFinished();
  void doDelete();
  void doCut();
  void doCopy();
  void doPaste();
  void onClearSketch();
  void onGenerateThumbnails();

signals:
  // Asks the main window to run the exposure-sheet PDF dialog.
  void printToPdfRequested();
  // The main window's tool switching pauses while this window is shown: taken on show, given back on close,
  // before the main window's tool becomes current again.
  void toolSwitchingTaken();
  void toolSwitchingGivenBack();
  // The main window's drawing colour, given back on close.
  void drawingColorGivenBack(const QColor &color);

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  void createActions();
  void createMenus();
  void createToolBars();
  QWidget *createNavigationBar();
  QAction *addToolAction(const QString &text, const QString &shortcut, const char *icon, const QString &toolName);
  // Makes the page of the current scene and page index current.
  void showCurrentPage(Halvern::Scene *scene);
  bool isOwnStackCurrent() const;

  XSheetViewer *m_viewer = nullptr;
  QActionGroup *m_toolGroup = nullptr;
  QActionGroup *m_toolPresetGroup = nullptr;
  QActionGroup *m_colorPresetGroup = nullptr;
  QAction *m_printAct = nullptr;
  QAction *m_closeAct = nullptr;
  QAction *m_undoAct = nullptr;
  QAction *m_redoAct = nullptr;
  QAction *m_cutAct = nullptr;
  QAction *m_copyAct = nullptr;
  QAction *m_pasteAct = nullptr;
  QAction *m_deleteAct = nullptr;
  QAction *m_clearSketchAct = nullptr;
  QAction *m_generateThumbnailsAct = nullptr;
  QAction *m_previousSceneAct = nullptr;
  QAction *m_nextSceneAct = nullptr;
  QAction *m_previousPageAct = nullptr;
  QAction *m_nextPageAct = nullptr;
  QMenu *m_fileMenu = nullptr;
  QUndoStack *m_undoStack = nullptr;
  QUndoStack *m_previousUndoStack = nullptr;
  ColorChooser *m_colorChooser = nullptr;
  ToolOptions *m_toolOptions = nullptr;
  ThumbnailsPopup *m_thumbnailsPopup = nullptr;
  TTool *m_mainWindowTool = nullptr;
  QColor m_mainWindowColor;
  TTool *m_ownTool = nullptr;
  QLineEdit *m_sceneLineEdit = nullptr;
  QLineEdit *m_pageLineEdit = nullptr;
  QLabel *m_sceneCountLabel = nullptr;
  QLabel *m_pageCountLabel = nullptr;
  QIntValidator *m_sceneValidator = nullptr;
  QIntValidator *m_pageValidator = nullptr;
  int m_sceneCount = 1;
  int m_sceneIndex = 0;
  int m_pageCount = 1;
  int m_pageIndex = 0;
  bool m_clearingStack = false;
};
