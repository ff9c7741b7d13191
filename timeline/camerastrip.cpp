#include "camerastrip.h"

#include "storyboardhandle.h"
#include "tapp.h"
#include "timeline.h"

#include <QPaintEvent>
#include <QPainter>

CameraStrip::CameraStrip(QWidget *parent, TimeLine *timeLine, const QString &name)
    : TimeLineStrip(parent, timeLine, name)
{
  kind = CameraStripKind;
  setFixedHeight(15);
}

void CameraStrip::paintEvent(QPaintEvent *event)
{
  QPainter painter(this);
  paintTimingRow(painter, event->rect(), *this);
}

AnimationStrip::AnimationStrip(QWidget *parent, TimeLine *timeLine, int layerIndex, const QString &name)
    : TimeLineStrip(parent, timeLine, name), layerIndex(layerIndex)
{
  kind = AnimationStripKind;
  setFixedHeight(15);
}

void AnimationStrip::paintEvent(QPaintEvent *event)
{
  QPainter painter(this);
  paintTimingRow(painter, event->rect(), *this);
}

void paintTimingRow(QPainter &painter, const QRect &exposed, const TimeLineStrip &strip)
{
  const int g = strip.height() - 1;
  painter.setClipRect(exposed);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillRect(0, 0, strip.width() - 1, g, QColor(120, 120, 120));
  painter.setPen(Qt::black);
  painter.drawLine(0, g, strip.width(), g);
  strip.translateToContent(painter);
  if (TApp::instance()->getStoryBoardHandle()->getStoryBoard()) {
    int first = 0, last = 0;
    strip.exposedPanels(exposed, first, last);
    for (int i = first; i < last; ++i)
      strip.paintPanelSeparator(painter, strip.getTimeLine()->getPanelEnd(i - 1));
  }
  strip.paintCurrentFrameMarker(painter);
}
