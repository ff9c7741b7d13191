#include "tthreadpools.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace
{
QThreadPool *makePool(const char *name, int threads = std::max(2, QThread::idealThreadCount()))
{
  auto *pool = new QThreadPool;
  pool->setObjectName(QString::fromLatin1(name));
  pool->setMaxThreadCount(threads);
  // A pool's threads end after a while idle; a frame's bands come again every few milliseconds.
  pool->setExpiryTimeout(30000);
  return pool;
}

// Built on first use and never destroyed. Their tasks are done, and their threads ended, when the application
// object goes (as Qt does with its global pool): a task's last references to model objects would otherwise be
// dropped while exit destroys the statics those objects use (the image cache, the layer registry), and a thread
// ending on expiry would meet Qt's own statics half destroyed.
QThreadPool *pool(int which)
{
  static QThreadPool *const pools[] = {makePool("bands"), makePool("loading"), makePool("encoding"),
                                       makePool("disk", 2)};
  static const bool drainedWithTheApplication = (qAddPostRoutine(TThreadPools::waitForDone), true);
  Q_UNUSED(drainedWithTheApplication);
  return pools[which];
}
} // namespace

QThreadPool *TThreadPools::bands()
{
  return pool(0);
}

QThreadPool *TThreadPools::loading()
{
  return pool(1);
}

QThreadPool *TThreadPools::encoding()
{
  return pool(2);
}

QThreadPool *TThreadPools::disk()
{
  return pool(3);
}

void TThreadPools::setMaxThreadCount(int count)
{
  for (QThreadPool *p : {bands(), loading(), encoding()})
    p->setMaxThreadCount(std::max(1, count));
}

void TThreadPools::waitForDone()
{
  for (QThreadPool *p : {bands(), loading(), encoding(), disk()})
    p->waitForDone();
}

void TThreadPools::runOnFreeThreads(QThreadPool *pool, int count, const std::function<void(int)> &work)
{
  struct Shared
  {
    std::atomic<int> next{0};
    std::mutex mutex;
    std::condition_variable allDone;
    int done = 0;
    std::function<void(int)> work;
    int count = 0;
  };
  auto shared = std::make_shared<Shared>();
  shared->work = work;
  shared->count = count;
  const auto drain = [shared] {
    for (int i = shared->next++; i < shared->count; i = shared->next++) {
      shared->work(i);
      std::lock_guard<std::mutex> lock(shared->mutex);
      if (++shared->done == shared->count)
        shared->allDone.notify_all();
    }
  };
  for (int i = 1; i < count; ++i)
    if (!pool->tryStart(drain))
      break;
  drain();
  std::unique_lock<std::mutex> lock(shared->mutex);
  shared->allDone.wait(lock, [&] { return shared->done >= shared->count; });
}
