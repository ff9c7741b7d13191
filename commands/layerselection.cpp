#include "layerselection.h"

#include "layer.h"
#include "panel.h"
#include "panelhandle.h"
#include "sketch.h"
#include "tapp.h"

void LayerSelection::copySelection() {}

void LayerSelection::pasteSelection() {}

void LayerSelection::deleteSelection() {}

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
  Halvern::Panel *panel = TApp::instance()->getPanelHandle()->getPanel();
  Sketch *sketch = panel ? panel->getSketch() : nullptr;
  if (!sketch)
    return layers;
  for (int index : getIndices()) {
    Layer *layer = sketch->getLayer(index);
    if (layer)
      layers.append(clone ? layer->clone() : layer);
  }
  return layers;
}
