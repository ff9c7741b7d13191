/*
 * Keeps a thumbnail's frame row and its sheet rectangle in step while it is moved, placed or
 * resized, and renders the panel picture that belongs to that row. The methods that convert
 * between rows and sheet units check isLaidOut first, because the row height is -1 before that.
 * Rendering turns page number and row into a scene frame; updateImage caches the scaled result for
 * paint, while paintForPrint renders again for its own target. Changing the row or the rectangle
 * does not touch the cached picture, so updateImage or refresh has to follow.
 */
#include "xsheetthumb.h"

#include "modelcontext.h"
#include "panel.h"
#include "scene.h"
#include "sketch.h"
#include "xsheetviewerinfo.h"

#include <QPainter>

#include <array>
#include <limits>

namespace
{
// The lowest row a thumbnail can be anchored to, and how far below the last row its bottom may reach.
const int lastFrame = XSheetPage::FramesPerPage;
const int lowestBottomRow = XSheetPage::FramesPerPage + 2;
const double handleSide = 8.0;

// The three resize squares of side s along the bottom edge of a thumbnail: left, centre, right.
std::array<QRectF, 3> bottomSquares(const QRect &rect, double s)
{
  // QRect's right and bottom are inclusive. For x from 30 to 329 and a side of 8, the squares
  // start at 30, 176 and 321.
  const int x1 = rect.left();
  const int x2 = rect.right();
  const double top = rect.bottom() - s;
  return {QRectF(x1, top, s, s), QRectF(x1 + (x2 - x1 + 1) / 2 - s / 2, top, s, s), QRectF(x2 - s, top, s, s)};
}

// Moves the rectangle's top to the row of a frame, keeping its height. A frame read from a damaged file may
// lie anywhere in the int range: a row beyond the page's reach leaves the rectangle where it is.
void moveToRow(QRect &rect, int frame)
{
  const qint64 top = qint64(frame) * XSheetViewerInfo::getRowHeight();
  // Both products are formed in 64 bits, so a huge frame cannot overflow before the range test; a
  // top that passes it is narrowed back to int.
  const qint64 reach = qint64(lowestBottomRow + 1) * XSheetViewerInfo::getRowHeight();
  if (top >= -reach && top <= reach)
    rect.moveTop(int(top));
}
}

XSheetThumb::XSheetThumb(XSheetPage *page)
    : VectorObject(XSheetThumbType), m_page(page), m_rect(QPoint(30, 0), QPoint(329, 179)),
      m_scene(page ? page->getScene() : nullptr)
{
}

int XSheetThumb::pageWidth() const
{
  return m_page ? m_page->getWidth() : XSheetPage::BackgroundWidth;
}

void XSheetThumb::moveBy(double dx, int rows)
{
  // The sideways and the vertical move are judged separately, so a refused one does not stop the
  // other. The shift is cut to whole units: a dx of 0.9 moves nothing.
  if (m_rect.left() + dx >= 0 && m_rect.right() + dx <= pageWidth())
    m_rect.translate(int(dx), 0);
  if (rows == 0 || !XSheetViewerInfo::isLaidOut())
    return;
  const qint64 rowHeight = XSheetViewerInfo::getRowHeight();
  const qint64 frame = qint64(m_frame) + rows;
  if (frame < 0 || frame > lastFrame)
    return;
  // With 100 frames per page and rows of 10 units the limit is 1020, so a bottom at 179 can go
  // down 84 rows, to 1019, but not 85.
  if (m_rect.bottom() + rows * rowHeight > lowestBottomRow * rowHeight)
    return;
  m_frame = int(frame);
  // Whole-row moves keep any offset the top has within its row, as setRect can leave one; arriving
  // at row 0 drops it and puts the top exactly at 0.
  if (frame != 0)
    m_rect.translate(0, int(rows * rowHeight));
  else
    m_rect.moveTop(0);
}

void XSheetThumb::setPosition(double x, int frame)
{
  if (x >= 0 && x + m_rect.width() <= pageWidth())
    m_rect.moveLeft(int(x));
  // A frame outside the page is ignored, and the rectangle is then aligned to the row already
  // held.
  if (frame >= 0 && frame <= lastFrame)
    m_frame = frame;
  if (XSheetViewerInfo::isLaidOut())
    moveToRow(m_rect, m_frame);
}

// Stores the frame without a range check, unlike setPosition, so m_frame may hold any int. The
// users of m_frame therefore calculate in 64 bits.
void XSheetThumb::setFrame(int frame)
{
  m_frame = frame;
  if (XSheetViewerInfo::isLaidOut())
    moveToRow(m_rect, frame);
}

int XSheetThumb::setRect(const QRect &rect)
{
  if (rect == m_rect)
    return m_frame;
  m_rect = rect;
  // The division rounds a positive top down to its row: 47 with rows of 20 units gives frame 2.
  if (XSheetViewerInfo::isLaidOut())
    m_frame = rect.top() / XSheetViewerInfo::getRowHeight();
  return m_frame;
}

// The top stays put, so the frame remains valid; the anchor decides which part of the width stays
// fixed. The rectangle is assigned after the checks, so a false result leaves it unchanged.
bool XSheetThumb::resizeToHeight(int height, XSheetThumbHandle anchor)
{
  if (!XSheetViewerInfo::isLaidOut() || height < 2 * XSheetViewerInfo::getRowHeight())
    return false;
  const int width = int(ModelContext::instance()->getCameraAspectRatio() * height);
  const int pageRight = pageWidth();
  int x;
  switch (anchor) {
  case ThumbBottomLeftHandle:
    x = m_rect.right() - width + 1;
    if (x < 0)
      return false;
    break;
  case ThumbBottomCenterHandle:
    // Splits the change of width between both sides: going from 30..329 to a width of 240 gives
    // -60 * 0.5 = -30, so x becomes 60 and the right edge 299.
    x = m_rect.left() - int((m_rect.left() + width - m_rect.right() - 1) * 0.5);
    if (x + width > pageRight || x <= 0)
      return false;
    break;
  case ThumbBottomRightHandle:
    x = m_rect.left();
    if (x + width > pageRight)
      return false;
    break;
  default:
    return false;
  }
  m_rect = QRect(QPoint(x, m_rect.top()), QPoint(x + width - 1, m_rect.top() + height - 1));
  return true;
}

XSheetThumbHandle XSheetThumb::getHandleAt(const QPointF &point) const
{
  // m_zoom is the zoom of the last drawHandles call, so the squares hit are the ones drawn; before
  // the first call it is 0 and 1 stands in.
  const std::array<QRectF, 3> squares = bottomSquares(m_rect, handleSide / (m_zoom > 0.0 ? m_zoom : 1.0));
  // The squares lie inside the body, so they must be tested first. Their array order matches the
  // consecutive handle values 1 to 3.
  for (int i = 0; i < int(squares.size()); ++i)
    if (squares[i].contains(point))
      return XSheetThumbHandle(ThumbBottomLeftHandle + i);
  return m_rect.contains(point.toPoint()) ? ThumbBodyHandle : NoThumbHandle;
}

// Page numbers count from 1: page 3 with 100 frames per page and row 5 gives scene frame 205. The
// sketch is then asked for the frame counted from its panel's start.
QImage XSheetThumb::renderPanelPicture() const
{
  if (!m_scene || !m_page || !XSheetViewerInfo::isAttached())
    return QImage();
  // Page numbers and frames read from a file may lie anywhere in the int range.
  const qint64 globalFrame = qint64(m_page->getPageNumber() - 1LL) * XSheetViewerInfo::getFramesPerPage() + m_frame;
  if (globalFrame < 0 || globalFrame > std::numeric_limits<int>::max())
    return QImage();
  const int frame = int(globalFrame);
  int startFrame = 0;
  const Halvern::Panel *panel = m_scene->getPanelAtFrame(frame, startFrame);
  Sketch *sketch = panel ? panel->getSketch() : nullptr;
  if (!sketch)
    return QImage();
  return sketch->renderFrame(frame - startFrame, true, ModelContext::instance()->isExportObject(), nullptr);
}

void XSheetThumb::updateImage()
{
  // When nothing can be rendered, the previous picture stays in place.
  const QImage picture = renderPanelPicture();
  if (!picture.isNull())
    m_image = picture.scaled(m_rect.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void XSheetThumb::refresh()
{
  if (m_page)
    m_page->notifySketchModified();
  updateImage();
}

void XSheetThumb::paintForPrint(QPainter *painter, double scale, double dx, double dy)
{
  // QTransform products apply the left factor first, so dx and dy are in sheet units: a left edge
  // of 30 with dx 10 and scale 2 lands at 80.
  const QTransform toPrint = QTransform::fromTranslate(dx, dy) * QTransform::fromScale(scale, scale);
  const QRectF target = toPrint.mapRect(boundingRect());
  painter->save();
  painter->setPen(QPen(QBrush(Qt::black), 2 * scale, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  painter->setBrush(Qt::NoBrush);
  painter->drawRect(target);
  const QImage picture = renderPanelPicture();
  if (!picture.isNull())
    painter->drawImage(target, picture.scaled(target.size().toSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  painter->restore();
}

void XSheetThumb::paint(QPainter *painter, bool forOutput)
{
  Q_UNUSED(forOutput);
  painter->save();
  painter->setPen(QPen(QBrush(Qt::black), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  painter->setBrush(Qt::NoBrush);
  painter->drawRect(m_rect);
  if (!m_image.isNull())
    painter->drawImage(m_rect, m_image);
  painter->restore();
}

void XSheetThumb::drawHandles(QPainter *painter, double zoom)
{
  if (dragging)
    return;
  m_zoom = zoom;
  const QBrush brush = painter->brush();
  painter->setPen(Qt::blue);
  painter->setBrush(Qt::NoBrush);
  painter->drawRect(m_rect);
  // Dividing by the zoom keeps the squares the same size on screen: at zoom 2 the side is 4 sheet
  // units.
  for (const QRectF &square : bottomSquares(m_rect, handleSide / zoom))
    painter->drawRect(square);
  painter->setBrush(brush);
}

QRectF XSheetThumb::boundingRect() const
{
  return QRectF(m_rect);
}

QPolygonF XSheetThumb::outline() const
{
  return QPolygonF(boundingRect());
}

VectorObject *XSheetThumb::clone() const
{
  return new XSheetThumb(m_page);
}
