#pragma once

#include "timelineframe.h"

// Layout 4 of the main window: the animatic player's place above the shared timeline, with the timeline's zoom
// slider in the bottom tool bar.
class TimeLineViewFrame : public TimeLineFrame
{
  Q_OBJECT

public:
  explicit TimeLineViewFrame(QWidget *parent);
};
