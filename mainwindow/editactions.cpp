// The main window's slots for the structural edits: panels and scenes, layers, the camera and the view,
// caption columns and transitions. Each finds its target (the current panel, the current selection) and hands
// it to an undoable edit; a slot whose target is missing does nothing.

#include "mainwindow.h"

#include "cameracommands.h"
#include "captioncommands.h"
#include "layercommands.h"
#include "layerselection.h"
#include "panel.h"
#include "panelcommands.h"
#include "panelhandle.h"
#include "panelselection.h"
#include "scene.h"
#include "selectionhandle.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "timeline.h"
#include "toolhandle.h"
#include "transitioncommands.h"
#include "ttool.h"

#include <QAction>
#include <QMenu>

namespace
{
StoryBoard *storyBoard()
{
  return TApp::instance()->getStoryBoardHandle()->getStoryBoard();
}

Halvern::Panel *currentPanel()
{
  return TApp::instance()->getPanelHandle()->getPanel();
}

QByteArray currentToolName()
{
  TTool *tool = TApp::instance()->getToolHandle()->getCurrentTool();
  return tool ? tool->getName() : QByteArray();
}

// The application's panel selection when it is the current selection and holds something.
PanelSelection *currentPanelSelection()
{
  PanelSelection *selection = TApp::instance()->getPanelSelection();
  return selection->isCurrent() && !selection->isEmpty() ? selection : nullptr;
}
}

void MainWindow::onNewSceneClicked()
{
  StoryBoard *board = storyBoard();
  if (!board)
    return;
  Halvern::Panel *panel = currentPanel();
  if (board->getSceneCount() > 0 && panel) {
    if (panel->getScene())
      addScene(board->getSceneIndex(panel->getScene()) + 1);
    return;
  }
  addScene(board->getSceneCount());
}

void MainWindow::onAddPanelClicked()
{
  StoryBoard *board = storyBoard();
  Halvern::Panel *panel = currentPanel();
  if (!board || board->getSceneCount() == 0 || !panel || !panel->getScene())
    return;
  Halvern::Scene *scene = panel->getScene();
  const int sceneIndex = board->getSceneIndex(scene);
  if (sceneIndex < 0)
    return;
  insertPanel({sceneIndex, scene->getPanelIndex(panel) + 1}, new Halvern::Panel(nullptr, true));
}

void MainWindow::onJoinPanelClicked()
{
  PanelSelection *selection = application->getPanelSelection();
  StoryBoard *board = storyBoard();
  if (!board || selection->isEmpty())
    return;
  const PanelIndexSet indices = selection->getIndices();
  QList<Halvern::Panel *> panels;
  for (int index : indices)
    if (Halvern::Panel *panel = board->getPanel(index))
      panels << panel;
  joinPanels(indices);
  if (panels.isEmpty()) {
    selection->selectNone(true);
    return;
  }
  // The selection follows the joined panels to their new places.
  selection->selectNone(false);
  for (Halvern::Panel *panel : std::as_const(panels))
    selection->select(panel->getGlobalIndex(), true);
}

void MainWindow::onSeparatePanelClicked()
{
  PanelSelection *selection = application->getPanelSelection();
  if (storyBoard() && !selection->isEmpty())
    separatePanels(PanelIndexSet(selection->getIndices()));
}

void MainWindow::onSplitPanel()
{
  Halvern::Panel *panel = currentPanel();
  int column = -1;
  int position = -1;
  if (panel && captionSplitPoint && captionSplitPoint(&column, &position) && column >= 0 && position >= 0)
    splitPanel(panel, column, position);
  setFocus();
}

void MainWindow::onMergePanels()
{
  Halvern::Panel *panel = currentPanel();
  PanelSelection *selection = currentPanelSelection();
  if (panel && selection && selection->getIndices().size() > 1)
    mergePanels(panel, PanelIndexSet(selection->getIndices()));
}

void MainWindow::onAddLayerToPanel()
{
  if (Halvern::Panel *panel = currentPanel())
    addLayer(panel, tr("Layer"), QImage());
}

void MainWindow::onMergeLayer()
{
  Halvern::Panel *panel = currentPanel();
  LayerSelection *selection = application->getLayerSelection();
  if (panel && selection->isCurrent() && selection->getIndices().size() > 1)
    mergeLayers(panel, std::set<int>(selection->getIndices()));
}

void MainWindow::onResetAnimation()
{
  Halvern::Panel *panel = currentPanel();
  if (!panel)
    return;
  const QByteArray tool = currentToolName();
  if (tool == "CameraTool")
    resetCameraAnimation(panel);
  else if (tool == "EditTool")
    resetLayerAnimation(panel);
}

void MainWindow::onFlipAnimation()
{
  if (currentToolName() == "EditTool") {
    if (Halvern::Panel *panel = currentPanel())
      flipLayerAnimation(panel);
    return;
  }
  flipCameraAnimation();
}

void MainWindow::onResetRotation()
{
  if (currentToolName() == "EditTool") {
    if (Halvern::Panel *panel = currentPanel())
      resetLayerRotation(panel);
    return;
  }
  resetCameraRotation();
}

void MainWindow::onResetCanvasRotation()
{
  if (PanelSelection *selection = currentPanelSelection()) {
    resetCanvasRotationOfPanels(PanelIndexSet(selection->getIndices()));
    return;
  }
  if (Halvern::Panel *panel = currentPanel())
    resetCanvasRotation(panel);
}

void MainWindow::onFitToCamera()
{
  fitToCamera();
}

void MainWindow::onFitToCanvas()
{
  fitToCanvas();
}

void MainWindow::onFitSketchNote()
{
  fitSketchNote();
}

void MainWindow::onAddFadeInBlack()
{
  addFadeIn(currentPanel(), Qt::black);
}

void MainWindow::onAddFadeOutBlack()
{
  addFadeOut(currentPanel(), Qt::black);
}

void MainWindow::onAddFadeInWhite()
{
  addFadeIn(currentPanel(), Qt::white);
}

void MainWindow::onAddFadeOutWhite()
{
  addFadeOut(currentPanel(), Qt::white);
}

// A dissolve or wipe joins the first selected panel with the panel before it. The selected panel, not the
// current one, is the later panel: the current panel may stand anywhere, and a transition between two panels
// that are not neighbours would be dropped by the next structural edit. The timeline rebuilds its panel data
// whenever there is a panel before the selection.
void MainWindow::addTransitionToSelection(const std::function<void(Halvern::Panel *, Halvern::Panel *)> &add)
{
  PanelSelection *selection = application->getPanelSelection();
  StoryBoard *board = storyBoard();
  if (!board || selection->isEmpty())
    return;
  const int first = selection->getFirstIndex();
  if (first <= 0)
    return;
  Halvern::Panel *from = board->getPanel(first - 1);
  Halvern::Panel *to = board->getPanel(first);
  if (from && to)
    add(from, to);
  if (TimeLine *timeLine = application->getTimeLine())
    timeLine->updatePanelData(false);
}

void MainWindow::onAddDissolve()
{
  addTransitionToSelection([](Halvern::Panel *from, Halvern::Panel *to) { addDissolve(from, to); });
}

void MainWindow::onAddWipeLeft()
{
  addTransitionToSelection([](Halvern::Panel *from, Halvern::Panel *to) { addWipe(from, to, true); });
}

void MainWindow::onAddWipeRight()
{
  addTransitionToSelection([](Halvern::Panel *from, Halvern::Panel *to) { addWipe(from, to, false); });
}
