#pragma once

#include "cameradrawing.h"
#include "motiontiming.h"
#include "vectorobject.h"

#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QTransform>

// The camera of a panel's drawing: a start frame "A" and, once placed, an end frame "B", each given by a
// centre, a scale of the canvas on the fitted side and a rotation in degrees, clockwise on the screen as
// QTransform::rotate turns. The camera moves from A to B during the panel with the same timing rules as a
// layer. Canvas size, camera aspect ratio and fit come from the current storyboard of the model context.
class Camera : public VectorObject, public MotionTiming
{
public:
  Camera();

  QRectF getStartRect() const;
  QRectF getEndRect() const;
  QPolygonF getStartPolygon(int margin) const;
  QPolygonF getEndPolygon(int margin) const;
  // The rotation of frame A (which 0) or B (which 1) about its centre, followed by the view matrix of the
  // last painting unless withoutView.
  QTransform getRotationMatrix(int which, bool withoutView) const;

  QPointF getStartPos() const { return m_startPos; }
  QPointF getEndPos() const { return m_endPos; }
  double getStartScale() const { return m_startScale; }
  double getEndScale() const { return m_endScale; }
  double getStartAngle() const { return m_startAngle; }
  double getEndAngle() const { return m_endAngle; }

  // Setting a centre marks the frame placed.
  void setStartPos(const QPointF &pos);
  void setEndPos(const QPointF &pos);
  void translatePosition(const QPointF &delta, int which);
  void setAngle(double degrees, int which);
  void setStartAngle(double degrees);
  void setEndAngle(double degrees);
  // Scales of 0 or below are ignored.
  void setStartScale(double scale);
  void setEndScale(double scale);
  void swapStartEnd();

  bool isControlPointOnPath() const;

  double getHandleSize() const { return m_handleSize; }
  double getMarkSize() const { return m_markSize; }
  QTransform getViewMatrix() const { return m_viewMatrix; }

  void paint(QPainter *painter, bool forOutput) override;
  void drawHandles(QPainter *painter, double zoom) override;
  QRectF boundingRect() const override;
  QPolygonF outline() const override;
  bool contains(const QPoint &point) const override;
  VectorObject *clone() const override;
  // The drawing behind paint and drawHandles and the hit test of the handles (cameradrawing.cpp).
  void paintFrames(QPainter *painter, bool forOutput);
  void paintHandles(QPainter *painter, double zoom);
  void drawFrameHandles(QPainter *painter, const QRectF &rect, int which);
  void drawCornerPath(QPainter *painter, double zoom, int sx, int sy);
  CameraHandle getHandleAt(const QPointF &point) const;
  // A camera moves only through translatePosition.
  void translate(const QPointF &) override {}

  bool startPlaced = false;
  bool endPlaced = false;
  bool startSelected = false;
  bool endSelected = false;
  bool dragging = false;
  QString StartLabel = QStringLiteral("A");
  QString EndLabel = QStringLiteral("B");
  bool startCameraLinked = false;
  bool endCameraLinked = false;

protected:
  QRectF frameRect(const QPointF &center, double scale) const;
  QPolygonF framePolygon(const QPointF &center, double scale, double angle, const QTransform &rotation,
                         int margin) const;
  void updateStartRotation();
  void updateEndRotation();

  QPointF m_startPos;
  QPointF m_endPos;
  double m_startScale = 1.0;
  double m_endScale = 1.0;
  double m_startAngle = 0.0;
  double m_endAngle = 0.0;
  double m_handleSize = 0.0;
  double m_markSize = 0.0;
  QTransform m_viewMatrix;
  QTransform m_startRotation;
  QTransform m_endRotation;
};
