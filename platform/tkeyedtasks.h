#pragma once

#include "tthreadpools.h"

#include <QRunnable>
#include <QThreadPool>

#include <condition_variable>
#include <functional>
#include <map>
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
  bool start(const Key &key, std::function<void()> task) { return begin(key, std::move(task), true); }
  // Runs task on a thread of the pool that is free at once, unless a task under key still waits or runs; false
  // when it does or no thread is free.
  bool tryStart(const Key &key, std::function<void()> task) { return begin(key, std::move(task), false); }

  // Waits until every task started so far has run. The tasks no pool thread has taken yet run on the calling
  // thread, so that the wait never depends on a free pool thread; never called from a task of the same pool,
  // whose thread it would hold while the others run.
  void waitForDone()
  {
    while (QRunnable *runnable = takeQueued()) {
      runnable->run();
      delete runnable;
    }
    std::unique_lock<std::mutex> locker(m_mutex);
    m_done.wait(locker, [this] { return m_keys.empty(); });
  }

  TKeyedTasks(const TKeyedTasks &) = delete;
  TKeyedTasks &operator=(const TKeyedTasks &) = delete;

private:
  bool begin(const Key &key, std::function<void()> task, bool queued)
  {
    // Handed over through TThreadPools, so that a race checker sees what the caller wrote before as written
    // before the task.
    QRunnable *runnable = TThreadPools::task([this, key, task = std::move(task)]() mutable {
      {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_queued.erase(key);
      }
      // The task, with the references it captured, goes before its key: a wait returns only once nothing of it
      // is left, not when the pool gets round to deleting the finished runnable.
      std::exchange(task, nullptr)();
      std::lock_guard<std::mutex> locker(m_mutex);
      m_keys.erase(key);
      if (m_keys.empty())
        m_done.notify_all();
    });
    // Queued under the mutex, so that a wait that looks for it finds it in the pool's queue; one that a thread takes
    // at once is never queued, and its first step waits for the mutex until its key is in.
    std::lock_guard<std::mutex> locker(m_mutex);
    if (!m_keys.insert(key).second) {
      delete runnable;
      return false;
    }
    if (!queued) {
      if (m_pool->tryStart(runnable))
        return true;
      m_keys.erase(key);
      delete runnable;
      return false;
    }
    m_queued[key] = runnable;
    m_pool->start(runnable);
    return true;
  }

  // A task taken back from the pool's queue, now the caller's; null when every task has been taken by a thread.
  QRunnable *takeQueued()
  {
    std::lock_guard<std::mutex> locker(m_mutex);
    // Under the mutex a task that a pool thread has just taken cannot have begun, let alone been deleted: its
    // first step waits for the mutex, so the pointer asked about is still that task's.
    while (!m_queued.empty()) {
      QRunnable *runnable = m_queued.begin()->second;
      m_queued.erase(m_queued.begin());
      if (m_pool->tryTake(runnable))
        return runnable;
    }
    return nullptr;
  }

  QThreadPool *m_pool;
  std::mutex m_mutex;
  std::condition_variable m_done;
  std::set<Key> m_keys;
  // Tasks started and not yet begun by a pool thread.
  std::map<Key, QRunnable *> m_queued;
};
