#include "layercommands.h"

#include "layer.h"
#include "panel.h"
#include "placement.h"
#include "sketch.h"
#include "tapp.h"

#include <QObject>
#include <QUndoCommand>
#include <QUndoStack>

namespace
{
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
    m_sketch->setCurrentLayerIndex(m_sketch->getLayerCount() - 1);
    m_sketch->notifySketchModified();
  }

  void undo() override
  {
    m_sketch->removeLayer(m_layer.getPointer());
    m_sketch->setCurrentLayerIndex(m_currentBefore);
    m_sketch->notifySketchModified();
  }

private:
  TSmartPointerT<Sketch> m_sketch;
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
    m_sketch->removeLayerAt(m_from);
    m_sketch->insertLayer(m_to, m_layer.getPointer());
    m_sketch->setCurrentLayerIndex(m_to);
    m_sketch->notifySketchModified();
  }

  void undo() override
  {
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

// The panel's sketch when there is one and a stack to push on.
Sketch *editableSketch(Halvern::Panel *panel)
{
  return panel && TApp::instance()->getUndoStack() ? panel->getSketch() : nullptr;
}

void push(QUndoCommand *command)
{
  TApp::instance()->getUndoStack()->push(command);
}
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
    layer = new Layer(picture.convertToFormat(QImage::Format_ARGB32_Premultiplied), Placement(), false);
    layer->cropToBBox();
  }
  layer->name = name;
  layer->imageState = ImageModified;
  push(new UndoAddLayer(sketch, layer));
}

void moveLayer(Halvern::Panel *panel, int from, int to)
{
  Sketch *sketch = editableSketch(panel);
  // The background stays layer 0: it is always canvas-sized and never placed.
  if (!sketch || from == to || from < 1 || to < 1 || from >= sketch->getLayerCount() || to >= sketch->getLayerCount())
    return;
  push(new UndoMoveLayer(sketch, from, to));
  sketch->setLayersImageState(ImageModified);
}

void renameLayer(Halvern::Panel *panel, int index, const QString &name)
{
  Sketch *sketch = editableSketch(panel);
  Layer *layer = sketch ? sketch->getLayer(index) : nullptr;
  if (!layer)
    return;
  push(new UndoRenameLayer(sketch, layer, name));
}
