/*
 * Shows one exposure sheet in a scroll area and passes mouse, pen and keyboard input to the
 * current tool. Three coordinate systems are in play: m_sketchOffset leads from the page drawing
 * to the sheet and m_view from the sheet to the widget, so input takes the inverse way. Pages
 * arrive through setPage(), which fills the fields the painting functions read. Raster strokes go
 * through a single Stroke session that writes into the layer's cached image and repaints the part
 * it touched. Pictures dropped on the sheet are handed to the selection tool as a floating paste.
 */
#include "xsheetviewer.h"

#include "layer.h"
#include "msgbox.h"
#include "scene.h"
#include "selectionhandle.h"
#include "selectiontool.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "textedit.h"
#include "texttool.h"
#include "tfilepath.h"
#include "timagecache.h"
#include "toolcursor.h"
#include "toolhandle.h"
#include "tpsdparser.h"
#include "tsmartobject.h"
#include "vectorobject.h"
#include "vectorobjectselection.h"
#include "wholefile.h"
#include "xsheetpage.h"
#include "xsheetviewerinfo.h"
#include "xsheetwindow.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <QPolygonF>
#include <QTabletEvent>
#include <QUrl>

#include <cmath>

namespace
{
// The picture files a drop takes, by their exact suffix.
bool isDroppablePicture(const QString &path)
{
  static const QStringList suffixes = {QStringLiteral("gif"), QStringLiteral("png"), QStringLiteral("bmp"),
                                       QStringLiteral("tiff"), QStringLiteral("tif"), QStringLiteral("jpg"),
                                       QStringLiteral("psd")};
  // suffix() gives the part after the last dot, and the comparison respects case: "png" is taken,
  // "PNG" isn't.
  return suffixes.contains(QFileInfo(path).suffix());
}

QString firstDroppedFile(const QMimeData *data)
{
  if (!data || !data->hasUrls() || data->urls().isEmpty())
    return QString();
  // Just the first of several files counts. For an address that isn't a local file toLocalFile()
  // gives an empty string, which the callers test for.
  return data->urls().first().toLocalFile();
}

constexpr double minimumZoom = 0.2;
constexpr double maximumZoom = 2.5;
} // namespace

// The viewer's side of one raster stroke on the page drawing. Its dirty rectangle is kept in view-mapped units,
// as the brush tools map the sheet's strokes back through the view matrix.
class XSheetViewer::Stroke final : public TTool::StrokeSession
{
public:
  // Enters itself as the viewer's running session. The viewer's pointer doesn't own it; the
  // session belongs to whoever called beginStroke(). The layer is held by smart pointer for the
  // length of the stroke.
  Stroke(XSheetViewer *viewer, Layer *layer) : m_viewer(viewer), m_layer(layer)
  {
    viewer->m_session = this;
    viewer->m_stroke.begin(layer->getImageSize());
  }

  // Ends the viewer's stroke buffer and frees the slot for the next beginStroke(). A detached
  // session leaves the viewer alone, as it may be gone.
  ~Stroke() override
  {
    if (!m_viewer)
      return;
    m_viewer->m_stroke.end(sketchToLayer());
    m_viewer->m_session = nullptr;
  }

  Layer *layer() const override { return m_layer.getPointer(); }

  QImage *buffer() override
  {
    if (!m_viewer)
      return nullptr;
    const QSize size = m_layer->getImageSize();
    // If the layer's image has changed size since the last call, the buffer is reset to match it.
    if (m_viewer->m_stroke.image().size() != size)
      m_viewer->m_stroke.reset(size);
    return &m_viewer->m_stroke.image();
  }

  // Lets the stroke buffer keep the old pixels under the rectangle, which is converted from sketch
  // to layer coordinates. The rectangle itself is remembered for the repaint in the next
  // composite().
  void aboutToPaint(const QRect &sketchRect) override
  {
    if (!m_viewer)
      return;
    const QImage pixels = m_layer->getImage();
    m_viewer->m_stroke.keep(pixels, StrokeBuffer::layerRect(sketchRect, sketchToLayer(), pixels));
    m_paintRect = sketchRect;
  }

  void composite(const QRect &sketchRect, double opacity, bool erase) override
  {
    if (!m_viewer || sketchRect.isNull())
      return;
    Layer *layer = m_layer.getPointer();
    const QTransform toLayer = sketchToLayer();
    layer->getImage();
    QRect repaint;
    // The cached image of the layer is changed in place, under its cache id.
    TImageCache::instance()->modify(layer->cacheId, [&](QImage &image) {
      repaint = m_viewer->m_stroke.composite(image, toLayer, sketchRect, opacity, erase, layer->isBackground);
    });
    // The area announced by aboutToPaint() is repainted too, and then forgotten so that it counts
    // for one call.
    repaint |= m_paintRect;
    m_paintRect = QRect();
    // Sketch to sheet to widget; the extra pixel on each side covers rounding and smoothed edges.
    if (!repaint.isEmpty())
      m_viewer->viewport()->update(
          (m_viewer->m_sketchOffset * m_viewer->m_view).mapRect(QRectF(repaint)).toAlignedRect().adjusted(-1, -1, 1, 1));
  }

  QRect dirtyRect() const override
  {
    if (!m_viewer || m_viewer->m_stroke.dirtyRect().isNull())
      return QRect();
    return m_viewer->m_view.mapRect(QRectF(m_viewer->m_stroke.dirtyRect())).toAlignedRect();
  }

  QImage pixelsBefore(const QRect &layerRect) override
  {
    // The current image is passed along with the rectangle, so that the buffer can work out how
    // the area looked before the stroke. After detach() the result is a null image.
    return m_viewer ? m_viewer->m_stroke.before(m_layer->getImage(), layerRect) : QImage();
  }

  // Called by the viewer's destructor. From then on the methods that need the viewer return early
  // or give empty results, while layer() still works.
  void detach() { m_viewer = nullptr; }

private:
  // Computed anew on each call, so a changed layer matrix is taken into account.
  QTransform sketchToLayer() const { return m_layer->getCurrentMatrix().inverted(); }

  XSheetViewer *m_viewer;
  TSmartPointerT<Layer> m_layer;
  QRect m_paintRect;
};

XSheetViewer::XSheetViewer(XSheetWindow *window)
    : QAbstractScrollArea(window), m_window(window), m_toolHandle(TApp::instance()->getToolHandle())
{
  m_sheetPen = QPen(Qt::black, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
  m_gridPen = QPen(QColor(200, 200, 200), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
  setStyleSheet(QStringLiteral("border: 0px;"));
  viewport()->setBackgroundRole(QPalette::Dark);
  // Tracking delivers moves without a pressed button, which mouseMoveEvent() needs for hovering
  // and for the tool's cursor.
  setMouseTracking(true);
  viewport()->setMouseTracking(true);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setFocusPolicy(Qt::StrongFocus);
  // The scroll bars stay hidden because scrolling is done by moving m_view in panBy().
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Paired with detach() in the destructor.
  XSheetViewerInfo::attach(FramesPerPage);
  updateSheetGeometry();
}

XSheetViewer::~XSheetViewer()
{
  if (m_session) {
    // Finishing the stroke may destroy the session, whose destructor then clears m_session. If it
    // is still there afterwards, it has to be detached so that it can't reach the deleted viewer.
    if (TTool *tool = m_toolHandle->getCurrentTool())
      tool->finishPendingStroke();
    if (m_session)
      m_session->detach();
  }
  XSheetViewerInfo::detach();
}

void XSheetViewer::updateSheetGeometry()
{
  m_columnBase = int(PrintableWidth * 0.35);
  // Cut to a whole number, so the rows together are at most as high as the space below the header.
  // Painting divides by this height, so it must not be 0.
  m_rowHeight = int((PrintableHeight - HeaderHeight) / FramesPerPage);
  // The origin of the page drawing is the top left corner of the first frame row, one row above
  // HeaderHeight + Margin.
  m_sketchOffset = QTransform::fromTranslate(Margin, int(HeaderHeight + Margin - m_rowHeight));
  XSheetViewerInfo::setRowHeight(m_rowHeight);
  viewport()->update();
}

// Works out what the sheet's header and rows show. Page numbers start at 1, while m_firstFrame
// counts the frames on earlier sheets and m_endFrame is exclusive.
void XSheetViewer::setPageState(const XSheetPage *page)
{
  const Halvern::Scene *scene = page->getScene();
  const int duration = scene ? scene->getDuration() : 0;
  m_pageNumber = page->getPageNumber();
  // Rounded up: 150 frames at 72 per sheet give (150 + 71) / 72 = 3 pages, and the third one runs
  // from 144 to 150. A scene without frames gives 0.
  m_pageCount = (duration + FramesPerPage - 1) / FramesPerPage;
  const StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  if (storyBoard) {
    m_sceneText = QString::number(storyBoard->getSceneIndex(scene) + 1);
    m_episodeText = storyBoard->getEpisodeCode();
  }
  m_sceneStart = storyBoard && scene ? storyBoard->getSceneStartFrame(scene) : 0;
  m_firstFrame = (m_pageNumber - 1) * FramesPerPage;
  m_endFrame = std::min(m_firstFrame + FramesPerPage, duration);
}

void XSheetViewer::setPage(XSheetPage *page)
{
  // Showing the same page again stops here, so the page state isn't worked out anew.
  if (page == m_page)
    return;
  m_page = page;
  if (!page)
    return;
  setPageState(page);
  setSketch(page->getSketch());
  viewport()->update();
}

// Unlike setPage() with null, this also lets go of the sketch and repaints.
void XSheetViewer::clearPage()
{
  m_page = nullptr;
  setSketch(nullptr);
  viewport()->update();
}

void XSheetViewer::setSketch(Sketch *sketch)
{
  if (sketch == m_sketch)
    return;
  // Without this the earlier sketch would go on triggering repaints of this viewer.
  if (m_sketch)
    disconnect(m_sketch, nullptr, this, nullptr);
  m_sketch = sketch;
  if (!sketch)
    return;
  connect(sketch, &Sketch::sketchModified, this, &XSheetViewer::onSketchModified);
  if (isVisible())
    viewport()->update();
}

void XSheetViewer::onSketchModified()
{
  // During a stroke the session repaints the changed part itself, so a repaint of the whole layer
  // is left out.
  if (isVisible() && !m_session)
    invalidate();
}

QPointF XSheetViewer::mapToSketch(const QPoint &point) const
{
  // The inverse of what is painted: first out of the view, then off the sheet offset. The order
  // matters, because the offset is measured in sheet units, not in widget pixels.
  return m_sketchOffset.inverted().map(m_view.inverted().map(QPointF(point)));
}

QPoint XSheetViewer::mapFromSketch(const QPointF &point) const
{
  return m_view.map(m_sketchOffset.map(point)).toPoint();
}

void XSheetViewer::invalidate()
{
  Layer *layer = m_sketch ? m_sketch->getCurrentLayer() : nullptr;
  // Without a layer there is no image size to limit the repaint, so the whole viewport is updated.
  if (!layer) {
    viewport()->update();
    return;
  }
  const QSize size = layer->getImageSize();
  invalidateRect(QRect(0, 0, size.width() - 1, size.height() - 1));
}

void XSheetViewer::invalidateRegion(const QRegion &region)
{
  const QTransform toWidget = m_sketchOffset * m_view;
  QRegion mapped;
  // Each rectangle is mapped for itself, which keeps the update smaller than one bounding box
  // would be.
  for (const QRect &rect : region)
    mapped += toWidget.mapRect(QRectF(rect)).toAlignedRect().adjusted(-1, -1, 1, 1);
  viewport()->update(mapped);
}

void XSheetViewer::invalidateRect(const QRect &rect)
{
  viewport()->update((m_sketchOffset * m_view).mapRect(QRectF(rect)).toAlignedRect().adjusted(-1, -1, 1, 1));
}

int XSheetViewer::pickObject(const QPoint &point)
{
  if (!m_sketch)
    return -1;
  // Backwards, because paintObjects() draws higher indices later and so on top. The point is
  // compared with the outline as it is, so it must already be in the outline's coordinates.
  for (int i = m_sketch->getObjectCount() - 1; i >= 0; --i) {
    const VectorObject *object = m_sketch->getObject(i);
    if (object && object->outline().containsPoint(QPointF(point), Qt::OddEvenFill))
      return i;
  }
  return -1;
}

std::unique_ptr<TTool::StrokeSession> XSheetViewer::beginStroke()
{
  // One stroke at a time: while a session is alive, a second request gets null. Callers have to
  // expect that, and also a sheet without a current layer.
  if (!m_sketch || m_session)
    return nullptr;
  Layer *layer = m_sketch->getCurrentLayer();
  if (!layer)
    return nullptr;
  return std::make_unique<Stroke>(this, layer);
}

void XSheetViewer::zoomAt(const QPoint &centre, double factor)
{
  if (factor == 1.0 || factor <= 0.0)
    return;
  const double zoom = factor * m_view.m11();
  // A step beyond the limits is dropped, not shortened: at zoom 2.0 a factor of 1.5 would give
  // 3.0, so the view stays as it is.
  if (zoom < minimumZoom || zoom > maximumZoom)
    return;
  // Moves the centre to the origin, scales and moves back, so the sheet point under the cursor
  // stays put. With centre 100 and factor 2, what was at 110 lands at 120.
  m_view = m_view * QTransform::fromTranslate(-centre.x(), -centre.y()) * QTransform::fromScale(factor, factor) *
           QTransform::fromTranslate(centre.x(), centre.y());
  if (TTool *tool = currentTool())
    if (tool->toolKind() == ToolKind::RasterBrush || tool->toolKind() == ToolKind::Edit)
      tool->refreshCursor();
  viewport()->update();
}

void XSheetViewer::panBy(const QPoint &delta)
{
  if (delta.isNull())
    return;
  // translate() acts before the existing matrix, so delta is in sheet units: at zoom 2 a delta of
  // 10 moves the picture by 20 pixels.
  m_view.translate(delta.x(), delta.y());
  viewport()->update();
}

TTool *XSheetViewer::currentTool() const
{
  return m_toolHandle->getCurrentTool();
}

bool XSheetViewer::textEditorShown() const
{
  // The cast also gives null when there is no current tool.
  const auto *text = dynamic_cast<TextTool *>(currentTool());
  return text && text->getEditor() && text->getEditor()->isVisible();
}

void XSheetViewer::showToolCursor(TTool *tool)
{
  const int kind = tool->toolKind();
  if (kind == ToolKind::RasterBrush || kind == ToolKind::Edit)
    tool->refreshCursor();
  else
    ToolCursor::setCursor(this, tool->cursorId());
}

int XSheetViewer::getSelectedObjectIndex() const
{
  const auto *selection =
      dynamic_cast<const VectorObjectSelection *>(TApp::instance()->getSelectionHandle()->getSelection());
  // A selection in another sketch doesn't count, otherwise its index would put handles on an
  // unrelated object here.
  if (!selection || !m_sketch || selection->getSketch() != m_sketch)
    return -1;
  return selection->getFirstIndex();
}

bool XSheetViewer::event(QEvent *event)
{
  const QEvent::Type type = event->type();
  // A key can switch the tool for as long as it is held: the tool is stored on press and brought
  // back on release. Auto-repeat is ignored, or holding the key would store the switched tool as
  // well.
  if ((type == QEvent::KeyPress || type == QEvent::ShortcutOverride) &&
      !static_cast<QKeyEvent *>(event)->isAutoRepeat())
    m_toolHandle->storeTool();
  else if (type == QEvent::KeyRelease && !static_cast<QKeyEvent *>(event)->isAutoRepeat()) {
    const QWidget *focus = QApplication::focusWidget();
    // If another widget has the focus, such as a text field, releasing a key there leaves the tool
    // alone.
    if (!focus || focus == this)
      m_toolHandle->restoreTool();
  }
  return QAbstractScrollArea::event(event);
}

void XSheetViewer::mousePressEvent(QMouseEvent *event)
{
  m_pressPos = event->position().toPoint();
  m_button = event->button();
  m_mousePressed = true;
  TTool *tool = currentTool();
  if (tool) {
    tool->setViewer(this);
    if (auto *text = dynamic_cast<TextTool *>(tool); text && text->getEditor() && text->getEditor()->isVisible())
      text->getEditor()->hide();
    // A pressure left by tabletEvent() shows that this press comes from the pen, even if a move
    // has cleared the flag since.
    if (m_pressure > 0)
      m_tablet = true;
    ToolMouseEvent toolEvent;
    makeToolMouseEvent(toolEvent, event, height(), m_tablet, m_pressure);
    const QPointF point = mapToSketch(m_pressPos);
    if (m_tablet || event->button() == Qt::LeftButton)
      tool->pressAt(point, toolEvent);
    else if (event->button() == Qt::RightButton)
      tool->secondaryPressAt(point, toolEvent);
  }
  m_tablet = false;
}

void XSheetViewer::mouseMoveEvent(QMouseEvent *event)
{
  m_pos = event->position().toPoint();
  // Without a button or with the left one the move goes to the tool, as a drag or as hovering; the
  // middle button pans.
  if (m_button == Qt::NoButton || m_button == Qt::LeftButton) {
    if (TTool *tool = currentTool()) {
      ToolMouseEvent toolEvent;
      makeToolMouseEvent(toolEvent, event, height(), m_tablet, m_pressure);
      const QPointF point = mapToSketch(m_pos);
      if ((m_tablet && m_pressure > 0) || m_button == Qt::LeftButton) {
        // Drags are sent just between press and release, so a pen that reports pressure early
        // can't drag before its press has arrived.
        if (m_mousePressed)
          tool->dragTo(point, toolEvent);
      } else if (m_pressure == 0) {
        tool->setViewer(this);
        tool->hoverAt(point, toolEvent);
      }
      showToolCursor(tool);
    }
    m_tablet = false;
  } else if (m_button == Qt::MiddleButton) {
    // The difference is taken in sheet units, as panBy() expects. Resetting m_pressPos makes the
    // next move count from here.
    const QPointF delta = winToWorld(m_pos) - winToWorld(m_pressPos);
    panBy(QPoint(int(delta.x()), int(delta.y())));
    m_pressPos = m_pos;
    m_tablet = false;
  }
}

void XSheetViewer::mouseReleaseEvent(QMouseEvent *event)
{
  m_mousePressed = false;
  m_pressPos = QPoint();
  if (TTool *tool = currentTool()) {
    ToolMouseEvent toolEvent;
    makeToolMouseEvent(toolEvent, event, height(), true, m_pressure);
    if (m_button == Qt::LeftButton)
      tool->releaseAt(mapToSketch(event->position().toPoint()), toolEvent);
    // A raster brush is left out because its strokes already update the viewport through
    // Stroke::composite().
    if (tool->toolKind() != ToolKind::RasterBrush)
      viewport()->update();
  }
  // Cleared after the tool has received its release event, which still carries the last pressure.
  // A value left over would make the next mouse press look like the pen.
  m_pressure = 0;
  m_tablet = false;
  m_button = Qt::NoButton;
}

void XSheetViewer::mouseDoubleClickEvent(QMouseEvent *event)
{
  TTool *tool = currentTool();
  if (!tool)
    return;
  tool->setViewer(this);
  ToolMouseEvent toolEvent;
  makeToolMouseEvent(toolEvent, event, height(), false, 1.0);
  if (event->button() == Qt::LeftButton)
    tool->doubleClickAt(mapToSketch(event->position().toPoint()), toolEvent);
}

void XSheetViewer::tabletEvent(QTabletEvent *event)
{
  m_tablet = true;
  m_pressure = event->pressure();
  const bool eraserEnd = event->pointerType() == QPointingDevice::PointerType::Eraser;
  TTool *tool = currentTool();
  // Turning the pen to its eraser end switches tools once, and m_temporaryEraser marks that. The
  // remembered tool returns with the first event from another end. If the eraser was already
  // chosen by hand, nothing is switched.
  if (eraserEnd && !m_temporaryEraser && !(tool && tool->getName() == "EraserTool")) {
    m_rememberedTool = tool;
    m_toolHandle->setTool(QStringLiteral("Eraser"));
    m_temporaryEraser = true;
  } else if (!eraserEnd && m_temporaryEraser) {
    m_toolHandle->setTool(m_rememberedTool);
    m_temporaryEraser = false;
  }
  // Qt then delivers the mouse event made from this one, handled with the pen's flag and pressure.
  event->ignore();
}

void XSheetViewer::wheelEvent(QWheelEvent *event)
{
  if (textEditorShown())
    return;
  // The exponential makes steps cancel out: a notch of 120 gives a factor of about 1.127, one back
  // about 0.887, and their product is 1.
  zoomAt(event->position().toPoint(), std::exp(event->angleDelta().y() * 0.001));
}

void XSheetViewer::keyPressEvent(QKeyEvent *event)
{
  if (m_window) {
    switch (event->key()) {
    case Qt::Key_Left:
      m_window->onPreviousSceneTriggered();
      break;
    case Qt::Key_Right:
      m_window->onNextSceneTriggered();
      break;
    case Qt::Key_Up:
      m_window->onPreviousPageTriggered();
      break;
    case Qt::Key_Down:
      m_window->onNextPageTriggered();
      break;
    default:
      break;
    }
  }
  QAbstractScrollArea::keyPressEvent(event);
}

void XSheetViewer::enterEvent(QEnterEvent *event)
{
  Q_UNUSED(event);
  if (TTool *tool = currentTool()) {
    tool->setViewer(this);
    tool->enterViewer();
    showToolCursor(tool);
  }
  viewport()->update();
}

void XSheetViewer::leaveEvent(QEvent *event)
{
  Q_UNUSED(event);
  if (TTool *tool = currentTool())
    tool->leaveViewer();
}

void XSheetViewer::paintEvent(QPaintEvent *event)
{
  QPainter painter(viewport());
  // Rows and columns may be drawn beyond the exposed area, and the clip keeps them from being
  // painted there.
  painter.setClipRect(event->rect());
  painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
  painter.setTransform(m_view);
  // The exposed rectangle in sheet units, rounded outward so that no partly covered unit is
  // missed.
  QRect area = m_view.inverted().mapRect(QRectF(event->rect())).toAlignedRect();
  drawPage(painter, area, true, true);
  if (TTool *tool = currentTool()) {
    // Tools draw their overlay in sketch coordinates, the same in which they receive their points.
    painter.setTransform(m_sketchOffset * painter.transform());
    tool->drawOverlay(&painter);
  }
}

void XSheetViewer::dragEnterEvent(QDragEnterEvent *event)
{
  const QString path = firstDroppedFile(event->mimeData());
  if (!path.isEmpty() && isDroppablePicture(path))
    event->acceptProposedAction();
}

void XSheetViewer::dropEvent(QDropEvent *event)
{
  const QString path = firstDroppedFile(event->mimeData());
  Layer *layer = m_sketch ? m_sketch->getCurrentLayer() : nullptr;
  if (path.isEmpty() || !layer)
    return;
  const QSize size = layer->getImageSize();
  const QPointF at = mapToSketch(event->position().toPoint());
  const QPoint position(int(at.x()), int(at.y()));
  // A drop outside the layer's image isn't accepted.
  if (!QRect(0, 0, size.width() - 1, size.height() - 1).contains(position))
    return;
  QString error;
  if (!importImage(path, size, position, &error)) {
    MsgBox(WARNING, tr("Cannot read file %1:\n%2.").arg(QDir::toNativeSeparators(path), failureReason(error)));
    return;
  }
  event->setDropAction(event->proposedAction());
  event->accept();
}

bool XSheetViewer::importImage(const QString &path, const QSize &maxSize, const QPoint &position, QString *error)
{
  if (!m_sketch)
    return false;
  QImage picture;
  QString reason;
  if (QFileInfo(path).suffix() == QLatin1String("psd")) {
    TPSDParser parser{TFilePath(path)};
    if (!parser.isValid())
      reason = parser.getError();
    else if (!parser.load(picture, 0, &reason))
      picture = QImage();
  } else {
    QImageReader reader(path);
    if (!reader.read(&picture))
      reason = reader.errorString();
  }
  if (picture.isNull()) {
    if (error)
      *error = reason.isEmpty() ? tr("the file holds no picture") : reason;
    return false;
  }
  QPoint at = position;
  if (picture.width() > maxSize.width() || picture.height() > maxSize.height()) {
    // The longer side decides: a picture of 2000 x 1000 for a layer of 1000 x 800 becomes 1000 x
    // 500. It then starts at the left edge and keeps the height at which it was dropped.
    picture = picture.width() > picture.height()
                  ? picture.scaledToWidth(maxSize.width(), Qt::SmoothTransformation)
                  : picture.scaledToHeight(maxSize.height(), Qt::SmoothTransformation);
    at.setX(0);
  }
  // The picture is pasted as a floating piece of the selection tool, so that tool has to be
  // current for the user to go on working with it.
  m_toolHandle->setTool(QStringLiteral("Selection"));
  auto *selection = dynamic_cast<SelectionTool *>(m_toolHandle->getTool(QStringLiteral("Selection")));
  if (!selection)
    return false;
  selection->setViewer(this);
  selection->pasteFloatingPixmap(m_sketch, picture, at);
  return true;
}
