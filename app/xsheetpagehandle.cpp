/*
 * Swaps the current page and its thumbnails; setting the same page again does nothing.
 */
#include "xsheetpagehandle.h"

#include "xsheetpage.h"

void XSheetPageHandle::setPage(XSheetPage *page)
{
  if (page == m_page)
    return;
  if (m_page)
    m_page->releaseThumbImages();
  m_page = page;
  if (m_page)
    m_page->updateThumbImages();
  emit pageSwitched();
}
