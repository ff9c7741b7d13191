#include "framecomposer.h"

#include "layer.h"
#include "panel.h"
#include "sketch.h"
#include "timagecache.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
qint64 bitsOf(double value)
{
  qint64 bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

void appendMatrix(QList<qint64> &signature, const QTransform &matrix)
{
  for (double value : {matrix.m11(), matrix.m12(), matrix.m21(), matrix.m22(), matrix.dx(), matrix.dy()})
    signature << bitsOf(value);
}
} // namespace

int FrameComposer::getStillPictureCount() const
{
  return int(std::count_if(stillRuns.begin(), stillRuns.end(), [](const QImage &i) { return !i.isNull(); }));
}

void FrameComposer::clear()
{
  partners.clear();
  stillRuns.clear();
  stillSignature.clear();
  candidateSignature.clear();
}

QImage FrameComposer::partnerPicture(Halvern::Panel *owner, Transition *transition, const QSize &camera,
                                     const QTransform &toOutput, const QSize &size, bool drawObjects)
{
  const QTransform matrix = owner->getSketch()->getPartnerCameraMatrix(camera, transition) * toOutput;
  for (const PartnerPicture &kept : std::as_const(partners))
    if (kept.owner == owner && kept.transition == transition && kept.matrix == matrix &&
        kept.drawObjects == drawObjects && kept.picture.size() == size)
      return kept.picture;
  QImage picture(size, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  owner->getSketch()->renderPartnerFrameInto(picture, matrix, transition, drawObjects);
  ++partnerRenderCount;
  // Both sides of the transition showing and of the next one.
  if (partners.size() >= 4)
    partners.removeFirst();
  partners.append({TSmartPointerT<Transition>(transition), owner, matrix, drawObjects, picture});
  return picture;
}

namespace
{
// Whether every picture the sketch shows is in memory uncompressed, so that rendering it neither reads a file nor
// decompresses a picture.
bool picturesInMemory(const Sketch *sketch)
{
  for (int i = 0; i < sketch->getLayerCount(); ++i) {
    const Layer *layer = sketch->getLayer(i);
    if (!layer->hidden && TImageCache::instance()->peek(layer->cacheId).isNull())
      return false;
  }
  return true;
}
} // namespace

void FrameComposer::prepareAhead(Halvern::Panel *panel, const QSize &camera, const QTransform &toOutput,
                                 const QSize &size, bool drawObjects)
{
  Transition *transition = panel ? panel->getEndTransition() : nullptr;
  if (!transition || !transition->isDissolveOrWipe() || size.isEmpty())
    return;
  Halvern::Panel *from = transition->getFromPanel();
  Halvern::Panel *to = static_cast<DissolveTransition *>(transition)->getToPanel();
  if (!from || !to || !from->getSketch() || !to->getSketch())
    return;
  // One picture a call, so that the pause between two frames stays short; the other side follows next time.
  for (auto [owner, partner] : {std::pair(from, to), std::pair(to, from)}) {
    const int before = partnerRenderCount;
    if (!picturesInMemory(partner->getSketch()))
      continue;
    partnerPicture(owner, transition, camera, toOutput, size, drawObjects);
    if (partnerRenderCount != before)
      return;
  }
}

void FrameComposer::compose(QImage &output, Halvern::Panel *panel, int frame, const QSize &camera,
                            const QTransform &toOutput, bool drawObjects)
{
  Sketch *sketch = panel ? panel->getSketch() : nullptr;
  if (sketch)
    composeWith(output, panel, frame, camera, sketch->getCameraMatrixAt(frame, camera) * toOutput, toOutput,
                drawObjects);
}

void FrameComposer::composeCanvas(QImage &canvas, Halvern::Panel *panel, int frame, const QSize &camera,
                                  bool drawObjects)
{
  Sketch *sketch = panel ? panel->getSketch() : nullptr;
  if (!sketch)
    return;
  // The other panel of a transition lies on the camera's frame; the inverse camera brings it onto this canvas.
  bool invertible = false;
  const QTransform toCanvas = sketch->getCameraMatrixAt(frame, camera).inverted(&invertible);
  composeWith(canvas, panel, frame, camera, QTransform(), invertible ? toCanvas : QTransform(), drawObjects);
}

void FrameComposer::composeWith(QImage &output, Halvern::Panel *panel, int frame, const QSize &camera,
                                const QTransform &layerMatrix, const QTransform &toOutput, bool drawObjects)
{
  Sketch *sketch = panel->getSketch();
  if (output.isNull())
    return;
  Transition *transition = panel->getTransitionAt(frame);
  const int type = transition ? transition->getType() : -1;
  const Transition *fade = type == FadeInType || type == FadeOutType ? transition : nullptr;
  composeLayers(output, panel, frame, layerMatrix, drawObjects, fade);
  if (type != DissolveType && type != WipeType && type != WipeReverseType)
    return;

  // The other panel of the transition is rendered once for the whole transition on the output, under its camera:
  // each frame then only lays it over at its opacity or inside the wipe.
  const QImage partnerFrame = partnerPicture(panel, transition, camera, toOutput, output.size(), drawObjects);
  QPainter partner(&output);
  if (type == DissolveType) {
    partner.setOpacity(sketch->getPartnerOpacity(frame, transition));
  } else {
    partner.setTransform(toOutput);
    partner.setClipRect(QRect(QPoint(0, 0), camera) & sketch->getWipeRect(frame, transition, camera));
    partner.resetTransform();
  }
  partner.drawImage(QPoint(0, 0), partnerFrame);
}

void FrameComposer::composeLayers(QImage &output, Halvern::Panel *panel, int frame, const QTransform &matrix,
                                  bool drawObjects, const Transition *fade)
{
  Sketch *sketch = panel->getSketch();
  const int count = sketch->getLayerCount();
  // A matrix that enlarges the drawing makes the renderer compose the canvas first: nothing to keep then.
  if (count == 0 || std::abs(matrix.determinant()) > 1.0) {
    sketch->renderFrameInto(output, matrix, frame, drawObjects, fade);
    return;
  }
  // Runs of layers that stay still (hidden or not animated) between runs of moving ones, and what the still
  // pictures depend on: the camera's matrix, the frame's size, each still layer's pixels and place.
  QList<std::pair<int, int>> runs;
  QList<bool> runIsStill;
  QList<qint64> signature{qint64(quintptr(sketch)), output.width(), output.height()};
  appendMatrix(signature, matrix);
  const int frames = panel->getDuration();
  for (int i = 0; i < count; ++i) {
    Layer *layer = sketch->getLayer(i);
    const bool still = layer->hidden || !layer->isAnimated();
    if (runs.isEmpty() || runIsStill.last() != still) {
      runs.append({i, i});
      runIsStill.append(still);
    } else {
      runs.last().second = i;
    }
    signature << qint64(quintptr(layer)) << (layer->hidden ? 1 : 0) << (still ? 1 : 0);
    if (still && !layer->hidden) {
      signature << layer->getImage().cacheKey() << layer->getBBoxTopLeft().x() << layer->getBBoxTopLeft().y();
      appendMatrix(signature, layer->getMatrixAtFrame(frame, frames));
    }
  }
  // The still pictures are made when the same still layers show a second frame in a row, so that a moving
  // camera, which changes them every frame, costs nothing more.
  if (signature != stillSignature) {
    if (signature != candidateSignature) {
      candidateSignature = signature;
      sketch->renderFrameInto(output, matrix, frame, drawObjects, fade);
      return;
    }
    stillRuns.clear();
    for (int r = 0; r < runs.size(); ++r) {
      QImage picture;
      if (runIsStill[r]) {
        picture = QImage(output.size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        sketch->renderLayersInto(picture, matrix, frame, runs[r].first, runs[r].second);
      }
      stillRuns.append(picture);
    }
    stillSignature = signature;
  }
  for (int r = 0; r < runs.size(); ++r) {
    if (runIsStill[r]) {
      QPainter painter(&output);
      painter.drawImage(QPoint(0, 0), stillRuns[r]);
    } else {
      sketch->renderLayersInto(output, matrix, frame, runs[r].first, runs[r].second);
    }
  }
  sketch->renderOverlayInto(output, matrix, frame, drawObjects, fade);
}
