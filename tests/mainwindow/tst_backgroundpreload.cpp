#include "layer.h"
#include "panelhandle.h"
#include "panelviewswindow.h"
#include "sketch.h"
#include "sleepingtask.h"
#include "threadgate.h"
#include "tthreadpools.h"

#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QSemaphore>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <thread>

// The preload of the columns and rows frames: pictures read off the GUI thread, only those not loaded yet, the
// GUI thread never waiting for a worker except when the frame is emptied, a modified picture never marked as
// merely loaded.
class TestBackgroundPreload : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();

  void loadsOnlyPicturesNotLoadedYet();
  void refillNeverWaitsForWorker();
  void emptyingWaitsForWorker();
  void emptyingWaitsForTheWorkerOfAReplacedJob();
  void modifiedPictureKeepsItsState();
  void panelThatLeftTheViewsIsNotShown();
  void openingShowsThePicturesOnTheirWay();

private:
  // Holds every worker before its next picture until released.
  void holdWorkers();
  void releaseWorkers() { m_gate.release(1000); }
  // Replaces the storyboard while the workers are held, letting them go once the GUI thread waits: whether the
  // frames, emptied, waited for them (reason tells what happened otherwise).
  bool emptyingWaitsForHeldWorkers(QString *reason);
  int background(int panel) const { return m_fixture->panel(panel)->getSketch()->getLayer(0)->imageState; }

  std::unique_ptr<PanelViewsWindow> m_fixture;
  QSemaphore m_gate;
  std::atomic<int> m_waiting{0};
  // Workers that went past the gate.
  std::atomic<int> m_passed{0};
};

void TestBackgroundPreload::initTestCase()
{
  PanelViewsWindow::setUpApplication(QStringLiteral("tst_mainwindow_backgroundpreload"));
  // Qt's pool as large as on a two-core machine: workers held by the test must never be threads that Qt's
  // painting of the views waits for.
  QThreadPool::globalInstance()->setMaxThreadCount(2);
}

void TestBackgroundPreload::init()
{
  m_fixture = std::make_unique<PanelViewsWindow>();
}

void TestBackgroundPreload::cleanup()
{
  releaseWorkers();
  BackgroundPreload::setWorkerHook({});
  m_fixture.reset();
  m_gate.acquire(m_gate.available());
  m_waiting = 0;
  m_passed = 0;
}

void TestBackgroundPreload::holdWorkers()
{
  BackgroundPreload::setWorkerHook([this] {
    ++m_waiting;
    m_gate.acquire();
    ++m_passed;
  });
}

bool TestBackgroundPreload::emptyingWaitsForHeldWorkers(QString *reason)
{
  m_fixture->handle()->setModified(false);
  return SleepingTask::waitsForRelease([this] { m_fixture->window->files().resetStoryBoard(); },
                                       [this] { releaseWorkers(); }, reason);
}

void TestBackgroundPreload::loadsOnlyPicturesNotLoadedYet()
{
  PanelViewsWindow &f = *m_fixture;
  holdWorkers();
  QVERIFY(f.open({4, 3}));
  BackgroundPreload *preload = f.frame()->getPreload();
  QCOMPARE(preload->getPreloadList(), (QList<Halvern::Panel *>{f.panel(0), f.panel(1), f.panel(2)}));
  // Shown at once, each canvas empty until its picture is in memory. (The current panel's picture is read at
  // once by the full-screen canvas, which keeps following the current panel while hidden.)
  for (int k = 0; k < 3; ++k) {
    QCOMPARE(f.view(k)->getPanel(), f.panel(k));
    QVERIFY(!f.view(k)->getCanvas()->getSketch());
  }
  QCOMPARE(background(1), int(ImageInFile));
  QCOMPARE(background(2), int(ImageInFile));
  releaseWorkers();
  QVERIFY(f.waitForSketches());
  for (int k = 0; k < 3; ++k)
    QCOMPARE(background(k), int(ImageLoaded));
  QCOMPARE(background(3), int(ImageInFile));

  // Panels 1 and 2 are loaded: only panel 3 goes to the worker.
  f.frame()->getScrollBar()->setValue(1);
  QCOMPARE(preload->getPreloadList(), (QList<Halvern::Panel *>{f.panel(3)}));
  QCOMPARE(f.view(0)->getCanvas()->getSketch(), f.panel(1)->getSketch());
  QVERIFY(f.waitForSketches());
  f.frame()->getScrollBar()->setValue(0);
  QVERIFY(preload->getPreloadList().isEmpty());
  QVERIFY(!preload->isRunning());
}

void TestBackgroundPreload::refillNeverWaitsForWorker()
{
  PanelViewsWindow &f = *m_fixture;
  holdWorkers();
  QVERIFY(f.open({4, 3}));
  QTRY_VERIFY(m_waiting > 0);
  // The held worker goes on only when the test lets it, or when this watchdog gives up after 30 s: a refill that
  // waited for it would end only after the watchdog had let it go.
  ThreadGate done;
  std::atomic<bool> gaveUp{false};
  std::thread watchdog([this, &done, &gaveUp] {
    if (!done.tryAcquire(30000)) {
      gaveUp = true;
      releaseWorkers();
    }
  });
  for (int first : {1, 2, 3, 4})
    f.frame()->getScrollBar()->setValue(first);
  TApp::instance()->getPanelHandle()->setPanel(f.panel(1));
  // Taken before anything lets the worker go.
  const int passed = m_passed;
  const bool waited = gaveUp;
  done.release();
  watchdog.join();
  QVERIFY2(!waited, "the refill waited for the held worker until the watchdog let it go");
  QCOMPARE(passed, 0);
  QCOMPARE(f.view(0)->getPanel(), f.panel(1));
  releaseWorkers();
  QVERIFY(f.waitForSketches());
}

void TestBackgroundPreload::emptyingWaitsForWorker()
{
  PanelViewsWindow &f = *m_fixture;
  holdWorkers();
  QVERIFY(f.open({4, 3}));
  QTRY_VERIFY(m_waiting > 0);
  // Replacing the storyboard empties the frames, which wait for the worker before the panels go.
  QString reason;
  QVERIFY2(emptyingWaitsForHeldWorkers(&reason), qPrintable(reason));
  QVERIFY(!f.frame()->getPreload()->isRunning());
  QVERIFY(!f.view(0)->isShown());
}

// A scroll replaces the job whose worker is held by one of its own; emptying the frames then waits for that worker
// too before the panels go, though the frames' own job has ended.
void TestBackgroundPreload::emptyingWaitsForTheWorkerOfAReplacedJob()
{
  PanelViewsWindow &f = *m_fixture;
  BackgroundPreload::setWorkerHook([this] {
    if (m_waiting++ == 0)
      m_gate.acquire();
  });
  QVERIFY(f.open({4, 3}));
  QTRY_VERIFY(m_waiting > 0);
  f.frame()->getScrollBar()->setValue(1);
  QTRY_VERIFY(!f.frame()->getPreload()->isRunning());
  QString reason;
  QVERIFY2(emptyingWaitsForHeldWorkers(&reason), qPrintable(reason));
}

void TestBackgroundPreload::modifiedPictureKeepsItsState()
{
  PanelViewsWindow &f = *m_fixture;
  holdWorkers();
  QVERIFY(f.open({4, 3}));
  QTRY_VERIFY(m_waiting > 0);
  // While the worker reads panel 0's picture the user draws on it elsewhere (here: the full-screen canvas's
  // way of marking a stroke).
  Layer *layer = f.panel(0)->getSketch()->getLayer(0);
  QImage drawn = layer->getImageCopy();
  drawn.fill(Qt::black);
  layer->setRaster(drawn);
  layer->imageState = ImageModified;
  releaseWorkers();
  QVERIFY(f.waitForSketches());
  QCOMPARE(background(0), int(ImageModified));
  QCOMPARE(layer->getImage().pixelColor(5, 5), QColor(Qt::black));
  QCOMPARE(background(1), int(ImageLoaded));
}

void TestBackgroundPreload::panelThatLeftTheViewsIsNotShown()
{
  PanelViewsWindow &f = *m_fixture;
  holdWorkers();
  QVERIFY(f.open({4, 3}));
  QTRY_VERIFY(m_waiting > 0);
  f.frame()->getScrollBar()->setValue(4);
  releaseWorkers();
  QVERIFY(f.waitForSketches());
  for (int k = 0; k < 3; ++k)
    QCOMPARE(f.view(k)->getPanel(), f.panel(4 + k));
  QTRY_VERIFY(!f.frame()->getPreload()->isRunning());
  QVERIFY(TThreadPools::loading()->waitForDone(5000));
  QCoreApplication::processEvents();
  for (int k = 0; k < 3; ++k)
    QCOMPARE(f.view(k)->getCanvas()->getSketch(), f.panel(4 + k)->getSketch());
}

// While the opened storyboard's pictures are read, the main window shows that they are on their way and how many
// have arrived, from half a second into the reading until the last one is in.
void TestBackgroundPreload::openingShowsThePicturesOnTheirWay()
{
  PanelViewsWindow &f = *m_fixture;
  const auto shownBar = [&f]() -> QProgressBar * {
    for (QProgressBar *bar : f.window->findChildren<QProgressBar *>())
      if (bar->isVisible())
        return bar;
    return nullptr;
  };
  holdWorkers();
  QVERIFY(f.open({4, 3}));
  QTRY_VERIFY(shownBar());
  QProgressBar *bar = shownBar();
  QCOMPARE(bar->maximum(), int(f.frame()->getPreload()->getPreloadList().size()));
  QCOMPARE(bar->value(), 0);
  bool named = false;
  for (const QLabel *label : bar->parentWidget()->findChildren<QLabel *>())
    named = named || (label->isVisible() && label->text() == QStringLiteral("Loading pictures..."));
  QVERIFY(named);
  m_gate.release(1);
  QTRY_COMPARE(bar->value(), 1);
  QVERIFY(bar->isVisible());
  releaseWorkers();
  QVERIFY(f.waitForSketches());
  QTRY_VERIFY(!shownBar());
}

QTEST_MAIN(TestBackgroundPreload)
#include "tst_backgroundpreload.moc"
