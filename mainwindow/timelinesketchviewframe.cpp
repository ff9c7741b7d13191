#include "timelinesketchviewframe.h"

#include "animaticplayer.h"
#include "fullscreenviewframe.h"
#include "hvtabbar.h"
#include "layercommands.h"
#include "layertabs.h"
#include "panel.h"
#include "sketch.h"
#include "sketcharea.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "timeline.h"

#include <QEvent>
#include <QToolBar>
#include <QVBoxLayout>

namespace
{
// Whether the panel still stands in the storyboard; a cut, deleted or undone panel may live on in an undo step.
bool isInStoryBoard(const Halvern::Panel *panel)
{
  const StoryBoard *storyBoard = currentStoryBoard();
  return panel && storyBoard && storyBoard->getPanel(panel->getGlobalIndex()) == panel;
}
}

TimeLineSketchViewFrame::TimeLineSketchViewFrame(QWidget *parent, TimeLine *timeLine, TimeLineHeader *header)
    : TimeLineFrame(parent, timeLine, header)
{
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setAlignment(Qt::AlignHCenter);

  canvasContainer = new QWidget;
  // The canvas is sized to the container, never the other way round.
  canvasContainer->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  canvasContainer->installEventFilter(this);
  auto *canvasLayout = new QVBoxLayout(canvasContainer);
  canvasLayout->setSizeConstraint(QLayout::SetNoConstraint);
  canvasLayout->setContentsMargins(0, 0, 0, 0);
  canvasLayout->setSpacing(0);
  canvasLayout->setAlignment(Qt::AlignTop);
  layerTabBar = new HvTabBar(this);
  layerTabBar->darkBackground = true;
  layerTabBar->hide();
  sketchArea = new SketchArea;
  sketchArea->hide();
  canvasLayout->addWidget(layerTabBar);
  canvasLayout->addWidget(sketchArea, 0, Qt::AlignHCenter);
  canvasLayout->addStretch();

  layout->addWidget(canvasContainer, 1);
  layout->addWidget(getTimelineContainer());
  layout->addWidget(getBottomToolBar());

  // The player is the clock and the sound of playback here: never shown, it moves the canvas with every frame it
  // plays. Only the canvas: the frame is the player's own, and scrubbing the current track there would play over
  // the player's sound.
  getPreviewer()->hide();
  connect(getPreviewer(), &Previewer::currentFrameChanged, this, &TimeLineSketchViewFrame::showPanelAtFrame,
          Qt::DirectConnection);

  LayerTabs::connectTabBar(layerTabBar, this);
}

void TimeLineSketchViewFrame::setVectorObjectsHidden(bool hidden)
{
  sketchArea->vectorObjectsVisible = !hidden;
  sketchArea->update();
}

void TimeLineSketchViewFrame::updatePanels(bool force)
{
  TimeLineFrame::updatePanels(force);
  if (currentPanel && !isInStoryBoard(currentPanel)) {
    // The panel left the storyboard: the canvas must not draw on it any longer.
    currentPanel = nullptr;
    sketchArea->setSketch(nullptr);
  }
  if (!currentPanel) {
    if (TimeLine *timeLine = getTimeLine())
      showPanelAtFrame(timeLine->getCurrentFrame());
  }
  updateLayerTabs();
}

void TimeLineSketchViewFrame::resetPanels()
{
  currentPanel = nullptr;
  resetTimeLine(true);
  // Whatever the cursor's move showed belonged to the storyboard being replaced or to an empty one.
  currentPanel = nullptr;
  sketchArea->setSketch(nullptr);
  showCanvas(false);
}

void TimeLineSketchViewFrame::onCurrentFrameChanged(int frame)
{
  TimeLineFrame::onCurrentFrameChanged(frame);
  showPanelAtFrame(frame);
}

void TimeLineSketchViewFrame::showPanelAtFrame(int frame)
{
  const StoryBoard *storyBoard = currentStoryBoard();
  if (!storyBoard)
    return;
  currentPanel = storyBoard->getPanelAtFrame(frame);
  if (!currentPanel) {
    sketchArea->setSketch(nullptr);
    showCanvas(false);
    return;
  }
  if (sketchArea->getSketch() == currentPanel->getSketch())
    return;
  sketchArea->setSketch(currentPanel->getSketch());
  updateLayerTabs();
  showCanvas(true);
}

void TimeLineSketchViewFrame::showCanvas(bool shown)
{
  sketchArea->setVisible(shown);
  layerTabBar->setVisible(shown);
  if (shown)
    fitCanvas();
}

void TimeLineSketchViewFrame::afterCursorPlaced()
{
  if (TimeLine *timeLine = getTimeLine())
    showPanelAtFrame(timeLine->getCurrentFrame());
}

void TimeLineSketchViewFrame::updateLayerTabs()
{
  if (currentPanel)
    LayerTabs::fill(layerTabBar, currentPanel->getSketch());
}

bool TimeLineSketchViewFrame::eventFilter(QObject *watched, QEvent *event)
{
  if (watched == canvasContainer && event->type() == QEvent::Resize)
    fitCanvas();
  return TimeLineFrame::eventFilter(watched, event);
}

void TimeLineSketchViewFrame::fitCanvas()
{
  const QSize available(canvasContainer->width(), canvasContainer->height() - layerTabBar->sizeHint().height());
  const QSize size = FullScreenViewFrame::fittedCanvasSize(available);
  if (!size.isEmpty())
    sketchArea->setFixedSize(size);
}

void TimeLineSketchViewFrame::onCurrentLayerChanged(int index)
{
  if (currentPanel && currentPanel->getSketch())
    currentPanel->getSketch()->setCurrentLayerIndex(index);
}

void TimeLineSketchViewFrame::onLayerHideChanged(int index)
{
  if (LayerTabs::toggleFlag(currentPanel, index, true))
    sketchArea->update();
}

void TimeLineSketchViewFrame::onLayerLockChanged(int index)
{
  if (LayerTabs::toggleFlag(currentPanel, index, false))
    sketchArea->update();
}

void TimeLineSketchViewFrame::onLayerMoved(int from, int to)
{
  if (!currentPanel)
    return;
  moveLayer(currentPanel, from, to);
  updateLayerTabs();
  sketchArea->update();
}

void TimeLineSketchViewFrame::onLayerNameChanged(int index, const QString &name)
{
  if (currentPanel)
    renameLayer(currentPanel, index, name);
}

void TimeLineSketchViewFrame::onAddLayer()
{
  if (currentPanel)
    addLayer(currentPanel, tr("Layer"), QImage());
}

void TimeLineSketchViewFrame::onLayerSelectionChanged()
{
  if (!currentPanel)
    return;
  Sketch *sketch = currentPanel->getSketch();
  if (sketchArea->getSketch() != sketch)
    sketchArea->setSketch(sketch);
  LayerTabs::selectLayers(sketch, layerTabBar);
}
