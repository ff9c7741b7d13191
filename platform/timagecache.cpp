#include "timagecache.h"

#include "tkeyedtasks.h"
#include "tpicturebuffers.h"
#include "tsystem.h"
#include "tthreadpools.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QtGlobal>

#include <lz4.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

TImageCache *TImageCache::instance()
{
  static TImageCache cache;
  return &cache;
}

// Prefetches run on the loading pool, never on Qt's global pool (Qt's painting uses it), each picture once while
// its prefetch waits.
TImageCache::TImageCache()
    : m_prefetches(std::make_unique<TKeyedTasks<std::string>>(TThreadPools::loading())),
      m_buffers(std::make_unique<TPictureBuffers>())
{
  m_buffers->setSpareLimit(spareLimitFor(m_budget));
}

TImageCache::~TImageCache()
{
  // The prefetches use the maps below, which outlive this wait.
  m_prefetches->waitForDone();
}

qint64 TImageCache::bytesOf(const Entry &entry)
{
  return entry.shared ? 0 : qint64(entry.image.sizeInBytes());
}

void TImageCache::add(const std::string &id, const QImage &image, bool overwrite)
{
  if (image.isNull()) {
    remove(id);
    return;
  }
  // Convert outside the lock: a conversion can take a while on a large picture.
  const QImage stored = image.format() == QImage::Format_ARGB32_Premultiplied
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  std::vector<Dropped> dropped;
  QImage replaced;
  {
    std::unique_lock locker(m_lock);
    auto it = m_images.find(id);
    if (it == m_images.end()) {
      if (!overwrite && m_compressed.count(id))
        return;
      it = m_images.try_emplace(id).first;
    } else if (overwrite) {
      m_usedBytes -= bytesOf(it->second);
      replaced = std::move(it->second.image);
    } else {
      return;
    }
    // New pixels: a compressed copy of the old ones no longer stands for them.
    eraseCompressed(id);
    endReservation(id);
    Entry &entry = it->second;
    entry.image = stored;
    entry.reloadable = nullptr;
    entry.shared = false;
    entry.lastUse = ++m_useCounter;
    m_usedBytes += bytesOf(entry);
    evict(dropped);
  }
  // The replaced pixels are freed here, after the lock is released.
  keepCompressedAfterStore(dropped);
}

void TImageCache::keepCompressedAfterStore(std::vector<Dropped> &dropped, bool onEveryThread)
{
  const QCoreApplication *application = QCoreApplication::instance();
  if (dropped.empty() || getCompressedBudget() <= 0 || !application ||
      QThread::currentThread() != application->thread()) {
    keepCompressed(dropped, onEveryThread);
    return;
  }
  // The pictures let go are held by the task until it has run: whatever holds the pool meanwhile, none is
  // compressed here.
  auto pictures = std::make_shared<std::vector<Dropped>>(std::move(dropped));
  dropped.clear();
  TThreadPools::start(TThreadPools::encoding(),
                      [this, pictures, onEveryThread] { keepCompressed(*pictures, onEveryThread); });
}

QImage TImageCache::get(const std::string &id, bool) const
{
  {
    std::shared_lock locker(m_lock);
    auto it = m_images.find(id);
    if (it != m_images.end()) {
      it->second.lastUse = ++m_useCounter;
      return it->second.image;
    }
    if (!m_compressed.count(id))
      return QImage();
  }
  // Only a compressed copy: its pixels come back into the cache, decompressed outside the lock so that other
  // threads go on reading meanwhile.
  auto *self = const_cast<TImageCache *>(this);
  QByteArray data;
  QSize size;
  {
    std::shared_lock locker(m_lock);
    auto compressed = m_compressed.find(id);
    if (compressed == m_compressed.end())
      return QImage();
    data = compressed->second.data;
    size = compressed->second.size;
  }
  const QImage decompressed = decompress(data, size);
  std::vector<Dropped> dropped;
  QImage image;
  {
    std::unique_lock locker(self->m_lock);
    auto compressed = self->m_compressed.find(id);
    // Unless the copy was replaced meanwhile, the pixels just decompressed are its own.
    const bool same = compressed != self->m_compressed.end() && compressed->second.data.constData() == data.constData();
    image = self->restore(id, dropped, same ? decompressed : QImage());
  }
  self->keepCompressedAfterStore(dropped);
  return image;
}

QImage TImageCache::restore(const std::string &id, std::vector<Dropped> &dropped, const QImage &decompressed)
{
  auto it = m_images.find(id);
  if (it != m_images.end()) {
    it->second.lastUse = ++m_useCounter;
    return it->second.image;
  }
  auto compressed = m_compressed.find(id);
  if (compressed == m_compressed.end())
    return QImage();
  const QImage image =
      decompressed.isNull() ? decompress(compressed->second.data, compressed->second.size) : decompressed;
  if (image.isNull()) {
    eraseCompressed(id);
    return image;
  }
  compressed->second.lastUse = ++m_useCounter;
  Entry &entry = m_images[id];
  entry.image = image;
  // The pixels are still what the owner can read again, and the compressed copy stays for the next time they
  // are dropped.
  entry.reloadable = compressed->second.reloadable;
  entry.lastUse = ++m_useCounter;
  m_usedBytes += bytesOf(entry);
  // The room is made from the others: the caller asked for these pixels, and letting them go here would have the
  // next get() decompress them again and a modify() find nothing to paint.
  evict(dropped, id);
  return image;
}

QImage TImageCache::peek(const std::string &id, bool *reloadable) const
{
  std::shared_lock locker(m_lock);
  auto it = m_images.find(id);
  const bool found = it != m_images.end();
  if (reloadable)
    *reloadable = found && it->second.reloadable && it->second.reloadable();
  return found ? it->second.image : QImage();
}

QSize TImageCache::getSize(const std::string &id) const
{
  std::shared_lock locker(m_lock);
  auto it = m_images.find(id);
  if (it != m_images.end())
    return it->second.image.size();
  auto compressed = m_compressed.find(id);
  return compressed == m_compressed.end() ? QSize() : compressed->second.size;
}

bool TImageCache::isCached(const std::string &id) const
{
  std::shared_lock locker(m_lock);
  return m_images.find(id) != m_images.end() || m_compressed.find(id) != m_compressed.end();
}

void TImageCache::remove(const std::string &id)
{
  QImage dropped;
  {
    std::unique_lock locker(m_lock);
    ++m_removals;
    eraseCompressed(id);
    m_latestDrops.erase(id);
    auto it = m_images.find(id);
    if (it == m_images.end())
      return;
    m_usedBytes -= bytesOf(it->second);
    dropped.swap(it->second.image);
    m_images.erase(it);
  }
  // dropped frees the pixels here, after the lock is released.
}

bool TImageCache::modify(const std::string &id, const std::function<void(QImage &)> &edit)
{
  return modify(id, QImage(), edit);
}

bool TImageCache::modify(const std::string &id, QImage fetched, const std::function<void(QImage &)> &edit)
{
  if (!fetched.isNull() && fetched.format() != QImage::Format_ARGB32_Premultiplied)
    fetched.convertTo(QImage::Format_ARGB32_Premultiplied);
  std::vector<Dropped> dropped;
  std::unique_lock locker(m_lock);
  auto it = m_images.find(id);
  // The caller's pixels stand for ones let go, also when a compressed copy is kept: they are the same pixels, and
  // decompressing them again under the write lock would stall every reader. Without them the copy comes back.
  if (it == m_images.end() && fetched.isNull()) {
    restore(id, dropped);
    it = m_images.find(id);
  }
  if (it == m_images.end()) {
    if (fetched.isNull())
      return false;
    endReservation(id);
    it = m_images.try_emplace(id).first;
    it->second.image = fetched;
    m_usedBytes += bytesOf(it->second);
  }
  // The caller's copy goes before the edit: painting on pixels shared with it would copy them first.
  fetched = QImage();
  eraseCompressed(id);
  Entry &entry = it->second;
  m_usedBytes -= bytesOf(entry);
  edit(entry.image);
  // Painted pixels are no longer what the owner could read again, nor shared.
  entry.reloadable = nullptr;
  entry.shared = false;
  entry.lastUse = ++m_useCounter;
  if (entry.image.isNull()) {
    m_images.erase(it);
    return true;
  }
  if (entry.image.format() != QImage::Format_ARGB32_Premultiplied)
    entry.image.convertTo(QImage::Format_ARGB32_Premultiplied);
  m_usedBytes += bytesOf(entry);
  evict(dropped);
  locker.unlock();
  keepCompressedAfterStore(dropped);
  return true;
}

void TImageCache::setReloadable(const std::string &id, std::function<bool()> stillReloadable)
{
  std::vector<Dropped> dropped;
  {
    std::unique_lock locker(m_lock);
    auto it = m_images.find(id);
    if (it == m_images.end())
      return;
    it->second.reloadable = std::move(stillReloadable);
    // The owner has just stored these pixels and is about to use them: the room is made from the others.
    evict(dropped, id);
  }
  keepCompressedAfterStore(dropped);
}

void TImageCache::reserveRoom(const std::string &id, qint64 bytes)
{
  std::unique_lock locker(m_lock);
  if (m_budget > 0)
    bytes = std::min(bytes, m_budget / 2);
  m_reservedId = bytes > 0 ? id : std::string();
  m_reservedBytes = bytes > 0 ? bytes : 0;
}

qint64 TImageCache::getReservedBytes() const
{
  std::shared_lock locker(m_lock);
  return m_reservedBytes;
}

void TImageCache::setHeldElsewhere(std::function<bool(const QImage &)> heldElsewhere)
{
  std::unique_lock locker(m_lock);
  m_heldElsewhere = std::move(heldElsewhere);
}

void TImageCache::endReservation(const std::string &id)
{
  if (m_reservedBytes > 0 && id == m_reservedId) {
    m_reservedId.clear();
    m_reservedBytes = 0;
  }
}

void TImageCache::makeRoom()
{
  std::vector<Dropped> dropped;
  {
    std::unique_lock locker(m_lock);
    evict(dropped);
  }
  keepCompressed(dropped);
}

void TImageCache::setShared(const std::string &id)
{
  std::unique_lock locker(m_lock);
  auto it = m_images.find(id);
  if (it == m_images.end() || it->second.shared)
    return;
  m_usedBytes -= bytesOf(it->second);
  it->second.shared = true;
}

void TImageCache::evict(std::vector<Dropped> &dropped, const std::string &keep)
{
  if (m_budget <= 0)
    return;
  // Part of the budget is kept for spare buffers: the pictures dropped now become the memory of the next ones read.
  const qint64 pictureBudget = m_budget - m_buffers->getSpareLimit() - std::min(m_reservedBytes, m_budget / 2);
  if (m_usedBytes > pictureBudget) {
    std::vector<std::pair<quint64, std::string>> candidates;
    for (const auto &[id, entry] : m_images)
      if (entry.reloadable && !entry.shared && id != keep)
        candidates.emplace_back(entry.lastUse.load(), id);
    std::sort(candidates.begin(), candidates.end());
    for (const auto &candidate : candidates) {
      if (m_usedBytes <= pictureBudget)
        break;
      auto it = m_images.find(candidate.second);
      if (!it->second.reloadable())
        continue;
      m_usedBytes -= bytesOf(it->second);
      const quint64 drop = ++m_drops;
      m_latestDrops[candidate.second] = drop;
      dropped.push_back({candidate.second, std::move(it->second.image), it->second.reloadable, m_removals, drop});
      m_images.erase(it);
    }
  }
  // Pictures that must stay leave less room for spares.
  if (m_usedBytes + m_buffers->getSpareBytes() > m_budget)
    m_buffers->trimSpares(m_budget - m_usedBytes);
}

void TImageCache::keepCompressed(std::vector<Dropped> &dropped, bool onEveryThread)
{
  if (dropped.empty())
    return;
  qint64 compressedBudget = 0;
  {
    std::shared_lock locker(m_lock);
    compressedBudget = m_compressedBudget;
  }
  if (compressedBudget <= 0) {
    {
      std::unique_lock locker(m_lock);
      for (const Dropped &picture : dropped)
        takeLatestDrop(picture);
    }
    dropped.clear();
    return;
  }
  // evict() lets the least recently used go first: the last ones are those most likely to be viewed again. They
  // are compressed newest first until their copies fill the budget (older copies would only push them out again)
  // and kept oldest first, so that the newest copy is the last to go.
  const int count = int(dropped.size());
  std::vector<QByteArray> copies(dropped.size());
  std::atomic<qint64> made{0};
  const auto compressNewest = [&](int i) {
    if (made.load() >= compressedBudget)
      return;
    const size_t index = size_t(count - 1 - i);
    copies[index] = compress(dropped[index]);
    made += copies[index].size();
  };
  if (onEveryThread) {
    TThreadPools::runOnFreeThreads(TThreadPools::encoding(), count, compressNewest);
  } else {
    for (int i = 0; i < count; ++i)
      compressNewest(i);
  }
  // Copies of the older pictures that the newer ones leave no room for would be trimmed as soon as they are kept.
  qint64 fitting = 0;
  for (size_t i = dropped.size(); i-- > 0;) {
    fitting += copies[i].size();
    if (fitting > compressedBudget)
      copies[i].clear();
  }
  for (size_t i = 0; i < dropped.size(); ++i)
    keepCompressed(dropped[i], copies[i]);
  // The pictures are freed here, outside the lock.
  dropped.clear();
}

QByteArray TImageCache::compress(const Dropped &picture)
{
  std::function<bool(const QImage &)> heldElsewhere;
  {
    std::shared_lock locker(m_lock);
    if (m_compressed.count(picture.id))
      return QByteArray();
    heldElsewhere = m_heldElsewhere;
  }
  if (heldElsewhere && heldElsewhere(picture.image))
    return QByteArray();
  const QImage &image = picture.image;
  const int rowBytes = image.width() * 4;
  if (image.isNull() || rowBytes > LZ4_MAX_INPUT_SIZE)
    return QByteArray();
  // Row by row, each row with its compressed size before it, straight from the picture: a crop shares its rows
  // with a larger picture, and gathering them first would fill a picture's worth of fresh memory for every copy.
  // The stream lets each row refer back to the rows before it.
  const qsizetype rowBound = qsizetype(sizeof(qint32)) + LZ4_compressBound(rowBytes);
  const qsizetype bound = rowBound * image.height();
  // Compressed into a spare buffer and copied out at its size: a picture-sized array allocated and shrunk for
  // every copy would scatter the heap as the pictures themselves did.
  const std::shared_ptr<char> scratch = m_buffers->scratch(bound);
  if (!scratch)
    return QByteArray();
  LZ4_stream_t stream;
  LZ4_initStream(&stream, sizeof stream);
  qsizetype size = 0;
  for (int y = 0; y < image.height(); ++y) {
    char *out = scratch.get() + size;
    const qint32 rowSize =
        LZ4_compress_fast_continue(&stream, reinterpret_cast<const char *>(image.constScanLine(y)),
                                   out + sizeof(qint32), rowBytes, int(rowBound - qsizetype(sizeof(qint32))), 1);
    if (rowSize <= 0)
      return QByteArray();
    std::memcpy(out, &rowSize, sizeof rowSize);
    size += qsizetype(sizeof rowSize) + rowSize;
  }
  return QByteArray(scratch.get(), size);
}

bool TImageCache::takeLatestDrop(const Dropped &picture)
{
  const auto latest = m_latestDrops.find(picture.id);
  if (latest == m_latestDrops.end() || latest->second != picture.drop)
    return false;
  m_latestDrops.erase(latest);
  return true;
}

void TImageCache::keepCompressed(const Dropped &picture, const QByteArray &data)
{
  std::unique_lock locker(m_lock);
  // The entry was replaced, taken back or removed (and its key maybe reused) meanwhile, or stored again and dropped
  // since (its copy is made from that later drop): the copy would be stale.
  const bool latest = takeLatestDrop(picture);
  if (data.isEmpty() || !latest || m_removals != picture.removals || m_images.count(picture.id) ||
      m_compressed.count(picture.id))
    return;
  Compressed &copy = m_compressed[picture.id];
  copy.data = data;
  copy.size = picture.image.size();
  copy.reloadable = picture.reloadable;
  copy.lastUse = ++m_useCounter;
  m_compressedBytes += data.size();
  trimCompressed();
}

void TImageCache::setReloadable(const std::vector<std::pair<std::string, std::function<bool()>>> &entries)
{
  std::vector<Dropped> dropped;
  {
    std::unique_lock locker(m_lock);
    for (const auto &[id, stillReloadable] : entries) {
      auto it = m_images.find(id);
      if (it != m_images.end())
        it->second.reloadable = stillReloadable;
    }
    evict(dropped);
  }
  keepCompressedAfterStore(dropped, true);
}

void TImageCache::trimCompressed()
{
  if (m_compressedBytes <= m_compressedBudget)
    return;
  std::vector<std::pair<quint64, std::string>> candidates;
  for (const auto &[id, copy] : m_compressed)
    candidates.emplace_back(copy.lastUse.load(), id);
  std::sort(candidates.begin(), candidates.end());
  for (const auto &candidate : candidates) {
    if (m_compressedBytes <= m_compressedBudget)
      break;
    auto it = m_compressed.find(candidate.second);
    // Pixels the owner can no longer read again (marked modified since) are let go only while they are also
    // held uncompressed.
    const bool held = m_images.count(candidate.second) > 0;
    if (!held && (!it->second.reloadable || !it->second.reloadable()))
      continue;
    eraseCompressed(candidate.second);
  }
}

void TImageCache::eraseCompressed(const std::string &id)
{
  auto it = m_compressed.find(id);
  if (it == m_compressed.end())
    return;
  m_compressedBytes -= it->second.data.size();
  m_compressed.erase(it);
}

QImage TImageCache::decompress(const QByteArray &data, const QSize &size) const
{
  ++m_decompressions;
  QImage image = m_buffers->picture(size, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull())
    return image;
  const int rowBytes = size.width() * 4;
  if (image.bytesPerLine() != rowBytes)
    return QImage();
  // Each row is decoded with the rows decoded before it, just above it in the picture, as its dictionary.
  char *const first = reinterpret_cast<char *>(image.bits());
  const char *in = data.constData();
  const char *const end = in + data.size();
  for (int y = 0; y < size.height(); ++y) {
    qint32 rowSize = 0;
    if (end - in < qsizetype(sizeof rowSize))
      return QImage();
    std::memcpy(&rowSize, in, sizeof rowSize);
    in += sizeof rowSize;
    if (rowSize <= 0 || rowSize > end - in)
      return QImage();
    char *const row = first + qsizetype(y) * rowBytes;
    const char *const dictionary = std::max<const char *>(first, row - 64 * 1024);
    if (LZ4_decompress_safe_usingDict(in, row, rowSize, rowBytes, dictionary, int(row - dictionary)) != rowBytes)
      return QImage();
    in += rowSize;
  }
  return in == end ? image : QImage();
}

void TImageCache::setCompressedBudget(qint64 bytes)
{
  std::unique_lock locker(m_lock);
  m_compressedBudget = std::max<qint64>(0, bytes);
  trimCompressed();
}

qint64 TImageCache::getCompressedBudget() const
{
  std::shared_lock locker(m_lock);
  return m_compressedBudget;
}

qint64 TImageCache::getCompressedBytes() const
{
  std::shared_lock locker(m_lock);
  return m_compressedBytes;
}

quint64 TImageCache::getDecompressions() const
{
  return m_decompressions.load();
}

qint64 TImageCache::defaultCompressedBudget()
{
  return defaultBudget() * 2 / 3;
}

void TImageCache::prefetch(const std::string &id)
{
  {
    std::shared_lock locker(m_lock);
    if (m_images.count(id) || !m_compressed.count(id))
      return;
  }
  m_prefetches->start(id, [this, id] { get(id, false); });
}

void TImageCache::waitForPrefetches()
{
  m_prefetches->waitForDone();
}

void TImageCache::setBudget(qint64 bytes)
{
  std::vector<Dropped> dropped;
  {
    std::unique_lock locker(m_lock);
    m_budget = std::max<qint64>(0, bytes);
    m_buffers->setSpareLimit(spareLimitFor(m_budget));
    evict(dropped);
  }
  keepCompressed(dropped);
}

qint64 TImageCache::spareLimitFor(qint64 budget)
{
  // A budget too small for even the smallest buffer in its quarter keeps no spares and gives all its room to
  // pictures.
  const qint64 limit = (budget > 0 ? budget : defaultBudget()) / 4;
  return limit < TPictureBuffers::smallestBuffer ? 0 : limit;
}

qint64 TImageCache::getSpareBytes() const
{
  return m_buffers->getSpareBytes();
}

QImage TImageCache::newPicture(const QSize &size, QImage::Format format)
{
  return m_buffers->picture(size, format);
}

qint64 TImageCache::getBudget() const
{
  std::shared_lock locker(m_lock);
  return m_budget;
}

qint64 TImageCache::getUsedBytes() const
{
  std::shared_lock locker(m_lock);
  return m_usedBytes;
}

qint64 TImageCache::defaultBudget()
{
  qint64 memory = 4096ll * 1024 * 1024;
#if defined(Q_OS_UNIX) && defined(_SC_PHYS_PAGES)
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && pageSize > 0)
    memory = qint64(pages) * pageSize;
#endif
  return budgetFor(memory);
}

qint64 TImageCache::budgetFor(qint64 memory)
{
  constexpr qint64 megabyte = 1024 * 1024;
  return std::clamp(memory / 16, 128 * megabyte, 208 * megabyte);
}

void TImageCache::clear(bool deleteFolder)
{
  std::unordered_map<std::string, Entry> dropped;
  std::unordered_map<std::string, Compressed> droppedCopies;
  TFilePath folder;
  {
    std::unique_lock locker(m_lock);
    dropped.swap(m_images);
    droppedCopies.swap(m_compressed);
    m_usedBytes = 0;
    m_compressedBytes = 0;
    m_reservedId.clear();
    m_reservedBytes = 0;
    m_latestDrops.clear();
    ++m_removals;
    folder = m_rootDir;
  }
  if (deleteFolder && !folder.isEmpty() && TFileStatus(folder).isDirectory())
    TSystem::rmDirTree(folder);
}

int TImageCache::getItemCount() const
{
  std::shared_lock locker(m_lock);
  return int(m_images.size());
}

void TImageCache::setRootDir(const TFilePath &folder)
{
  std::unique_lock locker(m_lock);
  m_rootDir = folder;
}

TFilePath TImageCache::getRootDir() const
{
  std::shared_lock locker(m_lock);
  return m_rootDir;
}
