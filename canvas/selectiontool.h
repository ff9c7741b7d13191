#pragma once

#include "basictools.h"
#include "pixmapselection.h"

#include <QMap>
#include <QObject>
#include <QPainterPath>
#include <QPointer>
#include <QRect>
#include <QTransform>

struct AppHandles;

// How the selection tool draws a new outline.
enum SelectionMode
{
  RectangularSelection = 0,
  FreehandSelection = 1,
  PolylineSelection = 2
};

// The parts of a selection's frame under a point: its inside, the four corners, the four sides, the ring around
// it that turns it and its centre.
enum TransformHandle
{
  NoTransformHandle = -1,
  MoveTransformHandle = 0,
  BottomLeftTransformHandle = 1,
  TopLeftTransformHandle = 2,
  TopRightTransformHandle = 3,
  BottomRightTransformHandle = 4,
  LeftTransformHandle = 5,
  RightTransformHandle = 6,
  TopTransformHandle = 7,
  BottomTransformHandle = 8,
  RotateTransformHandle = 9,
  CentreTransformHandle = 10
};

// The tool that selects pixels of the current layer with rectangles, freehand outlines or polylines and moves,
// scales and turns them; it owns the program's one raster selection. A press on a handle lifts the selected pixels
// into a floating picture, which follows the drags and is put back into its layer by a press outside it or by
// confirmSelection(): any switch of panel, selection, tool or exposure-sheet page, and a save.
//
// Coordinates: sketch points come from the viewer; layer coordinates are those of the layer's full-canvas
// pixel grid (the sketch's own on an exposure-sheet page); selection-local ones are layer coordinates before
// the selection's transform.
class SelectionTool final : public QObject, public BasicTool
{
  Q_OBJECT

public:
  explicit SelectionTool(const AppHandles &handles);

  PixmapSelection *getSelection() { return &m_selection; }

  void pressAt(const QPointF &point, const ToolMouseEvent &event) override;
  void dragTo(const QPointF &point, const ToolMouseEvent &event) override;
  void releaseAt(const QPointF &point, const ToolMouseEvent &event) override;
  void doubleClickAt(const QPointF &point, const ToolMouseEvent &event) override;
  void hoverAt(const QPointF &point, const ToolMouseEvent &event) override;
  void drawOverlay(QPainter *painter) override;
  bool propertyEdited(const QString &propertyName) override;
  int cursorId() const override;

  // Makes a picture float over the current layer of a sketch at a position, as the step "Set Floating Selection";
  // the exposure-sheet viewer uses it for a dropped picture after it made this tool current.
  void pasteFloatingPixmap(Sketch *sketch, const QImage &pixmap, const QPoint &position);

  // The handle under a sketch point.
  int handleAt(const QPointF &point);
  int getHoveredHandle() const { return m_hoveredHandle; }
  int getMode() const { return m_mode; }
  bool isDrawing() const { return m_drawing; }
  QRect getRubberBand() const { return m_rubberBand; }
  QPainterPath getPath() const { return m_path; }
  // The handle squares, selection-local, as the overlay last drew them.
  QMap<int, QRectF> getHandleRects() const { return m_handleRects; }

  // Puts floating pixels back into their layer and empties the selection. While an undo or redo runs (one that
  // brought another panel on screen, say) this waits until the undo stack has finished it.
  void confirmSelection() override;

private:
  // The layer's matrix on the canvas; none on an exposure-sheet page, whose drawing is its layer's grid.
  QTransform layerMatrix() const;
  // A sketch point, truncated to whole units, in layer coordinates rounded to whole units.
  QPoint toLayerPoint(const QPointF &point) const;
  // A sketch point, truncated, in selection-local coordinates rounded to whole units.
  QPoint toLocalPoint(const QPointF &point) const;
  // The size of a 6-pixel handle square in selection-local units.
  QSizeF handleSize() const;
  void updateHandles();
  void scaleSelection(const QPoint &point, const QPointF &anchor, bool scaleX, bool scaleY, bool keepAspect,
                      bool aboutCentre);
  // Repaints the union of two layer rectangles, grown by 12 pixels.
  void invalidateLayerRects(const QRectF &before, const QRectF &after);
  // The outline under way is dropped.
  void discardPath();
  // The layer of the last press while its sketch still holds it; the tool keeps no document alive.
  Layer *layer() const;
  bool usableLayer() const;

  int m_mode = RectangularSelection;
  QRect m_rubberBand;
  QPainterPath m_path;
  QPainterPath m_committedPath;
  PixmapSelection m_selection;
  QPointF m_pressCenter;
  Layer *m_layer = nullptr;
  QPointer<Sketch> m_sketch;
  QPointF m_pressPoint;
  QPoint m_pressLocal;
  QPointF m_lastPoint;
  QTransform m_pressTransform;
  bool m_drawing = false;
  QMap<int, QRectF> m_handleRects;
  int m_hoveredHandle = NoTransformHandle;
};
