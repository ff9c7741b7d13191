/*
 * Fits three panel views onto a moving window of the storyboard. firstPanelIndex is the state the
 * rest turns on: a scroll or a switch of the current panel changes it, and updatePanels reads it
 * to hand each view its panel and the preload its work list. A changed scroll bar value refills
 * the views through its signal, so code that moves the bar does not refill by itself. Loaded
 * backgrounds come back through onBGImagePreloaded, which gives the panel to its view a second
 * time.
 */
#include "panelstripframe.h"

#include "backgroundpreload.h"
#include "hvdoubletoolbutton.h"
#include "hvtoolbox.h"
#include "mainwindow.h"
#include "panel.h"
#include "panelhandle.h"
#include "panelview.h"
#include "selectionhandle.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "tooloptions.h"

#include <QBoxLayout>
#include <QScrollBar>
#include <QToolBar>

namespace
{
// The name is the stem of three pictures: "scrollpanel" gives scrollpanel_off.svg for the icon and
// scrollpanel_on_lft.svg and scrollpanel_on_rgt.svg for the two active sides.
HvDoubleToolButton *steppingButton(QWidget *parent, const QString &name, QAction *left, QAction *right)
{
  auto *button = new HvDoubleToolButton(parent);
  button->setIcon(QIcon(QStringLiteral(":Resources/%1_off.svg").arg(name)));
  button->setIconSize(QSize(44, 22));
  button->setActiveLeftPixmap(QPixmap(QStringLiteral(":Resources/%1_on_lft.svg").arg(name)));
  button->setActiveRightPixmap(QPixmap(QStringLiteral(":Resources/%1_on_rgt.svg").arg(name)));
  button->leftAction = left;
  button->rightAction = right;
  return button;
}
} // namespace

PanelStripFrame::PanelStripFrame(QWidget *parent, bool vertical) : MainView(parent)
{
  preload = new BackgroundPreload(this);
  connect(preload, &BackgroundPreload::backgroundLoaded, this, &PanelStripFrame::onBGImagePreloaded);

  QBoxLayout *panelBox = nullptr;
  if (vertical) {
    panelBox = new QHBoxLayout;
    panelBox->setAlignment(Qt::AlignLeft);
    scrollBar = new QScrollBar(Qt::Horizontal, this);
    scrollBar->setObjectName(QStringLiteral("bottomScrollBar"));
    scrollBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  } else {
    panelBox = new QVBoxLayout;
    panelBox->setAlignment(Qt::AlignTop);
    panelBox->setDirection(QBoxLayout::TopToBottom);
    scrollBar = new QScrollBar(Qt::Vertical, this);
  }
  panelBox->setContentsMargins(0, 0, 0, 0);
  panelBox->setSpacing(0);
  // The loop variable is a reference to the pointer, so each new view lands in panelViews.
  for (PanelView *&view : panelViews) {
    view = new PanelView(this, vertical, false);
    panelBox->addWidget(view, 3);
  }
  scrollBar->setPageStep(1);
  scrollBar->setSingleStep(1);
  scrollBar->setRange(0, 0);

  // The scroll bar must exist by now: the columns form puts it into the tool bar, the rows form
  // beside the panels.
  bottomToolBar = makeBottomToolBar(vertical);

  auto *frameLayout = new QVBoxLayout(this);
  frameLayout->setContentsMargins(0, 0, 0, 0);
  frameLayout->setSpacing(0);
  if (vertical) {
    frameLayout->addLayout(panelBox);
  } else {
    frameLayout->setAlignment(Qt::AlignTop);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addLayout(panelBox, 0);
    row->addWidget(scrollBar);
    frameLayout->addLayout(row);
  }
  frameLayout->addWidget(bottomToolBar);

  TApp *app = TApp::instance();
  StoryBoardHandle *storyBoardHandle = app->getStoryBoardHandle();
  connect(storyBoardHandle, &StoryBoardHandle::storyBoardChanged, this, &PanelStripFrame::updatePanels);
  connect(storyBoardHandle, &StoryBoardHandle::storyBoardHasToDelete, this, &PanelStripFrame::resetPanels);
  connect(storyBoardHandle, &StoryBoardHandle::cameraSizeChanged, this, &PanelStripFrame::onCameraSizeChanged);
  connect(app->getPanelHandle(), &PanelHandle::panelSwitched, this, &PanelStripFrame::onPanelSwitched);
  connect(app->getSelectionHandle(), &SelectionHandle::selectionChanged, this, &PanelStripFrame::onSelectionChanged);
  for (PanelView *view : panelViews) {
    HvToolBox *box = view->getCaptionBox();
    connect(box, &HvToolBox::itemTitleChanged, this, &PanelStripFrame::onItemTitleChanged);
    connect(box, &HvToolBox::moveItem, this, &PanelStripFrame::onMoveItem);
    connect(box, &HvToolBox::itemStatusChanged, this, &PanelStripFrame::onItemStatusChanged);
  }
  connect(scrollBar, &QScrollBar::valueChanged, this, &PanelStripFrame::onScrollBarValueChanged);
}

PanelStripFrame::~PanelStripFrame()
{
  // The preload is a child object, which Qt deletes only in the base destructor, when this class's
  // part is already gone. It is stopped here, while the frame is still whole.
  preload->cancelAndWait();
}

QToolBar *PanelStripFrame::makeBottomToolBar(bool vertical)
{
  QToolBar *bar = createBottomToolBar();
  auto *window = dynamic_cast<MainWindow *>(TApp::instance()->getMainWindow());
  bar->addSeparator();
  if (vertical) {
    bar->addWidget(scrollBar);
  } else {
    auto *spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    bar->addWidget(spacer);
  }
  bar->addSeparator();
  if (window) {
    bar->addWidget(steppingButton(bar, QStringLiteral("scrollpanel"), window->getBackOnePanelAction(),
                                  window->getForwardOnePanelAction()));
    bar->addWidget(steppingButton(bar, QStringLiteral("scrollpage"), window->getBackOnePageAction(),
                                  window->getForwardOnePageAction()));
  }
  addTimeReadouts(bar, &currentTime, &totalTime);
  return bar;
}

void PanelStripFrame::setFirstPanelIndex(int index, bool moveScrollBar)
{
  // Stored before the bar moves, because setValue calls onScrollBarValueChanged at once, which
  // stores the value again and refills the views. That slot passes false for moveScrollBar, so the
  // calls do not circle. A clamped value would come back the same way and overwrite the index. If
  // the bar already has the value, no signal comes and nothing is refilled.
  firstPanelIndex = index;
  if (moveScrollBar) {
    // A frame shown for the first time may not know the panel count yet: the value must not be clamped.
    updateScrollRange();
    scrollBar->setValue(index);
  }
}

void PanelStripFrame::setVectorObjectsHidden(bool hidden)
{
  for (PanelView *view : panelViews)
    view->setVectorObjectsHidden(hidden);
  update();
}

PanelView *PanelStripFrame::getCurrentPanelView()
{
  for (PanelView *view : panelViews)
    if (view->isCurrentPanel())
      return view;
  return nullptr;
}

void PanelStripFrame::updateTotalTime() {}

void PanelStripFrame::updatePanels()
{
  StoryBoardHandle *handle = TApp::instance()->getStoryBoardHandle();
  if (isHidden() || !handle->getStoryBoard())
    return;
  QList<Halvern::Panel *> shown;
  // A null panel empties its view and stays out of the preload's list.
  for (int k = 0; k < viewCount; ++k) {
    Halvern::Panel *panel = handle->getPanel(firstPanelIndex + k);
    panelViews[k]->setPanel(panel, true);
    if (panel)
      shown.append(panel);
  }
  // Started only after the views hold their panels, since onBGImagePreloaded finds the view by its
  // panel.
  preload->start(shown);
  updateScrollRange();
}

void PanelStripFrame::resetPanels()
{
  firstPanelIndex = 0;
  {
    // The frame empties itself; no refill may run in between.
    const QSignalBlocker blocker(scrollBar);
    // Narrowing the range clamps the value and would emit valueChanged even before setValue, so
    // both calls sit under the blocker.
    scrollBar->setRange(0, 0);
    scrollBar->setValue(0);
  }
  for (PanelView *view : panelViews)
    view->setPanel(nullptr, false);
  preload->cancelAndWait();
}

void PanelStripFrame::onScrollBarValueChanged(int value)
{
  setFirstPanelIndex(value, false);
  updatePanels();
}

void PanelStripFrame::onPanelSwitched()
{
  TApp *app = TApp::instance();
  if (isHidden() || !app->getStoryBoardHandle()->getStoryBoard())
    return;
  if (const Halvern::Panel *panel = app->getPanelHandle()->getPanel()) {
    // Scrolls no further than needed. With panels 2 to 4 shown, a switch to 7 makes 5 the first,
    // so 7 comes last; a switch to 1 makes 1 the first. A panel already in view moves nothing.
    const int c = panel->getGlobalIndex();
    if (firstPanelIndex + viewCount - 1 < c)
      setFirstPanelIndex(std::max(0, c - (viewCount - 1)), true);
    else if (c < firstPanelIndex)
      setFirstPanelIndex(c, true);
  }
  // Needed even without a scroll: the views look up the current panel while painting.
  update();
  for (PanelView *view : panelViews)
    view->update();
}

void PanelStripFrame::onBGImagePreloaded(Halvern::Panel *panel)
{
  // A view that has scrolled on to another panel no longer matches, so a late result leaves it
  // alone. For a match, setPanel sees the same panel again and only fills the empty canvas.
  for (PanelView *view : panelViews)
    if (view->getPanel() == panel)
      view->setPanel(panel, false);
}

void PanelStripFrame::updateScrollRange()
{
  const int n = TApp::instance()->getStoryBoardHandle()->getPanelCount();
  // With a page step of 1 this is n - 1: ten panels give 9, so the last panel can stand first.
  // Zero panels would give -1, hence the separate case.
  const int maximum = n == 0 ? 0 : n + scrollBar->pageStep() - 2;
  if (scrollBar->maximum() != maximum)
    scrollBar->setMaximum(maximum);
}

void PanelStripFrame::onItemTitleChanged(int index, const QString &title)
{
  renameCaptionColumn(index, title);
}

void PanelStripFrame::onMoveItem(int from, int to)
{
  moveCaptionColumn(from, to);
}

void PanelStripFrame::onItemStatusChanged(int index, bool open)
{
  for (PanelView *view : panelViews)
    view->getCaptionBox()->setItemExpanded(index, open);
}

void PanelStripFrame::onSelectionChanged()
{
  // A hidden frame can skip the tabs, because showEvent runs updatePanels, which marks them again.
  if (isVisible())
    for (PanelView *view : panelViews)
      view->updateLayerTabSelection();
  update();
  for (PanelView *view : panelViews)
    view->update();
}

void PanelStripFrame::onCameraSizeChanged()
{
  for (PanelView *view : panelViews)
    view->fitCanvas();
}

void PanelStripFrame::showEvent(QShowEvent *event)
{
  // The order matters: onPanelSwitched first settles which panel leads, then updatePanels fills
  // the views. The second call is needed because an unchanged scroll bar value triggers no refill.
  // Qt has already cleared the hidden state here, so neither returns early on isHidden().
  onPanelSwitched();
  updatePanels();
  updateTimeReadouts(currentTime, totalTime);
  MainView::showEvent(event);
}
