/*
 * Checks that a stopwatch adds up the time between its starts and stops, first against a clock the
 * test sets by hand through a captured variable, then loosely against its default clock.
 */
#include "tstopwatch.h"

#include <QTest>

class TestStopWatch : public QObject
{
  Q_OBJECT

private slots:
  void stopWatchAddsSpans()
  {
    qint64 now = 1000;
    TStopWatch watch("", [&now] { return now; });
    QCOMPARE(watch.getTotalTime(), 0u);
    watch.start(true);
    now += 40;
    QCOMPARE(watch.getTotalTime(), 40u); // running span counted
    watch.stop();
    now += 500; // stopped: not counted
    // Without true the earlier total stays, so this span adds to it: 40 + 2 = 42.
    watch.start();
    now += 2;
    watch.stop();
    QCOMPARE(watch.getTotalTime(), 42u);
    watch.stop();
    QCOMPARE(watch.getTotalTime(), 42u);
    watch.start(true); // restarts from zero
    now += 7;
    QCOMPARE(watch.getTotalTime(), 7u);
    watch.start(false); // already running: keeps going
    now += 1;
    QCOMPARE(watch.getTotalTime(), 8u);
    QVERIFY(watch.isRunning());
  }

  void stopWatchWithRealClock()
  {
    TStopWatch watch("real");
    watch.start(true);
    watch.stop();
    QVERIFY(!watch.isRunning());
    QVERIFY(watch.getTotalTime() < 60000u);
  }
};

QTEST_GUILESS_MAIN(TestStopWatch)
#include "tst_stopwatch.moc"
