#pragma once

#include "camera.h"
#include "itemtool.h"
#include "tsmartobject.h"

#include <QObject>
#include <QRectF>

#include <memory>

// A press-and-drag of the camera tool on one of the camera's handles.
class CameraDragTool : public ItemDragTool<Camera>
{
public:
  using ItemDragTool::ItemDragTool;

  // 0 the start key, 1 the end key, 2 both keys or the path.
  virtual int whichKey() const = 0;
};

// Edits the camera of the panel shown in the canvas: draws the end key as a box, moves either key or both,
// bends the path, rotates and scales each key, selects a key's frame and renames the keys' labels through the
// "Start Label:" and "End Label:" options. A key linked to the neighbouring panel carries every move, rotation
// and scale over to that panel's camera in the same undo step.
class CameraTool final : public QObject, public ItemTool
{
  Q_OBJECT

public:
  explicit CameraTool(const AppHandles &handles);
  ~CameraTool() override;

  void pressAt(const QPointF &point, const ToolMouseEvent &event) override;
  void dragTo(const QPointF &point, const ToolMouseEvent &event) override;
  void releaseAt(const QPointF &point, const ToolMouseEvent &event) override;
  void hoverAt(const QPointF &point, const ToolMouseEvent &event) override;
  void activateTool() override;
  void deactivateTool() override;
  void drawOverlay(QPainter *painter) override;
  bool propertyEdited(const QString &propertyName) override;
  int cursorId() const override;

  // Makes the tool's selection current with the camera (object 0) of the viewer's sketch selected.
  void selectCamera();
  // Empties the selection and clears the camera's frame selection.
  void deselectCamera();

  int getHoverCode() const { return m_hoverCode; }
  QRectF getBox() const { return m_box; }
  bool isCreating() const { return m_creating; }

private:
  int getHandleAt(const QPointF &point) const;
  void clearFrameSelection();

  QPointF m_pressPoint;
  QRectF m_box;
  std::unique_ptr<CameraDragTool> m_dragTool;
  TSmartPointerT<Camera> m_camera;
  TStringProperty m_startLabel;
  TStringProperty m_endLabel;
  int m_hoverCode = -1;
  bool m_creating = false;
};
