#include "tthreadpools.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace
{
// Tells a race checker that what this thread wrote so far is passed on with what: Qt passes it on under locks the
// checker does not see. Nothing outside the ThreadSanitizer build.
void releaseTo([[maybe_unused]] const void *what)
{
#if defined(__SANITIZE_THREAD__)
  __tsan_release(const_cast<void *>(what));
#endif
}

// Tells a race checker that this thread has been passed what, with what its sender wrote before releasing it.
void acquireFrom([[maybe_unused]] const void *what)
{
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(const_cast<void *>(what));
#endif
}

// A task whose hand-over from the starting thread to the pool's is seen by a race checker: the start releases the
// task, its run acquires it.
class HandedOverTask : public QRunnable
{
public:
  explicit HandedOverTask(std::function<void()> work) : m_work(std::move(work)) { releaseTo(this); }

  void run() override
  {
    acquireFrom(this);
    m_work();
  }

private:
  std::function<void()> m_work;
};

// A call posted back to the application's thread, released as it is posted and acquired there before it runs or
// goes unrun (with the application's end).
class HandBack : public QEvent
{
public:
  HandBack(QObject *context, std::function<void()> work)
      : QEvent(type()), m_context(context), m_work(std::move(work))
  {
    releaseTo(this);
  }
  ~HandBack() override { acquireFrom(this); }

  static QEvent::Type type()
  {
    static const auto registered = QEvent::Type(QEvent::registerEventType());
    return registered;
  }

  void run()
  {
    acquireFrom(this);
    if (m_context)
      m_work();
  }

private:
  QPointer<QObject> m_context;
  std::function<void()> m_work;
};

// Receives the hand-backs on the application's thread.
class HandBackReceiver : public QObject
{
public:
  bool event(QEvent *event) override
  {
    if (event->type() != HandBack::type())
      return QObject::event(event);
    static_cast<HandBack *>(event)->run();
    return true;
  }
};

QObject *handBackReceiver()
{
  // Made by whichever thread hands back first, and given to the application's thread.
  static QObject *const receiver = [] {
    auto *made = new HandBackReceiver;
    made->moveToThread(QCoreApplication::instance()->thread());
    return made;
  }();
  return receiver;
}

// How far the pools' threads run below the GUI thread: far enough that input and paints come first when the pools
// keep every core busy, not so far that a save crawls beside another busy program.
constexpr int nicerThanTheProcess = 5;

// Lowers the calling thread's priority below the process's own (its first thread's).
void lowerThisThread()
{
#if defined(Q_OS_LINUX)
  errno = 0;
  const int processNice = getpriority(PRIO_PROCESS, id_t(getpid()));
  if (errno == 0)
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), processNice + nicerThanTheProcess);
#endif
}

// The calling thread was lowered.
thread_local bool threadLowered = false;

// Lowers the calling thread, a thread of a pool with alive lowered threads, unless it was lowered already.
void lowerPoolThread(std::atomic<int> &alive)
{
  if (threadLowered)
    return;
  lowerThisThread();
  threadLowered = true;
  ++alive;
  // Counted out as the thread ends, before a wait on the pool returns; a thread the pool starts again (after it
  // expired) is lowered as it starts.
  QThread *thread = QThread::currentThread();
  QObject::connect(thread, &QThread::finished, [&alive] { --alive; });
  QObject::connect(thread, &QThread::started, [&alive] {
    lowerThisThread();
    threadLowered = true;
    ++alive;
  });
}

// Qt gives pooled threads no priority of their own on Linux (they run at that of the thread that started them), and
// a pool makes its threads as tasks come and ends them all when waited for. So while the pool has fewer lowered
// threads than it may run, tasks that lower their thread fill every free place of the pool, making the threads it
// lacks: each holds its thread until all have one (a short while at most), so that none takes two places. The
// threads then stay until the pool is waited for.
void lowerThreads(QThreadPool *pool, std::atomic<int> &alive)
{
  if (alive.load() >= pool->maxThreadCount())
    return;
  struct Gate
  {
    std::mutex mutex;
    std::condition_variable allHere;
    int arrived = 0;
    int started = std::numeric_limits<int>::max();
  };
  auto gate = std::make_shared<Gate>();
  const int most = pool->maxThreadCount();
  int started = 0;
  // Each start takes a free place at once: a waiting thread, or a new one.
  for (; started < most && pool->activeThreadCount() < most; ++started)
    TThreadPools::start(pool, [gate, &alive] {
      lowerPoolThread(alive);
      std::unique_lock<std::mutex> lock(gate->mutex);
      ++gate->arrived;
      gate->allHere.notify_all();
      gate->allHere.wait_for(lock, std::chrono::seconds(2), [&] { return gate->arrived >= gate->started; });
    });
  {
    std::lock_guard<std::mutex> lock(gate->mutex);
    gate->started = started;
  }
  gate->allHere.notify_all();
}

QThreadPool *makePool(const char *name, int threads = std::max(2, QThread::idealThreadCount()))
{
  auto *pool = new QThreadPool;
  pool->setObjectName(QString::fromLatin1(name));
  pool->setMaxThreadCount(threads);
  // Lowered threads are kept: they are made again only after a wait on the pool.
  pool->setExpiryTimeout(-1);
  return pool;
}

// Built on first use and never destroyed. Their tasks are done, and their threads ended, when the application
// object goes (as Qt does with its global pool): a task's last references to model objects would otherwise be
// dropped while exit destroys the statics those objects use (the image cache, the layer registry), and a thread
// ending on expiry would meet Qt's own statics half destroyed.
QThreadPool *const *allPools()
{
  static QThreadPool *const pools[] = {makePool("bands"), makePool("loading"), makePool("encoding"),
                                       makePool("disk", 2), makePool("freeing", 1)};
  static const bool drainedWithTheApplication = (qAddPostRoutine(TThreadPools::waitForDone), true);
  Q_UNUSED(drainedWithTheApplication);
  return pools;
}

constexpr int poolCount = 5;

// Asked for before every use: the threads a wait ended, or a larger count allows, are lowered first.
QThreadPool *pool(int which)
{
  static std::atomic<int> lowered[poolCount];
  QThreadPool *const chosen = allPools()[which];
  lowerThreads(chosen, lowered[which]);
  return chosen;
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

QThreadPool *TThreadPools::freeing()
{
  return pool(4);
}

void TThreadPools::setMaxThreadCount(int count)
{
  for (QThreadPool *p : {bands(), loading(), encoding()})
    p->setMaxThreadCount(std::max(1, count));
}

void TThreadPools::waitForDone()
{
  for (int which = 0; which < poolCount; ++which)
    allPools()[which]->waitForDone();
}

void TThreadPools::start(QThreadPool *pool, std::function<void()> work, int priority)
{
  pool->start(task(std::move(work)), priority);
}

QRunnable *TThreadPools::task(std::function<void()> work)
{
  return new HandedOverTask(std::move(work));
}

void TThreadPools::handBack(QObject *context, std::function<void()> work)
{
  Q_ASSERT(context && context->thread() == QCoreApplication::instance()->thread());
  QCoreApplication::postEvent(handBackReceiver(), new HandBack(context, std::move(work)));
}

void TThreadPools::runHandBacks()
{
  QCoreApplication::sendPostedEvents(handBackReceiver(), HandBack::type());
}

bool TThreadPools::tryStart(QThreadPool *pool, std::function<void()> work)
{
  QRunnable *const runnable = task(std::move(work));
  if (pool->tryStart(runnable))
    return true;
  delete runnable;
  return false;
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
    if (!TThreadPools::tryStart(pool, drain))
      break;
  drain();
  std::unique_lock<std::mutex> lock(shared->mutex);
  shared->allDone.wait(lock, [&] { return shared->done >= shared->count; });
}
