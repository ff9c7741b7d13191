#pragma once

#include "layoutitemselection.h"
#include "layoutpageview.h"
#include "tsmartobject.h"

#include <QAbstractScrollArea>
#include <QPrinter>
#include <QTransform>

#include <memory>

class LayoutItem;
class LayoutItemDragTool;
class PrintLayout;
class PrintPreview;
class QTextDocument;
class TextEdit;

// How a left-button drag on the page acts.
enum LayoutViewMode
{
  LayoutEditMode = 0,
  LayoutZoomMode = 1,
  LayoutHandMode = 2
};

// The editing area of the page-layout window: one sheet of paper with its printable area, an optional grid and the
// frames of the layout, seen through a view matrix of its own; scroll bars reach whatever of the paper lies
// outside the view. It selects, moves and resizes
// frames, takes frames dropped from the palette, edits a frame's text in place and gives a picture frame its
// picture. It owns the layout and the printer whose page set-up gives the page geometry.
class PageViewer : public QAbstractScrollArea, public LayoutPageView, public LayoutGrid
{
  Q_OBJECT

public:
  // The window, when given, clears its palette after a drop and hears the tool keys.
  explicit PageViewer(QWidget *parent, PrintPreview *window = nullptr);
  ~PageViewer() override;

  PrintLayout *getLayout() const { return m_layout.getPointer(); }
  LayoutItemSelection *getSelection() const { return m_selection.get(); }
  QPrinter &getPrinter() { return m_printer; }
  TextEdit *getTextEditor() const { return m_textEditor; }

  int getViewMode() const { return m_viewMode; }
  void setViewMode(int mode) { m_viewMode = mode; }
  bool isSnapToGrid() const override { return m_snapToGridOn; }
  int getGridStep() const override { return m_gridStep; }
  void setSnapToGrid(bool on);
  void setGridStep(int step);

  // The layout's paper, printable area and its corner in page units (the screen's logical pixels), from the
  // printer's paper and margins. The page shows the layout's geometry, which a layout file may also set.
  void updatePageGeometry();

  // A viewport point on the page, in whole page units.
  QPoint winToWorld(const QPoint &point) const;
  // Each coordinate goes to the grid line at or below it: always when forced, otherwise only from up to 10 units
  // beyond it.
  void snapToGrid(QPoint &point, bool force) const;
  // A length in whole grid steps, at least one step.
  int snapLength(int length) const;
  void snapItemToGrid(LayoutItem *item) const;
  // The index of the frame painted on top at a page point; -1 when none.
  int pickItem(const QPoint &point) const;

  // Zooms by a factor about a viewport point; a step that would leave the zoom range (minimumZoom to maximumZoom)
  // is refused.
  void zoomAt(const QPoint &center, double factor);
  void panBy(const QPoint &offset);
  // Shows the whole paper, centred, at the largest zoom at which it fits the view (within the zoom range), and
  // keeps it fitted as the view or the paper changes size, until the view is zoomed, panned, scrolled or set.
  void fitPage();

  // The paper, with the grid when asked and snapping is on, the printable area and the handles of the selected
  // frames when editing, and every frame.
  void drawPage(QPainter *painter, bool editing, bool grid, bool border);
  // Page n (from 0) as printed, s device units to a page unit.
  void drawPrintPage(QPainter *painter, int n, double s);
  // Lays the in-place editor over a frame's text at the page's zoom and lets it edit the frame's document.
  void editItemText(LayoutItem *item);

  // The cursor the pointer shows over the page, a ToolCursorId.
  int getCursorId() const { return m_cursorId; }

  QTransform getViewMatrix() const override { return m_viewMatrix; }
  // A matrix that cannot be inverted, or with values that are not numbers, leaves the view as it is.
  void setViewMatrix(const QTransform &matrix) override;
  LayoutPrinterSettings getPrinterSettings() const override;
  // Takes the values a file gives that the printer can have: an orientation of 0 or 1, a resolution from 1 to
  // 9600 dots per inch and a known paper format; the others keep the printer's own.
  void setPrinterSettings(const LayoutPrinterSettings &settings) override;

public slots:
  void onLayoutModified();

protected:
  bool event(QEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void scrollContentsBy(int dx, int dy) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dropEvent(QDropEvent *event) override;

private:
  void setCursorId(int id);
  // Sets the view matrix to the fitted one.
  void applyFit();
  // The scroll bars' ranges cover the paper, with a margin, and the view; their values say where the view is.
  void updateScrollBars();
  void onPageGeometryChanged();
  // The view matrix changed by the user or a caller: the view no longer follows the fit.
  void viewChanged();
  void hideTextEditor();
  void loadItemPicture(LayoutItem *item);

  PrintPreview *m_window;
  TSmartPointerT<PrintLayout> m_layout;
  std::unique_ptr<LayoutItemSelection> m_selection;
  std::unique_ptr<LayoutItemDragTool> m_dragTool;
  QTransform m_viewMatrix;
  QPoint m_lastMousePos;
  QPoint m_pressPos;
  bool m_leftButtonDown = false;
  bool m_middlePanning = false;
  QPrinter m_printer;
  int m_viewMode = LayoutEditMode;
  int m_gridStep = 50;
  bool m_snapToGridOn = false;
  QTextDocument *m_captionDocument;
  TextEdit *m_textEditor;
  int m_cursorId;
  bool m_fitsPage = false;
  // Set while the scroll bars are given their ranges, whose changes move nothing.
  bool m_settingScrollBars = false;
};
