/*
 * Copies, pastes, cuts and deletes the layers picked in a sketch, using the shared clipboard and
 * the undo stack. Copy reads the panel handle's current panel, while paste works on the sketch
 * stored by select() or setSketch(). Delete uses both: it takes the layers from the current panel
 * and looks up their indices in the stored sketch. Layers are cloned on the way into the clipboard
 * and again on the way out.
 */
#include "layerselection.h"

#include "layer.h"
#include "layercommands.h"
#include "panel.h"
#include "panelhandle.h"
#include "sketch.h"
#include "undo.h"

#include <QCoreApplication>
#include <QUndoCommand>

#include <algorithm>

namespace
{
class UndoPasteLayer final : public QUndoCommand
{
public:
  UndoPasteLayer(Layer *layer, int index, Sketch *sketch)
      : QUndoCommand(QCoreApplication::translate("LayerSelection", "Paste Layer")), m_layer(layer), m_index(index),
        m_sketch(sketch)
  {
    // A copied background comes back as an ordinary layer: a sketch has one background, at the bottom.
    m_layer->isBackground = false;
  }

  void redo() override
  {
    // The layer enters the sketch canvas-sized and is cropped once it is listed. Every redo needs
    // both calls, since undo leaves the layer cropped.
    m_layer->expandToCanvas();
    m_sketch->insertLayer(m_index, m_layer.getPointer());
    m_layer->cropToBBox();
    // The pictures are named after the layers' indices, which the insertion shifted.
    m_sketch->setLayersImageState(ImageModified);
    m_sketch->notifySketchModified();
  }

  void undo() override
  {
    m_sketch->removeLayerAt(m_index);
    m_sketch->setLayersImageState(ImageModified);
    m_sketch->notifySketchModified();
  }

private:
  TSmartPointerT<Layer> m_layer;
  int m_index;
  TSmartPointerT<Sketch> m_sketch;
};
}

void LayerSelection::copySelection()
{
  if (isEmpty() || !m_panelHandle->getPanel())
    return;
  // Clones are stored, so later edits of the originals do not reach the clipboard.
  StoryBoardClipboard::instance()->setData(new LayerGroupData(LayerGroupData::hold(getSelectedLayers(true))),
                                           QT_TRANSLATE_NOOP("StoryBoardClipboard", "Copy Layers"), true);
}

void LayerSelection::pasteSelection()
{
  auto *data = StoryBoardClipboard::instance()->getDataAs<LayerGroupData>();
  if (!data || !m_sketch)
    return;
  const LayerGroupData::List layers = data->getLayers();
  if (layers.isEmpty())
    return;
  // Above the current layer, and never under the background, whatever the current index says.
  const int count = m_sketch->getLayerCount();
  // With four layers, current index 2 gives 3, a stale 9 is cut to 4, the top, and -1 is raised to
  // 1. Only an empty sketch allows 0.
  const int first = std::clamp(m_sketch->getCurrentLayerIndex() + 1, count > 0 ? 1 : 0, count);
  const UndoMacro macro(QCoreApplication::translate("LayerSelection", "Paste Layer"));
  // Each push inserts its layer at once, so consecutive indices keep the copied order.
  for (int i = 0; i < layers.size(); ++i)
    pushUndo(new UndoPasteLayer(layers.at(i).getPointer(), first + i, m_sketch));
}

void LayerSelection::deleteSelection()
{
  if (isEmpty() || !m_sketch)
    return;
  const QList<Layer *> layers = getSelectedLayers(false);
  if (layers.isEmpty())
    return;
  {
    const UndoMacro macro(QCoreApplication::translate("LayerSelection", "Delete Layer"));
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
      // Looked up afresh, because earlier deletions may have shifted it; a negative result means
      // that the stored sketch does not hold this layer.
      const int index = m_sketch->getLayerIndex(*it);
      if (index < 0)
        continue;
      deleteLayer(m_sketch->getPanel(), index);
      select(index, m_sketch, false);
    }
  }
  selectNone(true);
}

void LayerSelection::cutSelection()
{
  if (!isEmpty())
    cutAsMacro(QT_TRANSLATE_NOOP("Selection", "Cut Layer"));
}

void LayerSelection::select(int index, Sketch *sketch, bool on)
{
  if (!sketch)
    return;
  m_sketch = sketch;
  setSelected(index, on);
}

QList<Layer *> LayerSelection::getSelectedLayers(bool clone) const
{
  QList<Layer *> layers;
  Halvern::Panel *panel = m_panelHandle->getPanel();
  Sketch *sketch = panel ? panel->getSketch() : nullptr;
  if (!sketch)
    return layers;
  for (int index : getIndices()) {
    Layer *layer = sketch->getLayer(index);
    // Clones are new objects for the caller to hold; the plain pointers still belong to the
    // sketch.
    if (layer)
      layers.append(clone ? layer->clone() : layer);
  }
  return layers;
}
