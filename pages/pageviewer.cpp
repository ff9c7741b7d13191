/*
 * Shows the layout through one view matrix and turns mouse, wheel and drop events into changes of
 * that matrix or of the frames. Pointer positions pass through winToWorld(), then the grid when
 * snapping is on, and reach the selection or the drag tool, which lives from press to release. The
 * layout's signals come back as a repaint or a new fit. Zooming, panning, scrolling and setting
 * the matrix end in viewChanged(), which drops the fit and updates the scroll bars, while
 * m_settingScrollBars keeps that update from scrolling the view in turn.
 */
#include "pageviewer.h"

#include "itemview.h"
#include "layoutdialogs.h"
#include "layoutitem.h"
#include "layoutitemdragtool.h"
#include "timagereader.h"
#include "printlayout.h"
#include "printpagepainter.h"
#include "panelselection.h"
#include "printpreview.h"
#include "tapp.h"
#include "textedit.h"
#include "toolcursor.h"
#include "undo.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPageSize>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextDocument>
#include <QUndoCommand>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace
{
// The grey around the paper: room for the frames' handles at its edges when it is fitted or scrolled to.
const int pageMargin = 10;

// Adds a frame dropped from the palette at the end of the layout, so that it paints on top.
class UndoDropItem : public QUndoCommand
{
public:
  // Holds the frame and the layout by smart pointer, so the frame outlives an undo, when the
  // layout no longer has it.
  UndoDropItem(LayoutItem *item, PrintLayout *layout, int index)
      : QUndoCommand(QCoreApplication::translate("PageViewer", "Drop Item")), m_item(item), m_layout(layout),
        m_index(index)
  {
  }

  // Also makes the first insertion: Qt's undo stack calls redo() when a command is pushed, and
  // dropEvent() inserts nothing itself.
  void redo() override
  {
    m_layout->insertItem(m_index, m_item.getPointer());
    m_layout->setModified();
  }
  void undo() override
  {
    // The index still names this frame because later steps have been undone before this one.
    m_layout->removeItem(m_index);
    m_layout->setModified();
  }

private:
  TSmartPointerT<LayoutItem> m_item;
  TSmartPointerT<PrintLayout> m_layout;
  int m_index;
};

// Relies on the order of the item types: each value between the two ends counts as having text, so
// a type added in between does too.
bool hasDocument(int type)
{
  return type >= StoryBoardItemType && type <= DurationItemType;
}

// Opposite handles share a cursor since they pull along the same line. The -1 tells
// mouseMoveEvent() that the pointer is on no handle.
int cursorOfHandle(int handle)
{
  switch (handle) {
  case BottomLeftHandle:
  case TopRightHandle:
    return ToolCursorId::Scale;
  case TopLeftHandle:
  case BottomRightHandle:
    return ToolCursorId::RotateScale;
  case LeftSideHandle:
  case RightSideHandle:
    return ToolCursorId::ScaleHorizontal;
  case TopSideHandle:
  case BottomSideHandle:
    return ToolCursorId::ScaleVertical;
  default:
    return -1;
  }
}
}

PageViewer::PageViewer(QWidget *parent, PrintPreview *window)
    : QAbstractScrollArea(parent), m_window(window), m_layout(new PrintLayout),
      m_selection(std::make_unique<LayoutItemSelection>(*TApp::instance()->getSelectionHandle(), this)),
      m_printer(QPrinter::ScreenResolution), m_captionDocument(new QTextDocument(this)),
      m_textEditor(new TextEdit(nullptr, true)), m_cursorId(ToolCursorId::Select)
{
  m_printer.setFullPage(true);
  // The editor has no parent and floats as a window of its own, which is why editItemText() places
  // it in screen coordinates and the destructor deletes it.
  m_textEditor->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  m_textEditor->hide();
  setStyleSheet(QStringLiteral("border: 0px;"));
  viewport()->setBackgroundRole(QPalette::Dark);
  viewport()->setAutoFillBackground(true);
  // Without tracking, moves would arrive only with a button down, and the cursor could not change
  // over frames and handles.
  setMouseTracking(true);
  viewport()->setMouseTracking(true);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setFocusPolicy(Qt::StrongFocus);
  // Connected before updatePageGeometry(), so that a signal from that first call is heard.
  connect(m_layout.getPointer(), &PrintLayout::layoutModified, this, &PageViewer::onLayoutModified);
  connect(m_layout.getPointer(), &PrintLayout::pageGeometryChanged, this, &PageViewer::onPageGeometryChanged);
  updatePageGeometry();
}

PageViewer::~PageViewer()
{
  // The tool holds plain pointers to the layout and its frames, so it goes first.
  m_dragTool.reset();
  // The application never goes back to having no selection: the panels' selection takes over from the frames'.
  if (m_selection->isCurrent())
    TApp::instance()->getPanelSelection()->makeCurrent();
  delete m_textEditor;
}

void PageViewer::onLayoutModified()
{
  viewport()->update();
}

void PageViewer::onPageGeometryChanged()
{
  // The fit comes before the scroll bars, whose ranges are worked out from the matrix it sets.
  if (m_fitsPage)
    applyFit();
  updateScrollBars();
  viewport()->update();
}

// The flag stays set even if the view is still too small to fit anything; the next resize then
// makes the fit.
void PageViewer::fitPage()
{
  m_fitsPage = true;
  applyFit();
  updateScrollBars();
}

// Sets the matrix directly and not through viewChanged(), which would switch the fit off again.
void PageViewer::applyFit()
{
  const QSizeF paper = m_layout->getPaperSize();
  const QSize view = viewport()->size();
  const QSizeF room(view.width() - 2 * pageMargin, view.height() - 2 * pageMargin);
  if (paper.isEmpty() || room.isEmpty())
    return;
  // A paper of 800 x 1000 in a view of 420 x 520 leaves room for 400 x 500: the zoom is 0.5, if
  // the range allows it, and the paper starts at (10, 10).
  const double zoom = std::clamp(std::min(room.width() / paper.width(), room.height() / paper.height()),
                                 double(minimumZoom), double(maximumZoom));
  m_viewMatrix = QTransform(zoom, 0, 0, zoom, (view.width() - paper.width() * zoom) / 2,
                            (view.height() - paper.height() * zoom) / 2);
  viewport()->update();
}

// Call it after the matrix has its new value, because the scroll bars are computed from it.
void PageViewer::viewChanged()
{
  m_fitsPage = false;
  updateScrollBars();
  viewport()->update();
}

void PageViewer::updateScrollBars()
{
  if (m_settingScrollBars)
    return;
  // Setting a range or value makes Qt call scrollContentsBy() at once; the flag makes that call,
  // and a nested call of this method, return without effect. It is restored on leaving.
  const QScopedValueRollback<bool> setting(m_settingScrollBars, true);
  const QRect view = viewport()->rect();
  const QRect paper = m_viewMatrix.mapRect(QRectF(QPointF(0, 0), m_layout->getPaperSize()))
                          .toAlignedRect()
                          .marginsAdded(QMargins(pageMargin, pageMargin, pageMargin, pageMargin));
  // With a view from 0 to 400 and the paper with its margin from -110 to 690, the extent is 800
  // long, the range 0 to 400 and the value 110. Paper wholly inside the view gives the range 0 to
  // 0.
  const QRect extent = view.united(paper);
  const auto set = [](QScrollBar *bar, int length, int viewLength, int value) {
    bar->setRange(0, length - viewLength);
    bar->setPageStep(viewLength);
    bar->setSingleStep(20);
    bar->setValue(value);
  };
  set(horizontalScrollBar(), extent.width(), view.width(), view.left() - extent.left());
  set(verticalScrollBar(), extent.height(), view.height(), view.top() - extent.top());
}

void PageViewer::resizeEvent(QResizeEvent *event)
{
  QAbstractScrollArea::resizeEvent(event);
  // A view that is not fitted keeps its matrix, so the paper stays where it was and only the
  // ranges change.
  if (m_fitsPage)
    applyFit();
  updateScrollBars();
}

void PageViewer::scrollContentsBy(int dx, int dy)
{
  if (m_settingScrollBars)
    return;
  // Qt passes the shift of the contents, so a bar moved on by 30 gives -30. Multiplying on the
  // right applies it in viewport pixels, whatever the zoom.
  m_viewMatrix = m_viewMatrix * QTransform::fromTranslate(dx, dy);
  viewChanged();
}

void PageViewer::setSnapToGrid(bool on)
{
  m_snapToGridOn = on;
  viewport()->update();
}

void PageViewer::setGridStep(int step)
{
  // A step below one unit would draw and snap to nothing.
  m_gridStep = std::max(1, step);
  viewport()->update();
}

void PageViewer::updatePageGeometry()
{
  const QRectF paper = m_printer.paperRect(QPrinter::DevicePixel);
  const QRectF page = m_printer.pageRect(QPrinter::DevicePixel);
  // The factors turn printer pixels into screen pixels: a paper 2400 wide at 300 dots per inch
  // becomes 2400 * 96 / 300 = 768 units on a 96 dpi screen. A new printer resolution therefore
  // leaves the page's size in units about the same.
  const double kx = double(logicalDpiX()) / m_printer.logicalDpiX();
  const double ky = double(logicalDpiY()) / m_printer.logicalDpiY();
  m_layout->setPageGeometry(QSizeF(page.width() * kx, page.height() * ky), QSizeF(paper.width() * kx, paper.height() * ky),
                            QPointF(page.left() * kx, page.top() * ky));
}

// Needs an invertible matrix, which is why setViewMatrix() refuses others and zoomAt() refuses
// factors of zero or less.
QPoint PageViewer::winToWorld(const QPoint &point) const
{
  return m_viewMatrix.inverted().map(QPointF(point)).toPoint();
}

void PageViewer::snapToGrid(QPoint &point, bool force) const
{
  const auto snap = [this, force](int value) {
    // With a step of 50, 108 goes to 100, while 111 and 145 stay as they are; forced, all three go
    // to 100.
    const int line = value / m_gridStep * m_gridStep;
    return force || std::abs(line - value) <= 10 ? line : value;
  };
  point = QPoint(snap(point.x()), snap(point.y()));
}

int PageViewer::snapLength(int length) const
{
  // With a step of 50, 130 becomes 100 and 30 becomes 50, so a frame never shrinks to nothing.
  const int snapped = length / m_gridStep * m_gridStep;
  return snapped == 0 ? m_gridStep : snapped;
}

// The size is snapped first, since it moves the corner while the centre stays. A frame 170 wide
// centred at 100, with a step of 50, becomes 150 wide with its left edge at 25, and then moves to
// 0.
void PageViewer::snapItemToGrid(LayoutItem *item) const
{
  item->setWidth(snapLength(qRound(item->getWidth())));
  item->setHeight(snapLength(qRound(item->getHeight())));
  const QPoint corner =
      QPointF(item->center.x() - item->getWidth() / 2, item->center.y() - item->getHeight() / 2).toPoint();
  QPoint snapped = corner;
  snapToGrid(snapped, true);
  item->moveBy(QPointF(snapped - corner));
}

int PageViewer::pickItem(const QPoint &point) const
{
  // Runs from the end because drawPage() paints in index order, so the last match is the one seen
  // on top. The hover and double-click handlers pass a -1 on to getItem() and test for null.
  for (int i = m_layout->getItemCount() - 1; i >= 0; --i) {
    if (m_layout->getItem(i)->boundingRect().contains(point))
      return i;
  }
  return -1;
}

void PageViewer::zoomAt(const QPoint &center, double factor)
{
  // A factor of 1 returns before viewChanged(), so a move that zooms nothing does not drop the
  // fit.
  if (factor == 1 || factor <= 0)
    return;
  const double zoom = factor * m_viewMatrix.m11();
  if (zoom < minimumZoom || zoom > maximumZoom)
    return;
  // Moves the centre to the origin, scales and moves it back, so the page point under it stays
  // put: with centre 100 and factor 2, viewport position 150 goes to 200 and 100 stays.
  m_viewMatrix = m_viewMatrix * QTransform::fromTranslate(-center.x(), -center.y()) *
                 QTransform::fromScale(factor, factor) * QTransform::fromTranslate(center.x(), center.y());
  viewChanged();
}

void PageViewer::panBy(const QPoint &offset)
{
  // A zero offset must not reach viewChanged(), which would end the fit although nothing moved.
  if (offset.isNull())
    return;
  m_viewMatrix = m_viewMatrix * QTransform::fromTranslate(offset.x(), offset.y());
  viewChanged();
}

void PageViewer::setViewMatrix(const QTransform &matrix)
{
  // Tested apart from the inverse, as a determinant that is not a number need not count as zero.
  const bool finite = std::isfinite(matrix.m11()) && std::isfinite(matrix.m12()) && std::isfinite(matrix.m21()) &&
                      std::isfinite(matrix.m22()) && std::isfinite(matrix.dx()) && std::isfinite(matrix.dy());
  if (!finite || !matrix.isInvertible())
    return;
  m_viewMatrix = matrix;
  viewChanged();
}

LayoutPrinterSettings PageViewer::getPrinterSettings() const
{
  LayoutPrinterSettings settings;
  settings.orientation = m_printer.pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0;
  settings.resolution = m_printer.resolution();
  // The number is Qt's own page size id, which setPrinterSettings() turns back into a QPageSize.
  settings.pageSize = int(m_printer.pageLayout().pageSize().id());
  return settings;
}

void PageViewer::setPrinterSettings(const LayoutPrinterSettings &settings)
{
  // Each value is checked by itself, so a bad one does not keep the others from being taken.
  if (settings.orientation == 0 || settings.orientation == 1)
    m_printer.setPageOrientation(settings.orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
  if (settings.resolution >= 1 && settings.resolution <= 9600)
    m_printer.setResolution(settings.resolution);
  // Custom is left out because the id alone carries no dimensions.
  if (settings.pageSize >= 0 && settings.pageSize < int(QPageSize::LastPageSize) &&
      settings.pageSize != int(QPageSize::Custom))
    m_printer.setPageSize(QPageSize(QPageSize::PageSizeId(settings.pageSize)));
  updatePageGeometry();
}

// Works in page units; the caller's painter already carries the scale and shift. The order
// matters: the frames cover the grid and the printable area's outline, and the handles come last,
// so no frame hides them.
void PageViewer::drawPage(QPainter *painter, bool editing, bool grid, bool border)
{
  const QSizeF paperSize = m_layout->getPaperSize();
  painter->setPen(border ? QPen(Qt::black) : QPen(Qt::NoPen));
  painter->setBrush(Qt::white);
  painter->drawRect(QRectF(0, 0, paperSize.width(), paperSize.height()));

  if (grid && m_snapToGridOn) {
    painter->setPen(QColor(200, 200, 200));
    const int width = int(paperSize.width());
    const int height = int(paperSize.height());
    // Ends only because the step is at least 1, which setGridStep() ensures.
    for (int x = 0; x < width; x += m_gridStep)
      painter->drawLine(x, 0, x, height + 1);
    for (int y = 0; y < height; y += m_gridStep)
      painter->drawLine(0, y, width + 1, y);
  }

  if (editing) {
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QColor(0, 128, 255));
    painter->drawRect(QRectF(m_layout->getPageTopLeft(), m_layout->getPageSize()));
  }

  for (int i = 0; i < m_layout->getItemCount(); ++i)
    m_layout->getItem(i)->paint(painter);

  if (editing) {
    for (int index : m_selection->getIndices()) {
      if (LayoutItem *item = m_layout->getItem(index))
        item->drawSelection(painter);
    }
  }
}

// The leading :: picks the free function of the same name; without it the lookup would find this
// member. The caption document is shared by all printed pages.
void PageViewer::drawPrintPage(QPainter *painter, int n, double s)
{
  ::drawPrintPage(painter, m_layout.getPointer(), m_captionDocument, n, s);
}

void PageViewer::paintEvent(QPaintEvent *)
{
  QPainter painter(viewport());
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.setWorldTransform(m_viewMatrix);
  painter.save();
  drawPage(&painter, true, true, true);
  painter.restore();
}

void PageViewer::setCursorId(int id)
{
  // Called on each hover move, so an unchanged cursor returns early.
  if (id == m_cursorId)
    return;
  m_cursorId = id;
  ToolCursor::setCursor(viewport(), id);
}

void PageViewer::hideTextEditor()
{
  if (m_textEditor->isVisible())
    m_textEditor->hide();
}

bool PageViewer::event(QEvent *event)
{
  if (m_window) {
    // ShortcutOverride arrives before the key press, so the window hears the key even when a
    // shortcut then takes it; one key can thus be reported twice. Repeats from a held key are left
    // out, and each event still goes on to the base class.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
        !static_cast<QKeyEvent *>(event)->isAutoRepeat()) {
      m_window->onToolKeyPressed();
    } else if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent *>(event)->isAutoRepeat()) {
      const QWidget *focus = QApplication::focusWidget();
      if (!focus || qobject_cast<const PageViewer *>(focus))
        m_window->onToolKeyReleased();
    }
  }
  return QAbstractScrollArea::event(event);
}

// In zoom and hand mode a left press only records where it happened, and mouseMoveEvent() does the
// rest. In edit mode a handle of a frame is tried first, then a frame to select and move. Hits are
// tested with the unsnapped point; only the tools get the snapped one.
void PageViewer::mousePressEvent(QMouseEvent *event)
{
  const QPoint position = event->position().toPoint();
  m_lastMousePos = position;
  if (event->button() == Qt::MiddleButton) {
    m_middlePanning = true;
    return;
  }
  if (event->button() != Qt::LeftButton)
    return;
  m_middlePanning = false;
  m_leftButtonDown = true;
  m_pressPos = position;
  const QPoint point = winToWorld(position);
  QPoint snapped = point;
  if (m_snapToGridOn)
    snapToGrid(snapped, false);
  if (m_viewMode != LayoutEditMode)
    return;

  PrintLayout *layout = m_layout.getPointer();
  if (!m_selection->isEmpty()) {
    int index = pickItem(point);
    // With no frame under the pointer the first selected one is still tried, as its handles may
    // reach beyond its bounding rectangle.
    if (index < 0)
      index = m_selection->getFirstIndex();
    if (LayoutItem *item = layout->getItem(index)) {
      const int handle = item->hitTest(point);
      if (handle != NoHandle) {
        // Scaling works on one frame, so the rest of the selection is dropped.
        m_selection->selectNone(false);
        m_selection->select(index, layout, true);
        m_dragTool = std::make_unique<ScaleItemTool>(layout, item, handle);
        m_dragTool->pressAt(snapped);
        return;
      }
    }
  }

  const int index = pickItem(point);
  if (index < 0) {
    m_selection->selectNone(true);
    viewport()->update();
    return;
  }
  // Control toggles the frame. Without it, a press on a frame already selected leaves the
  // selection alone, so the whole group can be dragged.
  if (event->modifiers() & Qt::ControlModifier) {
    m_selection->select(index, layout, !m_selection->isSelected(index));
  } else if (!m_selection->isSelected(index)) {
    m_selection->selectNone(false);
    m_selection->select(index, layout, true);
  }
  m_selection->makeCurrent();
  m_dragTool = std::make_unique<MoveItemTool>(layout, m_selection->getSelectedItems(false));
  // Forced here because mouseMoveEvent() forces the points of a move too: with a step of 50, a
  // press at 130 and a pointer at 210 become 100 and 200, a whole number of steps apart.
  if (m_snapToGridOn)
    snapToGrid(snapped, true);
  m_dragTool->pressAt(snapped);
  viewport()->update();
}

void PageViewer::mouseMoveEvent(QMouseEvent *event)
{
  const QPoint position = event->position().toPoint();
  if (m_middlePanning) {
    // The open editor is placed only once, so a page moving beneath it would leave it off its
    // frame; panning and zooming by wheel wait for the same reason.
    if (!m_textEditor->isVisible())
      panBy(position - m_lastMousePos);
    m_lastMousePos = position;
    return;
  }
  if (m_leftButtonDown) {
    QPoint point = winToWorld(position);
    if (m_snapToGridOn)
      snapToGrid(point, m_dragTool && m_dragTool->alwaysSnaps());
    if (m_viewMode == LayoutZoomMode)
      zoomAt(m_pressPos, std::exp(-(position.y() - m_lastMousePos.y()) * 0.01));
    else if (m_viewMode == LayoutHandMode)
      panBy(position - m_lastMousePos);
    // Updated after the zoom and the pan, both of which take their step from the previous
    // position.
    m_lastMousePos = position;
    if (m_dragTool) {
      if (!m_textEditor->isVisible()) {
        m_dragTool->dragTo(point);
        viewport()->update();
      }
    }
    return;
  }
  if (m_viewMode != LayoutEditMode)
    return;

  const QPoint point = winToWorld(position);
  const int index = pickItem(point);
  const LayoutItem *item = m_layout->getItem(index);
  if (!item) {
    setCursorId(ToolCursorId::Select);
    return;
  }
  const int handleCursor = cursorOfHandle(item->hitTest(point));
  if (handleCursor >= 0)
    setCursorId(handleCursor);
  else
    setCursorId(m_selection->isSelected(index) ? ToolCursorId::Move : ToolCursorId::Select);
}

void PageViewer::mouseReleaseEvent(QMouseEvent *event)
{
  m_middlePanning = false;
  m_leftButtonDown = false;
  if (!m_dragTool)
    return;
  QPoint point = winToWorld(event->position().toPoint());
  if (m_snapToGridOn)
    snapToGrid(point, false);
  // The tool goes before its step is recorded, so that nothing it holds outlives the drag.
  const std::unique_ptr<LayoutItemDragTool> tool = std::move(m_dragTool);
  tool->releaseAt(point);
  viewport()->update();
}

// Qt delivers the second press of a double click here instead of to mousePressEvent(), so no drag
// starts.
void PageViewer::mouseDoubleClickEvent(QMouseEvent *event)
{
  LayoutItem *item = m_layout->getItem(pickItem(winToWorld(event->position().toPoint())));
  if (!item)
    return;
  if (item->type == ImageItemType)
    loadItemPicture(item);
  else if (hasDocument(item->type))
    editItemText(item);
}

void PageViewer::loadItemPicture(LayoutItem *item)
{
  auto *image = dynamic_cast<ImageItem *>(item);
  if (!image)
    return;
  const QString path =
      LayoutDialogs::getFileName(this, false, tr("Import Image"), QDir::currentPath(),
                                 tr("Images (*.png *.jpg *.bmp *.gif *.tif *.tiff)"));
  // A cancelled dialog or a picture that cannot be read leaves the frame as it was.
  if (path.isEmpty())
    return;
  const QImage picture = TImageReader::load(path);
  if (!picture.isNull())
    image->setPixmap(picture);
}

void PageViewer::editItemText(LayoutItem *item)
{
  // An editor that is already the active window is not moved to another frame.
  if (!item || !item->getTextDocument() || m_textEditor->isActiveWindow())
    return;
  const QRectF rect = item->boundingRect();
  m_textEditor->move(mapToGlobal(m_viewMatrix.map(rect.topLeft()).toPoint()));
  m_textEditor->resize(m_viewMatrix.mapRect(rect).size().toSize());
  const double zoom = m_viewMatrix.m11();
  // The horizontal scale of the view serves both directions, so the text is edited at the size it
  // has on the page.
  m_textEditor->setTransform(QTransform(zoom, 0, 0, zoom, 0, 0));
  m_textEditor->setLayoutItem(item);
  m_textEditor->setFocus(Qt::ActiveWindowFocusReason);
  m_textEditor->selectAllText(true);
  m_textEditor->show();
  m_textEditor->activateWindow();
}

void PageViewer::wheelEvent(QWheelEvent *event)
{
  // A wheel notch of 120 zooms by exp(0.12), about 1.13, about the pointer; a notch back undoes
  // it.
  if (!m_textEditor->isVisible())
    zoomAt(event->position().toPoint(), std::exp(event->angleDelta().y() * 0.001));
  event->accept();
}

// Going back to the page by clicking or by key closes the in-place editor.
void PageViewer::focusInEvent(QFocusEvent *event)
{
  QAbstractScrollArea::focusInEvent(event);
  hideTextEditor();
}

void PageViewer::hideEvent(QHideEvent *event)
{
  // The editor is a separate window and would stay on screen without this.
  QAbstractScrollArea::hideEvent(event);
  hideTextEditor();
}

void PageViewer::dragEnterEvent(QDragEnterEvent *event)
{
  if (event->mimeData()->hasFormat(ItemView::mimeType()))
    event->acceptProposedAction();
  else
    event->ignore();
}

// Refusing during the drag shows the user beforehand that the drop will not be taken; dropEvent()
// tests the same condition again.
void PageViewer::dragMoveEvent(QDragMoveEvent *event)
{
  const QString code = ItemView::itemCodeOf(event->mimeData());
  if (code == QLatin1String("PG") && m_layout->hasPageItem())
    event->ignore();
  else
    event->acceptProposedAction();
}

void PageViewer::dropEvent(QDropEvent *event)
{
  if (!event->mimeData()->hasFormat(ItemView::mimeType()))
    return;
  QPoint point = winToWorld(event->position().toPoint());
  if (m_snapToGridOn)
    snapToGrid(point, true);
  const QString code = ItemView::itemCodeOf(event->mimeData());
  event->acceptProposedAction();
  if (m_window)
    m_window->clearPaletteSelection();
  // A layout holds one page number at most.
  if (code == QLatin1String("PG") && m_layout->hasPageItem())
    return;
  LayoutItem *item = makeLayoutItem(code);
  // A code that makes no frame ends here, before anything is recorded.
  if (!item)
    return;
  // Set before snapping, since snapItemToGrid() works the corner out from the centre.
  item->center = point;
  if (m_snapToGridOn)
    snapItemToGrid(item);
  // The item count as index means the end of the layout; from here the command's smart pointer
  // holds the new frame.
  pushUndo(new UndoDropItem(item, m_layout.getPointer(), m_layout->getItemCount()));
}
