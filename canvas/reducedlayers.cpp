#include "reducedlayers.h"

#include "heldpictures.h"
#include "layer.h"
#include "movingfiles.h"
#include "pictureloads.h"
#include "sketch.h"
#include "timagecache.h"
#include "tmappedtasks.h"
#include "trop.h"
#include "tsmartobject.h"
#include "tthreadpools.h"

#include <QDataStream>
#include <QFileInfo>
#include <QPainter>
#include <QThread>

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
  // What placed the layer's pixels when the read was asked for.
  Layer::PictureBox box;
  // The pixels the cache held when the read was asked for, to reduce; null when they are to be read.
  QImage pixels;
  // What the layer's pixels were when the read was asked for.
  Source source;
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
  // The pixels read.
  Source source;
};

// The background reads of one canvas: each batch a map on the loading pool, watched so that its pictures arrive on
// the GUI thread one by one; the picture-loading progress follows them. A batch goes when the next batch starts
// after it ended. A clear() makes every read asked for before it unwanted: those not begun read nothing, the others
// store nothing, and nothing of theirs arrives. The reads under way are waited for when the canvas goes.
class ReducedLayers::Reads
{
public:
  explicit Reads(ReducedLayers *owner) : m_owner(owner) {}
  ~Reads() { forgetAll(); }

  void start(const QList<Request> &requests)
  {
    m_batches.remove_if([](const Batch &batch) { return batch.ended; });
    Batch &batch = m_batches.emplace_back();
    TMappedTasks<Result> *tasks = &batch.tasks;
    QObject::connect(tasks->watcher(), &QFutureWatcherBase::resultReadyAt, tasks->watcher(), [this, tasks](int i) {
      // Taken out of the batch, which stays until the next batch: pixels held there would make a stroke on them
      // copy them first, and pass the cache's budget.
      const Result loaded = tasks->takeResult(i);
      if (loaded && loaded->request.stillWanted())
        m_owner->arrived(*loaded);
    });
    QObject::connect(tasks->watcher(), &QFutureWatcherBase::finished, tasks->watcher(),
                     [&batch] { batch.ended = true; });
    PictureLoads::instance()->watch(tasks->watcher());
    tasks->start(TThreadPools::loading(), requests, [](const Request &request) {
      return std::make_shared<Loaded>(ReducedLayers::read(request));
    });
  }

  // The count requests carry; clear() moves it on.
  const std::shared_ptr<std::atomic<int>> &generation() const { return m_generation; }
  void forgetAll()
  {
    ++*m_generation;
    for (Batch &batch : m_batches)
      batch.tasks.cancel();
  }

private:
  using Result = std::shared_ptr<Loaded>;
  struct Batch
  {
    TMappedTasks<Result> tasks;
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
  // Named by the layer's file, with the time and size of the file that stands for it, wherever a save is moving
  // it meanwhile (a move keeps both).
  const QString path = layer->imageFile.getQString();
  FileStamp stamp;
  MovingFiles::read(path, [&](const QString &at) {
    const QFileInfo file(at);
    if (!file.isFile())
      return false;
    stamp = {path, file.lastModified(), file.size()};
    return true;
  });
  return stamp;
}

bool ReducedLayers::Source::follow(const Source &now)
{
  if (key != 0 && key == now.key) {
    file = now.file;
    return true;
  }
  if (!file.isValid() || !(file == now.file))
    return false;
  if (now.key != 0)
    key = now.key;
  return true;
}

QByteArray ReducedLayers::Source::identity() const
{
  QByteArray bytes;
  QDataStream stream(&bytes, QIODevice::WriteOnly);
  // Pixels that are their file's are named by it alone: reading it again gives them another key.
  if (file.isValid())
    stream << file.path << file.time << file.size;
  else
    stream << key;
  return bytes;
}

ReducedLayers::Pixels ReducedLayers::pixelsOf(const Layer *layer)
{
  // The cache says whether the pixels it holds are still the file's, under its lock: a stroke painting them ends it.
  bool asFile = false;
  Pixels pixels;
  const TImageCache *cache = TImageCache::instance();
  pixels.held = cache->peek(layer->cacheId, &asFile);
  pixels.box = layer->pictureBox();
  // The size of pixels held compressed is known; that of pixels only in their file is not before they are read.
  pixels.origin = pixels.box.origin(pixels.held.isNull() ? cache->getSize(layer->cacheId) : pixels.held.size());
  if (pixels.held.isNull()) {
    // Pixels let go, compressed or never read are the file's while the layer is unmodified.
    pixels.source.file = FileStamp::of(layer);
    return pixels;
  }
  pixels.source.key = pixels.held.cacheKey();
  if (asFile)
    pixels.source.file = FileStamp::of(layer);
  return pixels;
}

ReducedLayers::ReducedLayers() : m_reads(std::make_unique<Reads>(this))
{
  // Pixels a canvas keeps are not compressed as the cache lets them go: that would hold them twice.
  static const bool asked = (TImageCache::instance()->setHeldElsewhere(&ReducedLayers::keepsPixels), true);
  Q_UNUSED(asked);
  m_movedObserver = Layer::addPictureMovedObserver([this](const Layer::PictureMoved &moved) { pictureMoved(moved); });
}

// The reads go first: no read arrives at a canvas being destroyed, and the image cache keeps what those under way
// read.
ReducedLayers::~ReducedLayers()
{
  Layer::removePictureMovedObserver(m_movedObserver);
  m_reads.reset();
}

void ReducedLayers::clear()
{
  m_reads->forgetAll();
  m_entries.clear();
  m_loading.clear();
  m_requests.clear();
  m_atHand.clear();
}

int ReducedLayers::keptCount() const
{
  return int(std::count_if(m_entries.begin(), m_entries.end(), [](const auto &entry) {
    return !entry.second.reduced.picture.isNull() || !entry.second.full.image().isNull();
  }));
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
  Blocks &blocks = m_entries[layer].pending;
  // A chain of changes grows as long as each starts where the one before ended; another one starts anew.
  if (!blocks.rect.isEmpty() && blocks.to == before) {
    blocks.rect |= layerRect;
  } else {
    blocks = Blocks();
    blocks.rect = layerRect;
    blocks.from = before;
  }
  blocks.to = after;
}

void ReducedLayers::strokeOnUndrawn(const Layer *layer, const QRect &layerRect, qint64 after)
{
  // The pictures made before the layer held no pixels show none of those it has now.
  Entry &entry = m_entries[layer];
  entry = Entry();
  entry.pending.rect = layerRect;
  entry.pending.fromClear = true;
  entry.pending.to = after;
}

void ReducedLayers::strokeStarts(const Layer *layer)
{
  const auto found = m_entries.find(layer);
  if (found == m_entries.end())
    return;
  Entry &entry = found->second;
  const Pixels pixels = pixelsOf(layer);
  for (Reduction *reduction : {&entry.reduced, &entry.before})
    if (!reduction->picture.isNull())
      reduction->source.follow(pixels.source);
  if (!entry.full.image().isNull())
    entry.fullSource.follow(pixels.source);
}

void ReducedLayers::handBack(Layer *layer)
{
  const auto found = m_entries.find(layer);
  if (found == m_entries.end() || found->second.full.image().isNull())
    return;
  Entry &entry = found->second;
  if (TImageCache::instance()->isCached(layer->cacheId))
    return;
  const QImage kept = entry.full.image();
  entry.full.set(QImage());
  // Pixels older than the layer's are dropped, never handed back as its file's.
  if (entry.fullSource.follow(pixelsOf(layer).source))
    layer->adoptPicture(layer->imageFile, kept, true);
}

namespace
{
// Whether two placements differ by rounding errors alone, far below a pixel of any view.
bool sameWithinRounding(const QTransform &a, const QTransform &b)
{
  const qreal values[][2] = {{a.m11(), b.m11()}, {a.m12(), b.m12()}, {a.m13(), b.m13()},
                             {a.m21(), b.m21()}, {a.m22(), b.m22()}, {a.m23(), b.m23()},
                             {a.m31(), b.m31()}, {a.m32(), b.m32()}, {a.m33(), b.m33()}};
  for (const auto &pair : values)
    if (std::abs(pair[0] - pair[1]) > 1e-6)
      return false;
  return true;
}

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

bool ReducedLayers::redoBlocks(Entry &entry, Reduction &reduction, const Pixels &pixels)
{
  const Blocks &blocks = entry.pending;
  if (blocks.rect.isEmpty() || blocks.fromClear || pixels.held.isNull() || blocks.to != pixels.source.key ||
      blocks.from != reduction.source.key || reduction.size != pixels.held.size() || reduction.origin != pixels.origin)
    return false;
  QImage inside = insideMargin(reduction.picture, reduction.margin);
  reduceArea(inside, pixels.held, reduction.level, blocks.rect);
  reduction.source = pixels.source;
  entry.pending = Blocks();
  return true;
}

bool ReducedLayers::needsReading(const Layer *layer)
{
  const TImageCache *cache = TImageCache::instance();
  if (!cache->peek(layer->cacheId).isNull())
    return false;
  // Held compressed, or never read (or let go for room) while they are the file's.
  return cache->isCached(layer->cacheId) || (layer->imageState.load() != ImageModified && !layer->imageFile.isEmpty());
}

const QImage *ReducedLayers::fullPixels(Layer *layer, Entry &entry, const Pixels &pixels)
{
  if (!pixels.held.isNull()) {
    // The current layer's pixels are not kept here between paints: a second reference would make every stroke that
    // paints them in place copy them first. The others' are, so that the cache letting them go costs no read.
    if (layer == m_currentLayer) {
      entry.full.set(QImage());
      return &m_atHand.emplace_back(pixels.held);
    }
    entry.full.set(pixels.held);
    entry.fullSource = pixels.source;
    return &entry.full.image();
  }
  if (entry.full.image().isNull())
    return nullptr;
  if (entry.fullSource.follow(pixels.source))
    return &entry.full.image();
  // The layer's pixels changed since, or its file did.
  entry.full.set(QImage());
  return nullptr;
}

ReducedLayers::Shown ReducedLayers::lastShown(const Entry &entry)
{
  if (entry.reduced.picture.isNull())
    return Shown();
  const Reduction &reduced = entry.reduced;
  return {&reduced.picture, reduced.level, reduced.margin, reduced.size, reduced.origin, false};
}

ReducedLayers::Shown ReducedLayers::current(Layer *layer, Pixels &pixels, int level, int margin)
{
  Entry &entry = m_entries[layer];
  // The picture of this level, or of the level shown before, serves while it shows the pixels, or once a stroke's
  // blocks are redone on it.
  for (Reduction *reduction : {&entry.reduced, &entry.before}) {
    if (reduction->picture.isNull() || reduction->level != level || reduction->margin != margin)
      continue;
    if (!reduction->source.follow(pixels.source) && !redoBlocks(entry, *reduction, pixels))
      continue;
    if (reduction == &entry.before)
      std::swap(entry.reduced, entry.before);
    return {&entry.reduced.picture, level, margin, entry.reduced.size, entry.reduced.origin, true};
  }
  if (level == 0) {
    const QImage *full = fullPixels(layer, entry, pixels);
    // Pixels that need no reading (a blank picture made on first use) are taken at once.
    if (!full && !needsReading(layer) && !layer->getImage().isNull()) {
      pixels = pixelsOf(layer);
      full = fullPixels(layer, entry, pixels);
    }
    if (full)
      return {full, 0, 0, full->size(), pixels.box.origin(full->size()), true};
  }
  // Pixels a read under way has put into the cache are reduced by that read, not here.
  const bool unread = needsReading(layer);
  if (level == 0 || m_loading.count(layer) || unread) {
    if (unread)
      requestRead(layer, level, margin, Pixels());
    return lastShown(entry);
  }
  if (pixels.held.isNull()) {
    layer->getImage();
    pixels = pixelsOf(layer);
    if (pixels.held.isNull())
      return Shown();
  }
  Blocks &blocks = entry.pending;
  if (blocks.fromClear && !blocks.rect.isEmpty() && blocks.to == pixels.source.key) {
    // Pixels that were all clear but for the stroke's blocks only need those reduced: the rest stays clear.
    Reduction reduction{
        clearReduced(pixels.held.size(), level, margin), level, margin, pixels.held.size(), pixels.origin, Source()};
    if (!reduction.picture.isNull()) {
      QImage inside = insideMargin(reduction.picture, margin);
      reduceArea(inside, pixels.held, level, blocks.rect);
      reduction.source = pixels.source;
      entry.reduced = std::move(reduction);
      entry.before = Reduction();
      blocks = Blocks();
      return {&entry.reduced.picture, level, margin, entry.reduced.size, entry.reduced.origin, true};
    }
  }
  // The whole picture is reduced on the loading pool from the pixels held; blocks that no picture can take are
  // dropped with the request, whose picture shows them.
  blocks = Blocks();
  requestRead(layer, level, margin, pixels);
  return lastShown(entry);
}

bool ReducedLayers::requestRead(Layer *layer, int level, int margin, const Pixels &pixels)
{
  // A file that gave no picture is not read again for every paint.
  const auto found = m_entries.find(layer);
  if (pixels.held.isNull() && found != m_entries.end() && !found->second.unreadable.isEmpty() &&
      found->second.unreadable == layer->imageFile.getQString())
    return false;
  if (!m_loading.insert(layer).second)
    return true;
  // What the read needs is taken here, on the GUI thread, with what the layer's pixels are now; the reference keeps
  // the layer alive meanwhile.
  Request request;
  request.layer = layer;
  request.file = layer->imageFile;
  request.isBackground = layer->isBackground;
  request.canvasSize = layer->canvasSize;
  request.level = level;
  request.margin = margin;
  request.box = layer->pictureBox();
  request.pixels = pixels.held;
  request.source = pixels.held.isNull() ? Source{0, FileStamp::of(layer)} : pixels.source;
  request.generation = m_reads->generation();
  request.wanted = m_reads->generation()->load();
  m_requests.push_back(std::move(request));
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
  QImage image = request.pixels;
  if (!image.isNull()) {
    loaded.source = request.source;
  } else {
    // A compressed copy is decompressed into the cache; pixels only in the file are read, and the layer takes them
    // unless it was changed meanwhile, or the canvas no longer wants them. Its image state belongs to the GUI thread,
    // which marks it loaded on first use.
    image = cache->get(layer->cacheId, false);
    if (image.isNull()) {
      const QImage picture = Layer::readPicture(request.file, request.isBackground, request.canvasSize);
      if (!request.stillWanted())
        return loaded;
      image = layer->adoptPicture(request.file, picture, false) ? picture : cache->get(layer->cacheId, false);
    }
    if (image.isNull())
      return loaded;
    // The pixels got are the file stamped when the read was asked for only while the cache still holds them as the
    // file's; pixels a stroke painted meanwhile are named by their key alone.
    bool asFile = false;
    const bool stillHeld = cache->peek(layer->cacheId, &asFile).cacheKey() == image.cacheKey();
    loaded.source.key = image.cacheKey();
    if (stillHeld && asFile)
      loaded.source.file = request.source.file;
  }
  loaded.full = image;
  if (request.level == 0)
    return loaded;
  loaded.reduced = clearReduced(image.size(), request.level, request.margin);
  if (!loaded.reduced.isNull()) {
    QImage inside = insideMargin(loaded.reduced, request.margin);
    TRop::reduce(inside, image, request.level, image.rect());
  }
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
  Source made = loaded.source;
  // Reduced from pixels that were cropped or widened since, it shows those of now over its own extent.
  if (loaded.request.level > 0 && made.key != 0 && made.key == entry.renamedFrom)
    made.key = entry.renamedTo;
  // Taken only while it shows the layer's pixels now, or those a stroke's blocks then bring it to; otherwise the
  // next paint asks for it again.
  const bool showsPixels = made.follow(pixelsOf(layer).source);
  if (loaded.request.level == 0 && !loaded.full.isNull()) {
    if (showsPixels) {
      entry.full.set(loaded.full);
      entry.fullSource = made;
    }
  } else if (!loaded.reduced.isNull()) {
    const Blocks &blocks = entry.pending;
    const bool catchesUp = !blocks.rect.isEmpty() && !blocks.fromClear && blocks.from == made.key;
    if (showsPixels || catchesUp) {
      if (showsPixels)
        entry.pending = Blocks();
      // The picture of another level stays for a switch back to it.
      if (entry.reduced.level != loaded.request.level || entry.reduced.margin != loaded.request.margin)
        entry.before = std::move(entry.reduced);
      entry.reduced = {loaded.reduced,
                       loaded.request.level,
                       loaded.request.margin,
                       loaded.full.size(),
                       loaded.request.box.origin(loaded.full.size()),
                       made};
      m_reducedPixels += qint64(loaded.full.width()) * loaded.full.height();
    }
  }
  if (m_arrived)
    m_arrived();
}

void ReducedLayers::pictureMoved(const Layer::PictureMoved &moved)
{
  // Only the canvas's own thread touches what it keeps; elsewhere its pictures are asked for again.
  if (QThread::currentThread() != m_context.thread())
    return;
  const auto found = m_entries.find(moved.layer);
  if (found == m_entries.end())
    return;
  Entry &entry = found->second;
  const qint64 before = moved.before.cacheKey();
  const QPoint from = moved.from.topLeft();
  Said &same = entry.moved;
  if (entry.said.pixels == before && entry.said.origin == from) {
    same = entry.said;
    same.pixels = moved.after;
    same.origin = moved.to.topLeft();
  } else if (same.pixels == before && same.origin == from) {
    same.pixels = moved.after;
    same.origin = moved.to.topLeft();
  } else {
    same = Said();
  }
  if (same.picture == before)
    same.picture = moved.after;
  // A stroke's blocks not redone yet: on a layer that held no pixels they are the same blocks of the pixels after;
  // otherwise they are redone now from the pixels before, on the picture made from those.
  Blocks &blocks = entry.pending;
  if (!blocks.rect.isEmpty() && blocks.to == before) {
    if (blocks.fromClear) {
      blocks.rect = blocks.rect.translated(from - moved.to.topLeft()) & QRect(QPoint(0, 0), moved.to.size());
      blocks.to = moved.after;
    } else {
      const Pixels pixelsBefore{moved.before, Source{before, FileStamp()}, from, Layer::PictureBox()};
      for (Reduction *reduction : {&entry.reduced, &entry.before})
        if (!reduction->picture.isNull() && redoBlocks(entry, *reduction, pixelsBefore))
          break;
    }
  }
  // The reduced pictures stand for the pixels after over the extent they were made over, cut to the crop's.
  for (Reduction *reduction : {&entry.reduced, &entry.before}) {
    if (reduction->picture.isNull() || reduction->source.key != before)
      continue;
    reduction->source.key = moved.after;
    const qint64 picture = reduction->picture.cacheKey();
    cutTo(*reduction, moved.to);
    if (same.picture == picture)
      same.picture = reduction->picture.cacheKey();
  }
  // Full pixels are drawn where the layer's picture stands now: the next paint takes those after. Until then the
  // pixels before stay, naming nothing: freed here, under a save's crop, every layer's would be freed while the save
  // waits for the others.
  if (entry.fullSource.key == before)
    entry.fullSource = Source();
  entry.renamedFrom = before;
  entry.renamedTo = moved.after;
}

void ReducedLayers::cutTo(Reduction &reduction, const QRect &extent)
{
  const QRect keep = extent.intersected(QRect(reduction.origin, reduction.size)).translated(-reduction.origin);
  const int level = reduction.level;
  if (keep.isEmpty() || level < 0)
    return;
  // The blocks over keep, in the reduced picture inside its margin.
  const QRect blocks(QPoint(keep.left() >> level, keep.top() >> level),
                     QPoint(keep.right() >> level, keep.bottom() >> level));
  if (blocks.size() == TRop::reducedSize(reduction.size, reduction.level))
    return;
  const int margin = reduction.margin;
  const QImage picture = reduction.picture.copy(blocks.adjusted(0, 0, 2 * margin, 2 * margin));
  if (picture.isNull())
    return;
  const QPoint corner(blocks.left() << level, blocks.top() << level);
  const QSize size(std::min((blocks.right() + 1) << level, reduction.size.width()) - corner.x(),
                   std::min((blocks.bottom() + 1) << level, reduction.size.height()) - corner.y());
  reduction.picture = picture;
  reduction.size = size;
  reduction.origin += corner;
}

qint64 ReducedLayers::reducedBytes() const
{
  qint64 bytes = 0;
  for (const auto &[layer, entry] : m_entries)
    bytes += entry.reduced.picture.sizeInBytes() + entry.before.picture.sizeInBytes();
  return bytes;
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
    if (const QImage *full = fullPixels(layer, m_entries[layer], pixelsOf(layer))) {
      held.insert(layer, *full);
    } else if (needsReading(layer) && requestRead(layer, 0, 0, Pixels())) {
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

ReducedLayers::Frame ReducedLayers::frame(Sketch &sketch, int level, const QSize &canvas)
{
  keepOnly(sketch);
  m_currentLayer = sketch.getCurrentLayer();
  Frame frame;
  frame.canvas = canvas;
  QDataStream shown(&frame.shown, QIODevice::WriteOnly);
  QDataStream content(&frame.content, QIODevice::WriteOnly);
  shown << level << canvas;
  content << canvas;
  // A layer's pixels are looked up once a paint: current() draws them and the content names them as it found them.
  // Pixels cropped or widened since the last frame say what the pixels they came from said; the crop's centring of
  // the placements on the box moves the layer by rounding errors alone, and keeps the matrix said.
  const auto place = [&](Layer *layer, const Pixels &pixels, const Shown &from, Frame::Placed &placed) {
    if (from.picture)
      placed.picture = *from.picture;
    placed.level = from.level;
    placed.margin = from.margin;
    placed.size = from.size;
    placed.origin = from.origin;
    frame.current = frame.current && from.current;
    Entry &entry = m_entries[layer];
    const Said &moved = entry.moved;
    const bool wasMoved = moved.pixels != 0 && moved.pixels == pixels.source.key && moved.origin == pixels.origin;
    if (wasMoved && sameWithinRounding(moved.matrix, placed.matrix))
      placed.matrix = moved.matrix;
    Said said{pixels.source.key, pixels.origin, placed.picture.cacheKey(), placed.matrix, {}, {}};
    if (wasMoved) {
      said.content = moved.content;
      if (said.picture == moved.picture)
        said.shown = moved.shown;
    }
    if (said.shown.isEmpty()) {
      QDataStream looks(&said.shown, QIODevice::WriteOnly);
      looks << said.picture << placed.level << placed.size << placed.origin;
    }
    if (said.content.isEmpty()) {
      QDataStream is(&said.content, QIODevice::WriteOnly);
      is << pixels.source.identity() << placed.size << pixels.origin;
    }
    shown << quintptr(layer) << said.shown;
    content << quintptr(layer) << said.content;
    entry.said = std::move(said);
  };
  if (Layer *background = sketch.getLayer(0)) {
    frame.backgroundHidden = background->hidden;
    if (background->hidden) {
      frame.background.size = background->getImageSize();
      shown << quintptr(background) << true << frame.background.size;
      content << quintptr(background) << true << frame.background.size;
    } else {
      Pixels pixels = pixelsOf(background);
      const Shown from = current(background, pixels, level, 0);
      place(background, pixels, from, frame.background);
    }
  }
  // A layer cut to its drawing may be thinner than a pixel of the view, which would then cover no pixel's centre and
  // show nothing: a clear margin of one reduced pixel makes it cover at least one and a half. Each layer's size
  // comes with what it is drawn from: no file is asked for it.
  for (int i = 1; i < sketch.getLayerCount(); ++i) {
    Layer *layer = sketch.getLayer(i);
    // Layers that show nothing leave no trace: adding one changes nothing shown.
    if (layer->hidden || layer->isUndrawn())
      continue;
    Pixels pixels = pixelsOf(layer);
    const Shown from = current(layer, pixels, level, level == 0 ? 0 : 1);
    if (from.size.isEmpty())
      continue;
    Frame::Placed &placed = frame.layers.emplace_back();
    placed.matrix = layer->getCurrentMatrix();
    place(layer, pixels, from, placed);
    shown << placed.matrix;
    content << placed.matrix;
  }
  m_atHand.clear();
  startReadsLater();
  return frame;
}

void ReducedLayers::draw(QPainter &painter, const Frame &frame)
{
  // A picture reduced by its level, inside its margin, covers the layer's full size from its origin.
  const auto drawPlaced = [&painter](const Frame::Placed &placed, const QPoint &origin) {
    if (placed.picture.isNull())
      return;
    const int step = 1 << placed.level;
    const QPoint corner = origin - QPoint(placed.margin * step, placed.margin * step);
    painter.drawImage(QRectF(corner, QSizeF(placed.picture.size() * step)), placed.picture,
                      QRectF(placed.picture.rect()));
  };
  // The canvas's own picture, drawn over exactly its area.
  const Frame::Placed &background = frame.background;
  if (frame.backgroundHidden)
    painter.fillRect(QRect(QPoint(0, 0), background.size), Qt::white);
  else if (!background.picture.isNull())
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(background.size)), background.picture,
                      QRectF(background.picture.rect()));
  // What a layer placed partly off the canvas shows beyond it is cut off, as the canvas picture's own edges do; the
  // clip is only set once a layer needs it.
  const QRect canvasArea(QPoint(0, 0), frame.canvas);
  const QTransform outer = painter.worldTransform();
  bool clipped = false;
  for (const Frame::Placed &placed : frame.layers) {
    if (!clipped && canvasArea.isValid() &&
        !QRectF(canvasArea).contains(placed.matrix.mapRect(QRectF(placed.origin, QSizeF(placed.size))))) {
      painter.save();
      painter.setWorldTransform(outer);
      painter.setClipRect(canvasArea, Qt::IntersectClip);
      clipped = true;
    }
    painter.setWorldTransform(placed.matrix * outer);
    drawPlaced(placed, placed.origin);
  }
  if (clipped)
    painter.restore();
  painter.setWorldTransform(outer);
}

void ReducedLayers::paint(QPainter &painter, Sketch &sketch, int level, const QSize &canvas)
{
  draw(painter, frame(sketch, level, canvas));
}
