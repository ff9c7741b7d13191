#include "pixmapselection.h"

#include "layer.h"
#include "panel.h"
#include "panelhandle.h"
#include "sketch.h"
#include "undo.h"
#include "undoexecution.h"
#include "xsheetpage.h"
#include "xsheetpagehandle.h"

#include <QCoreApplication>
#include <QPainter>
#include <QUndoCommand>

#include <cmath>

namespace
{
// The integer rectangle covering a path: every pixel the path touches lies in it.
QRect coveringRect(const QPainterPath &path)
{
  return path.boundingRect().toAlignedRect();
}

// Whether a transform only moves, mirrors or turns by quarter turns on the pixel grid: every pixel then lands on
// one pixel, exactly, and smoothing could only blur it.
bool movesWholePixels(const QTransform &matrix)
{
  auto whole = [](qreal value) { return value == std::round(value); };
  auto unitOrZero = [](qreal value) { return value == 0 || value == 1 || value == -1; };
  return matrix.type() <= QTransform::TxRotate && unitOrZero(matrix.m11()) && unitOrZero(matrix.m12()) &&
         unitOrZero(matrix.m21()) && unitOrZero(matrix.m22()) && whole(matrix.dx()) && whole(matrix.dy());
}

QPainterPath rectanglePath(const QRect &rect)
{
  QPainterPath path;
  path.addRect(QRectF(rect));
  return path;
}

QRect unitedRect(const QList<QPainterPath> &paths)
{
  QRect rect;
  for (const QPainterPath &path : paths)
    rect = rect.united(coveringRect(path));
  return rect;
}

QImage transparentImage(const QSize &size)
{
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// Runs a pixel operation on the layer's full-canvas picture: an upper layer of a panel drawing is kept cropped
// to its drawn area, so it is expanded for the operation and cropped again afterwards.
template <class Operation>
void onCanvasPixels(Sketch *sketch, Layer *layer, Operation operation)
{
  const bool expand = !layer->isBackground && !(sketch && sketch->isXSheetSketch());
  if (expand)
    layer->expandToCanvas();
  QImage image = layer->getImage();
  if (operation(image))
    layer->setRaster(image);
  if (expand)
    layer->cropToBBox();
}

void notifyModified(Sketch *sketch)
{
  if (sketch)
    sketch->notifySketchModified();
}

void markModified(Layer *layer)
{
  if (layer)
    layer->imageState = ImageModified;
}

QString translated(const char *text)
{
  return QCoreApplication::translate("PixmapSelection", text);
}

// Copies the pixels under every path into the picture, each at its place relative to the rectangle's top-left.
// Where outlines overlap the same pixels come twice: they replace each other, never blend.
void copyPaths(QImage &device, const QList<QPainterPath> &paths, const QRect &rect, Layer *layer, Sketch *sketch)
{
  QPainter painter(&device);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  for (const QPainterPath &path : paths) {
    const QImage piece = liftPixmap(path, sketch, layer);
    if (piece.isNull())
      continue;
    painter.setClipPath(path.translated(-rect.topLeft()));
    painter.drawImage(coveringRect(path).topLeft() - rect.topLeft(), piece);
  }
}

// What a raster selection step holds: the selection it works on and the state it gives back. The first run,
// at the push, comes right after (or before) the operation made the change, so it does nothing but what
// markOnFirstRun() asks for. Undo and redo may bring another panel on screen, so they run as an undo execution.
class RasterSelectionCommand : public QUndoCommand
{
public:
  RasterSelectionCommand(PixmapSelection *selection, const QString &text, bool marksLayer)
      : QUndoCommand(text), m_selection(selection), m_marksLayer(marksLayer)
  {
  }

  // Records the step once the selection has made its change; a step that changes pixels marks its layer
  // modified.
  static void record(RasterSelectionCommand *command)
  {
    if (command->m_marksLayer)
      markModified(command->m_layer.getPointer());
    pushDone(command);
  }

  void redo() final
  {
    UndoExecution::Scope scope;
    replay();
  }

  void undo() final
  {
    UndoExecution::Scope scope;
    revert();
  }

protected:
  virtual void replay() = 0;
  virtual void revert() = 0;

  // Puts the recorded state back into the selection, floating again.
  void restoreSelection(Sketch *sketch)
  {
    m_selection->selectNone(false);
    m_selection->setLayer(m_layer.getPointer());
    m_selection->setSketch(sketch);
    m_selection->setFloatingPixmap(m_pixmap);
    m_selection->setTransform(m_transform);
    m_selection->setPaths(m_paths);
    m_selection->setCentre(m_centre);
  }

  void recordSelection()
  {
    m_paths = m_selection->getPaths();
    m_centre = m_selection->getCentre();
    m_transform = m_selection->getTransform();
    m_pixmap = m_selection->getFloatingPixmap();
  }

  PixmapSelection *m_selection;
  QList<QPainterPath> m_paths;
  QPointF m_centre;
  QTransform m_transform;
  QImage m_pixmap;
  TSmartPointerT<Layer> m_layer;
  TSmartPointerT<Sketch> m_sketchA;
  TSmartPointerT<Sketch> m_sketchB;

private:
  bool m_marksLayer;
};

class UndoSelectPath final : public RasterSelectionCommand
{
public:
  explicit UndoSelectPath(PixmapSelection *selection) : RasterSelectionCommand(selection, QString(), false)
  {
    m_sketchA = m_selection->currentSketch();
    m_paths = selection->getPaths();
    m_centre = selection->getCentre();
  }

  void setAfter(const QList<QPainterPath> &paths, const QPointF &centre)
  {
    m_pathsAfter = paths;
    m_centreAfter = centre;
  }

private:
  void replay() override { apply(m_pathsAfter, m_centreAfter); }
  void revert() override { apply(m_paths, m_centre); }

  void apply(const QList<QPainterPath> &paths, const QPointF &centre)
  {
    m_selection->showSketch(m_sketchA.getPointer());
    m_selection->setPaths(paths);
    m_selection->setCentre(centre);
    notifyModified(m_sketchA.getPointer());
  }

  QList<QPainterPath> m_pathsAfter;
  QPointF m_centreAfter;
};

class UndoMakeFloating final : public RasterSelectionCommand
{
public:
  explicit UndoMakeFloating(PixmapSelection *selection)
      : RasterSelectionCommand(selection, translated("Selection"), false)
  {
    recordSelection();
    m_layer = selection->getLayer();
    m_sketchA = selection->getSketch();
  }

private:
  void replay() override
  {
    m_selection->selectNone(false);
    m_selection->setLayer(m_layer.getPointer());
    m_selection->setSketch(m_sketchA.getPointer());
    m_selection->setTransform(m_transform);
    m_selection->setPaths(m_paths);
    m_selection->setCentre(m_centre);
    const QRect rect = m_selection->getBoundingRect();
    QImage pixmap = transparentImage(rect.size());
    liftPaths(pixmap, m_paths, rect, m_layer.getPointer(), m_sketchA.getPointer());
    m_selection->setFloatingPixmap(pixmap);
  }

  // The pixels go back where they were lifted from, under the transform they had then, whatever transform was
  // set since without a step of its own.
  void revert() override
  {
    pastePixmap(m_selection->getFloatingPixmap(), rectanglePath(m_selection->getBoundingRect()), m_sketchA.getPointer(),
                m_layer.getPointer(), m_transform);
    m_selection->setFloatingPixmap(QImage());
  }
};

class UndoPasteSelection final : public RasterSelectionCommand
{
public:
  explicit UndoPasteSelection(PixmapSelection *selection)
      : RasterSelectionCommand(selection, translated("Paste Selection"), true)
  {
    recordSelection();
    m_layer = selection->getLayer();
    m_sketchA = selection->getSketch();
    m_sketchB = m_selection->currentSketch();
  }

private:
  void replay() override
  {
    m_selection->selectNone(false);
    m_selection->showSketch(m_sketchB.getPointer());
    restoreSelection(m_sketchB.getPointer());
    markModified(m_layer.getPointer());
    notifyModified(m_sketchB.getPointer());
  }

  void revert() override
  {
    m_selection->selectNone(false);
    markModified(m_layer.getPointer());
    notifyModified(m_sketchA.getPointer());
  }
};

class UndoPasteFloatingSelection final : public RasterSelectionCommand
{
public:
  explicit UndoPasteFloatingSelection(PixmapSelection *selection)
      : RasterSelectionCommand(selection, translated("Confirm Transform"), true)
  {
    recordSelection();
    m_layer = selection->getLayer();
    m_sketchA = selection->getSketch();
    m_sketchB = m_selection->currentSketch();
    // What lies under the transformed pixels before they land, to give it back on undo.
    m_target = m_transform.mapRect(QRectF(selection->getBoundingRect())).toAlignedRect();
    m_pixelsBefore = liftPixmap(rectanglePath(m_target), m_sketchA.getPointer(), m_layer.getPointer());
  }

private:
  void replay() override
  {
    const QRect rect = unitedRect(m_paths);
    pastePixmap(m_pixmap, rectanglePath(rect), m_sketchA.getPointer(), m_layer.getPointer(), m_transform);
    m_selection->setFloatingPixmap(QImage());
    m_selection->selectNone(false);
    m_selection->showSketch(m_sketchB.getPointer());
    markModified(m_layer.getPointer());
  }

  void revert() override
  {
    m_selection->selectNone(false);
    m_selection->showSketch(m_sketchA.getPointer());
    restoreSelection(m_sketchA.getPointer());
    const QPainterPath target = rectanglePath(m_target);
    erasePath(target, m_sketchA.getPointer(), m_layer.getPointer());
    pastePixmap(m_pixelsBefore, target, m_sketchA.getPointer(), m_layer.getPointer(), QTransform());
    markModified(m_layer.getPointer());
  }

  QRect m_target;
  QImage m_pixelsBefore;
};

class UndoDeleteSelection final : public RasterSelectionCommand
{
public:
  explicit UndoDeleteSelection(PixmapSelection *selection)
      : RasterSelectionCommand(selection, translated("Delete Selection"), true)
  {
    recordSelection();
    m_floated = selection->isFloating();
    m_rect = selection->getBoundingRect();
    m_sketchB = m_selection->currentSketch();
    if (m_floated) {
      m_layer = selection->getLayer();
      m_sketchA = selection->getSketch();
    } else {
      m_sketchA = m_sketchB;
      m_layer = m_sketchB ? m_sketchB->getCurrentLayer() : nullptr;
      // Every outline is lifted before any is cleared, so overlapping outlines keep all their pixels.
      m_pixmap = transparentImage(m_rect.size());
      if (m_layer)
        liftPaths(m_pixmap, m_paths, m_rect, m_layer.getPointer(), m_sketchA.getPointer());
    }
  }

private:
  void replay() override
  {
    if (m_paths.isEmpty())
      return;
    m_selection->showSketch(m_sketchB.getPointer());
    if (m_floated) {
      m_selection->selectNone(false);
    } else {
      for (const QPainterPath &path : qAsConst(m_paths))
        erasePath(path, m_sketchB.getPointer(), m_layer.getPointer());
    }
    markModified(m_layer.getPointer());
  }

  void revert() override
  {
    if (m_rect.isEmpty())
      return;
    m_selection->showSketch(m_sketchA.getPointer());
    if (m_floated) {
      restoreSelection(m_sketchA.getPointer());
      notifyModified(m_sketchA.getPointer());
    } else {
      pastePixmap(m_pixmap, rectanglePath(m_rect), m_sketchA.getPointer(), m_layer.getPointer(), QTransform());
    }
    markModified(m_layer.getPointer());
  }

  bool m_floated = false;
  QRect m_rect;
};
}

void erasePath(const QPainterPath &path, Sketch *sketch, Layer *layer)
{
  if (path.isEmpty() || !layer)
    return;
  const QColor clear = layer->isBackground ? QColor(Qt::white) : QColor(Qt::transparent);
  onCanvasPixels(sketch, layer, [&](QImage &image) {
    QPainter painter(&image);
    // Clipped exactly as liftPixmap() clips, so that what is cleared is what was lifted.
    painter.setClipPath(path);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(coveringRect(path), clear);
    return true;
  });
  notifyModified(sketch);
}

QImage liftPixmap(const QPainterPath &path, Sketch *sketch, Layer *layer)
{
  if (path.isEmpty() || !layer)
    return QImage();
  const QRect rect = coveringRect(path);
  QImage lifted = transparentImage(rect.size());
  onCanvasPixels(sketch, layer, [&](QImage &image) {
    QPainter painter(&lifted);
    painter.setClipPath(path.translated(-rect.topLeft()));
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), image, rect);
    return false;
  });
  return lifted;
}

void liftPaths(QImage &device, const QList<QPainterPath> &paths, const QRect &rect, Layer *layer, Sketch *sketch)
{
  if (!layer || device.isNull())
    return;
  copyPaths(device, paths, rect, layer, sketch);
  for (const QPainterPath &path : paths)
    erasePath(path, sketch, layer);
}

void pastePixmap(const QImage &pixmap, const QPainterPath &path, Sketch *sketch, Layer *layer, const QTransform &matrix)
{
  if (path.isEmpty() || pixmap.isNull() || !layer)
    return;
  onCanvasPixels(sketch, layer, [&](QImage &image) {
    QPainter painter(&image);
    painter.setTransform(matrix);
    if (!movesWholePixels(matrix))
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(coveringRect(path).topLeft(), pixmap);
    return true;
  });
  notifyModified(sketch);
}

void PixmapSelection::selectNone(bool notify)
{
  m_paths.clear();
  m_floatingPixmap = QImage();
  m_transform = QTransform();
  m_layer = nullptr;
  m_sketch = nullptr;
  m_centre = QPointF();
  if (notify)
    notifySelectionChanged();
}

bool PixmapSelection::isUsableTransform(const QTransform &transform)
{
  const qreal values[] = {transform.m11(), transform.m12(), transform.m13(), transform.m21(), transform.m22(),
                          transform.m23(), transform.m31(), transform.m32(), transform.m33()};
  for (qreal value : values) {
    if (!std::isfinite(value))
      return false;
  }
  // A determinant of (nearly) zero squeezes the pixels onto a line or a point.
  return std::abs(transform.determinant()) > 1e-9;
}

bool PixmapSelection::setTransform(const QTransform &transform)
{
  if (!isUsableTransform(transform))
    return false;
  m_transform = transform;
  return true;
}

bool PixmapSelection::multiplyTransform(const QTransform &matrix)
{
  return setTransform(m_transform * matrix);
}

QRect PixmapSelection::getBoundingRect() const
{
  return unitedRect(m_paths);
}

PixmapSelection::PixmapSelection(SelectionHandle &handle, PanelHandle &panelHandle, XSheetPageHandle &pageHandle,
                                 ActiveWindowTest isMainWindowActive)
    : Selection(handle), m_panelHandle(&panelHandle), m_pageHandle(&pageHandle),
      m_isMainWindowActive(std::move(isMainWindowActive))
{
}

Sketch *PixmapSelection::currentSketch() const
{
  if (m_isMainWindowActive()) {
    Halvern::Panel *panel = m_panelHandle->getPanel();
    return panel ? panel->getSketch() : nullptr;
  }
  XSheetPage *page = m_pageHandle->getPage();
  return page ? page->getSketch() : nullptr;
}

void PixmapSelection::showSketch(Sketch *sketch) const
{
  if (!sketch || !sketch->getPanel() || !m_isMainWindowActive())
    return;
  if (m_panelHandle->getPanel() != sketch->getPanel())
    m_panelHandle->setPanel(sketch->getPanel());
}

void PixmapSelection::addPath(const QPainterPath &path)
{
  // The step records the paths before and after; it is complete before it is recorded, since recording may
  // also drop it.
  auto *command = new UndoSelectPath(this);
  m_paths.append(path);
  const QRect rect = getBoundingRect();
  m_centre = QPointF((rect.left() + rect.right()) / 2, (rect.top() + rect.bottom()) / 2);
  command->setAfter(m_paths, m_centre);
  RasterSelectionCommand::record(command);
}

void PixmapSelection::makeFloating()
{
  if (m_paths.isEmpty())
    return;
  Sketch *sketch = currentSketch();
  Layer *layer = sketch ? sketch->getCurrentLayer() : nullptr;
  if (!layer)
    return;
  const QRect rect = getBoundingRect();
  m_floatingPixmap = transparentImage(rect.size());
  m_sketch = sketch;
  m_layer = layer;
  liftPaths(m_floatingPixmap, m_paths, rect, layer, sketch);
  RasterSelectionCommand::record(new UndoMakeFloating(this));
}

void PixmapSelection::confirmFloating()
{
  if (!isFloating() || !m_layer)
    return;
  if (m_isMainWindowActive() && !m_panelHandle->getPanel())
    return;
  // The step takes what lies under the pixels before they land.
  auto *command = new UndoPasteFloatingSelection(this);
  pastePixmap(m_floatingPixmap, rectanglePath(getBoundingRect()), m_sketch, m_layer.getPointer(), m_transform);
  m_floatingPixmap = QImage();
  RasterSelectionCommand::record(command);
}

void PixmapSelection::copySelection()
{
  Sketch *sketch = currentSketch();
  if (m_paths.isEmpty() || !sketch)
    return;
  QImage pixmap = m_floatingPixmap;
  if (!isFloating()) {
    const QRect rect = getBoundingRect();
    pixmap = transparentImage(rect.size());
    copyPaths(pixmap, m_paths, rect, sketch->getCurrentLayer(), sketch);
  }
  StoryBoardClipboard::instance()->setData(new PixmapData(pixmap, m_paths, m_transform, m_centre),
                                           QT_TRANSLATE_NOOP("StoryBoardClipboard", "Copy Pixmap"), false);
}

void PixmapSelection::pasteSelection()
{
  auto *data = StoryBoardClipboard::instance()->getDataAs<PixmapData>();
  Sketch *sketch = currentSketch();
  if (!data || isFloating() || !sketch || !sketch->getCurrentLayer())
    return;
  selectNone(false);
  m_paths = data->getPaths();
  m_floatingPixmap = data->getPixmap();
  setTransform(data->getTransform());
  m_layer = sketch->getCurrentLayer();
  m_sketch = sketch;
  sketch->notifySketchModified();
  m_centre = data->getCentre();
  RasterSelectionCommand::record(new UndoPasteSelection(this));
}

void PixmapSelection::deleteSelection()
{
  Sketch *sketch = currentSketch();
  if (m_paths.isEmpty() || !sketch)
    return;
  const bool floated = isFloating();
  // The step takes the pixels under the outlines before they are cleared.
  auto *command = new UndoDeleteSelection(this);
  if (!floated) {
    if (Layer *layer = sketch->getCurrentLayer()) {
      for (const QPainterPath &path : qAsConst(m_paths))
        erasePath(path, sketch, layer);
    }
  }
  selectNone(false);
  sketch->notifySketchModified();
  RasterSelectionCommand::record(command);
}

void PixmapSelection::cutSelection()
{
  cutAsMacro(QT_TRANSLATE_NOOP("Selection", "Cut Selection"));
}
