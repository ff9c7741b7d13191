/*
 * Lets the user edit a panel camera's start and end keys on the canvas, with undo. A press looks
 * up the handle under the pointer and, for the handles that can be dragged, creates a drag tool
 * that changes the camera directly for live feedback. The release turns the result into an undo
 * command, and the move, rotate and scale commands also edit a linked key of the neighbouring
 * panel. A press away from the handles, while a key is still unplaced, draws a box that becomes
 * the end key. Label edits skip the pointer path and push their own command.
 */
#include "cameratool.h"

#include "cameracommands.h"
#include "panel.h"
#include "panelhandle.h"
#include "sketch.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "toolcursor.h"

#include <QLineF>
#include <QPainter>

#include <cmath>

namespace
{

constexpr double zeroTolerance = 1e-12;
// A key is never scaled below this share of its frame at scale 1.
constexpr double minimumScale = 0.06;

// Compares each axis on its own, so a drag that comes back to its start counts as no movement
// despite tiny rounding leftovers.
bool isZero(const QPointF &delta)
{
  return std::abs(delta.x()) <= zeroTolerance && std::abs(delta.y()) <= zeroTolerance;
}

// Like the other key helpers here, treats 0 as the start key and any other value as the end key,
// so callers must not pass 2, which elsewhere means both keys.
double keyScale(const Camera *camera, int key)
{
  return key == 0 ? camera->getStartScale() : camera->getEndScale();
}

void setKeyScale(Camera *camera, int key, double scale)
{
  if (key == 0)
    camera->setStartScale(scale);
  else
    camera->setEndScale(scale);
}

double keyAngle(const Camera *camera, int key)
{
  return key == 0 ? camera->getStartAngle() : camera->getEndAngle();
}

QRectF keyRect(const Camera *camera, int key)
{
  return key == 0 ? camera->getStartRect() : camera->getEndRect();
}

// A camera edit of one key (0 start, 1 end) that a link carries over to the neighbouring panel: the start key
// to the previous panel's end key, the end key to the next panel's start key.
class CameraCommand : public ItemCommand<Camera>
{
public:
  using ItemCommand::ItemCommand;

protected:
  // Applies an edit to a key of this camera and to the linked key of the neighbour, notifying both sketches.
  template <class Edit>
  void applyToKey(int key, Edit edit)
  {
    // The edit receives the camera and key as arguments so that the same callable can run again on
    // the neighbour. The caller still has to call notify() for its own sketch, as only the
    // neighbour's is notified here.
    edit(m_object.getPointer(), key);
    const bool linked = key == 0 ? m_object->startCameraLinked : m_object->endCameraLinked;
    if (!linked)
      return;
    // The neighbour is looked up each time the command runs, so no pointer to it is kept between
    // undo and redo. At either end of the board there may be none, and then only this camera
    // changes.
    const StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
    Sketch *neighbour = key == 0 ? CameraCmd::getPreviousPanelSketch(storyBoard, m_sketch.getPointer())
                                 : CameraCmd::getNextPanelSketch(storyBoard, m_sketch.getPointer());
    if (Camera *other = neighbour ? neighbour->getCamera() : nullptr) {
      // The keys that meet at a panel boundary are opposite ones: 1 - key turns this camera's
      // start (0) into the previous camera's end (1), and the reverse.
      edit(other, 1 - key);
      neighbour->notifySketchModified();
    }
  }
};

// Places the end key from the box drawn by the user. Unlike the move, rotate and scale commands it
// writes to this camera alone and does not go through applyToKey.
class UndoCreateCameraPos final : public CameraCommand
{
public:
  UndoCreateCameraPos(Camera *camera, Sketch *sketch, const QPointF &centre, const QSize &size, const QString &label,
                      double endScale)
      : CameraCommand(camera, sketch, QObject::tr("Camera Box")), m_centre(centre), m_size(size), m_label(label),
        m_endScale(endScale)
  {
  }

  void redo() override
  {
    if (!m_object)
      return;
    m_object->setEndScale(m_endScale);
    m_object->setEndPos(m_centre);
    m_object->EndLabel = m_label;
    m_object->StartOffset = m_object->EndOffset = m_object->EaseIn = m_object->EaseOut = 0;
    // Puts the control point halfway between the keys, which makes the path straight: keys at (0,
    // 0) and (100, 40) give (50, 20). It has to follow setEndPos because it reads the new end
    // position.
    m_object->curveControlPoint = (m_object->getStartPos() + m_object->getEndPos()) / 2.0;
    notify();
  }

  void undo() override
  {
    if (!m_object)
      return;
    m_object->endPlaced = false;
    m_object->setEndScale(1.0);
    notify();
  }

private:
  QPointF m_centre;
  QSize m_size;
  QString m_label;
  double m_endScale;
};

// Shifts one key or both by a relative distance, and undo shifts by the opposite. Because it is
// relative, the camera must be at its position from before the drag when the command is pushed.
class UndoMoveCamera final : public CameraCommand
{
public:
  UndoMoveCamera(Camera *camera, Sketch *sketch, const QPointF &delta, int which)
      : CameraCommand(camera, sketch, QObject::tr("Move Camera")), m_delta(delta), m_which(which)
  {
  }

  void redo() override { apply(m_delta); }
  void undo() override { apply(-m_delta); }

private:
  void apply(const QPointF &delta)
  {
    if (!m_object)
      return;
    const auto move = [&](Camera *camera, int key) { camera->translatePosition(delta, key); };
    if (m_which == 0 || m_which == 2)
      applyToKey(0, move);
    if (m_which == 1 || m_which == 2)
      applyToKey(1, move);
    // With both keys moving by the same distance, shifting the control point as well keeps the
    // shape of the bend.
    if (m_which == 2 && !m_object->hasLinearPath)
      m_object->curveControlPoint += delta;
    notify();
  }

  QPointF m_delta;
  int m_which;
};

// Stores the point the path should pass through at its middle and derives the control point from
// it on redo. The constructor takes the old control point and straightness from the camera, so any
// live change from dragging must be put back before it is built.
class UndoMoveControlPoint final : public CameraCommand
{
public:
  UndoMoveControlPoint(Camera *camera, Sketch *sketch, const QPointF &pathPoint)
      : CameraCommand(camera, sketch, QObject::tr("Move Camera Path")), m_pathPoint(pathPoint),
        m_oldControlPoint(camera->curveControlPoint), m_oldLinear(camera->hasLinearPath)
  {
  }

  void redo() override
  {
    if (!m_object)
      return;
    // The middle of a quadratic Bezier curve is (start + 2 * control + end) / 4, solved here for
    // the control point. With keys at (0, 0) and (100, 0) and a path point of (50, 30), the
    // control point is (50, 60).
    m_object->curveControlPoint = 2.0 * m_pathPoint - (m_object->getStartPos() + m_object->getEndPos()) / 2.0;
    // Must come after the control point is set, since the test looks at where that point now lies.
    m_object->hasLinearPath = m_object->isControlPointOnPath();
    notify();
  }

  void undo() override
  {
    if (!m_object)
      return;
    m_object->curveControlPoint = m_oldControlPoint;
    m_object->hasLinearPath = m_oldLinear;
    notify();
  }

private:
  QPointF m_pathPoint;
  QPointF m_oldControlPoint;
  bool m_oldLinear;
};

// Sets absolute angles, so the first redo may run on a camera already turned by the drag without
// turning it twice; it also brings a linked key to the same angle.
class UndoRotateCamera final : public CameraCommand
{
public:
  UndoRotateCamera(Camera *camera, Sketch *sketch, double oldAngle, double newAngle, int which)
      : CameraCommand(camera, sketch, QObject::tr("Rotate Camera")), m_old(oldAngle), m_new(newAngle), m_which(which)
  {
  }

  void redo() override { apply(m_new); }
  void undo() override { apply(m_old); }

private:
  void apply(double angle)
  {
    if (!m_object)
      return;
    applyToKey(m_which, [angle](Camera *camera, int key) { camera->setAngle(angle, key); });
    notify();
  }

  double m_old;
  double m_new;
  int m_which;
};

// Takes the new scale from the camera as it is built, so the drag must leave its final scale in
// place until then. The old scale has to be passed in, because by that time the camera no longer
// holds it.
class UndoScaleCamera final : public CameraCommand
{
public:
  UndoScaleCamera(Camera *camera, Sketch *sketch, double oldScale, int which)
      : CameraCommand(camera, sketch, QObject::tr("Scale Camera")), m_old(oldScale), m_new(keyScale(camera, which)),
        m_which(which)
  {
  }

  void redo() override { apply(m_new); }
  void undo() override { apply(m_old); }

private:
  void apply(double scale)
  {
    if (!m_object)
      return;
    applyToKey(m_which, [scale](Camera *camera, int key) { setKeyScale(camera, key, scale); });
    notify();
  }

  double m_old;
  double m_new;
  int m_which;
};

// The label edits notify the sketch too, so that the canvas and the thumbnails show the label they hold.
class UndoChangeLabel final : public CameraCommand
{
public:
  UndoChangeLabel(Camera *camera, Sketch *sketch, const QString &oldLabel, const QString &newLabel, bool start)
      : CameraCommand(camera, sketch, QObject::tr("Edit Camera Label")), m_old(oldLabel), m_new(newLabel),
        m_start(start)
  {
  }

  void redo() override { apply(m_new); }
  void undo() override { apply(m_old); }

private:
  // Writes the label on this camera only; a linked key in the neighbouring panel keeps its own
  // label.
  void apply(const QString &label)
  {
    if (!m_object)
      return;
    (m_start ? m_object->StartLabel : m_object->EndLabel) = label;
    notify();
  }

  QString m_old;
  QString m_new;
  bool m_start;
};

// Moves one key or both (and a curved path's control point with them); the release puts them back and pushes
// the move, whose first redo moves them again together with the linked neighbours.
class CameraMoveDragTool final : public CameraDragTool
{
public:
  CameraMoveDragTool(Camera *camera, Sketch *sketch, int which) : CameraDragTool(camera, sketch), m_which(which) {}

  int whichKey() const override { return m_which; }
  void pressAt(const QPointF &point, const ToolMouseEvent &) override { m_last = point; }

  // Moves by the step since the last event and sums the steps in m_total, which the release needs
  // both to reverse the live move and to build the command.
  void dragTo(const QPointF &point, const ToolMouseEvent &) override
  {
    const QPointF delta = point - m_last;
    m_last = point;
    move(delta);
    m_total += delta;
  }

  void releaseAt(const QPointF &, const ToolMouseEvent &) override
  {
    if (isZero(m_total))
      return;
    // Without this step back, the command's redo would add the distance to a camera that has
    // already moved, doubling it.
    move(-m_total);
    pushUndo(new UndoMoveCamera(m_object.getPointer(), m_sketch.getPointer(), m_total, m_which));
  }

private:
  void move(const QPointF &delta)
  {
    if (m_which == 0 || m_which == 2)
      m_object->translatePosition(delta, 0);
    if (m_which == 1 || m_which == 2)
      m_object->translatePosition(delta, 1);
    if (m_which == 2 && !m_object->hasLinearPath)
      m_object->curveControlPoint += delta;
  }

  int m_which;
  QPointF m_last;
  QPointF m_total;
};

// Bends the path so that its midpoint passes through the pointer; close to the straight line it is straight.
class CameraMoveCurveDragTool final : public CameraDragTool
{
public:
  using CameraDragTool::CameraDragTool;

  int whichKey() const override { return 2; }

  void pressAt(const QPointF &point, const ToolMouseEvent &) override
  {
    m_pressPoint = m_current = point;
    m_pressControlPoint = m_object->curveControlPoint;
    m_pressLinear = m_object->hasLinearPath;
  }

  // Uses the same formula as UndoMoveControlPoint::redo, so that the bend seen while dragging is
  // the one that is committed. Change both together.
  void dragTo(const QPointF &point, const ToolMouseEvent &) override
  {
    m_current = point;
    m_object->curveControlPoint = 2.0 * point - (m_object->getStartPos() + m_object->getEndPos()) / 2.0;
    m_object->hasLinearPath = m_object->isControlPointOnPath();
  }

  void releaseAt(const QPointF &point, const ToolMouseEvent &) override
  {
    // The press values go back first because the command's constructor records the camera's
    // current state as the one to undo to.
    m_object->curveControlPoint = m_pressControlPoint;
    m_object->hasLinearPath = m_pressLinear;
    // A click on the path without a drag leaves it as it was.
    if (isZero(point - m_pressPoint))
      return;
    pushUndo(new UndoMoveControlPoint(m_object.getPointer(), m_sketch.getPointer(), point));
  }

private:
  QPointF m_pressPoint;
  QPointF m_current;
  QPointF m_pressControlPoint;
  bool m_pressLinear = true;
};

// Turns a key about its centre by the angle the pointer sweeps around it.
class CameraRotateDragTool final : public CameraDragTool
{
public:
  CameraRotateDragTool(Camera *camera, Sketch *sketch, int which) : CameraDragTool(camera, sketch), m_which(which) {}

  int whichKey() const override { return m_which; }

  void pressAt(const QPointF &point, const ToolMouseEvent &) override
  {
    m_last = point;
    // The pivot is fixed at the press; turning the key does not need it to be read again on later
    // events.
    m_pivot = m_which == 0 ? m_object->getStartPos() : m_object->getEndPos();
    m_pressAngle = keyAngle(m_object.getPointer(), m_which);
  }

  void dragTo(const QPointF &point, const ToolMouseEvent &) override
  {
    const QPointF a = m_last - m_pivot;
    const QPointF p = point - m_pivot;
    m_last = point;
    const double aa = QPointF::dotProduct(a, a);
    const double pp = QPointF::dotProduct(p, p);
    // A pointer practically on the pivot, within 0.0001 units, has no direction and would lead to
    // a division by almost zero. m_last has already advanced, so turning resumes from the newest
    // point.
    if (aa < 1e-8 || pp < 1e-8)
      return;
    // Rounding can put the sine a hair beyond 1, where asin gives no number.
    const double sine = std::clamp((p.y() * a.x() - a.y() * p.x()) / std::sqrt(pp * aa), -1.0, 1.0);
    // The sine is the cross product of the two arms divided by their lengths: from (10, 0) to (0,
    // 10) it is 1, a step of 90 degrees. asin covers only -90 to 90 degrees, so the turn is added
    // up event by event instead of being measured from the press.
    const double step = std::asin(sine) * 180.0 / M_PI;
    m_object->setAngle(keyAngle(m_object.getPointer(), m_which) + step, m_which);
  }

  // The camera keeps the dragged angle here, unlike after a move, because the command sets an
  // absolute angle.
  void releaseAt(const QPointF &, const ToolMouseEvent &) override
  {
    const double angle = keyAngle(m_object.getPointer(), m_which);
    pushUndo(new UndoRotateCamera(m_object.getPointer(), m_sketch.getPointer(), m_pressAngle, angle, m_which));
  }

private:
  int m_which;
  QPointF m_last;
  QPointF m_pivot;
  double m_pressAngle = 0.0;
};

// Scales a key about its centre by the pointer's horizontal movement; a corner on the left scales the other way.
class CameraScaleDragTool final : public CameraDragTool
{
public:
  CameraScaleDragTool(Camera *camera, Sketch *sketch, int which, int sign)
      : CameraDragTool(camera, sketch), m_which(which), m_sign(sign)
  {
  }

  int whichKey() const override { return m_which; }

  void pressAt(const QPointF &point, const ToolMouseEvent &) override
  {
    m_last = point;
    m_pressScale = keyScale(m_object.getPointer(), m_which);
    // The width the key's frame would have at scale 1, against which dragTo measures: a frame 500
    // wide at scale 0.5 gives 1000.
    m_unitWidth = std::round(keyRect(m_object.getPointer(), m_which).toRect().width() / m_pressScale);
  }

  void dragTo(const QPointF &point, const ToolMouseEvent &) override
  {
    const int grow = int((point.x() - m_last.x()) * m_sign);
    m_last = point;
    if (m_unitWidth <= 0.0)
      return;
    // The frame grows about its centre, so a corner that follows the pointer by grow widens it by
    // twice that. With a unit width of 1000, a frame 500 wide and a right corner pulled 10 to the
    // right, the width becomes 520 and the scale 0.52.
    const int width = keyRect(m_object.getPointer(), m_which).toRect().width() + 2 * grow;
    const double scale = width / m_unitWidth;
    // A step that would reach the minimum or go below it is dropped, leaving the key at its last
    // accepted scale.
    if (scale > minimumScale)
      setKeyScale(m_object.getPointer(), m_which, scale);
  }

  void releaseAt(const QPointF &, const ToolMouseEvent &) override
  {
    pushUndo(new UndoScaleCamera(m_object.getPointer(), m_sketch.getPointer(), m_pressScale, m_which));
  }

private:
  int m_which;
  int m_sign;
  QPointF m_last;
  double m_pressScale = 1.0;
  double m_unitWidth = 0.0;
};

} // namespace

// The property names double as keys: propertyEdited compares against these exact strings, so a
// change here must be made there too.
CameraTool::CameraTool(const AppHandles &handles)
    : ItemTool("CameraTool", handles), m_startLabel("Start Label:", L"A"), m_endLabel("End Label:", L"B")
{
  bindProperty(m_startLabel);
  bindProperty(m_endLabel);
}

CameraTool::~CameraTool() = default;

// Returns -1 while there is no camera, the same value m_hoverCode starts with.
int CameraTool::getHandleAt(const QPointF &point) const
{
  return m_camera ? int(m_camera->getHandleAt(point)) : -1;
}

void CameraTool::clearFrameSelection()
{
  if (m_camera)
    m_camera->startSelected = m_camera->endSelected = false;
}

// The viewer is entered first because enteredViewer() is read right after it. Without a viewer the
// selection is left untouched.
void CameraTool::selectCamera()
{
  enterPressedViewer();
  TTool::Viewer *viewer = enteredViewer();
  if (!viewer)
    return;
  m_selection.makeCurrent();
  m_selection.selectNone(false);
  m_selection.select(0, viewer->getSketch(), true);
}

void CameraTool::deselectCamera()
{
  m_selection.makeCurrent();
  m_selection.selectNone(true);
  m_selection.makeNotCurrent();
  clearFrameSelection();
}

// Retargets the tool to the camera of the shown sketch, then decides by the handle under the
// pointer: start a new box, start a drag, select a frame or change a link at once.
void CameraTool::pressAt(const QPointF &point, const ToolMouseEvent &event)
{
  // This still refers to the camera of the previous press or hover. Its frame highlight has to go
  // before m_camera is replaced below, or it would stay on a camera the tool no longer holds.
  if (enteredViewer() && m_camera) {
    clearFrameSelection();
    invalidate();
  }
  selectCamera();
  if (Sketch *sketch = shownSketch()) {
    m_selection.setSketch(sketch);
    m_camera = sketch->getCamera();
  }
  const int handle = getHandleAt(point);
  if (handle == NoCameraHandle) {
    clearFrameSelection();
    // A box can be drawn only while at least one key is unplaced; with both placed, a press on
    // empty canvas just clears the frame selection.
    m_creating = m_camera && !(m_camera->startPlaced && m_camera->endPlaced);
    if (m_creating) {
      m_pressPoint = point;
      m_box = QRectF(point, QSizeF(1, 1));
    }
    return;
  }
  selectCamera();
  if (!m_camera)
    return;
  clearFrameSelection();
  Camera *camera = m_camera.getPointer();
  Sketch *sketch = m_selection.getSketch();
  switch (handle) {
  case StartCenterHandle:
    m_dragTool = std::make_unique<CameraMoveDragTool>(camera, sketch, 0);
    break;
  case EndCenterHandle:
    m_dragTool = std::make_unique<CameraMoveDragTool>(camera, sketch, 1);
    break;
  case StartBottomLeftHandle:
  case StartTopLeftHandle:
  case StartTopRightHandle:
  case StartBottomRightHandle:
    // The sign depends on the order of the handle enum: the left corners must not be numbered
    // above StartTopLeftHandle and the right corners must be. The end key below relies on the same
    // order.
    m_dragTool = std::make_unique<CameraScaleDragTool>(camera, sketch, 0, handle <= StartTopLeftHandle ? -1 : 1);
    break;
  case EndBottomLeftHandle:
  case EndTopLeftHandle:
  case EndTopRightHandle:
  case EndBottomRightHandle:
    m_dragTool = std::make_unique<CameraScaleDragTool>(camera, sketch, 1, handle <= EndTopLeftHandle ? -1 : 1);
    break;
  case StartRotationHandle:
    m_dragTool = std::make_unique<CameraRotateDragTool>(camera, sketch, 0);
    break;
  case EndRotationHandle:
    m_dragTool = std::make_unique<CameraRotateDragTool>(camera, sketch, 1);
    break;
  case StartBorderHandle:
    camera->startSelected = true;
    break;
  case EndBorderHandle:
    camera->endSelected = true;
    break;
  case StartLinkHandle:
    linkCamera(TApp::instance()->getStoryBoardHandle()->getStoryBoard(), sketch, camera, 0);
    break;
  case EndLinkHandle:
    linkCamera(TApp::instance()->getStoryBoardHandle()->getStoryBoard(), sketch, camera, 1);
    break;
  case PathHandle:
    // With Ctrl the whole path moves together with both keys; without it the drag bends the path
    // and leaves the keys where they are.
    if (event.ctrl)
      m_dragTool = std::make_unique<CameraMoveDragTool>(camera, sketch, 2);
    else
      m_dragTool = std::make_unique<CameraMoveCurveDragTool>(camera, sketch);
    break;
  default:
    break;
  }
  // Border and link handles are finished by the press and create no drag tool. The dragging flag
  // makes hoverAt keep its hands off the camera until releaseAt clears it.
  if (m_dragTool) {
    m_dragTool->pressAt(point, event);
    camera->dragging = true;
  }
  invalidate();
}

void CameraTool::dragTo(const QPointF &point, const ToolMouseEvent &event)
{
  enterPressedViewer();
  if (!m_dragTool) {
    if (!m_creating || !objectsShown())
      return;
    const double aspect = TApp::instance()->getStoryBoardHandle()->getCameraAspectRatio();
    float w = float(std::abs(point.x() - m_pressPoint.x()));
    float h = float(std::abs(point.y() - m_pressPoint.y()));
    // Enlarges the side that is too short for the camera's ratio. With a ratio of 2, a drag of 100
    // by 20 becomes 100 by 50, and one of 100 by 80 becomes 160 by 80. Without a positive ratio
    // the box follows the pointer freely.
    if (aspect > 0.0) {
      if (w > h * aspect)
        h = float(w / aspect);
      else
        w = float(h * aspect);
    }
    // The press point stays a corner of the box, so a drag to the left or upwards moves the
    // opposite edge by the adjusted size.
    const double left = point.x() < m_pressPoint.x() ? m_pressPoint.x() - w : m_pressPoint.x();
    const double top = point.y() < m_pressPoint.y() ? m_pressPoint.y() - h : m_pressPoint.y();
    const QRectF old = m_box;
    m_box = QRectF(left, top, w, h);
    // Covers the old box as well as the new one, so that the previous outline is erased when the
    // box shrinks or flips; the margin of 15 leaves room around the edges.
    invalidateSketchRect(QRectF(old.united(m_box).toAlignedRect().adjusted(-15, -15, 15, 15)));
    return;
  }
  m_dragTool->dragTo(point, event);
  invalidate();
}

// Acts only when the entered viewer shows the sketch of the current panel. It finishes a handle
// drag first, then a box being drawn.
void CameraTool::releaseAt(const QPointF &point, const ToolMouseEvent &event)
{
  const Halvern::Panel *panel = TApp::instance()->getPanelHandle()->getPanel();
  TTool::Viewer *viewer = enteredViewer();
  if (!panel || !viewer || panel->getSketch() != viewer->getSketch())
    return;
  if (m_dragTool) {
    m_dragTool->releaseAt(point, event);
    if (m_camera)
      m_camera->dragging = false;
    m_dragTool.reset();
  }
  if (!m_creating || !objectsShown())
    return;
  // Cleared before the size checks, so a box too small to use still ends the drawing.
  m_creating = false;
  const QSize size = m_box.size().toSize();
  // A plain click leaves the 1 by 1 box from the press, which must not place a key.
  if (!m_camera || m_box.width() <= 15 || m_box.height() <= 15 || size.width() <= 30)
    return;
  StoryBoardHandle *handle = TApp::instance()->getStoryBoardHandle();
  const QSize canvas = handle->getCanvasSize();
  // The frame width that counts as scale 1. With vertical fit, a canvas 500 high and a ratio of 2
  // give 1000, so a box 500 wide places the end key at scale 0.5.
  const double unitWidth =
      handle->isCameraVerticalFit() ? canvas.height() * handle->getCameraAspectRatio() : canvas.width();
  if (unitWidth <= 0.0)
    return;
  pushUndo(new UndoCreateCameraPos(m_camera.getPointer(), viewer->getSketch(), m_box.center(), size,
                                   QString::fromStdWString(m_endLabel.getValue()), size.width() / unitWidth));
}

void CameraTool::hoverAt(const QPointF &point, const ToolMouseEvent &)
{
  // During a drag the hover code, and with it the cursor, stays that of the grabbed handle even if
  // the pointer leaves it.
  if (m_camera && m_camera->dragging)
    return;
  enterPressedViewer();
  TTool::Viewer *viewer = enteredViewer();
  Sketch *sketch = viewer ? viewer->getSketch() : nullptr;
  if (!sketch)
    return;
  m_camera = sketch->getCamera();
  const int code = getHandleAt(point);
  // Repaints only when the pointer passes to another handle, not on each move.
  if (code != m_hoverCode) {
    m_hoverCode = code;
    invalidate();
  }
}

void CameraTool::activateTool()
{
  updateOverrideCursor();
}

void CameraTool::deactivateTool()
{
  deselectCamera();
  releaseOverrideCursor();
}

// Shows the red box while it is drawn, but only above a size close to what releaseAt accepts, so a
// click does not flash a tiny frame.
void CameraTool::drawOverlay(QPainter *painter)
{
  if (!m_creating || m_box.width() <= 30 || m_box.height() <= 15)
    return;
  painter->save();
  painter->setPen(Qt::red);
  painter->setBrush(Qt::NoBrush);
  painter->drawRect(m_box.toRect());
  painter->restore();
}

// Works on the current panel's camera rather than m_camera, which follows the pointer and may be
// unset or belong to another sketch. Comparing the text first keeps an unchanged label from adding
// an undo step.
bool CameraTool::propertyEdited(const QString &propertyName)
{
  const Halvern::Panel *panel = TApp::instance()->getPanelHandle()->getPanel();
  Sketch *sketch = panel ? panel->getSketch() : nullptr;
  Camera *camera = sketch ? sketch->getCamera() : nullptr;
  if (!camera)
    return true;
  const QString start = QString::fromStdWString(m_startLabel.getValue());
  const QString end = QString::fromStdWString(m_endLabel.getValue());
  if (camera->StartLabel != start && propertyName == QLatin1String("Start Label:"))
    pushUndo(new UndoChangeLabel(camera, sketch, camera->StartLabel, start, true));
  if (camera->EndLabel != end && propertyName == QLatin1String("End Label:"))
    pushUndo(new UndoChangeLabel(camera, sketch, camera->EndLabel, end, false));
  sketch->notifySketchModified();
  return true;
}

// Follows the last hover code; the default also covers an empty spot. Corners get a cursor by
// diagonal, though a drag on any of the four scales the key.
int CameraTool::cursorId() const
{
  switch (m_hoverCode) {
  case StartCenterHandle:
  case EndCenterHandle:
    return ToolCursorId::Move;
  case StartBottomLeftHandle:
  case StartTopRightHandle:
  case EndBottomLeftHandle:
  case EndTopRightHandle:
    return ToolCursorId::Scale;
  case StartTopLeftHandle:
  case StartBottomRightHandle:
  case EndTopLeftHandle:
  case EndBottomRightHandle:
    return ToolCursorId::RotateScale;
  case StartRotationHandle:
  case EndRotationHandle:
    return ToolCursorId::Rotate;
  case StartBorderHandle:
  case EndBorderHandle:
  case StartLinkHandle:
  case EndLinkHandle:
    return ToolCursorId::Select;
  case PathHandle:
    return ToolCursorId::SelectionDistort;
  default:
    return ToolCursorId::Brush;
  }
}
