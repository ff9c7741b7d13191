/*
 * Carries out canvas fitting, rotation reset and panel stepping for whichever view frame is
 * current. The canvas commands take the storyboard, the selection and the current panel from the
 * application's handles and pass them to free functions. The stepping commands ask the window for
 * its frame on each call: a single view steps itself, a strip frame gets a new first index through
 * showPanelsFrom(), and with another frame nothing happens.
 */
#include "viewmenucommands.h"

#include "cameracommands.h"
#include "layercommands.h"
#include "mainwindow.h"
#include "panelcommands.h"
#include "panelhandle.h"
#include "panelselection.h"
#include "panelstripframe.h"
#include "selectionhandle.h"
#include "singleviewframe.h"
#include "storyboardhandle.h"
#include "tapp.h"

#include <algorithm>

ViewMenuCommands::ViewMenuCommands(MainWindow &window) : window(window), application(TApp::instance()) {}

void ViewMenuCommands::fitToCamera()
{
  ::fitToCamera(*application->getStoryBoardHandle(), *application->getSelectionHandle(),
                *application->getPanelSelection());
}

void ViewMenuCommands::fitToCanvas()
{
  ::fitToCanvas(application->getStoryBoardHandle()->getStoryBoard(), *application->getPanelSelection());
}

void ViewMenuCommands::resetCanvasRotation()
{
  // A selection that is not current or is empty falls through to the current panel, which may be
  // null.
  PanelSelection *selection = application->getPanelSelection();
  if (selection->isCurrent() && !selection->isEmpty()) {
    resetCanvasRotationOfPanels(selection->getStoryBoard(), PanelIndexSet(selection->getIndices()));
    return;
  }
  if (Halvern::Panel *panel = application->getPanelHandle()->getPanel())
    ::resetCanvasRotation(panel, application->getStoryBoardHandle()->getCanvasSize());
}

PanelStripFrame *ViewMenuCommands::currentPanelStripFrame() const
{
  // The cast gives null for another kind of frame, so callers test the result before using it.
  return qobject_cast<PanelStripFrame *>(window.getCurrentViewFrame());
}

void ViewMenuCommands::showPanelsFrom(int firstPanelIndex)
{
  if (PanelStripFrame *frame = currentPanelStripFrame())
    frame->setFirstPanelIndex(firstPanelIndex, true);
}

void ViewMenuCommands::forwardOnePanel()
{
  if (auto *single = qobject_cast<SingleViewFrame *>(window.getCurrentViewFrame())) {
    single->forwardOnePanel();
    return;
  }
  const PanelStripFrame *frame = currentPanelStripFrame();
  const int n = application->getStoryBoardHandle()->getPanelCount();
  // The last panel may become the first one shown, but no further: with 5 panels, index 3 still
  // steps to 4, and 4 stays. With no panels, 0 < -1 fails.
  if (frame && frame->getFirstPanelIndex() < n - 1)
    showPanelsFrom(frame->getFirstPanelIndex() + 1);
}

void ViewMenuCommands::backOnePanel()
{
  if (auto *single = qobject_cast<SingleViewFrame *>(window.getCurrentViewFrame())) {
    single->backOnePanel();
    return;
  }
  const PanelStripFrame *frame = currentPanelStripFrame();
  if (frame && frame->getFirstPanelIndex() > 0)
    showPanelsFrom(frame->getFirstPanelIndex() - 1);
}

void ViewMenuCommands::forwardOnePage()
{
  if (auto *single = qobject_cast<SingleViewFrame *>(window.getCurrentViewFrame())) {
    single->forwardOnePage();
    return;
  }
  const PanelStripFrame *frame = currentPanelStripFrame();
  const int n = application->getStoryBoardHandle()->getPanelCount();
  // Moves only while a panel follows the third one shown: with 7 panels, first index 3 gives 5 < 6
  // and moves, index 4 gives 6 < 6 and stays.
  if (frame && frame->getFirstPanelIndex() + 2 < n - 1)
    showPanelsFrom(frame->getFirstPanelIndex() + PanelStripFrame::viewCount);
}

void ViewMenuCommands::backOnePage()
{
  if (auto *single = qobject_cast<SingleViewFrame *>(window.getCurrentViewFrame())) {
    single->backOnePage();
    return;
  }
  if (const PanelStripFrame *frame = currentPanelStripFrame())
    showPanelsFrom(std::max(0, frame->getFirstPanelIndex() - PanelStripFrame::viewCount));
}
