/*
 * Builds undo commands for a panel camera's start and end keys and for fitting sketch views to
 * camera frames or to the canvas. The free functions at the end check their input, choose the
 * target and hand commands to pushUndo; the command classes record old values in their
 * constructors and change the camera in redo and undo. A link is a pair of flags, one on each of
 * two neighbouring cameras, and both sides have to change together. Edits that would leave linked
 * keys unequal therefore push the unlinking commands first, while a rotation reset carries its
 * angle over to the linked neighbour.
 */
#include "cameracommands.h"

#include "animationtiming.h"
#include "viewmatrixcommand.h"
#include "camera.h"
#include "panel.h"
#include "panelhandle.h"
#include "panelselection.h"
#include "selectionhandle.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "undo.h"
#include "vectorobjectselection.h"

#include <QObject>
#include <QUndoCommand>

namespace
{
// Steps through the storyboard by global panel index, so a neighbour is simply index - 1 or index
// + 1. For the first panel this asks for panel -1, and callers rely on a null panel coming back as
// a null sketch.
Sketch *neighbourSketch(const StoryBoard *storyBoard, Sketch *sketch, int step)
{
  if (!sketch || !storyBoard || !sketch->getPanel())
    return nullptr;
  Halvern::Panel *panel = storyBoard->getPanel(sketch->getPanel()->getGlobalIndex() + step);
  return panel ? panel->getSketch() : nullptr;
}

void notify(Sketch *sketch)
{
  if (sketch)
    sketch->notifySketchModified();
}

// One key of a camera: what a link copies and what its undo gives back.
struct CameraKey
{
  QPointF pos;
  double angle = 0.0;
  double scale = 1.0;
  QString label;
  // Whether the camera counts this key as set. It is recorded with every key but written back only
  // on request, see applyAsStart.
  bool placed = false;

  static CameraKey start(const Camera *c)
  {
    return {c->getStartPos(), c->getStartAngle(), c->getStartScale(), c->StartLabel, c->startPlaced};
  }
  static CameraKey end(const Camera *c)
  {
    return {c->getEndPos(), c->getEndAngle(), c->getEndScale(), c->EndLabel, c->endPlaced};
  }

  // With keepPlaced the recorded flag is restored too, which undo needs to bring back a key that
  // was not placed before. A link passes false and leaves the flag to the camera.
  void applyAsStart(Camera *c, bool keepPlaced) const
  {
    c->StartLabel = label;
    c->setStartPos(pos);
    c->setStartAngle(angle);
    c->setStartScale(scale);
    // Written after the setters, so that the recorded flag is what remains whatever they do to it.
    if (keepPlaced)
      c->startPlaced = placed;
  }

  void applyAsEnd(Camera *c, bool keepPlaced) const
  {
    c->EndLabel = label;
    c->setEndPos(pos);
    c->setEndAngle(angle);
    c->setEndScale(scale);
    if (keepPlaced)
      c->endPlaced = placed;
  }
};

// Toggles the link between this camera's start key and the previous camera's end key (atStart), or between
// its end key and the next camera's start key. Linking copies this camera's key into the neighbour's;
// undoing a link gives the neighbour its key back.
class UndoLinkCamera final : public QUndoCommand
{
public:
  // Both sketches must have a camera, since the neighbour's key is read right here. That key has
  // to be recorded before the first redo, which may overwrite it.
  UndoLinkCamera(Sketch *sketch, Sketch *neighbour, bool atStart)
      : QUndoCommand(atStart ? QObject::tr("Set Start Camera Link") : QObject::tr("Set End Camera Link")),
        m_sketch(sketch), m_neighbour(neighbour), m_camera(sketch->getCamera()), m_other(neighbour->getCamera()),
        m_atStart(atStart),
        m_otherKey(atStart ? CameraKey::end(neighbour->getCamera()) : CameraKey::start(neighbour->getCamera()))
  {
  }

  // The direction comes from the flags at the time of the call, not from the command. On an
  // unlinked pair it sets both flags and copies the key; on a linked pair it only clears the
  // flags, and both cameras keep equal but now independent keys.
  void redo() override
  {
    if (linked()) {
      setLinked(false);
    } else {
      setLinked(true);
      if (m_atStart)
        CameraKey::start(m_camera).applyAsEnd(m_other, false);
      else
        CameraKey::end(m_camera).applyAsStart(m_other, false);
    }
    notifyBoth();
  }

  void undo() override
  {
    // Being linked now means that redo made the link, so the neighbour's own key has to return.
    // Otherwise redo cut a link, no key was changed, and setting the flags again is enough.
    if (linked()) {
      setLinked(false);
      if (m_atStart)
        m_otherKey.applyAsEnd(m_other, true);
      else
        m_otherKey.applyAsStart(m_other, true);
    } else {
      setLinked(true);
    }
    notifyBoth();
  }

private:
  bool linked() const { return m_atStart ? m_camera->startCameraLinked : m_camera->endCameraLinked; }

  void setLinked(bool on)
  {
    // The ends cross over: this camera's start meets the previous camera's end, and this camera's
    // end meets the next camera's start.
    if (m_atStart) {
      m_camera->startCameraLinked = on;
      m_other->endCameraLinked = on;
    } else {
      m_camera->endCameraLinked = on;
      m_other->startCameraLinked = on;
    }
  }

  void notifyBoth()
  {
    notify(m_sketch.getPointer());
    notify(m_neighbour.getPointer());
  }

  // Holding the sketches keeps their cameras alive for the plain pointers below, even if a panel
  // is removed while the command is on the stack.
  TSmartPointerT<Sketch> m_sketch;
  TSmartPointerT<Sketch> m_neighbour;
  Camera *m_camera;
  Camera *m_other;
  bool m_atStart;
  CameraKey m_otherKey;
};

// Swapping the two keys is its own inverse, so redo and undo run the same step and nothing has to
// be recorded.
class UndoFlipCamera final : public QUndoCommand
{
public:
  explicit UndoFlipCamera(Sketch *sketch)
      : QUndoCommand(QObject::tr("Reverse Animation")), m_sketch(sketch), m_camera(sketch->getCamera())
  {
  }

  void redo() override { flip(); }
  void undo() override { flip(); }

private:
  void flip()
  {
    m_camera->swapStartEnd();
    m_sketch->notifySketchModified();
  }

  TSmartPointerT<Sketch> m_sketch;
  Camera *m_camera;
};

// Sets the angle of one or both keys to zero and remembers both old angles. The neighbours are
// looked up anew on each redo and undo, through the storyboard the handle has at that moment.
class UndoResetCameraRotation final : public QUndoCommand
{
public:
  UndoResetCameraRotation(const StoryBoardHandle &storyBoard, Sketch *sketch, int which)
      : QUndoCommand(QObject::tr("Reset Rotation")), m_storyBoard(storyBoard), m_sketch(sketch),
        m_camera(sketch->getCamera()), m_which(which), m_startAngle(m_camera->getStartAngle()),
        m_endAngle(m_camera->getEndAngle())
  {
  }

  void redo() override { apply(0.0, 0.0); }
  void undo() override { apply(m_startAngle, m_endAngle); }

private:
  void apply(double startAngle, double endAngle)
  {
    // 0 stands for the start key, 1 for the end key and 2 for both; an angle passed for a key that
    // is not chosen is ignored.
    const bool start = m_which == 0 || m_which == 2;
    const bool end = m_which == 1 || m_which == 2;
    if (start)
      m_camera->setStartAngle(startAngle);
    if (end)
      m_camera->setEndAngle(endAngle);
    m_sketch->notifySketchModified();
    // A linked neighbour's key is the same key: it turns with this one.
    if (start && m_camera->startCameraLinked)
      if (Sketch *previous = CameraCmd::getPreviousPanelSketch(m_storyBoard.getStoryBoard(), m_sketch.getPointer());
          previous && previous->getCamera()) {
        // On undo the neighbour receives this camera's old angle instead of one of its own. That
        // is right because linked keys hold the same values, so no separate record is kept.
        previous->getCamera()->setEndAngle(startAngle);
        previous->notifySketchModified();
      }
    if (end && m_camera->endCameraLinked)
      if (Sketch *next = CameraCmd::getNextPanelSketch(m_storyBoard.getStoryBoard(), m_sketch.getPointer());
          next && next->getCamera()) {
        next->getCamera()->setStartAngle(endAngle);
        next->notifySketchModified();
      }
  }

  // Kept by reference, so the handle must outlive the command.
  const StoryBoardHandle &m_storyBoard;
  TSmartPointerT<Sketch> m_sketch;
  Camera *m_camera;
  int m_which;
  double m_startAngle;
  double m_endAngle;
};

// Brings the camera back to a single centred key. The constructor records more than redo changes,
// so that undo can write the complete former state. A sketch without a camera is accepted: the
// command then only sends the notification.
class UndoResetCameraAnimation final : public QUndoCommand
{
public:
  UndoResetCameraAnimation(const StoryBoardHandle &storyBoard, Sketch *sketch)
      : QUndoCommand(QObject::tr("Reset Animation")), m_storyBoard(storyBoard), m_sketch(sketch),
        m_camera(sketch->getCamera())
  {
    if (!m_camera)
      return;
    m_startAngle = m_camera->getStartAngle();
    m_endAngle = m_camera->getEndAngle();
    m_startScale = m_camera->getStartScale();
    m_endScale = m_camera->getEndScale();
    m_startPos = m_camera->getStartPos();
    m_endPos = m_camera->getEndPos();
    m_easeIn = m_camera->EaseIn;
    m_easeOut = m_camera->EaseOut;
    m_linear = m_camera->hasLinearPath;
    m_controlPoint = m_camera->curveControlPoint;
    m_endPlaced = m_camera->endPlaced;
    m_startPlaced = m_camera->startPlaced;
  }

  void redo() override
  {
    if (m_camera) {
      // Canvas and default camera size are read on each redo, so a redo after the canvas has
      // changed centres on the new one. A 1920 by 1080 canvas gives the position (960, 540).
      const QSize canvas = m_storyBoard.getCanvasSize();
      m_camera->setStartScale(m_storyBoard.getDefaultCameraSize());
      m_camera->setStartPos(QPointF(canvas.width() * 0.5, canvas.height() * 0.5));
      m_camera->setStartAngle(0.0);
      m_camera->setEndAngle(0.0);
      // Clearing this flag is what takes the end key out of use; its position and scale stay as
      // they were. It comes after setEndAngle so that the setter cannot have the last word.
      m_camera->endPlaced = false;
      m_camera->EaseIn = 0;
      m_camera->EaseOut = 0;
      m_camera->curveControlPoint = QPointF();
      m_camera->hasLinearPath = true;
    }
    m_sketch->notifySketchModified();
  }

  void undo() override
  {
    if (m_camera) {
      m_camera->setStartAngle(m_startAngle);
      m_camera->setEndAngle(m_endAngle);
      m_camera->setStartScale(m_startScale);
      m_camera->setEndScale(m_endScale);
      m_camera->setStartPos(m_startPos);
      m_camera->setEndPos(m_endPos);
      m_camera->EaseIn = m_easeIn;
      m_camera->EaseOut = m_easeOut;
      m_camera->hasLinearPath = m_linear;
      m_camera->curveControlPoint = m_controlPoint;
      // Both flags come after all the setters, so the recorded state of the keys is what remains.
      m_camera->endPlaced = m_endPlaced;
      m_camera->startPlaced = m_startPlaced;
    }
    m_sketch->notifySketchModified();
  }

private:
  const StoryBoardHandle &m_storyBoard;
  TSmartPointerT<Sketch> m_sketch;
  Camera *m_camera;
  double m_startAngle = 0.0, m_endAngle = 0.0, m_startScale = 1.0, m_endScale = 1.0;
  QPointF m_startPos, m_endPos, m_controlPoint;
  int m_easeIn = 0, m_easeOut = 0;
  bool m_linear = true, m_endPlaced = false, m_startPlaced = false;
};

Camera *cameraOf(Halvern::Panel *panel)
{
  return panel && panel->getSketch() ? panel->getSketch()->getCamera() : nullptr;
}

// Whether the panel selection is the current selection and holds panels.
bool inUse(const PanelSelection &selection)
{
  return selection.isCurrent() && !selection.isEmpty();
}

// The view that shows the rectangle's centre at the centre of the canvas, scaled by s.
QTransform fittedMatrix(const QSize &canvas, const QRectF &r, double s)
{
  // Scaling moves the rectangle's centre to centre * s, and the shift takes it from there to the
  // middle of the canvas. With a 1920 by 1080 canvas, a 960 by 540 rectangle at (100, 50) and s =
  // 2, the centre (580, 320) scales to (1160, 640), and the shift (-200, -100) brings it to (960,
  // 540).
  const double dx = canvas.width() * 0.5 - (r.width() * 0.5 + r.x()) * s;
  const double dy = canvas.height() * 0.5 - (r.height() * 0.5 + r.y()) * s;
  return QTransform(s, 0, 0, s, dx, dy);
}

// Fit To Camera of one panel: its start frame, with the end frame of an animated camera, by the smaller ratio.
void pushFitToCamera(const QSize &canvas, Halvern::Panel *panel)
{
  Camera *camera = cameraOf(panel);
  if (!camera)
    return;
  QRectF rect = camera->getStartPolygon(0).boundingRect();
  if (camera->startPlaced && camera->endPlaced)
    rect = rect.united(camera->getEndPolygon(0).boundingRect());
  // An empty frame has no ratio to fit by, and the divisions below need sizes above zero.
  if (rect.width() <= 0 || rect.height() <= 0)
    return;
  // The smaller ratio keeps the whole rectangle in view: 960 by 270 on a 1920 by 1080 canvas gives
  // 2 and 4, and the view is scaled by 2.
  const double sw = canvas.width() / rect.width();
  const double sh = canvas.height() / rect.height();
  pushUndo(new UndoSetViewMatrix(QObject::tr("Fit To Camera"), panel->getSketch(),
                                 fittedMatrix(canvas, rect, std::min(sw, sh))));
}

// Pushes the commands that cut a camera's links before an edit that breaks them.
void pushUnlinks(const StoryBoard *storyBoard, Sketch *sketch, Camera *camera)
{
  // The flag must be tested first because the command toggles: pushed for an unlinked key it would
  // create a link. Where no neighbour with a camera exists, nothing is pushed and the flag stays
  // set.
  if (camera->startCameraLinked)
    if (Sketch *previous = CameraCmd::getPreviousPanelSketch(storyBoard, sketch); previous && previous->getCamera())
      pushUndo(CameraCmd::makeLinkStartCamera(sketch, previous));
  if (camera->endCameraLinked)
    if (Sketch *next = CameraCmd::getNextPanelSketch(storyBoard, sketch); next && next->getCamera())
      pushUndo(CameraCmd::makeLinkEndCamera(sketch, next));
}
}

Sketch *CameraCmd::getPreviousPanelSketch(const StoryBoard *storyBoard, Sketch *sketch)
{
  return neighbourSketch(storyBoard, sketch, -1);
}

Sketch *CameraCmd::getNextPanelSketch(const StoryBoard *storyBoard, Sketch *sketch)
{
  return neighbourSketch(storyBoard, sketch, 1);
}

QUndoCommand *CameraCmd::makeLinkStartCamera(Sketch *sketch, Sketch *previous)
{
  return new UndoLinkCamera(sketch, previous, true);
}

QUndoCommand *CameraCmd::makeLinkEndCamera(Sketch *sketch, Sketch *next)
{
  return new UndoLinkCamera(sketch, next, false);
}

void CameraCmd::unlinkNeighbours(const StoryBoard *storyBoard, Sketch *sketch)
{
  Camera *camera = sketch ? sketch->getCamera() : nullptr;
  if (camera)
    pushUnlinks(storyBoard, sketch, camera);
}

void linkCamera(const StoryBoard *storyBoard, Sketch *sketch, Camera *camera, int which)
{
  if (!sketch || !camera)
    return;
  // Linking at the start overwrites the previous camera's end key, so that camera must already
  // have a start key to animate from. The next camera receives its start key from the link and
  // needs none beforehand.
  if (which == 0) {
    Sketch *previous = CameraCmd::getPreviousPanelSketch(storyBoard, sketch);
    if (previous && previous->getCamera() && previous->getCamera()->startPlaced)
      pushUndo(CameraCmd::makeLinkStartCamera(sketch, previous));
  } else if (which == 1) {
    Sketch *next = CameraCmd::getNextPanelSketch(storyBoard, sketch);
    if (next && next->getCamera())
      pushUndo(CameraCmd::makeLinkEndCamera(sketch, next));
  }
}

void setCameraAnimationParams(Sketch *sketch, Camera *camera, int previousStartOffset, int previousEndOffset,
                              int previousEaseIn, int previousEaseOut)
{
  if (!sketch || !camera)
    return;
  // The camera already has the new timing, so the old one is rebuilt from a copy with the previous
  // frame values put in. The command reads the new timing from the camera itself, which is why the
  // change must be made before this call.
  MotionTiming before = camera->motionTiming();
  before.setFrames(previousStartOffset, previousEndOffset, previousEaseIn, previousEaseOut);
  pushUndo(new UndoSetTiming<Camera, Sketch>(QObject::tr("Edit Camera Animation"), sketch, camera, before));
}

namespace
{
// Fit To Camera of a camera key the user has selected on the canvas: its frame, by the camera's fit. False when
// the current selection is not such a key.
bool fitToSelectedCameraKey(const StoryBoardHandle &storyBoard, const SelectionHandle &selections)
{
  // The cast gives null for any other kind of selection as well as for none, and the caller then
  // goes on to the panels.
  auto *selection = dynamic_cast<VectorObjectSelection *>(selections.getSelection());
  VectorObject *object = selection ? selection->getFirstObject() : nullptr;
  if (!object || object->getType() != CameraType)
    return false;
  auto *camera = static_cast<Camera *>(object);
  if (!camera->startSelected && !camera->endSelected)
    return false;
  // With both keys selected the end frame wins.
  const QRectF rect = (camera->endSelected ? camera->getEndPolygon(0) : camera->getStartPolygon(0)).boundingRect();
  // The selection is a camera key even though there is nothing to fit, so true stops the caller
  // from fitting the panels instead.
  if (rect.width() <= 0 || rect.height() <= 0)
    return true;
  const QSize canvas = storyBoard.getCanvasSize();
  // Unlike the panel fit, this follows the storyboard's chosen direction, so the other direction
  // may run past the canvas: a 960 by 270 frame on 1920 by 1080 is scaled by 4 with vertical fit
  // and by 2 otherwise.
  const double scale =
      storyBoard.isCameraVerticalFit() ? canvas.height() / rect.height() : canvas.width() / rect.width();
  pushUndo(
      new UndoSetViewMatrix(QObject::tr("Fit To Camera"), selection->getSketch(), fittedMatrix(canvas, rect, scale)));
  return true;
}
}

void fitToCamera(const StoryBoardHandle &storyBoard, const SelectionHandle &selections, PanelSelection &panels)
{
  StoryBoard *board = storyBoard.getStoryBoard();
  if (!board)
    return;
  // A selected camera key takes precedence over the panels, so this has to be asked first.
  if (fitToSelectedCameraKey(storyBoard, selections))
    return;
  const QSize canvas = storyBoard.getCanvasSize();
  if (!inUse(panels)) {
    pushFitToCamera(canvas, panels.getCurrentPanel());
    return;
  }
  const UndoMacro macro(QObject::tr("Fit to Camera"));
  for (int index : panels.getIndices())
    if (Halvern::Panel *panel = board->getPanel(index))
      pushFitToCamera(canvas, panel);
}

void fitToCanvas(const StoryBoard *storyBoard, const PanelSelection &panels)
{
  if (!storyBoard || !inUse(panels))
    return;
  const UndoMacro macro(QObject::tr("Fit to Canvas"));
  // The identity matrix shows the sketch unscaled and unmoved. Indices without a panel or sketch
  // are skipped.
  for (int index : panels.getIndices())
    if (Halvern::Panel *panel = storyBoard->getPanel(index); panel && panel->getSketch())
      pushUndo(new UndoSetViewMatrix(QObject::tr("Fit To Canvas"), panel->getSketch(), QTransform()));
}

void fitSketchNote(Halvern::Panel *panel)
{
  if (panel && panel->getSketchNote())
    pushUndo(new UndoSetViewMatrix(QObject::tr("Fit Sketch Note"), panel->getSketchNote(), QTransform()));
}

void flipCameraAnimation(const StoryBoard *storyBoard, Halvern::Panel *panel)
{
  Camera *camera = cameraOf(panel);
  if (!camera || !camera->startPlaced || !camera->endPlaced)
    return;
  const UndoMacro macro(QObject::tr("Reverse Animation"));
  // Must come before the flip: a linked neighbour holds a copy of the key at that end, and the
  // flip puts the other key there.
  pushUnlinks(storyBoard, panel->getSketch(), camera);
  pushUndo(new UndoFlipCamera(panel->getSketch()));
}

void resetCameraRotation(const StoryBoardHandle &storyBoard, Halvern::Panel *panel)
{
  Camera *camera = cameraOf(panel);
  if (!camera)
    return;
  // Equal flags mean that both keys or neither is selected, and both are reset (2). Only the start
  // key selected gives 0, only the end key gives 1.
  const int which = camera->startSelected == camera->endSelected ? 2 : camera->startSelected ? 0 : 1;
  pushUndo(new UndoResetCameraRotation(storyBoard, panel->getSketch(), which));
}

void resetCameraAnimation(const StoryBoardHandle &storyBoard, Halvern::Panel *panel)
{
  if (!panel || !panel->getSketch())
    return;
  Sketch *sketch = panel->getSketch();
  Camera *camera = sketch->getCamera();
  // Taken before anything is pushed, because the reset command already sets the eases to zero.
  const MotionTiming before = camera ? camera->motionTiming() : MotionTiming();
  const UndoMacro macro(QObject::tr("Reset Animation"));
  if (camera)
    pushUnlinks(storyBoard.getStoryBoard(), sketch, camera);
  pushUndo(new UndoResetCameraAnimation(storyBoard, sketch));
  if (camera) {
    // The frames are cleared directly and only then recorded, since the timing command takes its
    // new values from the camera when it is built.
    camera->clearFrames();
    setCameraAnimationParams(sketch, camera, before.StartOffset, before.EndOffset, before.EaseIn, before.EaseOut);
  }
}
