#include "sketch.h"

#include "camera.h"
#include "easeinout.h"
#include "heldpictures.h"
#include "layer.h"
#include "panel.h"
#include "transition.h"
#include "trop.h"
#include "tthreadpools.h"
#include "vectorobject.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <functional>
#include <limits>

#include <cmath>

namespace
{
QImage whitePicture(const QSize &size)
{
  QImage picture(size, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::white);
  return picture;
}

QSize baseSize(const Sketch &sketch)
{
  const Layer *background = sketch.getLayer(0);
  return background ? background->getImageSize() : QSize();
}

int panelFrames(const Sketch &sketch)
{
  const Halvern::Panel *panel = sketch.getPanel();
  return panel ? panel->getDuration() : 0;
}

// How a layer is placed as edited.
QTransform currentMatrixOf(const Layer *layer)
{
  return layer->getCurrentMatrix();
}

// How each layer is placed at a frame of a panel of the given length.
auto matrixAtFrame(int frame, int frames)
{
  return [frame, frames](const Layer *layer) { return layer->getMatrixAtFrame(frame, frames); };
}

// The background picture: white when hidden, otherwise the cached pixels, copied only when the caller will
// paint over them.
QImage basePicture(const Sketch &sketch, bool copy)
{
  Layer *background = sketch.getLayer(0);
  if (!background)
    return QImage();
  if (background->hidden)
    return whitePicture(background->getImageSize());
  return copy ? background->getImageCopy() : background->getImage();
}

// The pictures of the sketch's layers first .. last (null for hidden and undrawn layers and those outside), fetched on
// the calling thread before any band starts: a band then never reads a file under a layer's lock (a read whose
// conversion waits for Qt's pool), and every band paints the same pixels even when the image cache lets a
// picture go meanwhile.
QList<QImage> layerPictures(const Sketch &sketch, int first = 0, int last = std::numeric_limits<int>::max())
{
  QList<QImage> pictures(std::max(sketch.getLayerCount(), 0));
  for (int i = std::max(first, 0); i < sketch.getLayerCount() && i <= last; ++i) {
    Layer *layer = sketch.getLayer(i);
    // A layer nobody has drawn on shows nothing: asking for its picture would make a canvas-sized one for it.
    if (!layer->hidden && !layer->isUndrawn())
      pictures[i] = layer->getImage();
  }
  return pictures;
}

// Places every visible layer above the background, each by matrixOf(layer) and then by the painter's world matrix
// on entry, so that a layer is resampled once however many matrices stand between it and the picture, and has
// draw(painter, i, layer, size, origin) draw its picture, of size sizeOf(i, layer) (empty for none). When the layers
// are not painted onto the canvas picture itself, canvasArea (in canvas coordinates) cuts off what a layer placed
// partly off the canvas would show beyond it, as the canvas picture's own edges do; the clip is only set once a
// layer needs it.
template <class MatrixOf, class SizeOf, class Draw>
void placeUpperLayers(QPainter &painter, const Sketch &sketch, MatrixOf matrixOf, const SizeOf &sizeOf,
                      const QRect &canvasArea, int first, int last, const Draw &draw)
{
  const QTransform outer = painter.worldTransform();
  bool clipped = false;
  for (int i = std::max(first, 1); i < sketch.getLayerCount() && i <= last; ++i) {
    Layer *layer = sketch.getLayer(i);
    if (layer->hidden || layer->isUndrawn())
      continue;
    const QSize size = sizeOf(i, layer);
    if (size.isEmpty())
      continue;
    const QTransform placed = matrixOf(layer);
    const QPoint origin = layer->pictureOrigin(size);
    if (!clipped && canvasArea.isValid() && !QRectF(canvasArea).contains(placed.mapRect(QRectF(origin, QSizeF(size))))) {
      painter.save();
      painter.setWorldTransform(outer);
      painter.setClipRect(canvasArea, Qt::IntersectClip);
      clipped = true;
    }
    painter.setWorldTransform(placed * outer);
    draw(painter, i, layer, size, origin);
  }
  if (clipped)
    painter.restore();
  painter.setWorldTransform(outer);
}

// Draws every visible layer above the background from its fetched picture, placed as placeUpperLayers places it.
template <class MatrixOf>
void paintUpperLayers(QPainter &painter, const Sketch &sketch, const QList<QImage> &pictures, MatrixOf matrixOf,
                      const QRect &canvasArea = QRect(), int first = 1, int last = std::numeric_limits<int>::max())
{
  placeUpperLayers(
      painter, sketch, matrixOf, [&](int i, Layer *) { return pictures.value(i).size(); }, canvasArea, first, last,
      [&](QPainter &layerPainter, int i, Layer *, const QSize &, const QPoint &origin) {
        layerPainter.drawImage(origin, pictures.at(i));
      });
}

// The background drawn at the origin under the painter's world matrix from its fetched picture; white over its
// area when hidden.
void paintBackground(QPainter &painter, const Sketch &sketch, const QList<QImage> &pictures)
{
  Layer *background = sketch.getLayer(0);
  if (!background)
    return;
  if (background->hidden)
    painter.fillRect(QRect(QPoint(0, 0), background->getImageSize()), Qt::white);
  else
    painter.drawImage(QPoint(0, 0), pictures.value(0));
}

void paintObjects(QPainter &painter, const Sketch &sketch)
{
  for (int i = 0; i < sketch.getObjectCount(); ++i) {
    painter.save();
    sketch.getObject(i)->paint(&painter, true);
    painter.restore();
  }
}

// The colour laid over a frame by a fade-in or fade-out, with the alpha of that frame. Other transitions, and
// fades of no length, lay nothing.
bool fadeColorAt(const Transition *transition, int frame, int frames, QColor *color)
{
  if (!transition || transition->getDuration() <= 0)
    return false;
  const double duration = transition->getDuration();
  double alpha;
  if (transition->getType() == FadeInType)
    alpha = 1.0 - frame / duration;
  else if (transition->getType() == FadeOutType)
    alpha = (frame + duration - frames + 1) / duration;
  else
    return false;
  *color = transition->getColor();
  color->setAlphaF(float(qBound(0.0, alpha, 1.0)));
  return true;
}

// Where a camera stands between its start (0) and end (1) framing at a frame of a panel of the given length.
struct CameraWeight
{
  bool atStart = true;
  bool atEnd = false;
  double t = 0.0;
};

// Computed in doubles: timing values read from a file may lie anywhere in the int range.
CameraWeight cameraWeightAt(const Camera *camera, int frame, int frames)
{
  CameraWeight weight;
  const double last = double(frames) - 1.0;
  if (!camera->startPlaced || !camera->endPlaced || frame <= camera->StartOffset || frame <= 0)
    return weight;
  weight.atStart = false;
  const double endFrame = last - camera->EndOffset;
  if (frame > endFrame || frame > last) {
    weight.atEnd = true;
    weight.t = 1.0;
    return weight;
  }
  weight.t = easeInOut(frame, camera->StartOffset, camera->EaseIn, last - camera->EaseOut, endFrame);
  return weight;
}

// Runs paint(band) for bands 0 .. count - 1 on the calling thread and the band pool's free threads. A task
// rendering from held pictures, which must not wait for other threads, paints every band itself.
void paintBands(int count, const std::function<void(int)> &paint)
{
  if (HeldPictures::current()) {
    for (int band = 0; band < count; ++band)
      paint(band);
    return;
  }
  TThreadPools::runOnFreeThreads(TThreadPools::bands(), count, paint);
}

// Pictures over the same pixels as a picture, so that painters on several threads can each paint their own rows.
// Made on the calling thread: reaching the pixels of the picture itself may detach it.
class SharedPixels
{
public:
  explicit SharedPixels(QImage &image)
      : m_bits(image.bits()), m_size(image.size()), m_bytesPerLine(image.bytesPerLine()), m_format(image.format())
  {
  }
  QImage picture() const { return QImage(m_bits, m_size.width(), m_size.height(), m_bytesPerLine, m_format); }

private:
  uchar *m_bits;
  QSize m_size;
  qsizetype m_bytesPerLine;
  QImage::Format m_format;
};

// Bands are fixed strips of rows of the picture they paint, whatever the number of threads. Qt places a transformed
// picture's edges and first samples from where the clip cuts it, so bands cut elsewhere would paint some edge
// pixels differently: with fixed strips every pool size paints the same frame.
constexpr int kBandRows = 32;

// The strips that cover the rows of area.
int bandCount(const QRect &area)
{
  if (area.isEmpty())
    return 0;
  return area.bottom() / kBandRows - area.top() / kBandRows + 1;
}

// The rows of area in strip i of those that cover it.
QRect bandRect(const QRect &area, int i)
{
  const int top = (area.top() / kBandRows + i) * kBandRows;
  return QRect(area.left(), top, area.width(), kBandRows) & area;
}

// Scrubbing views at least this wide are sampled at half their resolution when a picture is drawn rotated: Qt
// blits moved and scaled pictures fast, but samples rotated ones pixel by pixel.
constexpr int kReducedScrubWidth = 640;

template <class MatrixOf>
bool drawsRotated(const Sketch &sketch, const QTransform &outer, MatrixOf matrixOf)
{
  if (outer.type() >= QTransform::TxRotate)
    return true;
  for (int i = 1; i < sketch.getLayerCount(); ++i) {
    const Layer *layer = sketch.getLayer(i);
    if (!layer->hidden && matrixOf(layer).type() >= QTransform::TxRotate)
      return true;
  }
  return false;
}

// Runs paint with a painter on the shared picture clipped to each band of area, on the worker threads.
void paintInBands(const SharedPixels &target, const QRect &area,
                  const std::function<void(QPainter &, const QRect &)> &paint)
{
  const int count = bandCount(area);
  paintBands(count, [&](int i) {
    const QRect band = bandRect(area, i);
    if (band.isEmpty())
      return;
    QImage pixels = target.picture();
    QPainter painter(&pixels);
    painter.setClipRect(band);
    paint(painter, band);
  });
}

// Runs paint once for each strip of rows of the painter's device, clipped to it as a band is (and to the
// painter's own clip), so that a frame painted with one painter has the pixels of the frame painted in bands.
void paintInStrips(QPainter &painter, const std::function<void()> &paint)
{
  const QPaintDevice *device = painter.device();
  if (!device)
    return;
  const QTransform outer = painter.worldTransform();
  for (int top = 0; top < device->height(); top += kBandRows) {
    painter.save();
    painter.resetTransform();
    painter.setClipRect(QRect(0, top, device->width(), std::min(kBandRows, device->height() - top)),
                        Qt::IntersectClip);
    painter.setWorldTransform(outer);
    paint();
    painter.restore();
  }
}

bool isOutgoing(const Sketch &sketch, const Transition *transition)
{
  return transition->getFromPanel() == sketch.getPanel();
}

// The panel on the other side of a dissolve or wipe, with the frame at which it is shown: the incoming one
// at its first frame, the outgoing one in its end state.
Halvern::Panel *partnerPanel(const Sketch &sketch, const Transition *transition, int *frame)
{
  if (!transition)
    return nullptr;
  if (isOutgoing(sketch, transition)) {
    *frame = 0;
    return transition->isDissolveOrWipe() ? static_cast<const DissolveTransition *>(transition)->getToPanel() : nullptr;
  }
  Halvern::Panel *from = transition->getFromPanel();
  *frame = from ? from->getDuration() : 0;
  return from;
}

// The two lengths of a dissolve or wipe; false when they do not describe one, so that nothing divides by 0.
bool dissolveLengths(const Transition *transition, double *start, double *end)
{
  if (!transition || !transition->isDissolveOrWipe())
    return false;
  *start = transition->getStartDuration();
  *end = transition->getEndDuration();
  return *start + *end > 0.0;
}
}

QImage Sketch::render(bool useViewMatrix, bool drawObjects, const QColor &background, double scale, bool smooth)
{
  if (!useViewMatrix && !drawObjects) {
    const bool paintsOver = getLayerCount() >= 2;
    QImage base = basePicture(*this, paintsOver);
    if (paintsOver) {
      QPainter painter(&base);
      painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
      paintUpperLayers(painter, *this, layerPictures(*this), currentMatrixOf);
    }
    return base;
  }

  const QSize size = baseSize(*this);
  QImage picture(int(size.width() * scale), int(size.height() * scale), QImage::Format_ARGB32_Premultiplied);
  if (picture.isNull())
    return picture;
  picture.fill(background);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  if (useViewMatrix) {
    if (scale != 1.0)
      painter.scale(scale, scale);
    painter.setWorldTransform(viewMatrix, true);
  }
  const QList<QImage> pictures = layerPictures(*this);
  paintBackground(painter, *this, pictures);
  paintUpperLayers(painter, *this, pictures, currentMatrixOf, QRect(QPoint(0, 0), size));
  if (drawObjects)
    paintObjects(painter, *this);
  return picture;
}

QImage Sketch::renderRect(const QRect &rect)
{
  Layer *background = getLayer(0);
  if (!background || rect.isEmpty())
    return QImage();
  QImage picture = background->hidden ? whitePicture(rect.size()) : background->getImage().copy(rect);
  QPainter painter(&picture);
  painter.translate(-rect.topLeft());
  paintUpperLayers(painter, *this, layerPictures(*this), currentMatrixOf);
  return picture;
}

void Sketch::paintFrame(QPainter &painter, int frame, bool drawObjects, const Transition *transition)
{
  const int frames = panelFrames(*this);
  const QTransform outer = painter.worldTransform();
  const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  // Under a matrix that enlarges areas each layer would cover more output pixels than it has, so the layers
  // are then composed at the canvas size and the one picture is transformed; otherwise each layer is
  // transformed straight onto the output.
  if (std::abs(outer.determinant()) > 1.0 && getLayerCount() >= 2) {
    const QImage composed = renderFrame(frame, false, false, nullptr);
    paintInStrips(painter, [&] { painter.drawImage(QPoint(0, 0), composed); });
  } else {
    const QList<QImage> pictures = layerPictures(*this);
    paintInStrips(painter, [&] {
      paintBackground(painter, *this, pictures);
      paintUpperLayers(painter, *this, pictures, matrixAtFrame(frame, frames), QRect(QPoint(0, 0), baseSize(*this)));
    });
  }
  if (drawObjects)
    paintObjects(painter, *this);
  QColor fade;
  if (fadeColorAt(transition, frame, frames, &fade))
    painter.fillRect(QRect(QPoint(0, 0), baseSize(*this)), fade);
  painter.setWorldTransform(outer);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

void Sketch::renderFrameInto(QImage &output, const QTransform &matrix, int frame, bool drawObjects,
                             const Transition *transition, FrameQuality quality)
{
  if (output.isNull() || output.format() != QImage::Format_ARGB32_Premultiplied)
    return;
  const int frames = panelFrames(*this);
  const QSize canvas = baseSize(*this);
  const auto layerMatrix = matrixAtFrame(frame, frames);
  const bool smooth = quality == FrameQuality::Full;
  const bool composeFirst = smooth && std::abs(matrix.determinant()) > 1.0 && getLayerCount() >= 2;
  const QRect outputArea = output.rect();
  const SharedPixels outputPixels(output);
  const QList<QImage> pictures = layerPictures(*this);

  // Every picture straight onto a painter under the given matrix, as the frame shows them unsmoothed.
  const auto paintStraight = [&](QPainter &painter, const QTransform &placed, bool smoothly) {
    painter.setWorldTransform(placed);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smoothly);
    paintBackground(painter, *this, pictures);
    paintUpperLayers(painter, *this, pictures, layerMatrix, QRect(QPoint(0, 0), canvas));
  };

  if (!smooth && output.width() >= kReducedScrubWidth && drawsRotated(*this, matrix, layerMatrix)) {
    // Scrubbing a large view samples a quarter of its pixels: each band of the frame is painted at half the
    // resolution into a transparent picture kept between frames, and its pixels are then laid over the output's
    // rows twice as large.
    thread_local QImage keptHalf;
    QImage &half = keptHalf;
    const QSize halfSize((output.width() + 1) / 2, (output.height() + 1) / 2);
    if (half.size() != halfSize)
      half = QImage(halfSize, QImage::Format_ARGB32_Premultiplied);
    const SharedPixels halfPixels(half);
    const QTransform halfMatrix = matrix * QTransform::fromScale(0.5, 0.5);
    const QRect halfArea = half.rect();
    const int count = bandCount(halfArea);
    paintBands(count, [&](int i) {
      const QRect band = bandRect(halfArea, i);
      if (band.isEmpty())
        return;
      QImage pixels = halfPixels.picture();
      {
        QPainter painter(&pixels);
        painter.setClipRect(band);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(band, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        paintStraight(painter, halfMatrix, false);
      }
      QImage outputRows = outputPixels.picture();
      TRop::enlargeTwiceOver(outputRows, pixels, 2 * band.top(), 2 * (band.bottom() + 1));
    });
  } else {
    // The layers composed at the canvas size, as renderFrame does, but only over the rows the output shows
    // (grown by the reach of the smoothing filter) and into a picture kept between frames. Whole rows: Qt steps
    // along a row from where the painted span starts, so a span cut short on the left would round differently.
    thread_local QImage kept;
    // The bands run on other threads, which must reach this thread's picture, not their own.
    QImage &composed = kept;
    if (composeFirst) {
      const QRect seen = matrix.inverted().mapRect(QRectF(output.rect())).toAlignedRect();
      // Whole strips, cut as the composition of the whole canvas cuts them.
      const int top = std::max(seen.top() - 2, 0) / kBandRows * kBandRows;
      const int bottom = (std::max(seen.bottom() + 2, 0) / kBandRows + 1) * kBandRows;
      const QRect shown = QRect(0, top, canvas.width(), bottom - top) & QRect(QPoint(0, 0), canvas);
      if (composed.size() != canvas)
        composed = QImage(canvas, QImage::Format_ARGB32_Premultiplied);
      const SharedPixels composedPixels(composed);
      const QImage backgroundPicture = pictures.value(0);
      paintInBands(composedPixels, shown, [&](QPainter &painter, const QRect &band) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        if (backgroundPicture.isNull())
          painter.fillRect(band, Qt::white);
        else
          painter.drawImage(band.topLeft(), backgroundPicture, band);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        paintUpperLayers(painter, *this, pictures, layerMatrix);
      });
    }

    paintInBands(outputPixels, outputArea, [&](QPainter &painter, const QRect &) {
      if (composeFirst) {
        painter.setWorldTransform(matrix);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        painter.drawImage(QPoint(0, 0), composed);
      } else {
        paintStraight(painter, matrix, smooth);
      }
    });
  }

  renderOverlayInto(output, matrix, frame, drawObjects, transition, quality);
}

void Sketch::renderLayersInto(QImage &output, const QTransform &matrix, int frame, int first, int last,
                              FrameQuality quality)
{
  if (output.isNull() || output.format() != QImage::Format_ARGB32_Premultiplied || first > last)
    return;
  const QSize canvas = baseSize(*this);
  const auto layerMatrix = matrixAtFrame(frame, panelFrames(*this));
  const bool smooth = quality == FrameQuality::Full;
  const SharedPixels outputPixels(output);
  const QList<QImage> pictures = layerPictures(*this, first, last);
  paintInBands(outputPixels, output.rect(), [&](QPainter &painter, const QRect &) {
    painter.setWorldTransform(matrix);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    if (first == 0)
      paintBackground(painter, *this, pictures);
    paintUpperLayers(painter, *this, pictures, layerMatrix, QRect(QPoint(0, 0), canvas), first, last);
  });
}

void Sketch::renderOverlayInto(QImage &output, const QTransform &matrix, int frame, bool drawObjects,
                               const Transition *transition, FrameQuality quality)
{
  QColor fade;
  const bool hasFade = fadeColorAt(transition, frame, panelFrames(*this), &fade);
  if (output.isNull() || (!drawObjects && !hasFade))
    return;
  QPainter painter(&output);
  painter.setWorldTransform(matrix);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, quality == FrameQuality::Full);
  if (drawObjects)
    paintObjects(painter, *this);
  if (hasFade)
    painter.fillRect(QRect(QPoint(0, 0), baseSize(*this)), fade);
}

QImage Sketch::renderFrame(int frame, bool useViewMatrix, bool drawObjects, const Transition *transition)
{
  const int frames = panelFrames(*this);
  QColor fade;
  const bool hasFade = fadeColorAt(transition, frame, frames, &fade);

  if (useViewMatrix || drawObjects) {
    QImage picture = whitePicture(baseSize(*this));
    if (picture.isNull())
      return picture;
    QPainter painter(&picture);
    if (useViewMatrix)
      painter.setWorldTransform(viewMatrix);
    paintFrame(painter, frame, drawObjects, nullptr);
    if (hasFade) {
      painter.resetTransform();
      painter.fillRect(picture.rect(), fade);
    }
    return picture;
  }

  const bool paintsOver = getLayerCount() >= 2 || hasFade;
  QImage base = basePicture(*this, paintsOver);
  if (!paintsOver || base.isNull())
    return base;
  QPainter painter(&base);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  const QList<QImage> pictures = layerPictures(*this);
  paintInStrips(painter, [&] { paintUpperLayers(painter, *this, pictures, matrixAtFrame(frame, frames)); });
  if (hasFade)
    painter.fillRect(base.rect(), fade);
  return base;
}

QImage Sketch::renderPartnerFrame(const Transition *transition, bool useViewMatrix, bool drawObjects)
{
  int frame = 0;
  const Halvern::Panel *partner = partnerPanel(*this, transition, &frame);
  Sketch *sketch = partner ? partner->getSketch() : nullptr;
  return sketch ? sketch->renderFrame(frame, useViewMatrix, drawObjects, nullptr) : QImage();
}

bool Sketch::renderPartnerFrameInto(QImage &output, const QTransform &matrix, const Transition *transition,
                                    bool drawObjects)
{
  int frame = 0;
  const Halvern::Panel *partner = partnerPanel(*this, transition, &frame);
  Sketch *sketch = partner ? partner->getSketch() : nullptr;
  if (!sketch)
    return false;
  sketch->renderFrameInto(output, matrix, frame, drawObjects, nullptr);
  return true;
}

QImage Sketch::renderBackground(bool drawObjects)
{
  Layer *background = getLayer(0);
  if (!background)
    return QImage();
  const QImage image = background->getImage();
  QImage picture = whitePicture(image.size());
  QPainter painter(&picture);
  painter.drawImage(QPoint(0, 0), image);
  if (drawObjects)
    paintObjects(painter, *this);
  return picture;
}

QImage Sketch::flatten()
{
  Layer *background = getLayer(0);
  if (!background)
    return QImage();
  QImage picture = background->getImageCopy();
  QPainter painter(&picture);
  paintUpperLayers(painter, *this, layerPictures(*this), currentMatrixOf);
  return picture;
}

QRectF Sketch::getCameraRectAt(int frame) const
{
  const Camera *camera = getCamera();
  if (!camera)
    return QRectF(QPointF(0, 0), QSizeF(baseSize(*this)));
  const CameraWeight weight = cameraWeightAt(camera, frame, panelFrames(*this));
  const QRectF start = camera->getStartRect();
  if (weight.atStart)
    return start;
  const QRectF end = camera->getEndRect();
  if (weight.atEnd)
    return end;

  const double t = weight.t;
  if (camera->hasLinearPath) {
    const double left = start.left() * (1 - t) + end.left() * t;
    const double top = start.top() * (1 - t) + end.top() * t;
    const double right = start.right() * (1 - t) + end.right() * t;
    const double bottom = start.bottom() * (1 - t) + end.bottom() * t;
    return QRectF(left, top, right - left, bottom - top);
  }
  QPainterPath path(start.center());
  path.quadTo(camera->curveControlPoint, end.center());
  const QPointF center = path.pointAtPercent(t);
  const double width = start.width() * (1 - t) + end.width() * t;
  const double height = start.height() * (1 - t) + end.height() * t;
  return QRectF(center.x() - width / 2, center.y() - height / 2, width, height);
}

double Sketch::getCameraAngleAt(int frame) const
{
  const Camera *camera = getCamera();
  if (!camera)
    return 0.0;
  const CameraWeight weight = cameraWeightAt(camera, frame, panelFrames(*this));
  if (weight.atStart)
    return camera->getStartAngle();
  if (weight.atEnd)
    return camera->getEndAngle();
  return camera->getStartAngle() * (1 - weight.t) + camera->getEndAngle() * weight.t;
}

QTransform Sketch::getCameraMatrixAt(int frame, const QSize &output) const
{
  const QRectF rect = getCameraRectAt(frame);
  if (rect.width() <= 0.0 || rect.height() <= 0.0)
    return QTransform();
  const double sx = output.width() / rect.width();
  const double sy = output.height() / rect.height();
  QTransform matrix(sx, 0, 0, sy, -rect.left() * sx, -rect.top() * sy);
  const QPointF center = rect.center();
  matrix.translate(center.x(), center.y());
  matrix.rotate(-getCameraAngleAt(frame));
  matrix.translate(-center.x(), -center.y());
  return matrix;
}

QPair<double, double> Sketch::getCameraScaleAt(int frame, const QSize &output) const
{
  const QRectF rect = getCameraRectAt(frame);
  if (rect.width() <= 0.0 || rect.height() <= 0.0)
    return qMakePair(1.0, 1.0);
  return qMakePair(output.width() / rect.width(), output.height() / rect.height());
}

QTransform Sketch::getPartnerCameraMatrix(const QSize &output, const Transition *transition) const
{
  int frame = 0;
  const Halvern::Panel *partner = partnerPanel(*this, transition, &frame);
  const Sketch *sketch = partner ? partner->getSketch() : nullptr;
  return sketch ? sketch->getCameraMatrixAt(frame, output) : QTransform();
}

double Sketch::getPartnerOpacity(int frame, const Transition *transition) const
{
  double start, end;
  if (!dissolveLengths(transition, &start, &end))
    return 0.0;
  if (isOutgoing(*this, transition)) {
    const int frames = panelFrames(*this);
    return frame >= frames - start ? (frame - (frames - start)) / (start + end) : 0.0;
  }
  return frame <= end ? 1.0 - (frame + start) / (start + end) : 0.0;
}

double Sketch::getWipeProgress(int frame, const Transition *transition) const
{
  double start, end;
  if (!dissolveLengths(transition, &start, &end))
    return 0.0;
  if (isOutgoing(*this, transition))
    return getPartnerOpacity(frame, transition);
  return frame <= end ? (frame + start) / (start + end) : 0.0;
}

QRect Sketch::getWipeRect(int frame, const Transition *transition, const QSize &output) const
{
  const QRect none;
  double start, end;
  if (!dissolveLengths(transition, &start, &end))
    return none;
  const int type = transition->getType();
  if (type != WipeType && type != WipeReverseType)
    return none;

  const double x = getWipeProgress(frame, transition);
  const double width = output.width();
  const int covered = int(width * x);
  const int uncovered = int(width - width * x);
  const bool outgoing = isOutgoing(*this, transition);
  int left, right;
  if (outgoing == (type == WipeType)) {
    // The partner stands at the left edge in a wipe seen from the outgoing panel and in a reverse wipe seen
    // from the incoming one.
    left = 0;
    right = (outgoing ? covered : uncovered) - 1;
  } else {
    left = outgoing ? uncovered : covered;
    right = covered + uncovered - 1;
  }
  return QRect(QPoint(left, 0), QPoint(right, output.height() - 1));
}
