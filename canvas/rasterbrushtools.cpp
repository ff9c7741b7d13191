#include "rasterbrushtools.h"

#include "layer.h"
#include "sketch.h"
#include "startup.h"
#include "tapp.h"
#include "thickstrokepainter.h"
#include "timagecache.h"
#include "undo.h"

#include <QPainter>
#include <QPen>
#include <QUndoCommand>

#include <cmath>

namespace
{

bool fullPressure(const TThickPoint &a, const TThickPoint &b)
{
  return a.thick == 255.0 && b.thick == 255.0;
}

// The box of a piece's points in sketch coordinates.
QRectF pointsBox(std::initializer_list<TThickPoint> points)
{
  QRectF box;
  for (const TThickPoint &p : points)
    box |= QRectF(p.x, p.y, 0.0, 0.0).adjusted(-0.5, -0.5, 0.5, 0.5);
  return box;
}

} // namespace

bool paintLayerInPlace(Layer *layer, const std::function<void(QImage &)> &paint)
{
  // The fetched pixels are handed over: the cache paints them and keeps them even when it let them go meanwhile,
  // so it refuses only a layer without pixels.
  return TImageCache::instance()->modify(layer->cacheId, layer->getImage(), paint);
}

UndoRasterStroke::UndoRasterStroke(const QString &text, Sketch *sketch, const QImage &before, const QImage &after,
                                   const QRect &layerRect, const LayerExtent &extentBefore)
    : QUndoCommand(text), m_sketch(sketch), m_before(before), m_after(after), m_layerRect(layerRect),
      m_extentBefore(extentBefore)
{
}

void UndoRasterStroke::putPixels(Layer *layer, const QImage &pixels) const
{
  if (!layer->isBackground)
    layer->expandToCanvas();
  if (pixels.isNull())
    return;
  const bool painted = paintLayerInPlace(layer, [this, &pixels](QImage &image) {
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(m_layerRect.topLeft(), pixels);
  });
  if (!painted)
    qWarning("A stroke's pixels found no layer picture to go back into.");
}

void UndoRasterStroke::restoreExtent(Layer *layer) const
{
  if (m_extentBefore.fullCanvas || m_extentBefore.bbox.isEmpty() || layer->isBackground || !layer->isFullCanvas)
    return;
  const QImage canvas = layer->getImage();
  layer->setRaster(canvas.copy(m_extentBefore.bbox));
  layer->bbox = m_extentBefore.bbox;
  layer->isFullCanvas = false;
}

void UndoRasterStroke::announce(Sketch *sketch, Layer *layer)
{
  layer->imageState = ImageModified;
  sketch->notifySketchModified();
}

void UndoRasterStroke::undo()
{
  Layer *target = layer();
  if (!target)
    return;
  // Undoing the first stroke of a new layer frees its canvas-sized picture rather than clearing it.
  if (!(m_extentBefore.undrawn && target->returnToUndrawn())) {
    putPixels(target, m_before);
    restoreExtent(target);
  }
  announce(sketch(), target);
}

void UndoRasterStroke::redo()
{
  Layer *target = layer();
  if (!target)
    return;
  putPixels(target, m_after);
  announce(sketch(), target);
}

UndoLayerStroke::UndoLayerStroke(const QString &text, Sketch *sketch, Layer *layer, const QImage &before,
                                 const QImage &after, const QRect &layerRect, const LayerExtent &extentBefore)
    : UndoRasterStroke(text, sketch, before, after, layerRect, extentBefore), m_layer(layer)
{
}

UndoPencil::UndoPencil(Sketch *sketch, Layer *layer, const QImage &before, const QImage &after, const QRect &layerRect,
                       const LayerExtent &extentBefore)
    : UndoLayerStroke(QObject::tr("Pencil"), sketch, layer, before, after, layerRect, extentBefore)
{
}

UndoPaintBrush::UndoPaintBrush(Sketch *sketch, Layer *layer, const QImage &before, const QImage &after,
                               const QRect &layerRect, const LayerExtent &extentBefore)
    : UndoLayerStroke(QObject::tr("Paintbrush"), sketch, layer, before, after, layerRect, extentBefore)
{
}

UndoEraser::UndoEraser(Sketch *sketch, Layer *layer, const QImage &before, const QImage &after, const QRect &layerRect,
                       const LayerExtent &extentBefore)
    : UndoLayerStroke(QObject::tr("Eraser"), sketch, layer, before, after, layerRect, extentBefore)
{
}

UndoAirBrush::UndoAirBrush(Sketch *sketch, int layerIndex, const QImage &before, const QImage &after,
                           const QRect &layerRect, const LayerExtent &extentBefore)
    : UndoRasterStroke(QObject::tr("Airbrush"), sketch, before, after, layerRect, extentBefore),
      m_layerIndex(layerIndex)
{
}

Layer *UndoAirBrush::layer() const
{
  return sketch()->getLayer(m_layerIndex);
}

RasterBrushTool::RasterBrushTool(const char *name, double minSize, double maxSize, double size,
                                 const char *strengthName, double minStrength, double maxStrength, double strength,
                                 double strengthScale, BrushCursor::Kind cursorKind)
    : BasicTool(name, ToolKind::RasterBrush), m_size("Size:", minSize, maxSize, size, true),
      m_strength(strengthName, minStrength, maxStrength, strength, true), m_strengthScale(strengthScale),
      m_cursor(cursorKind)
{
  bindProperty(m_size);
  bindProperty(m_strength);
}

double RasterBrushTool::samplePressure(const ToolMouseEvent &event) const
{
  // A mouse reaches the tool with full pressure but releases with 0; only a pen's readings count.
  return m_usePressure && m_penSeen ? event.pressure : 255.0;
}

Layer *RasterBrushTool::strokeLayer() const
{
  if (!m_strokeSketch || !m_session)
    return nullptr;
  Layer *layer = m_strokeSketch->getCurrentLayer();
  if (!layer || layer != m_session->layer())
    return nullptr;
  return !layer->hidden && !layer->locked ? layer : nullptr;
}

QColor RasterBrushTool::drawingColour() const
{
  const QColor colour = TApp::instance()->getCurrentColor();
  return colour.isValid() ? colour : QColor(Qt::black);
}

void RasterBrushTool::pressAt(const QPointF &point, const ToolMouseEvent &event)
{
  // The stroke's shape is every move the pointer made: the next moves must reach the tool unmerged.
  keepEveryPointerMove();
  m_usePressure = TApp::instance()->getPreferences().tabletPressure;
  m_penSeen = event.fromPen;
  m_strokeViewer = getViewer();
  m_session.reset();
  m_samples.clear();
  m_samples.emplace_back(point.x(), point.y(), samplePressure(event));
  m_strokeSketch = nullptr;
  if (!m_strokeViewer)
    return;
  takeStrokeColour();
  m_strokeSketch = m_strokeViewer->getSketch();
  if (!m_strokeSketch)
    return;
  Layer *layer = m_strokeSketch->getCurrentLayer();
  if (!layer || layer->hidden || layer->locked)
    return;
  m_extentBefore = LayerExtent{layer->isFullCanvas, layer->bbox, layer->isUndrawn()};
  // A viewer that cannot begin the stroke (or begins it on another layer) gets none of its moves.
  m_session = m_strokeViewer->beginStroke();
  if (m_session && m_session->layer() != layer)
    m_session.reset();
}

void RasterBrushTool::dragTo(const QPointF &point, const ToolMouseEvent &event)
{
  if (!strokeLayer())
    return;
  const TThickPoint last = m_samples.back();
  const double dx = point.x() - last.x;
  const double dy = point.y() - last.y;
  if (dx * dx + dy * dy < 4.0)
    return;
  m_penSeen = m_penSeen || event.fromPen;
  const TThickPoint sample(point.x(), point.y(), samplePressure(event));
  const TThickPoint middle = (last + sample) * 0.5;
  m_samples.push_back(middle);
  m_samples.push_back(sample);

  const size_t n = m_samples.size();
  if (n == 3)
    paintPiece(pointsBox({m_samples.front(), middle}), [this, middle](QPainter &painter, QRect *touched) {
      paintSegment(painter, m_samples.front(), middle, touched);
    });
  else
    paintPiece(pointsBox({m_samples[n - 4], last, middle}), [this, n, last, middle](QPainter &painter, QRect *touched) {
      paintCurve(painter, m_samples[n - 4], last, middle, touched);
    });
}

void RasterBrushTool::releaseAt(const QPointF &point, const ToolMouseEvent &event)
{
  if (!m_session)
    return;
  Layer *layer = strokeLayer();
  if (layer) {
    m_penSeen = m_penSeen || event.fromPen;
    paintRelease(TThickPoint(point.x(), point.y(), samplePressure(event)));
  }
  finishStroke();
}

void RasterBrushTool::finishPendingStroke()
{
  if (m_session)
    finishStroke();
}

void RasterBrushTool::deactivateTool()
{
  finishPendingStroke();
}

void RasterBrushTool::finishStroke()
{
  // The session ends with this function, whatever it pushes.
  const std::unique_ptr<TTool::StrokeSession> session = std::move(m_session);
  Layer *strokeLayer = session->layer();
  // What was painted gets its undo step even when the layer stopped being current meanwhile; a layer that left
  // the sketch has no place to undo into.
  Layer *layer = m_strokeSketch && m_strokeSketch->getLayerIndex(strokeLayer) >= 0 ? strokeLayer : nullptr;
  if (!layer)
    return;
  Sketch *sketch = m_strokeSketch;
  // Exposure-sheet strokes are composited in the page's view, so their rectangle maps back through it.
  const QTransform toLayer = sketch->isXSheetSketch() && m_strokeViewer ? m_strokeViewer->getViewMatrix().inverted()
                                                                        : layer->getCurrentMatrix().inverted();
  const QImage image = layer->getImage();
  const QRect dirty = session->dirtyRect();
  QRect layerRect;
  if (!dirty.isNull())
    layerRect = toLayer.mapRect(QRectF(dirty)).toAlignedRect() & image.rect();
  QImage before;
  QImage after;
  if (!layerRect.isEmpty()) {
    before = session->pixelsBefore(layerRect);
    after = image.copy(layerRect);
    if (before.isNull())
      layerRect = QRect();
  }
  // A stroke that changed no pixel is no step and leaves the layer unmodified.
  if (!before.isNull() && before == after)
    return;
  // The stroke painted the pixels already: the layer is announced as changed the way the step's redo does it,
  // and the step is recorded as done.
  UndoRasterStroke::announce(sketch, layer);
  pushDone(makeUndo(sketch, layer, before, after, layerRect, m_extentBefore));
}

void RasterBrushTool::paintRelease(const TThickPoint &release)
{
  if (m_samples.size() == 1) {
    paintClick(release);
    return;
  }
  // The moves painted up to the midpoint of the last two samples: the stroke ends where the pointer was released.
  const TThickPoint lastMiddle = m_samples[m_samples.size() - 2];
  paintPiece(pointsBox({lastMiddle, release}), [this, lastMiddle, release](QPainter &painter, QRect *touched) {
    paintSegment(painter, lastMiddle, release, touched);
  });
}

void RasterBrushTool::paintPiece(const QRectF &reach, const Piece &piece)
{
  Layer *layer = strokeLayer();
  if (!layer)
    return;
  const double strength = getStrength();
  const QTransform toLayer = layer->getCurrentMatrix().inverted();
  QRect touched;
  const auto draw = [&](QImage &target, bool erase) {
    QPainter painter(&target);
    if (erase)
      painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.setTransform(toLayer);
    preparePainter(painter);
    piece(painter, &touched);
  };
  if (strength < 1.0) {
    QImage *buffer = m_session->buffer();
    if (!buffer || buffer->isNull())
      return;
    draw(*buffer, false);
  } else {
    if (!layer->isBackground)
      layer->expandToCanvas();
    const double grow = brushReach() + compositeMargin() + 2.0;
    m_session->aboutToPaint(reach.adjusted(-grow, -grow, grow, grow).toAlignedRect());
    const bool erase = erases() && !layer->isBackground;
    if (!paintLayerInPlace(layer, [&](QImage &image) { draw(image, erase); }))
      return;
  }
  const int margin = compositeMargin();
  if (!touched.isNull())
    touched.adjust(-margin, -margin, margin, margin);
  m_session->composite(touched, strength, erases());
}

void RasterBrushTool::refreshCursor()
{
  TTool::Viewer *viewer = getViewer();
  if (!viewer)
    return;
  const QTransform view = viewer->getViewMatrix();
  const double zoom = std::sqrt(view.m11() * view.m11() + view.m12() * view.m12());
  m_cursor.update(getSize(), zoom);
  viewer->setToolCursor(m_cursor.cursor());
}

PencilTool::PencilTool()
    : RasterBrushTool("PencilTool", 1, 4, 1, "Hardness:", 1, 20, 5, 20.0, BrushCursor::Kind::Pencil)
{
}

QStringList PencilTool::getHardnessNames()
{
  return {QStringLiteral("9H"), QStringLiteral("8H"), QStringLiteral("7H"), QStringLiteral("6H"), QStringLiteral("5H"),
          QStringLiteral("4H"), QStringLiteral("3H"), QStringLiteral("2H"), QStringLiteral("H"),  QStringLiteral("F"),
          QStringLiteral("HB"), QStringLiteral("B"),  QStringLiteral("2B"), QStringLiteral("3B"), QStringLiteral("4B"),
          QStringLiteral("5B"), QStringLiteral("6B"), QStringLiteral("7B"), QStringLiteral("8B"), QStringLiteral("9B")};
}

void PencilTool::takeStrokeColour()
{
  m_strokeColour = drawingColour();
}

void PencilTool::preparePainter(QPainter &painter) const
{
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QBrush(m_strokeColour), getSize(), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  painter.setBrush(Qt::NoBrush);
}

void PencilTool::paintSegment(QPainter &painter, const TThickPoint &a, const TThickPoint &b, QRect *touched)
{
  paintPenSegment(&painter, a, b, touched);
}

void PencilTool::paintCurve(QPainter &painter, const TThickPoint &a, const TThickPoint &c, const TThickPoint &b,
                            QRect *touched)
{
  paintPenCurve(&painter, a, c, b, touched);
}

QUndoCommand *PencilTool::makeUndo(Sketch *sketch, Layer *layer, const QImage &before, const QImage &after,
                                   const QRect &layerRect, const LayerExtent &extentBefore)
{
  return new UndoPencil(sketch, layer, before, after, layerRect, extentBefore);
}

void StampTool::activateTool()
{
  m_stamp = buildStamp();
}

bool StampTool::propertyEdited(const QString &)
{
  m_stamp = buildStamp();
  return true;
}

const QImage &StampTool::stamp()
{
  // A tool used before it was ever made current still has a brush.
  if (m_stamp.isNull())
    m_stamp = buildStamp();
  return m_stamp;
}

void StampTool::preparePainter(QPainter &painter) const
{
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

void StampTool::paintSegment(QPainter &painter, const TThickPoint &a, const TThickPoint &b, QRect *touched)
{
  paintStampSegment(&painter, stamp(), a, b, touched, !fullPressure(a, b));
}

void StampTool::paintCurve(QPainter &painter, const TThickPoint &a, const TThickPoint &c, const TThickPoint &b,
                           QRect *touched)
{
  paintStampCurve(&painter, stamp(), a, c, b, touched, !(fullPressure(a, b) && c.thick == 255.0));
}

void StampTool::paintClick(const TThickPoint &release)
{
  paintPiece(pointsBox({release}), [this, release](QPainter &painter, QRect *touched) {
    paintStamp(&painter, stamp(), release, touched, true);
  });
}

PaintBrushTool::PaintBrushTool()
    : StampTool("PaintBrushTool", 4, 100, 24, "Opacity:", 0, 100, 100, 100.0, BrushCursor::Kind::Brush)
{
}

QImage PaintBrushTool::buildStamp() const
{
  return BrushStamp::paintBrush(getSize(), drawingColour());
}

QUndoCommand *PaintBrushTool::makeUndo(Sketch *sketch, Layer *layer, const QImage &before, const QImage &after,
                                       const QRect &layerRect, const LayerExtent &extentBefore)
{
  return new UndoPaintBrush(sketch, layer, before, after, layerRect, extentBefore);
}

AirBrushTool::AirBrushTool()
    : StampTool("AirBrushTool", 4, 100, 24, "Opacity:", 0, 100, 100, 100.0, BrushCursor::Kind::Brush)
{
}

QImage AirBrushTool::buildStamp() const
{
  return BrushStamp::airBrush(getSize(), drawingColour());
}

QUndoCommand *AirBrushTool::makeUndo(Sketch *sketch, Layer *layer, const QImage &before, const QImage &after,
                                     const QRect &layerRect, const LayerExtent &extentBefore)
{
  return new UndoAirBrush(sketch, sketch->getLayerIndex(layer), before, after, layerRect, extentBefore);
}

EraserTool::EraserTool()
    : StampTool("EraserTool", 2, 100, 24, "Opacity:", 0, 100, 100, 100.0, BrushCursor::Kind::Eraser)
{
}

QImage EraserTool::buildStamp() const
{
  return BrushStamp::eraser(getSize());
}

QUndoCommand *EraserTool::makeUndo(Sketch *sketch, Layer *layer, const QImage &before, const QImage &after,
                                   const QRect &layerRect, const LayerExtent &extentBefore)
{
  return new UndoEraser(sketch, layer, before, after, layerRect, extentBefore);
}
