/*
 * Carries out menu commands by looking up their target at the moment of the call, checking it, and
 * passing it to an edit function or changing the storyboard directly. Global edit functions often
 * share a name with the method that calls them, so the leading :: is needed; without it the call
 * would resolve to the member. Where a command changes the model itself, it then marks the
 * storyboard modified and refreshes the current view, in that order. The three dialogs are created
 * once and reused for each opening.
 */
#include "panelmenucommands.h"

#include "camerapopup.h"
#include "cameracommands.h"
#include "captioncommands.h"
#include "mainwindow.h"
#include "panel.h"
#include "panelcommands.h"
#include "panelhandle.h"
#include "panelselection.h"
#include "scene.h"
#include "sketchcommands.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "storyboardsettingspopup.h"
#include "stylepopup.h"
#include "tapp.h"
#include "timeline.h"
#include "transitioncommands.h"

namespace
{
// Can be null, so commands test the result before they use it.
StoryBoard *storyBoard()
{
  return TApp::instance()->getStoryBoardHandle()->getStoryBoard();
}

Halvern::Panel *currentPanel()
{
  return TApp::instance()->getPanelHandle()->getPanel();
}

// The application's panel selection when it is the current selection and holds something.
PanelSelection *currentPanelSelection()
{
  PanelSelection *selection = TApp::instance()->getPanelSelection();
  // A selection that holds panels but is not the application's current one counts as none.
  return selection->isCurrent() && !selection->isEmpty() ? selection : nullptr;
}
}

PanelMenuCommands::PanelMenuCommands(MainWindow &window) : window(window), application(TApp::instance())
{
  // The dialogs outlive a single opening and may hold old values, which is why the settings
  // commands refill the fields before running them.
  storyboardSettingsPopup = window.adopt(new StoryboardSettingsPopup(false));
  cameraPopup = window.adopt(new CameraPopup);
  stylePopup = window.adopt(new StylePopup);
}

void PanelMenuCommands::addScene()
{
  // The new scene goes right after the current panel's scene: with that scene at index 2, it is
  // inserted at 3. When the storyboard has no scenes or there is no current panel, it goes at the
  // end. A current panel that belongs to no scene adds nothing.
  StoryBoard *board = storyBoard();
  if (!board)
    return;
  Halvern::Panel *panel = currentPanel();
  if (board->getSceneCount() > 0 && panel) {
    if (panel->getScene())
      ::addScene(*application->getPanelSelection(), board->getSceneIndex(panel->getScene()) + 1);
    return;
  }
  ::addScene(*application->getPanelSelection(), board->getSceneCount());
}

void PanelMenuCommands::addPanel()
{
  StoryBoard *board = storyBoard();
  Halvern::Panel *panel = currentPanel();
  if (!board || board->getSceneCount() == 0 || !panel || !panel->getScene())
    return;
  Halvern::Scene *scene = panel->getScene();
  const int sceneIndex = board->getSceneIndex(scene);
  if (sceneIndex < 0)
    return;
  // The position is a scene index paired with a place inside that scene, not a storyboard-wide
  // index. For the panel at place 2 of scene 1 the pair is {1, 3}, directly after it.
  insertPanel(*application->getPanelSelection(), {sceneIndex, scene->getPanelIndex(panel) + 1},
              new Halvern::Panel(nullptr, true));
}

void PanelMenuCommands::joinPanels()
{
  PanelSelection *selection = application->getPanelSelection();
  StoryBoard *board = storyBoard();
  if (!board || selection->isEmpty())
    return;
  // Both the indices and the panels behind them are taken before the edit. Joining can move
  // panels, after which an old index may name a different one, while the pointers let the
  // selection be rebuilt from each panel's new global index.
  const PanelIndexSet indices = selection->getIndices();
  QList<Halvern::Panel *> panels;
  for (int index : indices)
    if (Halvern::Panel *panel = board->getPanel(index))
      panels << panel;
  ::joinPanels(*selection, indices);
  // None of the selected indices led to a panel, so there is nothing to select again and the
  // selection is just cleared.
  if (panels.isEmpty()) {
    selection->selectNone(true);
    return;
  }
  // The selection follows the joined panels to their new places.
  selection->selectNone(false);
  for (Halvern::Panel *panel : std::as_const(panels))
    selection->select(panel->getGlobalIndex(), true);
}

void PanelMenuCommands::separatePanels()
{
  PanelSelection *selection = application->getPanelSelection();
  // The edit receives its own copy of the indices, so a change to the selection while it runs does
  // not alter the set it works on.
  if (storyBoard() && !selection->isEmpty())
    ::separatePanels(*selection, PanelIndexSet(selection->getIndices()));
}

void PanelMenuCommands::splitPanel()
{
  // Both values start at -1 and are filled in through pointers, so a split happens only if the
  // window reports success and gives a column and a position of 0 or more. The focus returns to
  // the window whether or not the panel was split.
  Halvern::Panel *panel = currentPanel();
  int column = -1;
  int position = -1;
  if (panel && window.captionSplitPointAt(&column, &position) && column >= 0 && position >= 0)
    ::splitPanel(storyBoard(), panel, column, position);
  window.setFocus();
}

void PanelMenuCommands::mergePanels()
{
  Halvern::Panel *panel = currentPanel();
  PanelSelection *selection = currentPanelSelection();
  // Merging takes at least two selected panels; with one there is nothing to merge it with.
  if (panel && selection && selection->getIndices().size() > 1)
    ::mergePanels(storyBoard(), panel, PanelIndexSet(selection->getIndices()));
}

void PanelMenuCommands::fitSketchNote()
{
  ::fitSketchNote(application->getPanelHandle()->getPanel());
}

void PanelMenuCommands::addFadeIn(const QColor &color)
{
  ::addFadeIn(currentPanel(), color);
}

void PanelMenuCommands::addFadeOut(const QColor &color)
{
  ::addFadeOut(currentPanel(), color);
}

// A dissolve or wipe joins the first selected panel with the panel before it. The selected panel, not the
// current one, is the later panel: the current panel may stand anywhere, and a transition between two panels
// that are not neighbours would be dropped by the next structural edit. The timeline rebuilds its panel data
// whenever there is a panel before the selection.
void PanelMenuCommands::addTransitionToSelection(const std::function<void(Halvern::Panel *, Halvern::Panel *)> &add)
{
  PanelSelection *selection = application->getPanelSelection();
  StoryBoard *board = storyBoard();
  if (!board || selection->isEmpty())
    return;
  // Index 0 has no panel before it, so the command stops there. With 4 as the first selected
  // index, the transition runs from panel 3 to panel 4, however many more are selected.
  const int first = selection->getFirstIndex();
  if (first <= 0)
    return;
  Halvern::Panel *from = board->getPanel(first - 1);
  Halvern::Panel *to = board->getPanel(first);
  if (from && to)
    add(from, to);
  if (TimeLine *timeLine = window.getTimeLine())
    timeLine->updatePanelData(false);
}

void PanelMenuCommands::addDissolve()
{
  addTransitionToSelection([](Halvern::Panel *from, Halvern::Panel *to) { ::addDissolve(from, to); });
}

void PanelMenuCommands::addWipe(bool toLeft)
{
  // The lambda carries the direction along, so that a wipe fits the same two-panel callback as a
  // dissolve.
  addTransitionToSelection([toLeft](Halvern::Panel *from, Halvern::Panel *to) { ::addWipe(from, to, toLeft); });
}

void PanelMenuCommands::setCaptionsStyle()
{
  if (!application->getStoryBoardHandle()->getStoryBoard())
    return;
  // The style affects what the view draws, so it is refreshed after the dialog is accepted; a
  // cancelled dialog leaves it alone.
  if (stylePopup->exec() == QDialog::Accepted)
    window.updateCurrentView();
}

void PanelMenuCommands::openStoryBoardSettings()
{
  // The dialog edits the current storyboard: without one it has nothing to show.
  if (!application->getStoryBoardHandle()->getStoryBoard())
    return;
  // The fields must be filled first, because exec does not return until the dialog is closed.
  storyboardSettingsPopup->resetFields(false);
  storyboardSettingsPopup->exec();
}

void PanelMenuCommands::openCameraSettings()
{
  // The dialog edits the current storyboard's camera: without one it has nothing to show.
  if (!application->getStoryBoardHandle()->getStoryBoard())
    return;
  cameraPopup->updateFields();
  cameraPopup->exec();
}

void PanelMenuCommands::addTextCaption()
{
  StoryBoardHandle *handle = application->getStoryBoardHandle();
  StoryBoard *storyBoard = handle->getStoryBoard();
  if (!storyBoard)
    return;
  storyBoard->insertCaptionTitle(window.getCurrentCaptionIndex(), QString());
  handle->setModified(true);
  window.updateCurrentView();
}

void PanelMenuCommands::removeCaption()
{
  StoryBoardHandle *handle = application->getStoryBoardHandle();
  StoryBoard *storyBoard = handle->getStoryBoard();
  const int index = window.getCurrentCaptionIndex();
  // The last remaining caption column cannot be removed. With three columns the accepted indices
  // are 0 to 2; anything else, including a negative index, leaves the storyboard unmodified.
  if (!storyBoard || storyBoard->getCaptionTitleCount() <= 1 || index < 0 || index >= storyBoard->getCaptionTitleCount())
    return;
  storyBoard->removeCaptionTitle(index);
  handle->setModified(true);
  window.updateCurrentView();
}

void PanelMenuCommands::addSketchNote()
{
  Halvern::Panel *panel = currentPanel();
  // A panel that already has a sketch note keeps it, and the storyboard is not marked modified for
  // a command that changed nothing.
  if (!panel || panel->hasSketchNote())
    return;
  panel->createSketchNote();
  application->getStoryBoardHandle()->setModified(true);
  window.updateCurrentView();
}

void PanelMenuCommands::removeSketchNote()
{
  Halvern::Panel *panel = currentPanel();
  if (!panel || !panel->hasSketchNote())
    return;
  panel->removeSketchNote();
  application->getStoryBoardHandle()->setModified(true);
  window.updateCurrentView();
}

void PanelMenuCommands::clearSketchNote()
{
  Halvern::Panel *panel = currentPanel();
  // The note stays on the panel, unlike in removeSketchNote, and the work is left entirely to the
  // edit function.
  if (panel && panel->hasSketchNote())
    ::clearSketchNote(panel);
}
