#include "viewtools.h"

#include "storyboardhandle.h"
#include "tapp.h"
#include "toolcursor.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace
{
// A tool event's position in widget coordinates (the event's y grows upwards).
QPoint widgetPoint(const TTool::Viewer *viewer, const ToolMouseEvent &event)
{
  return QPoint(event.x, viewer->getHeight() - event.y);
}

void drawArrow(QPainter *painter, const QPointF &anchor, double unit, double direction)
{
  const double x0 = anchor.x();
  const double y0 = anchor.y();
  painter->drawLine(QPointF(x0, y0 + direction * unit), QPointF(x0, y0 + direction * 5 * unit));
  const QPolygonF head({QPointF(x0, y0 + direction * 5 * unit), QPointF(x0 + unit, y0 + direction * 4 * unit),
                        QPointF(x0 - unit, y0 + direction * 4 * unit)});
  painter->drawPolygon(head);
}
}

int ZoomTool::cursorId() const
{
  return ToolCursorId::Zoom;
}

void ZoomTool::pressAt(const QPointF &point, const ToolMouseEvent &event)
{
  if (!getViewer())
    return;
  viewer = getViewer();
  active = true;
  lastY = event.y;
  zoomCentre = QPointF(widgetPoint(viewer, event));
  anchor = point;
  invalidate();
}

void ZoomTool::dragTo(const QPointF &, const ToolMouseEvent &event)
{
  if (!viewer || !active)
    return;
  const int dy = event.y - lastY;
  lastY = event.y;
  viewer->zoom(zoomCentre, std::exp(dy * 0.01));
}

void ZoomTool::releaseAt(const QPointF &, const ToolMouseEvent &)
{
  active = false;
  invalidate();
}

void ZoomTool::drawOverlay(QPainter *painter)
{
  if (!active || !viewer)
    return;
  // Ten screen pixels whatever the zoom, so that the arrows keep their size on screen.
  const double unit = 10.0 / viewer->getZoomFactor();
  painter->save();
  painter->setPen(Qt::red);
  drawArrow(painter, anchor, unit, 1.0);
  drawArrow(painter, anchor, unit, -1.0);
  painter->restore();
}

PanTool::PanTool(TStopWatch::Clock clock) : stopWatch(std::string(), std::move(clock)) {}

int PanTool::cursorId() const
{
  return ToolCursorId::Pan;
}

void PanTool::pressAt(const QPointF &, const ToolMouseEvent &event)
{
  if (!getViewer())
    return;
  viewer = getViewer();
  lastPoint = widgetPoint(viewer, event);
  remainder = QPointF();
  stopWatch.start(true);
}

void PanTool::dragTo(const QPointF &, const ToolMouseEvent &event)
{
  if (!viewer)
    return;
  // Events in between are dropped; the last point stays, so their movement comes with the next step.
  if (stopWatch.getTotalTime() < 10)
    return;
  stopWatch.stop();
  stopWatch.start(true);
  const QPoint point = widgetPoint(viewer, event);
  const QPointF delta = viewer->winToWorld(point) - viewer->winToWorld(lastPoint) + remainder;
  const QPoint whole(int(delta.x()), int(delta.y()));
  remainder = delta - QPointF(whole);
  viewer->pan(whole);
  lastPoint = point;
}

void PanTool::releaseAt(const QPointF &, const ToolMouseEvent &)
{
  stopWatch.stop();
}

RotateTool::RotateTool(TStopWatch::Clock clock) : stopWatch(std::string(), std::move(clock)) {}

int RotateTool::cursorId() const
{
  return ToolCursorId::Rotate;
}

void RotateTool::enterViewer()
{
  const QSize canvas = TApp::instance()->getStoryBoardHandle()->getCanvasSize();
  centre = QPointF(canvas.width() / 2.0, canvas.height() / 2.0);
}

void RotateTool::pressAt(const QPointF &point, const ToolMouseEvent &)
{
  if (!getViewer())
    return;
  viewer = getViewer();
  zoomAtPress = viewer->getZoomFactor();
  lastPoint = point;
  stopWatch.start(true);
  invalidate();
}

void RotateTool::dragTo(const QPointF &point, const ToolMouseEvent &event)
{
  if (!viewer)
    return;
  if (stopWatch.getTotalTime() < 50)
    return;
  stopWatch.start(true);
  const QPointF a = lastPoint - centre;
  const QPointF b = point - centre;
  const double aa = QPointF::dotProduct(a, a);
  const double bb = QPointF::dotProduct(b, b);
  // The view's inverse leaves rounding noise at the centre itself; such a point has no direction to turn by.
  const double noDistance = 1e-12;
  if (aa > noDistance && bb > noDistance) {
    const double sine = std::clamp((b.y() * a.x() - a.y() * b.x()) / std::sqrt(aa * bb), -1.0, 1.0);
    viewer->rotate(centre, std::asin(sine) * 180.0 / M_PI);
    // The turned view puts another sketch point under the pointer; measuring the next step from the point
    // under the pointer now keeps the view following the pointer instead of lagging a step behind.
    lastPoint = viewer->winToWorld(widgetPoint(viewer, event));
    return;
  }
  lastPoint = point;
}

void RotateTool::releaseAt(const QPointF &, const ToolMouseEvent &)
{
  invalidate();
  stopWatch.stop();
}

void RotateTool::doubleClickAt(const QPointF &, const ToolMouseEvent &)
{
  if (!getViewer())
    return;
  viewer = getViewer();
  viewer->resetRotation();
}

void RotateTool::drawOverlay(QPainter *painter)
{
  if (!viewer)
    return;
  const double half = 50.0 / zoomAtPress;
  painter->save();
  painter->setPen(Qt::red);
  painter->drawLine(QPointF(0, centre.y()), QPointF(2 * centre.x(), centre.y()));
  painter->drawLine(QPointF(centre.x(), centre.y() - half), QPointF(centre.x(), centre.y() + half));
  painter->restore();
}
