/*
 * Carries out copy, paste and delete on the selected panels and keeps the selection and the
 * current panel in step with the storyboard. Copying packs clones of the panels with their caption
 * texts into clipboard data; pasting takes panels from that data and inserts them as scenes
 * through the undoable commands. The selection consists of global panel indices, which edits
 * shift, so it is cleared and rebuilt after a paste or delete. The storyboard and the current
 * panel are reached through two handles.
 */
#include "panelselection.h"

#include "panel.h"
#include "panelcommands.h"
#include "panelhandle.h"
#include "scene.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "undo.h"

#include <QCoreApplication>

// The caption column keys are stored beside the texts, so that a paste can match columns by key
// even if their order or number differs by then.
PanelGroupData *PanelGroupData::copyOf(const QList<Halvern::Panel *> &panels, const StoryBoard &storyBoard)
{
  Captions captions{storyBoard.getCaptionColumnKeys(), {}};
  List copies;
  for (Halvern::Panel *panel : panels) {
    QStringList texts;
    for (int j = 0; j < panel->getCaptionCount(); ++j)
      texts << panel->getCaption(j)->text;
    captions.texts << texts;
    copies.append(TSmartPointerT<Halvern::Panel>(panel->clone()));
  }
  return new PanelGroupData(copies, captions);
}

PanelGroupData::List PanelGroupData::getPanels(const StoryBoard &storyBoard) const
{
  const List panels = clones();
  const QList<int> columns = storyBoard.getCaptionColumnKeys();
  for (int i = 0; i < panels.size() && i < m_captions.texts.size(); ++i) {
    Halvern::Panel *panel = panels.at(i).getPointer();
    const QStringList &texts = m_captions.texts.at(i);
    // Each column takes the text stored under its key. With copied keys {1, 2} and present keys
    // {2, 3}, column 2 gets the second text; key 3 is not found, so value(-1) gives an empty
    // string.
    for (int j = 0; j < panel->getCaptionCount() && j < columns.size(); ++j)
      panel->setCaptionText(j, texts.value(int(m_captions.columns.indexOf(columns.at(j)))));
  }
  return panels;
}

void PanelSelection::copySelection()
{
  const StoryBoard *storyBoard = m_storyBoardHandle->getStoryBoard();
  if (isEmpty() || !storyBoard)
    return;
  // The panels are passed uncloned because copyOf() clones them itself.
  StoryBoardClipboard::instance()->setData(PanelGroupData::copyOf(getSelectedPanels(false), *storyBoard),
                                           QT_TRANSLATE_NOOP("StoryBoardClipboard", "Copy Panel"), true);
}

void PanelSelection::pasteSelection()
{
  auto *data = StoryBoardClipboard::instance()->getDataAs<PanelGroupData>();
  StoryBoard *storyBoard = m_storyBoardHandle->getStoryBoard();
  if (!data || !storyBoard)
    return;
  const PanelGroupData::List panels = data->getPanels(*storyBoard);
  if (panels.isEmpty())
    return;
  // Without a selection the panels go to the end, otherwise right behind the scene of the last
  // selected panel.
  int target = storyBoard->getSceneCount();
  if (!isEmpty()) {
    Halvern::Panel *last = m_storyBoardHandle->getPanel(*getIndices().rbegin());
    if (last && last->getScene())
      target = storyBoard->getSceneIndex(last->getScene()) + 1;
  }
  const UndoMacro macro(QCoreApplication::translate("PanelSelection", "Paste Panel"));
  // Every pasted panel gets a scene of its own, and target + i keeps their order: with target 3,
  // two panels become scenes 3 and 4.
  for (int i = 0; i < panels.size(); ++i) {
    auto *scene = new Halvern::Scene(true);
    scene->addPanel(panels.at(i).getPointer());
    insertScene(*this, scene, target + i);
  }
  // The global indices are read once the panels stand in the storyboard.
  selectNone(false);
  for (const TSmartPointerT<Halvern::Panel> &panel : panels)
    select(panel->getGlobalIndex(), true);
}

void PanelSelection::deleteSelection()
{
  if (isEmpty())
    return;
  const int lowest = deleteSelectedPanels(getStoryBoard(), getIndices());
  if (lowest < 0) {
    selectNone(true);
    return;
  }
  selectNone(false);
  // The panel that took the place of the first deleted one, or the one before when the last ones went.
  int index = lowest;
  // If panels 3 and 4 of five are deleted, index 3 is vacant and panel 2 is taken.
  Halvern::Panel *panel = m_storyBoardHandle->getPanel(index);
  if (!panel)
    panel = m_storyBoardHandle->getPanel(--index);
  m_panelHandle->setPanel(panel);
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
  for (int index : getIndices()) {
    Halvern::Panel *panel = m_storyBoardHandle->getPanel(index);
    if (panel)
      panels.append(clone ? panel->clone() : panel);
  }
  return panels;
}

StoryBoard *PanelSelection::getStoryBoard() const
{
  return m_storyBoardHandle->getStoryBoard();
}

Halvern::Panel *PanelSelection::getCurrentPanel() const
{
  return m_panelHandle->getPanel();
}

void PanelSelection::setCurrentPanel(Halvern::Panel *panel)
{
  m_panelHandle->setPanel(panel);
}

// The panel must not be null and must already be in the storyboard, since its global index is what
// gets selected.
void PanelSelection::selectOnly(Halvern::Panel *panel)
{
  selectNone(false);
  select(panel->getGlobalIndex(), true);
  makeCurrent();
  m_panelHandle->setPanel(panel);
}

// The indices name the intended panels only if the storyboard has the same panel order as when
// they were recorded, so structural changes must be reverted first.
void PanelSelection::restore(const IndexSet &indices, Halvern::Panel *current)
{
  selectNone(false);
  setIndicesSilently(indices);
  makeCurrent();
  m_panelHandle->setPanel(current);
}
