#include "timelinefixture.h"

#include "panelstrip.h"
#include "transitionselection.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

// The panel strip: picking panels and transitions, hovering, double clicks, and what it paints.
class TestPanelStrip : public QObject
{
  Q_OBJECT

private slots:
  void clickSelectsPanelAndMovesCurrentFrame();
  void clickInFadeInSelectsTransition();
  void transitionSelectionGoesWithTheTimeLine();
  void hoverTellsPanelAndTransition_data();
  void hoverTellsPanelAndTransition();
  void hoverFindsBoundary();
  void doubleClickPlays_data();
  void doubleClickPlays();
  void playingIgnoresClicksAndHighlight();
  void paintsPanelsNumbersThumbnailsAndBands();
  void narrowPanelHasNoThumbnailNorNumber();
};

namespace
{
QPoint stripPoint(TimeLine *timeLine, int contentX, int y)
{
  return QPoint(contentX - timeLine->toContentX(0), y);
}

// Moves the pointer over the strip with no button down, as hovering does.
void hoverAt(PanelStrip *strip, const QPoint &pos)
{
  QMouseEvent move(QEvent::MouseMove, QPointF(pos), strip->mapToGlobal(QPointF(pos)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(strip, &move);
}

QColor pixelAt(const QImage &picture, int x, int y)
{
  return picture.pixelColor(x, y);
}
}

void TestPanelStrip::clickSelectsPanelAndMovesCurrentFrame()
{
  TimeLineFixture fixture({10, 20, 30});
  TimeLine *timeLine = fixture.timeLine.get();
  PanelStrip *strip = timeLine->getPanelStrip();
  QSignalSpy frames(timeLine, &TimeLine::currentFrameChanged);
  QSignalSpy strips(timeLine, &TimeLine::currentStripChanged);
  QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, stripPoint(timeLine, 150, 30));
  TApp *app = TApp::instance();
  QCOMPARE(strip->getSelectedPanel(), 1);
  QCOMPARE(app->getPanelHandle()->getPanel(), fixture.panel(1));
  QVERIFY(app->getPanelSelection()->isCurrent());
  QVERIFY(app->getPanelSelection()->isSelected(1));
  QVERIFY(!app->getPanelSelection()->isSelected(0));
  QCOMPARE(timeLine->getCurrentFrame(), 10);
  QCOMPARE(frames.count(), 1);
  // The panel strip's place in the strip order is right after the audio strips: 0 without any.
  QCOMPARE(timeLine->getCurrentStrip(), 0);
  QCOMPARE(strips.count(), 1);

  // A click past the last panel selects nothing.
  QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, stripPoint(timeLine, 700, 30));
  QCOMPARE(strip->getSelectedPanel(), -1);
  QCOMPARE(timeLine->getCurrentFrame(), 10);
}

void TestPanelStrip::clickInFadeInSelectsTransition()
{
  TimeLineFixture fixture({10, 20, 30});
  Transition *fade = fixture.addFadeIn(2, 5);
  TimeLine *timeLine = fixture.timeLine.get();
  PanelStrip *strip = timeLine->getPanelStrip();
  // Panel 2 starts at x 300; its fade in takes frames 30 .. 35.
  QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, stripPoint(timeLine, 320, 6));
  QCOMPARE(timeLine->getTransitionSelection()->getTransition(), fade);
  QVERIFY(timeLine->getTransitionSelection()->isCurrent());
  QCOMPARE(timeLine->getCurrentFrame(), 0);
  QVERIFY(TApp::instance()->getPanelHandle()->getPanel() == nullptr);

  // The same x below the band picks the panel, and the transition selection gives way.
  QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, stripPoint(timeLine, 320, 30));
  QCOMPARE(TApp::instance()->getPanelHandle()->getPanel(), fixture.panel(2));
  QVERIFY(TApp::instance()->getPanelSelection()->isCurrent());
  QVERIFY(timeLine->getTransitionSelection()->isEmpty());
}

void TestPanelStrip::transitionSelectionGoesWithTheTimeLine()
{
  TimeLineFixture fixture({10, 20});
  fixture.addFadeIn(1, 5);
  TimeLine *timeLine = fixture.timeLine.get();
  QTest::mouseClick(timeLine->getPanelStrip(), Qt::LeftButton, Qt::NoModifier, stripPoint(timeLine, 120, 6));
  QVERIFY(timeLine->getTransitionSelection()->isCurrent());
  // The selection handle never goes back to no selection: it must not keep the deleted timeline's selection.
  fixture.timeLine.reset();
  SelectionHandle *handle = TApp::instance()->getSelectionHandle();
  QCOMPARE(handle->getSelection(), static_cast<Selection *>(TApp::instance()->getPanelSelection()));
  handle->selectNone(true);
  fixture.timeLine = std::make_unique<TimeLine>();
}

void TestPanelStrip::hoverTellsPanelAndTransition_data()
{
  QTest::addColumn<int>("x");
  QTest::addColumn<int>("y");
  QTest::addColumn<QString>("tip");
  // Panel 2 of 20 frames has a dissolve of 4 + 6 frames with panel 1 at its start. At 24 fps "SS:FF".
  QTest::newRow("panel body") << 150 << 30 << QStringLiteral(" 2  - 00:20");
  QTest::newRow("dissolve inside the later panel") << 130 << 6 << QStringLiteral("Transition: 00:06 / 00:10");
  QTest::newRow("dissolve inside the earlier panel") << 70 << 6 << QStringLiteral("Transition: 00:04 / 00:10");
  QTest::newRow("band past the dissolve") << 200 << 6 << QStringLiteral(" 2  - 00:20");
}

void TestPanelStrip::hoverTellsPanelAndTransition()
{
  QFETCH(int, x);
  QFETCH(int, y);
  QFETCH(QString, tip);
  TimeLineFixture fixture({10, 20, 30});
  fixture.addDissolve(0, 4, 6);
  TimeLine *timeLine = fixture.timeLine.get();
  PanelStrip *strip = timeLine->getPanelStrip();
  hoverAt(strip, stripPoint(timeLine, x, y));
  QCOMPARE(strip->toolTip(), tip);
}

void TestPanelStrip::hoverFindsBoundary()
{
  TimeLineFixture fixture({10, 20, 30});
  fixture.addFadeIn(1, 5);
  TimeLine *timeLine = fixture.timeLine.get();
  PanelStrip *strip = timeLine->getPanelStrip();
  hoverAt(strip, stripPoint(timeLine, 302, 30));
  QVERIFY(strip->isBoundaryHover());
  QCOMPARE(strip->getBoundaryIndex(), 1);
  QCOMPARE(strip->cursor().shape(), Qt::SizeHorCursor);
  hoverAt(strip, stripPoint(timeLine, 250, 30));
  QVERIFY(!strip->isBoundaryHover());
  QCOMPARE(strip->getBoundaryIndex(), -1);
  QCOMPARE(strip->cursor().shape(), Qt::ArrowCursor);
  // The inner end of the fade in (frame 15, x 150) is a handle in the band.
  hoverAt(strip, stripPoint(timeLine, 148, 5));
  QVERIFY(strip->isStartHandleHover());
  QCOMPARE(strip->cursor().shape(), Qt::SizeHorCursor);
}

void TestPanelStrip::doubleClickPlays_data()
{
  QTest::addColumn<bool>("select");
  QTest::addColumn<bool>("ctrl");
  QTest::addColumn<int>("panels");
  QTest::addColumn<int>("scenes");
  QTest::newRow("panel") << true << false << 1 << 0;
  QTest::newRow("scene with Ctrl") << true << true << 0 << 1;
  QTest::newRow("nothing selected") << false << false << 0 << 0;
}

void TestPanelStrip::doubleClickPlays()
{
  QFETCH(bool, select);
  QFETCH(bool, ctrl);
  QFETCH(int, panels);
  QFETCH(int, scenes);
  TimeLineFixture fixture({10, 20, 30});
  TimeLine *timeLine = fixture.timeLine.get();
  PanelStrip *strip = timeLine->getPanelStrip();
  QSignalSpy panelSpy(timeLine, &TimeLine::playSinglePanel);
  QSignalSpy sceneSpy(timeLine, &TimeLine::playSingleScene);
  if (select)
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, stripPoint(timeLine, 450, 30));
  QTest::mouseDClick(strip, Qt::LeftButton, ctrl ? Qt::ControlModifier : Qt::NoModifier,
                     stripPoint(timeLine, select ? 450 : 900, 30));
  QCOMPARE(panelSpy.count(), panels);
  QCOMPARE(sceneSpy.count(), scenes);
  if (panels + scenes > 0)
    QCOMPARE((panels ? panelSpy : sceneSpy).at(0).at(0).toInt(), 2);
}

void TestPanelStrip::playingIgnoresClicksAndHighlight()
{
  TimeLineFixture fixture({10, 20, 30});
  TimeLine *timeLine = fixture.timeLine.get();
  PanelStrip *strip = timeLine->getPanelStrip();
  QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, stripPoint(timeLine, 50, 30));
  QCOMPARE(pixelAt(strip->grab().toImage(), 20, 40), QColor(Qt::white));
  timeLine->setPlaying(true);
  QSignalSpy panelSpy(timeLine, &TimeLine::playSinglePanel);
  QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, stripPoint(timeLine, 450, 30));
  QTest::mouseDClick(strip, Qt::LeftButton, Qt::NoModifier, stripPoint(timeLine, 450, 30));
  QCOMPARE(strip->getSelectedPanel(), 0);
  QCOMPARE(panelSpy.count(), 0);
  QCOMPARE(TApp::instance()->getPanelHandle()->getPanel(), fixture.panel(0));
  QCOMPARE(pixelAt(strip->grab().toImage(), 20, 40), QColor(222, 226, 174));
}

void TestPanelStrip::paintsPanelsNumbersThumbnailsAndBands()
{
  TimeLineFixture fixture({10, 20, 30});
  fixture.fillPanel(0, QColor(40, 90, 200));
  fixture.fillPanel(1, QColor(200, 60, 40));
  fixture.fillPanel(2, QColor(30, 160, 70));
  fixture.addDissolve(0, 4, 4);
  Transition *fade = fixture.addFadeIn(2, 6);
  fade->setColor(QColor(20, 20, 20));
  TimeLine *timeLine = fixture.timeLine.get();
  timeLine->setCurrentFrame(42);
  PanelStrip *strip = timeLine->getPanelStrip();
  // Painting asks for the thumbnails one after the other; each arrives from the pool and repaints the strip.
  for (int panel = 0; panel < 3; ++panel) {
    strip->grab();
    QTRY_VERIFY(!timeLine->panelThumbnail(panel).isNull());
  }
  const QImage picture = timeLine->grab().toImage();
  const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("timeline.png"));
  QVERIFY(picture.save(path));
  qInfo("timeline picture: %s", qPrintable(path));

  const QImage row = strip->grab().toImage();
  // Thumbnails centred in their panels (70 x 48 in a 100 px wide panel: x 15 .. 84).
  QCOMPARE(pixelAt(row, 50, 25), QColor(40, 90, 200));
  QCOMPARE(pixelAt(row, 200, 25), QColor(200, 60, 40));
  QCOMPARE(pixelAt(row, 450, 25), QColor(30, 160, 70));
  // Panel colour beside a thumbnail, the separator at each panel start, the bottom line.
  QCOMPARE(pixelAt(row, 5, 30), QColor(222, 226, 174));
  QCOMPARE(pixelAt(row, 100, 30), QColor(Qt::black));
  QCOMPARE(pixelAt(row, 300, 30), QColor(Qt::black));
  QCOMPARE(pixelAt(row, 700, 49), QColor(60, 60, 60));
  // The dissolve band spans frames 6 .. 14 across the first boundary, outlined in black.
  QCOMPARE(pixelAt(row, 62, 9), QColor(210, 218, 80));
  QCOMPARE(pixelAt(row, 138, 2), QColor(210, 218, 80));
  QCOMPARE(pixelAt(row, 60, 5), QColor(Qt::black));
  // The fade in of panel 2: its colour under the rising ramp, the ramp's colour at its bottom right.
  QCOMPARE(pixelAt(row, 305, 2), QColor(20, 20, 20));
  QCOMPARE(pixelAt(row, 355, 9), QColor(210, 218, 80));
  // The current frame's marker.
  QCOMPARE(pixelAt(row, 420, 30), QColor(Qt::white));
  QCOMPARE(pixelAt(row, 421, 30), QColor(60, 60, 60));
  // A number is drawn in the number colour near the panel's bottom left.
  bool numberFound = false;
  for (int x = 0; x < 30 && !numberFound; ++x)
    for (int y = 36; y < 47 && !numberFound; ++y)
      numberFound = pixelAt(row, x, y).red() < 180;
  QVERIFY(numberFound);

  // A selected transition is outlined in white.
  timeLine->getTransitionSelection()->setTransition(fade);
  QCOMPARE(pixelAt(strip->grab().toImage(), 300, 5), QColor(Qt::white));
}

void TestPanelStrip::narrowPanelHasNoThumbnailNorNumber()
{
  TimeLineFixture fixture({8, 1, 30});
  fixture.fillPanel(0, QColor(40, 90, 200));
  TimeLine *timeLine = fixture.timeLine.get();
  PanelStrip *strip = timeLine->getPanelStrip();
  strip->grab();
  // 80 px is not wider than 80: no thumbnail is asked for.
  QVERIFY(!timeLine->isThumbnailPending(0));
  QCOMPARE(pixelAt(strip->grab().toImage(), 40, 25), QColor(222, 226, 174));
  // Zoomed out the one-frame panel is under 4 px wide, too narrow for its number: only the panel colour.
  timeLine->setZoomFactor(-8, 0);
  const QImage row = strip->grab().toImage();
  for (int y = 13; y < 48; ++y)
    QCOMPARE(pixelAt(row, 31, y), QColor(222, 226, 174));
}

QTEST_MAIN(TestPanelStrip)
#include "tst_panelstrip.moc"
