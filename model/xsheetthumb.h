#pragma once

#include "vectorobject.h"
#include "xsheetpage.h"

#include <QImage>
#include <QRect>

namespace Halvern
{
class Scene;
}

// The parts of an exposure-sheet thumbnail under a point: its body and the three resize squares along its
// bottom edge.
enum XSheetThumbHandle
{
  NoThumbHandle = -1,
  ThumbBodyHandle = 0,
  ThumbBottomLeftHandle = 1,
  ThumbBottomCenterHandle = 2,
  ThumbBottomRightHandle = 3
};

// A small picture of a panel on an exposure-sheet page, anchored to the frame row at which it sits: Frame is
// the row on the page (0 .. 100) and Rect (inclusive corners, sheet units) its place. Frame and the top of
// Rect are kept in step through the viewer's row height (XSheetViewerInfo); until the viewer has laid itself
// out, the frame a thumbnail holds is kept and its place is not derived from it.
class XSheetThumb : public VectorObject, public XSheetThumbPicture
{
public:
  explicit XSheetThumb(XSheetPage *page);

  XSheetPage *getPage() const { return m_page; }
  Halvern::Scene *getScene() const { return m_scene; }
  int getFrame() const { return m_frame; }
  QRect getRect() const { return m_rect; }
  int getHeight() const { return m_rect.bottom() - m_rect.top() + 1; }
  QImage getImage() const { return m_image; }

  void moveBy(double dx, int rows);
  void setPosition(double x, int frame);
  void setFrame(int frame);
  // Returns the frame the thumbnail holds afterwards.
  int setRect(const QRect &rect);
  // False when the height or the new width does not fit the page.
  bool resizeToHeight(int height, XSheetThumbHandle anchor);
  XSheetThumbHandle getHandleAt(const QPointF &point) const;

  void updateImage() override;
  void releaseImage() override { m_image = QImage(); }
  void refresh();
  void paintForPrint(QPainter *painter, double scale, double dx, double dy);

  void paint(QPainter *painter, bool forOutput) override;
  void drawHandles(QPainter *painter, double zoom) override;
  QRectF boundingRect() const override;
  QPolygonF outline() const override;
  bool contains(const QPoint &) const override { return false; }
  VectorObject *clone() const override;

  bool dragging = false;

private:
  // The panel on screen at this thumbnail's frame, rendered at that frame; null without one.
  QImage renderPanelPicture() const;
  int pageWidth() const;

  XSheetPage *m_page;
  int m_frame = 0;
  QRect m_rect;
  Halvern::Scene *m_scene;
  double m_zoom = 0.0;
  QImage m_image;
};
