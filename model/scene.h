#pragma once

#include "tsmartobject.h"

#include <QList>

class XSheetPage;

namespace Halvern
{
class Panel;

// One scene of the storyboard: its panels in playing order and its exposure-sheet pages. The scene holds one
// reference to each panel and page; they point back to it without one.
class Scene : public TSmartObject
{
public:
  // With empty false the scene starts with one panel with content, which needs a current storyboard.
  explicit Scene(bool empty = true);
  ~Scene() override;

  int getNumber() const { return m_number; }
  void setNumber(int number) { m_number = number; }

  int getPanelCount() const { return m_panels.size(); }
  const QList<Panel *> &getPanels() const { return m_panels; }
  Panel *getPanel(int index) const;
  int getPanelIndex(const Panel *panel) const;
  bool isFirstPanel(const Panel *panel) const;
  bool isLastPanel(const Panel *panel) const;

  Panel *addNewPanel();
  void addPanel(Panel *panel);
  void insertPanel(Panel *panel, int index);
  void removePanel(int index);
  void renumberPanels();

  // Sum of the panels' durations in frames.
  int getDuration() const;
  // The panel covering a scene-relative frame, with startFrame set to that panel's first frame; null past the
  // end, with startFrame at the last panel's start (untouched without panels).
  Panel *getPanelAtFrame(int frame, int &startFrame) const;

  int getXSheetPageCount() const { return m_xsheetPages.size(); }
  const QList<XSheetPage *> &getXSheetPages() const { return m_xsheetPages; }
  XSheetPage *getXSheetPage(int index) const;
  void addXSheetPage(XSheetPage *page);
  void insertXSheetPage(int index, XSheetPage *page);
  void removeXSheetPage(int index);

private:
  int m_number = -1;
  QList<Panel *> m_panels;
  QList<XSheetPage *> m_xsheetPages;
};
}
