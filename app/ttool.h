#pragma once

#include <QByteArray>
#include <QCursor>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QTransform>

#include <functional>
#include <memory>

class Layer;
class QImage;
class QMouseEvent;
class QObject;
class QPainter;
class Sketch;
class TPropertyGroup;

// What kind of tool a viewer is dealing with; it decides cursors, layer frames and repaints after a release.
namespace ToolKind
{
enum : int
{
  None = -1,
  RasterBrush = 0, // pencil, paint brush, airbrush, eraser
  Item = 1,        // arrow, camera, text, thumbnail
  Edit = 2,
  Selection = 3,
  View = 4, // zoom, pan, rotate
  Picker = 5,
};
}

// One mouse or tablet event as a tool sees it: nothing below the canvas knows which device it came from.
struct ToolMouseEvent
{
  int x = 0;          // widget pixels
  int y = 0;          // viewer height minus the widget y: grows upwards
  int pressure = 255; // 0..255; 255 for a mouse
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
  // A pen reading preceded the event. A mouse release reaches the tools built as a tablet event with
  // pressure 0, so this tells the tools whether that pressure means anything.
  bool fromPen = false;
};

// pressure is the pen's 0..1 reading, used only when tablet is set.
void makeToolMouseEvent(ToolMouseEvent &out, const QMouseEvent *event, int viewerHeight, bool tablet, double pressure);

// Base of the drawing tools. The application registers one object per tool in ToolHandle and talks to the
// current one through these calls; a tool reaches the widget it works in only through its Viewer.
// A tool's constructor must not reach TApp::instance(): the tools are made while TApp is being constructed.
class TTool
{
public:
  class Viewer;
  class StrokeSession;

  TTool();
  TTool(const TTool &) = delete;
  TTool &operator=(const TTool &) = delete;
  virtual ~TTool();

  // The tool's own name ("PencilTool", "CameraTool", ...); it names the tool's settings group.
  virtual QByteArray getName() const = 0;

  // Positions are sketch coordinates: the layers' canvas pixel grid before the view matrix.
  virtual void pressAt(const QPointF &point, const ToolMouseEvent &event);
  virtual void dragTo(const QPointF &point, const ToolMouseEvent &event);
  virtual void releaseAt(const QPointF &point, const ToolMouseEvent &event);
  virtual void doubleClickAt(const QPointF &point, const ToolMouseEvent &event);
  virtual void secondaryPressAt(const QPointF &point, const ToolMouseEvent &event);
  virtual void hoverAt(const QPointF &point, const ToolMouseEvent &event);
  // key is a code of toolKeyCode, modifiers a value of toolKeyModifiers; returns whether the tool used it.
  virtual bool keyDown(int key, int modifiers, const QPoint &point);

  // Commits an edit that is still under way, such as a stroke while the button is held (its later moves and
  // release then do nothing) or text typed into a box, before an undo or a tool switch.
  virtual void finishPendingStroke() {}
  // Whether a stroke begun by a press still waits for its release.
  virtual bool strokeUnderWay() const { return false; }
  // Puts a selection still floating over its layer back into it; the application calls it on every switch of
  // panel, selection, tool or exposure-sheet page, and before a save.
  virtual void confirmSelection() {}

  // Called by ToolHandle when the tool becomes current and when it stops being current.
  virtual void activateTool() {}
  virtual void deactivateTool() {}
  // Tools that draw their own cursor (raster brushes, edit tool) set it here through the viewer.
  virtual void refreshCursor() {}
  // Sets the translated labels of the tool's properties once the translators are installed.
  virtual void retranslate() {}
  virtual void enterViewer() {}
  virtual void leaveViewer() {}
  // Drawn last by the viewer, the painter still in sketch coordinates.
  virtual void drawOverlay(QPainter *painter);

  // The tool's settings shown in the tool options bar and stored with the preferences; null when it has none.
  virtual TPropertyGroup *propertyGroup() { return nullptr; }
  // A property of the tool changed; an empty name means the drawing colour of TApp changed. Returns whether the
  // tool reacted.
  virtual bool propertyEdited(const QString &propertyName);

  // Selects the vector object at index of the sketch the tool works on, in the tools that select objects; a
  // pasted object is selected this way while the tool that edits its kind is current.
  virtual void selectObject(int index) { Q_UNUSED(index); }

  // Every one of the fourteen tools names its kind; None is left for stand-ins that are no real tool.
  virtual int toolKind() const { return ToolKind::None; }
  virtual int cursorId() const { return 0; }

  Viewer *getViewer() const { return m_viewer; }
  // Every viewer stores itself here before it calls the tool.
  void setViewer(Viewer *viewer) { m_viewer = viewer; }

  // The viewer's full repaint; nothing without a viewer.
  void invalidate();
  // The index of the topmost vector object under a sketch point; -1 for none or without a viewer.
  int pick(const QPoint &point);

private:
  Viewer *m_viewer = nullptr;
};

// The widget a tool works in: the panel canvas or the exposure-sheet viewer.
class TTool::Viewer
{
public:
  // A viewer that goes is forgotten by every tool that last worked in it.
  virtual ~Viewer();

  virtual void invalidate() = 0;
  // The canvas takes these in widget coordinates, the sheet in page coordinates.
  virtual void invalidateRegion(const QRegion &region) = 0;
  virtual void invalidateRect(const QRect &rect) = 0;
  // The topmost vector object whose outline contains the sketch point, -1 for none.
  virtual int pickObject(const QPoint &point) = 0;

  // Moves the view by a delta in sketch units.
  virtual void pan(const QPoint &delta) { Q_UNUSED(delta); }
  // Scales the view about a widget point; a step leaving the viewer's zoom range is refused whole.
  virtual void zoom(const QPointF &centre, double factor)
  {
    Q_UNUSED(centre);
    Q_UNUSED(factor);
  }
  // Rotates the view about a sketch point.
  virtual void rotate(const QPointF &centre, double degrees)
  {
    Q_UNUSED(centre);
    Q_UNUSED(degrees);
  }
  virtual void resetRotation() {}

  virtual int getHeight() const = 0;
  virtual double getZoomFactor() const = 0;
  virtual QPointF winToWorld(const QPoint &point) const = 0;
  virtual Sketch *getSketch() const = 0;
  // Shows a tool's cursor; the canvas puts its no-drawing cursors over a hidden or locked layer.
  virtual void setToolCursor(const QCursor &cursor) = 0;
  virtual QPoint mapToGlobal(const QPoint &point) const = 0;
  // Sketch to widget.
  virtual QTransform getViewMatrix() const = 0;
  // Where the sketch stands in the viewer's world: the page offset on the sheet.
  virtual QTransform getSketchMatrix() const { return QTransform(); }
  virtual bool areVectorObjectsVisible() const { return false; }
  // Prepares the current layer for a raster stroke and hands out the stroke's session; null when the viewer
  // has nothing to stroke, and the stroke then does not begin. The stroke lasts as long as the session.
  virtual std::unique_ptr<StrokeSession> beginStroke() { return nullptr; }
};

// One raster stroke in a viewer, from the press that begins it to its end: the layer drawn on (held for the
// stroke), the buffer a translucent stroke is painted into, the layer's pixels as they were before the stroke
// and the area the stroke has touched. Destroying the session ends the stroke: the buffer is cleared for the
// next one. A session whose viewer has gone does nothing.
class TTool::StrokeSession
{
public:
  virtual ~StrokeSession();

  virtual Layer *layer() const = 0;
  // The canvas-sized buffer, in the layer's pixels, that a translucent stroke is painted into at full strength;
  // null without a viewer.
  virtual QImage *buffer() = 0;
  // Called before the tool paints on the layer itself under a rectangle of sketch coordinates, so that the
  // pixels there are kept as they were before the stroke.
  virtual void aboutToPaint(const QRect &sketchRect) = 0;
  // Makes a painted piece visible on the layer, for a rectangle in sketch coordinates.
  virtual void composite(const QRect &sketchRect, double opacity, bool erase) = 0;
  // The sketch area touched so far; null before the first piece.
  virtual QRect dirtyRect() const = 0;
  // The layer's pixels under a rectangle of its pixels as they were before the stroke.
  virtual QImage pixelsBefore(const QRect &layerRect) = 0;
};

// Qt key codes as tools receive them: the special keys get their own codes, every other key passes unchanged.
int toolKeyCode(int qtKey);
// 0 none, 1 Shift, 2 Control, 3 Shift and Control, and 3 whenever Alt is held.
int toolKeyModifiers(Qt::KeyboardModifiers modifiers);

// Queues the action to run once the current tool's stroke held under the button has ended (at its release, or where
// the canvas ends it because the release cannot come), so that what the action does with the document, a save, takes
// the whole stroke as one step. Nothing waits meanwhile: the input goes where it always goes. An action queued again
// under the same key and context before it ran runs once; one whose context went is dropped. False, queueing nothing,
// when no stroke is held: the caller then goes on at once.
bool queuedForStrokeRelease(QObject *context, const QByteArray &key, const std::function<void()> &action);

// Makes the layer the only selected one of TApp's layer selection, unless it is selected already; used by the
// edit tool's press.
void selectEditedLayer(Sketch *sketch, Layer *layer);
