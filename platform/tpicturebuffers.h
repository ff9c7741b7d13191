#pragma once

#include <QImage>
#include <QSize>
#include <QtGlobal>

#include <functional>
#include <memory>

// Memory for large pictures, kept for reuse. Viewing a board reads picture after picture on worker threads while
// the image cache lets earlier ones go on other threads: allocated and freed one by one, buffers of a few
// megabytes end up scattered over the C library's per-thread heaps, which keep much of the freed memory without
// returning it, and the process grows far beyond the pictures it holds. A picture made here takes a spare buffer
// of about its size when there is one, and its buffer comes back as a spare when the picture's last copy goes, so
// the same few buffers serve picture after picture. Buffers are mapped from the system directly, apart from the
// heaps. Spares are kept up to a limit of bytes, the oldest freed first. A large buffer freed on the GUI thread is
// unmapped on the freeing pool (releaseOffGuiThread). Every call may come from any thread, and pictures may outlive
// the pool.
class TPictureBuffers
{
public:
  // The smallest buffer made: smaller pictures share its size.
  static constexpr qint64 smallestBuffer = 64 * 1024;
  // Buffers of at least this many bytes are unmapped off the GUI thread.
  static constexpr qint64 largeBuffer = 4 * 1024 * 1024;
  // Runs release, which gives large memory back to the system (unmapping tens of megabytes takes milliseconds), on
  // the freeing pool when called on the GUI thread, so that no input or paint waits for it; at once on any other
  // thread, or once the application is going. Nothing waits for it.
  static void releaseOffGuiThread(std::function<void()> release);

  TPictureBuffers();
  ~TPictureBuffers();

  TPictureBuffers(const TPictureBuffers &) = delete;
  TPictureBuffers &operator=(const TPictureBuffers &) = delete;

  // A picture of size in format, which must have 32 bits a pixel; its pixels are left unset. Null for an empty
  // size, another format or when memory runs out.
  QImage picture(const QSize &size, QImage::Format format);

  // Scratch memory of at least bytes, taken and given back like a picture's buffer; null when memory runs out.
  // With anyLargerSpare the smallest spare of at least bytes serves, however much larger: a scratch touches only
  // the bytes it needs.
  std::shared_ptr<char> scratch(qsizetype bytes, bool anyLargerSpare = false);

  // The most bytes of spare buffers kept; the spares beyond it are freed now, oldest first.
  void setSpareLimit(qint64 bytes);
  qint64 getSpareLimit() const;
  qint64 getSpareBytes() const;
  int getSpareCount() const;
  // Frees spare buffers, oldest first, until at most bytes of them are left.
  void trimSpares(qint64 bytes);

private:
  struct State;
  struct Lease;
  static void giveBack(void *lease);

  std::shared_ptr<State> m_state;
};
