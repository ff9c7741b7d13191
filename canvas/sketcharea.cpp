/*
 * Shows one sketch in a widget and hands pointer, pen, wheel and key input to the current tool in
 * sketch coordinates. The view matrix lives both here and in the sketch: view changes are written
 * to the sketch, and each modification signal reads them back. Raster strokes run through a
 * session from beginStroke(), which registers itself in m_session; while it is set, whole-picture
 * composing, panel steps and most overlays are held back, and the session repaints the pieces it
 * composites. Brushes need the layer expanded to the canvas, whereas other tools have it cropped,
 * so switching tools and entering the widget change the layer's extent. The canvases also share
 * one cache reservation for an undrawn current layer.
 */
#include "sketcharea.h"

#include "camera.h"
#include "heldpictures.h"
#include "layer.h"
#include "panel.h"
#include "panelhandle.h"
#include "rasterbrushtools.h"
#include "selectionhandle.h"
#include "sketch.h"
#include "sketchcommands.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "textedit.h"
#include "texttool.h"
#include "timagecache.h"
#include "toolcursor.h"
#include "toolhandle.h"
#include "tthreadpools.h"
#include "undo.h"
#include "vectorobject.h"
#include "vectorobjectselection.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QSet>
#include <QTabletEvent>
#include <QUndoCommand>
#include <QUrl>

#include <cmath>
#include <string>

namespace
{

const QColor backgroundColour(190, 190, 190, 255);
const QColor layerOutlineColour(180, 180, 180, 180);
const QColor layerBoxColour(200, 200, 200, 60);

constexpr double minimumZoom = 0.1;
// Both limits apply to m_viewMatrix alone, so the scale that fits the canvas into the widget does
// not count towards them.
constexpr double maximumZoom = 10.0;

QCursor centredCursor(const QString &resource)
{
  // Without a hot spot given, QCursor takes the middle of the pixmap.
  return QCursor(QPixmap(resource));
}

// The length a unit step along x has after the matrix. A rotation does not change it: twice the
// size turned by 90 degrees gives m11 = 0 and m12 = 2, so the result is still 2.
double rowLength(const QTransform &matrix)
{
  return std::sqrt(matrix.m11() * matrix.m11() + matrix.m12() * matrix.m12());
}

// Suffixes of the picture files the canvas takes as a dropped import, in lower case.
bool isPictureFile(const QString &path)
{
  static const QStringList suffixes = {QStringLiteral("gif"),  QStringLiteral("png"), QStringLiteral("bmp"),
                                       QStringLiteral("tiff"), QStringLiteral("tif"), QStringLiteral("jpg"),
                                       QStringLiteral("jpeg"), QStringLiteral("psd")};
  return suffixes.contains(QFileInfo(path).suffix().toLower());
}

QString droppedFile(const QMimeData *data)
{
  if (!data || !data->hasUrls() || data->urls().isEmpty())
    return QString();
  // Further files of the same drag are ignored. A URL that is not a local file yields an empty
  // string, which both callers take as nothing to import.
  return data->urls().first().toLocalFile();
}

} // namespace

// The canvas's side of one raster stroke. The layer is held for the stroke, so that a layer removed meanwhile
// (an undo with the button held) is not freed under it.
class SketchArea::Stroke final : public TTool::StrokeSession
{
public:
  // Registers itself with the canvas, so beginStroke() refuses a second session until the
  // destructor has cleared m_session again.
  Stroke(SketchArea *area, Layer *layer) : m_area(area), m_layer(layer)
  {
    area->m_session = this;
    area->m_stroke.begin(layer->getImageSize(), layer->isUndrawn());
  }

  ~Stroke() override
  {
    if (!m_area)
      return;
    m_area->m_stroke.end(sketchToLayer());
    m_area->m_session = nullptr;
  }

  Layer *layer() const override { return m_layer.getPointer(); }

  QImage *buffer() override
  {
    if (!m_area)
      return nullptr;
    StrokeBuffer &stroke = m_area->m_stroke;
    // Made on first use: an opaque stroke never needs it.
    const QSize size = m_layer->getImageSize();
    // Reset only when the size differs, so repeated calls within one stroke keep what has been
    // drawn into the buffer.
    if (stroke.image().size() != size)
      stroke.reset(size);
    return &stroke.image();
  }

  // For a tool that paints the layer itself: called before each such piece, with composite() after
  // it. The cache key, rectangle and undrawn state noted here are used up by that composite().
  void aboutToPaint(const QRect &sketchRect) override
  {
    if (!m_area)
      return;
    // Asking for the pixels makes them on a layer that held none.
    m_undrawnBefore = m_layer->isUndrawn();
    const QImage pixels = m_layer->getImage();
    startOnLayer();
    // Must come before the tool paints, because pixelsBefore() asks this same buffer for the old
    // pixels later.
    m_area->m_stroke.keep(pixels, StrokeBuffer::layerRect(sketchRect, sketchToLayer(), pixels));
    // The tool paints the layer itself next: what it changes is told to the reduced pictures with the composite.
    m_keyBefore = pixels.cacheKey();
    m_paintRect = sketchRect;
  }

  // Works with or without a preceding aboutToPaint(). With one, m_keyBefore is set and the
  // reported change runs from before the tool's own painting to after the compositing; without
  // one, it covers the compositing only.
  void composite(const QRect &sketchRect, double opacity, bool erase) override
  {
    if (!m_area || sketchRect.isNull())
      return;
    Layer *layer = m_layer.getPointer();
    if (!layer->isBackground)
      layer->expandToCanvas();
    const QTransform toLayer = sketchToLayer();
    // After aboutToPaint() the layer already has pixels, so the state noted there counts.
    // Otherwise it has to be read here, ahead of startOnLayer(), which fetches the pixels and so
    // makes them.
    const bool undrawnBefore = m_keyBefore ? m_undrawnBefore : layer->isUndrawn();
    QRect repaint;
    StrokeBuffer &stroke = m_area->m_stroke;
    qint64 before = m_keyBefore;
    qint64 after = 0;
    if (!m_keyBefore && !m_started)
      startOnLayer();
    // The cache key of a QImage changes when its pixels do, so the pair before and after names the
    // exact contents this piece leads from and to.
    const bool painted = paintLayerInPlace(layer, [&](QImage &image) {
      if (!before)
        before = image.cacheKey();
      repaint = stroke.composite(image, toLayer, sketchRect, opacity, erase, layer->isBackground);
      after = image.cacheKey();
    });
    const QRect changed = repaint | m_paintRect;
    // Cleared ahead of the early return, so that a piece that could not be painted leaves nothing
    // behind for the next one.
    m_keyBefore = 0;
    m_paintRect = QRect();
    m_undrawnBefore = false;
    if (!painted)
      return;
    // Rounded outwards, then grown by 2 pixels for smoothed edges. On a layer moved by 5.5, sketch
    // columns 10 to 30 map to 4.5 to 24.5, align to 4 to 25 and are reported as 2 to 27.
    const QRect changedOnLayer = toLayer.mapRect(QRectF(changed)).toAlignedRect().adjusted(-2, -2, 2, 2);
    if (!changed.isEmpty() && undrawnBefore)
      m_area->m_reducedLayers.strokeOnUndrawn(layer, changedOnLayer, after);
    else if (!changed.isEmpty())
      m_area->m_reducedLayers.strokeChanged(layer, changedOnLayer, before, after);
    if (!repaint.isEmpty())
      m_area->update(m_area->getViewMatrix().mapRect(QRectF(repaint)).toAlignedRect().adjusted(-1, -1, 1, 1));
  }

  QRect dirtyRect() const override { return m_area ? m_area->m_stroke.dirtyRect() : QRect(); }

  QImage pixelsBefore(const QRect &layerRect) override
  {
    return m_area ? m_area->m_stroke.before(m_layer->getImage(), layerRect) : QImage();
  }

  // A canvas destroyed before the stroke ends leaves the session inert.
  void detach() { m_area = nullptr; }

private:
  // Worked out afresh at each call, so a layer matrix that changes during the stroke is followed.
  QTransform sketchToLayer() const { return m_layer->getCurrentMatrix().inverted(); }

  // Before the stroke's first paint on the layer's pixels, which are fetched by then.
  void startOnLayer()
  {
    if (m_started)
      return;
    m_started = true;
    m_layer->getImage();
    m_area->m_reducedLayers.strokeStarts(m_layer.getPointer());
  }

  SketchArea *m_area;
  TSmartPointerT<Layer> m_layer;
  // The layer's cache key before the piece the tool paints in place, and the sketch rectangle it may paint.
  qint64 m_keyBefore = 0;
  // Null when no aboutToPaint() came first; uniting it with the composited rectangle then adds
  // nothing.
  QRect m_paintRect;
  // The layer held no pixels before the piece the tool paints in place.
  bool m_undrawnBefore = false;
  // The stroke has painted, or is about to paint, the layer's pixels.
  bool m_started = false;
};

SketchArea::SketchArea(QWidget *parent)
    : QWidget(parent), m_hiddenLayerCursor(centredCursor(QStringLiteral(":Resources/nodraw_visibility.png"))),
      m_lockedLayerCursor(centredCursor(QStringLiteral(":Resources/nodraw_lock.png"))),
      m_toolHandle(TApp::instance()->getToolHandle()), m_panelHandle(TApp::instance()->getPanelHandle()),
      m_storyBoardHandle(TApp::instance()->getStoryBoardHandle()),
      m_composedLayers(backgroundColour, [this] { update(); })
{
  setAttribute(Qt::WA_KeyCompression);
  // paintEvent() fills the whole exposed rectangle before anything else, so Qt need not clear it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, moves with no button down would not arrive, and hoverAt() depends on them.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  connect(m_toolHandle, &ToolHandle::toolSwitched, this, &SketchArea::onToolSwitched);
  // Layers are read in the background; each arrival asks for a repaint that can use the new
  // pictures.
  m_reducedLayers.setArrivalHandler([this] { update(); });
}

SketchArea::~SketchArea()
{
  giveRoomBack();
  // A stroke under way is committed while its viewer still exists; a tool switch commits it the same way, so
  // the stroke's tool is the current one.
  if (m_session)
    if (TTool *tool = m_toolHandle->getCurrentTool())
      tool->finishPendingStroke();
  // Finishing the stroke normally destroys the session, which clears m_session. One that is still
  // held somewhere is cut loose here, so its later calls do not reach a destroyed canvas.
  if (m_session)
    m_session->detach();
}

void SketchArea::setSketch(Sketch *sketch)
{
  // Setting the same sketch again keeps the cached pictures and connections.
  if (sketch == m_sketch)
    return;
  if (m_sketch)
    disconnect(m_sketch, nullptr, this, nullptr);
  m_reducedLayers.clear();
  m_composedLayers.clear();
  m_sketch = sketch;
  // The room kept for an undrawn layer follows the sketch shown.
  makeRoomForUndrawnLayer();
  if (!sketch)
    return;
  m_viewMatrix = sketch->viewMatrix;
  connect(sketch, &Sketch::sketchModified, this, &SketchArea::onSketchModified);
  connect(sketch, &Sketch::layerChanged, this, &SketchArea::onLayerChanged);
  if (isVisible())
    update();
}

double SketchArea::cameraAspect(const QSize &camera)
{
  return camera.width() > 0 && camera.height() > 0 ? double(camera.width()) / camera.height() : 1.33;
}

// Points the tool at this canvas before handing it out. Event handlers go through here because
// another canvas may have been the tool's viewer until now.
TTool *SketchArea::currentTool()
{
  TTool *tool = m_toolHandle->getCurrentTool();
  if (tool)
    tool->setViewer(this);
  return tool;
}

QSize SketchArea::canvasSize() const
{
  const QSize size = m_storyBoardHandle->getCanvasSize();
  // Without a valid storyboard canvas, the size of layer 0 stands in; with no layer either, the
  // invalid size is returned and callers have to cope with it.
  if (size.isValid() || !m_sketch || !m_sketch->getLayer(0))
    return size;
  return m_sketch->getLayer(0)->getImageSize();
}

void SketchArea::expandForBrush()
{
  if (!m_sketch)
    return;
  // Pixels kept for the paints go back to the cache first: expanding or painting the layer then reads nothing.
  if (Layer *layer = m_sketch->getCurrentLayer())
    m_reducedLayers.handBack(layer);
  m_sketch->expandCurrentLayerToCanvas();
}

void SketchArea::invalidate()
{
  update();
}

void SketchArea::invalidateRegion(const QRegion &region)
{
  update(region);
}

void SketchArea::invalidateRect(const QRect &rect)
{
  update(rect);
}

// Searches from the highest index down, since higher objects are painted over lower ones. Index 0
// comes last even though a camera there is painted on top, so it is hit only where no other
// outline contains the point. Returns -1 for no hit.
int SketchArea::pickObject(const QPoint &point)
{
  if (!m_sketch)
    return -1;
  for (int i = m_sketch->getObjectCount() - 1; i >= 0; --i)
    if (m_sketch->getObject(i)->outline().containsPoint(QPointF(point), Qt::OddEvenFill))
      return i;
  return -1;
}

double SketchArea::getZoomFactor() const
{
  return rowLength(m_viewMatrix);
}

QPointF SketchArea::winToWorld(const QPoint &point) const
{
  return getViewMatrix().inverted().map(QPointF(point));
}

void SketchArea::applyViewChange()
{
  // Written back at once: onSketchModified() copies the sketch's matrix over m_viewMatrix, and a
  // change kept only here would be lost with the next modification.
  m_sketch->viewMatrix = m_viewMatrix;
  update();
}

void SketchArea::pan(const QPoint &delta)
{
  if (delta.isNull() || !m_sketch)
    return;
  // QTransform::translate() acts before the existing matrix, so delta is in sketch units, as the
  // differences of winToWorld() points are.
  m_viewMatrix.translate(delta.x(), delta.y());
  applyViewChange();
}

void SketchArea::zoom(const QPointF &centre, double factor)
{
  if (factor == 1.0 || factor <= 0.0 || !m_sketch)
    return;
  const double zoomed = getZoomFactor() * factor;
  // A step beyond a limit is refused, not clamped: at zoom 9.5 a factor of 1.1 would give 10.45,
  // so the zoom stays at 9.5.
  if (zoomed < minimumZoom || zoomed > maximumZoom)
    return;
  const QPoint widgetPoint(int(centre.x()), int(centre.y()));
  // The fixed point is taken in the space between the view matrix and the fit matrix, because the
  // scaling is appended to the view matrix. With c = (100, 50) and factor 2, a point at (100, 50)
  // stays and one at (110, 50) goes to (120, 50).
  const QPoint c = m_fitMatrix.inverted().map(widgetPoint);
  m_viewMatrix = m_viewMatrix * QTransform::fromTranslate(-c.x(), -c.y()) * QTransform::fromScale(factor, factor) *
                 QTransform::fromTranslate(c.x(), c.y());
  // Stored before the cursor is refreshed, so a tool that reads the zoom from the sketch gets the
  // new one.
  m_sketch->viewMatrix = m_viewMatrix;
  TTool *tool = m_toolHandle->getCurrentTool();
  if (tool && (tool->toolKind() == ToolKind::RasterBrush || tool->toolKind() == ToolKind::Edit)) {
    tool->setViewer(this);
    tool->refreshCursor();
  }
  applyViewChange();
}

void SketchArea::rotate(const QPointF &centre, double degrees)
{
  if (degrees == 0.0 || !m_sketch)
    return;
  // These calls prepend, so the last one acts first: the centre, in sketch coordinates, goes to
  // the origin, is turned there and goes back.
  m_viewMatrix.translate(centre.x(), centre.y());
  m_viewMatrix.rotate(degrees);
  m_viewMatrix.translate(-centre.x(), -centre.y());
  applyViewChange();
}

void SketchArea::resetRotation()
{
  if (!m_sketch)
    return;
  const QTransform &v = m_viewMatrix;
  // A matrix without area has no rotation to take out.
  if (v.m11() * v.m22() - v.m12() * v.m21() == 0.0)
    return;
  const double angle = std::atan2(v.m12(), v.m11());
  const QSize canvas = canvasSize();
  const QPoint centre((canvas.width() - 1) / 2, (canvas.height() - 1) / 2);
  const QPoint p = v.map(centre);
  // Turns by the negative angle and moves back to p, keeping the scale and the canvas centre's
  // place. For a view turned by 90 degrees, x step (1, 0) maps to (0, 1), and this matrix brings
  // it back to (1, 0).
  const QTransform unrotate(std::cos(angle), -std::sin(angle), std::sin(angle), std::cos(angle), p.x(), p.y());
  m_viewMatrix = v * QTransform::fromTranslate(-p.x(), -p.y()) * unrotate;
  applyViewChange();
}

std::unique_ptr<TTool::StrokeSession> SketchArea::beginStroke()
{
  if (!m_sketch || m_session)
    return nullptr;
  // Comes before the session is made, because the Stroke constructor sizes its buffer by the
  // layer's image.
  expandForBrush();
  Layer *layer = m_sketch->getCurrentLayer();
  if (!layer)
    return nullptr;
  return std::make_unique<Stroke>(this, layer);
}

void SketchArea::setToolCursor(const QCursor &cursor)
{
  if (m_sketch) {
    const Layer *layer = m_sketch->getCurrentLayer();
    if (!layer) {
      setCursor(Qt::ForbiddenCursor);
      return;
    }
    // Locked is tested before hidden, so a layer that is both shows the lock.
    if (layer->locked) {
      setCursor(m_lockedLayerCursor);
      return;
    }
    if (layer->hidden) {
      setCursor(m_hiddenLayerCursor);
      return;
    }
  }
  setCursor(cursor);
}

void SketchArea::showToolCursor(TTool *tool)
{
  const int kind = tool->toolKind();
  if (kind == ToolKind::RasterBrush || kind == ToolKind::Edit)
    tool->refreshCursor();
  else
    ToolCursor::setCursor(this, tool->cursorId());
}

// Also picks up a view matrix changed elsewhere, such as by another canvas showing the same
// sketch.
void SketchArea::onSketchModified()
{
  m_storyBoardHandle->setModified(true);
  if (!m_sketch)
    return;
  m_viewMatrix = m_sketch->viewMatrix;
  // An undo can take the current layer back to undrawn.
  makeRoomForUndrawnLayer();
  // During a stroke the full repaint is skipped; composite() updates the pieces it changes.
  if (isVisible() && !m_session)
    update();
}

namespace
{
// The canvases that show the current panel's sketch: the image cache keeps one reservation, for that sketch's
// undrawn current layer. A canvas that goes, or shows another sketch, ends it only when no other canvas shows it
// still; a canvas of another sketch (the sketch note's) never takes or ends it.
QSet<const SketchArea *> &roomHolders()
{
  static QSet<const SketchArea *> holders;
  return holders;
}

// The layer the room is kept for; empty when none is.
std::string &roomLayer()
{
  static std::string id;
  return id;
}

void endRoom()
{
  if (roomLayer().empty())
    return;
  roomLayer().clear();
  TImageCache::instance()->reserveRoom(std::string(), 0);
}
} // namespace

void SketchArea::giveRoomBack()
{
  // remove() is false for a canvas that holds nothing, so calling this twice, or from a canvas of
  // another sketch, leaves the reservation alone.
  if (roomHolders().remove(this) && roomHolders().isEmpty())
    endRoom();
}

void SketchArea::makeRoomForUndrawnLayer()
{
  const Halvern::Panel *panel = m_panelHandle->getPanel();
  if (!m_sketch || !panel || panel->getSketch() != m_sketch) {
    giveRoomBack();
    return;
  }
  roomHolders().insert(this);
  const Layer *layer = m_sketch->getCurrentLayer();
  if (!layer || !layer->isUndrawn()) {
    endRoom();
    return;
  }
  TImageCache *cache = TImageCache::instance();
  // The cache ends the reservation itself when the layer's pixels are stored.
  if (roomLayer() == layer->cacheId && cache->getReservedBytes() > 0)
    return;
  roomLayer() = layer->cacheId;
  // The room is four bytes a pixel, counted in 64 bits: 1920 by 1080 reserves 8,294,400 bytes.
  const QSize size = layer->getImageSize();
  // The room is kept for the layer's first stroke at once, also from the pictures the canvas's reads store
  // meanwhile; the pictures it pushes out of the cache are let go, and compressed, on a worker now rather than on
  // this thread under the stroke's first moves. The encoding pool is free while no save runs, where the loading
  // pool may be busy reading layers for a while.
  cache->reserveRoom(layer->cacheId, qint64(size.width()) * size.height() * 4);
  // The task captures only the cache and not this canvas, which may be gone by the time the worker
  // runs it.
  TThreadPools::start(TThreadPools::encoding(), [cache] { cache->makeRoom(); }, 1);
}

void SketchArea::onLayerChanged()
{
  makeRoomForUndrawnLayer();
  // The Edit tool is told even when it is not the current one, and gets its viewer first, so that
  // enterViewer() works on this canvas.
  if (TTool *edit = m_toolHandle->getTool(QStringLiteral("Edit"))) {
    edit->setViewer(this);
    edit->enterViewer();
  }
}

// The counterpart of expandForBrush(). Brushes are left out because they need the full canvas, and
// the background layer is never cropped here.
void SketchArea::onToolSwitched()
{
  TTool *tool = m_toolHandle->getCurrentTool();
  if (!isVisible() || !tool || tool->toolKind() == ToolKind::RasterBrush || !m_sketch)
    return;
  Layer *layer = m_sketch->getCurrentLayer();
  if (!layer || layer->isBackground)
    return;
  // Outside the brushes the layer is kept at its painted area, which is what gets moved and saved.
  layer->cropToBBox();
  update();
}

void SketchArea::updateFitMatrix()
{
  const QSize canvas = canvasSize();
  // An empty canvas would mean a division by zero below, so the identity is used.
  if (canvas.isEmpty()) {
    m_fitMatrix = QTransform();
    return;
  }
  const double w = width();
  const double h = height();
  // The canvas fills one direction and is centred in the other. A 1920 by 1080 canvas in a 1000 by
  // 540 widget with vertical fit gets scale 0.5 and a left margin of (1000 - 960) / 2 = 20.
  if (m_storyBoardHandle->isCameraVerticalFit()) {
    const double s = h / canvas.height();
    m_fitMatrix = QTransform(s, 0, 0, s, (w - canvas.width() * s) / 2.0, 0);
  } else {
    const double s = w / canvas.width();
    m_fitMatrix = QTransform(s, 0, 0, s, 0, (h - canvas.height() * s) / 2.0);
  }
}

void SketchArea::resizeEvent(QResizeEvent *event)
{
  QWidget::resizeEvent(event);
  const double aspect = cameraAspect(m_storyBoardHandle->getCameraSize());
  if (heightFollowsWidth) {
    const int fixed = int(std::lround(width() / aspect));
    // Fixing the height can cause another resize event; the comparison ends that chain once the
    // height is right. With a 16:9 camera, a width of 960 gives 540.
    if (minimumHeight() != fixed || maximumHeight() != fixed)
      setFixedHeight(fixed);
  } else {
    const int fixed = int(std::lround(height() * aspect));
    if (minimumWidth() != fixed || maximumWidth() != fixed)
      setFixedWidth(fixed);
  }
  updateFitMatrix();
}

void SketchArea::paintEvent(QPaintEvent *event)
{
  const QRect exposed = event->rect();
  QPainter painter(this);
  painter.fillRect(exposed, backgroundColour);
  if (!m_sketch)
    return;
  const QTransform view = getViewMatrix();
  painter.setClipRect(exposed);
  painter.setTransform(view);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::NoBrush);

  // The exposed part in sketch units, one unit larger on each side so that smoothing at its edge
  // has neighbours to draw on.
  const QRect area = view.inverted().mapRect(QRectF(exposed)).toAlignedRect().adjusted(-1, -1, 1, 1);
  const QSize canvas = canvasSize();
  // The square root of the determinant gives the scale whatever the rotation, and abs() covers a
  // mirrored view: at half size the determinant is 0.25 and the scale 0.5.
  const int level = ReducedLayers::levelFor(std::sqrt(std::abs(view.determinant())));
  if (level > 0)
    m_reducedLayers.dropFullPictures();
  HeldPictures held;
  // The composed picture serves only full repaints outside strokes. Partial ones, and those during
  // a stroke, draw from the layers or their reduced pictures directly.
  if (exposed == rect() && !m_session) {
    paintComposed(painter, view, level, canvas);
  } else if (level > 0) {
    m_reducedLayers.paint(painter, *m_sketch, level, canvas);
  } else if (!m_reducedLayers.fullPictures(*m_sketch, held)) {
    // Until every layer's pixels have been read in the background, the ones at hand and the others' reduced
    // pictures.
    m_reducedLayers.paint(painter, *m_sketch, 0, canvas);
  } else {
    const HeldPictures::Use use(held);
    const QImage picture = m_sketch->renderRect(area);
    if (!picture.isNull())
      painter.drawImage(area.topLeft(), picture);
  }
  held = HeldPictures();

  TTool *tool = m_toolHandle->getCurrentTool();
  const int kind = tool ? tool->toolKind() : ToolKind::None;
  if (vectorObjectsVisible)
    paintVectorObjects(painter, kind, rowLength(view));
  // While a stroke runs, frames and tool overlay are left out unless the selection tool is
  // current.
  if (m_session && kind != ToolKind::Selection)
    return;
  paintLayerFrames(painter, kind);
  if (tool) {
    const Halvern::Panel *panel = m_panelHandle->getPanel();
    // The overlay belongs to the current panel, so a canvas showing another sketch does not draw
    // it.
    if (panel && panel->getSketch() == m_sketch) {
      tool->setViewer(this);
      tool->drawOverlay(&painter);
    }
  }
}

void SketchArea::paintComposed(QPainter &painter, const QTransform &view, int level, const QSize &canvas)
{
  const ReducedLayers::Frame frame = m_reducedLayers.frame(*m_sketch, level, canvas);
  painter.save();
  // The composed layers are given the view, widget size and pixel ratio and paint in widget
  // coordinates, so the view must not be applied twice. The restore below brings it back for the
  // overlays.
  painter.resetTransform();
  m_composedLayers.paint(painter, frame, view, size(), devicePixelRatioF(), m_reducedLayers.isLoading());
  painter.restore();
}

void SketchArea::paintVectorObjects(QPainter &painter, int kind, double viewScale)
{
  const int count = m_sketch->getObjectCount();
  const int selected = selectedObjectIndex();
  // Index 0 is left for the camera, which is painted after the loop so that it lies over the other
  // objects.
  for (int i = 1; i < count; ++i) {
    VectorObject *object = m_sketch->getObject(i);
    painter.save();
    object->paint(&painter, false);
    painter.restore();
    if (i == selected) {
      painter.save();
      object->drawHandles(&painter, viewScale);
      painter.restore();
    }
  }
  if (count > 0) {
    if (auto *camera = dynamic_cast<Camera *>(m_sketch->getObject(0))) {
      TTool *tool = m_toolHandle->getCurrentTool();
      painter.save();
      if (tool && tool->getName() == "CameraTool")
        camera->drawHandles(&painter, viewScale);
      camera->paint(&painter, false);
      painter.restore();
    }
  }
  if (kind == ToolKind::RasterBrush)
    return;
  for (int i = 0; i < m_sketch->getLayerCount(); ++i) {
    const Layer *layer = m_sketch->getLayer(i);
    if (!layer->hidden && layer->isAnimated()) {
      painter.save();
      layer->drawMotionPath(&painter, m_sketch);
      painter.restore();
    }
  }
}

int SketchArea::selectedObjectIndex() const
{
  const auto *selection = dynamic_cast<VectorObjectSelection *>(TApp::instance()->getSelectionHandle()->getSelection());
  // A selection in another sketch counts as none, since its index would point at an unrelated
  // object here.
  return selection && selection->getSketch() == m_sketch ? selection->getFirstIndex() : -1;
}

void SketchArea::paintLayerFrames(QPainter &painter, int kind)
{
  if (kind != ToolKind::RasterBrush && kind != ToolKind::Selection)
    return;
  const Layer *layer = m_sketch->getCurrentLayer();
  if (!layer || (kind == ToolKind::RasterBrush && layer->isBackground))
    return;
  const QTransform matrix = layer->getCurrentMatrix();
  const QSize canvas = canvasSize();
  painter.save();
  painter.setPen(layerOutlineColour);
  painter.setBrush(Qt::NoBrush);
  painter.drawPolygon(matrix.map(QPolygonF(QRectF(QPointF(0, 0), QSizeF(canvas)))));
  if (kind == ToolKind::RasterBrush) {
    // Combined with the view rather than replacing it, so the painted area can be drawn in layer
    // coordinates.
    painter.setTransform(matrix, true);
    painter.setPen(layerBoxColour);
    painter.drawRect(layer->bbox);
  }
  painter.restore();
}

ToolMouseEvent SketchArea::toolEvent(const QMouseEvent *event, bool tablet) const
{
  ToolMouseEvent toolEvent;
  makeToolMouseEvent(toolEvent, event, height(), tablet, m_penPressure);
  // Taken from the flag and not from the parameter: a release passes true to carry the last
  // pressure, even when it came from a mouse.
  toolEvent.fromPen = m_tabletFlag;
  return toolEvent;
}

void SketchArea::mousePressEvent(QMouseEvent *event)
{
  TTool *tool = currentTool();
  if (!tool)
    return;
  m_pressPosition = event->position().toPoint();
  m_pressedButton = event->button();
  m_buttonDown = true;
  m_panRemainder = QPointF();
  if (m_penPressure > 0.0)
    m_tabletFlag = true;
  const ToolMouseEvent toolMouse = toolEvent(event, m_tabletFlag);
  const QPointF point = winToWorld(m_pressPosition);
  // Kept for endPressWithoutRelease(), which has to end a press with no pointer event to take a
  // position from.
  m_lastToolPoint = point;
  m_lastToolEvent = toolMouse;
  if (m_tabletFlag || m_pressedButton == Qt::LeftButton)
    tool->pressAt(point, toolMouse);
  if (m_pressedButton == Qt::RightButton)
    tool->secondaryPressAt(point, toolMouse);
  m_tabletFlag = false;
}

void SketchArea::mouseMoveEvent(QMouseEvent *event)
{
  TTool *tool = currentTool();
  if (!tool)
    return;
  const QPoint position = event->position().toPoint();
  if (m_pressedButton == Qt::MiddleButton) {
    // Pans move by whole units and carry the rest over, so slow drags are not lost: two moves of
    // 0.6 give 0 with 0.6 left, then 1.2, which pans 1 and leaves 0.2.
    const QPointF delta = winToWorld(position) - winToWorld(m_pressPosition) + m_panRemainder;
    const QPoint whole(int(delta.x()), int(delta.y()));
    m_panRemainder = delta - QPointF(whole);
    m_pressPosition = position;
    pan(whole);
    m_tabletFlag = false;
    return;
  }
  if (m_pressedButton != Qt::NoButton && m_pressedButton != Qt::LeftButton)
    return;
  const ToolMouseEvent toolMouse = toolEvent(event, m_tabletFlag);
  const QPointF point = winToWorld(position);
  if ((m_tabletFlag && m_penPressure > 0.0) || event->buttons().testFlag(Qt::LeftButton)) {
    // Drags count only after a press this canvas received and has not ended. Once
    // endPressWithoutRelease() has run, moves with the button still held are dropped.
    if (m_buttonDown) {
      m_lastToolPoint = point;
      m_lastToolEvent = toolMouse;
      tool->dragTo(point, toolMouse);
    }
  } else if (m_penPressure == 0.0) {
    tool->hoverAt(point, toolMouse);
  }
  showToolCursor(tool);
  m_tabletFlag = false;
}

void SketchArea::mouseReleaseEvent(QMouseEvent *event)
{
  m_buttonDown = false;
  m_pressPosition = QPoint();
  TTool *tool = currentTool();
  if (tool) {
    // A release always carries the last pen reading: 0 after a mouse.
    const ToolMouseEvent toolMouse = toolEvent(event, true);
    const QPointF point = winToWorld(event->position().toPoint());
    // Tests the stored button, which endPressWithoutRelease() clears, so a release arriving late
    // does not reach the tool a second time.
    if (m_pressedButton == Qt::LeftButton)
      tool->releaseAt(point, toolMouse);
    if (tool->toolKind() != ToolKind::RasterBrush)
      update();
  }
  m_penPressure = 0.0;
  m_tabletFlag = false;
  m_pressedButton = Qt::NoButton;
}

// Ends a press whose release will not come, as when the window is deactivated or the canvas
// hidden, by sending the tool a release at its last known point.
void SketchArea::endPressWithoutRelease()
{
  if (!m_buttonDown)
    return;
  // The state is cleared before the tool is called, so if releaseAt() leads back here, the check
  // above returns at once.
  const int button = m_pressedButton;
  m_buttonDown = false;
  m_pressPosition = QPoint();
  m_pressedButton = Qt::NoButton;
  m_penPressure = 0.0;
  m_tabletFlag = false;
  if (button != Qt::LeftButton)
    return;
  // A tool that has meanwhile been pointed at another canvas is left alone.
  if (TTool *tool = m_toolHandle->getCurrentTool(); tool && tool->getViewer() == this)
    tool->releaseAt(m_lastToolPoint, m_lastToolEvent);
  update();
}

// The second press reaches the tool only as a double click, because QWidget's own handler, which
// would call mousePressEvent(), is not called.
void SketchArea::mouseDoubleClickEvent(QMouseEvent *event)
{
  TTool *tool = currentTool();
  if (!tool || event->button() != Qt::LeftButton)
    return;
  const ToolMouseEvent toolMouse = toolEvent(event, false);
  tool->doubleClickAt(winToWorld(event->position().toPoint()), toolMouse);
}

// Runs with each tablet event but acts only when the pen is turned over. If the eraser was already
// the chosen tool, no override is noted and turning back leaves it selected.
void SketchArea::switchEraserEnd(bool eraserEnd)
{
  TTool *tool = m_toolHandle->getCurrentTool();
  if (eraserEnd && !m_eraserOverride && (!tool || tool->getName() != "EraserTool")) {
    m_toolBeforeEraser = tool;
    m_toolHandle->setTool(QStringLiteral("Eraser"));
    expandForBrush();
    m_eraserOverride = true;
  } else if (!eraserEnd && m_eraserOverride) {
    // By registration name, so that the handle's idea of the current tool's name follows.
    const QString name = m_toolHandle->getTools().key(m_toolBeforeEraser);
    // A tool not found among the registered ones has no name and is restored by its pointer.
    if (!name.isEmpty())
      m_toolHandle->setTool(name);
    else
      m_toolHandle->setTool(m_toolBeforeEraser);
    m_eraserOverride = false;
  }
}

void SketchArea::tabletEvent(QTabletEvent *event)
{
  switchEraserEnd(event->pointerType() == QPointingDevice::PointerType::Eraser);
  m_tabletFlag = true;
  m_penPressure = event->pressure();
  // Ignored, so that Qt delivers the matching mouse event, which carries the pressure to the tool.
  event->ignore();
}

void SketchArea::wheelEvent(QWheelEvent *event)
{
  // The open text editor lies over the canvas at its zoom: the view stays put while it shows.
  if (const auto *textTool = dynamic_cast<TextTool *>(m_toolHandle->getCurrentTool()))
    if (textTool->getEditor() && textTool->getEditor()->isVisible()) {
      event->accept();
      return;
    }
  // Scrolling over a canvas makes its panel the current one, before the zoom changes the view.
  if (m_sketch)
    m_panelHandle->setPanel(m_sketch->getPanel());
  const int delta = event->angleDelta().y();
  // The exponential makes opposite steps cancel: a delta of 120 gives a factor of about 1.127 and
  // -120 about 0.887, whose product is 1.
  if (delta != 0)
    zoom(event->position(), std::exp(delta * 0.001));
  event->accept();
}

bool SketchArea::event(QEvent *event)
{
  // The window stops getting the pointer's events: its release goes to the window taking over.
  if (event->type() == QEvent::WindowDeactivate)
    endPressWithoutRelease();
  // Qt sends ShortcutOverride before a shortcut takes the key, so the tool is stored before the
  // shortcut can switch it; restoreTool() follows on key release. Auto-repeats are skipped, or a
  // held key would store the tool it has just switched to.
  if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
      !static_cast<QKeyEvent *>(event)->isAutoRepeat())
    m_toolHandle->storeTool();
  return QWidget::event(event);
}

void SketchArea::stepPanel(int key)
{
  const Halvern::Panel *panel = m_panelHandle->getPanel();
  StoryBoard *storyBoard = m_storyBoardHandle->getStoryBoard();
  if (!panel || !storyBoard || m_session)
    return;
  // Steps stop at both ends without wrapping: with 5 panels, Right does nothing at index 4.
  const int index = panel->getGlobalIndex();
  if (key == Qt::Key_Left && index >= 1)
    m_panelHandle->setPanel(storyBoard->getPanel(index - 1));
  else if (key == Qt::Key_Right && index < storyBoard->getPanelCount() - 1)
    m_panelHandle->setPanel(storyBoard->getPanel(index + 1));
}

void SketchArea::keyPressEvent(QKeyEvent *event)
{
  TTool *tool = currentTool();
  if (!tool)
    return;
  // The tool gets each key first, the arrows included; these then step the panel as well.
  tool->keyDown(toolKeyCode(event->key()), toolKeyModifiers(event->modifiers()), QPoint(0, 0));
  if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)
    stepPanel(event->key());
  event->accept();
}

void SketchArea::keyReleaseEvent(QKeyEvent *event)
{
  if (!event->isAutoRepeat()) {
    const QWidget *focus = QApplication::focusWidget();
    // The stored tool comes back only if a canvas, or nothing, has the focus, so releasing a key
    // in another widget does not switch tools.
    if (!focus || focus->inherits("SketchArea"))
      m_toolHandle->restoreTool();
  }
  currentTool();
  event->ignore();
}

void SketchArea::enterEvent(QEnterEvent *event)
{
  QWidget::enterEvent(event);
  if (TTool *tool = currentTool()) {
    tool->enterViewer();
    showToolCursor(tool);
    // Readies the layer before the first press. It is skipped during a stroke, whose buffer was
    // sized for the layer as it was.
    if (m_sketch && !m_session && tool->toolKind() == ToolKind::RasterBrush)
      expandForBrush();
  }
  update();
}

void SketchArea::leaveEvent(QEvent *event)
{
  QWidget::leaveEvent(event);
  if (TTool *tool = currentTool())
    tool->leaveViewer();
}

void SketchArea::hideEvent(QHideEvent *event)
{
  // A hidden widget gets no release, so the press has to end here.
  endPressWithoutRelease();
  QWidget::hideEvent(event);
}

void SketchArea::focusInEvent(QFocusEvent *event)
{
  emit focusIn();
  QWidget::focusInEvent(event);
}

void SketchArea::contextMenuEvent(QContextMenuEvent *event)
{
  // Accepted so that the event does not travel on to a parent's menu; the right button already
  // went to the tool as a secondary press.
  event->accept();
}

void SketchArea::dragEnterEvent(QDragEnterEvent *event)
{
  const QString path = droppedFile(event->mimeData());
  // Other drags stay unaccepted, so Qt does not deliver their drop here.
  if (!path.isEmpty() && isPictureFile(path))
    event->acceptProposedAction();
}

void SketchArea::dropEvent(QDropEvent *event)
{
  const QString path = droppedFile(event->mimeData());
  event->acceptProposedAction();
  if (path.isEmpty() || !m_sketch)
    return;
  const QImage image = m_storyBoardHandle->loadPicture(path);
  // A picture that could not be loaded ends the import without an undo step.
  if (image.isNull())
    return;
  importImage(image);
}

void SketchArea::importImage(const QImage &image)
{
  // The sketch is not touched directly here; the import is handed over as one undo command, so it
  // can be taken back as a single step.
  pushUndo(new PanelCmd::UndoImportImage(m_sketch, image, m_storyBoardHandle->getCanvasSize()));
}
