/*
 * Gives item tools their viewer tracking, forbidden cursor, undo steps and object dragging.
 * Entering a viewer, or pressing in one not yet entered, records it; the sketch lookup, repaints
 * and cursor all work from that record. A drag moves the object live, and its total later becomes
 * an undo step.
 */
#include "itemtool.h"

#include "overridecursors.h"
#include "sketch.h"
#include "tapp.h"
#include "vectorobject.h"

#include <QApplication>

namespace
{
bool forbiddenShown = false;
}

void ForbiddenCursor::show(bool forbidden)
{
  if (forbidden == forbiddenShown)
    return;
  forbiddenShown = forbidden;
  if (forbidden)
    QApplication::setOverrideCursor(QCursor(Qt::ForbiddenCursor));
  else
    OverrideCursors::remove(Qt::ForbiddenCursor);
}

bool ForbiddenCursor::isShown()
{
  return forbiddenShown;
}

TTool::Viewer *ItemTool::enteredViewer() const
{
  // The flag tells a destroyed viewer from one that was never a QObject: both leave the guarded
  // pointer null, but only the first must be dropped.
  if (m_enteredIsWidget && !m_enteredWidget)
    return nullptr;
  return m_enteredViewer;
}

void ItemTool::enterViewer()
{
  m_enteredViewer = getViewer();
  m_enteredWidget = dynamic_cast<QObject *>(m_enteredViewer);
  m_enteredIsWidget = !m_enteredWidget.isNull();
  updateOverrideCursor();
}

void ItemTool::leaveViewer()
{
  releaseOverrideCursor();
}

void ItemTool::enterPressedViewer()
{
  // The qualified call runs this base version even when a derived tool overrides enterViewer().
  if (getViewer() && enteredViewer() != getViewer())
    ItemTool::enterViewer();
}

Sketch *ItemTool::shownSketch() const
{
  return objectsShown() ? enteredViewer()->getSketch() : nullptr;
}

bool ItemTool::objectsShown() const
{
  TTool::Viewer *viewer = enteredViewer();
  return viewer && viewer->areVectorObjectsVisible();
}

void ItemTool::updateOverrideCursor()
{
  TTool::Viewer *viewer = enteredViewer();
  ForbiddenCursor::show(viewer && !viewer->areVectorObjectsVisible());
}

void ItemTool::releaseOverrideCursor()
{
  // Also when the viewer has gone or shows its objects again meanwhile: the guard restores only what it set.
  ForbiddenCursor::show(false);
}

void ItemTool::invalidateSketchRect(const QRectF &rect)
{
  // toAlignedRect() rounds outwards, so partly covered edge pixels are repainted too.
  if (TTool::Viewer *viewer = enteredViewer())
    viewer->invalidateRect(viewer->getViewMatrix().mapRect(rect).toAlignedRect());
}

UndoInsertObject::UndoInsertObject(VectorObject *object, int index, Sketch *sketch, const QString &text)
    : ItemCommand(object, sketch, text), m_index(index)
{
}

void UndoInsertObject::redo()
{
  if (!m_object || !m_sketch)
    return;
  m_sketch->insertNewObject(m_index, m_object.getPointer());
  notify();
}

void UndoInsertObject::undo()
{
  if (!m_object || !m_sketch)
    return;
  m_sketch->removeObject(m_object.getPointer());
  notify();
}

UndoTranslateObject::UndoTranslateObject(VectorObject *object, const QPointF &delta, Sketch *sketch,
                                         const QString &text)
    : ItemCommand(object, sketch, text), m_delta(delta)
{
}

void UndoTranslateObject::apply(const QPointF &delta)
{
  if (!m_object)
    return;
  m_object->translate(delta);
  notify();
}

void ObjectMover::dragTo(const QPointF &point)
{
  // Moves by the step since the last point. A press at (10, 10) dragged to (14, 12) and then (15,
  // 20) gives steps (4, 2) and (1, 8), a total of (5, 10).
  const QPointF step = point - m_last;
  m_object->translate(step);
  m_total += step;
  m_last = point;
}
