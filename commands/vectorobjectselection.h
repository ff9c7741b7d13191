#pragma once

#include "selection.h"
#include "sketch.h"

#include <QPointer>

class VectorObject;

// The vector objects picked on a canvas by the arrow, camera, text and thumbnail tools: a sketch and the indices
// of its selected objects (a panel sketch's camera is object 0). Each of those tools owns one. The sketch is
// watched, so that a selection whose sketch went with its storyboard holds none instead of a dangling one.
class VectorObjectSelection : public IndexSelection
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

  // The object at the first selected index of the sketch; null when there is none.
  VectorObject *getFirstObject() const;

private:
  QPointer<Sketch> m_sketch;
};
