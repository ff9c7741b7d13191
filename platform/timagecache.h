#pragma once

#include "tfilepath.h"

#include <QImage>
#include <QSize>

#include <functional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

// The process-wide store of layer pictures by key. Pictures are implicitly shared QImages in premultiplied
// ARGB32: a caller always gets its own handle, so a worker can keep drawing from a picture that the GUI
// thread has meanwhile replaced. Every call may come from any thread.
class TImageCache
{
public:
  static TImageCache *instance();

  // Stores image under id, converted to premultiplied ARGB32. An existing entry is replaced only with
  // overwrite. A null image removes the entry.
  void add(const std::string &id, const QImage &image, bool overwrite = true);

  // The picture under id, or a null QImage. toBeModified tells whether the caller fetches the pixels for use
  // (true) or only looks (false); both give a shared handle, and painting on it detaches the caller's copy.
  QImage get(const std::string &id, bool toBeModified = true) const;

  // The size of the picture under id without touching its pixels; an invalid size when nothing is cached.
  QSize getSize(const std::string &id) const;

  bool isCached(const std::string &id) const;
  void remove(const std::string &id);

  // Runs edit on the stored picture under the write lock, so that drawing changes the cached pixels in place
  // (no copy unless a reader still holds the old picture); edit must not call the cache itself. Returns
  // false when nothing is cached under id.
  bool modify(const std::string &id, const std::function<void(QImage &)> &edit);

  // Drops every entry; with deleteFolder the root folder and its contents are removed as well.
  void clear(bool deleteFolder = false);

  int getItemCount() const;

  // Folder for the cache's own files; the program removes it at exit.
  void setRootDir(const TFilePath &folder);
  TFilePath getRootDir() const;

  TImageCache(const TImageCache &) = delete;
  TImageCache &operator=(const TImageCache &) = delete;

private:
  TImageCache() = default;

  // std::shared_mutex rather than QReadWriteLock: it is a pthread lock that ThreadSanitizer understands,
  // so race checks of the callers see its ordering.
  mutable std::shared_mutex m_lock;
  std::unordered_map<std::string, QImage> m_images;
  TFilePath m_rootDir;
};
