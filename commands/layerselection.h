#pragma once

#include "layer.h"
#include "selection.h"
#include "storyboardclipboard.h"

#include <QList>

class PanelHandle;
class Sketch;

// Copied layers.
class LayerGroupData : public ObjectGroupData<Layer, LayerGroupData>
{
public:
  using ObjectGroupData::ObjectGroupData;
  List getLayers() const { return clones(); }
};

// The layers picked in the layer tabs: a sketch (not referenced) and the indices of its selected layers. Copy
// and the selected layers read the layers of the panel handle's current panel.
class LayerSelection : public IndexSelection
{
public:
  LayerSelection(SelectionHandle &handle, PanelHandle &panelHandle)
      : IndexSelection(handle), m_panelHandle(&panelHandle)
  {
  }

  // Copies the selected layers of the current panel ("Copy Layers").
  void copySelection() override;
  // Inserts fresh copies of the copied layers above the sketch's current layer, in their copied order, as one
  // step "Paste Layer". A pasted layer is always an upper layer, never a second background.
  void pasteSelection() override;
  // Deletes the selected layers from the highest index down, as one step "Delete Layer".
  void deleteSelection() override;
  void cutSelection() override;

  Sketch *getSketch() const { return m_sketch; }
  void setSketch(Sketch *sketch) { m_sketch = sketch; }

  // Stores the sketch, then adds or removes the index and announces the change either way; a null sketch does
  // nothing at all.
  void select(int index, Sketch *sketch, bool on);

  // The layers of the current panel's sketch at the selected indices, ascending, skipping indices without a
  // layer; clones when asked. Empty without a current panel.
  QList<Layer *> getSelectedLayers(bool clone) const;

private:
  PanelHandle *m_panelHandle;
  Sketch *m_sketch = nullptr;
};
