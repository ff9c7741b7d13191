#pragma once

#include <QThreadPool>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <utility>

// Tasks an owner starts on one of the program's pools (see TThreadPools), at most one a key while it waits or
// runs, that the owner can wait for without waiting for everything else on that pool.
template <typename Key>
class TKeyedTasks
{
public:
  explicit TKeyedTasks(QThreadPool *pool) : m_pool(pool) {}
  ~TKeyedTasks() { waitForDone(); }

  // Runs task on the pool unless a task under key still waits or runs; false then.
  bool start(const Key &key, std::function<void()> task)
  {
    {
      std::lock_guard<std::mutex> locker(m_mutex);
      if (!m_keys.insert(key).second)
        return false;
    }
    m_pool->start([this, key, task = std::move(task)]() mutable {
      // The task, with the references it captured, goes before its key: a wait returns only once nothing of it
      // is left, not when the pool gets round to deleting the finished runnable.
      std::exchange(task, nullptr)();
      std::lock_guard<std::mutex> locker(m_mutex);
      m_keys.erase(key);
      if (m_keys.empty())
        m_done.notify_all();
    });
    return true;
  }

  // Waits until every task started so far has run; never called from a task of the same pool, whose thread it
  // would hold.
  void waitForDone()
  {
    std::unique_lock<std::mutex> locker(m_mutex);
    m_done.wait(locker, [this] { return m_keys.empty(); });
  }

  TKeyedTasks(const TKeyedTasks &) = delete;
  TKeyedTasks &operator=(const TKeyedTasks &) = delete;

private:
  QThreadPool *m_pool;
  std::mutex m_mutex;
  std::condition_variable m_done;
  std::set<Key> m_keys;
};
