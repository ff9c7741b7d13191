#pragma once

#include "basictools.h"
#include "tsmartobject.h"
#include "vectorobjectselection.h"
#include "xsheetthumb.h"

#include <QPoint>
#include <QPointF>

#include <memory>

struct AppHandles;

// A press-and-drag of the thumbnail tool on one thumbnail: a move or a resize.
class ThumbDragTool
{
public:
  virtual ~ThumbDragTool() = default;
  virtual void pressAt(const QPointF &point, const ToolMouseEvent &event) = 0;
  virtual void dragTo(const QPointF &point, const ToolMouseEvent &event) = 0;
  virtual void releaseAt(const QPointF &point, const ToolMouseEvent &event) = 0;
};

// Places, moves and resizes the panel thumbnails on an exposure-sheet page. A drag on empty page draws a new
// thumbnail's box, whose width follows its height by the camera's aspect ratio; a press on a thumbnail selects it
// and moves it by whole frame rows, a press on one of its bottom handles resizes it. Each change is an undo step.
// It works in the exposure-sheet viewer, whose sketch points are page units.
class ThumbnailTool final : public BasicTool
{
public:
  explicit ThumbnailTool(const AppHandles &handles);
  ~ThumbnailTool() override;

  void pressAt(const QPointF &point, const ToolMouseEvent &event) override;
  void dragTo(const QPointF &point, const ToolMouseEvent &event) override;
  void releaseAt(const QPointF &point, const ToolMouseEvent &event) override;
  void hoverAt(const QPointF &point, const ToolMouseEvent &event) override;
  void activateTool() override { selectObject(-1); }
  void deactivateTool() override { selectObject(-1); }
  void drawOverlay(QPainter *painter) override;
  int cursorId() const override;
  void selectObject(int index) override;

  VectorObjectSelection &selection() { return m_selection; }
  XSheetThumb *getCurrentThumb() const { return m_thumb.getPointer(); }
  int getHandleAt(const QPointF &point) const;
  int getHandleCode() const { return m_handle; }
  bool isRubberBandShown() const { return m_rubberBandShown; }
  QPoint getPressPoint() const { return m_pressPoint; }
  QPoint getCurrentPoint() const { return m_currentPoint; }

  // Each coordinate that lies at most 10 units below a frame row's line (by the viewer's row height) moves onto
  // that line.
  static QPoint snapToRowGrid(const QPoint &point);

private:
  // Keeps the box from the press point to the current point at the camera's aspect ratio and inside the page.
  void applyAspect();

  VectorObjectSelection m_selection;
  TSmartPointerT<XSheetThumb> m_thumb;
  std::unique_ptr<ThumbDragTool> m_dragTool;
  QPoint m_pressPoint;
  QPoint m_currentPoint;
  int m_handle = NoThumbHandle;
  bool m_creating = false;
  bool m_rubberBandShown = false;
};
