#include "tpicturebuffers.h"

#include "tthreadpools.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <limits>
#include <mutex>
#include <vector>

#if defined(Q_OS_UNIX)
#include <sys/mman.h>
#endif

struct TPictureBuffers::State
{
  struct Buffer
  {
    void *memory = nullptr;
    qsizetype capacity = 0;
  };

  // Buffers are sized in steps of an eighth of their power of two (at least 64 KB), so that pictures of nearly
  // the same size (layers cut to their drawings) share buffers.
  static qsizetype roundedCapacity(qsizetype bytes)
  {
    qsizetype power = 1;
    while (power <= bytes / 2)
      power *= 2;
    const qsizetype step = std::max<qsizetype>(smallestBuffer, power / 8);
    return (bytes + step - 1) / step * step;
  }

  static Buffer allocate(qsizetype bytes)
  {
    const qsizetype capacity = roundedCapacity(bytes);
#if defined(Q_OS_UNIX)
    void *memory = mmap(nullptr, size_t(capacity), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
      return Buffer();
#else
    void *memory = std::malloc(size_t(capacity));
    if (!memory)
      return Buffer();
#endif
    return Buffer{memory, capacity};
  }

  static void unmap(const Buffer &buffer)
  {
#if defined(Q_OS_UNIX)
    munmap(buffer.memory, size_t(buffer.capacity));
#else
    std::free(buffer.memory);
#endif
  }

  // Gives the buffers back to the system, the large ones off the GUI thread; the caller holds no lock.
  static void release(std::vector<Buffer> buffers)
  {
    std::vector<Buffer> large;
    for (const Buffer &buffer : buffers) {
      if (buffer.capacity >= largeBuffer)
        large.push_back(buffer);
      else
        unmap(buffer);
    }
    if (!large.empty())
      releaseOffGuiThread([large] {
        for (const Buffer &buffer : large)
          unmap(buffer);
      });
  }

  mutable std::mutex lock;
  // Oldest first.
  std::deque<Buffer> spares;
  qint64 spareBytes = 0;
  qint64 spareLimit = 0;

  // A spare of at least bytes and, unless anyLarger, at most a quarter more, the smallest such; an empty buffer
  // when none fits.
  Buffer take(qsizetype bytes, bool anyLarger)
  {
    std::lock_guard locker(lock);
    auto best = spares.end();
    for (auto it = spares.begin(); it != spares.end(); ++it)
      if (it->capacity >= bytes && (anyLarger || it->capacity - bytes <= bytes / 4) &&
          (best == spares.end() || it->capacity < best->capacity))
        best = it;
    if (best == spares.end())
      return Buffer();
    const Buffer buffer = *best;
    spares.erase(best);
    spareBytes -= buffer.capacity;
    return buffer;
  }

  // A spare that fits, or new memory.
  Buffer obtain(qsizetype bytes, bool anyLarger = false)
  {
    const Buffer spare = take(bytes, anyLarger);
    return spare.memory ? spare : allocate(bytes);
  }

  // Takes spares, oldest first, until at most bytes are left, into released; the caller holds the lock.
  void trim(qint64 bytes, std::vector<Buffer> &released)
  {
    while (!spares.empty() && spareBytes > bytes) {
      released.push_back(spares.front());
      spareBytes -= spares.front().capacity;
      spares.pop_front();
    }
  }

  // Frees spares, oldest first, until at most bytes are left.
  void trimAndRelease(qint64 bytes)
  {
    std::vector<Buffer> released;
    {
      std::lock_guard locker(lock);
      trim(bytes, released);
    }
    release(std::move(released));
  }
};

// What a picture or a scratch holds of the pool: its buffer, and the pool's state to give it back to.
struct TPictureBuffers::Lease
{
  std::shared_ptr<State> state;
  State::Buffer buffer;
};

TPictureBuffers::TPictureBuffers() : m_state(std::make_shared<State>()) {}

void TPictureBuffers::releaseOffGuiThread(std::function<void()> release)
{
  const QCoreApplication *application = QCoreApplication::instance();
  if (application && QThread::currentThread() == application->thread() && !QCoreApplication::closingDown())
    TThreadPools::start(TThreadPools::freeing(), std::move(release));
  else
    release();
}

TPictureBuffers::~TPictureBuffers()
{
  // Pictures still alive keep the state and give their buffers back to it; they are freed there with the state.
  setSpareLimit(0);
}

void TPictureBuffers::giveBack(void *info)
{
  std::unique_ptr<Lease> lease(static_cast<Lease *>(info));
  State &state = *lease->state;
  std::vector<State::Buffer> released;
  {
    std::lock_guard locker(state.lock);
    if (lease->buffer.capacity > state.spareLimit) {
      released.push_back(lease->buffer);
    } else {
      state.spares.push_back(lease->buffer);
      state.spareBytes += lease->buffer.capacity;
      // The oldest spares go first: the newest is the likeliest to fit what is read next.
      state.trim(state.spareLimit, released);
    }
  }
  State::release(std::move(released));
}

QImage TPictureBuffers::picture(const QSize &size, QImage::Format format)
{
  if (size.isEmpty() || QImage::toPixelFormat(format).bitsPerPixel() != 32)
    return QImage();
  const qsizetype bytesPerLine = qsizetype(size.width()) * 4;
  if (qsizetype(size.height()) > std::numeric_limits<qsizetype>::max() / 2 / bytesPerLine ||
      size.width() > std::numeric_limits<int>::max() / 4)
    return QImage();
  const qsizetype bytes = bytesPerLine * size.height();
  const State::Buffer buffer = m_state->obtain(bytes);
  if (!buffer.memory)
    return QImage();
  auto *lease = new Lease{m_state, buffer};
  QImage image(static_cast<uchar *>(buffer.memory), size.width(), size.height(), bytesPerLine, format, giveBack, lease);
  // A picture Qt refuses never calls its clean-up: the buffer goes back here.
  if (image.isNull())
    giveBack(lease);
  return image;
}

std::shared_ptr<char> TPictureBuffers::scratch(qsizetype bytes, bool anyLargerSpare)
{
  if (bytes <= 0)
    return nullptr;
  const State::Buffer buffer = m_state->obtain(bytes, anyLargerSpare);
  if (!buffer.memory)
    return nullptr;
  auto *lease = new Lease{m_state, buffer};
  return std::shared_ptr<char>(static_cast<char *>(buffer.memory), [lease](char *) { giveBack(lease); });
}

void TPictureBuffers::setSpareLimit(qint64 bytes)
{
  const qint64 limit = std::max<qint64>(0, bytes);
  {
    std::lock_guard locker(m_state->lock);
    m_state->spareLimit = limit;
  }
  m_state->trimAndRelease(limit);
}

qint64 TPictureBuffers::getSpareLimit() const
{
  std::lock_guard locker(m_state->lock);
  return m_state->spareLimit;
}

qint64 TPictureBuffers::getSpareBytes() const
{
  std::lock_guard locker(m_state->lock);
  return m_state->spareBytes;
}

int TPictureBuffers::getSpareCount() const
{
  std::lock_guard locker(m_state->lock);
  return int(m_state->spares.size());
}

void TPictureBuffers::trimSpares(qint64 bytes)
{
  m_state->trimAndRelease(std::max<qint64>(0, bytes));
}
