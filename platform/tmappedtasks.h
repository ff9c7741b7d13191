#pragma once

#include "tkeyedtasks.h"

#include <QFutureInterface>
#include <QFutureWatcher>
#include <QList>
#include <QMutexLocker>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Jobs an owner on the application's thread runs on one of the program's pools, each applying one function to every
// item of a list on as many of the pool's threads as are free (one at least), with the results coming back one by
// one, as QtConcurrent::mapped does. watcher() tells of the current job's start, progress, results (resultReadyAt)
// and end, and takeResult() hands a result over. The items and the function go to the threads as TThreadPools'
// tasks, and the results come back under a lock of the standard library, so that a race checker sees each hand-over
// that Qt's own futures make under locks out of its sight.
// A job started replaces the one before, which is cancelled: its items not yet begun are not run, and none of its
// results is told of any more. Every job is waited for, however it was replaced, before the owner's things go.
template <typename Result>
class TMappedTasks
{
public:
  TMappedTasks() = default;
  // Cancels the jobs and waits for them: a job's tasks run with what the owner gave them.
  ~TMappedTasks()
  {
    cancel();
    waitForFinished();
  }
  TMappedTasks(const TMappedTasks &) = delete;
  TMappedTasks &operator=(const TMappedTasks &) = delete;

  QFutureWatcher<void> *watcher() { return &m_watcher; }

  // Starts a job of work(item) for each item on pool; an empty list starts none, and still ends the one before.
  template <typename Item, typename Work>
  void start(QThreadPool *pool, QList<Item> items, Work work)
  {
    cancel();
    m_current = nullptr;
    forgetFinished();
    if (items.isEmpty()) {
      m_watcher.setFuture(QFuture<void>());
      return;
    }
    const int count = int(items.size());
    m_jobs.push_back(std::make_unique<Job>(
        pool, count, [items = std::move(items), work = std::move(work)](int i) { return work(items.at(i)); }));
    m_current = m_jobs.back().get();
    m_current->future.reportStarted();
    m_current->future.setProgressRange(0, count);
    m_watcher.setFuture(m_current->future.future());
    addTask(m_current, true);
  }

  // The result at index of the current job, once the watcher told of it; each is handed over once.
  Result takeResult(int index)
  {
    if (!m_current || index < 0 || index >= m_current->count)
      return Result();
    std::lock_guard<std::mutex> lock(m_current->mutex);
    std::optional<Result> &kept = m_current->results[size_t(index)];
    if (!kept)
      return Result();
    Result result = std::move(*kept);
    kept.reset();
    return result;
  }

  bool isRunning() const { return m_watcher.isRunning(); }

  // Cancels every job: no item not yet begun runs.
  void cancel()
  {
    for (const std::unique_ptr<Job> &job : m_jobs)
      job->future.cancel();
  }

  // Waits for every job, running the items no thread has begun on this thread (none, when cancelled).
  void waitForFinished()
  {
    for (const std::unique_ptr<Job> &job : m_jobs)
      job->tasks.waitForDone();
    forgetFinished();
  }

private:
  struct Job
  {
    Job(QThreadPool *pool, int count, std::function<Result(int)> work)
        : count(count), work(std::move(work)), results(size_t(count)), tasks(pool)
    {
    }

    const int count;
    const std::function<Result(int)> work;
    QFutureInterface<void> future;
    // The next item to take, the next task's key, and the items run or passed over.
    std::atomic<int> next{0};
    std::atomic<int> nextKey{0};
    std::atomic<int> done{0};
    std::mutex mutex;
    // Under the mutex: the results not yet handed over.
    std::vector<std::optional<Result>> results;
    // Last, so that it goes first: its wait for the tasks comes before what they use goes.
    TKeyedTasks<int> tasks;
  };

  // Starts another task of job: queued, or only when a thread of the pool is free at once.
  static void addTask(Job *job, bool queued)
  {
    const int key = job->nextKey++;
    const auto run = [job] { runItems(job); };
    if (queued)
      job->tasks.start(key, run);
    else
      job->tasks.tryStart(key, run);
  }

  // Takes the job's items one after another until none is left, asking for one more thread while others wait. A
  // result is told of before its item counts as done, so that the job ends after the last is told of.
  static void runItems(Job *job)
  {
    for (int i = job->next++; i < job->count; i = job->next++) {
      const bool cancelled = job->future.isCanceled();
      if (!cancelled && job->next.load() < job->count)
        addTask(job, false);
      if (!cancelled) {
        Result result = job->work(i);
        {
          std::lock_guard<std::mutex> lock(job->mutex);
          job->results[size_t(i)].emplace(std::move(result));
        }
        // Qt's futures tell of results under their own lock.
        QMutexLocker<QMutex> locker(&job->future.mutex());
        job->future.reportResultsReady(i, i + 1);
      }
      const int done = ++job->done;
      job->future.setProgressValue(done);
      if (done == job->count)
        job->future.reportFinished();
    }
  }

  // Lets go of the jobs replaced and ended, with what they were given, on this thread.
  void forgetFinished()
  {
    for (auto it = m_jobs.begin(); it != m_jobs.end();) {
      if (it->get() != m_current && (*it)->future.isFinished())
        it = m_jobs.erase(it);
      else
        ++it;
    }
  }

  std::vector<std::unique_ptr<Job>> m_jobs;
  Job *m_current = nullptr;
  QFutureWatcher<void> m_watcher;
};
