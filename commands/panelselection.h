#pragma once

#include "panel.h"
#include "selection.h"
#include "storyboardclipboard.h"

#include <QList>
#include <QStringList>

class PanelHandle;
class StoryBoard;
class StoryBoardHandle;

// Copied panels, with their caption texts and the keys of the caption columns the texts stood under when they
// were copied. The texts are kept apart from the panels: a copy taken later (the undo history's) is made while the
// columns may be others.
class PanelGroupData : public ObjectGroupData<Halvern::Panel, PanelGroupData>
{
public:
  struct Captions
  {
    QList<int> columns;
    // One list per panel, in column order.
    QList<QStringList> texts;
  };

  PanelGroupData(const List &panels, const Captions &captions) : ObjectGroupData(panels), m_captions(captions) {}

  // Copies of panels of the storyboard, with their captions as they stand under its columns now.
  static PanelGroupData *copyOf(const QList<Halvern::Panel *> &panels, const StoryBoard &storyBoard);

  PanelGroupData *cloneWith(const List &panels) const { return new PanelGroupData(panels, m_captions); }

  // Fresh clones of the copied panels for the storyboard: each caption text goes under the column it was copied
  // from, wherever that column stands now; a column made since the copy gets an empty caption.
  List getPanels(const StoryBoard &storyBoard) const;

private:
  Captions m_captions;
};

// The panels picked in the thumbnails view and the timeline, by global panel index, in the storyboard handle's
// storyboard. The panel handle's current panel goes with it: deleting the selection, and the panel edits that
// put a selection back, make a panel current.
class PanelSelection : public IndexSelection
{
public:
  PanelSelection(SelectionHandle &handle, StoryBoardHandle &storyBoardHandle, PanelHandle &panelHandle)
      : IndexSelection(handle), m_storyBoardHandle(&storyBoardHandle), m_panelHandle(&panelHandle)
  {
  }

  // Copies the selected panels ("Copy Panel").
  void copySelection() override;
  // Gives every copied panel a new scene of its own, in copied order, right after the scene of the last selected
  // panel (after the last scene without a selection), as one step "Paste Panel"; the pasted panels become the
  // selection.
  void pasteSelection() override;
  void deleteSelection() override;
  void cutSelection() override;

  void select(int index, bool on) { setSelected(index, on); }

  // The panels at the selected indices, ascending, skipping indices without a panel; clones when asked.
  QList<Halvern::Panel *> getSelectedPanels(bool clone) const;

  // The storyboard handle's storyboard, the one the selection's indices point into.
  StoryBoard *getStoryBoard() const;

  // The panel handle's current panel.
  Halvern::Panel *getCurrentPanel() const;
  void setCurrentPanel(Halvern::Panel *panel);
  // Makes a panel the single selected and current one, and this the current selection.
  void selectOnly(Halvern::Panel *panel);
  // Puts back a set of indices taken earlier without announcing it, makes this the current selection and the
  // panel given current.
  void restore(const IndexSet &indices, Halvern::Panel *current);

private:
  StoryBoardHandle *m_storyBoardHandle;
  PanelHandle *m_panelHandle;
};
