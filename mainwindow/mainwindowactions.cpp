// The main window's table of actions and the menus and tool bars filled from it.
#include "mainwindow.h"

#include "actiontable.h"
#include "colorchooser.h"
#include "hvdialog.h"
#include "soundmenucommands.h"
#include "storyboardclipboard.h"
#include "tapp.h"
#include "toolhandle.h"
#include "tooloptions.h"
#include "ttool.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QUndoStack>

namespace
{
using namespace ActionState;
// These three aliases fill the fifth column of the action table. Tools and Layouts mark the rows
// that belong to one of the two groups, and None marks the rows that stand alone.
constexpr auto None = ActionGroupKind::None;
constexpr auto Tools = ActionGroupKind::Tools;
constexpr auto Layouts = ActionGroupKind::Layouts;

// The tools of the tool group: the name each is registered under and the name it reports when current.
struct ToolAction
{
  // The key that joins a row to the action table: actionEntries matches on it to install the
  // handler, and toolAction and createActions use it to look the finished action up.
  MainAction id;
  // Handed to the tool handle to make the tool current, and stored as the action's data by
  // createActions.
  const char *registrationName;
  // Compared only in toolAction, against the name of a tool that is already current. It must not
  // be passed to setTool, which takes the other name.
  const char *toolName;
};

// The ids do not always follow the names: PickerTool goes with "Pick", TypeTool with "Text" and
// HandTool with "Pan". In the rows here the reported name is the registered name with "Tool"
// appended. A new tool button needs a row here, a row in actionEntries with the same id, and a
// place in the list in buildToolBars.
const ToolAction toolActions[] = {
    {MainAction::PencilTool, "Pencil", "PencilTool"},   {MainAction::PaintBrushTool, "PaintBrush", "PaintBrushTool"},
    {MainAction::AirBrushTool, "AirBrush", "AirBrushTool"}, {MainAction::EraserTool, "Eraser", "EraserTool"},
    {MainAction::PickerTool, "Pick", "PickTool"},       {MainAction::ArrowTool, "Arrow", "ArrowTool"},
    {MainAction::CameraTool, "Camera", "CameraTool"},   {MainAction::TypeTool, "Text", "TextTool"},
    {MainAction::HandTool, "Pan", "PanTool"},           {MainAction::RotateTool, "Rotate", "RotateTool"},
    {MainAction::ZoomTool, "Zoom", "ZoomTool"},         {MainAction::EditTool, "Edit", "EditTool"},
    {MainAction::SelectionTool, "Selection", "SelectionTool"},
};

// A free function, so that the tool handlers need to capture nothing but a name. The switch goes
// through TApp's tool handle, and the window learns of it through onToolSwitched, as it would for
// a switch made elsewhere.
void setTool(const char *registrationName)
{
  TApp::instance()->getToolHandle()->setTool(QString::fromLatin1(registrationName));
}

// The undo stack's own action, which follows the stack's state and names the step; its trigger is ours.
std::function<QAction *(QWidget *)> stackAction(QUndoStack *stack, bool undo)
{
  // The stack is captured as a plain pointer and used when the action is made, so it must exist
  // before the table is built and still be alive when this function is called. The owner becomes
  // the parent of the action.
  return [stack, undo](QWidget *owner) {
    // The translated word is only a prefix: the stack appends the text of the step. With a step
    // called "Clear Layer" next in line, the entry reads "Undo Clear Layer", and it changes as the
    // stack moves.
    QAction *action = undo ? stack->createUndoAction(owner, MainWindow::tr("&Undo"))
                           : stack->createRedoAction(owner, MainWindow::tr("&Redo"));
    // Qt connects the trigger straight to the stack's undo or redo. Left in place, one trigger
    // would move the stack twice, once through Qt and once through the row's handler, and Qt's own
    // step would not wait for the pending stroke. The connections in the other direction, from the
    // stack to the action's text and enabled state, stay.
    QObject::disconnect(action, &QAction::triggered, stack, nullptr);
    return action;
  };
}
}

// Builds the rows from which the ActionTable makes the actions. The columns are id, text,
// shortcut, icon name, group, state flags, handler, and optionally a function that makes the
// action and a condition for enabling it. QT_TR_NOOP only marks a text for translation, so the
// rows hold the source texts. The handlers reach the command objects through the window when they
// run, so those objects need not exist yet, but undoStack is read here and must.
QList<ActionEntry> MainWindow::actionEntries()
{
  // A stroke under way becomes a step of its own before undo or redo: otherwise the step in between would
  // rewrite the pixels under the stroke, and the stroke's own step, taken from the picture at its start, would
  // later bring them back.
  const auto finishPendingStroke = [this] {
    // The tool handle may have no current tool, and then there is no stroke to finish.
    if (TTool *tool = application->getToolHandle()->getCurrentTool())
      tool->finishPendingStroke();
  };
  // The Audio and Transition menus act on what the timeline layouts show: the track commands on the current audio
  // track there (moving it and splitting its clip only where there is a place to move to and a clip to split), Add
  // Track and the transitions wherever the timeline is in view.
  const auto onTrack = [this] { return soundCommands->currentTrack() != nullptr; };
  // The rows take copies of these small functions, which capture only the window. That matters
  // because the locals are gone once the table is returned, while the conditions are still called
  // later. Each call asks soundCommands afresh, so the answer follows the layout and track of that
  // moment.
  const auto inTimeline = [this] { return soundCommands->inTimelineLayout(); };
  // The order of the rows does not set the order in the menus, which createMenus and buildToolBars
  // spell out by id. A row with a condition but no maker, such as Paste, writes {} in the eighth
  // place so that the condition lands in the ninth.
  QList<ActionEntry> entries = {
      {MainAction::New, QT_TR_NOOP("&New..."), QT_TR_NOOP("CTRL+N"), nullptr, None, Anywhere, [this] { fileCommands->newStoryBoard(); }},
      {MainAction::Load, QT_TR_NOOP("&Load..."), QT_TR_NOOP("CTRL+L"), nullptr, None, Anywhere, [this] { fileCommands->load(); }},
      {MainAction::Save, QT_TR_NOOP("&Save"), QT_TR_NOOP("CTRL+S"), nullptr, None, WithDocument, [this] { fileCommands->save(); }},
      {MainAction::SaveAs, QT_TR_NOOP("Save &As..."), QT_TR_NOOP("CTRL+SHIFT+S"), nullptr, None, WithDocument,
       [this] { fileCommands->saveAs(); }},
      {MainAction::ImportImageAsSketch, QT_TR_NOOP("Image As &Sketch..."), {}, nullptr, None, Document,
       [this] { fileCommands->importImagesAsPanel(); }},
      {MainAction::ImportImageAsLayer, QT_TR_NOOP("Image As &Layer..."), {}, nullptr, None, Document,
       [this] { fileCommands->importImagesAsLayer(); }},
      {MainAction::ImportFinalDraft, QT_TR_NOOP("&Final Draft Script..."), {}, nullptr, None, Anywhere,
       [this] { fileCommands->importFinalDraft(); }},
      {MainAction::ExportQuickTime, QT_TR_NOOP("&Quicktime Animatic..."), {}, nullptr, None, WithDocument,
       [this] { exportCommands->exportQuickTime(); }},
      {MainAction::ExportAvi, QT_TR_NOOP("&AVI Animatic..."), {}, nullptr, None, WithDocument,
       [this] { exportCommands->exportAvi(); }},
      {MainAction::ExportFlash, QT_TR_NOOP("&Flash SWF Animatic..."), {}, nullptr, None, WithDocument,
       [this] { exportCommands->exportFlash(); }},
      {MainAction::ExportImages, QT_TR_NOOP("&Sketches..."), {}, nullptr, None, WithDocument,
       [this] { exportCommands->exportImages(); }},
      {MainAction::ExportQuarv, QT_TR_NOOP("&Quarv Project..."), {}, nullptr, None, WithDocument,
       [this] { exportCommands->exportQuarv(); }},
      {MainAction::ExportCelAction, QT_TR_NOOP("&CelAction2D..."), {}, nullptr, None, WithDocument,
       [this] { exportCommands->exportCelAction(); }},
      {MainAction::ExportFinalCut, QT_TR_NOOP("&Final Cut XML..."), {}, nullptr, None, WithDocument,
       [this] { exportCommands->exportFinalCut(); }},
      {MainAction::Print, QT_TR_NOOP("Print..."), QT_TR_NOOP("CTRL+P"), nullptr, None, Document,
       [this] { windowCommands->openPageLayout(); }},
      {MainAction::Quit, QT_TR_NOOP("&Quit"), QT_TR_NOOP("CTRL+Q"), nullptr, None, Anywhere, [this] { close(); }},

      {MainAction::Undo, QT_TR_NOOP("&Undo"), QT_TR_NOOP("CTRL+Z"), nullptr, None, WithDocument,
       [this, finishPendingStroke] {
         // Must come before the undo. If the stroke becomes a step here, that step is the newest
         // one, so this undo takes back the stroke just drawn and leaves the earlier steps alone.
         finishPendingStroke();
         // QUndoStack::undo does nothing when no step is left to take back, so the handler needs
         // no check of its own.
         undoStack->undo();
       },
       stackAction(undoStack, true), [this] { return undoStack->canUndo(); }},
      {MainAction::Redo, QT_TR_NOOP("&Redo"), QT_TR_NOOP("CTRL+Y"), nullptr, None, WithDocument,
       [this, finishPendingStroke] {
         // Pushing a step discards the steps that could have been redone. With five steps of which
         // two are undone, a stroke finished here becomes step four, the two undone ones are
         // dropped, and the redo below finds nothing to do.
         finishPendingStroke();
         undoStack->redo();
       },
       stackAction(undoStack, false), [this] { return undoStack->canRedo(); }},
      {MainAction::Cut, QT_TR_NOOP("&Cut"), QKeySequence::Cut, nullptr, None, WithDocument, [this] { editCommands->cut(); }},
      {MainAction::Copy, QT_TR_NOOP("&Copy"), QKeySequence::Copy, nullptr, None, WithDocument, [this] { editCommands->copy(); }},
      {MainAction::Paste, QT_TR_NOOP("&Paste"), QKeySequence::Paste, nullptr, None, WithDocument,
       [this] { editCommands->paste(); }, {}, [] { return StoryBoardClipboard::instance()->getData() != nullptr; }},
      {MainAction::Delete, QT_TR_NOOP("&Delete"), QKeySequence::Delete, nullptr, None, WithDocument,
       [this] { editCommands->deleteSelection(); }},
      {MainAction::ClearSketch, QT_TR_NOOP("Clear Sketch"), {}, nullptr, None, WithDocument,
       [this] { editCommands->clearSketch(); }},
      {MainAction::AddLayer, QT_TR_NOOP("&Add Layer"), {}, nullptr, None, Document, [this] { editCommands->addLayer(); }},
      {MainAction::ClearLayer, QT_TR_NOOP("Clear Layer"), {}, nullptr, None, WithDocument,
       [this] { editCommands->clearLayer(); }},
      {MainAction::MergeLayers, QT_TR_NOOP("&Merge Layers"), {}, nullptr, None, Document, [this] { editCommands->mergeLayers(); }},
      {MainAction::ReverseAnimation, QT_TR_NOOP("Reverse Animation"), {}, nullptr, None, WithDocument | Renewed,
       [this] { editCommands->reverseAnimation(); }},
      {MainAction::ResetRotation, QT_TR_NOOP("Reset Rotation"), {}, nullptr, None, OwnRule,
       [this] { editCommands->resetRotation(); }},
      {MainAction::ResetAnimation, QT_TR_NOOP("Reset &Animation"), {}, nullptr, None, OwnRule,
       [this] { editCommands->resetAnimation(); }},
      {MainAction::Preferences, QT_TR_NOOP("&Preferences..."), {}, nullptr, None, Anywhere,
       [this] { editCommands->openPreferences(); }},

      {MainAction::AddScene, QT_TR_NOOP("&Add Scene"), QT_TR_NOOP("CTRL+I"), "newpanel", None, Document,
       [this] { panelCommands->addScene(); }},
      {MainAction::AddPanel, QT_TR_NOOP("&Add Panel"), QT_TR_NOOP("CTRL+A"), "newscenepanel", None, Document,
       [this] { panelCommands->addPanel(); }},
      {MainAction::JoinPanels, QT_TR_NOOP("&Join Panels"), QT_TR_NOOP("CTRL+J"), "joinpanels", None, Document,
       [this] { panelCommands->joinPanels(); }},
      {MainAction::SeparatePanels, QT_TR_NOOP("&Separate Panels"), QT_TR_NOOP("CTRL+T"), "splitpanels", None, Document,
       [this] { panelCommands->separatePanels(); }},
      {MainAction::SplitPanel, QT_TR_NOOP("&Split Panel"), {}, nullptr, None, WithDocument,
       [this] { panelCommands->splitPanel(); }},
      {MainAction::MergePanels, QT_TR_NOOP("&Merge Panels"), {}, nullptr, None, WithDocument,
       [this] { panelCommands->mergePanels(); }},
      {MainAction::CaptionsStyle, QT_TR_NOOP("Set Captions &Style..."), {}, nullptr, None, Document,
       [this] { panelCommands->setCaptionsStyle(); }},
      {MainAction::StoryboardSettings, QT_TR_NOOP("&Storyboard Settings..."), {}, nullptr, None, Document,
       [this] { panelCommands->openStoryBoardSettings(); }},
      {MainAction::CameraSettings, QT_TR_NOOP("&Camera Settings..."), {}, nullptr, None, Document,
       [this] { panelCommands->openCameraSettings(); }},

      {MainAction::AddTextCaption, QT_TR_NOOP("Add &Text Caption"), {}, nullptr, None, Anywhere,
       [this] { panelCommands->addTextCaption(); }},
      {MainAction::AddSketchCaption, QT_TR_NOOP("Add &Sketch Note"), {}, nullptr, None, Anywhere | OwnRule,
       [this] { panelCommands->addSketchNote(); }},
      {MainAction::RemoveCaption, QT_TR_NOOP("&Remove Caption"), {}, nullptr, None, Anywhere,
       [this] { panelCommands->removeCaption(); }},
      {MainAction::ClearSketchNote, QT_TR_NOOP("&Clear Sketch Note"), {}, nullptr, None, Anywhere,
       [this] { panelCommands->clearSketchNote(); }},
      {MainAction::FitSketchNote, QT_TR_NOOP("&Fit Sketch Note"), {}, nullptr, None, Anywhere,
       [this] { panelCommands->fitSketchNote(); }},
      {MainAction::RemoveSketchNote, QT_TR_NOOP("&Remove Sketch Note"), {}, nullptr, None, Anywhere,
       [this] { panelCommands->removeSketchNote(); }},

      {MainAction::FitToCamera, QT_TR_NOOP("Fit To Camera"), QT_TR_NOOP("CTRL+F"), nullptr, None, WithDocument,
       [this] { viewCommands->fitToCamera(); }},
      {MainAction::FitToCanvas, QT_TR_NOOP("Fit To Canvas"), QT_TR_NOOP("CTRL+SHIFT+F"), nullptr, None, WithDocument,
       [this] { viewCommands->fitToCanvas(); }},
      {MainAction::ResetCanvasRotation, QT_TR_NOOP("Reset Canvas Rotation"), QT_TR_NOOP("CTRL+R"), nullptr, None, WithDocument,
       [this] { viewCommands->resetCanvasRotation(); }},
      {MainAction::HideVectorObjects, QT_TR_NOOP("Hide Overlaying Symbols"), QT_TR_NOOP("CTRL+H"), nullptr, None, Anywhere,
       [this] { onHideVectorObject(); }},
      {MainAction::SingleView, QT_TR_NOOP("&Single Panel"), QT_TR_NOOP("ALT+1"), "viewsingle", Layouts, InLayouts,
       [this] { setOneViewLayout(); }},
      {MainAction::ColumnsView, QT_TR_NOOP("&Columns"), QT_TR_NOOP("ALT+2"), "viewcolumns", Layouts, InLayouts,
       [this] { setVerticalLayout(); }},
      {MainAction::RowsView, QT_TR_NOOP("&Rows"), QT_TR_NOOP("ALT+3"), "viewrows", Layouts, InLayouts,
       [this] { setHorizontalLayout(); }},
      {MainAction::ThumbnailsView, QT_TR_NOOP("&Thumbnails"), QT_TR_NOOP("ALT+4"), "viewthumbnails", Layouts, InLayouts,
       [this] { setThumbnailsLayout(); }},
      {MainAction::TimelinePreview, QT_TR_NOOP("&Timeline Preview"), QT_TR_NOOP("ALT+5"), "viewtimeline", Layouts, InLayouts,
       [this] { setTimelineLayout(); }},
      {MainAction::TimelineSketch, QT_TR_NOOP("&Timeline Sketch"), QT_TR_NOOP("ALT+6"), "viewtimelinesketch", Layouts, InLayouts,
       [this] { setTimelineDrawLayout(); }},
      {MainAction::FullScreen, QT_TR_NOOP("&Full Screen"), QT_TR_NOOP("F"), nullptr, None, WithDocument,
       [this] { onShowFullScreen(); }},

      {MainAction::ForwardOnePanel, QT_TR_NOOP("One Panel Forward"), {}, nullptr, None, Anywhere,
       [this] { viewCommands->forwardOnePanel(); }},
      {MainAction::BackOnePanel, QT_TR_NOOP("One Panel Back"), {}, nullptr, None, Anywhere,
       [this] { viewCommands->backOnePanel(); }},
      {MainAction::ForwardOnePage, QT_TR_NOOP("One Page Forward"), {}, nullptr, None, Anywhere,
       [this] { viewCommands->forwardOnePage(); }},
      {MainAction::BackOnePage, QT_TR_NOOP("One Page Back"), {}, nullptr, None, Anywhere,
       [this] { viewCommands->backOnePage(); }},

      {MainAction::ImportClip, QT_TR_NOOP("Import Clip..."), {}, nullptr, None, Document,
       [this] { soundCommands->importSound(); }, {}, onTrack},
      {MainAction::AddTrack, QT_TR_NOOP("Add Track"), {}, nullptr, None, Document,
       [this] { soundCommands->addTrack(); }, {}, inTimeline},
      {MainAction::RemoveTrack, QT_TR_NOOP("Remove Track"), {}, nullptr, None, Document,
       [this] { soundCommands->removeTrack(); }, {}, onTrack},
      {MainAction::ClearTrack, QT_TR_NOOP("Clear Track"), {}, nullptr, None, Document,
       [this] { soundCommands->clearTrack(); }, {}, onTrack},
      {MainAction::MoveTrackUp, QT_TR_NOOP("Move Track Up"), {}, nullptr, None, Document,
       [this] { soundCommands->moveTrackUp(); }, {},
       [this] { return soundCommands->canMoveTrackUp(); }},
      {MainAction::MoveTrackDown, QT_TR_NOOP("Move Track Down"), {}, nullptr, None, Document,
       [this] { soundCommands->moveTrackDown(); }, {},
       [this] { return soundCommands->canMoveTrackDown(); }},
      {MainAction::SplitClip, QT_TR_NOOP("Split Clip"), {}, nullptr, None, Document,
       [this] { soundCommands->splitClip(); }, {},
       [this] { return soundCommands->canSplitClip(); }},

      {MainAction::Dissolve, QT_TR_NOOP("Dissolve"), {}, nullptr, None, Document,
       [this] { panelCommands->addDissolve(); }, {}, inTimeline},
      {MainAction::WipeLeft, QT_TR_NOOP("Wipe Left"), {}, nullptr, None, Document,
       [this] { panelCommands->addWipe(true); }, {}, inTimeline},
      {MainAction::WipeRight, QT_TR_NOOP("Wipe Right"), {}, nullptr, None, Document,
       [this] { panelCommands->addWipe(false); }, {}, inTimeline},
      {MainAction::FadeInBlack, QT_TR_NOOP("Fade In (Black)"), {}, nullptr, None, Document,
       [this] { panelCommands->addFadeIn(Qt::black); }, {}, inTimeline},
      {MainAction::FadeInWhite, QT_TR_NOOP("Fade In (White)"), {}, nullptr, None, Document,
       [this] { panelCommands->addFadeIn(Qt::white); }, {}, inTimeline},
      {MainAction::FadeOutBlack, QT_TR_NOOP("Fade Out (Black)"), {}, nullptr, None, Document,
       [this] { panelCommands->addFadeOut(Qt::black); }, {}, inTimeline},
      {MainAction::FadeOutWhite, QT_TR_NOOP("Fade Out (White)"), {}, nullptr, None, Document,
       [this] { panelCommands->addFadeOut(Qt::white); }, {}, inTimeline},

      {MainAction::Notepad, QT_TR_NOOP("&Notepad"), {}, nullptr, None, Document, [this] { windowCommands->openNotepad(); }},
      {MainAction::PageLayout, QT_TR_NOOP("Page &Layout"), {}, nullptr, None, Document,
       [this] { windowCommands->openPageLayout(); }},
      {MainAction::XSheetEditor, QT_TR_NOOP("&Exposure Sheet Editor"), {}, nullptr, None, Document,
       [this] { onXSheetWindow(); }},
      {MainAction::Preview, QT_TR_NOOP("&Preview"), QT_TR_NOOP("ALT+P"), nullptr, None, Document,
       [this] { windowCommands->openPreview(); }},

      {MainAction::Online, QT_TR_NOOP("Tavorin &Online"), {}, nullptr, None, Anywhere, [this] { windowCommands->openOnline(); }},
      {MainAction::UserGuide, QT_TR_NOOP("Tavorin User &Guide"), QKeySequence::HelpContents, nullptr, None, Anywhere,
       [this] { windowCommands->openUserGuide(); }},
      {MainAction::About, QT_TR_NOOP("&About"), {}, nullptr, None, Anywhere, [this] { windowCommands->openAbout(); }},

      {MainAction::PencilTool, QT_TR_NOOP("Pencil (P)"), QT_TR_NOOP("P"), "pencil", Tools, Anywhere, {}},
      {MainAction::PaintBrushTool, QT_TR_NOOP("Paintbrush (B)"), QT_TR_NOOP("B"), "brush", Tools, Anywhere, {}},
      {MainAction::AirBrushTool, QT_TR_NOOP("Airbrush (A)"), QT_TR_NOOP("A"), "airbrush", Tools, Anywhere, {}},
      {MainAction::EraserTool, QT_TR_NOOP("Eraser (E)"), QT_TR_NOOP("E"), "eraser", Tools, Anywhere, {}},
      {MainAction::PickerTool, QT_TR_NOOP("Picker (K)"), QT_TR_NOOP("K"), "picker", Tools, Anywhere, {}},
      {MainAction::ArrowTool, QT_TR_NOOP("Arrow (W)"), QT_TR_NOOP("W"), "arrow", Tools, Anywhere, {}},
      {MainAction::CameraTool, QT_TR_NOOP("Camera (C)"), QT_TR_NOOP("C"), "cameratool", Tools, Anywhere, {}},
      {MainAction::TypeTool, QT_TR_NOOP("Type (T)"), QT_TR_NOOP("T"), "text", Tools, Anywhere, {}},
      {MainAction::HandTool, QT_TR_NOOP("Hand (H)"), QT_TR_NOOP("H"), "hand", Tools, Anywhere, {}},
      {MainAction::RotateTool, QT_TR_NOOP("Rotate (R)"), QT_TR_NOOP("R"), "rotate", Tools, Anywhere, {}},
      {MainAction::ZoomTool, QT_TR_NOOP("Zoom (Z)"), QT_TR_NOOP("Z"), "zoom", Tools, Anywhere, {}},
      {MainAction::EditTool, QT_TR_NOOP("Edit (D)"), QT_TR_NOOP("D"), "edit", Tools, Anywhere, {}},
      {MainAction::SelectionTool, QT_TR_NOOP("Selection (S)"), QT_TR_NOOP("S"), "select", Tools, Anywhere, {}},
  };
  // A tool's action switches to the tool; the tool switch checks the action of the tool that became current.
  for (ActionEntry &entry : entries)
    for (const ToolAction &tool : toolActions)
      if (entry.id == tool.id)
        entry.handler = [name = tool.registrationName] { setTool(name); };
  // By now the tool rows, written with an empty handler, have received the one that switches to
  // their tool. Each handler holds its own copy of a pointer to a string literal, which lives as
  // long as the program, so it stays valid after the loop and after this function. A row of the
  // Tools group without a match in toolActions would keep its empty handler.
  return entries;
}

// Looks the tool up by the name it reports, not the one it is registered under: "PickTool" finds
// the action of PickerTool, while "Pick" finds nothing.
QAction *MainWindow::toolAction(const QByteArray &toolName) const
{
  // The comparison is by content and case-sensitive, and the first match wins, so the reported
  // names in the table have to be unique.
  for (const ToolAction &tool : toolActions)
    if (toolName == tool.toolName)
      return actions->action(tool.id);
  // A tool can become current without having a button, so callers have to be ready for null.
  return nullptr;
}

// Has to run before createMenus, createToolBars and the action getters, which all read the table
// made here. The undo stack, the colour chooser and the tool options must already exist, because
// the rows and the presets below use them directly.
void MainWindow::createActions()
{
  // The table belongs to the window through the unique_ptr. The pointers it gives out, here and in
  // the getters, are borrowed and must not be deleted by those who receive them.
  actions = std::make_unique<ActionTable>(this, actionEntries());
  // Matches the initial value of currentLayout, ColumnsLayout, so that the View menu shows the
  // right mark from the start. setChecked emits toggled but not triggered.
  actions->action(MainAction::ColumnsView)->setChecked(true);
  // What the clipboard holds changes without any change in the document, so Paste has to be told
  // separately. Only that one entry is looked at again. With the window as the context object, the
  // connection ends when the window is destroyed.
  connect(StoryBoardClipboard::instance(), &StoryBoardClipboard::dataChanged, this,
          [this] { actions->update({MainAction::Paste}); });
  // The data is the registered name as a string, so code holding only the action can tell which
  // tool it stands for and pass the name on to the tool handle.
  for (const ToolAction &tool : toolActions)
    actions->action(tool.id)->setData(QString::fromLatin1(tool.registrationName));

  connectPanelViewActions();
  // The switch runs onToolSwitched, which needs the tool group, the tool options and the animation actions.
  setTool("Pencil");

  // Four numbered presets on Ctrl + a digit from firstDigit, reachable wherever their widget is.
  auto presetGroup = [this](const QString &text, int firstDigit, QWidget *owner) {
    // The group belongs to the window and its actions belong to the group, so they are freed
    // together. The actions are not checkable: the group serves to send the four triggers through
    // one signal, not to mark a current preset.
    auto *group = new QActionGroup(this);
    // The text counts from one and the data from zero. For the brush presets, with firstDigit 5,
    // the last round has i = 3 and gives "Preset 4", the keys Ctrl+8 and the data 3.
    for (int i = 0; i < 4; ++i) {
      // An action created with a group as its parent joins that group by itself, so no addAction
      // on the group is needed.
      auto *action = new QAction(text.arg(i + 1), group);
      action->setShortcut(QKeySequence(QStringLiteral("CTRL+%1").arg(firstDigit + i)));
      action->setData(i);
      // A shortcut works only while its action is attached to a widget. These actions appear in no
      // menu, so without this line their keys would do nothing.
      owner->addAction(action);
    }
    return group;
  };
  // The colour presets take Ctrl+1 to Ctrl+4 and the brush presets below Ctrl+5 to Ctrl+8. The two
  // ranges must stay apart, and clear of the table's shortcuts: Qt treats a key shared by two
  // active actions as ambiguous and triggers neither.
  colorPresetGroup = presetGroup(tr("Color Preset %1"), 1, colorChooser);
  connect(colorPresetGroup, &QActionGroup::triggered, this, &MainWindow::onColorPresetTriggered);
  brushPresetGroup = presetGroup(tr("Preset %1"), 5, toolOptions);
  connect(brushPresetGroup, &QActionGroup::triggered, this, &MainWindow::onToolPresetTriggered);
}

// Needs the table from createActions and the file commands, which supply the recent-file actions.
// The menus hold the same action objects as the tool bars, so enabling, checking or renaming an
// action shows in both places.
void MainWindow::createMenus()
{
  using Id = MainAction;
  // Separator is placed among the ids like an action, so that one list describes a whole menu with
  // its dividing lines.
  const Id separator = Id::Separator;
  QMenuBar *bar = menuBar();

  QMenu *fileMenu = bar->addMenu(tr("&File"));
  // The File menu is filled in two parts, because Open Recent, Import and Export are submenus that
  // have no row in the table and must be added between the two.
  actions->fill(fileMenu, {Id::New, Id::Load, Id::Save, Id::SaveAs});
  openRecentMenu = fileMenu->addMenu(tr("&Open Recent"));
  // Adding the actions does not hand them over: they stay with the file commands, which can go on
  // renaming and hiding them, and the submenu follows.
  openRecentMenu->addActions(fileCommands->recentFileActions());
  // Connected before the first update below, so that changes of visibility made there already
  // reach updateOpenRecentMenu.
  for (QAction *recent : fileCommands->recentFileActions())
    connect(recent, &QAction::visibleChanged, this, &MainWindow::updateOpenRecentMenu);
  fileCommands->updateRecentFileActions();
  // Called outright as well, because visibleChanged is sent only on a real change: if the update
  // above alters no action's visibility, no signal arrives and the submenu would keep its default
  // enabled state.
  updateOpenRecentMenu();
  fileMenu->addSeparator();
  QMenu *importMenu = fileMenu->addMenu(tr("&Import"));
  actions->fill(importMenu, {Id::ImportImageAsSketch, Id::ImportImageAsLayer, Id::ImportFinalDraft});
  // Kept in a member, unlike the Import submenu, so that the window can still reach it after this
  // function returns.
  exportMenu = fileMenu->addMenu(tr("&Export"));
  actions->fill(exportMenu, {Id::ExportQuickTime, Id::ExportAvi, Id::ExportFlash, Id::ExportImages, Id::ExportQuarv, Id::ExportCelAction,
                             Id::ExportFinalCut});
  // The second part of the File menu, appended below the submenus. Print triggers the same command
  // as Page Layout in the Window menu, but it is an action of its own with its own shortcut.
  actions->fill(fileMenu, {separator, Id::Print, separator, Id::Quit});

  actions->fill(bar->addMenu(tr("&Edit")),
                {Id::Undo, Id::Redo, separator, Id::Cut, Id::Copy, Id::Paste, Id::Delete, separator, Id::ClearSketch,
                 Id::AddLayer, Id::ClearLayer, Id::MergeLayers, separator, Id::ReverseAnimation, Id::ResetRotation,
                 Id::ResetAnimation, separator, Id::Preferences});
  actions->fill(bar->addMenu(tr("&Storyboard")),
                {Id::AddScene, Id::AddPanel, Id::JoinPanels, Id::SeparatePanels, Id::SplitPanel, Id::MergePanels,
                 separator, Id::CaptionsStyle, separator, Id::StoryboardSettings, Id::CameraSettings});
  actions->fill(bar->addMenu(tr("&View")),
                {Id::FitToCamera, Id::FitToCanvas, Id::ResetCanvasRotation, separator, Id::HideVectorObjects,
                 separator, Id::SingleView, Id::ColumnsView, Id::RowsView, Id::ThumbnailsView, Id::TimelinePreview,
                 Id::TimelineSketch, separator, Id::FullScreen});
  // Held in a local variable, unlike most of the menus here, because its aboutToShow signal is
  // needed below. The actions that depend on the position of the cursor are Move Track Up, Move
  // Track Down and Split Clip.
  QMenu *audioMenu = bar->addMenu(tr("&Audio"));
  actions->fill(audioMenu, {Id::ImportClip, separator, Id::AddTrack, Id::RemoveTrack, Id::ClearTrack, separator,
                            Id::MoveTrackUp, Id::MoveTrackDown, separator, Id::SplitClip});
  // The player moves the cursor without announcing it: the menu looks again before it opens.
  connect(audioMenu, &QMenu::aboutToShow, this, &MainWindow::updateTrackEntries);
  actions->fill(bar->addMenu(tr("&Transition")), {Id::Dissolve, Id::WipeLeft, Id::WipeRight, separator,
                                                  Id::FadeInBlack, Id::FadeInWhite, Id::FadeOutBlack,
                                                  Id::FadeOutWhite});
  actions->fill(bar->addMenu(tr("&Window")), {Id::Notepad, Id::PageLayout, Id::XSheetEditor, Id::Preview});
  actions->fill(bar->addMenu(tr("&Help")), {Id::Online, Id::UserGuide, Id::About});

  // The two context menus are children of the window but not part of the menu bar. They are filled
  // once here, and getCaptionContextMenu picks one of them according to the kind of caption tab.
  captionMenu = new QMenu(this);
  actions->fill(captionMenu, {Id::AddTextCaption, Id::AddSketchCaption, Id::RemoveCaption});
  // Its removal entry is an action separate from Remove Caption, with its own handler, so the two
  // menus cannot share one list.
  sketchNoteMenu = new QMenu(this);
  actions->fill(sketchNoteMenu, {Id::ClearSketchNote, Id::FitSketchNote, Id::RemoveSketchNote});
}

// Makes the bar itself and leaves its contents to buildToolBars. It has to follow createActions,
// since the contents come from the action table.
void MainWindow::createToolBars()
{
  mainToolBar = new QToolBar(this);
  // With moving and floating both off, the user cannot drag the bar to another edge or detach it
  // from the window.
  mainToolBar->setMovable(false);
  mainToolBar->setFloatable(false);
  buildToolBars();
  addToolBar(mainToolBar);
}

// Fills the main bar from left to right with the tools bar, the tool options, a stretching spacer
// and the panel bar. The inner bars are ordinary widgets inside the main bar, not tool bars docked
// in the window, so each one has its own icon size and separators.
void MainWindow::buildToolBars()
{
  using Id = MainAction;
  const Id separator = Id::Separator;
  // QMainWindow identifies a tool bar by its object name when it saves and restores its state, so
  // a changed name would no longer match a state saved earlier.
  mainToolBar->setObjectName(QStringLiteral("mainToolBar"));
  mainToolBar->clear();
  mainToolBar->setIconSize(QSize(40, 30));
  // One pixel more than the 30 of the bars inside it.
  mainToolBar->setFixedHeight(31);

  auto *spacer = new QWidget(mainToolBar);
  // Takes up the spare width of the main bar and so pushes the panel bar to the right end. The
  // widget itself shows nothing.
  spacer->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
  spacer->setFixedHeight(30);

  // Created with the window as parent, but moved under the main bar by the addWidget call below.
  auto *toolsBar = new QToolBar(QStringLiteral("Tools"), this);
  toolsBar->setIconSize(QSize(30, 30));
  toolsBar->setObjectName(QStringLiteral("toolToolBar"));
  toolsBar->setFixedHeight(30);
  // The chooser is added as a widget ahead of the actions, so it sits at the left end. Its preset
  // actions were attached to it in createActions and come along with it.
  toolsBar->addWidget(colorChooser);
  // The tools are listed in none of the menus, so this bar is where they can be clicked. The order
  // is chosen here and is independent of both toolActions and the action table.
  actions->fill(toolsBar, {separator, Id::PaintBrushTool, Id::AirBrushTool, Id::PencilTool, Id::EraserTool,
                           Id::PickerTool, Id::SelectionTool, separator, Id::ArrowTool, Id::TypeTool, separator,
                           Id::CameraTool, Id::EditTool, separator, Id::HandTool, Id::ZoomTool, Id::RotateTool,
                           separator});

  mainToolBar->addWidget(toolsBar);
  mainToolBar->addWidget(toolOptions);

  auto *panelBar = new QToolBar(QStringLiteral("Panel"), this);
  panelBar->setIconSize(QSize(40, 30));
  panelBar->setObjectName(QStringLiteral("panelToolBar"));
  panelBar->setFixedHeight(30);
  // Added before the actions, so that the line stands at the left edge of the panel bar and
  // divides it from the space before it.
  panelBar->addSeparator();

  // Has to be added after the tool options and before the panel bar: only what follows the spacer
  // is moved to the right.
  mainToolBar->addWidget(spacer);
  // The same four actions as at the top of the Storyboard menu, so they are enabled and disabled
  // together with the menu entries. Their icons come from the fourth column of the table.
  actions->fill(panelBar, {Id::AddScene, Id::AddPanel, Id::JoinPanels, Id::SeparatePanels});
  mainToolBar->addWidget(panelBar);
  // The heights above are the least ones: the bar grows where the tool options' framed fields and the tool buttons
  // need more at the user's font and style.
  keepSizeHints(mainToolBar);
}

QList<QAction *> MainWindow::getViewLayoutActions() const
{
  // Timeline Sketch comes before Timeline Preview here, the reverse of the View menu. A position
  // in this list is therefore not a ViewLayout value: position 4 holds Timeline Sketch, while 4 in
  // the enum is TimelineLayout.
  return actions->actionsOf({MainAction::SingleView, MainAction::ColumnsView, MainAction::RowsView,
                             MainAction::ThumbnailsView, MainAction::TimelineSketch, MainAction::TimelinePreview});
}

// The four stepping actions are in none of the menus and bars filled here and have no shortcut in
// the table, so the view frames or other callers get them through these getters. The table must
// exist before the call, and it keeps ownership of the actions.
QAction *MainWindow::getBackOnePanelAction() const
{
  return actions->action(MainAction::BackOnePanel);
}

QAction *MainWindow::getForwardOnePanelAction() const
{
  return actions->action(MainAction::ForwardOnePanel);
}

QAction *MainWindow::getBackOnePageAction() const
{
  return actions->action(MainAction::BackOnePage);
}

QAction *MainWindow::getForwardOnePageAction() const
{
  return actions->action(MainAction::ForwardOnePage);
}

// Reads the keys from the live action instead of repeating CTRL+Q, so a translated or reassigned
// shortcut is reported correctly. The result is a list because an action can have several
// shortcuts, and it is empty when there is none.
QList<QKeySequence> MainWindow::getQuitShortcuts() const
{
  return actions->action(MainAction::Quit)->shortcuts();
}
