#include "soundtracksfixture.h"

#include "camera.h"
#include "panelstrip.h"
#include "stripdrag.h"

#include <QTest>

// Dragging a panel's end and the inner ends of its transitions on the panel strip: the live change, and the
// steps the release records.
class TestPanelStripDrags : public QObject
{
  Q_OBJECT

private slots:
  void cleanup();
  void boundaryDragSetsPanelTime_data();
  void boundaryDragSetsPanelTime();
  void undoRestoresTimingOfBothPanels();
  void cameraWithoutTimingIsRecorded();
  void dragBackToStartLeavesTimingAlone();
  void linkedSoundsFollowTheBoundary();
  void transitionHandles_data();
  void transitionHandles();
};

namespace
{
using namespace StripDrag;

QList<int> durations(const TimeLineFixture &fixture)
{
  QList<int> frames;
  for (int i = 0; i < fixture.storyBoard()->getPanelCount(); ++i)
    frames << fixture.panel(i)->getDuration();
  return frames;
}
}

void TestPanelStripDrags::cleanup()
{
  TApp::instance()->getPreferences().audioLinked = false;
}

void TestPanelStripDrags::boundaryDragSetsPanelTime_data()
{
  QTest::addColumn<bool>("ctrl");
  QTest::addColumn<QList<int>>("xs");
  QTest::addColumn<QList<int>>("expected");
  QTest::addColumn<int>("steps");
  // Panels of 10, 20 and 30 frames; the first one's end is at x 100, 10 px a frame.
  QTest::newRow("+5 frames") << false << QList<int>{150} << QList<int>{15, 20, 30} << 1;
  QTest::newRow("left stops at one frame") << false << QList<int>{10, 5} << QList<int>{1, 20, 30} << 1;
  QTest::newRow("ctrl keeps the next end") << true << QList<int>{150} << QList<int>{15, 15, 30} << 1;
  // The next panel gives up frames while it keeps two; beyond, the panels after it move with the boundary.
  QTest::newRow("ctrl until the next panel is too short")
      << true << QList<int>{200, 290} << QList<int>{29, 10, 30} << 1;
  QTest::newRow("ctrl refused at one frame") << true << QList<int>{5} << QList<int>{10, 20, 30} << 0;
  QTest::newRow("back where it began") << false << QList<int>{150, 100} << QList<int>{10, 20, 30} << 0;
}

void TestPanelStripDrags::boundaryDragSetsPanelTime()
{
  QFETCH(bool, ctrl);
  QFETCH(QList<int>, xs);
  QFETCH(QList<int>, expected);
  QFETCH(int, steps);
  TimeLineFixture fixture({10, 20, 30});
  TimeLine *timeLine = fixture.timeLine.get();
  Camera *nextCamera = fixture.panel(1)->getSketch()->getCamera();
  setTiming(*nextCamera, {3, 0, 3, 0});
  PanelStrip *strip = timeLine->getPanelStrip();
  sendMouse(strip, QEvent::MouseMove, QPoint(101, 30), Qt::NoButton, Qt::NoButton);
  QVERIFY(strip->isBoundaryHover());
  QCOMPARE(strip->getBoundaryIndex(), 0);

  drag(strip, QPoint(101, 30), xs, ctrl ? Qt::ControlModifier : Qt::NoModifier);
  QCOMPARE(durations(fixture), expected);
  QCOMPARE(fixture.stack.count(), steps);
  // The timeline follows the storyboard again once the step is recorded, or once nothing was.
  QCOMPARE(fixture.timeLineEnds(), fixture.storyBoardEnds());
  if (steps == 0) {
    QCOMPARE(timingOf(*nextCamera), Timing({3, 0, 3, 0}));
    return;
  }
  QCOMPARE(fixture.stack.text(0), QStringLiteral("Set Panel Time"));
  fixture.stack.undo();
  QCOMPARE(durations(fixture), QList<int>({10, 20, 30}));
  QCOMPARE(timingOf(*nextCamera), Timing({3, 0, 3, 0}));
  QCOMPARE(fixture.timeLineEnds(), fixture.storyBoardEnds());
}

void TestPanelStripDrags::undoRestoresTimingOfBothPanels()
{
  TimeLineFixture fixture({10, 20, 30});
  PanelStrip *strip = fixture.timeLine->getPanelStrip();
  Camera *camera = fixture.panel(0)->getSketch()->getCamera();
  setTiming(*camera, {2, 2, 4, 4});
  Layer *layer = addAnimatedLayer(fixture.panel(0));
  setTiming(*layer, {1, 3, 1, 3});
  Camera *nextCamera = fixture.panel(1)->getSketch()->getCamera();
  // The next panel's move runs over its first two frames only.
  setTiming(*nextCamera, {0, 18, 0, 18});
  Layer *nextLayer = addAnimatedLayer(fixture.panel(1));
  setTiming(*nextLayer, {4, 2, 6, 2});
  fixture.timeLine->refresh(false);

  // Three frames in one step with Ctrl: the next panel loses them at its start.
  drag(strip, QPoint(100, 30), {130}, Qt::ControlModifier);
  QCOMPARE(durations(fixture), QList<int>({13, 17, 30}));
  QCOMPARE(fixture.stack.count(), 1);
  // The pressed panel's moves keep their end frames in time; so do the next panel's their starts, and its camera
  // move, which lay before its new start, now ends a frame into the shorter panel instead of being cleared.
  QCOMPARE(timingOf(*camera), Timing({2, 5, 4, 7}));
  QCOMPARE(timingOf(*layer), Timing({1, 6, 1, 6}));
  QCOMPARE(timingOf(*nextCamera), Timing({0, 16, 0, 16}));
  QCOMPARE(timingOf(*nextLayer), Timing({1, 2, 3, 2}));

  fixture.stack.undo();
  QCOMPARE(durations(fixture), QList<int>({10, 20, 30}));
  QCOMPARE(timingOf(*camera), Timing({2, 2, 4, 4}));
  QCOMPARE(timingOf(*layer), Timing({1, 3, 1, 3}));
  QCOMPARE(timingOf(*nextCamera), Timing({0, 18, 0, 18}));
  QCOMPARE(timingOf(*nextLayer), Timing({4, 2, 6, 2}));
  fixture.stack.redo();
  QCOMPARE(durations(fixture), QList<int>({13, 17, 30}));
  QCOMPARE(timingOf(*nextCamera), Timing({0, 16, 0, 16}));
  QCOMPARE(timingOf(*nextLayer), Timing({1, 2, 3, 2}));
}

void TestPanelStripDrags::cameraWithoutTimingIsRecorded()
{
  TimeLineFixture fixture({10, 20});
  Camera *camera = fixture.panel(0)->getSketch()->getCamera();
  QVERIFY(!camera->hasTiming());
  drag(fixture.timeLine->getPanelStrip(), QPoint(100, 30), {150});
  // Its move keeps ending where the panel used to end.
  QCOMPARE(timingOf(*camera), Timing({0, 5, 0, 5}));
  fixture.stack.undo();
  QVERIFY(!camera->hasTiming());
}

void TestPanelStripDrags::dragBackToStartLeavesTimingAlone()
{
  TimeLineFixture fixture({10, 20});
  Camera *camera = fixture.panel(0)->getSketch()->getCamera();
  setTiming(*camera, {0, 1, 0, 1});
  // Three frames left clamp the move's end to the panel's end; three back would leave it three frames early.
  drag(fixture.timeLine->getPanelStrip(), QPoint(100, 30), {70, 100});
  QCOMPARE(fixture.stack.count(), 0);
  QCOMPARE(durations(fixture), QList<int>({10, 20}));
  QCOMPARE(timingOf(*camera), Timing({0, 1, 0, 1}));
}

void TestPanelStripDrags::linkedSoundsFollowTheBoundary()
{
  SoundTracksFixture fixture(2, {10, 20, 30});
  TApp::instance()->getPreferences().audioLinked = true;
  // Track 0: a clip under the boundary at frame 10, and two after it; track 1: one clip after it.
  fixture.place(0, 5, 15);
  fixture.place(0, 20, 25);
  fixture.place(0, 40, 50);
  fixture.place(1, 12, 18);
  const QStringList before = UndoCheck::snapshot(*fixture.storyBoard());
  PanelStrip *strip = fixture.timeLine->getPanelStrip();

  sendMouse(strip, QEvent::MouseMove, QPoint(100, 30), Qt::NoButton, Qt::NoButton);
  sendMouse(strip, QEvent::MouseButtonPress, QPoint(100, 30), Qt::LeftButton, Qt::LeftButton);
  QCOMPARE(strip->getLinkedSounds().size(), 3);
  sendMouse(strip, QEvent::MouseMove, QPoint(120, 30), Qt::NoButton, Qt::LeftButton);
  // Frame by frame during the drag; the clip under the boundary stays.
  QCOMPARE(fixture.spans(0), QStringLiteral("5-15 22-27 42-52"));
  QCOMPARE(fixture.spans(1), QStringLiteral("14-20"));
  sendMouse(strip, QEvent::MouseMove, QPoint(150, 30), Qt::NoButton, Qt::LeftButton);
  sendMouse(strip, QEvent::MouseButtonRelease, QPoint(150, 30), Qt::LeftButton, Qt::NoButton);
  QCOMPARE(fixture.spans(0), QStringLiteral("5-15 25-30 45-55"));
  QCOMPARE(fixture.spans(1), QStringLiteral("17-23"));
  QCOMPARE(durations(fixture), QList<int>({15, 20, 30}));
  QCOMPARE(fixture.stack.count(), 1);
  QCOMPARE(fixture.stack.text(0), QStringLiteral("Set Panel Time"));
  QVERIFY(strip->getLinkedSounds().isEmpty());

  fixture.stack.undo();
  QCOMPARE(UndoCheck::snapshot(*fixture.storyBoard()), before);
  QCOMPARE(durations(fixture), QList<int>({10, 20, 30}));
  fixture.stack.redo();
  QCOMPARE(fixture.spans(0), QStringLiteral("5-15 25-30 45-55"));

  // Left, the clips move as far and the one under the boundary still stays.
  fixture.stack.undo();
  drag(strip, QPoint(100, 30), {70});
  QCOMPARE(fixture.spans(0), QStringLiteral("5-15 17-22 37-47"));
  QCOMPARE(fixture.spans(1), QStringLiteral("9-15"));
  fixture.stack.undo();
  QCOMPARE(UndoCheck::snapshot(*fixture.storyBoard()), before);
}

void TestPanelStripDrags::transitionHandles_data()
{
  QTest::addColumn<QString>("setup");
  QTest::addColumn<QPoint>("press");
  QTest::addColumn<int>("toX");
  QTest::addColumn<int>("expected");
  QTest::addColumn<int>("steps");
  // Panel 1 runs from frame 10 to 30 (x 100 .. 300). "fade" is a fade in of 5 frames on it, "fades" adds a fade
  // out of 5, "dissolve" a dissolve of 4 + 6 frames between panels 0 and 1, "fade to dissolve" the fade in with
  // a dissolve of 8 + 4 frames to panel 2.
  QTest::newRow("fade in shortened") << "fade" << QPoint(150, 5) << 120 << 2 << 1;
  QTest::newRow("fade in not under two frames") << "fade" << QPoint(150, 5) << 110 << 5 << 0;
  QTest::newRow("fade in up to the fade out") << "fades" << QPoint(150, 5) << 250 << 15 << 1;
  QTest::newRow("fade in not into the fade out") << "fades" << QPoint(150, 5) << 260 << 5 << 0;
  QTest::newRow("fade out lengthened") << "fades" << QPoint(250, 5) << 200 << 10 << 1;
  QTest::newRow("fade in not into a dissolve's part") << "fade to dissolve" << QPoint(150, 5) << 230 << 5 << 0;
  QTest::newRow("fade in up to a dissolve's part") << "fade to dissolve" << QPoint(150, 5) << 220 << 12 << 1;
  QTest::newRow("dissolve side down to nothing") << "dissolve" << QPoint(160, 5) << 100 << 0 << 1;
  QTest::newRow("dissolve side in the earlier panel") << "dissolve" << QPoint(60, 5) << 20 << 8 << 1;
}

void TestPanelStripDrags::transitionHandles()
{
  QFETCH(QString, setup);
  QFETCH(QPoint, press);
  QFETCH(int, toX);
  QFETCH(int, expected);
  QFETCH(int, steps);
  TimeLineFixture fixture({10, 20, 30});
  Transition *dragged = nullptr;
  int (Transition::*length)() const = &Transition::getDuration;
  if (setup == QLatin1String("dissolve")) {
    dragged = fixture.addDissolve(0, 4, 6);
    length = press.x() > 100 ? &Transition::getEndDuration : &Transition::getStartDuration;
  } else {
    dragged = fixture.addFadeIn(1, 5);
  }
  if (setup == QLatin1String("fades")) {
    auto *fadeOut = new FadeOutTransition(fixture.panel(1), Qt::black);
    fadeOut->setDuration(5);
    fixture.panel(1)->setEndTransition(fadeOut);
    if (press.x() > 200)
      dragged = fadeOut;
  } else if (setup == QLatin1String("fade to dissolve")) {
    fixture.addDissolve(1, 8, 4);
  }
  fixture.timeLine->updatePanelData(false);
  const int before = (dragged->*length)();

  drag(fixture.timeLine->getPanelStrip(), press, {toX});
  QCOMPARE((dragged->*length)(), expected);
  QCOMPARE(fixture.stack.count(), steps);
  if (steps == 0)
    return;
  QCOMPARE(fixture.stack.text(0), QStringLiteral("Edit Transition"));
  fixture.stack.undo();
  QCOMPARE((dragged->*length)(), before);
  fixture.stack.redo();
  QCOMPARE((dragged->*length)(), expected);
}

QTEST_MAIN(TestPanelStripDrags)
#include "tst_panelstripdrags.moc"
