#pragma once

#include "selection.h"
#include "sketch.h"
#include "storyboardclipboard.h"
#include "tsmartobject.h"
#include "vectorobject.h"

#include <QPointer>

class StoryBoardHandle;
class ToolHandle;

// A copied vector object (an arrow, a text box, a camera or an exposure-sheet thumbnail).
class VectorObjectData : public ClipboardData
{
public:
  explicit VectorObjectData(VectorObject *object) : m_object(object) {}
  ClipboardData *clone() const override { return new VectorObjectData(m_object->clone()); }
  // A fresh clone, so that every paste inserts a new object.
  VectorObject *getObject() const { return m_object->clone(); }

private:
  TSmartPointerT<VectorObject> m_object;
};

// The vector objects picked on a canvas by the arrow, camera, text and thumbnail tools: a sketch and the indices
// of its selected objects (a panel sketch's camera is object 0). Each of those tools owns one. The sketch is
// watched, so that a selection whose sketch went with its storyboard holds none instead of a dangling one.
// A deleted camera frame goes back to the storyboard handle's defaults; the tool handle's current tool selects
// what is pasted.
class VectorObjectSelection : public IndexSelection
{
public:
  VectorObjectSelection(SelectionHandle &handle, StoryBoardHandle &storyBoardHandle, ToolHandle &toolHandle)
      : IndexSelection(handle), m_storyBoardHandle(&storyBoardHandle), m_toolHandle(&toolHandle)
  {
  }

  // Only the object at the first index takes part in copy, delete and cut.
  // Copies the object ("Copy Arrow", "Copy Text", "Copy Camera"); a camera's selected frames stay selected in the
  // copy only.
  void copySelection() override;
  // Adds a fresh copy of the copied object to the sketch, 10 units right and down of every object it would cover
  // exactly ("Paste Arrow", "Paste Text Box"); a copied camera replaces the sketch's camera ("Paste Camera").
  void pasteSelection() override;
  // Deletes the object; a camera is never removed, only its selected frame, and only when one is selected
  // ("Delete Camera").
  void deleteSelection() override;
  // Copy, then delete; never for the camera of a panel (index 0).
  void cutSelection() override;

  Sketch *getSketch() const { return m_sketch; }
  void setSketch(Sketch *sketch) { m_sketch = sketch; }

  // Stores the sketch, then adds or removes the index and announces the change either way; a null sketch does
  // nothing at all.
  void select(int index, Sketch *sketch, bool on);

  // The object at the first selected index of the sketch; null when there is none.
  VectorObject *getFirstObject() const;

private:
  StoryBoardHandle *m_storyBoardHandle;
  ToolHandle *m_toolHandle;
  QPointer<Sketch> m_sketch;
};
