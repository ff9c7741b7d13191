/*
 * Turns requests to clear or import into a drawing into undo steps that swap whole rasters. The
 * clear functions look up the target sketch and layer, leave quietly when one is missing, and
 * otherwise push a step whose constructor copies the old pixels before anything is overwritten.
 * The clear steps then write stored images back and forth, while the import step paints its
 * picture over the pixels the layer has at that moment. Upper layers are expanded to the canvas
 * before their pixels are copied, and cropped again after each canvas-sized write.
 */
#include "sketchcommands.h"

#include "layer.h"
#include "panel.h"
#include "sketch.h"
#include "undo.h"
#include "xsheetpage.h"

#include <QObject>
#include <QPainter>

namespace
{
// Only the size is taken from the image. The result is premultiplied ARGB whatever format the
// source has, so one helper serves both opaque white and full transparency.
QImage blankLike(const QImage &image, const QColor &color)
{
  QImage blank(image.size(), QImage::Format_ARGB32_Premultiplied);
  blank.fill(color);
  return blank;
}

// Puts pixels into a layer as an edit the next save must write.
void replacePixels(Layer *layer, const QImage &pixels)
{
  layer->setRaster(pixels);
  layer->imageState = ImageModified;
}

// Gives a layer pixels of the canvas size; an upper layer is then cropped back to its drawn area, as layers are
// kept between edits.
void putCanvasPixels(Layer *layer, const QImage &pixels)
{
  replacePixels(layer, pixels);
  if (layer->isBackground)
    return;
  // The raster just set spans the canvas, so the flag has to say so before the crop. A background
  // has already returned and keeps its full size.
  layer->isFullCanvas = true;
  layer->cropToBBox();
}

// Constructing the step already expands an upper layer, so it has to be pushed straight away: the
// first redo writes the blank pixels and crops the layer again.
class UndoClearLayer : public QUndoCommand
{
public:
  UndoClearLayer(Halvern::Panel *panel, Layer *layer, Sketch *sketch)
      : QUndoCommand(QObject::tr("Clear Layer")), m_panel(panel), m_layer(layer), m_sketch(sketch)
  {
    if (!layer->isBackground) {
      // Read before the expansion, so that undo can give back the placements as they stood when
      // the command was issued.
      m_startPlacement = layer->getPlacement(StartMatrix);
      m_endPlacement = layer->getPlacement(EndMatrix);
      layer->expandToCanvas();
    }
    m_oldPixels = layer->getImageCopy();
    m_blankPixels = blankLike(m_oldPixels, layer->isBackground ? Qt::white : Qt::transparent);
  }

  void redo() override
  {
    putCanvasPixels(m_layer.getPointer(), m_blankPixels);
    if (!m_layer->isBackground) {
      m_layer->setPlacement(Placement(), StartMatrix);
      m_layer->setPlacement(Placement(), EndMatrix);
    }
    m_sketch->notifySketchModified();
  }

  void undo() override
  {
    putCanvasPixels(m_layer.getPointer(), m_oldPixels);
    // The placements the layer had before it was cleared, which redo reset to the default.
    if (!m_layer->isBackground) {
      m_layer->setPlacement(m_startPlacement, StartMatrix);
      m_layer->setPlacement(m_endPlacement, EndMatrix);
    }
    m_sketch->notifySketchModified();
  }

private:
  TSmartPointerT<Halvern::Panel> m_panel;
  TSmartPointerT<Layer> m_layer;
  TSmartPointerT<Sketch> m_sketch;
  Placement m_startPlacement;
  Placement m_endPlacement;
  QImage m_oldPixels;
  QImage m_blankPixels;
};

// Layer 0 stays in the sketch and is overwritten, so its pixels are copied. The layers above are
// taken out untouched, so holding the objects themselves is enough to bring them back.
class UndoClearSketch : public QUndoCommand
{
public:
  UndoClearSketch(Halvern::Panel *panel, Sketch *sketch)
      : QUndoCommand(QObject::tr("Clear Sketch")), m_panel(panel), m_sketch(sketch)
  {
    for (int i = 1; i < sketch->getLayerCount(); ++i)
      m_upperLayers.append(sketch->getLayer(i));
    m_oldPixels = sketch->getLayer(0)->getImageCopy();
    m_whitePixels = blankLike(m_oldPixels, Qt::white);
  }

  void redo() override
  {
    replacePixels(m_sketch->getLayer(0), m_whitePixels);
    // Index 1 is removed each time because the next layer slides down into it: with layers 0 to 3,
    // three removals at 1 leave only layer 0.
    for (int i = 0; i < m_upperLayers.size(); ++i)
      m_sketch->removeLayerAt(1);
    // Picture names follow layer indices, so the save must write every layer left.
    m_sketch->setLayersImageState(ImageModified);
    // The current layer may be one of those just removed, so the index moves to the one layer that
    // is left.
    m_sketch->setCurrentLayerIndex(0);
    m_sketch->notifySketchModified();
  }

  void undo() override
  {
    replacePixels(m_sketch->getLayer(0), m_oldPixels);
    for (const TSmartPointerT<Layer> &layer : std::as_const(m_upperLayers))
      m_sketch->addLayer(layer.getPointer());
    m_sketch->setLayersImageState(ImageModified);
    m_sketch->notifySketchModified();
  }

private:
  TSmartPointerT<Halvern::Panel> m_panel;
  TSmartPointerT<Sketch> m_sketch;
  QList<TSmartPointerT<Layer>> m_upperLayers;
  QImage m_oldPixels;
  QImage m_whitePixels;
};

// Replaces layer 0 of a drawing by blank pixels of one colour, and back.
class UndoClearBackground : public QUndoCommand
{
public:
  UndoClearBackground(const QString &text, Sketch *sketch, const QColor &blank) : QUndoCommand(text), m_sketch(sketch)
  {
    m_oldPixels = sketch->getLayer(0)->getImageCopy();
    m_blankPixels = blankLike(m_oldPixels, blank);
  }

  void redo() override
  {
    replacePixels(m_sketch->getLayer(0), m_blankPixels);
    m_sketch->notifySketchModified();
  }

  void undo() override
  {
    replacePixels(m_sketch->getLayer(0), m_oldPixels);
    m_sketch->notifySketchModified();
  }

protected:
  TSmartPointerT<Sketch> m_sketch;
  QImage m_oldPixels;
  QImage m_blankPixels;
};

class UndoClearSketchNote : public UndoClearBackground
{
public:
  UndoClearSketchNote(Halvern::Panel *panel, Sketch *note)
      : UndoClearBackground(QObject::tr("Clear Sketch Note"), note, Qt::white), m_panel(panel)
  {
  }

private:
  TSmartPointerT<Halvern::Panel> m_panel;
};

class UndoClearXSheetSketch : public UndoClearBackground
{
public:
  UndoClearXSheetSketch(XSheetPage *page, Sketch *sketch)
      : UndoClearBackground(QObject::tr("Clear Sketch"), sketch, Qt::transparent), m_page(page)
  {
  }

  void undo() override
  {
    // The layers are emptied before the base class restores layer 0; in the opposite order the
    // restored pixels would be wiped again.
    m_sketch->clearAllLayers();
    UndoClearBackground::undo();
  }

private:
  TSmartPointerT<XSheetPage> m_page;
};
}

void clearLayer(Halvern::Panel *panel)
{
  Sketch *sketch = panel ? panel->getSketch() : nullptr;
  Layer *layer = sketch ? sketch->getCurrentLayer() : nullptr;
  if (layer)
    pushUndo(new UndoClearLayer(panel, layer, sketch));
}

void clearSketch(Halvern::Panel *panel)
{
  Sketch *sketch = panel ? panel->getSketch() : nullptr;
  if (sketch && sketch->getLayer(0))
    pushUndo(new UndoClearSketch(panel, sketch));
}

void clearSketchNote(Halvern::Panel *panel)
{
  // The panel is asked whether it has a note before the note is fetched, so a panel without one
  // gets no undo step.
  Sketch *note = panel && panel->hasSketchNote() ? panel->getSketchNote() : nullptr;
  if (note && note->getLayer(0))
    pushUndo(new UndoClearSketchNote(panel, note));
}

void clearXSheetSketch(XSheetPage *page)
{
  Sketch *sketch = page ? page->getSketch() : nullptr;
  if (sketch && sketch->getLayer(0))
    pushUndo(new UndoClearXSheetSketch(page, sketch));
}

namespace PanelCmd
{
UndoImportImage::UndoImportImage(Sketch *sketch, const QImage &picture, const QSize &canvasSize)
    : QUndoCommand(QObject::tr("Import Image")), m_sketch(sketch),
      m_layer(sketch ? sketch->getCurrentLayer() : nullptr),
      m_picture(picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)), m_canvasSize(canvasSize)
{
  if (!m_layer)
    return;
  m_startPlacement = m_layer->getPlacement(StartMatrix);
  m_endPlacement = m_layer->getPlacement(EndMatrix);
  // Expanded first, so that the copy covers the whole canvas and undo can write it back without
  // working out an offset.
  m_layer->expandToCanvas();
  m_oldImage = m_layer->getImageCopy();
}

void UndoImportImage::redo()
{
  if (!m_layer || m_picture.isNull())
    return;
  Layer *layer = m_layer.getPointer();
  // An upper layer was cropped by the constructor's counterpart, an earlier undo, or an edit, so
  // it is expanded again to make canvas coordinates valid for painting.
  layer->expandToCanvas();
  QImage image = layer->getImage();
  {
    // The inner block ends the painter before the image is handed to the layer.
    QPainter painter(&image);
    QPoint origin(0, 0);
    // On a 1920 by 1080 canvas a 1000 by 500 picture starts at (460, 290). A picture 2000 wide
    // starts at x = -40, so it loses 40 columns on either side.
    if (m_picture.size() != m_canvasSize)
      origin =
          QPoint((m_canvasSize.width() - m_picture.width()) >> 1, (m_canvasSize.height() - m_picture.height()) >> 1);
    // Only the background is whitened, and only under the picture, so that a smaller picture keeps the
    // drawing around it.
    if (layer->isBackground)
      painter.fillRect(QRect(origin, m_picture.size()), Qt::white);
    painter.drawImage(origin, m_picture);
  }
  putCanvasPixels(layer, image);
  m_sketch->notifySketchModified();
}

void UndoImportImage::undo()
{
  if (!m_layer || m_picture.isNull())
    return;
  Layer *layer = m_layer.getPointer();
  layer->expandToCanvas();
  // Drawing the old image over a transparent blank reproduces it unchanged for an upper layer. The
  // stored copy is only read, so undo can run repeatedly.
  QImage image = blankLike(m_oldImage, layer->isBackground ? Qt::white : Qt::transparent);
  {
    QPainter painter(&image);
    painter.drawImage(0, 0, m_oldImage);
  }
  putCanvasPixels(layer, image);
  // The placements the layer had before the import, whatever was done to them since.
  layer->setPlacement(m_startPlacement, StartMatrix);
  layer->setPlacement(m_endPlacement, EndMatrix);
  m_sketch->notifySketchModified();
}
}
