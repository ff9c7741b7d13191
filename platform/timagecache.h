#pragma once

#include "tfilepath.h"

#include <QImage>
#include <QSize>

#include <atomic>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

template <typename Key>
class TKeyedTasks;
class TPictureBuffers;

// The process-wide store of layer pictures by key. Pictures are implicitly shared QImages in premultiplied
// ARGB32: a caller always gets its own handle, so a worker can keep drawing from a picture that the GUI
// thread has meanwhile replaced. Every call may come from any thread.
//
// The cache keeps to a byte budget: when the pictures it holds pass it, it drops the least recently used ones
// that their owner has said can be read again (setReloadable), and only while the owner still says so. Any
// other picture (new, modified, painted in place) stays until it is replaced or removed, whatever the budget.
//
// A dropped picture is first kept compressed in memory (LZ4), within a budget of its own: asking for it again
// decompresses it, which is many times faster than reading its file, and prefetch() does that on the cache's
// own threads ahead of need. A compressed copy goes for room only while its owner still says it can read the
// pixels again; it counts as cached.
//
// Pictures read or decompressed for the cache take their memory from the cache's spare buffers (newPicture()):
// the buffer of a picture the cache let go serves the next picture of about its size. The spares count against
// the budget: they take up to a quarter of it, and the pictures keep to the rest.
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

  // The picture under id when it is held uncompressed, else a null QImage: a look that never decompresses. When
  // asked, also whether its owner says it can read those very pixels again (setReloadable) at this moment.
  QImage peek(const std::string &id, bool *reloadable = nullptr) const;

  // The size of the picture under id without touching its pixels; an invalid size when nothing is cached.
  QSize getSize(const std::string &id) const;

  bool isCached(const std::string &id) const;
  void remove(const std::string &id);

  // Runs edit on the stored picture under the write lock, so that drawing changes the cached pixels in place
  // (no copy unless a reader still holds the old picture); edit must not call the cache itself. Returns
  // false when nothing is cached under id.
  bool modify(const std::string &id, const std::function<void(QImage &)> &edit);
  // The same on the pixels the caller just fetched under id (and hands over, holding no copy): when another thread
  // made the cache let them go meanwhile, they are stored under id again first (rather than decompressing a copy),
  // so that the edit is not lost. With pixels handed over it always edits them and returns true.
  bool modify(const std::string &id, QImage fetched, const std::function<void(QImage &)> &edit);

  // Drops every entry; with deleteFolder the root folder and its contents are removed as well.
  void clear(bool deleteFolder = false);

  int getItemCount() const;

  // The pixels under id equal what their owner can read again, for as long as stillReloadable() says so (asked
  // under the cache's lock, so it must not call the cache). Replacing or modifying the picture ends it. The owner
  // has just stored or fetched the pixels to use them: marking them lets others go for room, never them.
  void setReloadable(const std::string &id, std::function<bool()> stillReloadable);
  // The same for many pictures at once (a save hands back every picture it wrote): the budget is then kept in
  // one pass, and of the pictures it lets go only the most recently used, as many as the compressed budget
  // holds, are compressed (on the encoding pool, and on the calling thread too unless it is the GUI thread): older
  // copies would only push the newer ones out again.
  void setReloadable(const std::vector<std::pair<std::string, std::function<bool()>>> &entries);
  // The picture under id is shared with others and frees nothing when dropped: it does not count against the
  // budget and is never dropped for it.
  void setShared(const std::string &id);

  // Keeps bytes of the budget free for the pixels about to be stored under id (a new layer's first stroke): until
  // they are, pictures stored meanwhile let others go to leave that room, so that storing them lets none go on the
  // storing thread. One reservation at a time: another one, or 0 bytes, ends it. Lets nothing go itself. The room
  // is at most half the budget: a larger one would let every reloadable picture go at every store.
  void reserveRoom(const std::string &id, qint64 bytes);
  qint64 getReservedBytes() const;
  // Lets go of pictures as the budget would, until the reserved room is free, and compresses them on the calling
  // thread: a worker makes the room this way ahead of the pixels that the GUI thread is about to store.
  void makeRoom();
  // Pictures for which heldElsewhere answers true are still held outside the cache (by a canvas): letting them go
  // frees nothing, so no compressed copy of them is made. Asked without the lock, from any thread.
  void setHeldElsewhere(std::function<bool(const QImage &)> heldElsewhere);

  // The most bytes of pictures the cache holds before it drops reloadable ones; 0 for no limit.
  void setBudget(qint64 bytes);
  qint64 getBudget() const;
  // Bytes of the pictures held now, shared ones left out.
  qint64 getUsedBytes() const;
  // Bytes of the spare picture buffers held now.
  qint64 getSpareBytes() const;

  // A picture of size in format (32 bits a pixel) to read or decode pixels into, its pixels unset: its memory is
  // a spare buffer of about its size when the cache holds one, and becomes a spare again when the picture's last
  // copy goes. Null for an empty size, another format or when memory runs out.
  QImage newPicture(const QSize &size, QImage::Format format = QImage::Format_ARGB32_Premultiplied);
  // A budget that suits this machine: budgetFor() its memory.
  static qint64 defaultBudget();
  // The budget for a machine of that many bytes of memory: a sixteenth of it, between 128 MB and 208 MB. With the
  // compressed copies and the pictures fetched ahead of the view, the most keeps viewing every panel of a board
  // of 300 real drawings within 600 MB; each 32 MB more adds about 60 MB to that.
  static qint64 budgetFor(qint64 memory);

  // The most bytes of compressed copies kept; 0 keeps none.
  void setCompressedBudget(qint64 bytes);
  qint64 getCompressedBudget() const;
  qint64 getCompressedBytes() const;
  // How many compressed copies were decompressed so far, for the figures of tests and benchmarks.
  quint64 getDecompressions() const;
  // The compressed budget that suits this machine: two thirds of the picture budget.
  static qint64 defaultCompressedBudget();
  // Decompresses the picture under id on the cache's own threads, when only its compressed copy is held, so that
  // a later get() finds it ready.
  void prefetch(const std::string &id);
  // Waits until every prefetch asked for so far is done.
  void waitForPrefetches();

  // Folder for the cache's own files; the program removes it at exit.
  void setRootDir(const TFilePath &folder);
  TFilePath getRootDir() const;

  TImageCache(const TImageCache &) = delete;
  TImageCache &operator=(const TImageCache &) = delete;

private:
  struct Entry
  {
    QImage image;
    // Set while the owner can read the pixels again.
    std::function<bool()> reloadable;
    bool shared = false;
    // The use count at the last add or get; the smallest is the least recently used.
    mutable std::atomic<quint64> lastUse{0};
  };

  // A picture dropped for room, kept compressed: its rows one after another, each after its compressed size.
  struct Compressed
  {
    QByteArray data;
    QSize size;
    std::function<bool()> reloadable;
    mutable std::atomic<quint64> lastUse{0};
  };
  // A picture evict() dropped, to be compressed once the lock is released.
  struct Dropped
  {
    std::string id;
    QImage image;
    std::function<bool()> reloadable;
    // m_removals when it was dropped.
    quint64 removals;
    // Counts the drops: the latest of the picture's is the one its copy may be made from.
    quint64 drop;
  };

  TImageCache();
  ~TImageCache();
  static qint64 bytesOf(const Entry &entry);
  // Drops reloadable pictures, least recently used first, until the pictures and the reserved room fit the budget;
  // the caller holds the lock for writing and hands the dropped pictures to keepCompressed() after releasing it.
  // The picture under keep, which the caller is handing out, is not one of them.
  void evict(std::vector<Dropped> &dropped, const std::string &keep = std::string());
  // Ends the reservation when it is id's, as its pixels are stored; the caller holds the lock for writing.
  void endReservation(const std::string &id);
  // keepCompressed() for a store (new pixels, pixels brought back from their copy or painted, pixels marked as
  // readable again): on the GUI thread the copies are made on the encoding pool instead, so that a store that makes
  // room never compresses under the user's input.
  void keepCompressedAfterStore(std::vector<Dropped> &dropped, bool onEveryThread = false);
  // Keeps compressed copies of pictures evict() dropped, unless their entry changed meanwhile; called without the
  // lock. The newest are compressed first, until their copies fill the budget; onEveryThread shares the work
  // with the encoding pool's free threads (for many pictures at once, from a thread not of a pool).
  void keepCompressed(std::vector<Dropped> &dropped, bool onEveryThread = false);
  // The compressed pixels of a dropped picture; empty when a copy is kept already or it cannot be compressed.
  // Called without the lock.
  QByteArray compress(const Dropped &picture);
  // Keeps data as the compressed copy of a dropped picture, unless its entry changed meanwhile; called without
  // the lock. Every dropped picture passes here (or through takeLatestDrop()), with or without a copy.
  void keepCompressed(const Dropped &picture, const QByteArray &data);
  // Whether picture is the latest drop of its id, which it then no longer is; the caller holds the lock for writing.
  bool takeLatestDrop(const Dropped &picture);
  // Drops compressed copies, least recently used first, until they fit their budget; the caller holds the lock.
  void trimCompressed();
  // The picture of a compressed copy; null when it cannot be decompressed.
  QImage decompress(const QByteArray &data, const QSize &size) const;
  // The spares the budget keeps room for: a quarter of it (of the default one when there is no limit).
  static qint64 spareLimitFor(qint64 budget);
  // Takes the pixels of id's compressed copy (decompressed already, or null to decompress them now) back into the
  // cache; the caller holds the lock for writing.
  QImage restore(const std::string &id, std::vector<Dropped> &dropped, const QImage &decompressed = QImage());
  void eraseCompressed(const std::string &id);

  // std::shared_mutex rather than QReadWriteLock: it is a pthread lock that ThreadSanitizer understands,
  // so race checks of the callers see its ordering.
  mutable std::shared_mutex m_lock;
  std::unordered_map<std::string, Entry> m_images;
  std::unordered_map<std::string, Compressed> m_compressed;
  qint64 m_compressedBudget = 0;
  qint64 m_compressedBytes = 0;
  // Counts the removals and clears: a picture compressed after its entry went away is not kept.
  quint64 m_removals = 0;
  // The latest drop of each picture whose copy is still to be made (compressing may wait on the encoding pool while
  // the picture is stored again and dropped again), and the count of drops.
  std::unordered_map<std::string, quint64> m_latestDrops;
  quint64 m_drops = 0;
  std::unique_ptr<TKeyedTasks<std::string>> m_prefetches;
  // The spare buffers newPicture() takes from and the cache's pictures give back to.
  std::unique_ptr<TPictureBuffers> m_buffers;
  TFilePath m_rootDir;
  qint64 m_budget = 0;
  qint64 m_usedBytes = 0;
  // The room kept free for the pixels about to be stored under m_reservedId.
  std::string m_reservedId;
  qint64 m_reservedBytes = 0;
  std::function<bool(const QImage &)> m_heldElsewhere;
  mutable std::atomic<quint64> m_useCounter{0};
  mutable std::atomic<quint64> m_decompressions{0};
};
