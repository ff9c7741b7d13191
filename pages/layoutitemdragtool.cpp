/*
 * Moves and scales layout items live under the pointer and records the finished gesture for undo.
 * Both tools expect pressAt, then dragTo for each motion, then releaseAt: the press sets the
 * reference point, each drag changes the items at once, and the release pushes a command.
 * Recording a command also applies it. A move is stored as an offset and must be taken back first,
 * while a scale is stored as absolute sizes and centres and can be applied again without harm.
 */
#include "layoutitemdragtool.h"

#include "layoutitem.h"
#include "modelcontext.h"
#include "printlayout.h"
#include "tsmartobject.h"
#include "undo.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QUndoCommand>

#include <cmath>

namespace
{
Qt::KeyboardModifiers keyboardModifiers()
{
  return QGuiApplication::keyboardModifiers();
}

ScaleItemTool::ModifiersHook modifiersHook = keyboardModifiers;

// The range test needs the four corner values to be consecutive, with BottomLeftHandle lowest and
// BottomRightHandle highest.
bool isCornerHandle(int handle)
{
  return handle >= BottomLeftHandle && handle <= BottomRightHandle;
}

bool isPictureSlot(const LayoutItem *item)
{
  return item->type == SketchItemType || item->type == SketchNoteItemType;
}

// The tolerance is relative: around 200 it is 2e-10, while against 0 it is 0, so there just an
// exact 0 matches.
bool sameExtent(double a, double b)
{
  // Qt's fuzzy comparison, which cannot compare with 0.
  return a == b || std::abs(a - b) <= 1e-12 * std::min(std::abs(a), std::abs(b));
}

class UndoMoveItem : public QUndoCommand
{
public:
  UndoMoveItem(LayoutItem *item, const QPointF &offset, PrintLayout *layout)
      : QUndoCommand(QCoreApplication::translate("LayoutItemDragTool", "Move Frame")), m_item(item),
        m_offset(offset), m_layout(layout)
  {
  }

  void redo() override { apply(m_offset); }
  void undo() override { apply(-m_offset); }

private:
  void apply(const QPointF &offset)
  {
    if (!m_item)
      return;
    m_item->moveBy(offset);
    if (m_layout)
      m_layout->setModified();
  }

  // A counted reference keeps the item alive for as long as the step can be undone or redone, even
  // if the layout lets go of it.
  TSmartPointerT<LayoutItem> m_item;
  QPointF m_offset;
  TSmartPointerT<PrintLayout> m_layout;
};

class UndoScaleItem : public QUndoCommand
{
public:
  UndoScaleItem(LayoutItem *item, PrintLayout *layout, const QSizeF &oldSize, const QSizeF &newSize,
                const QPointF &oldCenter, const QPointF &newCenter, int handle)
      : QUndoCommand(QCoreApplication::translate("LayoutItemDragTool", "Scale Frame")), m_item(item),
        m_layout(layout), m_oldSize(oldSize), m_newSize(newSize), m_oldCenter(oldCenter), m_newCenter(newCenter),
        m_handle(handle)
  {
  }

  void redo() override { apply(m_newSize, m_newCenter); }
  void undo() override { apply(m_oldSize, m_oldCenter); }

private:
  void apply(const QSizeF &size, const QPointF &center)
  {
    if (!m_item)
      return;
    m_item->center = center;
    // Follows dragStep, where corner handles set both extents in one call and a plain side drag
    // sets a single one.
    if (isCornerHandle(m_handle)) {
      m_item->setSize(size);
    } else {
      m_item->setWidth(size.width());
      m_item->setHeight(size.height());
    }
    if (m_layout)
      m_layout->setModified();
  }

  TSmartPointerT<LayoutItem> m_item;
  TSmartPointerT<PrintLayout> m_layout;
  QSizeF m_oldSize;
  QSizeF m_newSize;
  QPointF m_oldCenter;
  QPointF m_newCenter;
  int m_handle;
};
}

MoveItemTool::MoveItemTool(PrintLayout *layout, const QList<LayoutItem *> &items) : m_layout(layout), m_items(items)
{
}

void MoveItemTool::pressAt(const QPoint &point)
{
  m_lastPoint = point;
}

void MoveItemTool::dragTo(const QPoint &point)
{
  const QPoint delta = point - m_lastPoint;
  for (LayoutItem *item : std::as_const(m_items)) {
    if (item)
      item->moveBy(delta);
  }
  m_lastPoint = point;
  // The sum of the steps equals the whole way from the press: steps of 3 and -1 leave 2, which
  // releaseAt takes back and records.
  m_totalOffset += delta;
}

void MoveItemTool::releaseAt(const QPoint &)
{
  // Dragging back to the starting point records nothing.
  if (m_totalOffset.isNull())
    return;
  // The macro spans the loop, so items dragged together are undone together.
  const UndoMacro macro(QCoreApplication::translate("LayoutItemDragTool", "Move Frame"));
  for (LayoutItem *item : std::as_const(m_items)) {
    if (!item)
      continue;
    // The step does the move again as it is recorded.
    item->moveBy(-QPointF(m_totalOffset));
    pushUndo(new UndoMoveItem(item, m_totalOffset, m_layout));
  }
}

// The item must not be null, since its size and centre are read at once as the state to return to.
// The sign makes pulling a left handle outwards count as growth: 10 units to the left give a dx of
// 10. It is applied to dy as well, which dragStep has to allow for.
ScaleItemTool::ScaleItemTool(PrintLayout *layout, LayoutItem *item, int handle)
    : m_layout(layout), m_item(item), m_handle(handle),
      m_sign(handle == BottomLeftHandle || handle == TopLeftHandle || handle == LeftSideHandle ? -1 : 1)
{
  m_oldSize = m_newSize = item->boundingRect().size();
  m_oldCenter = m_newCenter = item->center;
}

void ScaleItemTool::setModifiersHook(ModifiersHook hook)
{
  // Passing null restores the real keyboard state.
  modifiersHook = hook ? hook : keyboardModifiers;
}

void ScaleItemTool::pressAt(const QPoint &)
{
  // Whole units, right = left + width: the first step brings the grabbed edge or corner to the pointer.
  const QRect rect = m_item->boundingRect().toRect();
  const int left = rect.left();
  const int top = rect.top();
  const int right = left + rect.width();
  const int bottom = top + rect.height();
  switch (m_handle) {
  case BottomLeftHandle:
    m_lastPoint = QPoint(left, bottom);
    break;
  case TopLeftHandle:
    m_lastPoint = QPoint(left, top);
    break;
  case TopRightHandle:
    m_lastPoint = QPoint(right, top);
    break;
  case BottomRightHandle:
    m_lastPoint = QPoint(right, bottom);
    break;
  case LeftSideHandle:
    m_lastPoint = QPoint(left, (top + bottom) / 2);
    break;
  case TopSideHandle:
    m_lastPoint = QPoint((left + right) / 2, top);
    break;
  case RightSideHandle:
    m_lastPoint = QPoint(right, (top + bottom) / 2);
    break;
  case BottomSideHandle:
    m_lastPoint = QPoint((left + right) / 2, bottom);
    break;
  default:
    break;
  }
}

void ScaleItemTool::dragTo(const QPoint &point)
{
  const double dx = m_sign * (point.x() - m_lastPoint.x());
  const double dy = m_sign * (point.y() - m_lastPoint.y());
  if (dx == 0 && dy == 0)
    return;
  // The modifiers are read at every step, so pressing or releasing Alt or Shift takes effect in
  // mid-drag.
  const Qt::KeyboardModifiers modifiers = modifiersHook();
  m_lastPoint = point;
  dragStep(dx, dy, modifiers & Qt::AltModifier, modifiers & Qt::ShiftModifier);
  m_newCenter = m_item->center;
}

void ScaleItemTool::dragStep(double dx, double dy, bool alt, bool shift)
{
  // With Alt the item scales about its original centre; this also takes back any shift from
  // earlier steps made without Alt.
  if (alt)
    m_item->center = m_oldCenter;
  // At these two corners the height changes against dy further down, so a dy derived from dx must
  // be negated to make both extents grow together. With aspect ratio 1.5, a dx of 30 gives 20,
  // turned to -20, and the height still gains 20.
  const bool flipped = m_handle == BottomLeftHandle || m_handle == TopRightHandle;
  if (isPictureSlot(m_item)) {
    // Only the horizontal motion counts: the height follows the width.
    dy = dx / ModelContext::instance()->getCameraAspectRatio();
    if (flipped)
      dy = -dy;
  } else if (shift && isCornerHandle(m_handle)) {
    const double width = m_item->getWidth();
    const double height = m_item->getHeight();
    double ratio = 1;
    // A frame a side handle brought to no extent has no proportions to keep.
    if (width != 0 && height != 0) {
      const double heightQuotient = m_oldSize.height() / height;
      const double widthQuotient = m_oldSize.width() / width;
      // At the start both quotients are 1 and the ratio stays 1, so the first step adds equal
      // units: 200 by 100 with dx 10 becomes 210 by 110. Later steps weight dy by how far the
      // proportions have drifted.
      if (heightQuotient != widthQuotient)
        ratio = heightQuotient / widthQuotient;
    }
    dy = dx * ratio;
    if (flipped)
      dy = -dy;
  }
  // Moving the centre by half the growth keeps the opposite edge where it is.
  const double hx = dx * 0.5;
  const double hy = dy * 0.5;
  const QRectF rect = m_item->boundingRect();

  // Alt with Shift adds the same amount to both extents, for side handles too, and leaves the
  // centre alone. The amount is doubled because both edges move: a dx of 5 turns 200 by 100 into
  // 210 by 110. The top handle is negated since pulling it up gives a negative dy.
  if (alt && shift) {
    double grow = 2 * dx;
    if (m_handle == BottomSideHandle)
      grow = 2 * dy;
    else if (m_handle == TopSideHandle)
      grow = -2 * dy;
    const QSizeF size(rect.width() + grow, rect.height() + grow);
    if (size.width() > 0 && size.height() > 0) {
      m_newSize = size;
      m_item->setSize(size);
    }
    return;
  }

  if (isCornerHandle(m_handle)) {
    const bool heightAgainst = m_handle == BottomLeftHandle || m_handle == TopRightHandle;
    const QSizeF size(rect.width() + dx, heightAgainst ? rect.height() - dy : rect.height() + dy);
    // Tested before the item is moved or sized, so a refused step cannot shift the centre without
    // the matching size.
    if (size.width() <= 0 || size.height() <= 0)
      return;
    m_newSize = size;
    if (!alt) {
      const bool leftSide = m_handle == BottomLeftHandle || m_handle == TopLeftHandle;
      // The left corners had their motion negated by m_sign; negating again gives the page
      // direction, so pulling 10 to the left moves the centre by -5.
      m_item->moveBy(leftSide ? QPointF(-hx, -hy) : QPointF(hx, hy));
    }
    m_item->setSize(size);
    return;
  }

  // With the centre fixed, half of the growth goes to each side, so the width must gain 20 for the
  // grabbed edge to follow the pointer by 10.
  const int factor = alt ? 2 : 1;
  switch (m_handle) {
  case LeftSideHandle:
  case RightSideHandle: {
    const double width = m_item->getWidth() + factor * dx;
    // A side handle may bring an extent down to exactly 0, which a corner may not; the proportion
    // code above guards its divisions for this case.
    if (width < 0)
      return;
    if (!alt)
      m_item->moveBy(QPointF(m_handle == LeftSideHandle ? -hx : hx, 0));
    m_item->setWidth(width);
    m_newSize = QSizeF(width, rect.height());
    break;
  }
  case TopSideHandle:
  case BottomSideHandle: {
    const double height =
        m_handle == TopSideHandle ? m_item->getHeight() - factor * dy : m_item->getHeight() + factor * dy;
    if (height < 0)
      return;
    // m_sign is 1 for the top and the bottom handle, so hy already points the right way for both:
    // pulling the top up by 10 moves the centre by -5.
    if (!alt)
      m_item->moveBy(QPointF(0, hy));
    m_item->setHeight(height);
    m_newSize = QSizeF(rect.width(), height);
    break;
  }
  default:
    break;
  }
}

void ScaleItemTool::releaseAt(const QPoint &)
{
  // A press without a drag, or a drag that ends at the old size and centre, leaves no undo step.
  // The tolerances absorb rounding from the halved and added steps.
  const bool sameSize =
      sameExtent(m_newSize.width(), m_oldSize.width()) && sameExtent(m_newSize.height(), m_oldSize.height());
  const bool sameCenter = std::abs(m_newCenter.x() - m_oldCenter.x()) <= 1e-12 &&
                          std::abs(m_newCenter.y() - m_oldCenter.y()) <= 1e-12;
  if (sameSize && sameCenter)
    return;
  pushUndo(new UndoScaleItem(m_item, m_layout, m_oldSize, m_newSize, m_oldCenter, m_newCenter, m_handle));
}
