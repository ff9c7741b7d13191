#include "endingprogram.h"
#include "heldpool.h"
#include "sleepingtask.h"
#include "threadgate.h"
#include "tkeyedtasks.h"
#include "tthreadpools.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace
{
// Set in the environment of the program run by tasksAreDoneWhenTheApplicationGoes: it then plays the ending
// program instead of running the tests.
const char *const endingProgram = "TAVORIN_POOLS_ENDING_PROGRAM";

// A reference a task of key holds; its release tells whether the task still counted for a wait on tasks then (a key
// that still counts refuses another task), and that it happened.
class Held
{
public:
  Held(TKeyedTasks<int> *tasks, int key, std::atomic<bool> *countedWhenReleased, std::atomic<bool> *released)
      : m_tasks(tasks), m_key(key), m_countedWhenReleased(countedWhenReleased), m_released(released)
  {
  }
  ~Held()
  {
    m_countedWhenReleased->store(!m_tasks->tryStart(m_key, [] {}));
    m_released->store(true);
  }

private:
  TKeyedTasks<int> *m_tasks;
  int m_key;
  std::atomic<bool> *m_countedWhenReleased;
  std::atomic<bool> *m_released;
};

std::atomic<bool> staticsGone{false};
std::atomic<bool> releasedAfterStatics{false};
QSemaphore releasedOnce;

// Stands for the program's statics (the image cache, the layer registry): made before the application object,
// destroyed by exit. If a task still holds its references then, their release comes after: the program ends
// with status 3.
struct ProgramStatic
{
  ~ProgramStatic()
  {
    staticsGone.store(true);
    if (releasedOnce.tryAcquire(1, 10000) && releasedAfterStatics.load()) {
      std::fprintf(stderr, "a task of the loading pool dropped its references after the statics were gone\n");
      std::fflush(stderr);
      std::_Exit(3);
    }
  }
};

class HeldUntilExit
{
public:
  ~HeldUntilExit()
  {
    releasedAfterStatics.store(staticsGone.load());
    releasedOnce.release();
  }
};

// A program that leaves a task on the loading pool when it returns from main, as a program closed while a
// thumbnail is drawn does. The task goes on only once the main thread waits for it, or once the statics are gone
// (it was not waited for).
int runEndingProgram(int argc, char **argv)
{
  static ProgramStatic programStatic;
  QCoreApplication app(argc, argv);
  QSemaphore started;
  static std::atomic<bool> returning{false};
  const long mainThread = SleepingTask::current();
  TThreadPools::start(TThreadPools::loading(), [&started, mainThread, held = std::make_shared<HeldUntilExit>()] {
    started.release();
    // Only a wait that comes once main returns is a wait for the pools.
    while (!returning)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    SleepingTask::untilWaitingOr(mainThread, [] { return staticsGone.load(); });
  });
  started.acquire();
  returning = true;
  return 0;
}
} // namespace

// The program's worker pools and the keyed tasks that run on them.
class TestThreadPools : public QObject
{
  Q_OBJECT

private slots:
  void keyedWaitCoversWhatTheTaskHeld();
  void keyedWaitRunsWhatNoThreadTook();
  void keyedTryStartTakesOnlyAFreeThread();
  void handBackRunsWhileItsObjectLives();
  void tasksAreDoneWhenTheApplicationGoes();
  void threadsRunBelowTheGuiThread();
};

void TestThreadPools::keyedWaitCoversWhatTheTaskHeld()
{
  QThreadPool pool;
  std::atomic<bool> counted{false};
  std::atomic<bool> released{false};
  {
    TKeyedTasks<int> tasks(&pool);
    QVERIFY(tasks.start(1, [held = std::make_shared<Held>(&tasks, 1, &counted, &released)] {}));
    tasks.waitForDone();
    // The owner may destroy what the task's references point into as soon as the wait returns.
    QVERIFY(released.load());
    QVERIFY2(counted.load(), "the task no longer counted for the wait when it let go of its references");
  }
  pool.waitForDone();
}

// With the pool's one thread busy, the wait runs the task itself rather than wait for the thread.
void TestThreadPools::keyedWaitRunsWhatNoThreadTook()
{
  QThreadPool pool;
  pool.setMaxThreadCount(1);
  HeldPoolThreads busy(&pool, 1);
  QVERIFY(busy.held());
  std::atomic<Qt::HANDLE> ranOn{nullptr};
  {
    TKeyedTasks<int> tasks(&pool);
    QVERIFY(tasks.start(1, [&] { ranOn = QThread::currentThreadId(); }));
    tasks.waitForDone();
  }
  busy.letGo(1);
  pool.waitForDone();
  QVERIFY(!busy.heldTooLong());
  QCOMPARE(ranOn.load(), QThread::currentThreadId());
}

// A task tried while the pool's thread is busy is not started, and leaves its key free; tried with the thread free,
// it runs there.
void TestThreadPools::keyedTryStartTakesOnlyAFreeThread()
{
  QThreadPool pool;
  pool.setMaxThreadCount(1);
  HeldPoolThreads busy(&pool, 1);
  QVERIFY(busy.held());
  std::atomic<int> ran{0};
  std::atomic<Qt::HANDLE> ranOn{nullptr};
  {
    TKeyedTasks<int> tasks(&pool);
    QVERIFY(!tasks.tryStart(1, [&] { ++ran; }));
    busy.letGo(1);
    QVERIFY(pool.waitForDone(30000));
    QVERIFY(tasks.tryStart(1, [&] {
      ranOn = QThread::currentThreadId();
      ++ran;
    }));
    tasks.waitForDone();
  }
  QCOMPARE(ran.load(), 1);
  QVERIFY(ranOn.load() != QThread::currentThreadId());
}

// What a task gives back runs on the application's thread, unless the object it was given back to went meanwhile.
void TestThreadPools::handBackRunsWhileItsObjectLives()
{
  QThreadPool pool;
  QObject kept;
  auto gone = std::make_unique<QObject>();
  ThreadGate handedBack;
  QThread *ranOn = nullptr;
  bool goneRan = false;
  TThreadPools::start(&pool, [&, goneObject = gone.get()] {
    TThreadPools::handBack(&kept, [&] { ranOn = QThread::currentThread(); });
    TThreadPools::handBack(goneObject, [&] { goneRan = true; });
    handedBack.release();
  });
  QVERIFY(handedBack.tryAcquire(10000));
  gone.reset();
  TThreadPools::runHandBacks();
  QCOMPARE(ranOn, QThread::currentThread());
  QVERIFY(!goneRan);
  pool.waitForDone();
}

namespace
{
#if defined(Q_OS_LINUX)
int niceOfThisThread()
{
  errno = 0;
  return getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
}

// The nice values of as many of the pool's threads as it may run at once, each task held until all have a thread.
QList<int> niceOfEveryThread(QThreadPool *pool)
{
  const int count = pool->maxThreadCount();
  std::mutex mutex;
  QList<int> nices;
  ThreadGate gate;
  for (int i = 0; i < count; ++i)
    TThreadPools::start(pool, [&] {
      {
        std::lock_guard<std::mutex> locker(mutex);
        nices << niceOfThisThread();
      }
      gate.tryAcquire(30000);
    });
  const bool all = QTest::qWaitFor(
      [&] {
        std::lock_guard<std::mutex> locker(mutex);
        return nices.size() == count;
      },
      30000);
  for (int i = 0; i < count; ++i)
    gate.release();
  pool->waitForDone();
  return all ? nices : QList<int>();
}
#endif
} // namespace

// Every thread of the program's pools runs below the GUI thread's priority, also the threads made after a wait
// ended the earlier ones and after the pools were given more.
void TestThreadPools::threadsRunBelowTheGuiThread()
{
#if !defined(Q_OS_LINUX)
  QSKIP("Thread priorities are read on Linux.");
#else
  const int guiNice = niceOfThisThread();
  for (int round = 0; round < 3; ++round) {
    if (round == 1)
      TThreadPools::waitForDone();
    if (round == 2)
      TThreadPools::setMaxThreadCount(QThread::idealThreadCount() + 3);
    for (QThreadPool *pool : {TThreadPools::bands(), TThreadPools::loading(), TThreadPools::encoding(),
                              TThreadPools::disk()}) {
      const QList<int> nices = niceOfEveryThread(pool);
      QCOMPARE(nices.size(), pool->maxThreadCount());
      for (const int nice : nices)
        QVERIFY2(nice > guiNice, qPrintable(QStringLiteral("%1 in %2, round %3").arg(nice).arg(pool->objectName()).arg(round)));
    }
  }
  TThreadPools::setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
#endif
}

void TestThreadPools::tasksAreDoneWhenTheApplicationGoes()
{
  QCOMPARE(endingProgramStatus(endingProgram, QStringLiteral("threadpools")), 0);
}

int main(int argc, char **argv)
{
  if (qEnvironmentVariableIsSet(endingProgram))
    return runEndingProgram(argc, argv);
  QCoreApplication app(argc, argv);
  TestThreadPools test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_threadpools.moc"
