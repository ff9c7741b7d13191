#pragma once

#include <QKeySequence>
#include <QList>

#include <functional>
#include <initializer_list>

class QAction;
class QActionGroup;
class QMenu;
class QToolBar;
class QWidget;

// Every action of the main window's menus, tool bars and caption menus.
enum class MainAction
{
  // File
  New,
  Load,
  Save,
  SaveAs,
  ImportImageAsSketch,
  ImportImageAsLayer,
  ImportFinalDraft,
  ExportQuickTime,
  ExportAvi,
  ExportFlash,
  ExportImages,
  ExportQuarv,
  ExportCelAction,
  ExportFinalCut,
  Print,
  Quit,
  // Edit
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  Delete,
  ClearSketch,
  AddLayer,
  ClearLayer,
  MergeLayers,
  ReverseAnimation,
  ResetRotation,
  ResetAnimation,
  Preferences,
  // Storyboard
  AddScene,
  AddPanel,
  JoinPanels,
  SeparatePanels,
  SplitPanel,
  MergePanels,
  CaptionsStyle,
  StoryboardSettings,
  CameraSettings,
  // The caption and sketch-note menus of a caption tab
  AddTextCaption,
  AddSketchCaption,
  RemoveCaption,
  ClearSketchNote,
  FitSketchNote,
  RemoveSketchNote,
  // View
  FitToCamera,
  FitToCanvas,
  ResetCanvasRotation,
  HideVectorObjects,
  SingleView,
  ColumnsView,
  RowsView,
  ThumbnailsView,
  TimelinePreview,
  TimelineSketch,
  FullScreen,
  // Stepping the panels of the layouts, on the frames' tool bars
  ForwardOnePanel,
  BackOnePanel,
  ForwardOnePage,
  BackOnePage,
  // Audio
  ImportClip,
  AddTrack,
  RemoveTrack,
  ClearTrack,
  MoveTrackUp,
  MoveTrackDown,
  SplitClip,
  // Transition
  Dissolve,
  WipeLeft,
  WipeRight,
  FadeInBlack,
  FadeInWhite,
  FadeOutBlack,
  FadeOutWhite,
  // Window
  Notepad,
  PageLayout,
  XSheetEditor,
  Preview,
  // Help
  Online,
  UserGuide,
  About,
  // Tools
  PaintBrushTool,
  AirBrushTool,
  PencilTool,
  EraserTool,
  PickerTool,
  SelectionTool,
  ArrowTool,
  TypeTool,
  CameraTool,
  EditTool,
  HandTool,
  ZoomTool,
  RotateTool,
  // Not an action: a separator where a menu or tool bar is filled
  Separator
};

// The states of the window in which an action may be used; an action is enabled in the states its entry names.
namespace ActionState
{
enum Flag : unsigned
{
  // No storyboard made or opened yet; the state the window starts in.
  NoDocument = 1u << 0,
  // A storyboard open in one of the layouts.
  Document = 1u << 1,
  // A storyboard open in full screen.
  FullScreen = 1u << 2,
  Anywhere = NoDocument | Document | FullScreen,
  WithDocument = Document | FullScreen,
  InLayouts = NoDocument | Document,
  // Enabled at start as the other flags say, and from then on by a rule of its own (the current panel, the current
  // tool) rather than by the state of the window.
  OwnRule = 1u << 3,
  // Enabled anew by every change of the window's state into one that enables it, even from another one that does:
  // entering and leaving full screen enable it whatever another rule (the current tool) made of it.
  Renewed = 1u << 4
};
}

// The group an action is an exclusive, checkable member of.
enum class ActionGroupKind
{
  None,
  Tools,
  Layouts
};

// A shortcut: a key text, translated where the action is made, or one of the platform's standard keys.
struct ActionKeys
{
  ActionKeys() = default;
  ActionKeys(const char *keyText) : text(keyText) {}
  ActionKeys(QKeySequence::StandardKey key) : standard(key) {}

  const char *text = nullptr;
  QKeySequence::StandardKey standard = QKeySequence::UnknownKey;
};

// One row of the table: what the action shows, when it may be used and what it does. The text is a source text
// of the "MainWindow" context, translated when the action is made.
struct ActionEntry
{
  MainAction id;
  const char *text;
  ActionKeys keys;
  const char *icon;
  ActionGroupKind group;
  unsigned states;
  std::function<void()> handler;
  // Makes the action in place of a plain one (the undo stack's own actions); the table sets the rest.
  std::function<QAction *(QWidget *owner)> make = {};
  // Besides the window's state, what the action acts on must be there (a clipboard content, a step to undo, a
  // track in view): the action is enabled only while this holds, and is set anew by ActionTable::update when it
  // may have changed.
  std::function<bool()> condition = {};
};

// The main window's actions made from one table: each a child of the window (or of one of its groups), with its
// text, shortcut, icon and handler, enabled as its entry says for the state the window is in. Menus and tool bars
// are filled from it by id.
class ActionTable
{
public:
  ActionTable(QWidget *owner, const QList<ActionEntry> &entries);

  QAction *action(MainAction id) const { return actions.value(int(id)); }
  QList<QAction *> actionsOf(std::initializer_list<MainAction> ids) const;
  QActionGroup *group(ActionGroupKind kind) const;

  // The window went into another state: the actions enabled in one of the two states and not in the other follow.
  void setState(ActionState::Flag state);
  ActionState::Flag state() const { return currentState; }
  // Sets every action ruled by the window's state anew for the current state, as when a storyboard comes.
  void applyState();
  // What the actions act on may have changed: each is set anew for the current state and its condition. A false
  // request disables them whatever those allow.
  void update(std::initializer_list<MainAction> ids, bool requested = true);

  // Adds the actions in order, a separator for MainAction::Separator.
  void fill(QMenu *menu, std::initializer_list<MainAction> ids) const;
  void fill(QToolBar *bar, std::initializer_list<MainAction> ids) const;

private:
  // Whether the action may be enabled in the state: its entry names the state and its condition holds.
  bool allowed(int index, ActionState::Flag state) const;

  // By id; states holds each action's entry flags, conditions its entry's condition.
  QList<QAction *> actions;
  QList<unsigned> states;
  QList<std::function<bool()>> conditions;
  QActionGroup *toolGroup = nullptr;
  QActionGroup *layoutGroup = nullptr;
  ActionState::Flag currentState = ActionState::NoDocument;
};
