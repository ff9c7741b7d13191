#include "panelselection.h"

#include "panel.h"
#include "panelcommands.h"
#include "panelhandle.h"
#include "scene.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "undo.h"

#include <QCoreApplication>

void PanelSelection::copySelection()
{
  if (isEmpty())
    return;
  StoryBoardClipboard::instance()->setData(new PanelGroupData(PanelGroupData::hold(getSelectedPanels(true))),
                                           QT_TRANSLATE_NOOP("StoryBoardClipboard", "Copy Panel"), true);
}

void PanelSelection::pasteSelection()
{
  auto *data = StoryBoardClipboard::instance()->getDataAs<PanelGroupData>();
  TApp *app = TApp::instance();
  StoryBoard *storyBoard = app->getStoryBoardHandle()->getStoryBoard();
  if (!data || !storyBoard)
    return;
  const PanelGroupData::List panels = data->getPanels();
  if (panels.isEmpty())
    return;
  int target = storyBoard->getSceneCount();
  if (!isEmpty()) {
    Halvern::Panel *last = app->getStoryBoardHandle()->getPanel(*getIndices().rbegin());
    if (last && last->getScene())
      target = storyBoard->getSceneIndex(last->getScene()) + 1;
  }
  const UndoMacro macro(QCoreApplication::translate("PanelSelection", "Paste Panel"));
  for (int i = 0; i < panels.size(); ++i) {
    auto *scene = new Halvern::Scene(true);
    scene->addPanel(panels.at(i).getPointer());
    insertScene(scene, target + i);
  }
  selectNone(false);
  for (const TSmartPointerT<Halvern::Panel> &panel : panels)
    select(panel->getGlobalIndex(), true);
}

void PanelSelection::deleteSelection()
{
  if (isEmpty())
    return;
  const int lowest = deleteSelectedPanels(getIndices());
  if (lowest < 0) {
    selectNone(true);
    return;
  }
  selectNone(false);
  // The panel that took the place of the first deleted one, or the one before when the last ones went.
  TApp *app = TApp::instance();
  int index = lowest;
  Halvern::Panel *panel = app->getStoryBoardHandle()->getPanel(index);
  if (!panel)
    panel = app->getStoryBoardHandle()->getPanel(--index);
  app->getPanelHandle()->setPanel(panel);
  if (panel)
    select(index, true);
  else
    selectNone(true);
}

void PanelSelection::cutSelection()
{
  if (!isEmpty())
    cutAsMacro(QT_TRANSLATE_NOOP("Selection", "Cut Panel"));
}

QList<Halvern::Panel *> PanelSelection::getSelectedPanels(bool clone) const
{
  QList<Halvern::Panel *> panels;
  StoryBoardHandle *handle = TApp::instance()->getStoryBoardHandle();
  for (int index : getIndices()) {
    Halvern::Panel *panel = handle->getPanel(index);
    if (panel)
      panels.append(clone ? panel->clone() : panel);
  }
  return panels;
}
