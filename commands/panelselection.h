#pragma once

#include "panel.h"
#include "selection.h"
#include "storyboardclipboard.h"

#include <QList>

// Copied panels.
class PanelGroupData : public ObjectGroupData<Halvern::Panel, PanelGroupData>
{
public:
  using ObjectGroupData::ObjectGroupData;
  List getPanels() const { return clones(); }
};

// The panels picked in the thumbnails view and the timeline, by global panel index.
class PanelSelection : public IndexSelection
{
public:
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
};
