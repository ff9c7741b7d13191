#pragma once

#include <QBitArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QTransform>

// The pixel side of a raster stroke in a viewer: the stroke buffer that a translucent stroke is painted into at
// full strength, the layer's pixels as they were before the stroke, and the dirty rectangle the stroke has
// touched so far. Because every piece restores the layer from the pixels before before laying the whole
// buffer over it at the stroke's opacity, overlapping pieces never build up: a 50 % stroke that crosses itself
// stays 50 % everywhere. Rectangles are in sketch coordinates; sketchToLayer maps them onto the layer's pixels
// (the inverse of the layer's current matrix, the same matrix the tool paints the buffer with).
//
// Nothing is copied when a stroke begins: the earlier pixels are kept tile by tile, the first time the stroke
// is about to change a tile (keep()), so that starting a stroke on a large canvas costs nothing, and the
// buffer's memory is only touched where the stroke paints.
class StrokeBuffer
{
public:
  // A transparent buffer of the canvas size; an empty size gives a null buffer. The dirty rectangle is cleared.
  void reset(const QSize &canvasSize);

  // Where a translucent stroke is painted, at full strength. Only a buffer handed out for painting is cleared when
  // the stroke ends: an opaque stroke, painted on the layer itself, leaves it as it was.
  QImage &image()
  {
    m_bufferHandedOut = true;
    return m_buffer;
  }
  const QImage &image() const { return m_buffer; }

  // Starts a stroke on a layer of the given size: no earlier pixels are kept yet. A layer that holds no pixels
  // before the stroke (layerClear) has nothing to keep: its earlier pixels are transparent everywhere.
  void begin(const QSize &layerSize, bool layerClear = false);
  // Keeps a deep copy of all the layer's pixels as they are now, as if the stroke were about to change them all.
  void setSnapshot(const QImage &layerPixels);
  // Keeps the layer's pixels under layerRect (layer pixels) that are not kept yet: call it before the layer
  // changes there.
  void keep(const QImage &layer, const QRect &layerRect);
  // The layer's pixels under layerRect as they were before the stroke; layer is its present state.
  QImage before(const QImage &layer, const QRect &layerRect);

  // The sketch area touched by the stroke under way; null between strokes.
  QRect dirtyRect() const { return m_dirty; }

  // Makes a painted piece visible on the layer and returns the sketch rectangle to repaint. Below opacity 1 the
  // layer's pixels under the piece are restored from the earlier pixels and the buffer is drawn over them at
  // the opacity, removing alpha when erase is set (the background layer keeps its pixels opaque, so there the
  // eraser's white stamp is laid on instead). At opacity 1 the tool has painted the layer itself and only the
  // dirty rectangle grows.
  QRect composite(QImage &layer, const QTransform &sketchToLayer, const QRect &rect, double opacity, bool erase,
                  bool background);

  // Ends the stroke: the buffer, if it was handed out, is cleared under the dirty rectangle, the earlier pixels are
  // dropped, and the dirty rectangle becomes null.
  void end(const QTransform &sketchToLayer);

  // The rectangle of layer pixels under a sketch rectangle, clipped to the image.
  static QRect layerRect(const QRect &sketchRect, const QTransform &sketchToLayer, const QImage &layer);

private:
  static constexpr int tileSide = 128;

  QRect tileSpan(const QRect &layerRect) const;
  QRect layerBounds() const { return QRect(QPoint(0, 0), m_layerSize); }

  QImage m_buffer;
  QImage m_snapshot;
  QSize m_layerSize;
  bool m_layerClear = false;
  QBitArray m_kept;
  int m_tileColumns = 0;
  QRect m_dirty;
  bool m_bufferHandedOut = false;
};
