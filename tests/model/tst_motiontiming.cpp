#include "motiontiming.h"

#include <QTest>

// The timing moves on values out of order, as a damaged file can give them.
class TestMotionTiming : public QObject
{
  Q_OBJECT

private slots:
  void movesLeaveTimingOutOfOrderAlone_data();
  void movesLeaveTimingOutOfOrderAlone();
};

void TestMotionTiming::movesLeaveTimingOutOfOrderAlone_data()
{
  QTest::addColumn<bool>("easeIn");
  QTest::addColumn<int>("step");
  // An ease-in end far before the move's start (or an ease-out start far after its end) in a very long panel:
  // pushing the neighbour along would take one nested move per frame.
  QTest::newRow("ease in left") << true << -1;
  QTest::newRow("ease out right") << false << 1;
}

void TestMotionTiming::movesLeaveTimingOutOfOrderAlone()
{
  QFETCH(bool, easeIn);
  QFETCH(int, step);
  const int length = 50000000;
  MotionTiming timing;
  if (easeIn)
    timing.setFrames(40000000, 0, 0, 0);
  else
    timing.setFrames(0, 40000000, 0, 0);
  const MotionTiming before = timing;
  if (easeIn)
    timing.moveEaseIn(length, step);
  else
    timing.moveEaseOut(length, step);
  QCOMPARE(timing, before);
}

QTEST_APPLESS_MAIN(TestMotionTiming)
#include "tst_motiontiming.moc"
