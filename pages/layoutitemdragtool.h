#pragma once

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QSizeF>

class LayoutItem;
class PrintLayout;

// A left-button drag on the page viewer's frames: made at the press, fed with page points (already snapped by the
// viewer) while the pointer moves, and deleted after the release. The frames change live during the drag; the
// release records the whole drag as one undo step.
class LayoutItemDragTool
{
public:
  virtual ~LayoutItemDragTool() = default;

  virtual void pressAt(const QPoint &) {}
  virtual void dragTo(const QPoint &) {}
  virtual void releaseAt(const QPoint &) {}
  // Whether the viewer snaps the drag's points to the grid without the 10-unit limit.
  virtual bool alwaysSnaps() const { return false; }
};

// Moves the selected frames together; one "Move Frame" step for the whole drag.
class MoveItemTool : public LayoutItemDragTool
{
public:
  MoveItemTool(PrintLayout *layout, const QList<LayoutItem *> &items);

  void pressAt(const QPoint &point) override;
  void dragTo(const QPoint &point) override;
  void releaseAt(const QPoint &point) override;
  bool alwaysSnaps() const override { return true; }

private:
  PrintLayout *m_layout;
  QList<LayoutItem *> m_items;
  QPoint m_lastPoint;
  QPoint m_totalOffset;
};

// Resizes one frame by one of its handles (LayoutItemHandle); one "Scale Frame" step for the whole drag. Alt keeps
// the centre, Shift on a corner keeps the frame's proportions; picture slots always keep the camera's.
class ScaleItemTool : public LayoutItemDragTool
{
public:
  ScaleItemTool(PrintLayout *layout, LayoutItem *item, int handle);

  void pressAt(const QPoint &point) override;
  void dragTo(const QPoint &point) override;
  void releaseAt(const QPoint &point) override;

  // The modifiers a step reads; the keyboard's state unless a test hands in its own.
  using ModifiersHook = Qt::KeyboardModifiers (*)();
  static void setModifiersHook(ModifiersHook hook);

private:
  void dragStep(double dx, double dy, bool alt, bool shift);

  PrintLayout *m_layout;
  LayoutItem *m_item;
  QPoint m_lastPoint;
  QSizeF m_oldSize;
  QSizeF m_newSize;
  QPointF m_oldCenter;
  QPointF m_newCenter;
  int m_handle;
  int m_sign;
};
