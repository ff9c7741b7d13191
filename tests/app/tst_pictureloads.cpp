#include "pictureloads.h"
#include "threadgate.h"
#include "tmappedtasks.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <memory>

namespace
{
// Starts a job of count pictures on pool, each held at gate until the test lets it go.
void startHeldJob(TMappedTasks<int> &job, QThreadPool *pool, int count, ThreadGate *gate)
{
  job.start(pool, QList<int>(count), [gate](int) { return int(gate->tryAcquire(30000)); });
}
} // namespace

// The sum of the pictures the views read in the background, as the loading box shows it.
class TestPictureLoads : public QObject
{
  Q_OBJECT

private slots:
  void jobsCountFromTheFirstUntilTheLast();
  void nothingIsToldWhileAWatcherIsHandedOverOrGoes();
};

// A job that ends while another runs still counts, as done: the box reads "1 of 12", then up to "12 of 12", never
// "0 of 1" and then "4 of 11". Once every job has ended the count starts again.
void TestPictureLoads::jobsCountFromTheFirstUntilTheLast()
{
  PictureLoads *loads = PictureLoads::instance();
  QThreadPool pool;
  pool.setMaxThreadCount(12);
  ThreadGate firstGate, secondGate;
  TMappedTasks<int> first, second;
  loads->watch(first.watcher());
  loads->watch(second.watcher());
  startHeldJob(first, &pool, 1, &firstGate);
  startHeldJob(second, &pool, 11, &secondGate);
  QTRY_COMPARE_WITH_TIMEOUT(loads->getTotal(), 12, 30000);
  QCOMPARE(loads->getDone(), 0);

  firstGate.release();
  QTRY_VERIFY_WITH_TIMEOUT(first.watcher()->isFinished(), 30000);
  QTRY_COMPARE_WITH_TIMEOUT(loads->getDone(), 1, 30000);
  QCOMPARE(loads->getTotal(), 12);

  for (int i = 0; i < 3; ++i)
    secondGate.release();
  QTRY_COMPARE_WITH_TIMEOUT(loads->getDone(), 4, 30000);
  QCOMPARE(loads->getTotal(), 12);

  for (int i = 0; i < 8; ++i)
    secondGate.release();
  QTRY_COMPARE_WITH_TIMEOUT(loads->getTotal(), 0, 30000);
  QCOMPARE(loads->getDone(), 0);

  // The next job counts alone.
  ThreadGate thirdGate;
  startHeldJob(first, &pool, 2, &thirdGate);
  QTRY_COMPARE_WITH_TIMEOUT(loads->getTotal(), 2, 30000);
  thirdGate.release();
  thirdGate.release();
  QTRY_COMPARE_WITH_TIMEOUT(loads->getTotal(), 0, 30000);
  pool.waitForDone();
}

// A view may hand its watcher over, or let an ended one go, inside its paint: the sums are told afterwards, from the
// event loop, where a progress bar may repaint.
void TestPictureLoads::nothingIsToldWhileAWatcherIsHandedOverOrGoes()
{
  PictureLoads *loads = PictureLoads::instance();
  QThreadPool pool;
  ThreadGate gate;
  TMappedTasks<int> running;
  loads->watch(running.watcher());
  startHeldJob(running, &pool, 3, &gate);
  QTRY_COMPARE_WITH_TIMEOUT(loads->getTotal(), 3, 30000);
  gate.release();
  // One picture arrived, and the sums are out of date until they are taken again (no event is handled meanwhile).
  QElapsedTimer waited;
  waited.start();
  while (running.watcher()->progressValue() < 1 && waited.elapsed() < 30000)
    QThread::msleep(1);
  QCOMPARE(running.watcher()->progressValue(), 1);

  QSignalSpy told(loads, &PictureLoads::progressChanged);
  auto handedOver = std::make_unique<QFutureWatcher<void>>();
  loads->watch(handedOver.get());
  handedOver.reset();
  QCOMPARE(told.count(), 0);
  QTRY_VERIFY_WITH_TIMEOUT(told.count() > 0, 30000);
  QCOMPARE(loads->getDone(), 1);

  gate.release();
  gate.release();
  QTRY_COMPARE_WITH_TIMEOUT(loads->getTotal(), 0, 30000);
  pool.waitForDone();
}

QTEST_MAIN(TestPictureLoads)
#include "tst_pictureloads.moc"
