#pragma once

#include "selection.h"

#include <QList>

namespace Halvern
{
class Panel;
}

// The panels picked in the thumbnails view and the timeline, by global panel index.
class PanelSelection : public IndexSelection
{
public:
  void copySelection() override;
  void pasteSelection() override;
  void deleteSelection() override;
  void cutSelection() override;

  void select(int index, bool on) { setSelected(index, on); }

  // The panels at the selected indices, ascending, skipping indices without a panel; clones when asked.
  QList<Halvern::Panel *> getSelectedPanels(bool clone) const;
};
