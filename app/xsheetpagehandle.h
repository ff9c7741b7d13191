#pragma once

#include <QObject>

class XSheetPage;

// Holds the current exposure-sheet page (not owned). Only the current page keeps its thumbnails rendered.
class XSheetPageHandle : public QObject
{
  Q_OBJECT

public:
  XSheetPage *getPage() const { return m_page; }
  // Frees the thumbnails of the page left, renders those of the new one, and announces the switch (also to none).
  void setPage(XSheetPage *page);
  // Forgets the page without touching its thumbnails and without a signal, for when it may no longer exist.
  void clearPage() { m_page = nullptr; }

signals:
  void pageSwitched();

private:
  XSheetPage *m_page = nullptr;
};
