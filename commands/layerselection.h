#pragma once

#include "selection.h"

#include <QList>

class Layer;
class Sketch;

// The layers picked in the layer tabs: a sketch (not referenced) and the indices of its selected layers.
class LayerSelection : public IndexSelection
{
public:
  void copySelection() override;
  void pasteSelection() override;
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
  Sketch *m_sketch = nullptr;
};
