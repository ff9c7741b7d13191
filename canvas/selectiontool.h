#pragma once

#include "basictools.h"
#include "pixmapselection.h"

#include <QObject>

// The tool that selects pixels of the current layer and transforms them; it owns the program's one raster
// selection. Any switch of panel, selection, tool or exposure-sheet page, and a save, confirms a floating
// selection into its layer through doConfirmSelection().
class SelectionTool final : public QObject, public BasicTool
{
  Q_OBJECT

public:
  SelectionTool() : BasicTool("SelectionTool", ToolKind::Selection) {}

  PixmapSelection *getSelection() { return &m_selection; }

public slots:
  // Puts floating pixels back into their layer and empties the selection. While an undo or redo runs (one that
  // brought another panel on screen, say) this waits until the undo stack has finished it.
  void doConfirmSelection();

private:
  PixmapSelection m_selection;
};
