/*
 * Copies, pastes, cuts and deletes the first selected object of a sketch, with paste and delete
 * going through undo commands. A copy puts a clone on the clipboard, and a paste takes a new clone
 * from there into the sketch. Cameras take their own path throughout: a paste swaps the sketch's
 * camera, and a delete changes frame values while the object stays in place. The commands hold
 * smart pointers to object and sketch, and report each change with notifySketchModified.
 */
#include "vectorobjectselection.h"

#include "camera.h"
#include "cameracommands.h"
#include "sketch.h"
#include "storyboardhandle.h"
#include "toolhandle.h"
#include "ttool.h"
#include "undo.h"
#include "vectorobject.h"

#include <QCoreApplication>
#include <QUndoCommand>

namespace
{
// The helpers here are free functions without a class tr(), so the translation context is named
// explicitly.
QString vectorSelectionTr(const char *text)
{
  return QCoreApplication::translate("VectorObjectSelection", text);
}

// The name of the object's kind in the texts of copy and cut (" Arrow", " Text", " Camera"); empty for others.
const char *copyKindSuffix(const VectorObject *object)
{
  switch (object->getType()) {
  case ArrowType:
    return " Arrow";
  case TextType:
    return " Text";
  case CameraType:
    return " Camera";
  default:
    return "";
  }
}

// Becomes the command's undo text; kinds other than these three get an empty one.
QString pasteText(const VectorObject *object)
{
  switch (object->getType()) {
  case ArrowType:
    return vectorSelectionTr("Paste Arrow");
  case TextType:
    return vectorSelectionTr("Paste Text Box");
  case CameraType:
    return vectorSelectionTr("Paste Camera");
  default:
    return QString();
  }
}

QString deleteText(const VectorObject *object)
{
  switch (object->getType()) {
  case ArrowType:
    return vectorSelectionTr("Delete Arrow");
  case TextType:
    return vectorSelectionTr("Delete Text Box");
  case CameraType:
    return vectorSelectionTr("Delete Camera");
  default:
    return vectorSelectionTr("Delete Thumbnail");
  }
}

class UndoPasteObject final : public QUndoCommand
{
public:
  // The given index counts only for ordinary objects. A camera sits at index 0, so the index is
  // overridden, and the camera now in the sketch is kept for undo to put back.
  UndoPasteObject(VectorObject *object, int index, Sketch *sketch)
      : QUndoCommand(pasteText(object)), m_object(object), m_index(index), m_sketch(sketch)
  {
    if (object->getType() == CameraType) {
      m_index = 0;
      m_previousCamera = sketch->getCamera();
    }
  }

  // The loop repeats because a shifted object may land on another one. With equal rectangles
  // already at offsets 0 and 10, a paste at 0 moves to 10, then to 20, and is inserted there. Undo
  // does not shift it back, so a later redo starts from the place already found.
  void redo() override
  {
    if (m_object->getType() == CameraType) {
      m_sketch->setCamera(static_cast<Camera *>(m_object.getPointer()));
    } else {
      // Off any object it would cover exactly, so that a paste onto its own drawing shows.
      while (m_sketch->hasObjectWithSameRect(m_object.getPointer()))
        m_object->translate(QPointF(10, 10));
      m_sketch->insertObject(m_index, m_object.getPointer());
    }
    m_sketch->notifySketchModified();
  }

  void undo() override
  {
    m_sketch->removeObjectAt(m_index);
    if (m_previousCamera)
      m_sketch->setCamera(m_previousCamera.getPointer());
    m_sketch->notifySketchModified();
  }

private:
  TSmartPointerT<VectorObject> m_object;
  int m_index;
  TSmartPointerT<Sketch> m_sketch;
  // Set only when a camera is pasted; null tells undo that removing the object is enough.
  TSmartPointerT<Camera> m_previousCamera;
};

// A camera's frames and timing, as the deletion of a frame records and gives them back.
struct CameraFrames
{
  explicit CameraFrames(const Camera *camera)
      : startPos(camera->getStartPos()), endPos(camera->getEndPos()), startAngle(camera->getStartAngle()),
        endAngle(camera->getEndAngle()), startScale(camera->getStartScale()), endScale(camera->getEndScale()),
        startPlaced(camera->startPlaced), endPlaced(camera->endPlaced), startOffset(camera->StartOffset),
        endOffset(camera->EndOffset), easeIn(camera->EaseIn), easeOut(camera->EaseOut)
  {
  }

  // The selection flags are not among the recorded values, so undo brings frame B back without
  // setting endSelected again.
  void applyTo(Camera *camera) const
  {
    camera->setStartPos(startPos);
    camera->setEndPos(endPos);
    camera->setStartAngle(startAngle);
    camera->setEndAngle(endAngle);
    camera->setStartScale(startScale);
    camera->setEndScale(endScale);
    camera->startPlaced = startPlaced;
    camera->endPlaced = endPlaced;
    camera->StartOffset = startOffset;
    camera->EndOffset = endOffset;
    camera->EaseIn = easeIn;
    camera->EaseOut = easeOut;
  }

  QPointF startPos, endPos;
  double startAngle, endAngle, startScale, endScale;
  bool startPlaced, endPlaced;
  int startOffset, endOffset, easeIn, easeOut;
};

class UndoDeleteVectorObject final : public QUndoCommand
{
public:
  // The frames are copied here, before redo() changes them. endSelected must be read now as well:
  // redo() clears it, and a second redo could no longer tell which frame was meant. With both
  // frames selected, frame B is the one deleted.
  UndoDeleteVectorObject(VectorObject *object, int index, Sketch *sketch, const StoryBoardHandle &storyBoardHandle)
      : QUndoCommand(deleteText(object)), m_object(object), m_index(index), m_sketch(sketch),
        m_storyBoardHandle(storyBoardHandle)
  {
    if (object->getType() == CameraType) {
      auto *camera = static_cast<Camera *>(object);
      m_frames.reset(new CameraFrames(camera));
      m_deletesEndFrame = camera->endSelected;
    }
  }

  void redo() override
  {
    if (m_frames)
      deleteCameraFrame(static_cast<Camera *>(m_object.getPointer()));
    else
      m_sketch->removeObjectAt(m_index);
    m_sketch->notifySketchModified();
  }

  void undo() override
  {
    if (m_frames)
      m_frames->applyTo(static_cast<Camera *>(m_object.getPointer()));
    else
      m_sketch->insertObject(m_index, m_object.getPointer());
    m_sketch->notifySketchModified();
  }

private:
  // Frame B goes with the timing; frame A takes frame B's place when both are placed, else goes back to the
  // canvas centre at the default camera size.
  void deleteCameraFrame(Camera *camera) const
  {
    // With A at (100, 100) and B at (300, 200), deleting A moves A to (300, 200) and leaves B
    // unplaced. The values come from the recorded frames, not the live camera, so each redo gives
    // the same result.
    if (!m_deletesEndFrame) {
      if (m_frames->startPlaced && m_frames->endPlaced) {
        camera->setStartPos(m_frames->endPos);
        camera->setStartAngle(m_frames->endAngle);
        camera->setStartScale(m_frames->endScale);
      } else {
        // Read at each redo, so the handle's current values apply. A canvas of 1920 by 1080 puts
        // the frame at (960, 540).
        const QSize canvas = m_storyBoardHandle.getCanvasSize();
        camera->setStartScale(m_storyBoardHandle.getDefaultCameraSize());
        camera->setStartPos(QPointF(canvas.width() * 0.5, canvas.height() * 0.5));
        camera->setStartAngle(0);
      }
    }
    // Reached whichever frame is deleted: either way only frame A is left, and offsets and easing
    // are cleared with frame B.
    camera->endSelected = false;
    camera->endPlaced = false;
    camera->StartOffset = 0;
    camera->EndOffset = 0;
    camera->EaseIn = 0;
    camera->EaseOut = 0;
    camera->setEndAngle(0);
  }

  TSmartPointerT<VectorObject> m_object;
  int m_index;
  TSmartPointerT<Sketch> m_sketch;
  // Null for anything but a camera; redo and undo use this to choose between changing frames and
  // removing or inserting the object.
  std::unique_ptr<CameraFrames> m_frames;
  bool m_deletesEndFrame = false;
  // A reference, so the handle must outlive every command on the undo stack.
  const StoryBoardHandle &m_storyBoardHandle;
};
}

void VectorObjectSelection::copySelection()
{
  VectorObject *object = getFirstObject();
  if (isEmpty() || !object)
    return;
  // The clone is taken before the flags are cleared below, which is how it keeps the frame
  // selection that the original loses.
  auto *data = new VectorObjectData(object->clone());
  if (object->getType() == CameraType) {
    auto *camera = static_cast<Camera *>(object);
    camera->startSelected = false;
    camera->endSelected = false;
  }
  const QByteArray text = QByteArray("Copy") + copyKindSuffix(object);
  StoryBoardClipboard::instance()->setData(data, text.constData(), true);
}

void VectorObjectSelection::pasteSelection()
{
  auto *data = StoryBoardClipboard::instance()->getDataAs<VectorObjectData>();
  if (!data || !m_sketch)
    return;
  // Owns the fresh clone, so that it is released if the paste is refused below.
  TSmartPointerT<VectorObject> object(data->getObject());
  // A camera replaces the camera of a panel's drawing; a drawing without one takes none.
  if (object->getType() == CameraType && !m_sketch->getCamera())
    return;
  // The count before the insertion is the index the object gets at the end of the list; the tool
  // selects it by the same number afterwards.
  const int index = m_sketch->getObjectCount();
  pushUndo(new UndoPasteObject(object.getPointer(), index, m_sketch));
  // The tool that edits the pasted kind selects it.
  TTool *tool = m_toolHandle->getCurrentTool();
  // The paste is already done here; without a tool it just stays unselected.
  if (!tool)
    return;
  if ((object->getType() == ArrowType && tool->getName() == "ArrowTool") ||
      (object->getType() == TextType && tool->getName() == "TextTool"))
    tool->selectObject(index);
}

void VectorObjectSelection::deleteSelection()
{
  VectorObject *object = getFirstObject();
  if (isEmpty() || !object)
    return;
  if (object->getType() == CameraType) {
    auto *camera = static_cast<Camera *>(object);
    if (!camera->startSelected && !camera->endSelected)
      return;
    // The links that lead through the deleted frame go first, each as a step of its own.
    const bool deletesStartFrame = !camera->endSelected;
    // Deleting only frame A drops both links, since B's values move into A and B goes too.
    // Deleting frame B leaves A's link alone.
    if (deletesStartFrame && camera->startCameraLinked)
      linkCamera(m_storyBoardHandle->getStoryBoard(), m_sketch, camera, 0);
    if (camera->endCameraLinked)
      linkCamera(m_storyBoardHandle->getStoryBoard(), m_sketch, camera, 1);
  }
  // Built after the unlinking, so it records the frames as they are then. It holds no link flags,
  // and undoing it does not restore the links.
  pushUndo(new UndoDeleteVectorObject(object, getFirstIndex(), m_sketch, *m_storyBoardHandle));
  // The index must not stay selected: after a removal it would name the following object or none.
  selectNone(true);
}

void VectorObjectSelection::cutSelection()
{
  VectorObject *object = getFirstObject();
  // The test is on the index, not the type, so whatever object is first in the sketch cannot be
  // cut.
  if (isEmpty() || !object || getFirstIndex() == 0)
    return;
  const QByteArray text = QByteArray("Cut") + copyKindSuffix(object);
  cutAsMacro(text.constData());
}

void VectorObjectSelection::select(int index, Sketch *sketch, bool on)
{
  if (!sketch)
    return;
  // Stored before the index changes, so that whoever reacts to the announcement finds the new
  // sketch through getFirstObject().
  m_sketch = sketch;
  setSelected(index, on);
}

VectorObject *VectorObjectSelection::getFirstObject() const
{
  // The pointer turns null when the sketch is destroyed. Callers test isEmpty() as well, because
  // this does not check that an index is selected.
  return m_sketch ? m_sketch->getObject(getFirstIndex()) : nullptr;
}
