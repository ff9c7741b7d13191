/*
 * Turns mouse gestures on a panel's sketch into undoable changes to its arrows. pressAt decides
 * what the gesture is: selecting an object, dragging the selected arrow, deselecting, or drawing a
 * new arrow. dragTo and releaseAt then follow m_dragTool and m_creating as the press left them.
 * The drag tools change the arrow live and push one command at the release, while option edits
 * push theirs from propertyEdited. selectObject keeps the selection and m_currentArrow in step,
 * and m_hoverCode carries what is under the pointer to cursorId.
 */
#include "arrowtool.h"

#include "sketch.h"
#include "toolcursor.h"

#include <QLineF>
#include <QPainter>

#include <cmath>

namespace
{

// Closer than this the points of a press and a release are one point.
constexpr double samePointTolerance = 1e-12;
// An arrow is made only from a drag longer than this; the rubber band turns from red to blue past it.
constexpr double minimumArrowLength = 30.0;

// Each axis is compared on its own and the tolerance itself still counts as equal. It absorbs
// rounding only: (10, 5) and (10.001, 5) are different points.
bool samePoint(const QPointF &a, const QPointF &b)
{
  return std::abs(a.x() - b.x()) <= samePointTolerance && std::abs(a.y() - b.y()) <= samePointTolerance;
}

// Moves one handle of an arrow to a point, by the handle's code (ArrowHandle).
void setArrowHandle(Arrow *arrow, int handle, const QPointF &point)
{
  // The width and edge setters take a point as well, so a drag and an undo can both describe any
  // change by where the handle goes. An unknown code leaves the arrow as it is.
  switch (handle) {
  case ArrowStartHandle:
    arrow->setStart(point);
    break;
  case ArrowMidHandle:
    arrow->setMid(point);
    break;
  case ArrowEndHandle:
    arrow->setEnd(point);
    break;
  case ArrowStartWidthHandle:
    arrow->setStartWidthAt(point);
    break;
  case ArrowEndWidthHandle:
    arrow->setEndWidthAt(point);
    break;
  case ArrowEdgeHandle:
    arrow->setEdgeAt(point);
    break;
  default:
    break;
  }
}

// The point of a handle as Arrow::getHandleAt tests it.
QPointF arrowHandlePoint(const Arrow *arrow, int handle)
{
  // The result goes back through setArrowHandle on undo, so the two switches must pair the same
  // codes. The width and edge handles are represented by their left-hand points.
  switch (handle) {
  case ArrowStartHandle:
    return arrow->getStart();
  case ArrowMidHandle:
    return arrow->getMid();
  case ArrowEndHandle:
    return arrow->getEnd();
  case ArrowStartWidthHandle:
    return arrow->getStartLeft();
  case ArrowEndWidthHandle:
    return arrow->getEndLeft();
  case ArrowEdgeHandle:
    return arrow->getHeadLeft();
  default:
    return QPointF();
  }
}

using ArrowCommand = ItemCommand<Arrow>;

class UndoCreateArrow final : public UndoInsertObject
{
public:
  UndoCreateArrow(Arrow *arrow, int index, Sketch *sketch)
      : UndoInsertObject(arrow, index, sketch, QObject::tr("Arrow"))
  {
  }
};

class UndoMoveArrow final : public UndoTranslateObject
{
public:
  UndoMoveArrow(VectorObject *arrow, const QPointF &delta, Sketch *sketch)
      : UndoTranslateObject(arrow, delta, sketch, QObject::tr("Move Arrow"))
  {
  }
};

// The border and text edits notify the sketch too, so that the canvas and the thumbnails never keep the old
// picture after an undo or redo.
class UndoChangeBorderSize final : public ArrowCommand
{
public:
  UndoChangeBorderSize(Arrow *arrow, Sketch *sketch, int oldBorder, int newBorder)
      : ArrowCommand(arrow, sketch, QObject::tr("Edit Arrow Border")), m_old(oldBorder), m_new(newBorder)
  {
  }

  void redo() override { apply(m_new); }
  void undo() override { apply(m_old); }

private:
  void apply(int border)
  {
    // With no object left, undo and redo do nothing and send no notification.
    if (!m_object)
      return;
    m_object->BorderSize = border;
    notify();
  }

  int m_old;
  int m_new;
};

class UndoChangeArrowText final : public ArrowCommand
{
public:
  UndoChangeArrowText(Arrow *arrow, Sketch *sketch, const QString &oldText, const QString &newText)
      : ArrowCommand(arrow, sketch, QObject::tr("Edit Arrow Text")), m_old(oldText), m_new(newText)
  {
  }

  void redo() override { apply(m_new); }
  void undo() override { apply(m_old); }

private:
  void apply(const QString &text)
  {
    if (!m_object)
      return;
    m_object->ArrowText = text;
    notify();
  }

  QString m_old;
  QString m_new;
};

class UndoEditArrow final : public ArrowCommand
{
public:
  // The new point comes before the old one here, the reverse of the border and text commands; both
  // are QPointF, so a swap would compile and exchange undo with redo.
  UndoEditArrow(Arrow *arrow, Sketch *sketch, const QPointF &newPoint, const QPointF &oldPoint, int handle)
      : ArrowCommand(arrow, sketch, QObject::tr("Edit Arrow")), m_new(newPoint), m_old(oldPoint), m_handle(handle)
  {
  }

  void redo() override { apply(m_new); }
  void undo() override { apply(m_old); }

private:
  void apply(const QPointF &point)
  {
    if (!m_object)
      return;
    setArrowHandle(m_object.getPointer(), m_handle, point);
    notify();
  }

  QPointF m_new;
  QPointF m_old;
  int m_handle;
};

// Drags one of the six handles; the release pushes the change from the handle's place at the press.
class ArrowHandleDragTool final : public ArrowDragTool
{
public:
  ArrowHandleDragTool(Arrow *arrow, Sketch *sketch, int handle) : ArrowDragTool(arrow, sketch), m_handle(handle) {}

  void pressAt(const QPointF &, const ToolMouseEvent &) override
  {
    // Keeps the handle's own point, not the mouse position. If a handle at (100, 50) is caught at
    // (103, 50), undo still returns it to (100, 50).
    m_pressed = arrowHandlePoint(m_object.getPointer(), m_handle);
  }

  void dragTo(const QPointF &point, const ToolMouseEvent &) override
  {
    setArrowHandle(m_object.getPointer(), m_handle, point);
  }

  void releaseAt(const QPointF &point, const ToolMouseEvent &) override
  {
    setArrowHandle(m_object.getPointer(), m_handle, point);
    // The arrow has already been changed by now. A handle dragged away and released exactly on its
    // old point leaves no undo step.
    if (!samePoint(point, m_pressed))
      pushUndo(new UndoEditArrow(m_object.getPointer(), m_sketch.getPointer(), point, m_pressed, m_handle));
  }

private:
  int m_handle;
  QPointF m_pressed;
};

// Moves the whole arrow.
class ArrowMoveDragTool final : public ArrowDragTool
{
public:
  ArrowMoveDragTool(Arrow *arrow, Sketch *sketch) : ArrowDragTool(arrow, sketch), m_mover(arrow, sketch) {}

  void pressAt(const QPointF &point, const ToolMouseEvent &) override { m_mover.pressAt(point); }
  void dragTo(const QPointF &point, const ToolMouseEvent &) override { m_mover.dragTo(point); }
  void releaseAt(const QPointF &, const ToolMouseEvent &) override { m_mover.release<UndoMoveArrow>(); }

private:
  ObjectMover m_mover;
};

} // namespace

// The property names double as keys: propertyEdited compares against the same "Border:" and
// "Text:" strings, so they must change together.
ArrowTool::ArrowTool(const AppHandles &handles)
    : ItemTool("ArrowTool", handles), m_border("Border:", 0, 5, 1, true), m_text("Text:", L"")
{
  bindProperty(m_border);
  bindProperty(m_text);
}

ArrowTool::~ArrowTool() = default;

void ArrowTool::selectObject(int index)
{
  m_selection.makeCurrent();
  // The old selection goes before the index is checked, so a bad index or an object that is not an
  // arrow cannot leave the previous arrow selected.
  m_selection.selectNone(false);
  Sketch *sketch = m_selection.getSketch();
  if (index >= 0 && sketch && enteredViewer()) {
    if (auto *arrow = dynamic_cast<Arrow *>(sketch->getObject(index))) {
      m_currentArrow = arrow;
      arrow->dragging = false;
      m_selection.select(index, sketch, true);
      return;
    }
  }
  m_selection.selectNone(true);
  m_currentArrow = TSmartPointerT<Arrow>();
}

int ArrowTool::getHandleAt(const QPointF &point) const
{
  return m_currentArrow ? int(m_currentArrow->getHandleAt(point)) : -1;
}

void ArrowTool::pressAt(const QPointF &point, const ToolMouseEvent &event)
{
  enterPressedViewer();
  if (Sketch *sketch = shownSketch()) {
    // Deselects while the selection still refers to the old sketch; an arrow of one sketch must
    // not stay current once the selection points to another.
    if (m_selection.getSketch() != sketch)
      selectObject(-1);
    m_selection.setSketch(sketch);
  }
  m_pressPoint = point;
  int picked = pick(point.toPoint());
  // Object 0 counts as empty canvas here, and hoverAt skips it in the same way by starting at 1.
  if (picked == 0)
    picked = -1;
  // Must be worked out before selectObject below changes the selection. With an arrow selected, a
  // press on empty canvas only deselects, and dragging on from it draws nothing; the next press
  // there can start a new arrow.
  m_creating = m_selection.isEmpty() && picked == -1;

  const bool wasEmpty = m_selection.isEmpty();
  Arrow *previousArrow = m_currentArrow.getPointer();
  if (picked >= 0)
    selectObject(picked);

  // The first press on an arrow only selects it; handles and moves need a press on the selected arrow.
  if (!shownSketch() || wasEmpty || !m_currentArrow || m_currentArrow != previousArrow || m_selection.isEmpty())
    return;

  const int handle = getHandleAt(point);
  m_hoverCode = handle;
  Sketch *sketch = m_selection.getSketch();
  // A handle is tried before the body, so where they overlap the arrow is reshaped, not moved. It
  // also works when nothing was picked, as a handle may lie outside the arrow's body.
  if (handle >= ArrowStartHandle && handle <= ArrowEdgeHandle)
    m_dragTool = std::make_unique<ArrowHandleDragTool>(m_currentArrow.getPointer(), sketch, handle);
  else if (picked >= 1)
    m_dragTool = std::make_unique<ArrowMoveDragTool>(m_currentArrow.getPointer(), sketch);

  if (m_dragTool) {
    m_dragTool->pressAt(point, event);
    m_currentArrow->dragging = true;
  } else {
    selectObject(-1);
  }
}

void ArrowTool::invalidateAround(const QRectF &rect, int margin)
{
  // Rounds outwards before growing, so no fraction of a pixel is lost: a span from 10.4 to 20.2
  // becomes 10 to 21, and with a margin of 12 it becomes -2 to 33.
  invalidateSketchRect(rect.toAlignedRect().adjusted(-margin, -margin, margin, margin));
}

void ArrowTool::dragTo(const QPointF &point, const ToolMouseEvent &event)
{
  const QPointF oldPoint = m_currentPoint;
  m_currentPoint = point;
  // Without a drag tool this is a possible new arrow. The repainted area joins the band's previous
  // and present rectangles, otherwise the old line would stay visible. The head strokes of a
  // horizontal band reach 10 to each side, within the margin of 12.
  if (!m_dragTool) {
    m_rubberBandShown = m_creating;
    if (objectsShown())
      invalidateAround(QRectF(m_pressPoint, oldPoint).normalized().united(QRectF(m_pressPoint, point).normalized()),
                       12);
    return;
  }
  // leaveViewer can clear the current arrow in the middle of a drag while m_dragTool still exists;
  // releaseAt makes the same check and then discards the tool.
  if (!m_currentArrow)
    return;
  // Taken before the drag changes the arrow, so that the place it leaves is repainted too.
  const QRectF oldRect = m_currentArrow->boundingRect();
  m_dragTool->dragTo(point, event);
  invalidateAround(oldRect.united(m_currentArrow->boundingRect()), 12);
}

void ArrowTool::releaseAt(const QPointF &point, const ToolMouseEvent &event)
{
  m_rubberBandShown = false;
  m_currentPoint = point;
  if (m_dragTool) {
    if (m_currentArrow) {
      m_dragTool->releaseAt(point, event);
      m_currentArrow->dragging = false;
    }
    m_dragTool.reset();
    return;
  }
  Sketch *sketch = shownSketch();
  // The length must exceed the minimum: a drag from (0, 0) to (18, 24) is exactly 30 long and
  // makes nothing, while one to (24, 32) is 40 long and makes an arrow. drawOverlay uses the same
  // comparison for its colour.
  if (samePoint(point, m_pressPoint) || !m_creating || !sketch ||
      QLineF(m_pressPoint, point).length() <= minimumArrowLength)
    return;
  auto *arrow = new Arrow(m_pressPoint, point);
  arrow->BorderSize = int(m_border.getValue());
  arrow->ArrowText = QString::fromStdWString(m_text.getValue());
  // Read before the push, when the count equals the index the arrow will get at the end: with
  // objects 0 to 2 present it is 3. selectObject below finds the arrow by that index, in the
  // sketch just given to the selection.
  const int index = sketch->getObjectCount();
  pushUndo(new UndoCreateArrow(arrow, index, sketch));
  m_selection.setSketch(sketch);
  selectObject(index);
}

void ArrowTool::hoverAt(const QPointF &point, const ToolMouseEvent &)
{
  int code = getHandleAt(point);
  if (code == -1) {
    if (Sketch *sketch = shownSketch()) {
      const QPoint p = point.toPoint();
      // The first object in index order that contains the point wins. Code 8 means the current
      // arrow's body and 7 any other object; both must stay distinct from the handle codes, which
      // share the switch in cursorId.
      for (int i = 1; i < sketch->getObjectCount(); ++i) {
        VectorObject *object = sketch->getObject(i);
        if (object->contains(p)) {
          code = object == m_currentArrow.getPointer() ? 8 : 7;
          break;
        }
      }
    }
  }
  if (code != m_hoverCode) {
    m_hoverCode = code;
    invalidate();
  }
}

void ArrowTool::activateTool()
{
  selectObject(-1);
  updateOverrideCursor();
}

void ArrowTool::deactivateTool()
{
  selectObject(-1);
  releaseOverrideCursor();
}

void ArrowTool::enterViewer()
{
  ItemTool::enterViewer();
}

void ArrowTool::leaveViewer()
{
  ItemTool::leaveViewer();
  m_currentArrow = TSmartPointerT<Arrow>();
}

void ArrowTool::drawOverlay(QPainter *painter)
{
  if (!m_rubberBandShown)
    return;
  const QLineF line(m_pressPoint, m_currentPoint);
  const double length = line.length();
  painter->save();
  painter->setPen(
      QPen(length > minimumArrowLength ? Qt::blue : Qt::red, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->drawLine(line);
  // Guards the division below against a band of almost no length. u points along the drag and n
  // across it: from (0, 0) to (40, 0) the head strokes start at (30, -10) and (30, 10) and meet at
  // the tip.
  if (length >= 0.001) {
    const QPointF u = (m_currentPoint - m_pressPoint) / length;
    const QPointF n(-u.y(), u.x());
    painter->drawLine(m_currentPoint - 10 * u - 10 * n, m_currentPoint);
    painter->drawLine(m_currentPoint - 10 * u + 10 * n, m_currentPoint);
  }
  painter->restore();
}

bool ArrowTool::propertyEdited(const QString &propertyName)
{
  Sketch *sketch = m_selection.getSketch();
  // leaveViewer drops m_currentArrow, so the arrow is fetched again from the selection. If the
  // first selected object is missing or not an arrow, the edit only affects arrows drawn later.
  if (sketch)
    m_currentArrow = dynamic_cast<Arrow *>(m_selection.getFirstObject());
  if (!m_currentArrow)
    return true;
  Arrow *arrow = m_currentArrow.getPointer();
  const QString text = QString::fromStdWString(m_text.getValue());
  // An unchanged value pushes nothing, so confirming the same text adds no undo step.
  if (arrow->ArrowText != text && propertyName == QLatin1String("Text:"))
    pushUndo(new UndoChangeArrowText(arrow, sketch, arrow->ArrowText, text));
  const int border = int(m_border.getValue());
  if (arrow->BorderSize != border && propertyName == QLatin1String("Border:"))
    pushUndo(new UndoChangeBorderSize(arrow, sketch, arrow->BorderSize, border));
  if (sketch)
    sketch->notifySketchModified();
  return true;
}

int ArrowTool::cursorId() const
{
  // Code -1, nothing under the pointer, falls to the default and shows the brush, as a drag from
  // there can draw an arrow.
  switch (m_hoverCode) {
  case ArrowStartHandle:
  case ArrowMidHandle:
  case ArrowEndHandle:
  case ArrowEdgeHandle:
    return ToolCursorId::Scale;
  case ArrowStartWidthHandle:
  case ArrowEndWidthHandle:
    return ToolCursorId::ScaleVertical;
  case 7:
    return ToolCursorId::Select;
  case 8:
    return ToolCursorId::Move;
  default:
    return ToolCursorId::Brush;
  }
}
