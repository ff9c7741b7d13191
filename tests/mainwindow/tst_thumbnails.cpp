#include "panelhandle.h"
#include "panelselection.h"
#include "actionlookup.h"
#include "panelviewswindow.h"
#include "scene.h"
#include "singleviewframe.h"
#include "sleepingtask.h"
#include "sketchcommands.h"
#include "thumbnailsscene.h"
#include "threadgate.h"
#include "thumbviewframe.h"
#include "tthreadpools.h"
#include "undoroundtrip.h"

#include <QGraphicsRectItem>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsTextItem>
#include <QMetaMethod>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QSemaphore>
#include <QSpinBox>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUndoStack>
#include <QUrl>

#include <atomic>
#include <memory>

// Holds every worker that starts a picture until released; whatever happens, the workers are released and
// finished before the hook goes.
class HeldWorkers
{
public:
  HeldWorkers()
  {
    ThumbnailsScene::setWorkerHook([this] {
      worker = QThread::currentThread();
      ++waiting;
      gate.acquire();
    });
  }
  ~HeldWorkers()
  {
    release();
    TThreadPools::loading()->waitForDone();
    ThumbnailsScene::setWorkerHook({});
  }
  void release() { gate.release(1000); }

  QSemaphore gate;
  std::atomic<int> waiting{0};
  std::atomic<QThread *> worker{nullptr};
};

// The panel thumbnails in the main window: the grid of the thumbnails layout and the strip of the single-panel
// layout on a storyboard opened from a file, driven through the real views, keys and drag events.
class TestThumbnails : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();

  void gridGeometryFollowsTheViewWidth();
  void panelsPerRowStayWithinTwoToTen_data();
  void panelsPerRowStayWithinTwoToTen();
  void narrowGridNeverDividesByZero();
  void outlinesJoinTheScenesPanels();
  void timeLabelNeedsRoom();
  void arrowKeysMoveTheCurrentPanel_data();
  void arrowKeysMoveTheCurrentPanel();
  void singleViewFollowsTheCurrentPanel();
  void clicksSelectPanels();
  void dropMovesTheSelectedGroup_data();
  void dropMovesTheSelectedGroup();
  void droppedPictureGoesIntoTheTargetPanel();
  void picturesAreDrawnOffTheGuiThread();
  void itemsDeletedWhileAPictureIsDrawn();
  void replacedJobIsWaitedForBeforeTheStoryboardGoes();
  void stripOffsetIsSetOnce();
  void switchingStoryboardsLeavesNoThumbnail();
  void closingTheWindowAsksNothingOfItsScene_data();
  void closingTheWindowAsksNothingOfItsScene();

private:
  PanelViewsWindow &w() { return *m_window; }
  ThumbnailsScene *scene() const { return TApp::instance()->getThumbnailsScene(); }
  ThumbViewFrame *grid() const { return m_window->window->findChild<ThumbViewFrame *>(); }
  SingleViewFrame *single() const { return m_window->window->findChild<SingleViewFrame *>(); }
  // Opens scenes of the given panel counts in the thumbnails layout with the grid viewport gridWidth wide.
  void openInGrid(const QList<int> &panelsPerScene, int gridWidth = 800);
  bool waitForPictures() const;
  // Sends a drag of the "panel/index" kind over an item at a horizontal position, then drops it there.
  void dragAndDrop(PanelItem *target, double x);

  std::unique_ptr<PanelViewsWindow> m_window;
};

void TestThumbnails::initTestCase()
{
  PanelViewsWindow::setUpApplication(QStringLiteral("tst_mainwindow_thumbnails"));
  setMsgBoxAnswerHook([](const MsgBoxRequest &) { return 2; });
}

void TestThumbnails::init()
{
  // As a fresh program starts, before the stored preferences are read.
  TApp::instance()->getPreferences().panelsPerRow = 6;
  m_window = std::make_unique<PanelViewsWindow>();
}

void TestThumbnails::cleanup()
{
  ThumbnailsScene::setWorkerHook({});
  m_window.reset();
}

void TestThumbnails::openInGrid(const QList<int> &panelsPerScene, int gridWidth)
{
  QVERIFY(w().open(panelsPerScene));
  TRIGGER_ACTION(w().window.get(), tr("&Thumbnails"));
  // The grid view narrowed until its viewport has the wanted width (the window cannot be made that narrow).
  QGraphicsView *view = grid()->getThumbnailsView();
  view->setFixedWidth(view->width() + gridWidth - view->viewport()->width());
  QTRY_COMPARE(view->viewport()->width() +
                   (view->verticalScrollBar()->isVisible() ? view->verticalScrollBar()->width() : 0),
               gridWidth);
  QTRY_COMPARE(scene()->getItemCount(), w().storyBoard()->getPanelCount());
}

bool TestThumbnails::waitForPictures() const
{
  return QTest::qWaitFor([this] {
    QGraphicsView *view = scene()->getActiveView();
    for (QGraphicsItem *item : view->items(view->viewport()->rect()))
      if (item->type() == PanelItem::Type && static_cast<PanelItem *>(item)->needsRender())
        return false;
    return !scene()->isPreloading();
  });
}

void TestThumbnails::dragAndDrop(PanelItem *target, double x)
{
  QMimeData data;
  data.setData(PanelIndexData::format(), PanelIndexData::encode(0));
  const QPointF at(x, target->getSize().height() / 2);
  for (QEvent::Type type : {QEvent::GraphicsSceneDragEnter, QEvent::GraphicsSceneDragMove, QEvent::GraphicsSceneDrop}) {
    QGraphicsSceneDragDropEvent event(type);
    event.setMimeData(&data);
    event.setPos(at);
    event.setScenePos(target->mapToScene(at));
    event.setPossibleActions(Qt::MoveAction);
    event.setProposedAction(Qt::MoveAction);
    scene()->sendEvent(target, &event);
  }
}

void TestThumbnails::gridGeometryFollowsTheViewWidth()
{
  // 13 panels, 6 per row, 800 units: cells of (800 - 30) / 6 = 128 by 108, a margin of
  // int(((800 - 5) mod 128) x 0.5) = 13, items of 123 by 103.
  openInGrid({4, 9});
  QCOMPARE(scene()->getPanelsPerRow(), 6);
  for (int i = 0; i < 13; ++i) {
    PanelItem *item = scene()->getItem(i);
    QCOMPARE(item->getPanel(), w().panel(i));
    QCOMPARE(item->getSize(), QSizeF(123, 103));
    QCOMPARE(item->pos(), QPointF((i % 6) * 128 + 13, (i / 6) * 108 + 5));
  }
  // More per row: smaller cells, the current panel still in sight.
  TApp::instance()->getPanelHandle()->setPanel(w().panel(12));
  grid()->getPanelsPerRowSpinBox()->setValue(8);
  QCOMPARE(TApp::instance()->getPreferences().panelsPerRow, 8);
  // Cells of (800 - 40) / 8 = 95 by 75, a margin of int((795 mod 95) x 0.5) = 17.
  QCOMPARE(scene()->getItem(12)->pos(), QPointF(4 * 95 + 17, 1 * 75 + 5));
  QGraphicsView *view = grid()->getThumbnailsView();
  QVERIFY(
      view->mapToScene(view->viewport()->rect()).boundingRect().intersects(scene()->getItem(12)->sceneBoundingRect()));
}

void TestThumbnails::panelsPerRowStayWithinTwoToTen_data()
{
  QTest::addColumn<QVariant>("stored");
  QTest::addColumn<int>("shown");
  QTest::newRow("six") << QVariant(6) << 6;
  QTest::newRow("ten") << QVariant(10) << 10;
  QTest::newRow("zero") << QVariant(0) << 6;
  QTest::newRow("one") << QVariant(1) << 6;
  QTest::newRow("fifty") << QVariant(50) << 6;
  QTest::newRow("text") << QVariant(QStringLiteral("many")) << 6;
}

void TestThumbnails::panelsPerRowStayWithinTwoToTen()
{
  QFETCH(QVariant, stored);
  QFETCH(int, shown);
  m_window.reset();
  QSettings().setValue(QStringLiteral("Preferences/PanelsPerRow"), stored);
  m_window = std::make_unique<PanelViewsWindow>(false);
  QCOMPARE(grid()->getPanelsPerRow(), shown);
  QCOMPARE(grid()->getPanelsPerRowSpinBox()->value(), shown);
  openInGrid({12});
  QCOMPARE(scene()->getPanelsPerRow(), shown);
  QCOMPARE(scene()->getItem(shown)->pos().x(), scene()->getItem(0)->pos().x());
  // The spin box cannot leave the range either.
  grid()->getPanelsPerRowSpinBox()->setValue(1);
  QCOMPARE(scene()->getPanelsPerRow(), 2);
  grid()->getPanelsPerRowSpinBox()->setValue(11);
  QCOMPARE(scene()->getPanelsPerRow(), 10);
  QCOMPARE(TApp::instance()->getPreferences().panelsPerRow, 10);
}

void TestThumbnails::narrowGridNeverDividesByZero()
{
  openInGrid({3});
  QGraphicsView *view = grid()->getThumbnailsView();
  view->setFixedWidth(12);
  QTRY_VERIFY(view->viewport()->width() < 12);
  scene()->updatePanels();
  for (int i = 0; i < 3; ++i) {
    QVERIFY(scene()->getItem(i)->getSize().width() >= 1);
    QVERIFY(scene()->getItem(i)->getSize().height() >= 1);
  }
}

void TestThumbnails::outlinesJoinTheScenesPanels()
{
  openInGrid({1, 3});
  const auto outline = [this](int i) { return scene()->getItem(i)->buildShape(); };
  const QSizeF size = scene()->getItem(0)->getSize();
  const double w = size.width();
  const double a = 0.1 * w;
  // Alone in its scene: cut corners on both sides.
  QCOMPARE(outline(0)[0], QPointF(a, 0));
  QCOMPARE(outline(0)[1], QPointF(w - a, 0));
  // First of three: square on the right, reaching into the gap; middle: square on both sides; last: on the left.
  QCOMPARE(outline(1)[0], QPointF(a, 0));
  QCOMPARE(outline(1)[1], QPointF(w + 4, 0));
  QCOMPARE(outline(2)[0], QPointF(0, 0));
  QCOMPARE(outline(2)[1], QPointF(w + 4, 0));
  QCOMPARE(outline(3)[0], QPointF(0, 0));
  QCOMPARE(outline(3)[1], QPointF(w - a, 0));
}

void TestThumbnails::timeLabelNeedsRoom()
{
  openInGrid({2});
  PanelItem *item = scene()->getItem(0);
  item->setSize(109, 90);
  QVERIFY(!item->getTimeLabel()->isVisible());
  item->setSize(110, 90);
  QVERIFY(item->getTimeLabel()->isVisible());
  QCOMPARE(item->getNumberLabel()->toPlainText().trimmed(),
           TApp::instance()->getStoryBoardHandle()->getPanelNumberString(w().panel(0)).trimmed());
}

void TestThumbnails::arrowKeysMoveTheCurrentPanel_data()
{
  QTest::addColumn<bool>("inGrid");
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("to");
  QTest::newRow("grid: right") << true << 3 << int(Qt::Key_Right) << 4;
  QTest::newRow("grid: right on the last") << true << 12 << int(Qt::Key_Right) << 12;
  QTest::newRow("grid: left on the first") << true << 0 << int(Qt::Key_Left) << 0;
  QTest::newRow("grid: down a row") << true << 3 << int(Qt::Key_Down) << 9;
  QTest::newRow("grid: no row below") << true << 8 << int(Qt::Key_Down) << 8;
  QTest::newRow("grid: up a row") << true << 7 << int(Qt::Key_Up) << 1;
  QTest::newRow("grid: other keys do nothing") << true << 3 << int(Qt::Key_Space) << 3;
  QTest::newRow("strip: left") << false << 5 << int(Qt::Key_Left) << 4;
  QTest::newRow("strip: down does nothing") << false << 3 << int(Qt::Key_Down) << 3;
}

void TestThumbnails::arrowKeysMoveTheCurrentPanel()
{
  QFETCH(bool, inGrid);
  QFETCH(int, from);
  QFETCH(int, key);
  QFETCH(int, to);
  openInGrid({4, 9});
  if (!inGrid)
    TRIGGER_ACTION(w().window.get(), tr("&Single Panel"));
  QGraphicsView *view = inGrid ? static_cast<QGraphicsView *>(grid()->getThumbnailsView())
                               : static_cast<QGraphicsView *>(single()->getThumbnailsView());
  QCOMPARE(scene()->getActiveView(), view);
  TApp::instance()->getPanelSelection()->makeCurrent();
  TApp::instance()->getPanelSelection()->select(2, true);
  TApp::instance()->getPanelHandle()->setPanel(w().panel(from));
  QTest::keyClick(view, Qt::Key(key));
  QCOMPARE(TApp::instance()->getPanelHandle()->getPanel(), w().panel(to));
  // The selection stays as it was.
  QCOMPARE(TApp::instance()->getPanelSelection()->getIndices(), IndexSelection::IndexSet({2}));
}

void TestThumbnails::singleViewFollowsTheCurrentPanel()
{
  openInGrid({4, 9});
  TRIGGER_ACTION(w().window.get(), tr("&Single Panel"));
  QCOMPARE(scene()->getLayout(), int(RowThumbnailLayout));
  QCOMPARE(scene()->getItem(1)->pos(), QPointF(135 + 5, 5));
  // The same items as in the grid, re-laid out as a strip.
  QCOMPARE(scene()->getItem(0)->getPanel(), w().panel(0));
  PanelView *view = single()->getCurrentPanelView();
  TApp::instance()->getPanelHandle()->setPanel(w().panel(11));
  QCOMPARE(view->getPanel(), w().panel(11));
  QGraphicsView *strip = single()->getThumbnailsView();
  QVERIFY(strip->mapToScene(strip->viewport()->rect())
              .boundingRect()
              .contains(scene()->getItem(11)->sceneBoundingRect().center()));
  // The Right arrow on the frame makes the next panel current; the strip follows.
  QTest::keyClick(single(), Qt::Key_Right);
  QCOMPARE(view->getPanel(), w().panel(12));
  // Stepping only scrolls the strip.
  QScrollBar *bar = single()->getStripScrollBar();
  const int value = bar->value();
  QVERIFY(value > bar->singleStep());
  TRIGGER_ACTION(w().window.get(), tr("One Panel Back"));
  QCOMPARE(bar->value(), value - bar->singleStep());
  QCOMPARE(TApp::instance()->getPanelHandle()->getPanel(), w().panel(12));
}

void TestThumbnails::clicksSelectPanels()
{
  openInGrid({10});
  QGraphicsView *view = grid()->getThumbnailsView();
  PanelSelection *selection = TApp::instance()->getPanelSelection();
  const auto click = [&](int i, Qt::KeyboardModifiers modifiers) {
    const QPoint at = view->mapFromScene(scene()->getItem(i)->sceneBoundingRect().center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, at);
  };
  const auto indices = [selection] { return selection->getIndices(); };
  click(7, Qt::NoModifier);
  QCOMPARE(indices(), IndexSelection::IndexSet({7}));
  QCOMPARE(TApp::instance()->getPanelHandle()->getPanel(), w().panel(7));
  click(9, Qt::ControlModifier);
  QCOMPARE(indices(), IndexSelection::IndexSet({7, 9}));
  // Shift+click from the largest selected index.
  click(2, Qt::ShiftModifier);
  QCOMPARE(indices(), IndexSelection::IndexSet({2, 3, 4, 5, 6, 7, 8, 9}));
  // Ctrl+click on a selected panel removes it and keeps the current panel.
  click(4, Qt::ControlModifier);
  QVERIFY(!selection->isSelected(4));
  QCOMPARE(TApp::instance()->getPanelHandle()->getPanel(), w().panel(7));
  QVERIFY(scene()->getItem(3)->isSelected());
  QVERIFY(scene()->getItem(7)->isCurrent());
  // A click beside the thumbnails empties the selection.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(2, view->viewport()->height() - 2));
  QVERIFY(selection->isEmpty());
}

void TestThumbnails::dropMovesTheSelectedGroup_data()
{
  QTest::addColumn<QList<int>>("selected");
  QTest::addColumn<int>("target");
  QTest::addColumn<double>("position");
  QTest::addColumn<int>("zone");
  QTest::addColumn<QString>("expected");
  QTest::addColumn<QList<int>>("selectedAfter");

  using L = QList<int>;
  // Scenes of 3 and 4 panels: 0,1,2 | 3,4,5,6; items of 123 units, 5 % is 6 units.
  QTest::newRow("middle third: no zone") << L{0, 1} << 4 << 60.0 << int(NoDropZone) << QString() << L{0, 1};
  QTest::newRow("left edge of a scene's first panel: new scene in front")
      << L{1, 5} << 3 << 2.0 << int(DropBefore) << "0,2|1|5|3,4,6" << L{2, 3};
  QTest::newRow("left third of a scene's first panel: into the scene in front")
      << L{0, 1} << 3 << 20.0 << int(DropInsideStart) << "2|0,1,3,4,5,6" << L{1, 2};
  QTest::newRow("right third inside a scene: behind the target")
      << L{0} << 4 << 100.0 << int(DropAfter) << "1,2|3,4,0,5,6" << L{4};
  QTest::newRow("right edge of a scene's last panel: new scene after")
      << L{0, 1} << 6 << 121.0 << int(DropAfter) << "2|3,4,5,6|0,1" << L{5, 6};
  QTest::newRow("right third of a scene's last panel: into the scene behind it")
      << L{3} << 2 << 100.0 << int(DropInsideEnd) << "0,1,2,3|4,5,6" << L{3};
  QTest::newRow("left part of the lowest selected panel is allowed")
      << L{4, 5} << 4 << 10.0 << int(DropBefore) << "0,1,2|3,4,5,6" << L{4, 5};
  QTest::newRow("right part of the lowest selected panel is not")
      << L{4, 5} << 4 << 100.0 << int(NoDropZone) << QString() << L{4, 5};
}

void TestThumbnails::dropMovesTheSelectedGroup()
{
  QFETCH(QList<int>, selected);
  QFETCH(int, target);
  QFETCH(double, position);
  QFETCH(int, zone);
  QFETCH(QString, expected);
  QFETCH(QList<int>, selectedAfter);
  openInGrid({3, 4});
  QCOMPARE(scene()->getItem(0)->getSize().width(), 123.0);
  PanelSelection *selection = TApp::instance()->getPanelSelection();
  selection->makeCurrent();
  for (int index : selected)
    selection->select(index, true);
  PanelItem *item = scene()->getItem(target);
  QCOMPARE(item->dropZoneAt(position), zone);
  QUndoStack &stack = *w().window->getUndoStack();
  const auto drop = [&] {
    dragAndDrop(item, position);
    const IndexSelection::IndexSet indices = selection->getIndices();
    QCOMPARE(QList<int>(indices.begin(), indices.end()), selectedAfter);
    QCOMPARE(scene()->getDropIndicator(), nullptr);
  };
  if (expected.isEmpty()) {
    VERIFY_NO_CHANGE(stack, *w().storyBoard(), drop);
  } else {
    VERIFY_ROUND_TRIP(stack, *w().storyBoard(), QStringLiteral("Move Panel"), drop,
                      [&] { QCOMPARE(w().signature(), expected); });
  }
}

void TestThumbnails::droppedPictureGoesIntoTheTargetPanel()
{
  openInGrid({2});
  QImage picture(20, 10, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::red);
  const QString lower = w().folder.filePath(QStringLiteral("dot.png"));
  const QString upper = w().folder.filePath(QStringLiteral("dot.PNG"));
  QVERIFY(picture.save(lower, "PNG") && picture.save(upper, "PNG"));
  PanelItem *item = scene()->getItem(1);
  const auto dragFile = [&](const QString &path, QEvent::Type type) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QGraphicsSceneDragDropEvent event(type);
    event.setMimeData(&data);
    event.setPos(QPointF(50, 50));
    event.setPossibleActions(Qt::CopyAction);
    event.setProposedAction(Qt::CopyAction);
    event.setAccepted(false);
    scene()->sendEvent(item, &event);
    return event.isAccepted();
  };
  QVERIFY(!dragFile(upper, QEvent::GraphicsSceneDragEnter));
  QVERIFY(dragFile(lower, QEvent::GraphicsSceneDragEnter));
  Sketch *sketch = w().panel(1)->getSketch();
  VERIFY_ROUND_TRIP(
      *w().window->getUndoStack(), *w().storyBoard(), QStringLiteral("Import Image"),
      [&] { QVERIFY(dragFile(lower, QEvent::GraphicsSceneDrop)); },
      [&] {
        const QImage layer = sketch->getCurrentLayerImage();
        const QSize canvas = layer.size();
        QCOMPARE(layer.pixelColor(canvas.width() / 2, canvas.height() / 2), QColor(Qt::red));
      });
}

void TestThumbnails::picturesAreDrawnOffTheGuiThread()
{
  {
    HeldWorkers held;
    openInGrid({4});
    // The GUI thread went on: the window is laid out and answers events while every worker is held.
    QTRY_VERIFY(held.waiting > 0);
    QVERIFY(scene()->getItem(0)->getScaledImage().isNull());
    QVERIFY(scene()->isPreloading());
    bool timerRan = false;
    QTimer::singleShot(0, this, [&timerRan] { timerRan = true; });
    QTRY_VERIFY(timerRan);
    QVERIFY(held.worker.load() != QThread::currentThread());
    held.release();
    QVERIFY(waitForPictures());
  }

  // The picture shows the panel's background colour under its header strip.
  PanelItem *item = scene()->getItem(2);
  const QImage shown = item->getScaledImage();
  QVERIFY(!shown.isNull());
  // Fitted into int(123 - 0.2 x 123) by 103 - 30 units, keeping the canvas's shape.
  QCOMPARE(shown.size(), QSize(320, 240).scaled(98, 73, Qt::KeepAspectRatio));
  QCOMPARE(shown.pixel(3, shown.height() / 2), PanelStoryBoard::backgroundColor(2).rgb());

  // A drawing changed by an undoable step gets a new picture, again from a worker.
  Halvern::Panel *panel = w().panel(2);
  QImage red(panel->getSketch()->getLayer(0)->getImage().size(), QImage::Format_ARGB32_Premultiplied);
  red.fill(Qt::red);
  w().window->getUndoStack()->push(
      new PanelCmd::UndoImportImage(panel->getSketch(), red, w().storyBoard()->getCanvasSize()));
  QVERIFY(item->needsRender());
  QTRY_COMPARE(item->getScaledImage().pixel(3, shown.height() / 2), QColor(Qt::red).rgb());
}

void TestThumbnails::itemsDeletedWhileAPictureIsDrawn()
{
  openInGrid({6});
  QVERIFY(waitForPictures());
  {
    HeldWorkers held;
    // Each panel's drawing changes; workers start on them and are held.
    for (int i = 0; i < 6; ++i)
      w().panel(i)->getSketch()->notifySketchModified();
    QTRY_VERIFY(held.waiting > 0);
    // Deleting panels deletes their thumbnails at once, without waiting for the held workers.
    PanelSelection *selection = TApp::instance()->getPanelSelection();
    selection->makeCurrent();
    for (int i = 1; i < 6; ++i)
      selection->select(i, true);
    TRIGGER_ACTION(w().window.get(), tr("&Delete"));
    QCOMPARE(w().storyBoard()->getPanelCount(), 1);
    QCOMPARE(scene()->getItemCount(), 1);
    held.release();
  }
  QVERIFY(waitForPictures());
  QCOMPARE(scene()->getItem(0)->getPanel(), w().panel(0));
  QVERIFY(!scene()->getItem(0)->getScaledImage().isNull());
}

// A drawing changed while a worker is held replaces the worker's job by one of its own; before the storyboard goes,
// the scene waits for the held worker too, though its own job has ended.
void TestThumbnails::replacedJobIsWaitedForBeforeTheStoryboardGoes()
{
  openInGrid({6});
  QVERIFY(waitForPictures());
  // Kept by the hook itself: a worker not waited for still reaches them after the test.
  auto gate = std::make_shared<ThreadGate>();
  auto calls = std::make_shared<std::atomic<int>>(0);
  ThumbnailsScene::setWorkerHook([gate, calls] {
    if ((*calls)++ == 0)
      gate->tryAcquire(30000);
  });
  w().panel(0)->getSketch()->notifySketchModified();
  QTRY_VERIFY(calls->load() > 0);
  w().panel(1)->getSketch()->notifySketchModified();
  QTRY_VERIFY(calls->load() > 1 && !scene()->isPreloading());
  // The held worker is let go only once the GUI thread waits in the replacement.
  w().handle()->setModified(false);
  QString reason;
  QVERIFY2(SleepingTask::waitsForRelease([this] { w().window->files().resetStoryBoard(); }, [gate] { gate->release(); },
                                         &reason),
           qPrintable(reason));
}

void TestThumbnails::stripOffsetIsSetOnce()
{
  openInGrid({20});
  TRIGGER_ACTION(w().window.get(), tr("&Single Panel"));
  QGraphicsView *strip = single()->getThumbnailsView();
  QTRY_VERIFY(strip->horizontalScrollBar()->isVisible());
  TApp::instance()->getPanelHandle()->setPanel(w().panel(15));
  const QTransform first = strip->transform();
  for (int i = 0; i < 5; ++i)
    scene()->ensureCurrentPanelVisible();
  QCOMPARE(strip->transform(), first);
  QVERIFY(first.dy() > 0);
}

void TestThumbnails::switchingStoryboardsLeavesNoThumbnail()
{
  openInGrid({30}, 400);
  grid()->getPanelsPerRowSpinBox()->setValue(2);
  QGraphicsView *view = grid()->getThumbnailsView();
  view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
  QVERIFY(view->verticalScrollBar()->value() > 0);
  QVERIFY(w().open({2}));
  QCOMPARE(scene()->getItemCount(), 2);
  QCOMPARE(static_cast<QGraphicsScene *>(scene())->items().size(), 2 * 3);
  QCOMPARE(view->verticalScrollBar()->value(), 0);
  QVERIFY(!scene()->isPreloading() || waitForPictures());
}

void TestThumbnails::closingTheWindowAsksNothingOfItsScene_data()
{
  QTest::addColumn<bool>("singlePanel");
  QTest::newRow("thumbnails grid scrolled") << false;
  QTest::newRow("single panel strip scrolled") << true;
}

// While the window closes, its views let go of the thumbnails scene and their scroll bars move; by then the
// scene is half destroyed and must no longer be asked for pictures.
void TestThumbnails::closingTheWindowAsksNothingOfItsScene()
{
  QFETCH(bool, singlePanel);
  openInGrid({30}, 400);
  grid()->getPanelsPerRowSpinBox()->setValue(2);
  QGraphicsView *view = grid()->getThumbnailsView();
  view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
  QVERIFY(view->verticalScrollBar()->value() > 0);
  if (singlePanel) {
    TRIGGER_ACTION(w().window.get(), tr("&Single Panel"));
    QScrollBar *strip = single()->findChild<QScrollBar *>();
    QVERIFY(strip);
    QTRY_VERIFY(strip->maximum() > 0);
    strip->setValue(strip->maximum());
  }
  // Every move of a scroll bar while the scene is no longer whole, and whether the scene still listened to it.
  const QPointer<QObject> scene(this->scene());
  int moves = 0;
  int heard = 0;
  for (QScrollBar *bar : w().window->findChildren<QScrollBar *>())
    connect(bar, &QScrollBar::valueChanged, this, [&, bar] {
      if (!scene || qobject_cast<ThumbnailsScene *>(scene.data()))
        return;
      ++moves;
      if (QObject::disconnect(bar, QMetaMethod::fromSignal(&QScrollBar::valueChanged), scene.data(), QMetaMethod()))
        ++heard;
    });
  m_window.reset();
  QVERIFY(moves > 0);
  QCOMPARE(heard, 0);
}

QTEST_MAIN(TestThumbnails)
#include "tst_thumbnails.moc"
