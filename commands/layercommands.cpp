/*
 * Turns each edit of a sketch's layers into a QUndoCommand and hands it to pushUndo. The free
 * functions check panel, sketch and index first, so the command classes work on pointers that are
 * already known to be set, and they capture the state for undo in their constructors, before
 * anything changes. The commands that change the layer list address layers by index, which holds
 * because undo and redo run in strict stack order. Where the indices of existing layers shift, the
 * pixels of all layers are also held in memory and the layers are marked for writing. Merging and
 * resetting the animation group several commands into one macro.
 */
#include "layercommands.h"

#include "animationtiming.h"
#include "viewmatrixcommand.h"
#include "layer.h"
#include "panel.h"
#include "placement.h"
#include "sketch.h"
#include "undo.h"

#include <QObject>
#include <QPainter>
#include <QUndoCommand>

#include <cmath>

namespace
{
// Holds the new layer by smart pointer, so the layer survives while it is undone and the sketch no
// longer lists it.
class UndoAddLayer final : public QUndoCommand
{
public:
  UndoAddLayer(Sketch *sketch, Layer *layer)
      : QUndoCommand(QObject::tr("Add Layer")), m_sketch(sketch), m_layer(layer),
        m_currentBefore(sketch->getCurrentLayerIndex())
  {
  }

  void redo() override
  {
    m_sketch->addLayer(m_layer.getPointer());
    // Set on every redo, not just the first one, because a layer that comes back after an undo has
    // to be written again.
    m_layer->imageState = ImageModified;
    // The new layer is the last in the list, so its index is the count less one: the fourth layer
    // becomes current as index 3.
    m_sketch->setCurrentLayerIndex(m_sketch->getLayerCount() - 1);
    m_sketch->notifySketchModified();
  }

  void undo() override
  {
    // A layer that leaves the document keeps its pixels in memory; one nobody drew on has none to keep, and
    // asking for them would make a canvas-sized picture for it.
    if (!m_layer->isUndrawn())
      m_layer->getRaster(false);
    m_sketch->removeLayer(m_layer.getPointer());
    m_sketch->setCurrentLayerIndex(m_currentBefore);
    m_sketch->notifySketchModified();
  }

private:
  TSmartPointerT<Sketch> m_sketch;
  TSmartPointerT<Layer> m_layer;
  int m_currentBefore;
};

class UndoDeleteLayer final : public QUndoCommand
{
public:
  UndoDeleteLayer(Sketch *sketch, int index)
      : QUndoCommand(QObject::tr("Delete Layer")), m_sketch(sketch), m_index(index), m_layer(sketch->getLayer(index)),
        m_currentBefore(sketch->getCurrentLayerIndex())
  {
  }

  void redo() override
  {
    // Both directions skip index 0, the background, so undo never inserts a layer that redo did
    // not remove.
    if (m_index == 0)
      return;
    // The deleted layer keeps its pixels; the others are renamed by index and written again.
    markLayersForRewrite(m_sketch.getPointer());
    // The marking above has to come first: it walks the sketch's list and would no longer reach
    // the deleted layer after this removal.
    m_sketch->removeLayerAt(m_index);
    m_sketch->setCurrentLayerIndex(m_index - 1);
    m_sketch->notifySketchModified();
  }

  void undo() override
  {
    if (m_index == 0)
      return;
    m_sketch->insertLayer(m_index, m_layer.getPointer());
    // Marked after the insertion, so that the returning layer is in the list and is written again
    // with the others.
    markLayersForRewrite(m_sketch.getPointer());
    m_sketch->setCurrentLayerIndex(m_currentBefore);
    m_sketch->notifySketchModified();
  }

private:
  TSmartPointerT<Sketch> m_sketch;
  int m_index;
  TSmartPointerT<Layer> m_layer;
  int m_currentBefore;
};

class UndoMoveLayer final : public QUndoCommand
{
public:
  UndoMoveLayer(Sketch *sketch, int from, int to)
      : QUndoCommand(QObject::tr("Move Layer")), m_sketch(sketch), m_from(from), m_to(to),
        m_layer(sketch->getLayer(from)), m_currentBefore(sketch->getCurrentLayerIndex())
  {
  }

  void redo() override
  {
    markLayersForRewrite(m_sketch.getPointer());
    m_sketch->removeLayerAt(m_from);
    // The target index counts in the list without the moved layer, which makes it the layer's
    // final index. With layers A B C D, moving 1 to 3 first leaves A C D, then gives A C D B.
    m_sketch->insertLayer(m_to, m_layer.getPointer());
    m_sketch->setCurrentLayerIndex(m_to);
    m_sketch->notifySketchModified();
  }

  void undo() override
  {
    markLayersForRewrite(m_sketch.getPointer());
    // Since m_to is the final index, the same two steps with the indices exchanged restore the
    // order.
    m_sketch->removeLayerAt(m_to);
    m_sketch->insertLayer(m_from, m_layer.getPointer());
    m_sketch->setCurrentLayerIndex(m_currentBefore);
    m_sketch->notifySketchModified();
  }

private:
  TSmartPointerT<Sketch> m_sketch;
  int m_from;
  int m_to;
  TSmartPointerT<Layer> m_layer;
  int m_currentBefore;
};

class UndoRenameLayer final : public QUndoCommand
{
public:
  // The old name is read here, so the command has to be built before the layer gets its new name.
  UndoRenameLayer(Sketch *sketch, Layer *layer, const QString &name)
      : QUndoCommand(QObject::tr("Rename Layer")), m_sketch(sketch), m_layer(layer), m_newName(name),
        m_oldName(layer->name)
  {
  }

  void redo() override { m_layer->name = m_newName; }
  void undo() override { m_layer->name = m_oldName; }

private:
  TSmartPointerT<Sketch> m_sketch;
  TSmartPointerT<Layer> m_layer;
  QString m_newName;
  QString m_oldName;
};

// Replaces a layer's pixels by a canvas-sized raster, kept cropped to what it shows. Undo gives back the
// pixels exactly as they were kept before, cropped or not.
class UndoChangeLayerPixmap final : public QUndoCommand
{
public:
  // The old raster, its box and the full-canvas flag describe one another, so they are taken
  // together here and put back together by undo().
  UndoChangeLayerPixmap(Sketch *sketch, Layer *layer, const QImage &raster)
      : m_sketch(sketch), m_layer(layer), m_new(raster), m_old(layer->getRaster(false)), m_oldBox(layer->bbox),
        m_oldFullCanvas(layer->isFullCanvas)
  {
  }

  void redo() override
  {
    m_layer->setRaster(m_new);
    // The new raster is first declared canvas-sized, with a box covering all of it; this is the
    // state that cropToBBox() then starts from.
    m_layer->bbox = QRect(QPoint(0, 0), m_new.size());
    m_layer->isFullCanvas = true;
    m_layer->cropToBBox();
    markLayersForRewrite(m_sketch.getPointer());
    m_sketch->notifySketchModified();
  }

  void undo() override
  {
    m_layer->setRaster(m_old);
    m_layer->bbox = m_oldBox;
    m_layer->isFullCanvas = m_oldFullCanvas;
    markLayersForRewrite(m_sketch.getPointer());
    m_sketch->notifySketchModified();
  }

private:
  TSmartPointerT<Sketch> m_sketch;
  TSmartPointerT<Layer> m_layer;
  QImage m_new;
  QImage m_old;
  QRect m_oldBox;
  bool m_oldFullCanvas;
};

// What a layer's animation edits change, to put it back.
struct AnimationState
{
  // The start and end offsets are not held here. Changes of those are recorded by UndoSetTiming,
  // through setLayerAnimationParams().
  explicit AnimationState(const Layer *layer)
      : start(layer->startPlacement), end(layer->endPlacement), matrixPos(layer->currentMatrixPos),
        easeIn(layer->EaseIn), easeOut(layer->EaseOut), linear(layer->hasLinearPath),
        controlPoint(layer->curveControlPoint)
  {
  }

  void restore(Layer *layer) const
  {
    layer->setPlacement(start, StartMatrix);
    layer->setPlacement(end, EndMatrix);
    layer->currentMatrixPos = matrixPos;
    layer->EaseIn = easeIn;
    layer->EaseOut = easeOut;
    layer->hasLinearPath = linear;
    layer->curveControlPoint = controlPoint;
  }

  Placement start;
  Placement end;
  // Tells which placement is being shown: resetRotationEdit() takes the end for EndMatrix and the
  // start for anything else.
  int matrixPos;
  int easeIn;
  int easeOut;
  bool linear;
  QPointF controlPoint;
};

// Runs an animation edit on redo and gives back the layer's animation state on undo.
class UndoLayerAnimation final : public QUndoCommand
{
public:
  using Edit = void (*)(Layer *, const AnimationState &);

  // The state is copied before the edit has run, so the edit must not have touched the layer yet.
  UndoLayerAnimation(const QString &text, Sketch *sketch, Layer *layer, Edit edit)
      : QUndoCommand(text), m_sketch(sketch), m_layer(layer), m_before(layer), m_edit(edit)
  {
  }

  void redo() override
  {
    // The edit gets the stored state as well as the layer, so a redo after an undo gives the same
    // result as the first run.
    m_edit(m_layer, m_before);
    m_sketch->notifySketchModified();
  }

  void undo() override
  {
    m_before.restore(m_layer);
    m_sketch->notifySketchModified();
  }

private:
  Sketch *m_sketch;
  Layer *m_layer;
  AnimationState m_before;
  Edit m_edit;
};

void resetAnimationEdit(Layer *layer, const AnimationState &)
{
  layer->resetAnimation();
}

void flipAnimationEdit(Layer *layer, const AnimationState &before)
{
  // Both placements are read from the stored state, because this first call already overwrites the
  // layer's own start.
  layer->setPlacement(before.end, StartMatrix);
  layer->setPlacement(before.start, EndMatrix);
}

void resetRotationEdit(Layer *layer, const AnimationState &before)
{
  Placement placement = before.matrixPos == EndMatrix ? before.end : before.start;
  placement.angle = 0.0;
  // The angle was set directly, so the placement's matrix has to be brought in line with it before
  // the layer takes it over.
  placement.updateMatrix();
  layer->setPlacement(placement, before.matrixPos);
}

// The view without its rotation: it turns back about the point where it shows the canvas centre, keeping its
// zoom and position. A view that cannot be inverted stays as it is.
QTransform withoutRotation(const QTransform &m, const QSize &canvas)
{
  // A zero determinant means that the view cannot be inverted.
  if (m.m11() * m.m22() - m.m21() * m.m12() == 0)
    return m;
  // The angle of the mapped x axis is the view's rotation: for a quarter turn m11 is 0 and m12 is
  // 1, which gives half of pi.
  const double a = std::atan2(m.m12(), m.m11());
  // Whole pixels, counted from 0: a canvas of 1920 by 1080 has its centre at (959, 539).
  const QPoint centre((canvas.width() - 1) / 2, (canvas.height() - 1) / 2);
  const QPoint p = m.map(centre);
  const QTransform toOrigin = QTransform::fromTranslate(-p.x(), -p.y());
  // The signs of the sines are those of a turn by minus a, and the last two values move the origin
  // back to p.
  const QTransform rotation(std::cos(a), -std::sin(a), std::sin(a), std::cos(a), p.x(), p.y());
  // QTransform products apply from left to right: first the view, then the shift that brings p to
  // the origin, then the turn back and the return to p. In another order the view would turn about
  // a different point.
  return m * toOrigin * rotation;
}

// The panel's sketch when there is a panel.
Sketch *editableSketch(Halvern::Panel *panel)
{
  return panel ? panel->getSketch() : nullptr;
}

// The raster of a canvas-sized picture, in the form layers keep their pixels.
QImage canvasRaster(const QImage &picture)
{
  return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
}

void keepLayerPixels(Sketch *sketch)
{
  if (!sketch)
    return;
  // The returned raster is dropped on purpose; the call is made so that the pixels are held in
  // memory.
  for (int i = 0; i < sketch->getLayerCount(); ++i)
    sketch->getLayer(i)->getRaster(false);
}

void markLayersForRewrite(Sketch *sketch)
{
  if (!sketch)
    return;
  // The pixels are fetched before the marking, because a layer that is to be written again must
  // not depend on its old picture file, which another layer may take over.
  keepLayerPixels(sketch);
  sketch->setLayersImageState(ImageModified);
}

void addLayer(Halvern::Panel *panel, const QString &name, const QImage &picture)
{
  Sketch *sketch = editableSketch(panel);
  if (!sketch)
    return;
  Layer *layer = nullptr;
  if (picture.isNull()) {
    layer = new Layer(false);
  } else {
    // The picture goes in canvas-sized at a default placement and is cropped afterwards, so the
    // drawing stays where it was on the canvas.
    layer = new Layer(canvasRaster(picture), Placement(), false);
    layer->cropToBBox();
  }
  layer->name = name;
  layer->imageState = ImageModified;
  // From here on the command's smart pointer holds the layer.
  pushUndo(new UndoAddLayer(sketch, layer));
}

void deleteLayer(Halvern::Panel *panel, int index)
{
  Sketch *sketch = editableSketch(panel);
  // getLayer() serves as the range check. Index 0 passes it and is stopped inside the command
  // instead.
  if (!sketch || !sketch->getLayer(index))
    return;
  pushUndo(new UndoDeleteLayer(sketch, index));
}

void moveLayer(Halvern::Panel *panel, int from, int to)
{
  Sketch *sketch = editableSketch(panel);
  // The background stays layer 0: it is always canvas-sized and never placed.
  if (!sketch || from == to || from < 1 || to < 1 || from >= sketch->getLayerCount() || to >= sketch->getLayerCount())
    return;
  // Both indices are positions of existing upper layers: with four layers they run from 1 to 3.
  pushUndo(new UndoMoveLayer(sketch, from, to));
}

void renameLayer(Halvern::Panel *panel, int index, const QString &name)
{
  Sketch *sketch = editableSketch(panel);
  Layer *layer = sketch ? sketch->getLayer(index) : nullptr;
  if (!layer)
    return;
  pushUndo(new UndoRenameLayer(sketch, layer, name));
}

void mergeLayers(Halvern::Panel *panel, const std::set<int> &indices, const QSize &canvasSize)
{
  Sketch *sketch = editableSketch(panel);
  if (!sketch || indices.empty())
    return;
  // A std::set is sorted, so its first element is the lowest index.
  const int target = *indices.begin();
  if (!sketch->getLayer(target))
    return;
  {
    const UndoMacro macro(QObject::tr("Merge Layers"));
    QImage merged(canvasSize, QImage::Format_ARGB32_Premultiplied);
    merged.fill(Qt::transparent);
    QPainter painter(&merged);
    // Lower layers first, each where its shown placement puts it; hidden layers are merged like the others.
    for (int index : indices) {
      Layer *layer = sketch->getLayer(index);
      if (!layer)
        continue;
      painter.setTransform(layer->getCurrentMatrix());
      const QImage picture = layer->getImage();
      painter.drawImage(layer->pictureOrigin(picture.size()), picture);
      // Pushed after the layer is drawn, since the reset changes the placement that the drawing
      // has just used. The target needs it too: the merged raster is in canvas coordinates and
      // must be shown at rest.
      pushUndo(new UndoLayerAnimation(QObject::tr("Reset Animation"), sketch, layer, resetAnimationEdit));
    }
    // Painting has to end before the image is handed to the command below.
    painter.end();
    pushUndo(new UndoChangeLayerPixmap(sketch, sketch->getLayer(target), merged));
    // Deleting from the top keeps the lower indices valid: for 1, 3 and 4 this removes 4, then 3,
    // and stops at the target 1.
    for (auto it = indices.rbegin(); it != indices.rend() && *it != target; ++it)
      deleteLayer(panel, *it);
  }
  // This is outside the undo step; on a redo the pixmap and delete commands do the marking
  // themselves.
  sketch->setLayersImageState(ImageModified);
}

void resetLayerRotation(Halvern::Panel *panel)
{
  Sketch *sketch = editableSketch(panel);
  if (Layer *layer = sketch ? sketch->getCurrentLayer() : nullptr)
    pushUndo(new UndoLayerAnimation(QObject::tr("Reset Rotation"), sketch, layer, resetRotationEdit));
}

void resetLayerAnimation(Halvern::Panel *panel)
{
  Sketch *sketch = editableSketch(panel);
  Layer *layer = sketch ? sketch->getCurrentLayer() : nullptr;
  if (!layer)
    return;
  // Taken first: the reset itself clears the eases.
  const MotionTiming before = layer->motionTiming();
  const UndoMacro macro(QObject::tr("Reset Animation"));
  // Puts back the placements and eases on undo; the offsets need the timing command below.
  pushUndo(new UndoLayerAnimation(QObject::tr("Reset Animation"), sketch, layer, resetAnimationEdit));
  // This changes the layer directly, without a command. The next call records the cleared timing
  // against the values taken at the start.
  layer->clearFrames();
  setLayerAnimationParams(sketch, layer, before.StartOffset, before.EndOffset, before.EaseIn, before.EaseOut);
}

void flipLayerAnimation(Halvern::Panel *panel)
{
  Sketch *sketch = editableSketch(panel);
  Layer *layer = sketch ? sketch->getCurrentLayer() : nullptr;
  // A layer without animation gets no undo step.
  if (layer && layer->isAnimated())
    pushUndo(new UndoLayerAnimation(QObject::tr("Reverse Animation"), sketch, layer, flipAnimationEdit));
}

void setLayerAnimationParams(Sketch *sketch, Layer *layer, int previousStartOffset, int previousEndOffset,
                             int previousEaseIn, int previousEaseOut)
{
  if (!sketch || !layer)
    return;
  // Starts as a copy of the current timing, so that just the four frame values passed in can
  // differ from it.
  MotionTiming before = layer->motionTiming();
  before.setFrames(previousStartOffset, previousEndOffset, previousEaseIn, previousEaseOut);
  pushUndo(new UndoSetTiming<Layer, Sketch>(QObject::tr("Edit Layer Animation"), sketch, layer, before));
}

void resetCanvasRotation(Halvern::Panel *panel, const QSize &canvasSize)
{
  Sketch *sketch = editableSketch(panel);
  // The new matrix is worked out once, here, from the view as it is before the command.
  if (sketch)
    pushUndo(new UndoSetViewMatrix(QObject::tr("Reset Canvas Rotation"), sketch,
                                   withoutRotation(sketch->viewMatrix, canvasSize)));
}
