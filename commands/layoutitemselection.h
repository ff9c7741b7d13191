#pragma once

#include "layoutitem.h"
#include "printlayout.h"
#include "selection.h"
#include "storyboardclipboard.h"

#include <QList>
#include <QPointer>

// Copied page-layout frames.
class LayoutItemGroupData : public ObjectGroupData<LayoutItem, LayoutItemGroupData>
{
public:
  using ObjectGroupData::ObjectGroupData;
  List getItems() const { return clones(); }
};

// The page viewer's grid, which a pasted frame steps along when it would cover a frame exactly.
class LayoutGrid
{
public:
  virtual ~LayoutGrid() = default;
  virtual bool isSnapToGrid() const = 0;
  virtual int getGridStep() const = 0;
};

// The frames picked on a page of the page-layout editor, by their index in the layout's list. Its steps are
// recorded with pushUndo, on the page-layout window's own stack while the window is shown.
class LayoutItemSelection : public IndexSelection
{
public:
  // The grid of the viewer that owns the selection; without one a pasted frame steps by 10 units.
  explicit LayoutItemSelection(SelectionHandle &handle, const LayoutGrid *grid = nullptr)
      : IndexSelection(handle), m_grid(grid)
  {
  }

  // Copies the selected frames ("Copy Frame").
  void copySelection() override;
  // Appends fresh copies of the copied frames, each moved along the grid off any frame it would cover exactly,
  // as one step "Paste Frame"; the pasted frames become the selection.
  void pasteSelection() override;
  // Removes the selected frames from the highest index down, as one step "Delete Frame".
  void deleteSelection() override;
  void cutSelection() override;

  PrintLayout *getLayout() const { return m_layout; }

  // Stores the layout, then adds or removes the index and announces the change either way; a null layout does
  // nothing at all.
  void select(int index, PrintLayout *layout, bool on);

  // The layout's frames at the selected indices, ascending, skipping indices without a frame; clones when asked.
  QList<LayoutItem *> getSelectedItems(bool clone) const;

private:
  const LayoutGrid *m_grid;
  QPointer<PrintLayout> m_layout;
};
