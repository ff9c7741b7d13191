/*
 * Keeps a scene's panels and exposure-sheet pages in order, with their numbers, back pointers and
 * references in step with the lists. Adding sets the back pointer and takes a reference; removing
 * clears the pointer before it gives the reference back, since that release may delete the object.
 * Panel numbers count from 1 and are renewed after an insertion or removal. Frame lookups add up
 * the panels' durations in list order.
 */
#include "scene.h"

#include "panel.h"
#include "xsheetpage.h"

namespace Halvern
{
Scene::Scene(bool empty)
{
  if (!empty)
    addNewPanel();
}

Scene::~Scene()
{
  // Panels and pages that others still hold (undo commands, clipboard, thumbnail workers) outlive the scene and
  // must not point back to it. Nothing shows such a panel any more, so the change is not announced.
  for (Panel *panel : std::as_const(m_panels)) {
    // A panel that has since joined another scene keeps its pointer to that one.
    if (panel->getRefCount() > 1 && panel->getScene() == this) {
      // The blocker ends with this block, before the release below can delete the panel it refers
      // to.
      const QSignalBlocker quiet(panel);
      panel->setScene(nullptr);
    }
    panel->release();
  }
  for (XSheetPage *page : std::as_const(m_xsheetPages)) {
    if (page->getScene() == this)
      page->setScene(nullptr);
    page->release();
  }
}

Panel *Scene::getPanel(int index) const
{
  return index >= 0 && index < m_panels.size() ? m_panels.at(index) : nullptr;
}

int Scene::getPanelIndex(const Panel *panel) const
{
  // The cast only matches the list's element type; nothing is changed through it. A panel that is
  // not listed gives -1.
  return m_panels.indexOf(const_cast<Panel *>(panel));
}

bool Scene::isFirstPanel(const Panel *panel) const
{
  return getPanelIndex(panel) == 0;
}

bool Scene::isLastPanel(const Panel *panel) const
{
  return m_panels.size() == getPanelIndex(panel) + 1;
}

Panel *Scene::addNewPanel()
{
  // The panel appends itself to this scene.
  return new Panel(this, true);
}

void Scene::addPanel(Panel *panel)
{
  if (!panel)
    return;
  // Appending moves no other panel, so numbering the new one is enough. It must happen before the
  // append, while the size is still the number of panels ahead of it.
  panel->setNumber(m_panels.size() + 1);
  panel->setScene(this);
  panel->addRef();
  m_panels.append(panel);
}

void Scene::insertPanel(Panel *panel, int index)
{
  if (!panel || index < 0 || index > m_panels.size())
    return;
  m_panels.insert(index, panel);
  panel->setScene(this);
  panel->addRef();
  renumberPanels();
}

void Scene::removePanel(int index)
{
  if (index < 0 || index >= m_panels.size())
    return;
  Panel *panel = m_panels.at(index);
  panel->setScene(nullptr);
  m_panels.removeAt(index);
  panel->release();
  renumberPanels();
}

void Scene::renumberPanels()
{
  for (int i = 0; i < m_panels.size(); ++i)
    m_panels.at(i)->setNumber(i + 1);
}

int Scene::getDuration() const
{
  int total = 0;
  for (const Panel *panel : m_panels)
    total += panel->getDuration();
  return total;
}

Panel *Scene::getPanelAtFrame(int frame, int &startFrame) const
{
  int total = 0;
  for (Panel *panel : m_panels) {
    startFrame = total;
    total += panel->getDuration();
    // With durations 24 and 12, frame 23 is in the first panel and frame 24 in the second, with
    // startFrame 24. A panel of length 0 never covers a frame.
    if (total > frame)
      return panel;
  }
  return nullptr;
}

XSheetPage *Scene::getXSheetPage(int index) const
{
  return index >= 0 && index < m_xsheetPages.size() ? m_xsheetPages.at(index) : nullptr;
}

void Scene::addXSheetPage(XSheetPage *page)
{
  insertXSheetPage(m_xsheetPages.size(), page);
}

void Scene::insertXSheetPage(int index, XSheetPage *page)
{
  if (!page || index < 0 || index > m_xsheetPages.size())
    return;
  // The page's number is its index counted from 1; the numbers of the other pages are not touched.
  page->setPageNumber(index + 1);
  page->setScene(this);
  page->addRef();
  m_xsheetPages.insert(index, page);
}

void Scene::removeXSheetPage(int index)
{
  if (index < 0 || index >= m_xsheetPages.size())
    return;
  XSheetPage *page = m_xsheetPages.takeAt(index);
  page->setScene(nullptr);
  page->release();
}
}
