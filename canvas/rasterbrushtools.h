#pragma once

#include "basictools.h"
#include "brushstamp.h"
#include "layer.h"
#include "sketch.h"
#include "toolcursor.h"
#include "tthickpoint.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QUndoCommand>

#include <functional>
#include <memory>
#include <vector>

class QPainter;

// Paints on the layer's cached pixels in place: painting on a handle from Layer::getImage would detach a copy of
// the whole canvas for every piece. False when the layer has no pixels to paint on.
bool paintLayerInPlace(Layer *layer, const std::function<void(QImage &)> &paint);

// How much of the canvas a layer's picture covered before a stroke widened it to the whole canvas.
struct LayerExtent
{
  bool fullCanvas = true;
  QRect bbox;
  // The layer held no pixels before the stroke (a new layer): undo leaves it so again.
  bool undrawn = false;
};

// One raster stroke as an undo step: the layer's pixels under the stroke before and after it. Both are put back
// with Source composition, so transparent pixels return too (an imported background may have some). Undo also
// gives a layer that was cropped before the stroke its crop back. The stroke painted its pixels before the step
// is recorded, so the step is recorded with pushDone.
class UndoRasterStroke : public QUndoCommand
{
public:
  void undo() override;
  void redo() override;

  // Marks the layer's pixels modified and announces the sketch's change, as each undo and redo of a stroke does.
  static void announce(Sketch *sketch, Layer *layer);

protected:
  // layerRect is the stroke's rectangle in the layer's pixels, where the two pictures go.
  UndoRasterStroke(const QString &text, Sketch *sketch, const QImage &before, const QImage &after,
                   const QRect &layerRect, const LayerExtent &extentBefore);

  Sketch *sketch() const { return m_sketch.getPointer(); }
  virtual Layer *layer() const = 0;

private:
  void putPixels(Layer *layer, const QImage &pixels) const;
  void restoreExtent(Layer *layer) const;

  TSmartPointerT<Sketch> m_sketch;
  QImage m_before;
  QImage m_after;
  QRect m_layerRect;
  LayerExtent m_extentBefore;
};

// A stroke step bound to the layer that was drawn on (one reference held).
class UndoLayerStroke : public UndoRasterStroke
{
public:
  UndoLayerStroke(const QString &text, Sketch *sketch, Layer *layer, const QImage &before, const QImage &after,
                  const QRect &layerRect, const LayerExtent &extentBefore);

protected:
  Layer *layer() const override { return m_layer.getPointer(); }

private:
  TSmartPointerT<Layer> m_layer;
};

class UndoPencil final : public UndoLayerStroke
{
public:
  UndoPencil(Sketch *sketch, Layer *layer, const QImage &before, const QImage &after, const QRect &layerRect,
             const LayerExtent &extentBefore);
};

class UndoPaintBrush final : public UndoLayerStroke
{
public:
  UndoPaintBrush(Sketch *sketch, Layer *layer, const QImage &before, const QImage &after, const QRect &layerRect,
                 const LayerExtent &extentBefore);
};

class UndoEraser final : public UndoLayerStroke
{
public:
  UndoEraser(Sketch *sketch, Layer *layer, const QImage &before, const QImage &after, const QRect &layerRect,
             const LayerExtent &extentBefore);
};

// The airbrush step finds its layer by the index it had in the sketch.
class UndoAirBrush final : public UndoRasterStroke
{
public:
  UndoAirBrush(Sketch *sketch, int layerIndex, const QImage &before, const QImage &after, const QRect &layerRect,
               const LayerExtent &extentBefore);

protected:
  Layer *layer() const override;

private:
  int m_layerIndex;
};

// A raster brush: paints on the viewer's sketch's current layer, through the stroke protocol of TTool::Viewer.
// A press starts a stroke, every move at least 2 units from the last sample paints one piece, the release
// pushes one undo step. The stroke is a straight piece to the first midpoint, then quadratic curves from
// midpoint to midpoint bent towards the samples between them, and a straight piece from the last midpoint to
// where the pointer was released.
class RasterBrushTool : public BasicTool
{
public:
  int toolKind() const override { return ToolKind::RasterBrush; }
  void pressAt(const QPointF &point, const ToolMouseEvent &event) override;
  void dragTo(const QPointF &point, const ToolMouseEvent &event) override;
  void releaseAt(const QPointF &point, const ToolMouseEvent &event) override;
  void finishPendingStroke() override;
  bool strokeUnderWay() const override { return m_session != nullptr; }
  // A tool shortcut pressed with the button held switches tools in mid-stroke: the stroke is committed first.
  void deactivateTool() override;
  void refreshCursor() override;

  double getSize() const { return m_size.getValue(); }
  // The stroke's strength 0..1: the pencil's hardness / 20, the others' opacity / 100. Full strength paints
  // straight onto the layer, less goes through the viewer's stroke buffer.
  double getStrength() const { return m_strength.getValue() / m_strengthScale; }
  const std::vector<TThickPoint> &getSamples() const { return m_samples; }

protected:
  RasterBrushTool(const char *name, double minSize, double maxSize, double size, const char *strengthName,
                  double minStrength, double maxStrength, double strength, double strengthScale,
                  BrushCursor::Kind cursorKind);

  using Piece = std::function<void(QPainter &, QRect *)>;

  virtual void takeStrokeColour() {}
  // Render hints and pen of the painter that paints a piece.
  virtual void preparePainter(QPainter &painter) const = 0;
  // The piece from sample a to b, or along the curve a-c-b.
  virtual void paintSegment(QPainter &painter, const TThickPoint &a, const TThickPoint &b, QRect *touched) = 0;
  virtual void paintCurve(QPainter &painter, const TThickPoint &a, const TThickPoint &c, const TThickPoint &b,
                          QRect *touched) = 0;
  // A press released without an accepted move; the pencil paints nothing for it.
  virtual void paintClick(const TThickPoint &release) { Q_UNUSED(release); }
  // The margin the composited rectangle gets around a piece.
  virtual int compositeMargin() const { return 0; }
  virtual bool erases() const { return false; }
  virtual QUndoCommand *makeUndo(Sketch *sketch, Layer *layer, const QImage &before, const QImage &after,
                                 const QRect &layerRect, const LayerExtent &extentBefore) = 0;

  // Paints a piece where the stroke's strength sends it and composites it on the viewer. reach is the sketch
  // rectangle the piece can change: the box of its points, grown by the brush by paintPiece.
  void paintPiece(const QRectF &reach, const Piece &piece);
  // How far beyond its points a piece paints, in sketch units.
  virtual double brushReach() { return getSize(); }
  QColor drawingColour() const;

private:
  double samplePressure(const ToolMouseEvent &event) const;
  // The last piece, from the last midpoint to the release point.
  void paintRelease(const TThickPoint &release);
  // The layer the stroke began on while it is still the stroke sketch's current layer and is neither hidden
  // nor locked; null otherwise, and before the stroke began.
  Layer *strokeLayer() const;
  void finishStroke();

  TDoubleProperty m_size;
  TDoubleProperty m_strength;
  double m_strengthScale;
  BrushCursor m_cursor;

  std::vector<TThickPoint> m_samples;
  TTool::Viewer *m_strokeViewer = nullptr;
  QPointer<Sketch> m_strokeSketch;
  // The stroke under way: its layer, buffer, earlier pixels and dirty rectangle. The undo step belongs to its
  // layer, whatever happens to the sketch's current layer meanwhile.
  std::unique_ptr<TTool::StrokeSession> m_session;
  bool m_usePressure = false;
  bool m_penSeen = false;
  LayerExtent m_extentBefore;
};

class PencilTool final : public RasterBrushTool
{
public:
  PencilTool();

  // "9H" .. "9B" for hardness 1 .. 20, shown by the tool options bar's hardness slider.
  static QStringList getHardnessNames();

protected:
  void takeStrokeColour() override;
  void preparePainter(QPainter &painter) const override;
  void paintSegment(QPainter &painter, const TThickPoint &a, const TThickPoint &b, QRect *touched) override;
  void paintCurve(QPainter &painter, const TThickPoint &a, const TThickPoint &c, const TThickPoint &b,
                  QRect *touched) override;
  int compositeMargin() const override { return 5; }
  QUndoCommand *makeUndo(Sketch *sketch, Layer *layer, const QImage &before, const QImage &after,
                         const QRect &layerRect, const LayerExtent &extentBefore) override;

private:
  QColor m_strokeColour;
};

// The tools that repeat a stamp along the stroke; the stamp is rebuilt when the tool becomes current and on every
// property change, the drawing colour's included.
class StampTool : public RasterBrushTool
{
public:
  void activateTool() override;
  bool propertyEdited(const QString &propertyName) override;

  const QImage &getStamp() const { return m_stamp; }

protected:
  using RasterBrushTool::RasterBrushTool;

  virtual QImage buildStamp() const = 0;

  void preparePainter(QPainter &painter) const override;
  void paintSegment(QPainter &painter, const TThickPoint &a, const TThickPoint &b, QRect *touched) override;
  void paintCurve(QPainter &painter, const TThickPoint &a, const TThickPoint &c, const TThickPoint &b,
                  QRect *touched) override;
  void paintClick(const TThickPoint &release) override;

  double brushReach() override { return stamp().width() / 2.0 + 2.0; }

private:
  const QImage &stamp();

  QImage m_stamp;
};

class PaintBrushTool final : public StampTool
{
public:
  PaintBrushTool();

protected:
  QImage buildStamp() const override;
  QUndoCommand *makeUndo(Sketch *sketch, Layer *layer, const QImage &before, const QImage &after,
                         const QRect &layerRect, const LayerExtent &extentBefore) override;
};

class AirBrushTool final : public StampTool
{
public:
  AirBrushTool();

protected:
  QImage buildStamp() const override;
  QUndoCommand *makeUndo(Sketch *sketch, Layer *layer, const QImage &before, const QImage &after,
                         const QRect &layerRect, const LayerExtent &extentBefore) override;
};

// Removes alpha from a layer; on the background, which stays opaque, it paints white.
class EraserTool final : public StampTool
{
public:
  EraserTool();
  int cursorId() const override { return ToolCursorId::Eraser; }

protected:
  QImage buildStamp() const override;
  bool erases() const override { return true; }
  QUndoCommand *makeUndo(Sketch *sketch, Layer *layer, const QImage &before, const QImage &after,
                         const QRect &layerRect, const LayerExtent &extentBefore) override;
};
