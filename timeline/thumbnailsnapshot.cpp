/*
 * Flattens a sketch in two stages. take() gathers the bottom layer, the drawable layers above it
 * and their placements; render() and renderView() later paint from that, fetching the rasters only
 * then. The list runs from the bottom layer up, so later entries cover earlier ones.
 */
#include "thumbnailsnapshot.h"

#include "sketch.h"

#include <QPainter>

ThumbnailSnapshot ThumbnailSnapshot::take(Sketch *sketch)
{
  ThumbnailSnapshot snapshot;
  // Layer 0 is kept even when hidden, because it also supplies the canvas size; the loop below
  // therefore starts at 1.
  Layer *background = sketch ? sketch->getLayer(0) : nullptr;
  if (!background)
    return snapshot;
  snapshot.background = background;
  snapshot.backgroundHidden = background->hidden;
  snapshot.canvasSize = background->getImageSize();
  for (int i = 1; i < sketch->getLayerCount(); ++i) {
    Layer *layer = sketch->getLayer(i);
    if (layer->hidden || layer->isUndrawn())
      continue;
    snapshot.layers.append({layer, layer->getCurrentMatrix(), layer->pictureBox()});
  }
  return snapshot;
}

QImage ThumbnailSnapshot::render(const QSize &size) const
{
  QImage picture(size, QImage::Format_ARGB32_Premultiplied);
  if (isEmpty() || canvasSize.isEmpty() || size.isEmpty()) {
    picture.fill(Qt::white);
    return picture;
  }
  // White stands in for a hidden background; otherwise its raster is drawn onto a transparent
  // picture.
  picture.fill(backgroundHidden ? Qt::white : Qt::transparent);
  QPainter painter(&picture);
  const QTransform toPicture =
      QTransform::fromScale(double(size.width()) / canvasSize.width(), double(size.height()) / canvasSize.height());
  painter.setWorldTransform(toPicture);
  if (!backgroundHidden)
    painter.drawImage(QPoint(0, 0), background->getRaster(false));
  for (const PlacedLayer &placed : layers) {
    const QImage image = placed.layer->getRaster(false);
    if (image.isNull())
      continue;
    // QTransform applies the left factor first: the layer is placed on the canvas, then the canvas
    // is squeezed into the picture.
    painter.setWorldTransform(placed.matrix * toPicture);
    painter.drawImage(placed.box.origin(image.size()), image);
  }
  return picture;
}

QImage ThumbnailSnapshot::renderView(const QTransform &view, double scale, const QColor &fill) const
{
  QImage picture(int(canvasSize.width() * scale), int(canvasSize.height() * scale),
                 QImage::Format_ARGB32_Premultiplied);
  // The size is truncated, so a canvas times scale below one pixel gives a null image, which a
  // QPainter can't paint on.
  if (picture.isNull())
    return picture;
  picture.fill(fill);
  if (isEmpty())
    return picture;
  QPainter painter(&picture);
  const QTransform outer = view * QTransform::fromScale(scale, scale);
  painter.setWorldTransform(outer);
  const QRect canvas(QPoint(0, 0), canvasSize);
  if (backgroundHidden)
    painter.fillRect(canvas, Qt::white);
  else
    painter.drawImage(QPoint(0, 0), background->getRaster(false));
  // Set while the outer transform is active, so the clip stays on the canvas's edges when each
  // layer changes the transform.
  painter.setClipRect(canvas);
  for (const PlacedLayer &placed : layers) {
    const QImage image = placed.layer->getRaster(false);
    if (image.isNull())
      continue;
    painter.setWorldTransform(placed.matrix * outer);
    painter.drawImage(placed.box.origin(image.size()), image);
  }
  return picture;
}

QImage makeTimeLineThumbnail(const ThumbnailSnapshot &snapshot)
{
  // Twice the final size each way, so smoothing has about four samples per pixel.
  return snapshot.render(QSize(140, 96)).scaled(70, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
