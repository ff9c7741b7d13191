#pragma once

// A counting gate with which a test holds a worker thread at a point and lets it go: release() opens it once,
// acquire() waits until it is open. Built on the standard pthread-based primitives, so that ThreadSanitizer sees
// the ordering it makes (the distribution's Qt, with QSemaphore, is not instrumented).
//   gate.tryAcquire(5000)  // false when the gate stayed shut for 5 s

#include <chrono>
#include <condition_variable>
#include <mutex>

class ThreadGate
{
public:
  void release()
  {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_count;
    }
    m_opened.notify_all();
  }

  void acquire()
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_opened.wait(lock, [this] { return m_count > 0; });
    --m_count;
  }

  bool tryAcquire(int milliseconds)
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_opened.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_count > 0; }))
      return false;
    --m_count;
    return true;
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_opened;
  int m_count = 0;
};
