#include "timagecache.h"

#include "tsystem.h"

#include <mutex>

TImageCache *TImageCache::instance()
{
  static TImageCache cache;
  return &cache;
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
  std::unique_lock locker(m_lock);
  auto it = m_images.find(id);
  if (it == m_images.end())
    m_images.emplace(id, stored);
  else if (overwrite)
    it->second = stored;
}

QImage TImageCache::get(const std::string &id, bool) const
{
  std::shared_lock locker(m_lock);
  auto it = m_images.find(id);
  return it == m_images.end() ? QImage() : it->second;
}

QSize TImageCache::getSize(const std::string &id) const
{
  std::shared_lock locker(m_lock);
  auto it = m_images.find(id);
  return it == m_images.end() ? QSize() : it->second.size();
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
    dropped.swap(it->second);
    m_images.erase(it);
  }
  // dropped frees the pixels here, after the lock is released.
}

bool TImageCache::modify(const std::string &id, const std::function<void(QImage &)> &edit)
{
  std::unique_lock locker(m_lock);
  auto it = m_images.find(id);
  if (it == m_images.end())
    return false;
  edit(it->second);
  if (it->second.isNull())
    m_images.erase(it);
  else if (it->second.format() != QImage::Format_ARGB32_Premultiplied)
    it->second.convertTo(QImage::Format_ARGB32_Premultiplied);
  return true;
}

void TImageCache::clear(bool deleteFolder)
{
  std::unordered_map<std::string, QImage> dropped;
  TFilePath folder;
  {
    std::unique_lock locker(m_lock);
    dropped.swap(m_images);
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
