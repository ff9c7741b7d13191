/*
 * Stacks the base class's player and timeline container in a vertical splitter, with the bottom
 * tool bar outside it, and halts playback ahead of the inherited frame-change handling.
 */
#include "timelineviewframe.h"

#include "animaticplayer.h"

#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

TimeLineViewFrame::TimeLineViewFrame(QWidget *parent, TimeLine *timeLine, TimeLineHeader *header)
    : TimeLineFrame(parent, timeLine, header)
{
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setAlignment(Qt::AlignHCenter);

  auto *splitter = new QSplitter(Qt::Vertical, this);
  splitter->addWidget(getPreviewer());
  splitter->addWidget(getTimelineContainer());
  // Index 0 is the player: dragging the handle cannot collapse it, while the timeline keeps the
  // splitter's default and can be.
  splitter->setCollapsible(0, false);
  splitter->setSizes({700, 30});
  layout->addWidget(splitter);
  layout->addWidget(getBottomToolBar());
}

void TimeLineViewFrame::onCurrentFrameChanged(int frame)
{
  if (getPreviewer()->isPlaying())
    pause();
  TimeLineFrame::onCurrentFrameChanged(frame);
}
