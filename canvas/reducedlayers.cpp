#include "reducedlayers.h"

#include "layer.h"
#include "sketch.h"
#include "timagecache.h"
#include "trop.h"

#include <QDataStream>
#include <QFileInfo>
#include <QPainter>

#include <cmath>
#include <unordered_set>

int ReducedLayers::levelFor(double scale)
{
  if (!(scale > 0.0) || scale > 0.5)
    return 0;
  return std::min(12, int(std::floor(std::log2(1.0 / scale))));
}

void ReducedLayers::strokeChanged(const Layer *layer, const QRect &layerRect, qint64 before, qint64 after)
{
  const auto found = m_entries.find(layer);
  if (found == m_entries.end())
    return;
  Entry &entry = found->second;
  // Only a chain of changes that starts at the pixels the reduced picture was made from can be redone in part.
  const bool followsKept = entry.pending.isEmpty() && entry.key == before;
  const bool followsPending = !entry.pending.isEmpty() && entry.pendingKey == before;
  if (!followsKept && !followsPending) {
    entry.pending = QRect();
    entry.pendingKey = 0;
    entry.clearBeforePending = false;
    return;
  }
  entry.pending |= layerRect;
  entry.pendingKey = after;
}

void ReducedLayers::strokeOnUndrawn(const Layer *layer, const QRect &layerRect, qint64 after)
{
  Entry &entry = m_entries[layer];
  entry = Entry();
  entry.clearBeforePending = true;
  entry.pending = layerRect;
  entry.pendingKey = after;
}

namespace
{
// The reduced pixels inside a margin, as a picture over the same memory.
QImage insideMargin(QImage &picture, int margin)
{
  const qsizetype bytesPerLine = picture.bytesPerLine();
  return QImage(picture.bits() + margin * bytesPerLine + margin * 4, picture.width() - 2 * margin,
                picture.height() - 2 * margin, bytesPerLine, picture.format());
}
}

const QImage &ReducedLayers::reduced(const Layer *layer, const QImage &image, int level, int margin)
{
  Entry &entry = m_entries[layer];
  const qint64 key = image.cacheKey();
  const bool sameShape =
      entry.level == level && entry.margin == margin && entry.size == image.size() && !entry.reduced.isNull();
  if (sameShape && entry.key == key)
    return entry.reduced;
  const bool pendingNow = !entry.pending.isEmpty() && entry.pendingKey == key;
  if (sameShape && pendingNow) {
    QImage inside = insideMargin(entry.reduced, margin);
    reduceArea(inside, image, level, entry.pending);
  } else {
    entry.reduced = TRop::transparentImage(TRop::reducedSize(image.size(), level) + QSize(2 * margin, 2 * margin));
    if (entry.reduced.isNull())
      return entry.reduced;
    QImage inside = insideMargin(entry.reduced, margin);
    // Pixels that were all clear but for the pending blocks only need those reduced: the rest stays clear.
    reduceArea(inside, image, level, entry.clearBeforePending && pendingNow ? entry.pending : image.rect());
    entry.level = level;
    entry.margin = margin;
    entry.size = image.size();
  }
  entry.key = key;
  entry.pending = QRect();
  entry.pendingKey = 0;
  entry.clearBeforePending = false;
  return entry.reduced;
}

bool ReducedLayers::showsPixels(const Entry &entry, const Layer *layer, int level, int margin)
{
  if (entry.level != level || entry.margin != margin || entry.reduced.isNull() || !entry.pending.isEmpty())
    return false;
  const QImage held = TImageCache::instance()->peek(layer->cacheId);
  if (!held.isNull())
    return held.cacheKey() == entry.key && held.size() == entry.size;
  // The cache lets go only of pixels that are unchanged since their file was read or written: read again, they
  // are the file's as it is now.
  if (entry.file.isEmpty() || layer->imageState.load() == ImageModified || layer->imageFile.getQString() != entry.file)
    return false;
  const QFileInfo file(entry.file);
  return file.lastModified() == entry.fileTime && file.size() == entry.fileSize;
}

const QImage &ReducedLayers::current(Layer *layer, int level, int margin, QSize *size)
{
  static const QImage none;
  const auto found = m_entries.find(layer);
  if (found != m_entries.end() && showsPixels(found->second, layer, level, margin)) {
    *size = found->second.size;
    return found->second.reduced;
  }
  // Pixels the cache does not hold come from the file, or from a copy of what the file holds.
  const bool fromFile = TImageCache::instance()->peek(layer->cacheId).isNull() &&
                        layer->imageState.load() != ImageModified && !layer->imageFile.isEmpty();
  const QImage image = layer->getImage();
  *size = image.size();
  if (image.isNull())
    return none;
  const QImage &picture = reduced(layer, image, level, margin);
  Entry &entry = m_entries[layer];
  entry.file.clear();
  if (fromFile) {
    const QFileInfo file(layer->imageFile.getQString());
    if (file.isFile()) {
      entry.file = file.filePath();
      entry.fileTime = file.lastModified();
      entry.fileSize = file.size();
    }
  }
  return picture;
}

void ReducedLayers::reduceArea(QImage &picture, const QImage &image, int level, const QRect &area)
{
  const QRect inside = area & image.rect();
  if (inside.isEmpty())
    return;
  m_reducedPixels += qint64(inside.width()) * inside.height();
  TRop::reduce(picture, image, level, inside);
}

void ReducedLayers::keepOnly(const Sketch &sketch)
{
  std::unordered_set<const Layer *> held;
  for (int i = 0; i < sketch.getLayerCount(); ++i)
    held.insert(sketch.getLayer(i));
  for (auto it = m_entries.begin(); it != m_entries.end();)
    it = held.count(it->first) ? std::next(it) : m_entries.erase(it);
}

QByteArray ReducedLayers::shownState(Sketch &sketch, int level, const QSize &canvas)
{
  QByteArray state;
  QDataStream stream(&state, QIODevice::WriteOnly);
  stream << level << canvas;
  for (int i = 0; i < sketch.getLayerCount(); ++i) {
    Layer *layer = sketch.getLayer(i);
    // Layers that show nothing leave no trace: adding one changes nothing shown.
    if (i > 0 && (layer->hidden || layer->isUndrawn()))
      continue;
    if (i == 0 && layer->hidden) {
      stream << quintptr(layer) << layer->hidden << layer->getImageSize();
      continue;
    }
    // The size comes with the reduced picture, from its entry while nothing changed: no file is asked for it.
    QSize size;
    const QImage &picture = current(layer, level, i == 0 ? 0 : 1, &size);
    if (i > 0 && size.isEmpty())
      continue;
    stream << quintptr(layer) << layer->hidden << picture.cacheKey() << size;
    if (i > 0)
      stream << layer->getCurrentMatrix() << (layer->isFullCanvas ? QPoint(0, 0) : layer->getBBoxTopLeft());
  }
  return state;
}

void ReducedLayers::paint(QPainter &painter, Sketch &sketch, int level, const QSize &canvas)
{
  keepOnly(sketch);
  const int step = 1 << level;

  if (Layer *background = sketch.getLayer(0)) {
    if (background->hidden) {
      painter.fillRect(QRect(QPoint(0, 0), background->getImageSize()), Qt::white);
    } else {
      // The canvas's own picture, drawn over exactly its area.
      QSize size;
      const QImage &picture = current(background, level, 0, &size);
      if (!picture.isNull())
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), picture, QRectF(picture.rect()));
    }
  }
  // A layer cut to its drawing may be thinner than a pixel of the view, which would then cover no pixel's centre and
  // show nothing: a clear margin of one reduced pixel makes it cover at least one and a half.
  sketch.paintCurrentLayers(painter, canvas, [&](QPainter &layerPainter, Layer *layer, const QSize &,
                                                 const QPoint &origin) {
    QSize size;
    const QImage &picture = current(layer, level, 1, &size);
    if (!picture.isNull())
      layerPainter.drawImage(QRectF(origin - QPoint(step, step), QSizeF(picture.size() * step)), picture,
                             QRectF(picture.rect()));
  });
}
