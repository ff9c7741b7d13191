/*
 * Lets the user draw thumbnails on a storyboard page, drag them about and resize them. A press
 * picks the object under the pointer: a thumbnail hands the gesture to a move or scale helper
 * chosen by the handle hit, while an empty spot on the page starts a rubber band whose width
 * follows the camera's aspect ratio. Drags change the thumbnail live, and the release records the
 * result as an undo step. Creation works the other way round: the step is built first, and its
 * redo puts the thumbnail on the page. The press point, current point and selected thumbnail are
 * shared by these handlers.
 */
#include "thumbnailtool.h"

#include "apphandles.h"
#include "sketch.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "toolcursor.h"
#include "undo.h"
#include "xsheetpage.h"
#include "xsheetpagehandle.h"
#include "xsheetviewerinfo.h"

#include <QLineF>
#include <QPainter>
#include <QUndoCommand>

#include <cmath>
#include <cstdlib>

namespace
{
// A box whose diagonal is this long or shorter makes no thumbnail.
const double shortestDiagonal = 30.0;
// How far below a row's line a point still snaps onto it.
const int rowSnap = 10;
// The band's outline is two units wide and reaches past its rectangle, so repainted areas are
// grown by this much.
const int thumbRepaintMargin = 12;
const QRect pageArea(0, 0, XSheetPage::BackgroundWidth, XSheetPage::BackgroundHeight);

// Drops the fraction towards zero: 12.9 becomes 12 and -0.5 becomes 0.
QPoint truncatedPoint(const QPointF &point)
{
  return QPoint(int(point.x()), int(point.y()));
}

int rowHeight()
{
  return XSheetViewerInfo::getRowHeight();
}

// A thumbnail's place as an undo step gives it back: its rectangle, and its frame row when the rectangle alone
// does not give that row (a thumbnail read from a file with its own frame).
struct ThumbPlace
{
  explicit ThumbPlace(const XSheetThumb *thumb) : rect(thumb->getRect()), frame(thumb->getFrame()) {}

  // The rectangle goes first, because only after it is set can the frame be compared to see
  // whether it still has to be put back.
  void restore(XSheetThumb *thumb) const
  {
    thumb->setRect(rect);
    if (thumb->getFrame() != frame)
      thumb->setPosition(rect.left(), frame);
  }

  QRect rect;
  int frame;
};

// A new thumbnail put on a page. The page is held while the step is kept, so that it is there to take the
// thumbnail back.
class UndoCreateThumb final : public QUndoCommand
{
public:
  UndoCreateThumb(XSheetThumb *thumb, int index, XSheetPage *page)
      : QUndoCommand(QObject::tr("Thumbnail")), m_thumb(thumb), m_index(index), m_page(page)
  {
  }

  // Also does the first insertion, when the step is pushed. The step's own reference keeps the
  // thumbnail alive after undo has taken it off the page.
  void redo() override
  {
    m_page->insertThumb(m_index, m_thumb.getPointer());
    m_page->notifySketchModified();
  }

  void undo() override
  {
    m_page->removeThumb(m_thumb.getPointer());
    m_page->notifySketchModified();
  }

private:
  TSmartPointerT<XSheetThumb> m_thumb;
  int m_index;
  TSmartPointerT<XSheetPage> m_page;
};

// A move or resize of a thumbnail, made live by the drag and recorded with pushDone.
class UndoThumbPlace final : public QUndoCommand
{
public:
  // The place after the gesture is read from the thumbnail here, so construct the step only once
  // the drag has reached its final place.
  UndoThumbPlace(XSheetThumb *thumb, const ThumbPlace &before, const QString &text)
      : QUndoCommand(text), m_thumb(thumb), m_before(before), m_after(thumb)
  {
  }

  void redo() override
  {
    m_after.restore(m_thumb.getPointer());
    m_thumb->refresh();
  }

  void undo() override
  {
    m_before.restore(m_thumb.getPointer());
    m_thumb->refresh();
  }

private:
  TSmartPointerT<XSheetThumb> m_thumb;
  ThumbPlace m_before;
  ThumbPlace m_after;
};

// Moves a thumbnail sideways with the pointer and down or up by whole frame rows.
class MoveThumbDragTool final : public ThumbDragTool
{
public:
  explicit MoveThumbDragTool(XSheetThumb *thumb) : m_thumb(thumb), m_before(thumb), m_rowHeight(rowHeight()) {}

  void pressAt(const QPointF &point, const ToolMouseEvent &) override
  {
    m_lastPoint = point;
    m_snappedRow = ThumbnailTool::snapToRowGrid(truncatedPoint(point)).y();
  }

  void dragTo(const QPointF &point, const ToolMouseEvent &) override
  {
    const QPoint q = ThumbnailTool::snapToRowGrid(truncatedPoint(point));
    // Only whole rows count, cut towards zero. With rows 40 high and a start at 80, a pointer at
    // 119 gives 39 / 40, so no row; at 121 it snaps to 120 and gives one.
    const int rows = m_rowHeight > 0 ? int((q.y() - m_snappedRow) / double(m_rowHeight)) : 0;
    m_thumb->moveBy(point.x() - m_lastPoint.x(), rows);
    m_lastPoint = point;
    // The reference stays put until a row is crossed, so that many small moves add up to a step
    // instead of each being cut to zero.
    if (rows != 0)
      m_snappedRow = q.y();
  }

  void releaseAt(const QPointF &, const ToolMouseEvent &) override
  {
    // A press and release without a net move leaves no undo step.
    if (m_thumb->getRect().left() == m_before.rect.left() && m_thumb->getFrame() == m_before.frame)
      return;
    m_thumb->updateImage();
    pushDone(new UndoThumbPlace(m_thumb.getPointer(), m_before, QObject::tr("Move Thumbnail")));
  }

private:
  TSmartPointerT<XSheetThumb> m_thumb;
  ThumbPlace m_before;
  int m_rowHeight;
  QPointF m_lastPoint;
  double m_snappedRow = 0;
};

// Resizes a thumbnail by the height the pointer gives it, keeping the edge or the middle its handle names.
class ScaleThumbDragTool final : public ThumbDragTool
{
public:
  ScaleThumbDragTool(XSheetThumb *thumb, int anchor)
      : m_thumb(thumb), m_anchor(XSheetThumbHandle(anchor)), m_before(thumb), m_height(thumb->getHeight())
  {
  }

  void pressAt(const QPointF &point, const ToolMouseEvent &) override { m_pressPoint = point; }

  void dragTo(const QPointF &point, const ToolMouseEvent &) override
  {
    // Measured from the press and the starting height, not from the last event, so rounding does
    // not build up. A height of 120 pressed at y 300 and dragged to 330.7 becomes 150.
    m_thumb->resizeToHeight(m_height + int(point.y() - m_pressPoint.y()), m_anchor);
  }

  void releaseAt(const QPointF &, const ToolMouseEvent &) override
  {
    if (m_thumb->getHeight() == m_height)
      return;
    m_thumb->updateImage();
    pushDone(new UndoThumbPlace(m_thumb.getPointer(), m_before, QObject::tr("Scale Thumbnail")));
  }

private:
  TSmartPointerT<XSheetThumb> m_thumb;
  XSheetThumbHandle m_anchor;
  ThumbPlace m_before;
  int m_height;
  QPointF m_pressPoint;
};
} // namespace

ThumbnailTool::ThumbnailTool(const AppHandles &handles)
    : BasicTool("ThumbnailTool", ToolKind::Item), m_selection(handles.selection, handles.storyBoard, handles.tool)
{
}

ThumbnailTool::~ThumbnailTool() = default;

QPoint ThumbnailTool::snapToRowGrid(const QPoint &point)
{
  const int r = rowHeight();
  if (r <= 0)
    return point;
  // Each coordinate is treated alike, x too. With rows 40 high, 87 is 7 past a line and becomes
  // 80, while 75 is 35 past and stays 75.
  auto snap = [r](int v) { return std::abs(v % r) <= rowSnap ? r * (v / r) : v; };
  return QPoint(snap(point.x()), snap(point.y()));
}

void ThumbnailTool::selectObject(int index)
{
  m_selection.makeCurrent();
  m_selection.selectNone(false);
  Sketch *sketch = getViewer() ? getViewer()->getSketch() : nullptr;
  VectorObject *object = index >= 0 && sketch ? sketch->getObject(index) : nullptr;
  // The type check is what makes the static_cast below valid; an object of another type ends up as
  // no selection.
  if (object && object->getType() == XSheetThumbType) {
    m_thumb = TSmartPointerT<XSheetThumb>(static_cast<XSheetThumb *>(object));
    m_selection.select(index, sketch, true);
    return;
  }
  m_selection.selectNone(true);
  m_thumb = TSmartPointerT<XSheetThumb>();
  m_handle = NoThumbHandle;
}

int ThumbnailTool::getHandleAt(const QPointF &point) const
{
  return m_thumb ? m_thumb->getHandleAt(point) : NoThumbHandle;
}

// Replaces the pointer's x by the one the height calls for. With aspect 2, a press at (100, 50)
// and a pointer at y 150 give x 300. If that passes the page's right edge, x stops there and the
// height is worked out from the remaining width instead.
void ThumbnailTool::applyAspect()
{
  const double aspect = TApp::instance()->getStoryBoardHandle()->getCameraAspectRatio();
  // Written as a negation so that NaN is turned away along with zero and negative ratios.
  if (!(aspect > 0) || !std::isfinite(aspect))
    return;
  m_currentPoint.setX(int((m_currentPoint.y() - m_pressPoint.y()) * aspect + m_pressPoint.x()));
  if (m_currentPoint.x() > XSheetPage::BackgroundWidth) {
    m_currentPoint.setX(XSheetPage::BackgroundWidth);
    m_currentPoint.setY(int((XSheetPage::BackgroundWidth - m_pressPoint.x()) / aspect + m_pressPoint.y()));
  }
}

void ThumbnailTool::pressAt(const QPointF &point, const ToolMouseEvent &event)
{
  TTool::Viewer *viewer = getViewer();
  if (!viewer)
    return;
  if (Sketch *sketch = viewer->getSketch())
    m_selection.setSketch(sketch);
  m_pressPoint = m_currentPoint = snapToRowGrid(truncatedPoint(point));
  const int picked = pick(truncatedPoint(point));
  selectObject(picked);
  // Tested after selectObject has dropped the old selection, so one press on empty page both
  // deselects and starts a box. An object of another type under the pointer prevents it, since
  // picked is then not -1.
  m_creating = m_selection.isEmpty() && picked == -1 && pageArea.contains(m_pressPoint);
  if (m_selection.isEmpty() || !m_thumb)
    return;
  m_handle = getHandleAt(point);
  if (m_handle == ThumbBodyHandle)
    m_dragTool = std::make_unique<MoveThumbDragTool>(m_thumb.getPointer());
  else if (m_handle >= ThumbBottomLeftHandle && m_handle <= ThumbBottomRightHandle)
    m_dragTool = std::make_unique<ScaleThumbDragTool>(m_thumb.getPointer(), m_handle);
  if (!m_dragTool)
    return;
  m_thumb->dragging = true;
  m_dragTool->pressAt(point, event);
}

void ThumbnailTool::dragTo(const QPointF &point, const ToolMouseEvent &event)
{
  TTool::Viewer *viewer = getViewer();
  const QPoint oldCurrent = m_currentPoint;
  m_currentPoint = truncatedPoint(point);
  if (!m_dragTool) {
    applyAspect();
    m_rubberBandShown = m_creating;
    m_selection.selectNone(true);
    if (m_rubberBandShown && viewer) {
      // The old and new bands are repainted together, so that a shrinking band leaves no trace.
      const QRect before = QRect(m_pressPoint, oldCurrent).normalized();
      const QRect after = QRect(m_pressPoint, m_currentPoint).normalized();
      viewer->invalidateRect(
          before.united(after).adjusted(-thumbRepaintMargin, -thumbRepaintMargin, thumbRepaintMargin, thumbRepaintMargin));
    }
    return;
  }
  if (!m_thumb)
    return;
  // Taken before the helper changes the thumbnail, since the place it leaves must be repainted
  // too.
  const QRectF before = m_thumb->boundingRect().adjusted(-thumbRepaintMargin, -thumbRepaintMargin, thumbRepaintMargin, thumbRepaintMargin);
  m_dragTool->dragTo(point, event);
  if (viewer)
    viewer->invalidateRect(before.united(m_thumb->boundingRect()).toAlignedRect());
}

void ThumbnailTool::releaseAt(const QPointF &point, const ToolMouseEvent &event)
{
  m_rubberBandShown = false;
  m_currentPoint = truncatedPoint(point);
  if (m_dragTool) {
    // The member is emptied before the gesture finishes, so the tool is no longer in a drag while
    // the step is recorded.
    std::unique_ptr<ThumbDragTool> gesture = std::move(m_dragTool);
    if (m_thumb) {
      gesture->releaseAt(point, event);
      m_thumb->dragging = false;
    }
    return;
  }
  if (m_currentPoint == m_pressPoint || !m_creating)
    return;
  // Needed again because the current point was just reset to the raw pointer position.
  applyAspect();
  XSheetPage *page = TApp::instance()->getXSheetPageHandle()->getPage();
  TTool::Viewer *viewer = getViewer();
  Sketch *sketch = viewer ? viewer->getSketch() : nullptr;
  // With a press at (100, 100) and aspect 2, releasing at y 110 gives a diagonal of about 22 and
  // no thumbnail; y 120 gives about 45 and makes one. Boxes drawn up or to the left are dropped.
  if (QLineF(m_pressPoint, m_currentPoint).length() <= shortestDiagonal || m_pressPoint.x() > m_currentPoint.x() ||
      m_pressPoint.y() > m_currentPoint.y() || !page || m_currentPoint.x() > page->getWidth() || !sketch)
    return;
  auto *thumb = new XSheetThumb(page);
  thumb->setRect(QRect(m_pressPoint, m_currentPoint));
  // The count before the insertion is the new thumbnail's index, which selectObject uses once the
  // push has inserted it.
  const int index = sketch->getObjectCount();
  thumb->updateImage();
  pushUndo(new UndoCreateThumb(thumb, index, page));
  selectObject(index);
  m_thumb = TSmartPointerT<XSheetThumb>(thumb);
}

void ThumbnailTool::hoverAt(const QPointF &point, const ToolMouseEvent &event)
{
  Q_UNUSED(event);
  // Only the selected thumbnail is tested, so the cursor changes over its handles and not over
  // those of other thumbnails.
  m_handle = getHandleAt(point);
}

void ThumbnailTool::drawOverlay(QPainter *painter)
{
  if (!m_rubberBandShown || m_pressPoint.x() >= m_currentPoint.x())
    return;
  // The same limit as on release: red warns that letting go now makes no thumbnail.
  const bool tooShort = QLineF(m_pressPoint, m_currentPoint).length() <= shortestDiagonal;
  painter->save();
  painter->setPen(QPen(QBrush(tooShort ? Qt::red : Qt::blue), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  painter->setBrush(Qt::NoBrush);
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->drawRect(QRect(m_pressPoint, m_currentPoint));
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->restore();
}

int ThumbnailTool::cursorId() const
{
  switch (m_handle) {
  case ThumbBodyHandle:
    return ToolCursorId::Move;
  case ThumbBottomLeftHandle:
    return ToolCursorId::Scale;
  case ThumbBottomCenterHandle:
    return ToolCursorId::ScaleVertical;
  case ThumbBottomRightHandle:
    return ToolCursorId::RotateScale;
  default:
    return ToolCursorId::Select;
  }
}
