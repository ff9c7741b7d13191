#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

// What the workers of one kind call at each step of their work (before each picture, after each frame): nothing,
// unless a test gives them a function (to hold them). A test sets it on its own thread while workers may be calling
// the one before: each call runs a copy taken under the lock, so that a function replaced meanwhile is never read
// or destroyed while a worker runs it, and the workers pay no more than one atomic read while none is set.
class TWorkerHook
{
public:
  void set(std::function<void()> hook)
  {
    std::lock_guard<std::mutex> locker(m_mutex);
    m_hook = std::move(hook);
    m_set.store(bool(m_hook), std::memory_order_release);
  }

  void operator()() const
  {
    if (!m_set.load(std::memory_order_acquire))
      return;
    std::function<void()> hook;
    {
      std::lock_guard<std::mutex> locker(m_mutex);
      hook = m_hook;
    }
    if (hook)
      hook();
  }

private:
  mutable std::mutex m_mutex;
  std::function<void()> m_hook;
  std::atomic<bool> m_set{false};
};
