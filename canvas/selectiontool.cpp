/*
 * Lets the user outline part of a layer as a rectangle, a freehand loop or a polyline, then move,
 * turn, scale or re-centre it through handles. A press picks either drawing or a handle, drags
 * apply small steps to the selection, and the release adds the outline or pushes one undo step for
 * the whole drag. Three coordinate systems are in play: the tool's points, the layer's, where
 * outlines are gathered, and the selection's local ones, where its bounds, centre and handles lie.
 * The press must come first, since it sets the sketch, layer, start point and start transform that
 * the later steps rely on.
 */
#include "selectiontool.h"

#include "apphandles.h"
#include "layer.h"
#include "panel.h"
#include "sketch.h"
#include "tapp.h"
#include "toolcursor.h"
#include "undo.h"
#include "undoexecution.h"

#include <QPainter>
#include <QUndoCommand>

#include <algorithm>
#include <cmath>

namespace
{
// Side of a handle on the screen; handleSize turns it into local units, so handles look the same
// at every zoom.
const double handlePixels = 6.0;
// How far the repainted area reaches around a changed rectangle, in widget pixels.
const int repaintMargin = 12;
// Within this Manhattan distance of the selection's middle a dragged centre snaps to it.
const int centreSnap = 10;

// The casts cut towards zero, so 7.9 becomes 7 and -0.5 becomes 0. Pointer positions pass through
// here before they are mapped, which puts them on whole pixels.
QPoint truncated(const QPointF &point)
{
  return QPoint(int(point.x()), int(point.y()));
}

// Halves go away from zero: 3.5 becomes 4 and -3.5 becomes -4.
QPoint rounded(const QPointF &point)
{
  return QPoint(int(std::lround(point.x())), int(std::lround(point.y())));
}

// How long a unit of the matrix's axes is on the screen; 1 for an axis that is (nearly) squeezed away.
QSizeF axisLengths(const QTransform &m)
{
  // QTransform works on row vectors, so (m11, m12) is where the unit x step lands and its length
  // is the scale along x; (m21, m22) does the same for y.
  double sx = std::sqrt(m.m11() * m.m11() + m.m12() * m.m12());
  double sy = std::sqrt(m.m21() * m.m21() + m.m22() * m.m22());
  // The comparison is negated so that a NaN, which fails every comparison, falls back to 1 as
  // well. handleSize divides by these lengths, so none may be 0.
  if (!(sx > 1e-6) || !std::isfinite(sx))
    sx = 1.0;
  if (!(sy > 1e-6) || !std::isfinite(sy))
    sy = 1.0;
  return QSizeF(sx, sy);
}

// The rectangle spanned by two points, whatever their order (inclusive corners).
QRect spanned(const QPoint &a, const QPoint &b)
{
  // With inclusive corners two equal points span a rectangle of 1 by 1, not an empty one;
  // releaseAt counts on this to tell a click from a drag.
  return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
               QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

void notifySketch(const PixmapSelection *selection)
{
  if (Sketch *sketch = selection->getSketch())
    sketch->notifySketchModified();
}

// A transform or centre given to the selection by a drag, set again by undo and redo.
template <class Value>
class UndoSelectionValue final : public QUndoCommand
{
public:
  using Setter = void (*)(PixmapSelection *, const Value &);

  // Both ends are stored as full values, not as a difference, so applying one that is already in
  // place leaves the same value.
  UndoSelectionValue(PixmapSelection *selection, const Value &before, const Value &after, Setter set,
                     const QString &text)
      : QUndoCommand(text), m_selection(selection), m_before(before), m_after(after), m_set(set)
  {
  }

  void undo() override { apply(m_before); }
  void redo() override { apply(m_after); }

private:
  void apply(const Value &value)
  {
    m_set(m_selection, value);
    notifySketch(m_selection);
  }

  // Not owned: the selection has to outlive each command that points to it.
  PixmapSelection *m_selection;
  Value m_before;
  Value m_after;
  Setter m_set;
};

QUndoCommand *undoTransformation(PixmapSelection *selection, const QTransform &before, const QTransform &after)
{
  // The lambda captures nothing, which is what allows it to convert to the plain function pointer
  // that Setter is.
  return new UndoSelectionValue<QTransform>(
      selection, before, after, [](PixmapSelection *s, const QTransform &t) { s->setTransform(t); },
      QObject::tr("Transform"));
}

QUndoCommand *undoSetSelectionCenter(PixmapSelection *selection, const QPointF &before, const QPointF &after)
{
  return new UndoSelectionValue<QPointF>(
      selection, before, after, [](PixmapSelection *s, const QPointF &c) { s->setCentre(c); },
      QObject::tr("Move Selection Center"));
}

// The outline starts at (0, 0) in local coordinates; where the picture sits in the layer is left
// to the selection's transform.
QList<QPainterPath> rectanglePaths(const QSize &size)
{
  QPainterPath path;
  path.addRect(QRectF(QPointF(0, 0), QSizeF(size)));
  return {path};
}

// A picture made to float over the current layer of a sketch, at a position.
class UndoSetFloatingSelection final : public QUndoCommand
{
public:
  UndoSetFloatingSelection(PixmapSelection *selection, Sketch *sketch, const QImage &pixmap, const QPoint &position)
      : QUndoCommand(QObject::tr("Set Floating Selection")), m_selection(selection), m_sketch(sketch), m_pixmap(pixmap),
        m_position(position)
  {
    // What floats now is recorded at construction because redo lands those pixels and clears the
    // selection, after which they could no longer be asked for. A null m_previousPixmap afterwards
    // means that nothing was floating.
    if (!selection->isEmpty() && selection->isFloating()) {
      m_previousSketch = selection->getSketch();
      m_previousPixmap = selection->getFloatingPixmap();
    }
  }

  // Pixels still floating must land before selectNone drops them, and the selection is emptied
  // before the new sketch, layer, outline and picture go in.
  void redo() override
  {
    if (!m_selection->isEmpty() && m_selection->isFloating())
      m_selection->confirmFloating();
    m_selection->selectNone(false);
    m_selection->setSketch(m_sketch);
    m_selection->setLayer(m_sketch ? m_sketch->getCurrentLayer() : nullptr);
    m_selection->setPaths(rectanglePaths(m_pixmap.size()));
    m_selection->setFloatingPixmap(m_pixmap);
    m_selection->setTransform(QTransform::fromTranslate(m_position.x(), m_position.y()));
    // The division is in whole numbers, so the centre falls on a pixel: a width of 100 gives 99 /
    // 2 = 49. The drag of the centre finds the middle of the bounds in the same way.
    m_selection->setCentre(QPointF((m_pixmap.width() - 1) / 2, (m_pixmap.height() - 1) / 2));
    notify();
  }

  // The pasted picture is dropped without being confirmed. An earlier floating picture is then set
  // again with an outline of its own size.
  void undo() override
  {
    m_selection->selectNone(false);
    if (!m_previousPixmap.isNull()) {
      m_selection->setSketch(m_previousSketch);
      m_selection->setLayer(m_previousSketch ? m_previousSketch->getCurrentLayer() : nullptr);
      m_selection->setPaths(rectanglePaths(m_previousPixmap.size()));
      m_selection->setFloatingPixmap(m_previousPixmap);
    }
    notify();
  }

private:
  void notify()
  {
    if (m_sketch && m_sketch->isXSheetSketch())
      m_sketch->notifySketchModified();
  }

  PixmapSelection *m_selection;
  // A QPointer turns null once the sketch is destroyed, so a command that stays on the stack
  // longer can test for it before asking for a layer.
  QPointer<Sketch> m_sketch;
  QImage m_pixmap;
  QPoint m_position;
  QPointer<Sketch> m_previousSketch;
  QImage m_previousPixmap;
};

// The sketch a press works on: the viewer's, unless it is its panel's sketch note.
Sketch *workSketch(const TTool::Viewer *viewer)
{
  // Null stands for no viewer, no sketch or a panel's note alike, and pressAt then leaves the
  // selection as it is.
  Sketch *sketch = viewer ? viewer->getSketch() : nullptr;
  if (!sketch)
    return nullptr;
  const Halvern::Panel *panel = sketch->getPanel();
  if (panel && panel->getSketchNote() == sketch)
    return nullptr;
  return sketch;
}
} // namespace

Layer *SelectionTool::layer() const
{
  // The layer remembered at the press may have left the sketch since, so it is looked up on each
  // call and given out only while the sketch still lists it.
  return m_sketch && m_sketch->getLayerIndex(m_layer) >= 0 ? m_layer : nullptr;
}

bool SelectionTool::usableLayer() const
{
  return layer() && !layer()->hidden && !layer()->locked;
}

// Identity when there is no layer or the sketch is an xsheet one; callers can therefore invert and
// multiply the result without a check of their own.
QTransform SelectionTool::layerMatrix() const
{
  if (!layer() || (m_sketch && m_sketch->isXSheetSketch()))
    return QTransform();
  return layer()->getCurrentMatrix();
}

QPoint SelectionTool::toLayerPoint(const QPointF &point) const
{
  if (!layer())
    return QPoint(0, 0);
  // The point is cut to a whole pixel before the mapping and rounded after it. With a layer scaled
  // by 2, x = 7.9 becomes 7, then 3.5, then 4.
  return rounded(layerMatrix().inverted().map(QPointF(truncated(point))));
}

QPoint SelectionTool::toLocalPoint(const QPointF &point) const
{
  // The left factor of a Qt product acts first: the layer's matrix is undone, then the selection's
  // transform. The result can be compared directly with the bounding rectangle, centre and handle
  // rectangles.
  const QTransform toLocal = layerMatrix().inverted() * m_selection.getTransform().inverted();
  return rounded(toLocal.map(QPointF(truncated(point))));
}

QSizeF SelectionTool::handleSize() const
{
  const QTransform view = getViewer() ? getViewer()->getViewMatrix() : QTransform();
  // The product is the whole way from local units to the screen. A selection scaled by 2 under a
  // view zoom of 1.5 has an axis length of 3, so a handle is 6 / 3 = 2 local units wide.
  const QSizeF lengths = axisLengths(m_selection.getTransform() * layerMatrix() * view);
  return QSizeF(handlePixels / lengths.width(), handlePixels / lengths.height());
}

SelectionTool::SelectionTool(const AppHandles &handles)
    : BasicTool("SelectionTool", ToolKind::Selection),
      m_selection(handles.selection, handles.panel, handles.page, [] { return TApp::instance()->isMainWindowActive(); })
{
}

// Rebuilt before each use, as the handles' local size depends on the view zoom and the selection's
// transform, which can change between calls. An empty selection leaves the map empty.
void SelectionTool::updateHandles()
{
  m_handleRects.clear();
  if (m_selection.isEmpty())
    return;
  const QSizeF h = handleSize();
  const double hx = h.width();
  const double hy = h.height();
  const QRectF r(m_selection.getBoundingRect());
  const double x = r.x(), y = r.y(), w = r.width(), hgt = r.height();
  auto centred = [&](double cx, double cy) { return QRectF(cx - hx / 2, cy - hy / 2, hx, hy); };
  // Corner handles lie inside the bounds while side handles straddle the edge. For x = 0, a width
  // of 100 and 6-unit handles, a right corner covers 94 to 100 and the right side handle 97 to
  // 103.
  m_handleRects[BottomLeftTransformHandle] = QRectF(x, y + hgt - hy, hx, hy);
  m_handleRects[TopLeftTransformHandle] = QRectF(x, y, hx, hy);
  m_handleRects[TopRightTransformHandle] = QRectF(x + w - hx, y, hx, hy);
  m_handleRects[BottomRightTransformHandle] = QRectF(x + w - hx, y + hgt - hy, hx, hy);
  m_handleRects[LeftTransformHandle] = centred(int(x), int(y + hgt / 2));
  m_handleRects[RightTransformHandle] = centred(int(x + w), int(y + hgt / 2));
  m_handleRects[TopTransformHandle] = centred(int(x + w / 2), int(y));
  m_handleRects[BottomTransformHandle] = centred(int(x + w / 2), int(y + hgt));
  const QPointF centre = m_selection.getCentre();
  m_handleRects[CentreTransformHandle] = centred(centre.x(), centre.y());
}

// Tests run from the most specific to the widest: handles, then the ring for rotation, then the
// inside for a move. Handles must come first because the corner ones lie within the area that
// would otherwise mean a move.
int SelectionTool::handleAt(const QPointF &point)
{
  if (!getViewer() || m_selection.isEmpty() || !layer())
    return NoTransformHandle;
  updateHandles();
  const QSizeF h = handleSize();
  const double hx = h.width();
  const double hy = h.height();
  const QPointF p(toLocalPoint(point));
  // Each handle answers one handle size beyond its edges, so a 6-pixel square catches the pointer
  // over 18 pixels.
  for (auto it = m_handleRects.cbegin(); it != m_handleRects.cend(); ++it)
    if (it.value().adjusted(-hx, -hy, hx, hy).contains(p))
      return it.key();
  // Rotation starts in a ring from 2 to 5 handle sizes outside the bounds, about 12 to 30 screen
  // pixels. The gap nearer in, and everything farther out, counts as no handle, and a press there
  // drops the selection.
  const QRectF r(m_selection.getBoundingRect());
  if (r.adjusted(-5 * hx, -5 * hy, 5 * hx, 5 * hy).contains(p) &&
      !r.adjusted(-2 * hx, -2 * hy, 2 * hx, 2 * hy).contains(p))
    return RotateTransformHandle;
  return r.contains(p) ? MoveTransformHandle : NoTransformHandle;
}

// Takes the old and new areas in layer coordinates and repaints both, so that nothing of the old
// position stays on the screen. An invalid old rectangle is left out of the union.
void SelectionTool::invalidateLayerRects(const QRectF &before, const QRectF &after)
{
  TTool::Viewer *viewer = getViewer();
  if (!viewer)
    return;
  const QRectF united = before.isValid() ? before.united(after) : after;
  QTransform toViewer = layerMatrix();
  // For an xsheet sketch the layer matrix is the identity and the view matrix is left out, so the
  // rectangles go to the viewer as they are.
  if (!(m_sketch && m_sketch->isXSheetSketch()))
    toViewer *= viewer->getViewMatrix();
  // The margin takes in what is drawn past the rectangle itself, such as the outer half of a side
  // handle.
  viewer->invalidateRect(
      toViewer.mapRect(united).toAlignedRect().adjusted(-repaintMargin, -repaintMargin, repaintMargin, repaintMargin));
}

// Ends the outline being drawn but leaves the selection already made alone. Callers that still
// need the path copy it first.
void SelectionTool::discardPath()
{
  m_path = QPainterPath();
  m_committedPath = QPainterPath();
  m_rubberBand = QRect();
  m_drawing = false;
}

void SelectionTool::pressAt(const QPointF &point, const ToolMouseEvent &event)
{
  TTool::Viewer *viewer = getViewer();
  Sketch *sketch = workSketch(viewer);
  if (!sketch)
    return;
  m_sketch = sketch;
  m_layer = sketch->getCurrentLayer();
  if (!usableLayer())
    return;
  // The press goes on only with a visible, unlocked layer. The centre is kept from here on as the
  // start value for a centre drag and its undo step.
  m_selection.makeCurrent();
  m_pressCenter = m_selection.getCentre();
  // Pixels floating over another drawing go home first.
  Sketch *home = m_selection.currentSketch();
  if (m_selection.getSketch() && m_selection.getSketch() != home && !m_selection.isEmpty() &&
      m_selection.isFloating()) {
    // Confirming has to come before selectNone, while the selection still holds the pixels to be
    // landed.
    m_selection.confirmFloating();
    m_selection.selectNone(false);
  }
  m_pressPoint = m_lastPoint = point;
  m_pressLocal = toLocalPoint(point);
  // The handle is that under the press, whether or not a hover came first.
  m_hoveredHandle = handleAt(point);

  // A path of one corner only holds a move: counted by its elements, it is under way all the same.
  const bool polylineUnderWay = m_committedPath.elementCount() > 0 && m_mode == PolylineSelection;
  // A new outline begins when nothing is selected, when ctrl adds to the selection, or when a
  // polyline waits for its next corner; otherwise the press acts on the selection that exists.
  if (m_selection.isEmpty() || event.ctrl || polylineUnderWay) {
    if (m_selection.isFloating())
      return;
    m_drawing = true;
    const QPoint p = toLayerPoint(point);
    // The second corner lies one before the first, which makes the rectangle 0 wide and high and
    // so invalid. drawOverlay therefore shows no rubber band until a drag has spanned one.
    m_rubberBand = QRect(p, p - QPoint(1, 1));
    if (m_mode != RectangularSelection) {
      if (m_committedPath.elementCount() == 0)
        m_committedPath = QPainterPath(p);
      // The polyline's preview segment gives way to the new corner.
      m_path = m_committedPath;
      m_path.lineTo(p);
      // The committed path holds only clicked corners. hoverAt starts again from it at each move,
      // so preview segments never pile up.
      m_committedPath = m_path;
    }
    return;
  }
  if (m_hoveredHandle == NoTransformHandle) {
    // A press outside the selection only drops it; floating pixels land where they are.
    if (m_selection.isFloating()) {
      m_selection.confirmFloating();
      m_selection.selectNone(false);
      viewer->invalidate();
    } else {
      m_selection.selectNone(false);
    }
    return;
  }
  m_drawing = false;
  // Moving the centre changes no pixels, so they are not lifted from the layer for it.
  if (!m_selection.isFloating() && m_hoveredHandle != CentreTransformHandle)
    m_selection.makeFloating();
  // Read after makeFloating, so that undo returns to the transform the floating pixels had when
  // the drag began.
  m_pressTransform = m_selection.getTransform();
}

// Either extends the outline or applies one step to the selection, with the old and new areas
// gathered in layer coordinates for the repaint. Transform steps build on the current transform,
// not on the one at the press.
void SelectionTool::dragTo(const QPointF &point, const ToolMouseEvent &event)
{
  if (!getViewer() || !m_sketch)
    return;
  QRectF before;
  QRectF after;
  if (m_drawing) {
    if (m_mode == RectangularSelection) {
      before = QRectF(m_rubberBand);
      // Spanned anew from the press point each time, so the band can shrink or flip to the other
      // side of the press.
      m_rubberBand = spanned(toLayerPoint(m_pressPoint), toLayerPoint(point));
      after = QRectF(m_rubberBand);
    } else if (m_mode == FreehandSelection) {
      before = m_path.boundingRect();
      m_path.lineTo(toLayerPoint(point));
      after = m_path.boundingRect();
    } else {
      // Dragging adds no corner to a polyline; corners come from presses alone.
      after = m_path.boundingRect();
    }
  } else {
    if (m_selection.isEmpty())
      return;
    const QRectF bounds(m_selection.getBoundingRect());
    before = m_selection.getTransform().mapRect(bounds);
    // If the layer of the press has gone from the sketch, the drag carries on with the viewer's
    // current one, provided that is visible and unlocked.
    if (!layer()) {
      m_sketch = getViewer()->getSketch();
      m_layer = m_sketch ? m_sketch->getCurrentLayer() : nullptr;
    }
    if (!usableLayer())
      return;
    const QRect r = m_selection.getBoundingRect();
    switch (m_hoveredHandle) {
    case MoveTransformHandle: {
      // Each end is rounded before the subtraction and each step starts where the last one ended,
      // so the roundings cancel and a long drag does not drift.
      const QPoint delta = toLayerPoint(point) - toLayerPoint(m_lastPoint);
      m_selection.multiplyTransform(QTransform::fromTranslate(delta.x(), delta.y()));
      break;
    }
    case RotateTransformHandle: {
      const QTransform toLocal = layerMatrix().inverted() * m_selection.getTransform().inverted();
      const QPointF c = m_selection.getCentre();
      // u and w run from the centre to the previous and the present pointer position; the angle
      // between them is this step's turn.
      const QPointF u = QPointF(toLocalPoint(m_lastPoint)) - c;
      const QPointF w = QPointF(toLocalPoint(point)) - c;
      const double uu = QPointF::dotProduct(u, u);
      const double ww = QPointF::dotProduct(w, w);
      // A pointer on the centre gives no direction. The step is dropped without updating
      // m_lastPoint, so the next one measures from the same place.
      if (uu < 1e-8 || ww < 1e-8)
        return;
      // Rounding can carry the sine of a right angle just past 1, where the arc-sine has no value.
      const double sine = std::clamp((u.x() * w.y() - u.y() * w.x()) / std::sqrt(uu * ww), -1.0, 1.0);
      // The cross product over both lengths is the sine. For u = (10, 0) and w = (0, 10) it is 100
      // / 100 = 1, so theta is -90 degrees and the matrix below takes (1, 0) to (0, 1), following
      // the pointer.
      double theta = -std::asin(sine);
      // A mirrored axis makes local angles run the other way round. One negative diagonal entry
      // flips the sign; two cancel out, as after a half turn.
      if (toLocal.m11() < 0)
        theta = -theta;
      if (toLocal.m22() < 0)
        theta = -theta;
      if (!std::isfinite(theta))
        return;
      // The turn is made in layer coordinates, so the local centre is mapped there first. Moving
      // the pivot to the origin and back keeps it in place.
      const QPointF pivot = m_selection.getTransform().map(c);
      const QTransform turn(std::cos(theta), -std::sin(theta), std::sin(theta), std::cos(theta), 0, 0);
      m_selection.multiplyTransform(QTransform::fromTranslate(-pivot.x(), -pivot.y()) * turn *
                                    QTransform::fromTranslate(pivot.x(), pivot.y()));
      break;
    }
    case CentreTransformHandle: {
      // Counted from the press and not from the last step; otherwise a centre that had snapped
      // would be pulled back at each small move and never get away.
      const QPointF candidate = m_pressCenter + QPointF(toLocalPoint(point) - toLocalPoint(m_pressPoint));
      // Whole-number division again: bounds from 0 to 99 have their middle at 49. An offset of (6,
      // 4) has distance 10 and snaps, while (6, 5) does not.
      const QPointF middle((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2);
      const QPointF offset = candidate - middle;
      const double distance = std::fabs(offset.x()) + std::fabs(offset.y());
      // Fetched before updateHandles replaces it, as the old place of the handle needs repainting
      // too. Only the handle moves, so this case repaints that alone and returns.
      const QRectF oldSquare = m_handleRects.value(CentreTransformHandle);
      m_selection.setCentre(distance > centreSnap ? candidate : middle);
      updateHandles();
      before = m_selection.getTransform().mapRect(oldSquare);
      after = m_selection.getTransform().mapRect(m_handleRects.value(CentreTransformHandle));
      m_lastPoint = point;
      invalidateLayerRects(before, after);
      return;
    }
    case BottomLeftTransformHandle:
      // Each corner is scaled about the opposite one, which stays where it is.
      scaleSelection(toLocalPoint(point), QPointF(r.right(), r.top()), true, true, event.shift, event.alt);
      break;
    case TopLeftTransformHandle:
      scaleSelection(toLocalPoint(point), QPointF(r.right(), r.bottom()), true, true, event.shift, event.alt);
      break;
    case TopRightTransformHandle:
      scaleSelection(toLocalPoint(point), QPointF(r.left(), r.bottom()), true, true, event.shift, event.alt);
      break;
    case BottomRightTransformHandle:
      scaleSelection(toLocalPoint(point), QPointF(r.left(), r.top()), true, true, event.shift, event.alt);
      break;
    case LeftTransformHandle:
      // The 0 has no effect: with scaleY off the height factor is 1, and the two translations
      // around the anchor cancel in y.
      scaleSelection(toLocalPoint(point), QPointF(r.right(), 0), true, false, false, event.alt);
      break;
    case RightTransformHandle:
      scaleSelection(toLocalPoint(point), QPointF(r.left(), 0), true, false, false, event.alt);
      break;
    case TopTransformHandle:
      scaleSelection(toLocalPoint(point), QPointF(0, r.bottom()), false, true, false, event.alt);
      break;
    case BottomTransformHandle:
      scaleSelection(toLocalPoint(point), QPointF(0, r.top()), false, true, false, event.alt);
      break;
    default:
      break;
    }
    // The local bounds are the same before and after the step; only the transform moves them.
    after = m_selection.getTransform().mapRect(bounds);
  }
  m_lastPoint = point;
  invalidateLayerRects(before, after);
}

// The point comes in through the inverse of the current transform, so the factor is what is still
// needed to bring the grabbed spot under the pointer. With the anchor at 0 and a press at 100, a
// pointer at 150 gives 1.5; the next step at the same place reads 100 again and gives 1.
void SelectionTool::scaleSelection(const QPoint &point, const QPointF &fixedPoint, bool scaleX, bool scaleY,
                                   bool keepAspect, bool aboutCentre)
{
  const QPointF anchor = aboutCentre ? QPointF(rounded(m_selection.getCentre())) : fixedPoint;
  const double dx = m_pressLocal.x() - anchor.x();
  const double dy = m_pressLocal.y() - anchor.y();
  // A press level with the anchor leaves no distance to divide by, so that axis keeps its size.
  const double fx = scaleX && dx != 0.0 ? (point.x() - anchor.x()) / dx : 1.0;
  double fy = scaleY && dy != 0.0 ? (point.y() - anchor.y()) / dy : 1.0;
  const QTransform current = m_selection.getTransform();
  if (keepAspect && scaleX && scaleY) {
    // The factors are taken on the transform of this step; the height follows so that the selection gets back
    // the width-to-height ratio it had at the press.
    const QRect bounds = m_selection.getBoundingRect();
    const QRect atPress = m_pressTransform.mapRect(bounds);
    const QRect now = current.mapRect(bounds);
    // For 100 by 50 at the press and 200 by 50 now, rw is 0.5 and rh is 1. With fx = 1 this gives
    // fy = 2, and 200 by 100 has the first ratio again.
    const double rw = double(atPress.width()) / now.width();
    const double rh = double(atPress.height()) / now.height();
    fy = rw == rh ? fx : fx * rh / rw;
  }
  // The scaling stands left of the current transform and so acts first, along the selection's own
  // axes even when it is turned.
  const QTransform next = QTransform::fromTranslate(-anchor.x(), -anchor.y()) * QTransform::fromScale(fx, fy) *
                          QTransform::fromTranslate(anchor.x(), anchor.y()) * current;
  // A factor of 0 (the pointer on the anchor's line) would squeeze the pixels away: the step is dropped.
  if (!m_selection.setTransform(next))
    return;
  if (aboutCentre) {
    // Earlier steps of the same drag may have scaled about the opposite side and carried the
    // centre off. This shift brings it back to where it was at the press, for instance from 100 to
    // 50.
    const QPointF back = m_pressTransform.map(anchor) - next.map(anchor);
    m_selection.setTransform(next * QTransform::fromTranslate(back.x(), back.y()));
  }
}

void SelectionTool::releaseAt(const QPointF &point, const ToolMouseEvent &event)
{
  Q_UNUSED(event);
  if (!getViewer())
    return;
  if (m_drawing) {
    if (m_mode == RectangularSelection) {
      // Computed from the release point itself, since the last drag may have stopped short of it.
      const QRect r = spanned(toLayerPoint(m_pressPoint), toLayerPoint(point));
      m_rubberBand = QRect();
      m_drawing = false;
      // A plain click spans 1 by 1 and selects nothing; a strip one pixel high passes if it is at
      // least two wide.
      if (r.width() > 1 || r.height() > 1) {
        QPainterPath path;
        path.addRect(QRectF(r));
        m_selection.addPath(path);
        m_selection.makeCurrent();
      }
    } else if (m_mode == FreehandSelection) {
      m_path.lineTo(toLayerPoint(point));
      m_path.lineTo(toLayerPoint(m_pressPoint));
      // Copied because discardPath, which also ends the drawing, clears m_path.
      const QPainterPath path = m_path;
      discardPath();
      // An outline without an area selects nothing.
      const QRectF bounds = path.boundingRect();
      if (bounds.width() > 0 && bounds.height() > 0)
        m_selection.addPath(path);
    }
    // For a polyline the release changes nothing: m_drawing stays true, so hoverAt goes on showing
    // the next segment until a double click closes the shape.
    return;
  }
  // One step covers the whole drag, from the values kept at the press to those now in place. The
  // centre has a step of its own, as dragging it leaves the transform alone.
  if (m_selection.isFloating() && m_hoveredHandle != NoTransformHandle && m_hoveredHandle != CentreTransformHandle)
    pushUndo(undoTransformation(&m_selection, m_pressTransform, m_selection.getTransform()));
  else if (m_hoveredHandle == CentreTransformHandle && !m_selection.isEmpty())
    pushUndo(undoSetSelectionCenter(&m_selection, m_pressCenter, m_selection.getCentre()));
}

void SelectionTool::doubleClickAt(const QPointF &point, const ToolMouseEvent &event)
{
  Q_UNUSED(point);
  Q_UNUSED(event);
  if (m_mode != PolylineSelection || m_committedPath.elementCount() == 0)
    return;
  // Taken from the committed corners, which leaves out the preview segment; closing the subpath
  // joins the last corner to the first. Corners all on one horizontal or vertical line have no
  // area and select nothing.
  QPainterPath path = m_committedPath;
  path.closeSubpath();
  discardPath();
  const QRectF bounds = path.boundingRect();
  if (bounds.width() > 0 && bounds.height() > 0)
    m_selection.addPath(path);
  invalidate();
}

void SelectionTool::hoverAt(const QPointF &point, const ToolMouseEvent &event)
{
  Q_UNUSED(event);
  // Also decides the cursor that cursorId reports.
  m_hoveredHandle = handleAt(point);
  if (m_mode != PolylineSelection || !m_drawing || m_committedPath.elementCount() == 0)
    return;
  const QRectF before = m_path.boundingRect();
  // The old preview's bounds are read first, so that its segment is wiped by the repaint.
  m_path = m_committedPath;
  m_path.lineTo(toLayerPoint(point));
  invalidateLayerRects(before, m_path.boundingRect());
}

void SelectionTool::drawOverlay(QPainter *painter)
{
  if (m_selection.isEmpty() && !m_rubberBand.isValid() && m_path.isEmpty())
    return;
  TTool::Viewer *viewer = getViewer();
  Sketch *sketch = viewer ? viewer->getSketch() : nullptr;
  if (!sketch || !sketch->getCurrentLayer())
    return;
  painter->save();
  const QTransform layerTransform =
      sketch->isXSheetSketch() ? QTransform() : sketch->getCurrentLayer()->getCurrentMatrix();
  // Combined with the painter's own transform rather than replacing it, so drawing can be done in
  // local coordinates.
  painter->setTransform(m_selection.getTransform() * layerTransform, true);
  painter->setRenderHint(QPainter::Antialiasing, true);
  const QRect bounds = m_selection.getBoundingRect();
  if (m_selection.isFloating())
    painter->drawImage(QRectF(bounds), m_selection.getFloatingPixmap());
  QPen dotted(Qt::black, 0, Qt::DotLine);
  // A cosmetic pen keeps its width on the screen however far the selection or the view is scaled.
  dotted.setCosmetic(true);
  painter->setPen(dotted);
  painter->setBrush(Qt::NoBrush);
  if (m_rubberBand.isValid())
    painter->drawRect(QRectF(m_rubberBand));
  if (!m_path.isEmpty())
    painter->drawPath(m_path);
  // A single path is marked by the bounding rectangle alone; from two on, each is outlined to show
  // which parts belong.
  if (m_selection.getPaths().size() >= 2)
    for (const QPainterPath &path : m_selection.getPaths())
      painter->drawPath(path);
  QPen solid(Qt::black, 0, Qt::SolidLine);
  solid.setCosmetic(true);
  painter->setPen(solid);
  if (bounds.isValid())
    painter->drawRect(QRectF(bounds));
  // The zoom may have changed since the last hover, so the sizes are worked out again. Without a
  // selection the map is empty and no handle is drawn.
  updateHandles();
  painter->setBrush(QBrush(Qt::white));
  for (auto it = m_handleRects.cbegin(); it != m_handleRects.cend(); ++it) {
    if (it.key() == CentreTransformHandle)
      painter->drawEllipse(it.value());
    else
      painter->drawRect(it.value());
  }
  painter->restore();
}

bool SelectionTool::propertyEdited(const QString &propertyName)
{
  // Any edited property drops an unfinished outline, so corners of one mode never carry over into
  // another. A name not listed below leaves the mode as it was.
  if (m_path.elementCount() > 0 || m_committedPath.elementCount() > 0) {
    discardPath();
    invalidate();
  }
  if (propertyName == QLatin1String("rectangular"))
    m_mode = RectangularSelection;
  else if (propertyName == QLatin1String("freehand"))
    m_mode = FreehandSelection;
  else if (propertyName == QLatin1String("polyline"))
    m_mode = PolylineSelection;
  return true;
}

// The handle found by the last hover or press decides first. Without one the viewer's current
// layer does, and a layer both locked and hidden shows the lock.
int SelectionTool::cursorId() const
{
  switch (m_hoveredHandle) {
  case MoveTransformHandle:
    return ToolCursorId::Move;
  case BottomLeftTransformHandle:
  case TopRightTransformHandle:
    return ToolCursorId::Scale;
  case TopLeftTransformHandle:
  case BottomRightTransformHandle:
    return ToolCursorId::RotateScale;
  case LeftTransformHandle:
  case RightTransformHandle:
    return ToolCursorId::ScaleHorizontal;
  case TopTransformHandle:
  case BottomTransformHandle:
    return ToolCursorId::ScaleVertical;
  case RotateTransformHandle:
    return ToolCursorId::Rotate;
  case CentreTransformHandle:
    return ToolCursorId::Select;
  default:
    break;
  }
  const Sketch *sketch = getViewer() ? getViewer()->getSketch() : nullptr;
  const Layer *layer = sketch ? sketch->getCurrentLayer() : nullptr;
  if (layer && layer->locked)
    return ToolCursorId::NoDrawLock;
  if (layer && layer->hidden)
    return ToolCursorId::NoDrawVisibility;
  return ToolCursorId::Select;
}

void SelectionTool::pasteFloatingPixmap(Sketch *sketch, const QImage &pixmap, const QPoint &position)
{
  if (!sketch || pixmap.isNull())
    return;
  m_mode = RectangularSelection;
  m_sketch = sketch;
  m_layer = sketch->getCurrentLayer();
  m_selection.makeCurrent();
  // The picture is not put into the selection here but by the command's redo, which also lands
  // whatever was floating before. The position is where the picture's top left corner goes.
  pushUndo(new UndoSetFloatingSelection(&m_selection, sketch, pixmap, position));
}

void SelectionTool::confirmSelection()
{
  discardPath();
  // Without floating pixels there is nothing to land, so the selection is dropped at once.
  if (!m_selection.isFloating()) {
    m_selection.selectNone(true);
    return;
  }
  // Confirming pushes a step, which must not happen inside the undo or redo that switched; an undo of the
  // selection's own steps empties it before it switches and sets it again afterwards, so it never gets here.
  UndoExecution::runWhenIdle([this] {
    // Asked again because the call may run later, when the selection may no longer be floating.
    if (m_selection.isFloating())
      m_selection.confirmFloating();
    m_selection.selectNone(true);
  });
}
