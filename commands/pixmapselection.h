#pragma once

#include "layer.h"
#include "selection.h"
#include "sketch.h"
#include "storyboardclipboard.h"
#include "tsmartobject.h"

#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QTransform>

#include <functional>

class PanelHandle;
class XSheetPageHandle;

// Copied pixels: the picture of the selected area with the outlines, transform and centre it had.
class PixmapData : public ClipboardData
{
public:
  PixmapData(const QImage &pixmap, const QList<QPainterPath> &paths, const QTransform &transform, const QPointF &centre)
      : m_pixmap(pixmap), m_paths(paths), m_transform(transform), m_centre(centre)
  {
  }

  ClipboardData *clone() const override { return new PixmapData(m_pixmap, m_paths, m_transform, m_centre); }

  QImage getPixmap() const { return m_pixmap; }
  QList<QPainterPath> getPaths() const { return m_paths; }
  QTransform getTransform() const { return m_transform; }
  QPointF getCentre() const { return m_centre; }

private:
  QImage m_pixmap;
  QList<QPainterPath> m_paths;
  QTransform m_transform;
  QPointF m_centre;
};

// The pixels selected on one raster layer: outlines drawn with the selection tool and, once the user moves or
// transforms them, the lifted pixels floating over the layer with their transform until they are confirmed.
//
// Paths, bounding rectangle and centre are selection-local; the transform maps them to layer coordinates, the
// pixel grid of the layer's full-canvas picture (a cropped layer is expanded to the canvas for the time of each
// pixel operation). Every change of the layer's pixels is an undo step recorded with pushDone: the operation
// makes the change itself and the step only replays it on undo and redo.
//
// The floating pixels are a premultiplied ARGB32 QImage, like every picture below the widgets.
class PixmapSelection : public Selection
{
public:
  // Whether the main window is the active window: the selection then works on the panel handle's current panel,
  // otherwise on the page handle's current exposure-sheet page.
  using ActiveWindowTest = std::function<bool()>;

  PixmapSelection(SelectionHandle &handle, PanelHandle &panelHandle, XSheetPageHandle &pageHandle,
                  ActiveWindowTest isMainWindowActive);

  bool isEmpty() const override { return m_paths.isEmpty(); }
  // Drops the outlines, the floating pixels, the transform, layer, sketch and centre.
  void selectNone(bool notify) override;

  void copySelection() override;
  void pasteSelection() override;
  void deleteSelection() override;
  void cutSelection() override;

  const QList<QPainterPath> &getPaths() const { return m_paths; }
  void setPaths(const QList<QPainterPath> &paths) { m_paths = paths; }

  bool isFloating() const { return !m_floatingPixmap.isNull(); }
  QImage getFloatingPixmap() const { return m_floatingPixmap; }
  void setFloatingPixmap(const QImage &pixmap) { m_floatingPixmap = pixmap; }

  QTransform getTransform() const { return m_transform; }
  // A transform that cannot place pixels (a component that is not a number, a zero width or height) is refused
  // and the selection keeps the one it has; both return whether the transform was taken.
  bool setTransform(const QTransform &transform);
  // Follows the current transform by the matrix.
  bool multiplyTransform(const QTransform &matrix);
  // Whether a transform maps the selection onto an area of the layer: finite and invertible.
  static bool isUsableTransform(const QTransform &transform);

  Layer *getLayer() const { return m_layer.getPointer(); }
  void setLayer(Layer *layer) { m_layer = layer; }
  Sketch *getSketch() const { return m_sketch; }
  void setSketch(Sketch *sketch) { m_sketch = sketch; }

  QPointF getCentre() const { return m_centre; }
  void setCentre(const QPointF &centre) { m_centre = centre; }

  // The union of the integer rectangles covering every path; QRect() (0, 0, -1, -1) without paths.
  QRect getBoundingRect() const;

  // Adds an outline as an undo step and recentres the selection on the new bounding rectangle.
  void addPath(const QPainterPath &path);
  // Lifts the selected pixels of the current layer into the floating pixmap, as the step "Selection".
  void makeFloating();
  // Draws the floating pixels into their layer through the transform, as the step "Confirm Transform"; the
  // outlines and the transform stay.
  void confirmFloating();

  // The sketch the raster selection works on: the current panel's when the main window is the active window,
  // otherwise the current exposure-sheet page's. Null when there is none.
  Sketch *currentSketch() const;
  // Makes the panel of an edited drawing current while the main window is in use, so that it is on screen.
  void showSketch(Sketch *sketch) const;

private:
  PanelHandle *m_panelHandle;
  XSheetPageHandle *m_pageHandle;
  ActiveWindowTest m_isMainWindowActive;
  QList<QPainterPath> m_paths;
  QTransform m_transform;
  QImage m_floatingPixmap;
  QPointF m_centre;
  TSmartPointerT<Layer> m_layer;
  QPointer<Sketch> m_sketch;
};

// The pixel operations of the raster selection, on a layer's full-canvas pixel grid. Each expands a cropped
// upper layer of a panel drawing to the canvas for its own duration and crops it again afterwards.

// Clears the pixels under a path: opaque white on the background, transparent elsewhere. The sketch then
// announces sketchModified().
void erasePath(const QPainterPath &path, Sketch *sketch, Layer *layer);
// A copy of the pixels under a path, of the size of the integer rectangle covering it; transparent outside the
// path. Null for an empty path.
QImage liftPixmap(const QPainterPath &path, Sketch *sketch, Layer *layer);
// Copies the pixels under every path into the picture, each at its place relative to the rectangle's top-left,
// then clears them all from the layer.
void liftPaths(QImage &device, const QList<QPainterPath> &paths, const QRect &rect, Layer *layer, Sketch *sketch);
// Draws a picture into the layer at the top-left of the path's covering rectangle, through the matrix. The
// sketch then announces sketchModified().
void pastePixmap(const QImage &pixmap, const QPainterPath &path, Sketch *sketch, Layer *layer,
                 const QTransform &matrix);
