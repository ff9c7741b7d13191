#pragma once

#include <QSizeF>

class QPainter;
class XSheetPage;

// What the folders below the exposure-sheet window need of its viewer: the sheet's size and rows, and the painting
// of one whole page for printing. The viewer implements it; TApp::getXSheetViewer hands it out.
class XSheetViewerInterface
{
public:
  virtual ~XSheetViewerInterface() = default;

  // The paper of one sheet in sheet units.
  virtual QSizeF getPageSize() const = 0;
  virtual int getFramesPerPage() const = 0;
  virtual int getRowHeight() const = 0;
  // Paints the page whole onto the painter, scaled from sheet units by scale; the viewer's page state then
  // describes that page. Nothing for a null page.
  virtual void printPage(QPainter *painter, XSheetPage *page, double scale) = 0;
};
