/*
 * Turns the centre, scale and angle of two frames into rectangles, rotated polygons and matrices.
 * Rectangles are computed on each call from the current storyboard's settings, so a new canvas
 * size or fit shows without updating the camera. Rotations are kept as matrices instead: code that
 * changes a centre or an angle must call updateStartRotation or updateEndRotation afterwards, or
 * the polygons, and the bounds and outline built on them, turn about the old centre or by the old
 * angle.
 */
#include "camera.h"

#include "modelcontext.h"
#include "storyboard.h"

#include <cmath>
#include <utility>

namespace
{
// Frames are sized from the current storyboard; without one they fall back to the values the storyboard
// handle reports when it holds nothing.
struct CameraSettings
{
  QSize canvasSize{-1, -1};
  double aspectRatio = 1.33333;
  bool verticalFit = true;
  double defaultSize = 1.0;
};

CameraSettings currentSettings()
{
  CameraSettings settings;
  const ModelContext *context = ModelContext::instance();
  if (const StoryBoard *storyBoard = context->getCurrentStoryBoard()) {
    settings.canvasSize = storyBoard->getCanvasSize();
    // A camera size read from a damaged file may have no width: its frames would be flat or endlessly tall.
    const double aspectRatio = context->getCameraAspectRatio();
    // NaN already fails the comparison; isfinite turns away infinity. In both cases the default
    // ratio stays.
    if (aspectRatio > 0.0 && std::isfinite(aspectRatio))
      settings.aspectRatio = aspectRatio;
    settings.verticalFit = storyBoard->isVerticalFit();
    settings.defaultSize = storyBoard->getDefaultCameraSize();
  }
  return settings;
}
}

Camera::Camera() : VectorObject(CameraType)
{
  const ModelContext *context = ModelContext::instance();
  const QString startLabel = context->getCameraStartLabel();
  const QString endLabel = context->getCameraEndLabel();
  // Equal labels, two empty ones included, would not tell the frames apart, so A and B then stay.
  if (startLabel != endLabel) {
    StartLabel = startLabel;
    EndLabel = endLabel;
  }
  m_startScale = m_endScale = currentSettings().defaultSize;
}

QRectF Camera::frameRect(const QPointF &center, double scale) const
{
  // The fitted side is the canvas side times the scale and the ratio gives the other: a 1920 x
  // 1080 canvas at scale 0.5 and ratio 1.5 makes an 810 x 540 frame with vertical fit and 960 x
  // 640 without.
  const CameraSettings settings = currentSettings();
  double width, height;
  if (settings.verticalFit) {
    height = settings.canvasSize.height() * scale;
    width = height * settings.aspectRatio;
  } else {
    width = settings.canvasSize.width() * scale;
    height = width / settings.aspectRatio;
  }
  return QRectF(center.x() - width / 2, center.y() - height / 2, width, height);
}

QRectF Camera::getStartRect() const
{
  return frameRect(m_startPos, m_startScale);
}

QRectF Camera::getEndRect() const
{
  return frameRect(m_endPos, m_endScale);
}

QPolygonF Camera::framePolygon(const QPointF &center, double scale, double angle, const QTransform &rotation,
                               int margin) const
{
  // The margin is added before the rotation, so it widens the frame along its own turned sides.
  const QRectF rect = frameRect(center, scale).adjusted(-margin, -margin, margin, margin);
  const QPolygonF corners({rect.topLeft(), rect.bottomLeft(), rect.bottomRight(), rect.topRight()});
  return angle == 0.0 ? corners : rotation.map(corners);
}

QPolygonF Camera::getStartPolygon(int margin) const
{
  return framePolygon(m_startPos, m_startScale, m_startAngle, m_startRotation, margin);
}

QPolygonF Camera::getEndPolygon(int margin) const
{
  return framePolygon(m_endPos, m_endScale, m_endAngle, m_endRotation, margin);
}

QTransform Camera::getRotationMatrix(int which, bool withoutView) const
{
  QTransform matrix = withoutView ? QTransform() : m_viewMatrix;
  // A value of which other than 1 selects frame A.
  const QPointF center = which == 1 ? m_endPos : m_startPos;
  const double angle = which == 1 ? m_endAngle : m_startAngle;
  if (angle == 0.0)
    return matrix;
  // QTransform applies the latest call first: a point is moved by -center, turned, moved back, and
  // only then mapped by the matrix the function started from.
  matrix.translate(center.x(), center.y());
  matrix.rotate(angle);
  matrix.translate(-center.x(), -center.y());
  return matrix;
}

void Camera::updateStartRotation()
{
  m_startRotation = getRotationMatrix(0, true);
}

void Camera::updateEndRotation()
{
  m_endRotation = getRotationMatrix(1, true);
}

void Camera::setStartPos(const QPointF &pos)
{
  m_startPos = pos;
  updateStartRotation();
  startPlaced = true;
}

void Camera::setEndPos(const QPointF &pos)
{
  m_endPos = pos;
  updateEndRotation();
  endPlaced = true;
}

void Camera::translatePosition(const QPointF &delta, int which)
{
  // Unlike setStartPos and setEndPos, moving leaves the placed flag alone; a which other than 0 or
  // 1 does nothing.
  if (which == 0) {
    m_startPos += delta;
    updateStartRotation();
  } else if (which == 1) {
    m_endPos += delta;
    updateEndRotation();
  }
}

void Camera::setAngle(double degrees, int which)
{
  if (which == 0)
    setStartAngle(degrees);
  else if (which == 1)
    setEndAngle(degrees);
}

void Camera::setStartAngle(double degrees)
{
  m_startAngle = degrees;
  updateStartRotation();
}

void Camera::setEndAngle(double degrees)
{
  m_endAngle = degrees;
  updateEndRotation();
}

void Camera::setStartScale(double scale)
{
  if (scale <= 0.0)
    return;
  m_startScale = scale;
  updateStartRotation();
}

void Camera::setEndScale(double scale)
{
  if (scale <= 0.0)
    return;
  m_endScale = scale;
  updateEndRotation();
}

void Camera::swapStartEnd()
{
  // Only the geometry changes sides: labels and the placed, selected and linked flags stay with A
  // and B.
  std::swap(m_startPos, m_endPos);
  std::swap(m_startAngle, m_endAngle);
  std::swap(m_startScale, m_endScale);
  updateStartRotation();
  updateEndRotation();
}

bool Camera::isControlPointOnPath() const
{
  // The tolerance is the handle size, which is 0 until drawHandles has run.
  return distanceToLine(curveControlPoint, m_startPos, m_endPos) < m_handleSize;
}

void Camera::paint(QPainter *painter, bool forOutput)
{
  paintFrames(painter, forOutput);
}

void Camera::drawHandles(QPainter *painter, double zoom)
{
  paintHandles(painter, zoom);
}

QRectF Camera::boundingRect() const
{
  return getEndPolygon(0).boundingRect().united(getStartPolygon(0).boundingRect());
}

QPolygonF Camera::outline() const
{
  return getStartPolygon(0).united(getEndPolygon(0));
}

bool Camera::contains(const QPoint &point) const
{
  return outline().containsPoint(point, Qt::OddEvenFill);
}

VectorObject *Camera::clone() const
{
  auto *copy = new Camera();
  copy->setStartPos(m_startPos);
  copy->setEndPos(m_endPos);
  copy->setStartAngle(m_startAngle);
  copy->setEndAngle(m_endAngle);
  copy->setStartScale(m_startScale);
  copy->setEndScale(m_endScale);
  // setStartPos and setEndPos above have marked both frames placed, so the flags must be copied
  // after them.
  copy->startPlaced = startPlaced;
  copy->endPlaced = endPlaced;
  copy->StartLabel = StartLabel;
  copy->EndLabel = EndLabel;
  copy->setMotionTiming(motionTiming());
  return copy;
}
