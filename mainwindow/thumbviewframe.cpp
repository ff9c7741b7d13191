/*
 * Shows the panels as a grid by pointing its own view at the application's thumbnails scene. The
 * number of panels per row is read from the preferences, held in panelsPerRow within 2 to 10, and
 * written back when the spin box changes. The scene learns the number when the frame is shown and
 * on each such change, and lays its panels out again after a resize. Outside the constructor the
 * scene is fetched anew for each use and tested for null.
 */
#include "thumbviewframe.h"

#include "storyboardhandle.h"
#include "tapp.h"
#include "thumbnailsscene.h"
#include "tooloptions.h"

#include <QLabel>
#include <QPainter>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

ThumbViewFrame::ThumbViewFrame(QWidget *parent) : MainView(parent)
{
  TApp *app = TApp::instance();
  // A damaged preferences store may hold any number.
  panelsPerRow = std::clamp(app->getPreferences().panelsPerRow, 2, 10);

  thumbnailsView = new ThumbnailsView(app->getThumbnailsScene(), this);
  thumbnailsView->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  thumbnailsView->setOptimizationFlags(QGraphicsView::DontAdjustForAntialiasing);
  thumbnailsView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  thumbnailsView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  thumbnailsView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  thumbnailsView->setDragMode(QGraphicsView::NoDrag);
  thumbnailsView->setFrameShape(QFrame::StyledPanel);
  thumbnailsView->setObjectName(QStringLiteral("viewFrame"));
  thumbnailsView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

  panelsPerRowSpinBox = new QSpinBox(this);
  panelsPerRowSpinBox->setRange(2, 10);
  // Set before valueChanged is connected below, so the starting value neither writes the
  // preferences nor touches the scene.
  panelsPerRowSpinBox->setValue(panelsPerRow);
  auto *label = new QLabel(tr(" Panels per row:"), this);
  label->setStyleSheet(QStringLiteral("color: white"));
  auto *spacer = new QWidget(this);
  spacer->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);

  QToolBar *bar = createBottomToolBar();
  bar->addSeparator();
  bar->addWidget(spacer);
  bar->addSeparator();
  bar->addWidget(label);
  bar->addWidget(panelsPerRowSpinBox);
  // Takes the addresses of both members to fill them in; showEvent later passes them to
  // updateTimeReadouts.
  addTimeReadouts(bar, &currentTime, &totalTime);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setAlignment(Qt::AlignTop);
  layout->addWidget(thumbnailsView);
  layout->addWidget(bar);

  StoryBoardHandle *storyBoardHandle = app->getStoryBoardHandle();
  connect(storyBoardHandle, &StoryBoardHandle::storyBoardChanged, this, &ThumbViewFrame::updatePanels);
  connect(storyBoardHandle, &StoryBoardHandle::storyBoardSwitched, this, &ThumbViewFrame::resetPanels);
  connect(storyBoardHandle, &StoryBoardHandle::storyBoardHasToDelete, this, &ThumbViewFrame::resetThumbnails);
  connect(panelsPerRowSpinBox, &QSpinBox::valueChanged, this, &ThumbViewFrame::onSpinBoxValueChanged);
}

void ThumbViewFrame::resetThumbnails()
{
  if (ThumbnailsScene *scene = TApp::instance()->getThumbnailsScene())
    scene->stopPreloading();
}

void ThumbViewFrame::onSpinBoxValueChanged(int value)
{
  // The slot is public, so the limits hold here too and not just in the spin box: 40 becomes 10, 0
  // becomes 2.
  panelsPerRow = std::clamp(value, 2, 10);
  TApp::instance()->getPreferences().panelsPerRow = panelsPerRow;
  if (ThumbnailsScene *scene = TApp::instance()->getThumbnailsScene()) {
    scene->setPanelsPerRow(panelsPerRow);
    scene->updatePanels();
    scene->ensureCurrentPanelVisible();
  }
}

void ThumbViewFrame::showEvent(QShowEvent *event)
{
  // The scene is shared and may have been left in another layout, so the frame sets its own count
  // and the grid at each showing.
  if (ThumbnailsScene *scene = TApp::instance()->getThumbnailsScene()) {
    scene->setPanelsPerRow(panelsPerRow);
    scene->setLayout(GridThumbnailLayout);
  }
  updateTimeReadouts(currentTime, totalTime);
  MainView::showEvent(event);
}

void ThumbViewFrame::resizeEvent(QResizeEvent *event)
{
  MainView::resizeEvent(event);
  if (ThumbnailsScene *scene = TApp::instance()->getThumbnailsScene())
    scene->updatePanels();
}

void ThumbViewFrame::paintEvent(QPaintEvent *)
{
  // Paints just the backdrop; Qt draws the child widgets over it afterwards.
  QPainter painter(this);
  painter.fillRect(rect(), QColor(90, 90, 90));
}
