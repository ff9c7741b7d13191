#include "reducedlayers.h"

#include "heldpictures.h"
#include "layer.h"
#include "pictureloads.h"
#include "sketch.h"
#include "timagecache.h"
#include "trop.h"
#include "tsmartobject.h"
#include "tthreadpools.h"

#include <QDataStream>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPainter>
#include <QtConcurrent>

#include <atomic>
#include <cmath>
#include <list>
#include <mutex>

struct ReducedLayers::Request
{
  TSmartPointerT<Layer> layer;
  TFilePath file;
  bool isBackground = false;
  QSize canvasSize;
  int level = 0;
  int margin = 0;
  // Pixels in memory to reduce; null when they are to be read.
  QImage pixels;
  // The canvas still wants the read while the count is at the value it had when the read was asked for.
  std::shared_ptr<const std::atomic<int>> generation;
  int wanted = 0;

  bool stillWanted() const { return generation->load() == wanted; }
};

struct ReducedLayers::Loaded
{
  Request request;
  QImage full;
  QImage reduced;
  qint64 key = 0;
  // The pixels are those of the request's file.
  bool fromFile = false;
};

// The background reads of one canvas: each batch a map on the loading pool, watched so that its pictures arrive on
// the GUI thread one by one; the picture-loading progress follows them. A batch's watcher goes when the next batch
// starts after it ended. A clear() makes every read asked for before it unwanted: those not begun read nothing,
// the others store nothing, and nothing of theirs arrives.
class ReducedLayers::Reads
{
public:
  explicit Reads(ReducedLayers *owner) : m_owner(owner) {}

  void start(const QList<Request> &requests)
  {
    m_batches.remove_if([](const Batch &batch) { return batch.ended; });
    Batch &batch = m_batches.emplace_back();
    QFutureWatcher<Result> *watcher = &batch.watcher;
    QObject::connect(watcher, &QFutureWatcher<Result>::resultReadyAt, watcher, [this, watcher](int i) {
      // Taken out of the batch's results, which stay until the next batch: pixels held there would make a stroke
      // on them copy them first, and pass the cache's budget.
      const Loaded loaded = std::move(*watcher->resultAt(i));
      if (loaded.request.stillWanted())
        m_owner->arrived(loaded);
    });
    QObject::connect(watcher, &QFutureWatcher<Result>::finished, watcher, [&batch] { batch.ended = true; });
    PictureLoads::instance()->watch(watcher);
    watcher->setFuture(QtConcurrent::mapped(TThreadPools::loading(), requests, [](const Request &request) {
      return std::make_shared<Loaded>(ReducedLayers::read(request));
    }));
  }

  // The count requests carry; clear() moves it on.
  const std::shared_ptr<std::atomic<int>> &generation() const { return m_generation; }
  void forgetAll()
  {
    ++*m_generation;
    for (Batch &batch : m_batches)
      batch.watcher.cancel();
  }

private:
  using Result = std::shared_ptr<Loaded>;
  struct Batch
  {
    QFutureWatcher<Result> watcher;
    bool ended = false;
  };

  ReducedLayers *m_owner;
  std::list<Batch> m_batches;
  std::shared_ptr<std::atomic<int>> m_generation = std::make_shared<std::atomic<int>>(0);
};

namespace
{
// The cache keys of the full pixels the canvases keep, with how many keep each.
struct KeptRegistry
{
  std::mutex mutex;
  std::unordered_map<qint64, int> counts;
};

KeptRegistry &keptRegistry()
{
  static KeptRegistry registry;
  return registry;
}

void countKept(const QImage &image, int change)
{
  if (image.isNull())
    return;
  KeptRegistry &registry = keptRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  int &count = registry.counts[image.cacheKey()];
  count += change;
  if (count <= 0)
    registry.counts.erase(image.cacheKey());
}
} // namespace

ReducedLayers::KeptPixels &ReducedLayers::KeptPixels::operator=(const KeptPixels &other)
{
  if (this != &other)
    set(other.m_image);
  return *this;
}

void ReducedLayers::KeptPixels::set(const QImage &image)
{
  if (image.cacheKey() == m_image.cacheKey() && image.isNull() == m_image.isNull())
    return;
  countKept(image, 1);
  countKept(m_image, -1);
  m_image = image;
}

bool ReducedLayers::keepsPixels(const QImage &picture)
{
  KeptRegistry &registry = keptRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  return !picture.isNull() && registry.counts.count(picture.cacheKey()) > 0;
}

ReducedLayers::FileStamp ReducedLayers::FileStamp::of(const Layer *layer)
{
  if (layer->imageState.load() == ImageModified || layer->imageFile.isEmpty())
    return FileStamp();
  const QFileInfo file(layer->imageFile.getQString());
  if (!file.isFile())
    return FileStamp();
  return {file.filePath(), file.lastModified(), file.size()};
}

bool ReducedLayers::FileStamp::stillRead(const Layer *layer) const
{
  if (path.isEmpty() || layer->imageState.load() == ImageModified || layer->imageFile.getQString() != path)
    return false;
  const QFileInfo file(path);
  return file.lastModified() == time && file.size() == size;
}

ReducedLayers::ReducedLayers() : m_reads(std::make_unique<Reads>(this))
{
  // Pixels a canvas keeps are not compressed as the cache lets them go: that would hold them twice.
  static const bool asked = (TImageCache::instance()->setHeldElsewhere(&ReducedLayers::keepsPixels), true);
  Q_UNUSED(asked);
}

// The watchers go first: no read arrives at a canvas being destroyed. The reads go on, and the image cache keeps
// what they read.
ReducedLayers::~ReducedLayers()
{
  m_reads.reset();
}

void ReducedLayers::clear()
{
  m_reads->forgetAll();
  m_entries.clear();
  m_loading.clear();
  m_requests.clear();
  m_shown.clear();
  m_atHand.clear();
}

int ReducedLayers::levelFor(double scale)
{
  if (!(scale > 0.0) || scale > 0.5)
    return 0;
  return std::min(12, int(std::floor(std::log2(1.0 / scale))));
}

int ReducedLayers::shownLevel(const Layer *layer) const
{
  const auto found = m_entries.find(layer);
  return found == m_entries.end() || found->second.reduced.picture.isNull() ? -1 : found->second.reduced.level;
}

void ReducedLayers::strokeChanged(const Layer *layer, const QRect &layerRect, qint64 before, qint64 after)
{
  const auto found = m_entries.find(layer);
  if (found == m_entries.end())
    return;
  Entry &entry = found->second;
  // Only a chain of changes that starts at the pixels the reduced picture was made from can be redone in part.
  const bool followsKept = entry.pending.isEmpty() && entry.reduced.key == before;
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

void ReducedLayers::strokeStarts(const Layer *layer, const QImage &pixels)
{
  const auto found = m_entries.find(layer);
  if (found == m_entries.end() || !found->second.pending.isEmpty() || pixels.isNull())
    return;
  Reduction &reduced = found->second.reduced;
  if (!reduced.picture.isNull() && reduced.size == pixels.size() && reduced.file.stillRead(layer))
    reduced.key = pixels.cacheKey();
}

void ReducedLayers::handBack(Layer *layer)
{
  const auto found = m_entries.find(layer);
  if (found == m_entries.end() || found->second.full.image().isNull())
    return;
  Entry &entry = found->second;
  if (!entry.fullFile.stillRead(layer) || TImageCache::instance()->isCached(layer->cacheId))
    return;
  const QImage kept = entry.full.image();
  entry.full.set(QImage());
  layer->adoptPicture(layer->imageFile, kept, true);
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

// A clear picture for pixels of the size reduced by level, inside a margin of that many reduced pixels.
QImage clearReduced(const QSize &size, int level, int margin)
{
  return TRop::transparentImage(TRop::reducedSize(size, level) + QSize(2 * margin, 2 * margin));
}
} // namespace

const QImage *ReducedLayers::redoneInPart(const Layer *layer, const QImage &image, int level, int margin)
{
  Entry &entry = m_entries[layer];
  const qint64 key = image.cacheKey();
  if (entry.pending.isEmpty() || entry.pendingKey != key)
    return nullptr;
  Reduction &reduced = entry.reduced;
  const bool sameShape =
      reduced.level == level && reduced.margin == margin && reduced.size == image.size() && !reduced.picture.isNull();
  if (sameShape) {
    QImage inside = insideMargin(reduced.picture, margin);
    reduceArea(inside, image, level, entry.pending);
  } else if (entry.clearBeforePending) {
    // Pixels that were all clear but for the pending blocks only need those reduced: the rest stays clear.
    reduced.picture = clearReduced(image.size(), level, margin);
    if (reduced.picture.isNull())
      return nullptr;
    QImage inside = insideMargin(reduced.picture, margin);
    reduceArea(inside, image, level, entry.pending);
    reduced.level = level;
    reduced.margin = margin;
    reduced.size = image.size();
  } else {
    return nullptr;
  }
  reduced.key = key;
  reduced.file = FileStamp::of(layer);
  entry.before = Reduction();
  entry.pending = QRect();
  entry.pendingKey = 0;
  entry.clearBeforePending = false;
  return &reduced.picture;
}

bool ReducedLayers::showsPixels(const Reduction &reduction, const Layer *layer, int level, int margin)
{
  if (reduction.level != level || reduction.margin != margin || reduction.picture.isNull())
    return false;
  const QImage held = TImageCache::instance()->peek(layer->cacheId);
  if (!held.isNull())
    return held.cacheKey() == reduction.key && held.size() == reduction.size;
  // The cache lets go only of pixels that are unchanged since their file was read or written: read again, they
  // are the file's as it is now.
  return reduction.file.stillRead(layer);
}

bool ReducedLayers::needsReading(const Layer *layer)
{
  const TImageCache *cache = TImageCache::instance();
  if (!cache->peek(layer->cacheId).isNull())
    return false;
  // Held compressed, or never read (or let go for room) while they are the file's.
  return cache->isCached(layer->cacheId) || (layer->imageState.load() != ImageModified && !layer->imageFile.isEmpty());
}

const QImage *ReducedLayers::fullPixels(Layer *layer)
{
  const auto found = m_entries.find(layer);
  const QImage held = TImageCache::instance()->peek(layer->cacheId);
  if (!held.isNull()) {
    // The current layer's pixels are not kept here between paints: a second reference would make every stroke that
    // paints them in place copy them first. The others' are, so that the cache letting them go costs no read.
    if (found == m_entries.end() || layer == m_currentLayer) {
      if (found != m_entries.end())
        found->second.full.set(QImage());
      return &m_atHand.emplace_back(held);
    }
    Entry &entry = found->second;
    if (entry.full.image().cacheKey() != held.cacheKey()) {
      entry.full.set(held);
      entry.fullFile = FileStamp::of(layer);
    }
    return &entry.full.image();
  }
  if (found == m_entries.end() || found->second.full.image().isNull())
    return nullptr;
  const Entry &entry = found->second;
  // The cache let go of pixels only while they were the file's: what is kept here still is, unless the file changed.
  return entry.fullFile.stillRead(layer) ? &entry.full.image() : nullptr;
}

ReducedLayers::Shown ReducedLayers::lastShown(const Layer *layer, int level, int margin) const
{
  const auto found = m_entries.find(layer);
  if (found == m_entries.end() || found->second.reduced.picture.isNull())
    return {nullptr, level, margin, QSize()};
  const Reduction &reduced = found->second.reduced;
  return {&reduced.picture, reduced.level, reduced.margin, reduced.size};
}

ReducedLayers::Shown ReducedLayers::current(Layer *layer, int level, int margin)
{
  auto found = m_entries.find(layer);
  if (found != m_entries.end() && found->second.pending.isEmpty()) {
    Entry &entry = found->second;
    if (showsPixels(entry.reduced, layer, level, margin))
      return {&entry.reduced.picture, level, margin, entry.reduced.size};
    // Back at the level shown before: its picture serves while it still shows the pixels.
    if (showsPixels(entry.before, layer, level, margin)) {
      std::swap(entry.reduced, entry.before);
      return {&entry.reduced.picture, level, margin, entry.reduced.size};
    }
  }
  if (level == 0) {
    m_entries.try_emplace(layer);
    const QImage *full = fullPixels(layer);
    // Pixels that need no reading (a blank picture made on first use) are taken at once.
    if (!full && !needsReading(layer) && !layer->getImage().isNull())
      full = fullPixels(layer);
    if (full)
      return {full, 0, 0, full->size()};
  }
  // Pixels a read under way has put into the cache are reduced by that read, not here.
  const bool unread = needsReading(layer);
  if (level == 0 || m_loading.count(layer) || unread) {
    if (unread)
      requestRead(layer, level, margin);
    return lastShown(layer, level, margin);
  }
  const QImage image = layer->getImage();
  if (image.isNull())
    return {nullptr, level, margin, QSize()};
  if (const QImage *picture = redoneInPart(layer, image, level, margin))
    return {picture, level, margin, image.size()};
  // A whole picture is reduced on the loading pool from the pixels in memory.
  requestRead(layer, level, margin, image);
  return lastShown(layer, level, margin);
}

bool ReducedLayers::requestRead(Layer *layer, int level, int margin, const QImage &pixels)
{
  // A file that gave no picture is not read again for every paint.
  const auto found = m_entries.find(layer);
  if (pixels.isNull() && found != m_entries.end() && !found->second.unreadable.isEmpty() &&
      found->second.unreadable == layer->imageFile.getQString())
    return false;
  if (!m_loading.insert(layer).second)
    return true;
  // What the read needs is taken here, on the GUI thread; the reference keeps the layer alive meanwhile.
  m_requests.push_back({layer, layer->imageFile, layer->isBackground, layer->canvasSize, level, margin, pixels,
                        m_reads->generation(), m_reads->generation()->load()});
  return true;
}

void ReducedLayers::startReadsLater()
{
  if (m_requests.empty() || m_startQueued)
    return;
  m_startQueued = true;
  QMetaObject::invokeMethod(
      &m_context,
      [this] {
        m_startQueued = false;
        startReads();
      },
      Qt::QueuedConnection);
}

void ReducedLayers::startReads()
{
  if (m_requests.empty())
    return;
  m_reads->start(QList<Request>(m_requests.begin(), m_requests.end()));
  m_requests.clear();
}

ReducedLayers::Loaded ReducedLayers::read(const Request &request)
{
  TImageCache *cache = TImageCache::instance();
  Layer *layer = request.layer.getPointer();
  Loaded loaded;
  loaded.request = request;
  if (!request.stillWanted())
    return loaded;
  // A compressed copy is decompressed into the cache; pixels only in the file are read, and the layer takes them
  // unless it was changed meanwhile, or the canvas no longer wants them. Its image state belongs to the GUI thread,
  // which marks it loaded on first use.
  QImage image = request.pixels;
  if (image.isNull())
    image = cache->get(layer->cacheId, false);
  if (image.isNull()) {
    const QImage picture = Layer::readPicture(request.file, request.isBackground, request.canvasSize);
    if (!request.stillWanted())
      return loaded;
    image = layer->adoptPicture(request.file, picture, false) ? picture : cache->get(layer->cacheId, false);
  }
  loaded.fromFile = !image.isNull() && layer->imageState.load() != ImageModified;
  if (image.isNull())
    return loaded;
  loaded.key = image.cacheKey();
  if (request.level == 0) {
    loaded.full = image;
    return loaded;
  }
  loaded.reduced = clearReduced(image.size(), request.level, request.margin);
  if (!loaded.reduced.isNull()) {
    QImage inside = insideMargin(loaded.reduced, request.margin);
    TRop::reduce(inside, image, request.level, image.rect());
  }
  loaded.full = image;
  return loaded;
}

void ReducedLayers::arrived(const Loaded &loaded)
{
  Layer *layer = loaded.request.layer.getPointer();
  // A layer no longer shown takes nothing.
  if (!m_loading.erase(layer))
    return;
  Entry &entry = m_entries[layer];
  entry.unreadable = loaded.full.isNull() && loaded.request.pixels.isNull() ? loaded.request.file.getQString()
                                                                             : QString();
  const FileStamp file =
      loaded.fromFile && layer->imageFile == loaded.request.file ? FileStamp::of(layer) : FileStamp();
  // Pixels painted on meanwhile are brought up to date by the next paint as usual.
  if (loaded.request.level == 0 && !loaded.full.isNull()) {
    entry.full.set(loaded.full);
    entry.fullFile = file;
  } else if (!loaded.reduced.isNull() && entry.pending.isEmpty()) {
    // The picture of another level stays for a switch back to it.
    if (entry.reduced.level != loaded.request.level || entry.reduced.margin != loaded.request.margin)
      entry.before = std::move(entry.reduced);
    entry.reduced = {loaded.reduced, loaded.request.level, loaded.request.margin, loaded.full.size(), loaded.key,
                     file};
    m_reducedPixels += qint64(loaded.full.width()) * loaded.full.height();
  }
  if (m_arrived)
    m_arrived();
}

bool ReducedLayers::fullPictures(Sketch &sketch, HeldPictures &held)
{
  m_atHand.clear();
  m_currentLayer = sketch.getCurrentLayer();
  bool ready = true;
  for (int i = 0; i < sketch.getLayerCount(); ++i) {
    Layer *layer = sketch.getLayer(i);
    if (layer->hidden || (i > 0 && layer->isUndrawn()))
      continue;
    m_entries.try_emplace(layer);
    if (const QImage *full = fullPixels(layer)) {
      held.insert(layer, *full);
    } else if (needsReading(layer) && requestRead(layer, 0, 0)) {
      ready = false;
    }
  }
  m_atHand.clear();
  startReadsLater();
  return ready;
}

void ReducedLayers::dropFullPictures()
{
  for (auto &[layer, entry] : m_entries)
    entry.full.set(QImage());
}

void ReducedLayers::reduceArea(QImage &picture, const QImage &image, int level, const QRect &area)
{
  const QRect inside = area & image.rect();
  if (inside.isEmpty())
    return;
  // Only a paint's stroke blocks come here, on the GUI thread; the loading pool reduces whole pictures itself.
  const qint64 pixels = qint64(inside.width()) * inside.height();
  m_reducedPixels += pixels;
  m_guiReducedPixels += pixels;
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
    const Shown shown = current(layer, level, i == 0 ? 0 : 1);
    if (i > 0 && shown.size.isEmpty())
      continue;
    stream << quintptr(layer) << layer->hidden << (shown.picture ? shown.picture->cacheKey() : 0) << shown.level
           << shown.size;
    if (i > 0)
      stream << layer->getCurrentMatrix() << (layer->isFullCanvas ? QPoint(0, 0) : layer->getBBoxTopLeft());
  }
  m_atHand.clear();
  startReadsLater();
  return state;
}

void ReducedLayers::paint(QPainter &painter, Sketch &sketch, int level, const QSize &canvas)
{
  keepOnly(sketch);
  m_currentLayer = sketch.getCurrentLayer();
  // A shown picture reduced by its level, inside its margin, covers the layer's full size from its origin.
  const auto draw = [&](QPainter &target, const Shown &shown, const QPoint &origin) {
    if (!shown.picture || shown.picture->isNull())
      return;
    const int step = 1 << shown.level;
    const QPoint corner = origin - QPoint(shown.margin * step, shown.margin * step);
    target.drawImage(QRectF(corner, QSizeF(shown.picture->size() * step)), *shown.picture,
                     QRectF(shown.picture->rect()));
  };

  if (Layer *background = sketch.getLayer(0)) {
    if (background->hidden) {
      painter.fillRect(QRect(QPoint(0, 0), background->getImageSize()), Qt::white);
    } else {
      // The canvas's own picture, drawn over exactly its area.
      const Shown shown = current(background, level, 0);
      if (shown.picture && !shown.picture->isNull())
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(shown.size)), *shown.picture, QRectF(shown.picture->rect()));
    }
  }
  // A layer cut to its drawing may be thinner than a pixel of the view, which would then cover no pixel's centre and
  // show nothing: a clear margin of one reduced pixel makes it cover at least one and a half.
  // Each layer's size comes with what it is drawn from: no file is asked for it.
  sketch.paintCurrentLayers(
      painter, canvas,
      [&](Layer *layer) { return (m_shown[layer] = current(layer, level, level == 0 ? 0 : 1)).size; },
      [&](QPainter &layerPainter, Layer *layer, const QSize &, const QPoint &origin) {
        draw(layerPainter, m_shown[layer], origin);
      });
  m_shown.clear();
  m_atHand.clear();
  startReadsLater();
}
