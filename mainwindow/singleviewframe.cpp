/*
 * Joins a large panel view and a scrolling thumbnail strip to the application's shared handles.
 * Signals from the storyboard, panel and selection handles arrive in the slots here, which fetch
 * the current panel from the panel handle and pass it to the view. Slots that load a panel return
 * early while the frame is hidden, and showEvent() runs updatePanels() to make up for it. The
 * stepping methods move the strip's scroll bar, whose value changes also drive the scene's
 * background preloading.
 */
#include "singleviewframe.h"

#include "hvtoolbox.h"
#include "panelhandle.h"
#include "panelview.h"
#include "selectionhandle.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "thumbnailsscene.h"
#include "tooloptions.h"

#include <QScrollBar>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

SingleViewFrame::SingleViewFrame(QWidget *parent) : MainView(parent)
{
  TApp *app = TApp::instance();
  ThumbnailsScene *scene = app->getThumbnailsScene();

  panelView = new PanelView(this, true, true);
  panelView->showHandle = false;

  thumbnailsView = new ThumbnailsView(scene, this);
  thumbnailsView->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  thumbnailsView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  thumbnailsView->setOptimizationFlag(QGraphicsView::DontAdjustForAntialiasing);
  thumbnailsView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  thumbnailsView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  thumbnailsView->setFrameShape(QFrame::StyledPanel);
  thumbnailsView->setDragMode(QGraphicsView::NoDrag);
  thumbnailsView->setObjectName(QStringLiteral("viewFrame"));
  thumbnailsView->viewport()->setFixedHeight(128);
  thumbnailsView->setFixedHeight(118);

  // This is the view's own scroll bar. It is moved into the tool bar below and still scrolls the
  // strip from there, so no connection between the two is needed.
  stripScrollBar = thumbnailsView->horizontalScrollBar();
  stripScrollBar->setPageStep(1);
  stripScrollBar->setSingleStep(1);
  stripScrollBar->setObjectName(QStringLiteral("bottomScrollBar"));
  stripScrollBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

  auto *splitter = new QSplitter(Qt::Vertical, this);
  splitter->addWidget(panelView);
  splitter->addWidget(thumbnailsView);

  bottomToolBar = createBottomToolBar();
  bottomToolBar->addSeparator();
  bottomToolBar->addWidget(stripScrollBar);
  addTimeReadouts(bottomToolBar, &currentTime, &totalTime);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(splitter);
  layout->addWidget(bottomToolBar);

  StoryBoardHandle *storyBoardHandle = app->getStoryBoardHandle();
  // These connections last as long as the frame, shown or hidden, so each slot has to decide for
  // itself whether to work while hidden.
  connect(storyBoardHandle, &StoryBoardHandle::storyBoardChanged, this, &SingleViewFrame::updatePanels);
  connect(storyBoardHandle, &StoryBoardHandle::storyBoardHasToDelete, this, &SingleViewFrame::resetPanels);
  connect(storyBoardHandle, &StoryBoardHandle::cameraSizeChanged, this, &SingleViewFrame::onCameraSizeChanged);
  HvToolBox *box = panelView->getCaptionBox();
  connect(box, &HvToolBox::itemTitleChanged, this, &SingleViewFrame::onItemTitleChanged);
  connect(box, &HvToolBox::moveItem, this, &SingleViewFrame::onMoveItem);
  connect(app->getPanelHandle(), &PanelHandle::panelSwitched, this, &SingleViewFrame::onPanelSwitched);
  connect(app->getSelectionHandle(), &SelectionHandle::selectionChanged, this, &SingleViewFrame::onSelectionChanged);
  // The scene can be null here, as in showEvent(); the strip then has no preloading.
  if (scene)
    connect(stripScrollBar, &QScrollBar::valueChanged, scene, &ThumbnailsScene::preloadBGImages);
}

void SingleViewFrame::setVectorObjectsHidden(bool hidden)
{
  panelView->setVectorObjectsHidden(hidden);
  update();
}

// Sets the panel even when the view already holds it, unlike onPanelSwitched(), which skips an
// unchanged pointer.
void SingleViewFrame::updatePanels()
{
  StoryBoardHandle *handle = TApp::instance()->getStoryBoardHandle();
  if (isVisible() && handle->getStoryBoard())
    panelView->setPanel(TApp::instance()->getPanelHandle()->getPanel(), false);
}

// Runs while hidden too: a view out of sight must let go of its panel pointer just as a visible
// one must.
void SingleViewFrame::resetPanels()
{
  panelView->setPanel(nullptr, false);
}

void SingleViewFrame::onPanelSwitched()
{
  if (!isVisible())
    return;
  Halvern::Panel *panel = TApp::instance()->getPanelHandle()->getPanel();
  if (panelView->getPanel() != panel)
    panelView->setPanel(panel, false);
  // Done even when the view already had the panel, since the strip may have been scrolled away
  // from it.
  ensureCurrentThumbnailVisible(thumbnailsView);
}

void SingleViewFrame::onCameraSizeChanged()
{
  panelView->fitCanvas();
}

void SingleViewFrame::onSelectionChanged()
{
  if (!isVisible())
    return;
  panelView->updateLayerTabSelection();
  update();
}

void SingleViewFrame::onItemTitleChanged(int index, const QString &title)
{
  renameCaptionColumn(index, title);
}

void SingleViewFrame::onMoveItem(int from, int to)
{
  moveCaptionColumn(from, to);
}

// QScrollBar keeps the value within its range, so a step back at the minimum changes nothing and
// emits no valueChanged. The other three stepping methods rely on the same clamping.
void SingleViewFrame::backOnePanel()
{
  stripScrollBar->setValue(stripScrollBar->value() - stripScrollBar->singleStep());
}

void SingleViewFrame::forwardOnePanel()
{
  stripScrollBar->setValue(stripScrollBar->value() + stripScrollBar->singleStep());
}

void SingleViewFrame::backOnePage()
{
  stripScrollBar->setValue(stripScrollBar->value() - stripScrollBar->pageStep());
}

void SingleViewFrame::forwardOnePage()
{
  stripScrollBar->setValue(stripScrollBar->value() + stripScrollBar->pageStep());
}

void SingleViewFrame::showEvent(QShowEvent *event)
{
  if (ThumbnailsScene *scene = TApp::instance()->getThumbnailsScene()) {
    // The scene is shared, so another user of it may have left a different layout; the row is set
    // again at each showing.
    scene->setLayout(RowThumbnailLayout);
    // There may be no active view. The strip has its vertical bar switched off, so the user could
    // not scroll a leftover vertical offset away.
    if (QGraphicsView *view = scene->getActiveView())
      view->verticalScrollBar()->setValue(0);
  }
  updateTimeReadouts(currentTime, totalTime);
  // Qt marks a widget visible before it delivers the show event, so the isVisible() test in
  // updatePanels() passes here.
  updatePanels();
  MainView::showEvent(event);
}
