#pragma once

// Helpers for tests of code that must never wait on a pipe. Each watches the threads of this process and lets one
// that the system shows asleep on the pipe go on, so that such a test fails rather than hangs, and tells whether it
// had to: what it tells rests on that state alone, never on how long the code under test took.

#include "sleepingtask.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace PipeOpens
{
// The text at address in this process's memory, up to its end; empty when it cannot be read whole. Read through the
// system, page by page, since the thread that passed it may have gone on and let it go meanwhile.
inline QByteArray textAt(unsigned long long address)
{
  const int memory = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  if (memory < 0)
    return QByteArray();
  const unsigned long long page = ::sysconf(_SC_PAGESIZE);
  QByteArray text;
  bool whole = false;
  while (!whole && text.size() < PATH_MAX) {
    char buffer[PATH_MAX];
    const unsigned long long at = address + text.size();
    const size_t room = size_t(std::min<unsigned long long>(page - at % page, sizeof buffer));
    const ssize_t read = ::pread(memory, buffer, room, off_t(at));
    if (read <= 0)
      break;
    const auto *end = static_cast<const char *>(std::memchr(buffer, 0, size_t(read)));
    whole = end != nullptr;
    text.append(buffer, whole ? end - buffer : read);
  }
  ::close(memory);
  return whole ? text : QByteArray();
}

// Whether the name, as a call of task's named it (relative to the folder open as descriptor folder), is the pipe.
inline bool namesPipe(QByteArray name, int folder, const struct stat &pipe)
{
  if (name.isEmpty())
    return false;
  if (!name.startsWith('/') && folder != AT_FDCWD)
    name = "/proc/self/fd/" + QByteArray::number(folder) + '/' + name;
  struct stat named {};
  return ::stat(name.constData(), &named) == 0 && named.st_dev == pipe.st_dev && named.st_ino == pipe.st_ino;
}

// Whether task sleeps in an open of the pipe, made without O_NONBLOCK, that waits for the other end: an open for
// reading (accessMode O_RDONLY) or for writing (O_WRONLY).
inline bool sleepsInOpen(long task, const struct stat &pipe, int accessMode)
{
  const SleepingTask::Call call = SleepingTask::in(task);
  int folder = AT_FDCWD;
  unsigned long long name = 0;
  int flags = 0;
  if (call.number == SYS_openat) {
    folder = int(call.arguments[0]);
    name = call.arguments[1];
    flags = int(call.arguments[2]);
#ifdef SYS_open
  } else if (call.number == SYS_open) {
    name = call.arguments[0];
    flags = int(call.arguments[1]);
#endif
  } else {
    return false;
  }
  return (flags & O_ACCMODE) == accessMode && !(flags & O_NONBLOCK) && namesPipe(textAt(name), folder, pipe);
}

// Whether task sleeps writing into the pipe, which it holds open, for want of a reader taking what it wrote.
inline bool sleepsWriting(long task, const struct stat &pipe)
{
  const SleepingTask::Call call = SleepingTask::in(task);
  if (call.number != SYS_write && call.number != SYS_writev && call.number != SYS_pwrite64)
    return false;
  return namesPipe("/proc/self/fd/" + QByteArray::number(int(call.arguments[0])), AT_FDCWD, pipe);
}

// Whether a thread of this process sleeps in an open of the pipe for reading.
inline bool readerWaits(const struct stat &pipe)
{
  for (const long task : SleepingTask::all())
    if (sleepsInOpen(task, pipe, O_RDONLY))
      return true;
  return false;
}

// Whether a thread of this process sleeps in an open of the pipe for writing, or in a write into it.
inline bool writerWaits(const struct stat &pipe)
{
  for (const long task : SleepingTask::all())
    if (sleepsInOpen(task, pipe, O_WRONLY) || sleepsWriting(task, pipe))
      return true;
  return false;
}

// What stands at name now, when it is a pipe.
inline bool pipeAt(const QByteArray &name, struct stat *pipe)
{
  return ::stat(name.constData(), pipe) == 0 && S_ISFIFO(pipe->st_mode);
}

// How often the helpers look at the threads: only how soon a stuck thread goes on, never what they tell.
constexpr std::chrono::milliseconds lookEvery(5);
} // namespace PipeOpens

// Lets a thread of this process that sleeps in the open of a pipe for reading go on, by opening the writing end,
// until it goes out of scope: a test of a read that must never block on a pipe fails rather than hangs.
class PipeUnblocker
{
public:
  explicit PipeUnblocker(const QString &pipe)
      : m_thread([this, name = QFile::encodeName(pipe)] {
          while (!m_stop) {
            struct stat fifo {};
            if (PipeOpens::pipeAt(name, &fifo) && PipeOpens::readerWaits(fifo)) {
              const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
              if (fd >= 0) {
                m_released = true;
                ::close(fd);
              }
            }
            std::this_thread::sleep_for(PipeOpens::lookEvery);
          }
        })
  {
  }
  ~PipeUnblocker()
  {
    m_stop = true;
    m_thread.join();
  }
  // Whether a reader was seen blocked on the pipe, and let go.
  bool released() const { return m_released; }
  PipeUnblocker(const PipeUnblocker &) = delete;
  PipeUnblocker &operator=(const PipeUnblocker &) = delete;

private:
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_released{false};
  std::thread m_thread;
};

// Lets a thread of this process that sleeps on a pipe go on, until it goes out of scope: one that waits to write into
// it (in the open, or in a write) by holding the reading end open from then on and taking whatever is written, one
// that waits in the open for reading by opening the writing end. A test of a writer that must refuse a pipe then
// fails rather than hangs.
class PipeDrain
{
public:
  explicit PipeDrain(const QString &pipe)
      : m_thread([this, name = QFile::encodeName(pipe)] {
          int reading = -1;
          while (!m_stop) {
            struct stat fifo {};
            if (PipeOpens::pipeAt(name, &fifo)) {
              if (reading < 0 && PipeOpens::writerWaits(fifo))
                reading = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
              if (PipeOpens::readerWaits(fifo)) {
                const int writing = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writing >= 0)
                  ::close(writing);
              }
            }
            char buffer[4096];
            while (reading >= 0 && ::read(reading, buffer, sizeof buffer) > 0)
              m_written = true;
            std::this_thread::sleep_for(PipeOpens::lookEvery);
          }
          if (reading >= 0)
            ::close(reading);
        })
  {
  }
  ~PipeDrain()
  {
    m_stop = true;
    m_thread.join();
  }
  // Whether anything was written into the pipe.
  bool written() const { return m_written; }
  PipeDrain(const PipeDrain &) = delete;
  PipeDrain &operator=(const PipeDrain &) = delete;

private:
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_written{false};
  std::thread m_thread;
};

// A program's writer waiting in the open of a pipe for writing, until a reader opens the pipe: any open of the pipe
// for reading lets it go on, where a look at what stands at the name (lstat) does not. So it tells whether code that
// must never open a pipe opened it, whether or not that open would have blocked. It is let go when it goes out of
// scope.
class BlockedPipeWriter
{
public:
  explicit BlockedPipeWriter(const QString &pipe)
      : m_name(QFile::encodeName(pipe)), m_thread([this] {
          m_task = SleepingTask::current();
          const int fd = ::open(m_name.constData(), O_WRONLY | O_CLOEXEC);
          if (fd >= 0)
            ::close(fd);
          m_done = true;
        })
  {
    // Waits until the writer sleeps in its open, so that a reader coming after is sure to let it go; isBlocked()
    // tells a test whether it came to that.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!isBlocked() && !m_done && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~BlockedPipeWriter()
  {
    while (!m_done) {
      const int fd = ::open(m_name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0)
        ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_thread.join();
  }
  BlockedPipeWriter(const BlockedPipeWriter &) = delete;
  BlockedPipeWriter &operator=(const BlockedPipeWriter &) = delete;

  // Whether the writer still sleeps in its open: the system calls a task "running" as soon as a reader has woken it.
  bool isBlocked() const { return m_task != 0 && !m_done && SleepingTask::in(m_task).number == SYS_openat; }

private:
  QByteArray m_name;
  std::atomic<long> m_task{0};
  std::atomic<bool> m_done{false};
  std::thread m_thread;
};
