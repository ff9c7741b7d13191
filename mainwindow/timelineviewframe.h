#pragma once

#include "timelineframe.h"

// Layout 4 of the main window: the animatic player above the shared timeline, in a splitter. Moving the
// timeline's cursor pauses playback.
class TimeLineViewFrame : public TimeLineFrame
{
  Q_OBJECT

public:
  TimeLineViewFrame(QWidget *parent, TimeLine *timeLine, TimeLineHeader *header);

public slots:
  void onCurrentFrameChanged(int frame) override;
};
