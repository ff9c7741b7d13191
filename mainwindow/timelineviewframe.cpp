#include "timelineviewframe.h"

#include <QToolBar>
#include <QVBoxLayout>

TimeLineViewFrame::TimeLineViewFrame(QWidget *parent) : TimeLineFrame(parent)
{
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The player's place above the timeline.
  layout->addStretch(1);
  layout->addWidget(getTimelineContainer());
  layout->addWidget(getBottomToolBar());
}
