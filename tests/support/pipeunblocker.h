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
