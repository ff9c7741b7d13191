#include "timelineviewframe.h"

#include "panel.h"
#include "panelhandle.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "timeline.h"
#include "timelineheader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

namespace
{
QLabel *zoomLabel(const QString &picture, QWidget *parent)
{
  auto *label = new QLabel(parent);
  label->setPixmap(QPixmap(picture));
  label->setFixedSize(30, 22);
  label->setAlignment(Qt::AlignCenter);
  return label;
}
}

TimeLineViewFrame::TimeLineViewFrame(QWidget *parent) : QWidget(parent)
{
  TApp *app = TApp::instance();
  TimeLine *timeLine = app->getTimeLine();

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The player's place above the timeline.
  layout->addStretch(1);

  auto *timelineContainer = new QWidget(this);
  timelineLayout = new QHBoxLayout(timelineContainer);
  timelineLayout->setContentsMargins(0, 0, 0, 0);
  timelineLayout->setSpacing(0);
  timelineLayout->setAlignment(Qt::AlignBottom);
  layout->addWidget(timelineContainer);

  auto *bottomToolBar = new QToolBar(this);
  bottomToolBar->setObjectName(QStringLiteral("bottomToolBar"));
  bottomToolBar->setIconSize(QSize(30, 22));
  bottomToolBar->setFixedHeight(22);
  auto *spacer = new QWidget(bottomToolBar);
  spacer->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
  bottomToolBar->addWidget(spacer);
  bottomToolBar->addWidget(zoomLabel(QStringLiteral(":/Resources/zoom_out.svg"), bottomToolBar));
  zoomSlider = new QSlider(Qt::Horizontal, bottomToolBar);
  zoomSlider->setRange(-12, 10);
  zoomSlider->setValue(0);
  zoomSlider->setMaximumWidth(80);
  bottomToolBar->addWidget(zoomSlider);
  bottomToolBar->addWidget(zoomLabel(QStringLiteral(":/Resources/zoom_in.svg"), bottomToolBar));
  layout->addWidget(bottomToolBar);

  StoryBoardHandle *storyBoardHandle = app->getStoryBoardHandle();
  connect(storyBoardHandle, &StoryBoardHandle::storyBoardChanged, this, [this] { updatePanels(false); });
  connect(storyBoardHandle, &StoryBoardHandle::storyBoardSwitched, this, &TimeLineViewFrame::resetPanels);
  if (timeLine) {
    connect(timeLine, &TimeLine::scaleFactorChanged, this, &TimeLineViewFrame::onScaleFactorChanged);
    connect(timeLine, &TimeLine::zoomWheel, this, &TimeLineViewFrame::onZoomWheel);
    connect(timeLine, &TimeLine::currentStripChanged, this, &TimeLineViewFrame::setCurrentStripIndex);
    connect(zoomSlider, &QSlider::sliderMoved, timeLine, [timeLine](int zoom) { timeLine->setZoomFactor(zoom); });
  }
}

void TimeLineViewFrame::updatePanels(bool force)
{
  TimeLine *timeLine = TApp::instance()->getTimeLine();
  if (!isVisible() || !timeLine)
    return;
  timeLine->refresh(force);
}

void TimeLineViewFrame::resetPanels()
{
  TimeLine *timeLine = TApp::instance()->getTimeLine();
  if (!timeLine)
    return;
  timeLine->removeAllAudioStrips();
  timeLine->clearSoundCache();
  timeLine->refresh(false);
  timeLine->clearThumbnails();
  timeLine->setCurrentFrame(0, false);
}

void TimeLineViewFrame::onScaleFactorChanged(qreal scale)
{
  zoomSlider->setValue(int(std::lround((scale - 1) / 0.08)));
}

void TimeLineViewFrame::onZoomWheel(int delta, int frame)
{
  zoomSlider->setValue(zoomSlider->value() + (delta > 0 ? zoomSlider->singleStep() : -zoomSlider->singleStep()));
  if (TimeLine *timeLine = TApp::instance()->getTimeLine())
    timeLine->setZoomFactor(zoomSlider->value(), frame);
}

void TimeLineViewFrame::setCurrentStripIndex(int index)
{
  TApp *app = TApp::instance();
  if (index != currentStripIndex) {
    currentStripIndex = index;
    if (TimeLine *timeLine = app->getTimeLine())
      timeLine->setCurrentStrip(index, false);
  }
  TimeLine *timeLine = app->getTimeLine();
  app->setAudioActionsEnabled(timeLine && timeLine->getAudioStrip(currentStripIndex));
  app->setAddTrackEnabled(app->getStoryBoardHandle()->getStoryBoard() != nullptr);
}

void TimeLineViewFrame::showEvent(QShowEvent *event)
{
  QWidget::showEvent(event);
  TApp *app = TApp::instance();
  TimeLine *timeLine = app->getTimeLine();
  TimeLineHeader *header = app->getTimeLineHeader();
  if (!timeLine)
    return;
  if (header)
    timelineLayout->addWidget(header, 0);
  timelineLayout->addWidget(timeLine, 0);
  timeLine->show();
  timeLine->updateStripsHeight();
  timeLine->updateContentWidth(true);
  if (header)
    header->show();
  if (!app->getStoryBoardHandle()->getStoryBoard())
    return;
  updatePanels(true);
  onScaleFactorChanged(timeLine->getScale());
  if (Halvern::Panel *panel = app->getPanelHandle()->getPanel())
    timeLine->selectPanel(panel->getGlobalIndex());
  app->setTransitionActionsEnabled(true);
  app->setAudioActionsEnabled(timeLine->getCurrentAudioStrip() != nullptr);
  app->setAddTrackEnabled(true);
}

void TimeLineViewFrame::hideEvent(QHideEvent *event)
{
  TApp *app = TApp::instance();
  if (TimeLine *timeLine = app->getTimeLine()) {
    timeLine->setPlaying(false);
    timelineLayout->removeWidget(timeLine);
  }
  if (TimeLineHeader *header = app->getTimeLineHeader())
    timelineLayout->removeWidget(header);
  app->setTransitionActionsEnabled(false);
  app->setAudioActionsEnabled(false);
  QWidget::hideEvent(event);
}

void TimeLineViewFrame::resizeEvent(QResizeEvent *event)
{
  QWidget::resizeEvent(event);
  if (TimeLine *timeLine = TApp::instance()->getTimeLine())
    timeLine->updateContentWidth(true);
}
