#include "vectorobjectselection.h"

#include "sketch.h"
#include "vectorobject.h"

void VectorObjectSelection::copySelection() {}

void VectorObjectSelection::pasteSelection() {}

void VectorObjectSelection::deleteSelection() {}

void VectorObjectSelection::cutSelection() {}

void VectorObjectSelection::select(int index, Sketch *sketch, bool on)
{
  if (!sketch)
    return;
  m_sketch = sketch;
  setSelected(index, on);
}

VectorObject *VectorObjectSelection::getFirstObject() const
{
  return m_sketch ? m_sketch->getObject(getFirstIndex()) : nullptr;
}
