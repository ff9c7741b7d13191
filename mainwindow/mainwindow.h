#pragma once

#include "editmenucommands.h"
#include "exportmenucommands.h"
#include "filemenucommands.h"
#include "mainwindowinterface.h"
#include "notesstore.h"
#include "panelmenucommands.h"
#include "soundmenucommands.h"
#include "viewmenucommands.h"
#include "windowmenucommands.h"

#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace Halvern
{
class Panel;
}

class AboutPopup;
class ActionTable;
struct ActionEntry;
class CameraPopup;
class DockNote;
class DockPreview;
class ColorChooser;
class FullScreenViewFrame;
class HorizontalViewFrame;
class ImportDialoguePopup;
class PanelStripFrame;
class PreferencesPopup;
class PrintPreview;
class PsdSettingsPopup;
class QAction;
class QActionGroup;
class QFileSystemModel;
class QMenu;
class QStackedWidget;
class QToolBar;
class QUndoStack;
class SingleViewFrame;
class StoryboardSettingsPopup;
class StylePopup;
class TApp;
class TTool;
class TimeLine;
class TimeLineHeader;
class ThumbViewFrame;
class TimeLineSketchViewFrame;
class TimeLineViewFrame;
class UpdateChecker;
class ToolOptions;
class VerticalViewFrame;
class XSheetWindow;

// The application's one main window: the document undo stack, the colour chooser and tool options, the central
// stack of view frames, the page-layout and exposure-sheet windows, the dialogs, and every action with its
// menus and tool bars. It registers itself with TApp, through which the rest of the program reaches it, and
// starts with no storyboard.
class MainWindow : public QMainWindow, public MainWindowInterface, public NotesStore
{
  Q_OBJECT

public:
  enum ViewLayout
  {
    SingleLayout = 0,
    ColumnsLayout,
    RowsLayout,
    ThumbnailsLayout,
    TimelineLayout,
    TimelineDrawLayout
  };

  explicit MainWindow(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~MainWindow() override;

  QWidget *getWidget() override { return this; }
  // Makes a dialog made without a parent a child of the window, still a window of its own.
  template <class Dialog>
  Dialog *adopt(Dialog *dialog)
  {
    dialog->setParent(this, dialog->windowFlags());
    return dialog;
  }
  ColorSwatches *getColorChooser() override;
  BrushPresets *getPresetChooser() override;
  ColorSwatches *getXSheetColorChooser() override;
  XSheetViewerInterface *getXSheetViewer() override;
  ThumbnailsScene *getThumbnailsScene() override { return thumbnailsScene; }
  QWidget *getPreviewWindow() override;
  void setAudioActionsEnabled(bool enabled) override;
  void setTransitionActionsEnabled(bool enabled) override;
  void setAddTrackEnabled(bool enabled) override;

  ColorChooser *colorChooserWidget() const { return colorChooser; }
  ToolOptions *getToolOptions() const { return toolOptions; }
  QUndoStack *getUndoStack() const { return undoStack; }
  // The timeline and its header column, which the two timeline layouts share.
  TimeLine *getTimeLine() const { return timeLine.get(); }
  TimeLineHeader *getTimeLineHeader() const { return timeLineHeader.get(); }
  QToolBar *getMainToolBar() const { return mainToolBar; }
  int getCurrentLayout() const { return currentLayout; }
  QWidget *getCurrentViewFrame() const;
  bool areVectorObjectsHidden() const { return vectorObjectsHidden; }
  TTool *getLastBrushTool() const { return lastBrushTool; }
  // The view-layout actions in the order of the frames' bottom tool bars, and the four stepping actions.
  QList<QAction *> getViewLayoutActions() const;
  QAction *getBackOnePanelAction() const;
  QAction *getForwardOnePanelAction() const;
  QAction *getBackOnePageAction() const;
  QAction *getForwardOnePageAction() const;
  // The keys of Quit, which closes the window.
  QList<QKeySequence> getQuitShortcuts() const;

  // The caption tab whose context menu is open; the caption slots act on it.
  int getCurrentCaptionIndex() const { return currentCaptionIndex; }
  void setCurrentCaptionIndex(int index) { currentCaptionIndex = index; }
  // The caption menu for a caption column, the sketch-note menu for the sketch-note tab; null without a
  // storyboard.
  QMenu *getCaptionContextMenu();
  // Refills the current frame when it is a panel view frame, after changes no undo step announces.
  void updateCurrentView();

  // The commands of the menus, by menu. File: the documents, the recent files and the imports.
  FileMenuCommands &files() const { return *fileCommands; }
  EditMenuCommands &edit() const { return *editCommands; }
  PanelMenuCommands &panels() const { return *panelCommands; }
  ViewMenuCommands &view() const { return *viewCommands; }
  WindowMenuCommands &windows() const { return *windowCommands; }
  SoundMenuCommands &sound() const { return *soundCommands; }
  // Null until the window has made its dialogs.
  ExportMenuCommands *exports() const { return exportCommands.get(); }

  // The colour the chooser hands over: nothing without a storyboard; otherwise it becomes TApp's drawing colour
  // (an undoable step when it differs from the current swatch) and the tool is told.
  void setDrawingColor(const QColor &color);
  // The storyboard's notes as the file reader hands them over and the writer stores them: the note pad's HTML,
  // empty while the pad was never made or holds no text. Setting notes makes the pad (hidden) when there is none.
  QString getNotesHtml() const override;
  void setNotesHtml(const QString &html) override;
  DockNote *getDockNote() const;
  // Asks the update page whether a newer release exists; only when the preference "UpdateHost" names the host
  // of the page, so that by default the program never goes online.
  void startUpdateChecker();

  // Where a split of the current panel cuts its captions: the column and character position of the first
  // caption editor with a text selection. The panel view supplies it; without one Split Panel does nothing.
  using CaptionSplitPoint = std::function<bool(int *column, int *position)>;
  void setCaptionSplitPoint(CaptionSplitPoint splitPoint) { captionSplitPoint = std::move(splitPoint); }
  bool captionSplitPointAt(int *column, int *position) const
  {
    return captionSplitPoint && captionSplitPoint(column, position);
  }


public slots:
  void onShowFullScreen();

  void setOneViewLayout();
  void setVerticalLayout();
  void setHorizontalLayout();
  void setThumbnailsLayout();
  void setTimelineLayout();
  void setTimelineDrawLayout();

  void onStoryBoardSwitched();
  void onSelectionSwitchedOrChanged();
  void onToolSwitched();
  void onColorPresetTriggered(QAction *action);
  void onToolPresetTriggered(QAction *action);
  void onHideVectorObject();

  // Tells the user about a release once: the release date last told is kept in "lastUpdate.dat".
  void onUpdateCheckerDone(bool failed);
  void onXSheetWindow();

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  // The exposure-sheet window's requests: its PDF, the tool switching it pauses, the colour it gives back.
  void connectXSheetWindow();

  // The rows of the window's action table, with their handlers.
  QList<ActionEntry> actionEntries();
  void createActions();
  // The action of the tool group that switches to the tool of that name; null for a tool without one.
  QAction *toolAction(const QByteArray &toolName) const;
  void createMenus();
  void createToolBars();
  // Sets Move Track Up, Move Track Down and Split Clip anew: they act only with a track beside the current one and
  // a clip under the cursor, which edits and cursor moves change.
  void updateTrackEntries();
  // Open Recent is enabled while it lists a file, outside full screen.
  void updateOpenRecentMenu();
  void buildToolBars();

  // Shows the layout's frame and the main tool bar as the layout asks.
  void showLayout(int layout, QWidget *frame, bool showToolBar);
  // Makes the last brush tool current again when a non-brush tool is current and it was a drawing brush.
  void switchBackToLastBrush();
  // Split Panel asks the current panel view where the captions are cut.
  void connectPanelViewActions();

  TApp *application = nullptr;
  QStackedWidget *viewStack = nullptr;
  int currentLayout = ColumnsLayout;
  UpdateChecker *updateChecker = nullptr;
  SingleViewFrame *singleViewFrame = nullptr;
  VerticalViewFrame *columnsViewFrame = nullptr;
  HorizontalViewFrame *rowsViewFrame = nullptr;
  ThumbViewFrame *thumbnailsViewFrame = nullptr;
  FullScreenViewFrame *fullScreenViewFrame = nullptr;
  QWidget *viewBeforeFullScreen = nullptr;
  TimeLineViewFrame *timelinePreviewFrame = nullptr;
  TimeLineSketchViewFrame *timelineSketchFrame = nullptr;
  QToolBar *mainToolBar = nullptr;
  QActionGroup *colorPresetGroup = nullptr;
  QActionGroup *brushPresetGroup = nullptr;
  ThumbnailsScene *thumbnailsScene = nullptr;
  CaptionSplitPoint captionSplitPoint;
  QMenu *captionMenu = nullptr;
  int currentCaptionIndex = -1;
  QMenu *sketchNoteMenu = nullptr;
  ColorChooser *colorChooser = nullptr;
  ToolOptions *toolOptions = nullptr;
  XSheetWindow *xsheetWindow = nullptr;
  QUndoStack *undoStack = nullptr;
  bool vectorObjectsHidden = false;
  QMenu *openRecentMenu = nullptr;
  QMenu *exportMenu = nullptr;

  // Held in the layout of the timeline frame shown; they go before the frames, the header before its timeline.
  std::unique_ptr<TimeLine> timeLine;
  std::unique_ptr<TimeLineHeader> timeLineHeader;
  // Every action of the menus and tool bars, made from the window's table.
  std::unique_ptr<ActionTable> actions;
  std::unique_ptr<FileMenuCommands> fileCommands;
  std::unique_ptr<EditMenuCommands> editCommands;
  std::unique_ptr<PanelMenuCommands> panelCommands;
  std::unique_ptr<ViewMenuCommands> viewCommands;
  std::unique_ptr<WindowMenuCommands> windowCommands;
  std::unique_ptr<SoundMenuCommands> soundCommands;
  std::unique_ptr<ExportMenuCommands> exportCommands;

  bool isFullScreen = false;
  bool wasMaximized = false;
  TTool *lastBrushTool = nullptr;
};
