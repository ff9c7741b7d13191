#pragma once

#include "basictools.h"
#include "vectorobjectselection.h"

#include <QPointer>

class QUndoCommand;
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
  explicit ItemTool(const char *name) : BasicTool(name, ToolKind::Item) {}

  void enterViewer() override;
  void leaveViewer() override;

  VectorObjectSelection &selection() { return m_selection; }

  // Pushes a finished edit on the current undo stack; without a stack the edit is dropped.
  static void pushUndo(QUndoCommand *command);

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
