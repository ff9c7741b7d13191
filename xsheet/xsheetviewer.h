#pragma once

#include "strokebuffer.h"
#include "ttool.h"
#include "xsheetviewerinterface.h"

#include <QAbstractScrollArea>
#include <QPen>
#include <QTransform>

class QPainter;
class Sketch;
class ToolHandle;
class XSheetPage;
class XSheetWindow;

namespace Halvern
{
class Scene;
}

// The exposure-sheet viewer: one sheet of one scene as a zoomable, pannable page that the drawing tools draw on.
// Coordinates: widget pixels <- view matrix <- sheet units <- sketch offset <- sketch pixels (the page drawing's
// layer and objects). The tools get sketch pixels. The viewer also paints sheets for printing (xsheetpainter.cpp),
// with the page state of the page it paints.
class XSheetViewer : public QAbstractScrollArea, public TTool::Viewer, public XSheetViewerInterface
{
  Q_OBJECT

public:
  // Sheet geometry, in sheet units.
  static constexpr double PageWidth = 1122.24;
  static constexpr double PageHeight = 1586.88;
  static constexpr double PrintableWidth = 1090.56;
  static constexpr double PrintableHeight = 1555.2;
  static constexpr double Margin = 16.32;
  static constexpr int HeaderHeight = 240;
  static constexpr int FramesPerPage = 100;

  explicit XSheetViewer(XSheetWindow *window);
  ~XSheetViewer() override;

  // The page shown; null shows the empty sheet and keeps the page state.
  void setPage(XSheetPage *page);
  XSheetPage *getPage() const { return m_page; }
  // Forgets page and drawing, for when the storyboard that held them goes.
  void clearPage();
  void setSketch(Sketch *sketch);
  // Every markerInterval-th row line is drawn black; below 1 counts as 10.
  void setMarkerInterval(int interval) { m_markerInterval = interval > 0 ? interval : 10; }
  int getMarkerInterval() const { return m_markerInterval; }

  int getPageNumber() const { return m_pageNumber; }
  int getPageCount() const { return m_pageCount; }
  QString getSceneText() const { return m_sceneText; }

  // XSheetViewerInterface.
  QSizeF getPageSize() const override { return QSizeF(PageWidth, PageHeight); }
  int getFramesPerPage() const override { return FramesPerPage; }
  int getRowHeight() const override { return m_rowHeight; }
  void printPage(QPainter *painter, XSheetPage *page, double scale) override;

  // The painting of a sheet. An invalid area is the whole page; drawPage replaces it by the page rectangle.
  void drawPage(QPainter &painter, QRect &area, bool printableFrame, bool pageBorder);
  void drawSheet(QPainter &painter, const QRect &area);
  void drawCameraColumn(QPainter &painter, const Halvern::Scene *scene, const QRect &area);

  // TTool::Viewer.
  void invalidate() override;
  void invalidateRegion(const QRegion &region) override;
  void invalidateRect(const QRect &rect) override;
  int pickObject(const QPoint &point) override;
  void pan(const QPoint &delta) override { panBy(delta); }
  void zoom(const QPointF &centre, double factor) override { zoomAt(QPoint(int(centre.x()), int(centre.y())), factor); }
  int getHeight() const override { return height(); }
  double getZoomFactor() const override { return m_view.m11(); }
  QPointF winToWorld(const QPoint &point) const override { return m_view.inverted().map(QPointF(point)); }
  Sketch *getSketch() const override { return m_sketch; }
  void setToolCursor(const QCursor &cursor) override { setCursor(cursor); }
  QPoint mapToGlobal(const QPoint &point) const override { return QAbstractScrollArea::mapToGlobal(point); }
  QTransform getViewMatrix() const override { return m_view; }
  QTransform getSketchMatrix() const override { return m_sketchOffset; }
  bool areVectorObjectsVisible() const override { return true; }
  std::unique_ptr<TTool::StrokeSession> beginStroke() override;

  void zoomAt(const QPoint &centre, double factor);
  void panBy(const QPoint &delta);

  QPointF mapToSketch(const QPoint &point) const;
  QPoint mapFromSketch(const QPointF &point) const;
  // Reads a picture file (PSD by its merged picture) and lets it float on the page drawing at position (sketch
  // pixels), scaled down to maxSize; false, with the reason, for a file that gives no picture.
  bool importImage(const QString &path, const QSize &maxSize, const QPoint &position, QString *error = nullptr);

public slots:
  void onSketchModified();

protected:
  bool event(QEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void tabletEvent(QTabletEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;

private:
  class Stroke;
  friend class Stroke;

  // Fills the page state for a page: number, count, scene and episode texts, first and end frame.
  void setPageState(const XSheetPage *page);
  void updateSheetGeometry();
  TTool *currentTool() const;
  bool textEditorShown() const;
  void showToolCursor(TTool *tool);
  int getSelectedObjectIndex() const;
  void drawDialogue(QPainter &painter, int firstRow, int endRow, int rightBound);
  void paintObjects(QPainter &painter, const XSheetPage *page, bool forPrint);

  XSheetWindow *m_window;
  XSheetPage *m_page = nullptr;
  double m_pressure = 0.0;
  QPoint m_pos;
  QPoint m_pressPos;
  int m_button = Qt::NoButton;
  QTransform m_view;
  QTransform m_sketchOffset;
  bool m_tablet = false;
  bool m_temporaryEraser = false;
  Sketch *m_sketch = nullptr;
  int m_rowHeight = 13;
  int m_columnBase = 381;
  int m_markerInterval = 10;
  QPen m_sheetPen;
  QPen m_gridPen;
  TTool *m_rememberedTool = nullptr;
  bool m_mousePressed = false;
  ToolHandle *m_toolHandle;
  StrokeBuffer m_stroke;
  Stroke *m_session = nullptr;

  // Page state of the page shown or printed.
  int m_pageNumber = 0;
  int m_pageCount = 0;
  QString m_sceneText;
  QString m_episodeText;
  int m_firstFrame = 0;
  int m_endFrame = 100;
  int m_sceneStart = 0;
};
