#include "timelineframe.h"

#include "audiostrip.h"
#include "panel.h"
#include "panelhandle.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "timeline.h"
#include "timelineheader.h"
#include "tooloptions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QToolBar>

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

TimeLineFrame::TimeLineFrame(QWidget *parent) : MainView(parent)
{
  TApp *app = TApp::instance();
  TimeLine *timeLine = app->getTimeLine();

  timelineContainer = new QWidget(this);
  timelineLayout = new QHBoxLayout(timelineContainer);
  timelineLayout->setContentsMargins(0, 0, 0, 0);
  timelineLayout->setSpacing(0);
  timelineLayout->setAlignment(Qt::AlignBottom);

  bottomToolBar = createBottomToolBar();
  bottomToolBar->addSeparator();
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
  bottomToolBar->addSeparator();
  totalTime = new TotalTime(bottomToolBar);
  bottomToolBar->addWidget(totalTime);

  StoryBoardHandle *storyBoardHandle = app->getStoryBoardHandle();
  connect(storyBoardHandle, &StoryBoardHandle::storyBoardChanged, this, [this] { updatePanels(false); });
  connect(storyBoardHandle, &StoryBoardHandle::storyBoardSwitched, this, &TimeLineFrame::resetPanels);
  if (timeLine) {
    connect(timeLine, &TimeLine::currentFrameChanged, this, &TimeLineFrame::onCurrentFrameChanged);
    connect(timeLine, &TimeLine::scaleFactorChanged, this, &TimeLineFrame::onScaleFactorChanged);
    connect(timeLine, &TimeLine::zoomWheel, this, &TimeLineFrame::onZoomWheel);
    connect(timeLine, &TimeLine::currentStripChanged, this, &TimeLineFrame::setCurrentStripIndex);
    connect(zoomSlider, &QSlider::sliderMoved, timeLine, [timeLine](int zoom) { timeLine->setZoomFactor(zoom); });
  }
  if (TimeLineHeader *header = app->getTimeLineHeader())
    connect(header, &TimeLineHeader::currentStripChanged, this, &TimeLineFrame::setCurrentStripIndex);
}

TimeLineStrip *TimeLineFrame::getCurrentStrip() const
{
  TimeLine *timeLine = TApp::instance()->getTimeLine();
  return timeLine ? timeLine->getStrip(currentStripIndex) : nullptr;
}

AudioStrip *TimeLineFrame::getCurrentAudioStrip() const
{
  TimeLine *timeLine = TApp::instance()->getTimeLine();
  return timeLine ? qobject_cast<AudioStrip *>(timeLine->getAudioStrip(currentStripIndex)) : nullptr;
}

void TimeLineFrame::updateTotalTime()
{
  if (!isVisible())
    return;
  if (const StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard())
    totalTime->setFrames(storyBoard->getFrameCount());
}

void TimeLineFrame::updatePanels(bool force)
{
  TApp *app = TApp::instance();
  TimeLine *timeLine = app->getTimeLine();
  if (!isVisible() || !timeLine)
    return;
  timeLine->refresh(force);
  if (TimeLineHeader *header = app->getTimeLineHeader()) {
    header->updateStripHeaders();
    header->updateHeaders();
  }
}

void TimeLineFrame::resetPanels()
{
  resetTimeLine(false);
}

void TimeLineFrame::resetTimeLine(bool announceFrame)
{
  TimeLine *timeLine = TApp::instance()->getTimeLine();
  if (!timeLine)
    return;
  timeLine->removeAllAudioStrips();
  timeLine->clearSoundCache();
  timeLine->refresh(false);
  timeLine->clearThumbnails();
  timeLine->setCurrentFrame(0, announceFrame);
}

void TimeLineFrame::onScaleFactorChanged(qreal scale)
{
  zoomSlider->setValue(int(std::lround((scale - 1) / 0.08)));
}

void TimeLineFrame::onZoomWheel(int delta, int frame)
{
  zoomSlider->setValue(zoomSlider->value() + (delta > 0 ? zoomSlider->singleStep() : -zoomSlider->singleStep()));
  if (TimeLine *timeLine = TApp::instance()->getTimeLine())
    timeLine->setZoomFactor(zoomSlider->value(), frame);
}

void TimeLineFrame::setCurrentStripIndex(int index)
{
  TApp *app = TApp::instance();
  if (index != currentStripIndex) {
    currentStripIndex = index;
    if (TimeLineHeader *header = app->getTimeLineHeader())
      header->setCurrentStrip(index, false);
    if (TimeLine *timeLine = app->getTimeLine())
      timeLine->setCurrentStrip(index, false);
  }
  app->setAudioActionsEnabled(getCurrentAudioStrip() != nullptr);
  app->setAddTrackEnabled(app->getStoryBoardHandle()->getStoryBoard() != nullptr);
}

void TimeLineFrame::onCurrentFrameChanged(int frame)
{
  AudioStrip *track = getCurrentAudioStrip();
  if (track && track->isEnabled())
    track->scrubFrame(frame);
}

void TimeLineFrame::showEvent(QShowEvent *event)
{
  MainView::showEvent(event);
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
  updateTotalTime();
  updatePanels(true);
  onScaleFactorChanged(timeLine->getScale());
  if (Halvern::Panel *panel = app->getPanelHandle()->getPanel())
    timeLine->selectPanel(panel->getGlobalIndex());
  afterCursorPlaced();
  app->setTransitionActionsEnabled(true);
  app->setAudioActionsEnabled(getCurrentAudioStrip() != nullptr);
  app->setAddTrackEnabled(true);
}

void TimeLineFrame::hideEvent(QHideEvent *event)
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
  MainView::hideEvent(event);
}

void TimeLineFrame::resizeEvent(QResizeEvent *event)
{
  MainView::resizeEvent(event);
  if (TimeLine *timeLine = TApp::instance()->getTimeLine())
    timeLine->updateContentWidth(true);
}
