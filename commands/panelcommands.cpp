#include "panelcommands.h"

#include "panel.h"
#include "panelhandle.h"
#include "panelselection.h"
#include "scene.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "transition.h"

#include <QObject>
#include <QUndoCommand>
#include <QUndoStack>

namespace
{
StoryBoard *currentStoryBoard()
{
  return TApp::instance()->getStoryBoardHandle()->getStoryBoard();
}

// The panels were renumbered or regrouped: scene numbers and the global panel index follow.
void refreshNumbering(StoryBoard *storyBoard)
{
  storyBoard->renumberScenes();
  storyBoard->rebuildPanelIndex();
}

// Puts the panel selection back to a set taken earlier and makes the panel at its lowest index current.
void restorePanelSelection(PanelSelection *selection, const IndexSelection::IndexSet &indices)
{
  selection->selectNone(false);
  for (int index : indices)
    selection->select(index, true);
  selection->makeCurrent();
  Halvern::Panel *panel = indices.empty() ? nullptr : currentStoryBoard()->getPanel(*indices.begin());
  TApp::instance()->getPanelHandle()->setPanel(panel);
}

class UndoCreateScene final : public QUndoCommand
{
public:
  UndoCreateScene(Halvern::Scene *scene, int sceneIndex, StoryBoard *storyBoard)
      : QUndoCommand(QObject::tr("Add Scene")), m_scene(scene), m_sceneIndex(sceneIndex), m_storyBoard(storyBoard),
        m_selection(TApp::instance()->getPanelSelection()), m_selectedBefore(m_selection->getIndices())
  {
  }

  void redo() override
  {
    m_storyBoard->insertScene(m_sceneIndex, m_scene.getPointer());
    refreshNumbering(m_storyBoard);
    Halvern::Panel *first = m_scene->getPanel(0);
    if (!first)
      return;
    m_selection->selectNone(false);
    m_selection->select(first->getGlobalIndex(), true);
    m_selection->makeCurrent();
    TApp::instance()->getPanelHandle()->setPanel(first);
  }

  void undo() override
  {
    if (m_sceneIndex >= 0 && m_sceneIndex < m_storyBoard->getSceneCount())
      m_storyBoard->removeScene(m_sceneIndex);
    refreshNumbering(m_storyBoard);
    restorePanelSelection(m_selection, m_selectedBefore);
  }

private:
  TSmartPointerT<Halvern::Scene> m_scene;
  int m_sceneIndex;
  StoryBoard *m_storyBoard;
  PanelSelection *m_selection;
  IndexSelection::IndexSet m_selectedBefore;
};

class UndoDeleteScene final : public QUndoCommand
{
public:
  UndoDeleteScene(int sceneIndex, StoryBoard *storyBoard)
      : QUndoCommand(QObject::tr("Delete Scene")), m_scene(storyBoard->getScene(sceneIndex)),
        m_sceneIndex(sceneIndex), m_storyBoard(storyBoard)
  {
  }

  void redo() override
  {
    if (m_sceneIndex >= 0 && m_sceneIndex < m_storyBoard->getSceneCount())
      m_storyBoard->removeScene(m_sceneIndex);
    refreshNumbering(m_storyBoard);
  }

  void undo() override
  {
    m_storyBoard->insertScene(m_sceneIndex, m_scene.getPointer());
    refreshNumbering(m_storyBoard);
  }

private:
  TSmartPointerT<Halvern::Scene> m_scene;
  int m_sceneIndex;
  StoryBoard *m_storyBoard;
};

// Takes a transition off its panels: a fade off its own panel, a dissolve or wipe off both panels it joins.
// Only the sides that hold it at construction are touched; undo puts the same object back on them.
class UndoDeleteTransition final : public QUndoCommand
{
public:
  explicit UndoDeleteTransition(Transition *transition)
      : QUndoCommand(QObject::tr("Delete Transition")), m_transition(transition)
  {
    Halvern::Panel *from = transition->getFromPanel();
    Halvern::Panel *to =
        transition->isDissolveOrWipe() ? static_cast<DissolveTransition *>(transition)->getToPanel() : nullptr;
    for (Halvern::Panel *panel : {from, to}) {
      if (panel && panel->getStartTransition() == transition)
        m_startOf = panel;
      if (panel && panel->getEndTransition() == transition)
        m_endOf = panel;
    }
  }

  void redo() override { place(nullptr); }
  void undo() override { place(m_transition.getPointer()); }

private:
  void place(Transition *transition)
  {
    if (m_startOf)
      m_startOf->setStartTransition(transition);
    if (m_endOf)
      m_endOf->setEndTransition(transition);
  }

  TSmartPointerT<Transition> m_transition;
  TSmartPointerT<Halvern::Panel> m_startOf;
  TSmartPointerT<Halvern::Panel> m_endOf;
};

// After a structural change a dissolve or wipe whose two panels are no longer neighbours would blend panels
// that do not follow each other: it is deleted as a step of the same macro. Deleting it through its first
// panel also clears it from the second, so each is deleted once.
void removeInvalidTransitions()
{
  StoryBoard *storyBoard = currentStoryBoard();
  if (!storyBoard)
    return;
  QUndoStack *stack = TApp::instance()->getUndoStack();
  const int count = storyBoard->getPanelCount();
  for (int i = 0; i < count; ++i) {
    Halvern::Panel *panel = storyBoard->getPanel(i);
    if (!panel || !panel->hasTransitions())
      continue;
    if (Transition *start = panel->getStartTransition(); start && !start->isValid())
      stack->push(new UndoDeleteTransition(start));
    if (Transition *end = panel->getEndTransition(); end && !end->isValid())
      stack->push(new UndoDeleteTransition(end));
  }
}

// The current storyboard and undo stack, when both exist and the scene index is a place to insert at.
bool canInsertSceneAt(int sceneIndex)
{
  StoryBoard *storyBoard = currentStoryBoard();
  return storyBoard && TApp::instance()->getUndoStack() && sceneIndex >= 0 &&
         sceneIndex <= storyBoard->getSceneCount();
}

void pushCreateSceneMacro(const QString &text, Halvern::Scene *scene, int sceneIndex)
{
  QUndoStack *stack = TApp::instance()->getUndoStack();
  stack->beginMacro(text);
  stack->push(new UndoCreateScene(scene, sceneIndex, currentStoryBoard()));
  removeInvalidTransitions();
  stack->endMacro();
}
}

Halvern::Scene *addScene(int sceneIndex)
{
  if (!canInsertSceneAt(sceneIndex))
    return nullptr;
  // The scene's first panel is made for the current storyboard (its canvas, captions and duration).
  auto *scene = new Halvern::Scene(false);
  pushCreateSceneMacro(QObject::tr("Add Scene"), scene, sceneIndex);
  return scene;
}

void insertScene(Halvern::Scene *scene, int sceneIndex)
{
  if (!scene || !canInsertSceneAt(sceneIndex))
    return;
  pushCreateSceneMacro(QObject::tr("Insert Scene"), scene, sceneIndex);
}

Halvern::Scene *createEmptyScene(int sceneIndex)
{
  if (!canInsertSceneAt(sceneIndex))
    return nullptr;
  auto *scene = new Halvern::Scene(true);
  TApp::instance()->getUndoStack()->push(new UndoCreateScene(scene, sceneIndex, currentStoryBoard()));
  return scene;
}

void deleteScene(int sceneIndex)
{
  StoryBoard *storyBoard = currentStoryBoard();
  QUndoStack *stack = TApp::instance()->getUndoStack();
  if (!storyBoard || !stack || !storyBoard->getScene(sceneIndex))
    return;
  stack->push(new UndoDeleteScene(sceneIndex, storyBoard));
}

void deleteEmptyScenes()
{
  StoryBoard *storyBoard = currentStoryBoard();
  if (!storyBoard)
    return;
  for (int i = storyBoard->getSceneCount() - 1; i >= 0; --i)
    if (storyBoard->getScene(i)->getPanelCount() == 0)
      deleteScene(i);
}
