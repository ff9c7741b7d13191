#include "reopenedcanvas.h"

#include "heldpool.h"
#include "settledcanvas.h"

#include <QThreadPool>

// The helper that grabs what a canvas shows once the pictures its paints asked for are read: a canvas that does not
// settle in time fails the test that asked, naming the wait, rather than giving a picture the test would read as
// what the canvas shows.
class TestSettledCanvas : public QObject, private ReopenedCanvas
{
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanup();
  void grabThatGivesUpFailsTheTest();
};

void TestSettledCanvas::initTestCase()
{
  setUpApp();
}

void TestSettledCanvas::cleanup()
{
  tearDown();
}

// The second panel is shown while every thread of the loading pool is held: its pictures are neither read nor
// reduced for as long as the grab waits.
void TestSettledCanvas::grabThatGivesUpFailsTheTest()
{
  writeBoard(2);
  if (QTest::currentTestFailed())
    return;
  QVERIFY(reopen());
  QThreadPool *loading = TThreadPools::loading();
  HeldPoolThreads held(loading, loading->maxThreadCount());
  QVERIFY(held.held());
  QVERIFY(showPanel(m_panels.at(1), false));
  QVERIFY(SettledCanvas::isWaiting(*f.area));

  QEXPECT_FAIL("", "the grab gives up on the held canvas and fails the test", Continue);
  const QImage shown = SettledCanvas::grab(*f.area, 300);
  QVERIFY(shown.isNull());
  held.letGo(held.threads());
  QVERIFY(!SettledCanvas::grab(*f.area).isNull());
}

QTEST_MAIN(TestSettledCanvas)
#include "tst_settledcanvas.moc"
