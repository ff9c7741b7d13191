#pragma once

// Opens the writing end of a pipe again and again from a second and a half on, until it goes out of scope: a read
// blocked on the pipe then goes on, so that a test of a read that must never block fails rather than hangs.

#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

class PipeUnblocker
{
public:
  explicit PipeUnblocker(const QString &pipe)
      : m_thread([this, name = QFile::encodeName(pipe)] {
          QElapsedTimer waited;
          waited.start();
          while (!m_stop) {
            if (waited.elapsed() > 1500) {
              // Without a reader waiting the open fails at once, and there is nobody to release.
              const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
              if (fd >= 0) {
                m_released = true;
                ::close(fd);
              }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        })
  {
  }
  ~PipeUnblocker()
  {
    m_stop = true;
    m_thread.join();
  }
  // Whether a reader was blocked on the pipe and released.
  bool released() const { return m_released; }
  PipeUnblocker(const PipeUnblocker &) = delete;
  PipeUnblocker &operator=(const PipeUnblocker &) = delete;

private:
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_released{false};
  std::thread m_thread;
};

// Holds the reading end of a pipe open from a second and a half on, taking whatever is written into it, and opens
// its writing end again and again, until it goes out of scope: a writer blocked on the pipe, and a reader after
// it, then go on, so that a test of a writer that must refuse a pipe fails rather than hangs.
class PipeDrain
{
public:
  explicit PipeDrain(const QString &pipe)
      : m_thread([this, name = QFile::encodeName(pipe)] {
          QElapsedTimer waited;
          waited.start();
          int reading = -1;
          while (!m_stop) {
            if (waited.elapsed() > 1500) {
              if (reading < 0)
                reading = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
              char buffer[4096];
              while (reading >= 0 && ::read(reading, buffer, sizeof buffer) > 0)
                m_written = true;
              const int writing = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
              if (writing >= 0)
                ::close(writing);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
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
          m_task = long(::syscall(SYS_gettid));
          const int fd = ::open(m_name.constData(), O_WRONLY | O_CLOEXEC);
          if (fd >= 0)
            ::close(fd);
          m_done = true;
        })
  {
    // Waits until the writer sleeps in its open, so that a reader coming after is sure to let it go.
    QElapsedTimer waited;
    waited.start();
    while (!isBlocked() && !m_done && waited.elapsed() < 10000)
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

  // Whether the writer still sleeps in its open: the system names that call for a task asleep in it, and calls a
  // task "running" as soon as a reader has woken it.
  bool isBlocked() const
  {
    if (m_task == 0 || m_done)
      return false;
    QFile calls(QStringLiteral("/proc/self/task/%1/syscall").arg(m_task.load()));
    if (!calls.open(QIODevice::ReadOnly))
      return false;
    return calls.readLine().split(' ').value(0) == QByteArray::number(SYS_openat);
  }

private:
  QByteArray m_name;
  std::atomic<long> m_task{0};
  std::atomic<bool> m_done{false};
  std::thread m_thread;
};
