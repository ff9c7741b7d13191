#include "panelselection.h"

#include "panel.h"
#include "storyboardhandle.h"
#include "tapp.h"

void PanelSelection::copySelection() {}

void PanelSelection::pasteSelection() {}

void PanelSelection::deleteSelection() {}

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
