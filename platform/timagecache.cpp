#include "timagecache.h"

#include "tsystem.h"

#include <QtGlobal>

#include <algorithm>
#include <mutex>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

TImageCache *TImageCache::instance()
{
  static TImageCache cache;
  return &cache;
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
  std::vector<QImage> dropped;
  {
    std::unique_lock locker(m_lock);
    auto it = m_images.find(id);
    if (it == m_images.end()) {
      it = m_images.try_emplace(id).first;
    } else if (overwrite) {
      m_usedBytes -= bytesOf(it->second);
      dropped.push_back(std::move(it->second.image));
    } else {
      return;
    }
    Entry &entry = it->second;
    entry.image = stored;
    entry.reloadable = nullptr;
    entry.shared = false;
    entry.lastUse = ++m_useCounter;
    m_usedBytes += bytesOf(entry);
    evict(dropped);
  }
  // dropped frees the pixels here, after the lock is released.
}

QImage TImageCache::get(const std::string &id, bool) const
{
  std::shared_lock locker(m_lock);
  auto it = m_images.find(id);
  if (it == m_images.end())
    return QImage();
  it->second.lastUse = ++m_useCounter;
  return it->second.image;
}

QSize TImageCache::getSize(const std::string &id) const
{
  std::shared_lock locker(m_lock);
  auto it = m_images.find(id);
  return it == m_images.end() ? QSize() : it->second.image.size();
}

bool TImageCache::isCached(const std::string &id) const
{
  std::shared_lock locker(m_lock);
  return m_images.find(id) != m_images.end();
}

void TImageCache::remove(const std::string &id)
{
  QImage dropped;
  {
    std::unique_lock locker(m_lock);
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
  std::vector<QImage> dropped;
  std::unique_lock locker(m_lock);
  auto it = m_images.find(id);
  if (it == m_images.end())
    return false;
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
  return true;
}

void TImageCache::setReloadable(const std::string &id, std::function<bool()> stillReloadable)
{
  std::vector<QImage> dropped;
  std::unique_lock locker(m_lock);
  auto it = m_images.find(id);
  if (it == m_images.end())
    return;
  it->second.reloadable = std::move(stillReloadable);
  evict(dropped);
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

void TImageCache::evict(std::vector<QImage> &dropped)
{
  if (m_budget <= 0 || m_usedBytes <= m_budget)
    return;
  std::vector<std::pair<quint64, std::string>> candidates;
  for (const auto &[id, entry] : m_images)
    if (entry.reloadable && !entry.shared)
      candidates.emplace_back(entry.lastUse.load(), id);
  std::sort(candidates.begin(), candidates.end());
  for (const auto &candidate : candidates) {
    if (m_usedBytes <= m_budget)
      break;
    auto it = m_images.find(candidate.second);
    if (!it->second.reloadable())
      continue;
    m_usedBytes -= bytesOf(it->second);
    dropped.push_back(std::move(it->second.image));
    m_images.erase(it);
  }
}

void TImageCache::setBudget(qint64 bytes)
{
  std::vector<QImage> dropped;
  std::unique_lock locker(m_lock);
  m_budget = std::max<qint64>(0, bytes);
  evict(dropped);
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
  constexpr qint64 megabyte = 1024 * 1024;
  qint64 memory = 4096 * megabyte;
#if defined(Q_OS_UNIX) && defined(_SC_PHYS_PAGES)
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && pageSize > 0)
    memory = qint64(pages) * pageSize;
#endif
  return std::clamp(memory / 8, 256 * megabyte, 1024 * megabyte);
}

void TImageCache::clear(bool deleteFolder)
{
  std::unordered_map<std::string, Entry> dropped;
  TFilePath folder;
  {
    std::unique_lock locker(m_lock);
    dropped.swap(m_images);
    m_usedBytes = 0;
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
