#include "timelinefixture.h"

#include "heldpool.h"
#include "panelcommands.h"
#include "thumbnailsnapshot.h"
#include "threadgate.h"
#include "timagereader.h"
#include "tthreadpools.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <atomic>

// The timeline's panel thumbnails: made on the thread pool, kept while the panels keep their place and total.
class TestThumbnails : public QObject
{
  Q_OBJECT

private slots:
  void thumbnailArrivesFromThePool();
  void guiThreadDoesNotWait();
  void keptWhenCountAndTotalStay();
  void rebuiltWhenCountOrTotalChanges();
  void movedPanelsNeverShowAnotherPanelsThumbnail();
  void staleResultIsDropped();
  void newerRequestSupersedesPending();
  void supersededTaskIsWaitedFor();
  void thumbnailsComeBackAfterStoryBoardIsReplaced();
  void snapshotDrawsLayersAtTheirPlace();
  void snapshotShowsAPictureOfAnotherSizeWhole_data();
  void snapshotShowsAPictureOfAnotherSizeWhole();
  void snapshotSurvivesSketchEdits();
};

void TestThumbnails::thumbnailArrivesFromThePool()
{
  TimeLineFixture fixture({10, 20});
  fixture.fillPanel(1, QColor(200, 60, 40));
  TimeLine *timeLine = fixture.timeLine.get();
  QVERIFY(timeLine->panelThumbnail(1).isNull());
  QVERIFY(timeLine->isThumbnailPending(1));
  // Asked again while pending: still null, nothing new started.
  QVERIFY(timeLine->panelThumbnail(1).isNull());
  QTRY_VERIFY(!timeLine->panelThumbnail(1).isNull());
  const QImage thumbnail = timeLine->panelThumbnail(1);
  QCOMPARE(thumbnail.size(), QSize(70, 48));
  QCOMPARE(thumbnail.pixelColor(35, 24), QColor(200, 60, 40));
  QVERIFY(!timeLine->isThumbnailPending(1));
  QVERIFY(timeLine->panelThumbnail(5).isNull());
  QVERIFY(timeLine->panelThumbnail(-1).isNull());
}

void TestThumbnails::guiThreadDoesNotWait()
{
  TimeLineFixture fixture({10, 20});
  TimeLine *timeLine = fixture.timeLine.get();
  // Every loading thread is held busy: a thumbnail made on the GUI thread would come back at once, one made on
  // the pool cannot start until a thread is free.
  QThreadPool *pool = TThreadPools::loading();
  HeldPoolThreads busy(pool, pool->maxThreadCount());
  QVERIFY(busy.held());
  QVERIFY(timeLine->panelThumbnail(0).isNull());
  // What was handed back or posted to the GUI thread so far has arrived: a thumbnail made there, at once or by a wait
  // that ran the task itself, would be in.
  TThreadPools::runHandBacks();
  QCoreApplication::processEvents();
  QVERIFY(timeLine->panelThumbnail(0).isNull());
  QVERIFY(timeLine->isThumbnailPending(0));
  busy.letGo(busy.threads());
  QTRY_VERIFY(!timeLine->panelThumbnail(0).isNull());
  pool->waitForDone();
}

void TestThumbnails::keptWhenCountAndTotalStay()
{
  TimeLineFixture fixture({10, 20, 30});
  TimeLine *timeLine = fixture.timeLine.get();
  timeLine->panelThumbnail(0);
  timeLine->waitForThumbnails();
  QVERIFY(!timeLine->panelThumbnail(0).isNull());
  // One panel 2 frames longer, another 2 shorter: same count, same total.
  fixture.panel(1)->setDuration(22);
  fixture.panel(2)->setDuration(28);
  timeLine->refresh(false);
  QVERIFY(!timeLine->panelThumbnail(0).isNull());
  QCOMPARE(fixture.timeLineEnds(), QList<int>({100, 320, 600}));
  // A forced refresh makes them again.
  timeLine->refresh(true);
  QVERIFY(timeLine->panelThumbnail(0).isNull());
}

void TestThumbnails::rebuiltWhenCountOrTotalChanges()
{
  TimeLineFixture fixture({10, 20, 30});
  TimeLine *timeLine = fixture.timeLine.get();
  timeLine->panelThumbnail(0);
  timeLine->waitForThumbnails();
  fixture.panel(1)->setDuration(25);
  timeLine->refresh(false);
  QVERIFY(timeLine->panelThumbnail(0).isNull());
  timeLine->waitForThumbnails();
  QVERIFY(!timeLine->panelThumbnail(0).isNull());
  addScene(*TApp::instance()->getPanelSelection(), 3);
  QCOMPARE(timeLine->getPanelCount(), 4);
  QVERIFY(timeLine->panelThumbnail(0).isNull());
}

void TestThumbnails::movedPanelsNeverShowAnotherPanelsThumbnail()
{
  TimeLineFixture fixture({10, 10, 10});
  fixture.fillPanel(0, QColor(40, 90, 200));
  fixture.fillPanel(2, QColor(30, 160, 70));
  TimeLine *timeLine = fixture.timeLine.get();
  for (int i = 0; i < 3; ++i) {
    timeLine->panelThumbnail(i);
    timeLine->waitForThumbnails();
  }
  QCOMPARE(timeLine->panelThumbnail(0).pixelColor(35, 24), QColor(40, 90, 200));
  // The last scene moved to the front: same count, same total, other panels at the indices.
  StoryBoard *storyBoard = fixture.storyBoard();
  Halvern::Scene *last = storyBoard->getScene(2);
  last->addRef();
  storyBoard->removeScene(2);
  storyBoard->insertScene(0, last);
  last->release();
  storyBoard->renumberScenes();
  storyBoard->rebuildPanelIndex();
  timeLine->refresh(false);
  const QImage first = timeLine->panelThumbnail(0);
  QVERIFY(first.isNull() || first.pixelColor(35, 24) == QColor(30, 160, 70));
  timeLine->waitForThumbnails();
  QCOMPARE(timeLine->panelThumbnail(0).pixelColor(35, 24), QColor(30, 160, 70));
  QVERIFY(timeLine->panelThumbnail(1).isNull() ||
          timeLine->panelThumbnail(1).pixelColor(35, 24) == QColor(40, 90, 200));
}

void TestThumbnails::staleResultIsDropped()
{
  TimeLineFixture fixture({10, 20, 30});
  TimeLine *timeLine = fixture.timeLine.get();
  timeLine->panelThumbnail(2);
  // The panel goes before its picture arrives; the list is rebuilt for fewer panels.
  deleteScene(fixture.storyBoard(), 2);
  QCOMPARE(timeLine->getPanelCount(), 2);
  timeLine->waitForThumbnails();
  QVERIFY(timeLine->panelThumbnail(2).isNull());
  QVERIFY(timeLine->panelThumbnail(0).isNull());
}

void TestThumbnails::newerRequestSupersedesPending()
{
  TimeLineFixture fixture({10, 20, 30, 40});
  TimeLine *timeLine = fixture.timeLine.get();
  timeLine->panelThumbnail(1);
  timeLine->panelThumbnail(3);
  QVERIFY(!timeLine->isThumbnailPending(1));
  QVERIFY(timeLine->isThumbnailPending(3));
  timeLine->waitForThumbnails();
  QVERIFY(!timeLine->panelThumbnail(3).isNull());
}

void TestThumbnails::thumbnailsComeBackAfterStoryBoardIsReplaced()
{
  // The view frames refresh and then clear the thumbnails when a storyboard of the same shape comes in; the
  // next refresh must give every panel a place for its thumbnail again.
  TimeLineFixture fixture({10, 20});
  TimeLine *timeLine = fixture.timeLine.get();
  timeLine->refresh(false);
  timeLine->clearThumbnails();
  timeLine->refresh(false);
  QVERIFY(timeLine->panelThumbnail(1).isNull());
  QVERIFY(timeLine->isThumbnailPending(1));
  timeLine->waitForThumbnails();
  QVERIFY(!timeLine->panelThumbnail(1).isNull());
}

void TestThumbnails::snapshotDrawsLayersAtTheirPlace()
{
  TimeLineFixture fixture({10});
  Sketch *sketch = fixture.panel(0)->getSketch();
  const QSize canvas = sketch->getLayer(0)->getImageSize();
  sketch->getLayer(0)->setRaster(ModelCheck::filledImage(canvas, Qt::white));
  // A red layer over the right half of the canvas, cropped to its box.
  auto *layer =
      new Layer(ModelCheck::filledImage(QSize(canvas.width() / 2, canvas.height()), Qt::red), Placement(), false);
  sketch->addLayer(layer);
  layer->isFullCanvas = false;
  layer->bbox = QRect(QPoint(canvas.width() / 2, 0), QSize(canvas.width() / 2, canvas.height()));
  const QImage picture = makeTimeLineThumbnail(ThumbnailSnapshot::take(sketch));
  QCOMPARE(picture.size(), QSize(70, 48));
  QCOMPARE(picture.pixelColor(10, 24), QColor(Qt::white));
  QCOMPARE(picture.pixelColor(60, 24), QColor(Qt::red));
  // A hidden layer is left out.
  layer->hidden = true;
  QCOMPARE(makeTimeLineThumbnail(ThumbnailSnapshot::take(sketch)).pixelColor(60, 24), QColor(Qt::white));
  QVERIFY(ThumbnailSnapshot::take(nullptr).isEmpty());
}

void TestThumbnails::snapshotShowsAPictureOfAnotherSizeWhole_data()
{
  QTest::addColumn<bool>("canvasSized");
  QTest::addColumn<bool>("held");
  QTest::newRow("canvas-sized, read by the snapshot") << true << false;
  QTest::newRow("canvas-sized, held") << true << true;
  QTest::newRow("another size, read by the snapshot") << false << false;
  QTest::newRow("another size, held") << false << true;
}

// A layer's file holds a picture whose size is not the layer's box (another file was put at its name): the thumbnail
// shows it whole, a canvas-sized picture over the canvas and one of another size at the box's corner, whether the
// snapshot reads it or finds it held.
void TestThumbnails::snapshotShowsAPictureOfAnotherSizeWhole()
{
  QFETCH(bool, canvasSized);
  QFETCH(bool, held);
  TimeLineFixture fixture({10});
  Sketch *sketch = fixture.panel(0)->getSketch();
  const QSize canvas = sketch->getLayer(0)->getImageSize();
  sketch->getLayer(0)->setRaster(ModelCheck::filledImage(canvas, Qt::white));
  const QRect box(canvas.width() / 2, canvas.height() / 2, 8, 6);
  const QSize inkSize(canvas.width() / 4, canvas.height() / 4);
  const QRect ink = canvasSized ? QRect(QPoint(20, 20), inkSize) : QRect(box.topLeft(), inkSize);
  QImage picture(canvasSized ? canvas : inkSize, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  QPainter(&picture).fillRect(canvasSized ? ink : picture.rect(), Qt::red);
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("picture.png"));
  QVERIFY(picture.save(file, "PNG"));
  auto *layer = new Layer(TFilePath(file), Placement(), false);
  layer->bbox = box;
  sketch->addLayer(layer);
  if (held)
    layer->getImage();
  const QImage shown = ThumbnailSnapshot::take(sketch).renderView(QTransform(), 1.0, Qt::white);
  const QRect inside = ink.adjusted(2, 2, -2, -2);
  for (const QPoint &corner : {inside.topLeft(), inside.topRight(), inside.bottomLeft(), inside.bottomRight()})
    QCOMPARE(shown.pixelColor(corner), QColor(Qt::red));
  const QRect outside = ink.adjusted(-2, -2, 2, 2);
  for (const QPoint &corner : {outside.topLeft(), outside.topRight(), outside.bottomLeft(), outside.bottomRight()})
    QCOMPARE(shown.pixelColor(corner), QColor(Qt::white));
}

void TestThumbnails::snapshotSurvivesSketchEdits()
{
  TimeLineFixture fixture({10});
  Sketch *sketch = fixture.panel(0)->getSketch();
  auto *layer = new Layer(ModelCheck::filledImage(QSize(40, 40), Qt::blue), Placement(), false);
  layer->isFullCanvas = true;
  sketch->addLayer(layer);
  const ThumbnailSnapshot snapshot = ThumbnailSnapshot::take(sketch);
  // The layer leaves the sketch and would be deleted: the snapshot still draws it.
  sketch->removeLayerAt(1);
  const QImage picture = snapshot.render(QSize(64, 48));
  QCOMPARE(picture.pixelColor(1, 1), QColor(Qt::blue));
}

void TestThumbnails::supersededTaskIsWaitedFor()
{
  // A large noisy picture file on top of panel 0: its task spends a while reading it, while panel 1's is quick.
  // Kept at the canvas size, the layer is first read by the task, not when the timeline takes its snapshot.
  QTemporaryDir folder;
  QImage noise(3000, 3000, QImage::Format_RGB32);
  QRandomGenerator random(7);
  for (int y = 0; y < noise.height(); ++y)
    random.fillRange(reinterpret_cast<quint32 *>(noise.scanLine(y)), noise.width());
  const QString path = folder.filePath(QStringLiteral("noise.png"));
  QVERIFY(noise.save(path));
  TimeLineFixture fixture({10, 20});
  auto *layer = new Layer(TFilePath(path), Placement(), false);
  layer->isFullCanvas = true;
  fixture.panel(0)->getSketch()->addLayer(layer);

  // Panel 1's request supersedes panel 0's while that one reads its picture, held there until then.
  ThreadGate gate;
  std::atomic<bool> reading{false};
  TImageReader::setDecodeHook([&](const QString &file) {
    if (!file.endsWith(QLatin1String("noise.png")))
      return;
    reading = true;
    gate.tryAcquire(30000);
  });
  const auto unhook = qScopeGuard([&] {
    gate.release();
    TImageReader::setDecodeHook(nullptr);
  });
  TimeLine *timeLine = fixture.timeLine.get();
  timeLine->panelThumbnail(0);
  QTRY_VERIFY_WITH_TIMEOUT(reading.load(), 30000);
  timeLine->panelThumbnail(1);
  gate.release();
  // Waiting (as the timeline's destructor does) covers the superseded task too: it can never post its picture to a
  // timeline that went. Its picture arrived with the other one.
  timeLine->waitForThumbnails();
  QVERIFY(!timeLine->panelThumbnail(1).isNull());
  QVERIFY(!timeLine->panelThumbnail(0).isNull());
}

QTEST_MAIN(TestThumbnails)
#include "tst_thumbnails.moc"
