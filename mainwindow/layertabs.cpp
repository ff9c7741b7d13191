/*
 * Carries layer state between a sketch, its tab bar and the application's layer selection. Filling
 * copies names, marks and current index to the tabs; the other functions write a mark back to its
 * layer or turn the marked tabs into the selection. A tab's index is used directly as its layer's
 * index, so the bar must be refilled when layers change.
 */
#include "layertabs.h"

#include "hvtabbar.h"
#include "layer.h"
#include "layerselection.h"
#include "panel.h"
#include "panelhandle.h"
#include "sketch.h"
#include "storyboardhandle.h"
#include "tapp.h"

void LayerTabs::fill(HvTabBar *tabs, const Sketch *sketch)
{
  tabs->clear();
  // Without a sketch the bar offers nothing to act on, not even its "+".
  tabs->setEnabled(sketch != nullptr);
  if (sketch) {
    for (int i = 0; i < sketch->getLayerCount(); ++i) {
      const Layer *layer = sketch->getLayer(i);
      tabs->addTab(layer->getName(), layer->hidden, layer->locked, false);
    }
    tabs->currentIndex = sketch->getCurrentLayerIndex();
  }
  tabs->update();
}

bool LayerTabs::toggleFlag(Halvern::Panel *panel, int index, bool hidden)
{
  // A missing panel, sketch or layer ends in false here, before the storyboard is marked as
  // modified.
  Sketch *sketch = panel ? panel->getSketch() : nullptr;
  Layer *layer = sketch ? sketch->getLayer(index) : nullptr;
  if (!layer)
    return false;
  if (hidden)
    layer->hidden = !layer->hidden;
  else
    layer->locked = !layer->locked;
  TApp::instance()->getStoryBoardHandle()->setModified(true);
  return true;
}

void LayerTabs::selectMarkedLayers(Halvern::Panel *panel, const HvTabBar *tabs)
{
  if (!panel)
    return;
  TApp::instance()->getPanelHandle()->setPanel(panel);
  selectLayers(panel->getSketch(), tabs);
}

void LayerTabs::selectLayers(Sketch *sketch, const HvTabBar *tabs)
{
  LayerSelection *selection = TApp::instance()->getLayerSelection();
  selection->setSketch(sketch);
  selection->makeCurrent();
  // Emptied first, so that the marks replace the old selection.
  selection->selectNone(false);
  for (int index : tabs->getSelectedTab())
    selection->select(index, sketch, true);
}
