/*
 * Creates, inserts, moves and deletes panels and scenes, and sets panel durations, as undoable
 * steps. The free functions check their arguments and, where an edit also affects transitions,
 * camera links or timings, push those changes together with the main command inside one UndoMacro.
 * The commands name places by scene and panel index and rebuild the storyboard's global panel
 * index after each change of the structure, because the panel selection works with global indices.
 * Panels that leave the storyboard first get their pixels loaded into memory, and those that come
 * back are marked for writing.
 */
#include "panelcommands.h"

#include "animationtiming.h"
#include "camera.h"
#include "cameracommands.h"
#include "layer.h"
#include "layercommands.h"
#include "panel.h"
#include "panelhandle.h"
#include "panelselection.h"
#include "scene.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "transition.h"
#include "transitioncommands.h"
#include "undo.h"

#include <QObject>
#include <QUndoCommand>

namespace
{
// The panels were renumbered or regrouped: scene numbers and the global panel index follow.
void refreshNumbering(StoryBoard *storyBoard)
{
  storyBoard->renumberScenes();
  storyBoard->rebuildPanelIndex();
}

// Puts the panel selection back to a set taken earlier and makes the panel at its lowest index current.
void restorePanelSelection(PanelSelection &selection, const StoryBoard *storyBoard,
                           const IndexSelection::IndexSet &indices)
{
  // The indices are global, so the panel index has to be rebuilt before this is called. The set is
  // sorted, which makes its first element the lowest; an empty set leaves no current panel.
  selection.restore(indices, indices.empty() ? nullptr : storyBoard->getPanel(*indices.begin()));
}

// A panel leaving the storyboard keeps its pixels in memory; one coming back is written anew at the next save,
// since the pictures it was read from may carry another panel's drawing by then.
void panelLeaves(Halvern::Panel *panel)
{
  // Both calls accept null, so a panel without a sketch or a note needs no check here.
  keepLayerPixels(panel->getSketch());
  keepLayerPixels(panel->getSketchNote());
}

void panelReturns(Halvern::Panel *panel)
{
  markLayersForRewrite(panel->getSketch());
  markLayersForRewrite(panel->getSketchNote());
}

void sceneLeaves(Halvern::Scene *scene)
{
  for (Halvern::Panel *panel : scene->getPanels())
    panelLeaves(panel);
}

void sceneReturns(Halvern::Scene *scene)
{
  for (Halvern::Panel *panel : scene->getPanels())
    panelReturns(panel);
}

Halvern::Panel *panelAt(const StoryBoard *storyBoard, PanelLocation where)
{
  Halvern::Scene *scene = storyBoard->getScene(where.scene);
  // Null means that either the scene or the panel does not exist.
  return scene ? scene->getPanel(where.panel) : nullptr;
}

class UndoSetTime final : public QUndoCommand
{
public:
  // The old duration is read here, so the command has to be built before the panel changes.
  UndoSetTime(Halvern::Panel *panel, int frames)
      : QUndoCommand(QObject::tr("Set Panel Duration")), m_panel(panel), m_before(panel->getDuration()), m_after(frames)
  {
  }

  void redo() override { m_panel->setDuration(m_after); }
  void undo() override { m_panel->setDuration(m_before); }

private:
  TSmartPointerT<Halvern::Panel> m_panel;
  int m_before;
  int m_after;
};

// Inserts a panel at a location on redo and takes it out on undo (UndoDeletePanel runs it the other way).
class UndoCreatePanel : public QUndoCommand
{
public:
  UndoCreatePanel(PanelLocation where, Halvern::Panel *panel, StoryBoard *storyBoard,
                  const QString &text = QObject::tr("Create Panel"))
      : QUndoCommand(text), m_where(where), m_panel(panel), m_storyBoard(storyBoard)
  {
  }

  void redo() override { insert(); }
  void undo() override { remove(); }

protected:
  // Expects the scene to exist; the functions that push these commands check that first.
  void insert()
  {
    m_storyBoard->getScene(m_where.scene)->insertPanel(m_panel.getPointer(), m_where.panel);
    m_storyBoard->rebuildPanelIndex();
    // This also runs on the first insertion, so a new panel is marked for writing as well.
    panelReturns(m_panel.getPointer());
  }

  void remove()
  {
    // The pixels are loaded while the panel is still in its scene, before the removal lets other
    // panels take over its pictures.
    panelLeaves(m_panel.getPointer());
    m_storyBoard->getScene(m_where.scene)->removePanel(m_where.panel);
    m_storyBoard->rebuildPanelIndex();
  }

  PanelLocation m_where;
  TSmartPointerT<Halvern::Panel> m_panel;
  StoryBoard *m_storyBoard;
};

class UndoDeletePanel final : public UndoCreatePanel
{
public:
  // The panel is looked up before it is removed, and the base class then holds it by smart pointer
  // for the undo.
  UndoDeletePanel(PanelLocation where, StoryBoard *storyBoard)
      : UndoCreatePanel(where, panelAt(storyBoard, where), storyBoard, QObject::tr("Delete Panel"))
  {
  }

  void redo() override { remove(); }
  void undo() override { insert(); }
};

class UndoInsertPanel final : public UndoCreatePanel
{
public:
  // The selected indices are copied now, before redo() replaces the selection.
  UndoInsertPanel(PanelLocation where, Halvern::Panel *panel, StoryBoard *storyBoard, PanelSelection &selection)
      : UndoCreatePanel(where, panel, storyBoard, QObject::tr("Add Panel")), m_selection(selection),
        m_selectedBefore(selection.getIndices())
  {
  }

  void redo() override
  {
    insert();
    // Selecting comes after insert(), which has rebuilt the index that the selection relies on.
    m_selection.selectOnly(m_panel.getPointer());
  }

  void undo() override
  {
    remove();
    // The old indices fit again only once the panel is out and the index is rebuilt.
    restorePanelSelection(m_selection, m_storyBoard, m_selectedBefore);
  }

private:
  PanelSelection &m_selection;
  IndexSelection::IndexSet m_selectedBefore;
};

class UndoMovePanel final : public QUndoCommand
{
public:
  UndoMovePanel(PanelLocation from, PanelLocation to, StoryBoard *storyBoard)
      : QUndoCommand(QObject::tr("Move Panel")), m_from(from), m_to(to), m_storyBoard(storyBoard),
        m_panel(panelAt(storyBoard, from)), m_fromScene(storyBoard->getScene(from.scene)),
        m_toScene(storyBoard->getScene(to.scene))
  {
    // A target index names the panel in front of which the moved one lands, counted before the move.
    m_shift = m_fromScene == m_toScene && from.panel < to.panel ? 1 : 0;
  }

  void redo() override
  {
    m_fromScene->removePanel(m_from.panel);
    // Moving panel 1 in front of panel 4 of the same scene: after the removal the old panel 4
    // stands at 3, so the insertion goes to 4 - 1 = 3. Moving 3 to 1, or into another scene, needs
    // no correction.
    m_toScene->insertPanel(m_panel.getPointer(), m_to.panel - m_shift);
    m_storyBoard->rebuildPanelIndex();
  }

  void undo() override
  {
    // The panel ended up at the corrected index, so this is where it has to be taken out.
    m_toScene->removePanel(m_to.panel - m_shift);
    m_fromScene->insertPanel(m_panel.getPointer(), m_from.panel);
    m_storyBoard->rebuildPanelIndex();
  }

private:
  PanelLocation m_from;
  PanelLocation m_to;
  StoryBoard *m_storyBoard;
  TSmartPointerT<Halvern::Panel> m_panel;
  Halvern::Scene *m_fromScene;
  Halvern::Scene *m_toScene;
  int m_shift = 0;
};

class UndoCreateScene final : public QUndoCommand
{
public:
  UndoCreateScene(Halvern::Scene *scene, int sceneIndex, StoryBoard *storyBoard, PanelSelection &selection)
      : QUndoCommand(QObject::tr("Add Scene")), m_scene(scene), m_sceneIndex(sceneIndex), m_storyBoard(storyBoard),
        m_selection(selection), m_selectedBefore(selection.getIndices())
  {
  }

  void redo() override
  {
    m_storyBoard->insertScene(m_sceneIndex, m_scene.getPointer());
    refreshNumbering(m_storyBoard);
    sceneReturns(m_scene.getPointer());
    // A scene without panels leaves the selection as it is.
    if (Halvern::Panel *first = m_scene->getPanel(0))
      m_selection.selectOnly(first);
  }

  void undo() override
  {
    // Runs before the removal, while the scene's pictures are still its own.
    sceneLeaves(m_scene.getPointer());
    if (m_sceneIndex >= 0 && m_sceneIndex < m_storyBoard->getSceneCount())
      m_storyBoard->removeScene(m_sceneIndex);
    refreshNumbering(m_storyBoard);
    // The renumbering above has rebuilt the global index, so the earlier indices name the same
    // panels as before.
    restorePanelSelection(m_selection, m_storyBoard, m_selectedBefore);
  }

private:
  TSmartPointerT<Halvern::Scene> m_scene;
  int m_sceneIndex;
  StoryBoard *m_storyBoard;
  PanelSelection &m_selection;
  IndexSelection::IndexSet m_selectedBefore;
};

class UndoDeleteScene final : public QUndoCommand
{
public:
  // Holds the scene before it is removed, which keeps it and its panels available for undo.
  UndoDeleteScene(int sceneIndex, StoryBoard *storyBoard)
      : QUndoCommand(QObject::tr("Delete Scene")), m_scene(storyBoard->getScene(sceneIndex)), m_sceneIndex(sceneIndex),
        m_storyBoard(storyBoard)
  {
  }

  void redo() override
  {
    sceneLeaves(m_scene.getPointer());
    if (m_sceneIndex >= 0 && m_sceneIndex < m_storyBoard->getSceneCount())
      m_storyBoard->removeScene(m_sceneIndex);
    refreshNumbering(m_storyBoard);
  }

  void undo() override
  {
    m_storyBoard->insertScene(m_sceneIndex, m_scene.getPointer());
    refreshNumbering(m_storyBoard);
    // Marks the drawings of all panels of the returning scene, since other panels may have taken
    // over their pictures in the meantime.
    sceneReturns(m_scene.getPointer());
  }

private:
  TSmartPointerT<Halvern::Scene> m_scene;
  int m_sceneIndex;
  StoryBoard *m_storyBoard;
};

// The storyboard exists and the scene index is a place to insert at.
bool canInsertSceneAt(const StoryBoard *storyBoard, int sceneIndex)
{
  // An index equal to the count is allowed and appends: with three scenes, 0 to 3 are accepted.
  return storyBoard && sceneIndex >= 0 && sceneIndex <= storyBoard->getSceneCount();
}

void pushCreateSceneMacro(PanelSelection &selection, const QString &text, Halvern::Scene *scene, int sceneIndex)
{
  // The macro carries the caller's text, while the command inside is named "Add Scene" in both
  // cases.
  const UndoMacro macro(text);
  StoryBoard *storyBoard = selection.getStoryBoard();
  pushUndo(new UndoCreateScene(scene, sceneIndex, storyBoard, selection));
  // A new scene can part two panels that shared a dissolve or wipe, so the transitions are
  // examined after the insertion, within the same step.
  removeInvalidTransitions(storyBoard);
}

// A transition's part in a panel where it opens or closes it.
int partAsStart(const Transition *t)
{
  // A missing transition takes up no frames, which lets setPanelDuration() calculate without
  // further checks.
  return t ? t->getLengthAsStart() : 0;
}

int partAsEnd(const Transition *t)
{
  return t ? t->getLengthAsEnd() : 0;
}

// Gives a transition a new part in the panel and records the change; deletes it when nothing would be left.
void shrinkTransition(Transition *transition, bool asStart, int part, int newPart)
{
  if (newPart <= 0) {
    deleteTransition(transition);
    return;
  }
  if (!transition->isDissolveOrWipe()) {
    // The transition is changed first, and the call after it is told just the difference: a fade
    // cut from 24 to 10 frames passes -14.
    transition->setDuration(newPart);
    changeFadeDuration(transition, newPart - part);
  } else if (asStart) {
    // A dissolve or wipe spans two panels. Where it opens this panel, its end part lies here and
    // its start part in the panel before. The last argument below names the side: false for the
    // end, true for the start.
    transition->setEndDuration(newPart);
    changeDissolveDuration(transition, newPart - part, false);
  } else {
    transition->setStartDuration(newPart);
    changeDissolveDuration(transition, newPart - part, true);
  }
}

// The camera's and the animated layers' timings that no longer fit the duration are cleared, undoably.
void fitTimings(Sketch *sketch, int duration)
{
  if (!sketch)
    return;
  // The offsets may use up the whole duration but not more: with 24 frames, offsets of 8 and 16
  // leave 0 and stay, while 10 and 16 leave -2 and are cleared.
  if (Camera *camera = sketch->getCamera(); camera && duration - camera->EndOffset - camera->StartOffset < 0) {
    // The timing is cleared at once and the former values come back as the result, for the next
    // call to record.
    const MotionTiming before = camera->clearFrames();
    setCameraAnimationParams(sketch, camera, before.StartOffset, before.EndOffset, before.EaseIn, before.EaseOut);
  }
  if (sketch->getAnimatedLayerCount() == 0)
    return;
  // Starts above layer 0, the background, which is never placed.
  for (int i = 1; i < sketch->getLayerCount(); ++i) {
    Layer *layer = sketch->getLayer(i);
    if (!layer->isAnimated() || duration - layer->EndOffset - layer->StartOffset >= 0)
      continue;
    const MotionTiming before = layer->clearFrames();
    setLayerAnimationParams(sketch, layer, before.StartOffset, before.EndOffset, before.EaseIn, before.EaseOut);
  }
}
}

void setPanelDuration(Halvern::Panel *panel, int frames)
{
  if (!panel || frames == panel->getDuration())
    return;
  const UndoMacro macro(QObject::tr("Set Panel Time"));
  // This comes first, since fitTimings() is given the duration read back from the panel.
  pushUndo(new UndoSetTime(panel, frames));
  fitTimings(panel->getSketch(), panel->getDuration());

  Transition *start = panel->getStartTransition();
  Transition *end = panel->getEndTransition();
  const int ps = partAsStart(start);
  const int pe = partAsEnd(end);
  // The start transition gives way first. With 20 frames, a start part of 8 and an end part of 15,
  // the start is cut to 5 and the end then fits.
  if (start && ps > frames - pe)
    shrinkTransition(start, true, ps, frames - pe);
  if (end) {
    // A start transition deleted above still counts with the part it had.
    const int ps2 = start && panel->getStartTransition() ? partAsStart(start) : ps;
    // With 10 frames and the same parts of 8 and 15, the start would get -5 and is deleted. Its 8
    // frames still count, so the end is cut to 2.
    const int rest = frames - ps2;
    if (pe > rest)
      shrinkTransition(end, false, pe, rest);
  }
}

Halvern::Panel *createPanel(StoryBoard *storyBoard, PanelLocation where)
{
  if (!storyBoard || !storyBoard->getScene(where.scene))
    return nullptr;
  auto *panel = new Halvern::Panel(nullptr, true);
  const UndoMacro macro(QObject::tr("Create Panel"));
  // The command's smart pointer takes hold of the new panel, so the pointer returned below is not
  // for the caller to delete.
  pushUndo(new UndoCreatePanel(where, panel, storyBoard));
  removeInvalidTransitions(storyBoard);
  return panel;
}

void insertPanel(PanelSelection &selection, PanelLocation where, Halvern::Panel *panel)
{
  StoryBoard *storyBoard = selection.getStoryBoard();
  Halvern::Scene *scene = storyBoard ? storyBoard->getScene(where.scene) : nullptr;
  if (!scene || !panel)
    return;
  const UndoMacro macro(QObject::tr("Add Panel"));
  // The panel before the new one loses the link to the panel that used to follow it. Camera links join
  // neighbours in the whole storyboard, so these two can stand in different scenes.
  int place = where.panel;
  // Turns the location into a global index: after scenes of 3 and 4 panels, panel 1 of the third
  // scene is 3 + 4 + 1 = 8, so the neighbours are 7 and 8.
  for (int s = 0; s < where.scene; ++s)
    place += storyBoard->getScene(s)->getPanelCount();
  Halvern::Panel *previous = storyBoard->getPanel(place - 1);
  Halvern::Panel *next = storyBoard->getPanel(place);
  // Pushed before the insertion, while these two panels still follow each other. At the very start
  // or end of the storyboard one of them is missing and there is no link to undo.
  if (previous && previous->getSketch() && previous->getSketch()->getCamera() &&
      previous->getSketch()->getCamera()->endCameraLinked && next && next->getSketch())
    pushUndo(CameraCmd::makeLinkEndCamera(previous->getSketch(), next->getSketch()));
  pushUndo(new UndoInsertPanel(where, panel, storyBoard, selection));
  // The new panel may now stand between two panels that shared a transition.
  removeInvalidTransitions(storyBoard);
}

void movePanel(StoryBoard *storyBoard, PanelLocation from, PanelLocation to, bool unlinkCameras)
{
  if (!storyBoard || (from.scene == to.scene && from.panel == to.panel))
    return;
  Halvern::Panel *panel = panelAt(storyBoard, from);
  if (!panel || !storyBoard->getScene(to.scene))
    return;
  const UndoMacro macro(QObject::tr("Move Panel"));
  // The links are undone before the move, because afterwards the panel has other neighbours.
  if (unlinkCameras)
    CameraCmd::unlinkNeighbours(storyBoard, panel->getSketch());
  pushUndo(new UndoMovePanel(from, to, storyBoard));
  removeInvalidTransitions(storyBoard);
}

void deletePanel(StoryBoard *storyBoard, PanelLocation where)
{
  Halvern::Panel *panel = storyBoard ? panelAt(storyBoard, where) : nullptr;
  if (!panel)
    return;
  const UndoMacro macro(QObject::tr("Delete Panel"));
  // Dissolves and wipes are shared with a neighbour and leave both panels; fades stay with the panel.
  if (Transition *start = panel->getStartTransition(); start && start->isDissolveOrWipe())
    deleteTransition(start);
  if (Transition *end = panel->getEndTransition(); end && end->isDissolveOrWipe())
    deleteTransition(end);
  // The panel must still be in its place here for its neighbours to be found. Undo runs backwards,
  // so the panel returns before its links and transitions do.
  CameraCmd::unlinkNeighbours(storyBoard, panel->getSketch());
  pushUndo(new UndoDeletePanel(where, storyBoard));
}

Halvern::Scene *addScene(PanelSelection &selection, int sceneIndex)
{
  if (!canInsertSceneAt(selection.getStoryBoard(), sceneIndex))
    return nullptr;
  // The scene's first panel is made for the current storyboard (its canvas, captions and duration).
  auto *scene = new Halvern::Scene(false);
  pushCreateSceneMacro(selection, QObject::tr("Add Scene"), scene, sceneIndex);
  // The command holds the scene, so the caller must not delete it.
  return scene;
}

void insertScene(PanelSelection &selection, Halvern::Scene *scene, int sceneIndex)
{
  if (!scene || !canInsertSceneAt(selection.getStoryBoard(), sceneIndex))
    return;
  pushCreateSceneMacro(selection, QObject::tr("Insert Scene"), scene, sceneIndex);
}

Halvern::Scene *createEmptyScene(PanelSelection &selection, int sceneIndex)
{
  StoryBoard *storyBoard = selection.getStoryBoard();
  if (!canInsertSceneAt(storyBoard, sceneIndex))
    return nullptr;
  auto *scene = new Halvern::Scene(true);
  // A scene without panels comes between no two panels, so the insertion is pushed alone, without
  // a macro or a check of the transitions.
  pushUndo(new UndoCreateScene(scene, sceneIndex, storyBoard, selection));
  return scene;
}

void deleteScene(StoryBoard *storyBoard, int sceneIndex)
{
  if (!storyBoard || !storyBoard->getScene(sceneIndex))
    return;
  pushUndo(new UndoDeleteScene(sceneIndex, storyBoard));
}

void deleteEmptyScenes(StoryBoard *storyBoard)
{
  if (!storyBoard)
    return;
  // Runs backwards because each deletion shifts the scenes behind it: with 1 and 2 both empty,
  // going up would delete 1 and then skip the old 2. No macro is opened here, so every deletion is
  // a step of its own unless the caller groups them.
  for (int i = storyBoard->getSceneCount() - 1; i >= 0; --i)
    if (storyBoard->getScene(i)->getPanelCount() == 0)
      deleteScene(storyBoard, i);
}

void resetCanvasRotationOfPanels(StoryBoard *storyBoard, const PanelIndexSet &indices)
{
  if (indices.empty() || !storyBoard)
    return;
  // Makes the resets of all panels a single undo step; indices without a panel are passed over.
  const UndoMacro macro(QObject::tr("Reset Canvas Rotation"));
  for (auto it = indices.rbegin(); it != indices.rend(); ++it)
    if (Halvern::Panel *panel = storyBoard->getPanel(*it))
      resetCanvasRotation(panel, storyBoard->getCanvasSize());
}
