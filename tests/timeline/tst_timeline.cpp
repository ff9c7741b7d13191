/*
 * Checks a timeline widget by calling it directly and by sending it mouse, key and wheel events,
 * then reading back frames, pixel positions, scroll values and signals. Each test builds its own
 * fixture from a list of panel durations in frames, so no cursor, zoom or scroll state passes
 * between tests. Most of the expected numbers rest on one scale: a frame is ten tenths, and a
 * tenth is one pixel at scale 1. Tests with a matching _data function run once per row, on a fresh
 * fixture each time.
 */
#include "timelinefixture.h"

#include "camerastrip.h"
#include "panelstrip.h"
#include "timelinerulerheader.h"

#include <QAbstractEventDispatcher>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace
{
// The timers running for object and the objects below it.
int timersOf(QObject *object)
{
  // Timers are registered with the dispatcher of the thread an object lives in, so that one is
  // asked. findChildren searches the whole tree below the object, so a timer owned by a nested
  // child counts too.
  QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(object->thread());
  int timers = int(dispatcher->registeredTimers(object).size());
  for (QObject *child : object->findChildren<QObject *>())
    timers += int(dispatcher->registeredTimers(child).size());
  return timers;
}
} // namespace

// The timeline widget: geometry, zoom, the ruler and its cursor, keys, scrolling and auto-scroll.
class TestTimeLine : public QObject
{
  Q_OBJECT

private slots:
  void panelEndsInTenths();
  void zoomPutsFrameAtScaledX();
  void zoomKeepsCentreFrameInTheMiddle_data();
  void zoomKeepsCentreFrameInTheMiddle();
  void contentWidthCoversFramesAndWidget();
  void rulerBandPress_data();
  void rulerBandPress();
  void pressOnRulerWidgetReachesTimeLine();
  void rightButtonMovesButDoesNotDrag();
  void rulerShowsTimeCodeOfCursor_data();
  void rulerShowsTimeCodeOfCursor();
  void arrowKeys();
  void cursorPastRightEdgeScrollsAPage();
  void autoScrollSpeed_data();
  void autoScrollSpeed();
  void autoScrollTimerScrolls();
  void wheelAsksForZoomAtFrame();
  void stripStackAndHeights();
  void withoutStoryBoardNothingBreaks();
};

void TestTimeLine::panelEndsInTenths()
{
  TimeLineFixture fixture({10, 20, 30});
  // The dissolve between panels 0 and 1 must not shift the ends: they stay the running sums of the
  // durations, 10, 30 and 60 frames, times ten.
  fixture.addDissolve(0, 4, 4);
  TimeLine *timeLine = fixture.timeLine.get();
  QCOMPARE(fixture.timeLineEnds(), QList<int>({100, 300, 600}));
  QCOMPARE(timeLine->getFrameCount(), 60);
  QCOMPARE(timeLine->getPanelStartFrame(1), 10);
  QCOMPARE(timeLine->getPanelEndFrame(1), 30);
  // An index outside the panels gives 0 rather than failing, on both sides of the range.
  QCOMPARE(timeLine->getPanelEnd(-1), 0);
  QCOMPARE(timeLine->getPanelEnd(3), 0);
  QVERIFY(timeLine->getEndTransition(0));
  // A transition belongs to the cut: the one ending panel 0 is the very one starting panel 1. The
  // first panel has none before it, and index 7, past the last panel, gives null.
  QCOMPARE(timeLine->getEndTransition(0), timeLine->getStartTransition(1));
  QVERIFY(!timeLine->getStartTransition(0));
  QVERIFY(!timeLine->getStartTransition(7));
  QCOMPARE(timeLine->getPanelCamera(2), fixture.panel(2)->getSketch()->getCamera());
  // At scale 1 a frame is 10 px: the first panel ends at x 100.
  QCOMPARE(timeLine->frameToX(10), 100);
  // A position inside a frame rounds down: 109 px is 10.9 frames, so frame 10.
  QCOMPARE(timeLine->xToFrame(109), 10);
  // The flag decides whether a panel ending exactly at x counts. Panel 0 ends at 100, so true
  // finds it and false goes on to panel 1; past the last end, at 600, nothing is left and the
  // result is -1.
  QCOMPARE(timeLine->panelEndingAfterX(100, true), 0);
  QCOMPARE(timeLine->panelEndingAfterX(100, false), 1);
  QCOMPARE(timeLine->panelEndingAfterX(600, false), -1);
}

void TestTimeLine::zoomPutsFrameAtScaledX()
{
  TimeLineFixture fixture({10, 20, 30});
  TimeLine *timeLine = fixture.timeLine.get();
  timeLine->setZoomFactor(10);
  // Both zoom factors here fit a scale of 1 + 0.08 * factor: 1.8 for 10, and 0.04 for -12. Frame
  // 100 lies at 1000 tenths, hence 1800 px and 40 px.
  QCOMPARE(timeLine->getScale(), 1.8);
  QCOMPARE(timeLine->frameToX(100), 1800);
  timeLine->setZoomFactor(-12);
  // Compared with a tolerance because the scale is a floating-point result that need not equal
  // 0.04 exactly.
  QVERIFY(qAbs(timeLine->getScale() - 0.04) < 1e-12);
  QCOMPARE(timeLine->frameToX(100), 40);
}

void TestTimeLine::zoomKeepsCentreFrameInTheMiddle_data()
{
  QTest::addColumn<int>("zoom");
  QTest::addColumn<int>("centreFrame");
  QTest::addColumn<int>("expectedMiddle");
  // A centre frame of -1 stands for the current frame, which the test sets to 300.
  QTest::newRow("current frame") << 5 << -1 << 300;
  QTest::newRow("given frame") << 5 << 450 << 450;
  QTest::newRow("zoomed in, given frame") << 10 << 250 << 250;
}

void TestTimeLine::zoomKeepsCentreFrameInTheMiddle()
{
  QFETCH(int, zoom);
  QFETCH(int, centreFrame);
  QFETCH(int, expectedMiddle);
  TimeLineFixture fixture({200, 200, 200});
  TimeLine *timeLine = fixture.timeLine.get();
  timeLine->setCurrentFrame(300);
  timeLine->setZoomFactor(zoom, centreFrame);
  const int middleX = timeLine->toContentX(timeLine->width() / 2);
  // One frame of slack allows for the rounding to whole pixels and scroll values.
  QVERIFY2(qAbs(timeLine->xToFrame(middleX) - expectedMiddle) <= 1,
           qPrintable(QString::number(timeLine->xToFrame(middleX))));
}

void TestTimeLine::contentWidthCoversFramesAndWidget()
{
  TimeLineFixture fixture({10, 20});
  TimeLine *timeLine = fixture.timeLine.get();
  // 30 frames are 300 px: the content is never narrower than the timeline itself.
  QCOMPARE(timeLine->getContentWidget()->width(), timeLine->width());
  fixture.panel(1)->setDuration(200);
  timeLine->refresh(false);
  // The panels now total 10 + 200 = 210 frames, or 2100 px, and the content keeps 30 px beyond
  // them. With the timeline 800 px wide, the scroll maximum below comes to 1300 + 20 = 1320.
  QCOMPARE(timeLine->getContentWidget()->width(), timeLine->frameToX(210) + 30);
  QCOMPARE(timeLine->horizontalScrollBar()->maximum(), int((2100 - timeLine->width()) / 1.0) + 20);
}

void TestTimeLine::rulerBandPress_data()
{
  QTest::addColumn<int>("y");
  QTest::addColumn<bool>("moves");
  QTest::newRow("top edge") << 0 << false;
  // The band that takes presses covers y 1 to 24. The ruler itself is 20 px high, so the band also
  // reaches over the top rows of the camera strip beneath it.
  QTest::newRow("first row of the band") << 1 << true;
  QTest::newRow("ruler") << 10 << true;
  QTest::newRow("last row of the band") << 24 << true;
  QTest::newRow("below the band") << 25 << false;
  QTest::newRow("panel strip") << 60 << false;
}

void TestTimeLine::rulerBandPress()
{
  QFETCH(int, y);
  QFETCH(bool, moves);
  TimeLineFixture fixture({10, 20, 30});
  TimeLine *timeLine = fixture.timeLine.get();
  QSignalSpy spy(timeLine, &TimeLine::currentFrameChanged);
  QTest::mousePress(timeLine->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(125, y));
  QTest::mouseRelease(timeLine->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(125, y));
  // x 125 lies halfway through frame 12. The cursor goes to the start of that frame, 120 tenths,
  // not to the pressed pixel.
  QCOMPARE(timeLine->getCurrentFrame(), moves ? 12 : 0);
  QCOMPARE(spy.count(), moves ? 1 : 0);
  if (moves)
    QCOMPARE(timeLine->getCursorTenths(), 120);
}

void TestTimeLine::pressOnRulerWidgetReachesTimeLine()
{
  TimeLineFixture fixture({10, 20, 30});
  TimeLine *timeLine = fixture.timeLine.get();
  QSignalSpy spy(timeLine, &TimeLine::currentFrameChanged);
  QTest::mousePress(timeLine->getRuler(), Qt::LeftButton, Qt::NoModifier, QPoint(203, 10));
  QCOMPARE(timeLine->getCurrentFrame(), 20);
  QTest::mouseMove(timeLine->getRuler(), QPoint(305, 10));
  QCOMPARE(timeLine->getCurrentFrame(), 30);
  QTest::mouseRelease(timeLine->getRuler(), Qt::LeftButton, Qt::NoModifier, QPoint(305, 10));
  // One signal for the press and one for the move; the release at the same place adds none.
  QCOMPARE(spy.count(), 2);
  QCOMPARE(spy.last().at(0).toInt(), 30);
}

void TestTimeLine::rightButtonMovesButDoesNotDrag()
{
  TimeLineFixture fixture({10, 20, 30});
  TimeLine *timeLine = fixture.timeLine.get();
  QTest::mousePress(timeLine->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(200, 10));
  QCOMPARE(timeLine->getCurrentFrame(), 20);
  // Built by hand so that the event reports the right button as held, which QTest::mouseMove has
  // no argument for. Had it dragged, the cursor would have gone to frame 40.
  QMouseEvent move(QEvent::MouseMove, QPointF(400, 10), timeLine->viewport()->mapToGlobal(QPointF(400, 10)),
                   Qt::NoButton, Qt::RightButton, Qt::NoModifier);
  QCoreApplication::sendEvent(timeLine->viewport(), &move);
  QCOMPARE(timeLine->getCurrentFrame(), 20);
}

void TestTimeLine::rulerShowsTimeCodeOfCursor_data()
{
  QTest::addColumn<int>("frame");
  QTest::addColumn<int>("offset");
  QTest::addColumn<QString>("text");
  QTest::newRow("one second") << 24 << 0 << QStringLiteral("0:00:01:00");
  QTest::newRow("frames") << 30 << 0 << QStringLiteral("0:00:01:06");
  // The offset is added before the conversion: 24 + 48 = 72 frames, which is three seconds at 24
  // frames a second.
  QTest::newRow("with the storyboard's offset") << 24 << 48 << QStringLiteral("0:00:03:00");
}

void TestTimeLine::rulerShowsTimeCodeOfCursor()
{
  QFETCH(int, frame);
  QFETCH(int, offset);
  QFETCH(QString, text);
  TimeLineFixture fixture({10, 20, 30});
  // The preference keeps its default format; the ruler writes hours, minutes, seconds and frames whatever it is.
  QCOMPARE(TApp::instance()->getTimeCodeFormat(), 2);
  fixture.storyBoard()->setFrameCountOffset(offset);
  fixture.timeLine->setCurrentFrame(frame);
  QCOMPARE(fixture.timeLine->getRuler()->cursorText(), text);
}

void TestTimeLine::arrowKeys()
{
  TimeLineFixture fixture({10, 20, 30});
  TimeLine *timeLine = fixture.timeLine.get();
  QSignalSpy spy(timeLine, &TimeLine::currentFrameChanged);
  QTest::keyClick(timeLine, Qt::Key_Left);
  QCOMPARE(timeLine->getCurrentFrame(), 0);
  QCOMPARE(spy.count(), 0);
  QTest::keyClick(timeLine, Qt::Key_Right);
  QCOMPARE(timeLine->getCurrentFrame(), 1);
  timeLine->setCurrentFrame(60);
  QTest::keyClick(timeLine, Qt::Key_Right);
  // The cursor may go past the last panel: the panels end at frame 60, and Right still moves on to
  // 61.
  QCOMPARE(timeLine->getCurrentFrame(), 61);
  QVERIFY(timeLine->getContentWidget()->width() >= timeLine->frameToX(61));
  QTest::keyClick(timeLine, Qt::Key_Left);
  // The three signals come from the key presses that moved the cursor, to 1, 61 and 60. Setting
  // the frame by call, like Left at frame 0, sends none.
  QCOMPARE(spy.count(), 3);
  QCOMPARE(spy.last().at(0).toInt(), 60);
}

void TestTimeLine::cursorPastRightEdgeScrollsAPage()
{
  TimeLineFixture fixture({200, 200});
  TimeLine *timeLine = fixture.timeLine.get();
  QCOMPARE(timeLine->getScrollValue(), 0);
  // 800 px show frames 0 .. 79; frame 81 jumps a page forward, putting it near the left edge.
  timeLine->setCurrentFrame(81);
  QCOMPARE(timeLine->getScrollValue(), 810);
  QCOMPARE(timeLine->toContentX(0), timeLine->frameToX(81));
  // Zoomed in, the frame lands on the left edge as well, and so the cursor stays in view.
  timeLine->setZoomFactor(5, 0);
  timeLine->setCurrentFrame(130);
  QVERIFY(timeLine->toContentX(0) <= timeLine->frameToX(130));
  QVERIFY(timeLine->frameToX(130) - timeLine->toContentX(0) < 2);
  // Back before the left edge: that frame becomes the left edge.
  timeLine->setZoomFactor(0, 100);
  // Frame 100 is at 1000 px, and centring it in 800 px puts the left edge at 1000 - 400 = 600.
  QCOMPARE(timeLine->getScrollValue(), 600);
  timeLine->setCurrentFrame(30);
  QCOMPARE(timeLine->getScrollValue(), 300);
}

void TestTimeLine::autoScrollSpeed_data()
{
  QTest::addColumn<int>("x");
  QTest::addColumn<int>("step");
  // The band runs from x 180 to 800 - 1 - 150 = 649.
  QTest::newRow("inside") << 400 << 0;
  // The rows fit a step of 0.4 for each pixel outside the band: 200 px give 80, and 249 px give
  // 99.6, cut to 99. Two pixels would give only 0.8 but still step by 1, and 500 px would give 200
  // but are held at 100. Negative steps scroll left.
  QTest::newRow("200 px left") << -20 << -80;
  QTest::newRow("500 px left") << -320 << -100;
  QTest::newRow("2 px right") << 651 << 1;
  QTest::newRow("249 px right") << 898 << 99;
}

void TestTimeLine::autoScrollSpeed()
{
  QFETCH(int, x);
  QFETCH(int, step);
  TimeLineFixture fixture({500});
  TimeLine *timeLine = fixture.timeLine.get();
  timeLine->autoScrollAt(QPoint(x, 10));
  QCOMPARE(timeLine->getAutoScrollStep(), step);
  // A step of 0 ends the scrolling that the call above began.
  timeLine->setAutoScroll(0);
}

void TestTimeLine::autoScrollTimerScrolls()
{
  TimeLineFixture fixture({500});
  TimeLine *timeLine = fixture.timeLine.get();
  // Counted first, so that the checks below compare with whatever timers the widgets already run
  // instead of assuming there are none.
  const int timersBefore = timersOf(timeLine);
  timeLine->autoScrollAt(QPoint(649 + 200, 10));
  QCOMPARE(timeLine->getAutoScrollStep(), 80);
  QVERIFY(timersOf(timeLine) > timersBefore);
  // At 80 a tick, 160 takes at least two ticks, which proves the timer repeats. More ticks may
  // pass before the check, so the next line asks for a multiple of 80 rather than an exact value.
  QTRY_VERIFY(timeLine->getScrollValue() >= 160);
  QCOMPARE(timeLine->getScrollValue() % 80, 0);
  // A pointer back inside the band stops it: no timer is left to scroll on, and what was due has been handled.
  timeLine->autoScrollAt(QPoint(400, 10));
  const int stopped = timeLine->getScrollValue();
  QCOMPARE(timersOf(timeLine), timersBefore);
  QCoreApplication::processEvents();
  QCOMPARE(timeLine->getScrollValue(), stopped);
}

void TestTimeLine::wheelAsksForZoomAtFrame()
{
  TimeLineFixture fixture({10, 20, 30});
  TimeLine *timeLine = fixture.timeLine.get();
  QSignalSpy spy(timeLine, &TimeLine::zoomWheel);
  QWheelEvent wheel(QPointF(250, 40), timeLine->mapToGlobal(QPointF(250, 40)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  // Sent to the viewport, where a scroll area receives its wheel events. The signal carries the
  // wheel delta and the frame under the pointer: x 250 is frame 25.
  QCoreApplication::sendEvent(timeLine->viewport(), &wheel);
  QCOMPARE(spy.count(), 1);
  QCOMPARE(spy.at(0).at(0).toInt(), 120);
  QCOMPARE(spy.at(0).at(1).toInt(), 25);
  // The timeline does not zoom by itself.
  QCOMPARE(timeLine->getScale(), 1.0);
}

void TestTimeLine::stripStackAndHeights()
{
  TimeLineFixture fixture({10, 20, 30});
  TimeLine *timeLine = fixture.timeLine.get();
  QCOMPARE(timeLine->height(), 102);
  // The parts are stacked without gaps: the ruler from 0 to 20, the camera strip to 35, the panel
  // strip to 86. The ruler spans the whole content width, not just the visible part.
  QCOMPARE(timeLine->getRuler()->geometry(), QRect(0, 0, timeLine->getContentWidget()->width(), 20));
  QCOMPARE(timeLine->getCameraStrip()->geometry().top(), 20);
  QCOMPARE(timeLine->getCameraStrip()->height(), 15);
  QCOMPARE(timeLine->getPanelStrip()->geometry().top(), 35);
  QCOMPARE(timeLine->getPanelStrip()->height(), 51);
  QCOMPARE(timeLine->getCameraStrip()->getName(), QStringLiteral("Camera"));
  QCOMPARE(timeLine->getPanelStrip()->getName(), QStringLiteral("Panels"));
  QCOMPARE(timeLine->getPanelStrip()->getKind(), PanelStripKind);
  QCOMPARE(timeLine->getCameraStrip()->getKind(), CameraStripKind);
}

void TestTimeLine::withoutStoryBoardNothingBreaks()
{
  TimeLineFixture fixture({10});
  TimeLine *timeLine = fixture.timeLine.get();
  // The storyboard goes while the timeline still has a panel from it; the calls after this must
  // cope with having none.
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
  timeLine->refresh(true);
  timeLine->updateAnimationStrips();
  QVERIFY(!timeLine->getAnimatedLayer(0, 1));
  QCOMPARE(timeLine->getRuler()->cursorText(), QStringLiteral("0:00:00:00"));
  // A negative frame is held at 0.
  timeLine->setCurrentFrame(-3);
  QCOMPARE(timeLine->getCurrentFrame(), 0);
  // Grabbing the widget makes it and its children paint, so the drawing code runs without a
  // storyboard as well.
  const QImage picture = timeLine->grab().toImage();
  QVERIFY(!picture.isNull());
}

QTEST_MAIN(TestTimeLine)
#include "tst_timeline.moc"
