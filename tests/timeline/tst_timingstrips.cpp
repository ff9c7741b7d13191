#include "timelinefixture.h"

#include "camera.h"
#include "camerastrip.h"
#include "stripdrag.h"

#include <QTest>

// The camera and animation rows: the five handles dragged on a camera's and on a layer's move, each drag one
// undoable step, and what the rows paint.
class TestTimingStrips : public QObject
{
  Q_OBJECT

private slots:
  void cleanup();
  void dragsMoveTiming_data();
  void dragsMoveTiming();
  void hoverTellsHandleAndLength();
  void hoverFindsThePanelUnderThePointer_data();
  void hoverFindsThePanelUnderThePointer();
  void pressWhilePlayingDragsNothing();
  void paintsBarsEasesAndSquareNarrowBars();
};

namespace
{
using namespace StripDrag;

// Gives a panel's camera both frames, so that the camera row shows its move.
Camera *placeCamera(Halvern::Panel *panel)
{
  Camera *camera = panel->getSketch()->getCamera();
  camera->startPlaced = camera->endPlaced = true;
  return camera;
}

// The timed object of panel 1 on the camera row ("camera") or on the first animation row ("layer").
struct TimedRow
{
  TimingStrip *strip = nullptr;
  MotionTiming *timing = nullptr;
  QString undoText;
};

TimedRow makeRow(TimeLineFixture &fixture, const QString &kind)
{
  TimeLine *timeLine = fixture.timeLine.get();
  TimedRow row;
  if (kind == QLatin1String("camera")) {
    row.timing = placeCamera(fixture.panel(1));
    row.strip = timeLine->getCameraStrip();
    row.undoText = QStringLiteral("Edit Camera Animation");
  } else {
    row.timing = addAnimatedLayer(fixture.panel(1));
    TApp::instance()->setAnimationStripVisible(0, true);
    timeLine->refresh(false);
    row.strip = qobject_cast<TimingStrip *>(timeLine->getAnimationStrip(0));
    row.undoText = QStringLiteral("Edit Layer Animation");
  }
  timeLine->updatePanelData(false);
  return row;
}
}

void TestTimingStrips::cleanup()
{
  TApp::instance()->clearAnimationStripVisibility();
}

void TestTimingStrips::dragsMoveTiming_data()
{
  QTest::addColumn<QString>("kind");
  QTest::addColumn<Timing>("before");
  QTest::addColumn<QPoint>("press");
  QTest::addColumn<int>("toX");
  QTest::addColumn<int>("handle");
  QTest::addColumn<Timing>("after");
  // Panel 1 runs from frame 10 to 30 (x 100 .. 300, 10 px a frame): 20 frames.
  struct Case
  {
    const char *name;
    Timing before;
    QPoint press;
    int toX;
    int handle;
    Timing after;
  };
  const QList<Case> cases = {
      // Without timing the ease-in end stands on the move's start: the upper half takes the start...
      {"start from no timing", {0, 0, 0, 0}, {104, 3}, 154, TimingStrip::StartHandle, {5, 0, 5, 0}},
      // ... and the lower half the ease.
      {"ease in from no timing", {0, 0, 0, 0}, {104, 10}, 134, TimingStrip::EaseInHandle, {0, 0, 3, 0}},
      {"end", {0, 0, 0, 0}, {296, 3}, 256, TimingStrip::EndHandle, {0, 4, 0, 4}},
      {"ease out", {2, 2, 5, 5}, {250, 3}, 270, TimingStrip::EaseOutHandle, {2, 2, 5, 3}},
      {"all", {2, 2, 5, 5}, {200, 3}, 190, TimingStrip::AllHandle, {1, 3, 4, 6}},
      {"all refused past the panel end", {2, 2, 5, 5}, {200, 3}, 230, TimingStrip::AllHandle, {2, 2, 5, 5}},
      {"ease in pushes the ease out", {0, 0, 5, 10}, {150, 3}, 220, TimingStrip::EaseInHandle, {0, 0, 12, 3}},
      {"ease in pushes the start", {5, 0, 6, 0}, {160, 3}, 130, TimingStrip::EaseInHandle, {2, 0, 3, 0}},
      {"ease out pushes the end", {0, 5, 0, 6}, {240, 3}, 270, TimingStrip::EaseOutHandle, {0, 2, 0, 3}},
      {"start refused at the panel start", {2, 0, 2, 0}, {124, 3}, 84, TimingStrip::StartHandle, {2, 0, 2, 0}},
  };
  for (const char *kind : {"camera", "layer"})
    for (const Case &c : cases)
      QTest::addRow("%s: %s", kind, c.name)
          << QString::fromLatin1(kind) << c.before << c.press << c.toX << c.handle << c.after;
}

void TestTimingStrips::dragsMoveTiming()
{
  QFETCH(QString, kind);
  QFETCH(Timing, before);
  QFETCH(QPoint, press);
  QFETCH(int, toX);
  QFETCH(int, handle);
  QFETCH(Timing, after);
  TimeLineFixture fixture({10, 20, 30});
  TimedRow row = makeRow(fixture, kind);
  QVERIFY(row.strip && row.strip->isVisible());
  setTiming(*row.timing, before);

  sendMouse(row.strip, QEvent::MouseMove, press, Qt::NoButton, Qt::NoButton);
  QCOMPARE(row.strip->getHandle(), handle);
  QCOMPARE(row.strip->getPanelIndex(), 1);
  drag(row.strip, press, {toX});
  QCOMPARE(timingOf(*row.timing), after);
  // The whole drag is one step, a refused one included.
  QCOMPARE(fixture.stack.count(), 1);
  QCOMPARE(fixture.stack.text(0), row.undoText);
  fixture.stack.undo();
  QCOMPARE(timingOf(*row.timing), before);
  fixture.stack.redo();
  QCOMPARE(timingOf(*row.timing), after);
}

void TestTimingStrips::hoverTellsHandleAndLength()
{
  TimeLineFixture fixture({10, 20, 30});
  TimeLine *timeLine = fixture.timeLine.get();
  TimedRow row = makeRow(fixture, QStringLiteral("camera"));
  setTiming(*row.timing, {2, 3, 6, 7});
  struct Probe
  {
    int x;
    int handle;
    Qt::CursorShape cursor;
    QString tip;
  };
  // Move 12 .. 27, ease in to 16, ease out from 23, at 24 fps ("SS:FF" time codes by default).
  const QList<Probe> probes = {
      {110, TimingStrip::NoHandle, Qt::ArrowCursor, QStringLiteral("00:02")},
      {124, TimingStrip::StartHandle, Qt::SizeHorCursor, QStringLiteral("00:04")},
      {158, TimingStrip::EaseInHandle, Qt::SplitHCursor, QStringLiteral("00:04")},
      {200, TimingStrip::AllHandle, Qt::ArrowCursor, QStringLiteral("00:07")},
      {236, TimingStrip::EaseOutHandle, Qt::SplitHCursor, QStringLiteral("00:04")},
      {268, TimingStrip::EndHandle, Qt::SizeHorCursor, QStringLiteral("00:04")},
      {290, TimingStrip::NoHandle, Qt::ArrowCursor, QStringLiteral("00:03")},
  };
  for (const Probe &probe : probes) {
    sendMouse(row.strip, QEvent::MouseMove, QPoint(probe.x, 3), Qt::NoButton, Qt::NoButton);
    QCOMPARE(row.strip->getHandle(), probe.handle);
    QCOMPARE(row.strip->cursor().shape(), probe.cursor);
    QCOMPARE(row.strip->toolTip(), probe.tip);
  }
  // Panels whose camera was never placed show nothing and give no handle.
  sendMouse(row.strip, QEvent::MouseMove, QPoint(50, 3), Qt::NoButton, Qt::NoButton);
  QCOMPARE(row.strip->getPanelIndex(), -1);
  QCOMPARE(row.strip->toolTip(), QString());
  // A press makes the camera row current: right after the panel strip.
  sendMouse(row.strip, QEvent::MouseButtonPress, QPoint(50, 3), Qt::LeftButton, Qt::LeftButton);
  sendMouse(row.strip, QEvent::MouseButtonRelease, QPoint(50, 3), Qt::LeftButton, Qt::NoButton);
  QCOMPARE(timeLine->getCurrentStrip(), 1);
  QCOMPARE(fixture.stack.count(), 0);

  // Once the storyboard went, its cameras are never read again.
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
  sendMouse(row.strip, QEvent::MouseMove, QPoint(200, 3), Qt::NoButton, Qt::NoButton);
  QCOMPARE(row.strip->getPanelIndex(), -1);
  QCOMPARE(row.strip->toolTip(), QString());
}

void TestTimingStrips::hoverFindsThePanelUnderThePointer_data()
{
  QTest::addColumn<bool>("crowded");
  QTest::addColumn<QPoint>("pos");
  QTest::addColumn<int>("panel");
  QTest::addColumn<int>("handle");
  QTest::addColumn<Qt::CursorShape>("cursor");
  QTest::addColumn<QString>("tip");
  // Spread, 10 px a frame: panels of 10, 20, 30 and 10 frames end at x 100, 300, 600 and 700. The camera of panel
  // 0 moves from x 20 to 70 easing in to 30 and out from 60, panel 1's spans the panel without eases, panel 2 has
  // none, panel 3's runs from x 600 to 680 easing in to 650 and never out.
  QTest::addRow("first panel's first pixel")
      << false << QPoint(0, 3) << 0 << int(TimingStrip::NoHandle) << Qt::ArrowCursor << QStringLiteral("00:02");
  QTest::addRow("first panel's ease in") << false << QPoint(27, 3) << 0 << int(TimingStrip::EaseInHandle)
                                         << Qt::SplitHCursor << QStringLiteral("00:01");
  QTest::addRow("first panel past its move")
      << false << QPoint(90, 3) << 0 << int(TimingStrip::NoHandle) << Qt::ArrowCursor << QStringLiteral("00:03");
  // Both panels hold their shared edge; the first one gives no handle there, so the next one's start takes it.
  QTest::addRow("edge of panels 0 and 1, upper half")
      << false << QPoint(100, 3) << 1 << int(TimingStrip::StartHandle) << Qt::SizeHorCursor << QStringLiteral("00:00");
  QTest::addRow("edge of panels 0 and 1, lower half")
      << false << QPoint(100, 10) << 1 << int(TimingStrip::EaseInHandle) << Qt::SplitHCursor << QStringLiteral("00:00");
  QTest::addRow("middle of panel 1") << false << QPoint(200, 3) << 1 << int(TimingStrip::AllHandle) << Qt::ArrowCursor
                                     << QStringLiteral("00:20");
  // Panel 1's end handle reaches its last pixel, which is also panel 2's first.
  QTest::addRow("edge of panels 1 and 2")
      << false << QPoint(300, 3) << 1 << int(TimingStrip::EndHandle) << Qt::SizeHorCursor << QStringLiteral("00:20");
  QTest::addRow("panel without a move") << false << QPoint(450, 3) << -1 << int(TimingStrip::NoHandle)
                                        << Qt::ArrowCursor << QString();
  QTest::addRow("edge of panels 2 and 3")
      << false << QPoint(600, 3) << 3 << int(TimingStrip::StartHandle) << Qt::SizeHorCursor << QStringLiteral("00:00");
  QTest::addRow("last panel's end handle")
      << false << QPoint(676, 3) << 3 << int(TimingStrip::EndHandle) << Qt::SizeHorCursor << QStringLiteral("00:03");
  QTest::addRow("last panel's ease out marker, lower half")
      << false << QPoint(685, 10) << 3 << int(TimingStrip::EaseOutHandle) << Qt::SplitHCursor
      << QStringLiteral("00:02");
  QTest::addRow("last panel's last pixel")
      << false << QPoint(700, 3) << 3 << int(TimingStrip::NoHandle) << Qt::ArrowCursor << QStringLiteral("00:02");
  QTest::addRow("past the last panel") << false << QPoint(701, 3) << -1 << int(TimingStrip::NoHandle) << Qt::ArrowCursor
                                       << QString();
  QTest::addRow("far past the last panel")
      << false << QPoint(790, 3) << -1 << int(TimingStrip::NoHandle) << Qt::ArrowCursor << QString();
  // Crowded, zoomed out to 0.4 px a frame: panels of 1, 1, 1, 1 and 20 frames end at x 0, 0, 1, 1 and 9, so
  // several panels share a pixel. Panels 1, 2 and 4 have cameras without timing, panels 0 and 3 none.
  QTest::addRow("crowded: first pixel skips the panel without a move")
      << true << QPoint(0, 3) << 1 << int(TimingStrip::StartHandle) << Qt::SizeHorCursor << QStringLiteral("00:00");
  QTest::addRow("crowded: second pixel, upper half")
      << true << QPoint(1, 3) << 2 << int(TimingStrip::StartHandle) << Qt::SizeHorCursor << QStringLiteral("00:01");
  QTest::addRow("crowded: second pixel, lower half")
      << true << QPoint(1, 10) << 2 << int(TimingStrip::EaseInHandle) << Qt::SplitHCursor << QStringLiteral("00:01");
  QTest::addRow("crowded: inside the long last panel")
      << true << QPoint(5, 3) << 4 << int(TimingStrip::StartHandle) << Qt::SizeHorCursor << QStringLiteral("00:20");
  QTest::addRow("crowded: last pixel") << true << QPoint(9, 10) << 4 << int(TimingStrip::EaseInHandle)
                                       << Qt::SplitHCursor << QStringLiteral("00:20");
  QTest::addRow("crowded: past the end") << true << QPoint(10, 3) << -1 << int(TimingStrip::NoHandle) << Qt::ArrowCursor
                                         << QString();
}

void TestTimingStrips::hoverFindsThePanelUnderThePointer()
{
  QFETCH(bool, crowded);
  QFETCH(QPoint, pos);
  QFETCH(int, panel);
  QFETCH(int, handle);
  QFETCH(Qt::CursorShape, cursor);
  QFETCH(QString, tip);
  TimeLineFixture fixture(crowded ? QList<int>{1, 1, 1, 1, 20} : QList<int>{10, 20, 30, 10});
  TimeLine *timeLine = fixture.timeLine.get();
  if (crowded) {
    for (int i : {1, 2, 4})
      placeCamera(fixture.panel(i));
    timeLine->setZoomFactor(-12, 0);
  } else {
    setTiming(*placeCamera(fixture.panel(0)), {2, 3, 3, 4});
    placeCamera(fixture.panel(1));
    setTiming(*placeCamera(fixture.panel(3)), {0, 2, 5, 2});
  }
  timeLine->updatePanelData(false);
  QCOMPARE(timeLine->getScrollValue(), 0);
  TimingStrip *strip = timeLine->getCameraStrip();
  // A hover elsewhere first, so that nothing is left over from the strip's previous state.
  sendMouse(strip, QEvent::MouseMove, QPoint(crowded ? 5 : 200, 10), Qt::NoButton, Qt::NoButton);
  sendMouse(strip, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
  QCOMPARE(strip->getPanelIndex(), panel);
  QCOMPARE(strip->getHandle(), handle);
  QCOMPARE(strip->cursor().shape(), cursor);
  QCOMPARE(strip->toolTip(), tip);
}

void TestTimingStrips::pressWhilePlayingDragsNothing()
{
  TimeLineFixture fixture({10, 20, 30});
  TimedRow row = makeRow(fixture, QStringLiteral("layer"));
  setTiming(*row.timing, {2, 2, 5, 5});
  sendMouse(row.strip, QEvent::MouseMove, QPoint(200, 3), Qt::NoButton, Qt::NoButton);
  QCOMPARE(row.strip->getHandle(), int(TimingStrip::AllHandle));
  // The animatic starts while the pointer rests on a handle: the press is ignored, and so is the drag after it.
  fixture.timeLine->setPlaying(true);
  sendMouse(row.strip, QEvent::MouseButtonPress, QPoint(200, 3), Qt::LeftButton, Qt::LeftButton);
  for (int x : {210, 200, 180})
    sendMouse(row.strip, QEvent::MouseMove, QPoint(x, 3), Qt::NoButton, Qt::LeftButton);
  fixture.timeLine->setPlaying(false);
  sendMouse(row.strip, QEvent::MouseButtonRelease, QPoint(180, 3), Qt::LeftButton, Qt::NoButton);
  QCOMPARE(timingOf(*row.timing), Timing({2, 2, 5, 5}));
  QCOMPARE(fixture.stack.count(), 0);
}

void TestTimingStrips::paintsBarsEasesAndSquareNarrowBars()
{
  TimeLineFixture fixture({1, 20, 30});
  TimeLine *timeLine = fixture.timeLine.get();
  timeLine->setCurrentFrame(40);
  placeCamera(fixture.panel(0));
  setTiming(*placeCamera(fixture.panel(1)), {2, 2, 5, 5});
  timeLine->updatePanelData(false);
  const QImage row = timeLine->getCameraStrip()->grab().toImage();
  const QColor background(120, 120, 120), bar(237, 209, 209), ease(210, 210, 210);
  // Panel 0 is 10 px wide, too narrow for chamfers: its bar's top left corner is filled.
  QCOMPARE(row.pixelColor(3, 1), bar);
  // Panel 1 (x 10 .. 210): the move from x 31 to 190, easing in to x 60 and out from x 160; chamfered corners.
  QCOMPARE(row.pixelColor(10, 10), QColor(Qt::black));
  QCOMPARE(row.pixelColor(25, 10), background);
  QCOMPARE(row.pixelColor(32, 1), background);
  QCOMPARE(row.pixelColor(45, 8), ease);
  QCOMPARE(row.pixelColor(60, 8), QColor(205, 216, 0));
  QCOMPARE(row.pixelColor(100, 8), bar);
  QCOMPARE(row.pixelColor(175, 8), ease);
  QCOMPARE(row.pixelColor(14, 14), QColor(Qt::black));
  // The current frame's marker.
  QCOMPARE(row.pixelColor(400, 5), QColor(Qt::white));

  // An animation row paints the same design in its own colours.
  addAnimatedLayer(fixture.panel(1))->setFrames(2, 2, 5, 5);
  TApp::instance()->setAnimationStripVisible(0, true);
  timeLine->refresh(false);
  const QImage layerRow = timeLine->getAnimationStrip(0)->grab().toImage();
  QCOMPARE(layerRow.pixelColor(100, 8), QColor(192, 204, 214));
  QCOMPARE(layerRow.pixelColor(60, 8), QColor(0, 156, 255));
  QCOMPARE(layerRow.pixelColor(3, 1), background);
}

QTEST_MAIN(TestTimingStrips)
#include "tst_timingstrips.moc"
