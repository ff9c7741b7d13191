/*
 * Holds the geometry and painting that timeline strips share. Separators and the frame marker are
 * drawn in content coordinates, so a painter has to go through translateToContent first, while
 * exposedPanels takes a widget rectangle and adds the scroll shift itself.
 */
#include "timelinestrip.h"

#include "timeline.h"

#include <QPainter>

TimeLineStrip::TimeLineStrip(QWidget *parent, TimeLine *timeLine, const QString &name)
    : QWidget(parent), timeLine(timeLine), name(name)
{
  setAttribute(Qt::WA_MouseTracking);
}

// The result is the half-open range from first up to but not including last. At scale 0.5 and
// scroll 100 the shift is 50 pixels, and a left edge of 0 becomes 100 tenths.
void TimeLineStrip::exposedPanels(const QRect &exposed, int &first, int &last) const
{
  const double scale = timeLine->getScale();
  const double shift = timeLine->getScrollValue() * scale;
  const int count = timeLine->getPanelCount();
  // A panel that ends before the exposed left edge is skipped, and so is every panel from the first one that
  // starts beyond the right edge.
  first = timeLine->panelEndingAfterTenths(int((exposed.left() + shift) / scale) - 1);
  last = first;
  // The end of panel last - 1 serves as the start of panel last.
  const double right = exposed.right() + 1 + shift;
  while (last < count && timeLine->getPanelEnd(last - 1) * scale <= right)
    ++last;
}

void TimeLineStrip::paintPanelSeparator(QPainter &painter, int startTenths) const
{
  if (startTenths == 0)
    return;
  const double x = startTenths * timeLine->getScale();
  painter.setPen(Qt::black);
  painter.drawLine(QLineF(x, height() - 1, x, 0));
}

void TimeLineStrip::paintCurrentFrameMarker(QPainter &painter) const
{
  const int x = int(timeLine->getCurrentFrame() * 10 * timeLine->getScale());
  const int h = height();
  painter.setPen(Qt::white);
  painter.drawLine(x, 0, x, h + 1);
  painter.setPen(QColor(60, 60, 60));
  painter.drawLine(x + 1, 0, x + 1, h + 1);
  painter.drawLine(x - 1, 0, x - 1, h + 1);
}

void TimeLineStrip::translateToContent(QPainter &painter) const
{
  painter.translate(-timeLine->getScrollValue() * timeLine->getScale(), 0);
}
