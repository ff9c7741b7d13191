/*
 * Paints the ruler above the strips and the cursor handle with its time code. Positions are held
 * in tenths of a frame: the scale is pixels per tenth and the scroll value is in tenths too, so a
 * product of the two gives pixels. Each paint reads them afresh from the timeline and keeps no
 * state of its own.
 */
#include "timelinerulerheader.h"

#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "timecodeformat.h"
#include "timeline.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

TimeLineRulerHeader::TimeLineRulerHeader(QWidget *parent, TimeLine *timeLine)
    : QWidget(parent), handle(QStringLiteral(":/Resources/timeline_handle.svg")), timeLine(timeLine)
{
  setFixedHeight(20);
}

QString TimeLineRulerHeader::cursorText() const
{
  StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  if (!storyBoard)
    return TimeCode::toText(timeLine->getCurrentFrame(), timeLine->getFps(), TimeCodeHoursMinutesSecondsFrames);
  return TApp::instance()->getStoryBoardHandle()->frameToTimeCode(
      timeLine->getCurrentFrame() + storyBoard->getFrameCountOffset(), TimeCodeHoursMinutesSecondsFrames);
}

void TimeLineRulerHeader::paintEvent(QPaintEvent *event)
{
  const QRect exposed = event->rect();
  const double s = timeLine->getScale();
  const int v = timeLine->getScrollValue();
  const int h = height();
  // The rate is a divisor below, so a rate of zero is raised to 1.
  const int fps = std::max(1, timeLine->getFps());

  QPainter painter(this);
  // The clip is set before the painter is shifted, so it stays in widget coordinates like the
  // exposed rectangle.
  painter.setClipRect(exposed);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillRect(exposed, QColor(200, 200, 200));
  painter.setPen(QColor(140, 140, 140));
  painter.drawLine(exposed.left(), 0, exposed.right(), 0);
  painter.setPen(QColor(90, 90, 90));
  painter.drawLine(exposed.left(), h - 1, exposed.right(), h - 1);

  painter.translate(-v * s, 0);
  // Rounds down to a whole frame: scroll 25, left edge 0 and scale 1 give floor(2.5) * 10 = 20.
  const int first = int(std::floor((v + exposed.left() / s) * 0.1) * 10.0);
  const int end = int(exposed.width() / s) + first;
  for (int t = first; t < end; t += 10) {
    const double x = t * s;
    // At 24 frames per second t = 240 is frame 24 and gets the long mark. The short marks need
    // more than 2 pixels per frame, ten times 0.2.
    if (int(t * 0.1) % fps == 0)
      painter.drawLine(QLineF(x, 11, x, 20));
    else if (s > 0.2)
      painter.drawLine(QLineF(x, 15, x, 20));
  }

  const int c = int(timeLine->getCursorTenths() * s);
  painter.drawPixmap(c - 6, 0, handle);
  painter.setPen(Qt::white);
  painter.drawLine(c, 15, c, h);
  painter.setPen(QColor(60, 60, 60));
  painter.drawLine(c + 1, 15, c + 1, h);
  painter.drawLine(c - 1, 15, c - 1, h);

  if (!timeLine->isPlaying()) {
    painter.setPen(Qt::black);
    painter.drawText(c + 10, 12, cursorText());
  }
}
