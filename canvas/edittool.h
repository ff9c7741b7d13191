#pragma once

#include "basictools.h"
#include "sketch.h"

#include <QPointer>

#include <QRectF>

#include <memory>

class Layer;

// The parts of the edited layer's frame under a point.
enum EditHandle
{
  NoEditHandle = -1,
  EditMoveHandle = 0,
  EditBottomLeftHandle = 1,
  EditTopLeftHandle = 2,
  EditTopRightHandle = 3,
  EditBottomRightHandle = 4,
  EditRotateHandle = 5,
  EditPathHandle = 6
};

// A press-and-drag of the edit tool on the layer, from the press to the release.
class EditDragTool
{
public:
  virtual ~EditDragTool() = default;
  virtual void pressAt(const QPointF &point, const ToolMouseEvent &event) = 0;
  virtual void dragTo(const QPointF &point, const ToolMouseEvent &event) = 0;
  virtual void releaseAt(const QPointF &point, const ToolMouseEvent &event) = 0;
};

// Moves, scales and rotates the current layer of the current panel and bends its motion path. It never touches
// pixels: each gesture edits the placement the layer shows ("start" or "end" from the tool options), or both
// placements of a layer that does not move, so that it stays still. Every gesture is one undo step.
class EditTool final : public BasicTool
{
public:
  EditTool();
  ~EditTool() override;

  void pressAt(const QPointF &point, const ToolMouseEvent &event) override;
  void dragTo(const QPointF &point, const ToolMouseEvent &event) override;
  void releaseAt(const QPointF &point, const ToolMouseEvent &event) override;
  void hoverAt(const QPointF &point, const ToolMouseEvent &event) override;
  void activateTool() override { enterViewer(); }
  void deactivateTool() override;
  void refreshCursor() override;
  void enterViewer() override;
  void drawOverlay(QPainter *painter) override;
  bool propertyEdited(const QString &propertyName) override;
  int cursorId() const override;

  // The handle under a sketch point, NoEditHandle when there is none.
  int handleAt(const QPointF &point) const;
  int getHoveredHandle() const { return m_hoveredHandle; }
  QRectF getBBoxRect() const { return m_bboxRect; }
  bool isDragging() const { return m_dragTool != nullptr; }

private:
  // Whether the viewer shows the current panel's sketch.
  bool showsCurrentPanel() const;
  Layer *layer() const;
  void setLayer(Sketch *sketch, Layer *layer);
  // The size of a 6-pixel handle square in the layer's units, for the layer's matrix in the viewer.
  QSizeF handleSize() const;

  // The edited layer, read through layer(): null once its sketch has gone or no longer holds it, so that the tool
  // neither keeps a document's layer alive nor uses one that was freed.
  Layer *m_layer = nullptr;
  QPointer<Sketch> m_layerSketch;
  std::unique_ptr<EditDragTool> m_dragTool;
  QRectF m_bboxRect;
  int m_hoveredHandle = NoEditHandle;
};
