/*
 * Carries out the Edit menu by looking up its target afresh on each call: the selection, panel,
 * storyboard or tool that TApp holds at that moment. Clipboard commands go through withSelection,
 * the drawing commands hand the current panel to free functions, and the animation commands first
 * choose between layer and camera by the current tool's name. Where a command checks for its
 * target and finds none, it does nothing and shows no message.
 */
#include "editmenucommands.h"

#include "cameracommands.h"
#include "layercommands.h"
#include "layerselection.h"
#include "mainwindow.h"
#include "panel.h"
#include "panelhandle.h"
#include "preferencespopup.h"
#include "selection.h"
#include "selectionhandle.h"
#include "storyboardhandle.h"
#include "sketchcommands.h"
#include "tapp.h"
#include "toolhandle.h"
#include "ttool.h"

#include <set>

namespace
{
QByteArray currentToolName(TApp *application)
{
  // With no current tool the name is empty, which matches none of the tool names compared below.
  TTool *tool = application->getToolHandle()->getCurrentTool();
  return tool ? tool->getName() : QByteArray();
}
}

EditMenuCommands::EditMenuCommands(MainWindow &window) : window(window), application(TApp::instance())
{
  preferencesPopup = window.adopt(new PreferencesPopup);
}

// Keeps both checks in one place for the four clipboard commands. The template can be defined in
// this source file because it is private and instantiated only here.
template <class Function>
void EditMenuCommands::withSelection(Function function)
{
  if (application->getUndoStack() != window.getUndoStack())
    return;
  if (Selection *selection = application->getSelectionHandle()->getSelection())
    function(selection);
}

void EditMenuCommands::cut()
{
  withSelection([](Selection *selection) { selection->cutSelection(); });
}

void EditMenuCommands::copy()
{
  withSelection([](Selection *selection) { selection->copySelection(); });
}

void EditMenuCommands::paste()
{
  withSelection([](Selection *selection) { selection->pasteSelection(); });
}

void EditMenuCommands::deleteSelection()
{
  withSelection([](Selection *selection) { selection->deleteSelection(); });
}

void EditMenuCommands::clearSketch()
{
  // The leading :: is needed: inside the class the plain name finds this method, which takes no
  // argument, and hides the free function.
  if (Halvern::Panel *panel = application->getPanelHandle()->getPanel())
    ::clearSketch(panel);
}

void EditMenuCommands::addLayer()
{
  if (Halvern::Panel *panel = application->getPanelHandle()->getPanel())
    ::addLayer(panel, tr("Layer"), QImage());
}

void EditMenuCommands::clearLayer()
{
  if (Halvern::Panel *panel = application->getPanelHandle()->getPanel())
    ::clearLayer(panel);
}

void EditMenuCommands::mergeLayers()
{
  Halvern::Panel *panel = application->getPanelHandle()->getPanel();
  LayerSelection *selection = application->getLayerSelection();
  // Merging needs at least two layers: indices {0, 2} go on, {0} does nothing. The command gets
  // its own copy of the set, so a change of the selection during the merge cannot alter it.
  if (panel && selection->isCurrent() && selection->getIndices().size() > 1)
    ::mergeLayers(panel, std::set<int>(selection->getIndices()), application->getStoryBoardHandle()->getCanvasSize());
}

void EditMenuCommands::resetAnimation()
{
  Halvern::Panel *panel = application->getPanelHandle()->getPanel();
  if (!panel)
    return;
  const QByteArray tool = currentToolName(application);
  // A tool that is neither of these two resets nothing, whereas reverseAnimation and resetRotation
  // turn to the camera for any tool but EditTool.
  if (tool == "CameraTool")
    resetCameraAnimation(*application->getStoryBoardHandle(), panel);
  else if (tool == "EditTool")
    resetLayerAnimation(panel);
}

void EditMenuCommands::reverseAnimation()
{
  if (currentToolName(application) == "EditTool") {
    if (Halvern::Panel *panel = application->getPanelHandle()->getPanel())
      flipLayerAnimation(panel);
    // Returns even without a panel, so that a layer command never falls through to the camera.
    return;
  }
  flipCameraAnimation(application->getStoryBoardHandle()->getStoryBoard(), application->getPanelHandle()->getPanel());
}

void EditMenuCommands::resetRotation()
{
  if (currentToolName(application) == "EditTool") {
    if (Halvern::Panel *panel = application->getPanelHandle()->getPanel())
      resetLayerRotation(panel);
    return;
  }
  resetCameraRotation(*application->getStoryBoardHandle(), application->getPanelHandle()->getPanel());
}

void EditMenuCommands::openPreferences()
{
  // The dialog is made once and reused, so its fields are refilled before each showing.
  preferencesPopup->updateFields();
  preferencesPopup->exec();
}
