/*
 * Shows one panel's sketch on a canvas scaled to the room under a bar of layer tabs, and turns the
 * user's actions on the tabs into changes of that panel's layers. A panel switch reaches
 * setPanel(), which hands the sketch to the canvas and refills the tabs. Tab actions go the other
 * way, through the slots to the layer functions, which work on the stored current panel. Refilling
 * waits while the frame is hidden, and showEvent() makes up for it. The canvas size follows from
 * the frame's size and the camera's shape, so a change of either runs fitCanvas().
 */
#include "fullscreenviewframe.h"

#include "hvtabbar.h"
#include "layercommands.h"
#include "layertabs.h"
#include "panel.h"
#include "panelhandle.h"
#include "sketch.h"
#include "sketcharea.h"
#include "storyboardhandle.h"
#include "tapp.h"

#include <QVBoxLayout>

#include <cmath>

FullScreenViewFrame::FullScreenViewFrame(QWidget *parent) : QWidget(parent)
{
  layerTabBar = new HvTabBar(this);
  layerTabBar->darkBackground = true;
  // Made without a parent: adding it to the frame's layout below makes it a child of the frame.
  sketchArea = new SketchArea;

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setAlignment(Qt::AlignTop);
  layout->addWidget(layerTabBar, 0);
  layout->addWidget(sketchArea, 0, Qt::AlignHCenter);

  LayerTabs::connectTabBar(layerTabBar, this);

  TApp *app = TApp::instance();
  StoryBoardHandle *storyBoardHandle = app->getStoryBoardHandle();
  connect(storyBoardHandle, &StoryBoardHandle::storyBoardChanged, this, &FullScreenViewFrame::updateLayerTabs);
  connect(storyBoardHandle, &StoryBoardHandle::storyBoardHasToDelete, this, &FullScreenViewFrame::reset);
  connect(storyBoardHandle, &StoryBoardHandle::cameraSizeChanged, this, &FullScreenViewFrame::fitCanvas);
  connect(app->getPanelHandle(), &PanelHandle::panelSwitched, this, &FullScreenViewFrame::onPanelSwitched);
}

void FullScreenViewFrame::setPanel(Halvern::Panel *panel)
{
  Sketch *sketch = panel ? panel->getSketch() : nullptr;
  currentPanel = panel;
  // A sketch already on the canvas is not set again; the tabs are refilled in either case.
  if (!panel || sketchArea->getSketch() != sketch) {
    sketchArea->setSketch(sketch);
    sketchArea->update();
  }
  updateLayerTabs();
}

void FullScreenViewFrame::setVectorObjectsHidden(bool hidden)
{
  // The canvas keeps the opposite sense in a plain field, so the repaint has to be asked for.
  sketchArea->vectorObjectsVisible = !hidden;
  sketchArea->update();
}

void FullScreenViewFrame::onPanelSwitched()
{
  setPanel(TApp::instance()->getPanelHandle()->getPanel());
}

void FullScreenViewFrame::updateLayerTabs()
{
  if (isHidden())
    return;
  // Read afresh, since the panel may have changed while the frame was hidden.
  currentPanel = TApp::instance()->getPanelHandle()->getPanel();
  Sketch *sketch = currentPanel ? currentPanel->getSketch() : nullptr;
  // Without a panel no tab may stand for a layer of a panel shown before.
  LayerTabs::fill(layerTabBar, sketch);
}

void FullScreenViewFrame::reset()
{
  currentPanel = nullptr;
  sketchArea->setSketch(nullptr);
}

void FullScreenViewFrame::showEvent(QShowEvent *event)
{
  QWidget::showEvent(event);
  updateLayerTabs();
}

void FullScreenViewFrame::resizeEvent(QResizeEvent *event)
{
  QWidget::resizeEvent(event);
  fitCanvas();
}

QSize FullScreenViewFrame::fittedCanvasSize(const QSize &available)
{
  const double aspect = SketchArea::cameraAspect(TApp::instance()->getStoryBoardHandle()->getCameraSize());
  const int availableWidth = available.width();
  const int availableHeight = available.height();
  // Before the frame has a usable size, or when the tabs take all its height, the result is empty
  // and fitCanvas() leaves the canvas as it was.
  if (availableWidth <= 0 || availableHeight <= 0)
    return QSize();
  int canvasWidth = availableWidth;
  // Height is the limit here. With an aspect of 1.5, 1600 x 1000 gives 1500 x 1000, while 1200 x
  // 1000 keeps its width and becomes 1200 x 800. Cutting the width down to a whole number keeps
  // the rounded height within what is available.
  if (availableWidth > availableHeight * aspect)
    canvasWidth = int(availableHeight * aspect);
  // The canvas itself keeps its height at its width over the camera's aspect.
  return QSize(canvasWidth, int(std::lround(canvasWidth / aspect)));
}

void FullScreenViewFrame::fitCanvas()
{
  const QSize size = fittedCanvasSize(QSize(width(), height() - layerTabBar->sizeHint().height()));
  if (!size.isEmpty())
    sketchArea->setFixedSize(size);
}

void FullScreenViewFrame::onCurrentLayerChanged(int index)
{
  if (currentPanel && currentPanel->getSketch())
    currentPanel->getSketch()->setCurrentLayerIndex(index);
}

void FullScreenViewFrame::toggleLayerFlag(int index, bool hidden)
{
  // The flag chooses between hiding (true) and locking (false); the canvas repaints when the
  // toggle reports success.
  if (LayerTabs::toggleFlag(currentPanel, index, hidden))
    sketchArea->update();
}

void FullScreenViewFrame::onLayerHideChanged(int index)
{
  toggleLayerFlag(index, true);
}

void FullScreenViewFrame::onLayerLockChanged(int index)
{
  toggleLayerFlag(index, false);
}

void FullScreenViewFrame::onLayerMoved(int from, int to)
{
  if (!currentPanel)
    return;
  moveLayer(currentPanel, from, to);
  // The tabs are rebuilt from the sketch, so that they show the order the panel ended up with.
  updateLayerTabs();
}

void FullScreenViewFrame::onLayerNameChanged(int index, const QString &name)
{
  if (currentPanel)
    renameLayer(currentPanel, index, name);
}

void FullScreenViewFrame::onAddLayer()
{
  if (currentPanel)
    addLayer(currentPanel, tr("Layer"), QImage());
}

void FullScreenViewFrame::onLayerSelectionChanged()
{
  LayerTabs::selectMarkedLayers(currentPanel, layerTabBar);
}
