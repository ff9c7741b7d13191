#pragma once

#include <QPixmap>
#include <QWidget>

class TimeLine;

// The frame ruler over the strips: a mark per frame (when the scale leaves room), a long mark per second, and
// the current frame's handle with its time code. Presses on it reach the timeline through its viewport.
class TimeLineRulerHeader : public QWidget
{
  Q_OBJECT

public:
  TimeLineRulerHeader(QWidget *parent, TimeLine *timeLine);

  // The time code written beside the cursor: the current frame plus the storyboard's time-code offset.
  QString cursorText() const;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QPixmap handle;
  TimeLine *timeLine;
};
