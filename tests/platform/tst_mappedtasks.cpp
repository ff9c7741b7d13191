#include "heldpool.h"
#include "sleepingtask.h"
#include "threadgate.h"
#include "tmappedtasks.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>

// The mapped jobs the views read pictures with: every result comes back once to the owner's thread, a replaced
// job tells of nothing more and is still waited for, and a wait never depends on a free pool thread.
class TestMappedTasks : public QObject
{
  Q_OBJECT

private slots:
  void everyResultComesBackOnce_data();
  void everyResultComesBackOnce();
  void replacedJobTellsNothingAndIsWaitedFor();
  void waitRunsTheItemsNoThreadBegan();
  void cancelledItemsAreNotRun();
};

void TestMappedTasks::everyResultComesBackOnce_data()
{
  QTest::addColumn<int>("threads");
  QTest::addColumn<int>("count");
  QTest::newRow("one thread") << 1 << 20;
  QTest::newRow("more items than threads") << 4 << 50;
  QTest::newRow("more threads than items") << 8 << 3;
}

void TestMappedTasks::everyResultComesBackOnce()
{
  QFETCH(int, threads);
  QFETCH(int, count);
  QThreadPool pool;
  pool.setMaxThreadCount(threads);
  QList<int> items;
  for (int i = 0; i < count; ++i)
    items.append(i);
  std::mutex mutex;
  std::set<Qt::HANDLE> workers;
  TMappedTasks<QString> tasks;
  QList<QString> arrived(count);
  int told = 0;
  connect(tasks.watcher(), &QFutureWatcherBase::resultReadyAt, this, [&](int index) {
    QCOMPARE(QThread::currentThread(), thread());
    arrived[index] = tasks.takeResult(index);
    // Handed over once: taken again, it is gone.
    QVERIFY(tasks.takeResult(index).isNull());
    ++told;
  });
  QSignalSpy finished(tasks.watcher(), &QFutureWatcherBase::finished);
  tasks.start(&pool, items, [&](int item) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      workers.insert(QThread::currentThreadId());
    }
    QThread::msleep(2);
    return QString::number(item * item);
  });
  QVERIFY(finished.wait(30000));
  QCOMPARE(told, count);
  for (int i = 0; i < count; ++i)
    QCOMPARE(arrived[i], QString::number(i * i));
  QCOMPARE(tasks.watcher()->progressMaximum(), count);
  QCOMPARE(tasks.watcher()->progressValue(), count);
  QVERIFY(!workers.count(QThread::currentThreadId()));
  QVERIFY(int(workers.size()) <= threads);
}

// A new job cancels the running one: what its worker still makes is not told of, and a wait covers that worker
// too, so that the owner may let go of what it gave both jobs.
void TestMappedTasks::replacedJobTellsNothingAndIsWaitedFor()
{
  QThreadPool pool;
  pool.setMaxThreadCount(2);
  ThreadGate entered, gate;
  std::atomic<bool> firstDone{false};
  QList<int> toldOf;
  TMappedTasks<int> tasks;
  connect(tasks.watcher(), &QFutureWatcherBase::resultReadyAt, this,
          [&](int index) { toldOf.append(tasks.takeResult(index)); });
  tasks.start(&pool, QList<int>{1}, [&](int item) {
    entered.release();
    gate.tryAcquire(30000);
    firstDone = true;
    return item;
  });
  QVERIFY(entered.tryAcquire(10000));
  tasks.start(&pool, QList<int>{2}, [](int item) { return item; });
  QTRY_VERIFY(!tasks.isRunning());
  QVERIFY(!firstDone);
  // The first job's worker is let go only once this thread waits for it.
  QString reason;
  QVERIFY2(SleepingTask::waitsForRelease([&tasks] { tasks.waitForFinished(); }, [&gate] { gate.release(); }, &reason),
           qPrintable(reason));
  QVERIFY(firstDone);
  QCoreApplication::processEvents();
  QCOMPARE(toldOf, QList<int>{2});
}

// With every thread of the pool busy, the wait runs the items itself rather than wait for a thread.
void TestMappedTasks::waitRunsTheItemsNoThreadBegan()
{
  QThreadPool pool;
  pool.setMaxThreadCount(1);
  HeldPoolThreads busy(&pool, 1);
  QVERIFY(busy.held());
  std::mutex mutex;
  std::set<Qt::HANDLE> ranOn;
  {
    TMappedTasks<int> tasks;
    tasks.start(&pool, QList<int>{1, 2, 3}, [&](int item) {
      std::lock_guard<std::mutex> lock(mutex);
      ranOn.insert(QThread::currentThreadId());
      return item;
    });
    tasks.waitForFinished();
    QVERIFY(tasks.watcher()->isFinished());
  }
  busy.letGo(1);
  pool.waitForDone();
  QVERIFY(!busy.heldTooLong());
  QCOMPARE(ranOn, std::set<Qt::HANDLE>{QThread::currentThreadId()});
}

// A cancelled job runs none of its items not yet begun, and its owner's end does not wait for them to be run.
void TestMappedTasks::cancelledItemsAreNotRun()
{
  QThreadPool pool;
  pool.setMaxThreadCount(1);
  ThreadGate entered, gate;
  std::atomic<int> run{0};
  {
    TMappedTasks<int> tasks;
    tasks.start(&pool, QList<int>{1, 2, 3, 4}, [&](int item) {
      if (++run == 1) {
        entered.release();
        gate.tryAcquire(30000);
      }
      return item;
    });
    QVERIFY(entered.tryAcquire(10000));
    tasks.cancel();
    gate.release();
  }
  QCOMPARE(run.load(), 1);
  pool.waitForDone();
}

QTEST_MAIN(TestMappedTasks)
#include "tst_mappedtasks.moc"
