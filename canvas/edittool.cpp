#include "edittool.h"

#include "layer.h"
#include "panel.h"
#include "panelhandle.h"
#include "sketch.h"
#include "tapp.h"
#include "toolcursor.h"
#include "undo.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QUndoCommand>

#include <algorithm>
#include <cmath>

namespace
{
const double editHandlePixels = 6.0;

// The middle of the layer's integer box, each coordinate halved towards zero.
QPoint bboxMiddle(const Layer *layer)
{
  const QRect &box = layer->bbox;
  return QPoint(int((qint64(box.left()) + box.right()) / 2), int((qint64(box.top()) + box.bottom()) / 2));
}

// How long a unit of the matrix's x and y axes is on the screen; 1 for an axis that has no length.
QSizeF screenAxisLengths(const QTransform &m)
{
  double sx = std::sqrt(m.m11() * m.m11() + m.m12() * m.m12());
  double sy = std::sqrt(m.m21() * m.m21() + m.m22() * m.m22());
  if (!(sx > 1e-12) || !std::isfinite(sx))
    sx = 1.0;
  if (!(sy > 1e-12) || !std::isfinite(sy))
    sy = 1.0;
  return QSizeF(sx, sy);
}

// Where the quadratic motion path's control point must lie for the path to pass through the point at its middle,
// from the start and end anchors of the layer's box middle.
QPointF controlPointThrough(const Layer *layer, const QPointF &point)
{
  const QPoint middle = bboxMiddle(layer);
  const QPoint startAnchor = layer->startPlacement.getMatrix().map(middle);
  const QPoint endAnchor = layer->endPlacement.getMatrix().map(middle);
  return 2.0 * point - (QPointF(startAnchor) + QPointF(endAnchor)) / 2.0;
}

// The two placements of a layer as they were before an edit, so that its undo gives them back bit for bit.
struct PlacementPair
{
  explicit PlacementPair(const Layer *layer) : start(layer->startPlacement), end(layer->endPlacement) {}

  void restore(Layer *layer) const
  {
    layer->setPlacement(start, StartMatrix);
    layer->setPlacement(end, EndMatrix);
  }

  Placement start;
  Placement end;
};

// An edit of one layer's placements; the layer and its sketch are held while the step is kept.
class LayerCommand : public QUndoCommand
{
public:
  LayerCommand(Layer *layer, Sketch *sketch, const QString &text)
      : QUndoCommand(text), m_layer(layer), m_sketch(sketch), m_before(layer)
  {
  }

  void undo() override
  {
    if (!m_layer)
      return;
    m_before.restore(m_layer.getPointer());
    notify();
  }

protected:
  void notify() const
  {
    if (m_sketch)
      m_sketch->notifySketchModified();
  }

  TSmartPointerT<Layer> m_layer;
  TSmartPointerT<Sketch> m_sketch;
  PlacementPair m_before;
};

// A scale or rotation: the placement (both placements of a still layer) as the gesture left it.
class UndoModifyLayer final : public LayerCommand
{
public:
  UndoModifyLayer(Layer *layer, Sketch *sketch, const PlacementPair &before, int which, bool both)
      : LayerCommand(layer, sketch, QObject::tr("Edit Layer")), m_after(layer->getPlacement(which)), m_which(which),
        m_both(both)
  {
    m_before = before;
  }

  void redo() override
  {
    if (!m_layer)
      return;
    m_before.restore(m_layer.getPointer());
    m_layer->setPlacement(m_after, m_which);
    if (m_both)
      m_layer->setPlacement(m_after, EndMatrix);
    notify();
  }

private:
  Placement m_after;
  int m_which;
  bool m_both;
};

// A move by an offset of the placement (both placements of a still layer).
class UndoMoveLayer final : public LayerCommand
{
public:
  UndoMoveLayer(Layer *layer, Sketch *sketch, const QPointF &offset, int which, bool both)
      : LayerCommand(layer, sketch, QObject::tr("Edit Layer")), m_offset(offset), m_which(which), m_both(both)
  {
  }

  void redo() override
  {
    if (!m_layer)
      return;
    m_before.restore(m_layer.getPointer());
    m_layer->translatePlacement(m_offset, m_which);
    if (m_both)
      m_layer->translatePlacement(m_offset, EndMatrix);
    notify();
  }

private:
  QPointF m_offset;
  int m_which;
  bool m_both;
};

// A bent motion path: the control point that makes the path pass through a point at its middle.
class UndoMoveCurveLayer final : public QUndoCommand
{
public:
  UndoMoveCurveLayer(Layer *layer, Sketch *sketch, const QPointF &point)
      : QUndoCommand(QObject::tr("Move Layer Path")), m_layer(layer), m_sketch(sketch), m_point(point),
        m_controlPoint(layer->curveControlPoint), m_linear(layer->hasLinearPath)
  {
  }

  void redo() override
  {
    if (!m_layer)
      return;
    m_layer->curveControlPoint = controlPointThrough(m_layer.getPointer(), m_point);
    m_layer->hasLinearPath = m_layer->isControlPointOnPath();
    notify();
  }

  void undo() override
  {
    if (!m_layer)
      return;
    m_layer->curveControlPoint = m_controlPoint;
    m_layer->hasLinearPath = m_linear;
    notify();
  }

private:
  void notify() const
  {
    if (m_sketch)
      m_sketch->notifySketchModified();
  }

  TSmartPointerT<Layer> m_layer;
  TSmartPointerT<Sketch> m_sketch;
  QPointF m_point;
  QPointF m_controlPoint;
  bool m_linear;
};

// The common part of the move, scale and rotate gestures: the placement they edit, and whether a still layer's
// placements are edited together so that it stays still.
class PlacementDragTool : public EditDragTool
{
public:
  PlacementDragTool(Layer *layer, Sketch *sketch)
      : m_layer(layer), m_sketch(sketch), m_before(layer), m_which(layer->currentMatrixPos),
        m_both(layer->hasEqualPlacements() && m_which == StartMatrix)
  {
  }

protected:
  template <class Change>
  void change(Change &&apply)
  {
    apply(m_which);
    if (m_both)
      apply(int(EndMatrix));
  }

  TSmartPointerT<Layer> m_layer;
  TSmartPointerT<Sketch> m_sketch;
  PlacementPair m_before;
  int m_which;
  bool m_both;
};

class MoveDragTool final : public PlacementDragTool
{
public:
  using PlacementDragTool::PlacementDragTool;

  void pressAt(const QPointF &point, const ToolMouseEvent &) override { m_lastPoint = point; }

  void dragTo(const QPointF &point, const ToolMouseEvent &) override
  {
    const QPointF delta = point - m_lastPoint;
    m_lastPoint = point;
    change([&](int which) { m_layer->translatePlacement(delta, which); });
    m_offset += delta;
  }

  void releaseAt(const QPointF &, const ToolMouseEvent &) override
  {
    // The live moves are taken back exactly; the step applies the whole offset to the placements of the press.
    m_before.restore(m_layer.getPointer());
    if (std::fabs(m_offset.x()) <= 1e-12 && std::fabs(m_offset.y()) <= 1e-12)
      return;
    pushUndo(new UndoMoveLayer(m_layer.getPointer(), m_sketch.getPointer(), m_offset, m_which, m_both));
  }

private:
  QPointF m_lastPoint;
  QPointF m_offset;
};

class ScaleDragTool final : public PlacementDragTool
{
public:
  ScaleDragTool(Layer *layer, Sketch *sketch)
      : PlacementDragTool(layer, sketch), m_placement(layer->getCurrentPlacement())
  {
  }

  void pressAt(const QPointF &point, const ToolMouseEvent &) override
  {
    m_toLayer = m_placement.getMatrix().inverted();
    m_pressPoint = m_toLayer.map(point);
    m_centre = QPointF(bboxMiddle(m_layer.getPointer()));
  }

  void dragTo(const QPointF &point, const ToolMouseEvent &event) override
  {
    const QPointF q = m_toLayer.map(point);
    // A press on the centre's vertical or horizontal line gives that axis no ratio: it keeps its scale.
    const double dx = m_pressPoint.x() - m_centre.x();
    const double dy = m_pressPoint.y() - m_centre.y();
    const double scaleX = dx != 0.0 ? (q.x() - m_centre.x()) / dx * m_placement.scaleX : m_placement.scaleX;
    double scaleY = dy != 0.0 ? (q.y() - m_centre.y()) / dy * m_placement.scaleY : m_placement.scaleY;
    if (event.shift)
      scaleY = scaleX;
    // A layer squeezed to no width or height could never be found or scaled back: such a step is dropped.
    if (!std::isfinite(scaleX) || !std::isfinite(scaleY) || scaleX == 0.0 || scaleY == 0.0)
      return;
    change([&](int which) { m_layer->setPlacementScale(scaleX, scaleY, which); });
  }

  void releaseAt(const QPointF &, const ToolMouseEvent &) override
  {
    pushUndo(new UndoModifyLayer(m_layer.getPointer(), m_sketch.getPointer(), m_before, m_which, m_both));
  }

private:
  Placement m_placement;
  QTransform m_toLayer;
  QPointF m_pressPoint;
  QPointF m_centre;
};

class RotateDragTool final : public PlacementDragTool
{
public:
  RotateDragTool(Layer *layer, Sketch *sketch) : PlacementDragTool(layer, sketch)
  {
    m_pivot = layer->getCurrentPlacement().getMatrix().map(QPointF(bboxMiddle(layer)));
  }

  void pressAt(const QPointF &point, const ToolMouseEvent &) override { m_lastPoint = point; }

  void dragTo(const QPointF &point, const ToolMouseEvent &) override
  {
    const QPointF u = m_lastPoint - m_pivot;
    const QPointF w = point - m_pivot;
    const double uu = QPointF::dotProduct(u, u);
    const double ww = QPointF::dotProduct(w, w);
    if (uu < 1e-8 || ww < 1e-8)
      return;
    m_lastPoint = point;
    // Rounding can carry the sine of a right angle just past 1, where the arc-sine has no value.
    const double sine = std::clamp((u.x() * w.y() - u.y() * w.x()) / std::sqrt(uu * ww), -1.0, 1.0);
    const double angle = std::asin(sine);
    if (!std::isfinite(angle))
      return;
    change([&](int which) { m_layer->rotatePlacement(-angle, which); });
  }

  void releaseAt(const QPointF &, const ToolMouseEvent &) override
  {
    pushUndo(new UndoModifyLayer(m_layer.getPointer(), m_sketch.getPointer(), m_before, m_which, m_both));
  }

private:
  QPointF m_lastPoint;
  QPointF m_pivot;
};

class MoveCurveDragTool final : public EditDragTool
{
public:
  MoveCurveDragTool(Layer *layer, Sketch *sketch)
      : m_layer(layer), m_sketch(sketch), m_savedControlPoint(layer->curveControlPoint),
        m_savedLinear(layer->hasLinearPath)
  {
  }

  void pressAt(const QPointF &point, const ToolMouseEvent &) override { m_point = point; }

  void dragTo(const QPointF &point, const ToolMouseEvent &) override
  {
    m_point = point;
    m_layer->curveControlPoint = controlPointThrough(m_layer.getPointer(), point);
    m_layer->hasLinearPath = m_layer->isControlPointOnPath();
  }

  void releaseAt(const QPointF &, const ToolMouseEvent &) override
  {
    m_layer->curveControlPoint = m_savedControlPoint;
    m_layer->hasLinearPath = m_savedLinear;
    pushUndo(new UndoMoveCurveLayer(m_layer.getPointer(), m_sketch.getPointer(), m_point));
  }

private:
  TSmartPointerT<Layer> m_layer;
  TSmartPointerT<Sketch> m_sketch;
  QPointF m_point;
  QPointF m_savedControlPoint;
  bool m_savedLinear;
};

// The sketch of the current panel, null without one.
Sketch *currentPanelSketch()
{
  const Halvern::Panel *panel = TApp::instance()->getPanelHandle()->getPanel();
  return panel ? panel->getSketch() : nullptr;
}
} // namespace

EditTool::EditTool() : BasicTool("EditTool", ToolKind::Edit) {}

EditTool::~EditTool() = default;

Layer *EditTool::layer() const
{
  return m_layerSketch && m_layerSketch->getLayerIndex(m_layer) >= 0 ? m_layer : nullptr;
}

void EditTool::setLayer(Sketch *sketch, Layer *layer)
{
  m_layerSketch = sketch;
  m_layer = layer;
}

bool EditTool::showsCurrentPanel() const
{
  Sketch *sketch = currentPanelSketch();
  return getViewer() && sketch && getViewer()->getSketch() == sketch;
}

QSizeF EditTool::handleSize() const
{
  const Layer *edited = layer();
  if (!getViewer() || !edited)
    return QSizeF(editHandlePixels, editHandlePixels);
  const QSizeF lengths = screenAxisLengths(edited->getCurrentMatrix() * getViewer()->getViewMatrix());
  return QSizeF(editHandlePixels / lengths.width(), editHandlePixels / lengths.height());
}

void EditTool::enterViewer()
{
  Sketch *sketch = getViewer() ? getViewer()->getSketch() : nullptr;
  if (!sketch)
    return;
  setLayer(sketch, sketch->getCurrentLayer());
  Layer *edited = layer();
  if (!edited || edited->isBackground)
    return;
  edited->cropToBBox();
  m_bboxRect = QRectF(edited->bbox);
}

void EditTool::deactivateTool()
{
  setLayer(nullptr, nullptr);
  invalidate();
}

void EditTool::refreshCursor()
{
  if (TTool::Viewer *viewer = getViewer())
    viewer->setToolCursor(ToolCursor::getCursor(cursorId()));
}

int EditTool::handleAt(const QPointF &point) const
{
  const Layer *edited = layer();
  if (!getViewer() || !edited)
    return NoEditHandle;
  const QSizeF h = handleSize();
  const double hx = h.width();
  const double hy = h.height();

  // The motion path first: it may cross the frame and its handles.
  const Placement &start = edited->startPlacement;
  const Placement &end = edited->endPlacement;
  const QPointF s = start.getMatrix().map(QPointF(start.centerX, start.centerY));
  const QPointF e = end.getMatrix().map(QPointF(end.centerX, end.centerY));
  if (edited->hasLinearPath) {
    const QPolygonF band({QPointF(s.x(), s.y() - hy), QPointF(e.x(), e.y() - hy), QPointF(e.x(), e.y() + hy),
                          QPointF(s.x(), s.y() + hy)});
    if (band.containsPoint(point, Qt::OddEvenFill))
      return EditPathHandle;
  } else {
    QPainterPath path(s);
    path.quadTo(edited->curveControlPoint, e);
    if (path.contains(point))
      return EditPathHandle;
  }

  const QPointF p = edited->getCurrentMatrix().inverted().map(point);
  const double x = m_bboxRect.x();
  const double y = m_bboxRect.y();
  const double w = m_bboxRect.width();
  const double hgt = m_bboxRect.height();
  // Each corner's square lies inside the frame; its band reaches one square outside and two inside.
  const QRectF corners[] = {QRectF(x, y + hgt - hy, hx, hy), QRectF(x, y, hx, hy), QRectF(x + w - hx, y, hx, hy),
                            QRectF(x + w - hx, y + hgt - hy, hx, hy)};
  for (int i = 0; i < 4; ++i)
    if (corners[i].adjusted(-hx, -hy, hx, hy).normalized().contains(p))
      return EditBottomLeftHandle + i;
  if (QRectF(x + w - hx, y + hgt / 2 - hy, 2 * hx, 2 * hy).normalized().contains(p))
    return EditRotateHandle;
  if (m_bboxRect.normalized().contains(p))
    return EditMoveHandle;
  return NoEditHandle;
}

void EditTool::pressAt(const QPointF &point, const ToolMouseEvent &event)
{
  if (!showsCurrentPanel())
    return;
  Sketch *sketch = getViewer()->getSketch();
  Layer *layer = sketch->getCurrentLayer();
  if (!layer || layer->hidden || layer->locked || layer->isBackground)
    return;
  // The frame is taken afresh: the layer may have been cropped or changed since the pointer came in.
  enterViewer();
  selectEditedLayer(sketch, layer);
  switch (handleAt(point)) {
  case EditMoveHandle:
    m_dragTool = std::make_unique<MoveDragTool>(layer, sketch);
    break;
  case EditBottomLeftHandle:
  case EditTopLeftHandle:
  case EditTopRightHandle:
  case EditBottomRightHandle:
    m_dragTool = std::make_unique<ScaleDragTool>(layer, sketch);
    break;
  case EditRotateHandle:
    m_dragTool = std::make_unique<RotateDragTool>(layer, sketch);
    break;
  case EditPathHandle:
    m_dragTool = std::make_unique<MoveCurveDragTool>(layer, sketch);
    break;
  default:
    m_dragTool.reset();
    return;
  }
  m_dragTool->pressAt(point, event);
  getViewer()->invalidate();
}

void EditTool::dragTo(const QPointF &point, const ToolMouseEvent &event)
{
  if (!m_dragTool || !showsCurrentPanel())
    return;
  m_dragTool->dragTo(point, event);
  getViewer()->invalidate();
}

void EditTool::releaseAt(const QPointF &point, const ToolMouseEvent &event)
{
  if (!m_dragTool)
    return;
  // The gesture holds its layer: it is recorded even when the viewer shows another sketch by now, so that no
  // live change is left without its undo step.
  std::unique_ptr<EditDragTool> gesture = std::move(m_dragTool);
  gesture->releaseAt(point, event);
}

void EditTool::hoverAt(const QPointF &point, const ToolMouseEvent &event)
{
  Q_UNUSED(event);
  const int handle = handleAt(point);
  if (handle == m_hoveredHandle)
    return;
  m_hoveredHandle = handle;
  invalidate();
}

void EditTool::drawOverlay(QPainter *painter)
{
  const Layer *edited = layer();
  if (!getViewer() || !edited || edited->isBackground || !showsCurrentPanel() || !(m_bboxRect.width() > 0) ||
      !(m_bboxRect.height() > 0))
    return;
  const QSizeF h = handleSize();
  const double hx = h.width();
  const double hy = h.height();
  const double x = m_bboxRect.x();
  const double y = m_bboxRect.y();
  const double w = m_bboxRect.width();
  const double hgt = m_bboxRect.height();

  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  QPen pen(Qt::blue);
  pen.setCosmetic(true);
  pen.setWidth(0);
  painter->setPen(pen);
  painter->setTransform(edited->getCurrentMatrix(), true);
  painter->setBrush(Qt::NoBrush);
  painter->drawRect(m_bboxRect);
  painter->setBrush(QBrush(Qt::white));
  painter->drawRect(QRectF(x, y, hx, hy));
  painter->drawRect(QRectF(x + w - hx, y, hx, hy));
  painter->drawRect(QRectF(x + w - hx, y + hgt - hy, hx, hy));
  painter->drawRect(QRectF(x, y + hgt - hy, hx, hy));
  painter->drawChord(QRectF(x + w - 0.8 * hx, y + hgt / 2 - 0.8 * hy, 1.6 * hx, 1.6 * hy), 90 * 16, 180 * 16);
  painter->setBrush(Qt::NoBrush);
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->restore();
}

bool EditTool::propertyEdited(const QString &propertyName)
{
  Sketch *sketch = currentPanelSketch();
  Layer *layer = sketch ? sketch->getCurrentLayer() : nullptr;
  if (!layer)
    return false;
  setLayer(sketch, layer);
  if (layer->isBackground)
    return false;
  if (propertyName == QLatin1String("start"))
    layer->currentMatrixPos = StartMatrix;
  else if (propertyName == QLatin1String("end"))
    layer->currentMatrixPos = EndMatrix;
  sketch->notifySketchModified();
  return true;
}

int EditTool::cursorId() const
{
  switch (m_hoveredHandle) {
  case EditMoveHandle:
    return ToolCursorId::Move;
  case EditBottomLeftHandle:
  case EditTopRightHandle:
    return ToolCursorId::Scale;
  case EditTopLeftHandle:
  case EditBottomRightHandle:
    return ToolCursorId::RotateScale;
  case EditRotateHandle:
    return ToolCursorId::Rotate;
  case EditPathHandle:
    return ToolCursorId::SelectionDistort;
  default:
    return ToolCursorId::Brush;
  }
}
