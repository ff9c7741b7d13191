#pragma once

#include "arrow.h"
#include "itemtool.h"
#include "tsmartobject.h"

#include <QObject>

#include <memory>

// A press-and-drag of the arrow tool on the selected arrow: one of its six handles or the whole arrow.
using ArrowDragTool = ItemDragTool<Arrow>;

// Draws curved arrows over a panel's layers and edits the selected one: its handles reshape it, its body moves
// it, and the "Border:" and "Text:" options give new arrows their border and label and change the selected one.
// Every change is one undo step.
class ArrowTool final : public QObject, public ItemTool
{
  Q_OBJECT

public:
  explicit ArrowTool(const AppHandles &handles);
  ~ArrowTool() override;

  void pressAt(const QPointF &point, const ToolMouseEvent &event) override;
  void dragTo(const QPointF &point, const ToolMouseEvent &event) override;
  void releaseAt(const QPointF &point, const ToolMouseEvent &event) override;
  void hoverAt(const QPointF &point, const ToolMouseEvent &event) override;
  void activateTool() override;
  void deactivateTool() override;
  void enterViewer() override;
  void leaveViewer() override;
  void drawOverlay(QPainter *painter) override;
  bool propertyEdited(const QString &propertyName) override;
  int cursorId() const override;

  // Makes the tool's selection current and selects the arrow at index of the entered viewer's sketch; any
  // other index, object or state leaves the selection empty and no arrow current.
  void selectObject(int index) override;

  Arrow *getCurrentArrow() const { return m_currentArrow.getPointer(); }
  int getHoverCode() const { return m_hoverCode; }
  bool isRubberBandShown() const { return m_rubberBandShown; }

private:
  // The handle of the current arrow under a sketch point, -1 for none.
  int getHandleAt(const QPointF &point) const;
  void invalidateAround(const QRectF &rect, int margin);

  QPointF m_pressPoint;
  QPointF m_currentPoint;
  std::unique_ptr<ArrowDragTool> m_dragTool;
  TSmartPointerT<Arrow> m_currentArrow;
  int m_hoverCode = -1;
  bool m_creating = false;
  bool m_rubberBandShown = false;
  TDoubleProperty m_border;
  TStringProperty m_text;
};
