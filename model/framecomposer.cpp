#include "framecomposer.h"

#include "layer.h"
#include "panel.h"
#include "sketch.h"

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
  partnerImage = QImage();
  partnerFrame = QImage();
  stillRuns.clear();
  stillSignature.clear();
  candidateSignature.clear();
  cachedTransition = TSmartPointerT<Transition>();
  cachedPartnerOwner = nullptr;
}

void FrameComposer::compose(QImage &output, Halvern::Panel *panel, int frame, const QSize &camera,
                            const QTransform &toOutput, bool drawObjects)
{
  Sketch *sketch = panel ? panel->getSketch() : nullptr;
  if (!sketch || output.isNull())
    return;
  Transition *transition = panel->getTransitionAt(frame);
  const int type = transition ? transition->getType() : -1;
  const Transition *fade = type == FadeInType || type == FadeOutType ? transition : nullptr;
  composeLayers(output, panel, frame, sketch->getCameraMatrixAt(frame, camera) * toOutput, drawObjects, fade);
  if (type != DissolveType && type != WipeType && type != WipeReverseType)
    return;

  // The other panel of the transition is rendered once for the whole transition, and placed under its camera
  // once for each size of the output: each frame then only lays it over at its opacity or inside the wipe.
  const QTransform partnerMatrix = sketch->getPartnerCameraMatrix(camera, transition) * toOutput;
  if (partnerImage.isNull() || cachedTransition != transition || cachedPartnerOwner != panel) {
    partnerImage = sketch->renderPartnerFrame(transition, false, drawObjects);
    cachedTransition = TSmartPointerT<Transition>(transition);
    cachedPartnerOwner = panel;
    partnerFrame = QImage();
    ++partnerRenderCount;
  }
  if (partnerFrame.size() != output.size() || partnerFrameMatrix != partnerMatrix) {
    partnerFrame = QImage(output.size(), QImage::Format_ARGB32_Premultiplied);
    partnerFrame.fill(Qt::transparent);
    QPainter placing(&partnerFrame);
    placing.setRenderHint(QPainter::SmoothPixmapTransform, true);
    placing.setTransform(partnerMatrix);
    placing.drawImage(QPoint(0, 0), partnerImage);
    partnerFrameMatrix = partnerMatrix;
  }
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
