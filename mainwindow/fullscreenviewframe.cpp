#include "fullscreenviewframe.h"

#include "hvtabbar.h"
#include "layer.h"
#include "layercommands.h"
#include "layerselection.h"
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
  sketchArea = new SketchArea;

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setAlignment(Qt::AlignTop);
  layout->addWidget(layerTabBar, 0);
  layout->addWidget(sketchArea, 0, Qt::AlignHCenter);

  connect(layerTabBar, &HvTabBar::currentIndexChanged, this, &FullScreenViewFrame::onCurrentLayerChanged);
  connect(layerTabBar, &HvTabBar::lockChanged, this, &FullScreenViewFrame::onLayerLockChanged);
  connect(layerTabBar, &HvTabBar::hideChanged, this, &FullScreenViewFrame::onLayerHideChanged);
  connect(layerTabBar, &HvTabBar::tabMoved, this, &FullScreenViewFrame::onLayerMoved);
  connect(layerTabBar, &HvTabBar::tabTextChanged, this, &FullScreenViewFrame::onLayerNameChanged);
  connect(layerTabBar, &HvTabBar::tabSelectionChanged, this, &FullScreenViewFrame::onLayerSelectionChanged);
  connect(layerTabBar, &HvTabBar::addLayer, this, &FullScreenViewFrame::onAddLayer);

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
  if (!panel || sketchArea->getSketch() != sketch) {
    sketchArea->setSketch(sketch);
    sketchArea->update();
  }
  updateLayerTabs();
}

void FullScreenViewFrame::setVectorObjectsHidden(bool hidden)
{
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
  currentPanel = TApp::instance()->getPanelHandle()->getPanel();
  Sketch *sketch = currentPanel ? currentPanel->getSketch() : nullptr;
  // Without a panel no tab may stand for a layer of a panel shown before.
  layerTabBar->clear();
  if (!sketch) {
    layerTabBar->update();
    return;
  }
  for (int i = 0; i < sketch->getLayerCount(); ++i) {
    const Layer *layer = sketch->getLayer(i);
    layerTabBar->addTab(layer->getName(), layer->hidden, layer->locked, false);
  }
  layerTabBar->currentIndex = sketch->getCurrentLayerIndex();
  layerTabBar->update();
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

void FullScreenViewFrame::fitCanvas()
{
  const double aspect = SketchArea::cameraAspect(TApp::instance()->getStoryBoardHandle()->getCameraSize());
  const int availableWidth = width();
  const int availableHeight = height() - layerTabBar->sizeHint().height();
  if (availableWidth <= 0 || availableHeight <= 0)
    return;
  int canvasWidth = availableWidth;
  if (availableWidth > availableHeight * aspect)
    canvasWidth = int(availableHeight * aspect);
  // The canvas itself keeps its height at its width over the camera's aspect.
  sketchArea->setFixedSize(canvasWidth, int(std::lround(canvasWidth / aspect)));
}

void FullScreenViewFrame::onCurrentLayerChanged(int index)
{
  if (currentPanel && currentPanel->getSketch())
    currentPanel->getSketch()->setCurrentLayerIndex(index);
}

void FullScreenViewFrame::toggleLayerFlag(int index, bool hidden)
{
  Sketch *sketch = currentPanel ? currentPanel->getSketch() : nullptr;
  Layer *layer = sketch ? sketch->getLayer(index) : nullptr;
  if (!layer)
    return;
  if (hidden)
    layer->hidden = !layer->hidden;
  else
    layer->locked = !layer->locked;
  TApp::instance()->getStoryBoardHandle()->setModified(true);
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
  if (!currentPanel)
    return;
  TApp *app = TApp::instance();
  app->getPanelHandle()->setPanel(currentPanel);
  LayerSelection *selection = app->getLayerSelection();
  Sketch *sketch = currentPanel->getSketch();
  selection->setSketch(sketch);
  selection->makeCurrent();
  selection->selectNone(false);
  for (int index : layerTabBar->getSelectedTab())
    selection->select(index, sketch, true);
}
