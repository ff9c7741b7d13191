#pragma once

#include "tsmartobject.h"

#include <QPoint>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>

class QPainter;

// Tells the kinds of vector object apart.
enum VectorObjectType
{
  BaseObjectType = -1,
  CameraType = 0,
  ArrowType = 1,
  TextType = 2,
  XSheetThumbType = 3
};

// Base of the objects drawn over a sketch's layers. forOutput is true when a sketch is rendered into a
// picture (player, exports, thumbnails) rather than on the canvas; zoom is the canvas zoom, so that
// handles keep their size on the screen.
class VectorObject : public TSmartObject
{
public:
  explicit VectorObject(int type = BaseObjectType) : type(type) {}
  ~VectorObject() override = default;

  int getType() const { return type; }

  virtual void paint(QPainter *painter, bool forOutput) = 0;
  virtual void drawHandles(QPainter *painter, double zoom) = 0;
  virtual QRectF boundingRect() const = 0;
  virtual QPolygonF outline() const = 0;
  virtual bool contains(const QPoint &point) const = 0;
  virtual VectorObject *clone() const = 0;
  virtual void translate(const QPointF &delta) { Q_UNUSED(delta); }

protected:
  int type;
};

// Distance from point to the infinite line through p and q; the distance to p when p and q coincide.
double distanceToLine(const QPointF &point, const QPointF &p, const QPointF &q);
