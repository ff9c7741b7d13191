#pragma once

#include "apphandles.h"
#include "basictools.h"
#include "tsmartobject.h"
#include "undo.h"
#include "vectorobject.h"
#include "vectorobjectselection.h"

#include <QPointer>
#include <QUndoCommand>

class Sketch;

// Shows the forbidden cursor over the whole application while an item tool works in a viewer that hides its
// vector objects. Qt stacks override cursors, so the item tools share this one guard: it sets the cursor at
// most once and restores it exactly once, however often they enter viewers, activate and leave.
namespace ForbiddenCursor
{
void show(bool forbidden);
bool isShown();
} // namespace ForbiddenCursor

// Base of the tools that pick and edit the vector objects over a sketch (arrows, the camera, text boxes): the
// tool's own object selection, the viewer the pointer last entered and the forbidden cursor over a viewer that
// hides the objects.
class ItemTool : public BasicTool
{
public:
  ItemTool(const char *name, const AppHandles &handles)
      : BasicTool(name, ToolKind::Item), m_selection(handles.selection, handles.storyBoard, handles.tool)
  {
  }

  void enterViewer() override;
  void leaveViewer() override;

  VectorObjectSelection &selection() { return m_selection; }

protected:
  // The viewer the pointer last entered; null when none was entered or it has been destroyed since.
  TTool::Viewer *enteredViewer() const;
  // A press reaches the tool from the viewer it happens in, entered or not.
  void enterPressedViewer();
  // The entered viewer's sketch when that viewer shows the vector objects; null otherwise.
  Sketch *shownSketch() const;
  bool objectsShown() const;
  // The forbidden cursor while the entered viewer hides the objects, none otherwise.
  void updateOverrideCursor();
  // Called on deactivation and on leaving: no forbidden cursor outlives the tool's work in a viewer.
  void releaseOverrideCursor();
  // Repaints a sketch rectangle of the entered viewer, mapped into the viewer's coordinates.
  void invalidateSketchRect(const QRectF &rect);

  VectorObjectSelection m_selection;

private:
  TTool::Viewer *m_enteredViewer = nullptr;
  // Set when the entered viewer is a widget, so that its destruction is noticed.
  QPointer<QObject> m_enteredWidget;
  bool m_enteredIsWidget = false;
};

// A press-and-drag of an item tool on one object of a sketch (a handle or the whole object), from the press to
// the release. The object and its sketch are held while the drag lasts.
template <class Object>
class ItemDragTool
{
public:
  ItemDragTool(Object *object, Sketch *sketch) : m_object(object), m_sketch(sketch) {}
  virtual ~ItemDragTool() = default;

  virtual void pressAt(const QPointF &point, const ToolMouseEvent &event) = 0;
  virtual void dragTo(const QPointF &point, const ToolMouseEvent &event) = 0;
  virtual void releaseAt(const QPointF &point, const ToolMouseEvent &event) = 0;

protected:
  TSmartPointerT<Object> m_object;
  TSmartPointerT<Sketch> m_sketch;
};

// An edit of one object of a sketch. The object and the sketch are held for as long as the step is kept, so
// that an object removed from its sketch meanwhile is still there to be put back.
template <class Object>
class ItemCommand : public QUndoCommand
{
public:
  ItemCommand(Object *object, Sketch *sketch, const QString &text)
      : QUndoCommand(text), m_object(object), m_sketch(sketch)
  {
  }

protected:
  // Repaints the canvas and the panel's thumbnail.
  void notify() const
  {
    if (m_sketch)
      m_sketch->notifySketchModified();
  }

  TSmartPointerT<Object> m_object;
  TSmartPointerT<Sketch> m_sketch;
};

// A new object put into a sketch at an index.
class UndoInsertObject : public ItemCommand<VectorObject>
{
public:
  UndoInsertObject(VectorObject *object, int index, Sketch *sketch, const QString &text);
  void redo() override;
  void undo() override;

private:
  int m_index;
};

// An object moved by a delta.
class UndoTranslateObject : public ItemCommand<VectorObject>
{
public:
  UndoTranslateObject(VectorObject *object, const QPointF &delta, Sketch *sketch, const QString &text);
  void redo() override { apply(m_delta); }
  void undo() override { apply(-m_delta); }

private:
  void apply(const QPointF &delta);

  QPointF m_delta;
};

// Moves an object with the pointer from a press to a release; the release puts it back and hands the total
// move on, so that the step's first redo moves it again.
class ObjectMover
{
public:
  ObjectMover(VectorObject *object, Sketch *sketch) : m_object(object), m_sketch(sketch) {}

  void pressAt(const QPointF &point) { m_last = point; }
  void dragTo(const QPointF &point);
  // Pushes the step the command factory makes of the object, the total move and the sketch; nothing when the
  // object did not move.
  template <class Command>
  void release()
  {
    if (m_total.isNull())
      return;
    m_object->translate(-m_total);
    pushUndo(new Command(m_object.getPointer(), m_total, m_sketch.getPointer()));
  }

private:
  TSmartPointerT<VectorObject> m_object;
  TSmartPointerT<Sketch> m_sketch;
  QPointF m_last;
  QPointF m_total;
};
