/*
 * Fixes the texts of time codes and panel numbers, first with tables of rows for the TimeCode
 * functions, which get everything as arguments, then through StoryBoardHandle, which takes
 * positions and frame rate from the storyboard and the format from the preferences. The handle
 * tests share one TApp, so both end by setting the storyboard to null, and the last one starts by
 * requiring that.
 */
#include "panel.h"
#include "scene.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "timecodeformat.h"

#include <QTest>

class TestTimeCode : public QObject
{
  Q_OBJECT

private slots:
  void timeCodeText_data();
  void timeCodeText();
  void placeholder_data();
  void placeholder();
  void panelNumber_data();
  void panelNumber();
  void handleUsesStoryBoardAndPreferences();
  void handleWithoutStoryBoardOrScene();
};

// At 24 frames per second 100 frames are 4 seconds and 4 frames, so "04:04"; format 3 shows the
// bare count. A negative count, an unknown format or a frame rate of 0 or less gives an empty
// text.
void TestTimeCode::timeCodeText_data()
{
  QTest::addColumn<int>("frames");
  QTest::addColumn<int>("fps");
  QTest::addColumn<int>("format");
  QTest::addColumn<QString>("text");

  QTest::newRow("100 frames, format 0") << 100 << 24 << 0 << "0:00:04:04";
  QTest::newRow("100 frames, format 1") << 100 << 24 << 1 << "00:04:04";
  QTest::newRow("100 frames, format 2") << 100 << 24 << 2 << "04:04";
  QTest::newRow("100 frames, format 3") << 100 << 24 << 3 << "FF: 100";
  QTest::newRow("0 frames, format 2") << 0 << 24 << 2 << "00:00";
  QTest::newRow("0 frames, format 0") << 0 << 24 << 0 << "0:00:00:00";
  QTest::newRow("23 frames") << 23 << 24 << 2 << "00:23";
  QTest::newRow("24 frames") << 24 << 24 << 2 << "01:00";
  QTest::newRow("1440 frames, format 1") << 1440 << 24 << 1 << "01:00:00";
  QTest::newRow("1440 frames, format 3") << 1440 << 24 << 3 << "FF: 1440";
  // 864000 frames are ten hours. The single hour digit then reads 1, not 0, so it is no plain
  // remainder by ten.
  QTest::newRow("ten hours wrap the hour digit") << 10 * 3600 * 24 << 24 << 0 << "1:00:00:00";
  // 119 frames are still less than a second here, and the frame field grows to three digits rather
  // than being cut.
  QTest::newRow("three-digit frames at 120 fps") << 119 << 120 << 2 << "00:119";
  QTest::newRow("negative count") << -1 << 24 << 2 << "";
  QTest::newRow("unknown format") << 100 << 24 << 4 << "";
  QTest::newRow("frame rate 0 divides nothing") << 100 << 0 << 2 << "";
  QTest::newRow("negative frame rate") << 100 << -5 << 0 << "";
}

void TestTimeCode::timeCodeText()
{
  QFETCH(int, frames);
  QFETCH(int, fps);
  QFETCH(int, format);
  QFETCH(QString, text);
  QCOMPARE(TimeCode::toText(frames, fps, format), text);
}

// Formats 0 and 2 give the same text as a count of 0 frames; an unknown format gives an empty one.
void TestTimeCode::placeholder_data()
{
  QTest::addColumn<int>("format");
  QTest::addColumn<QString>("text");
  QTest::newRow("0") << 0 << "0:00:00:00";
  QTest::newRow("1") << 1 << "00:00:00";
  QTest::newRow("2") << 2 << "00:00";
  QTest::newRow("3") << 3 << "FF: 000";
  QTest::newRow("unknown") << 7 << "";
}

void TestTimeCode::placeholder()
{
  QFETCH(int, format);
  QFETCH(QString, text);
  QCOMPARE(TimeCode::placeholder(format), text);
}

// Panels count from 1. A scene's only panel shows just the scene number in modes 1 and 2, and
// "4.2" is the one text without spaces around it. An unknown mode falls back to the scene number,
// where an unknown time code format gives nothing.
void TestTimeCode::panelNumber_data()
{
  QTest::addColumn<int>("panel");
  QTest::addColumn<int>("count");
  QTest::addColumn<int>("mode");
  QTest::addColumn<QString>("text");

  QTest::newRow("mode 0") << 2 << 3 << 0 << " 4 ";
  QTest::newRow("mode 1, second of three") << 2 << 3 << 1 << "4.2";
  QTest::newRow("mode 1, only panel") << 1 << 1 << 1 << " 4 ";
  QTest::newRow("mode 2, second of three") << 2 << 3 << 2 << " 4.2/3 ";
  QTest::newRow("mode 2, only panel") << 1 << 1 << 2 << " 4 ";
  QTest::newRow("mode 3, first") << 1 << 3 << 3 << " 4 ";
  QTest::newRow("mode 3, second") << 2 << 3 << 3 << " CONT ";
  QTest::newRow("mode 3, third") << 3 << 3 << 3 << " CONT ";
  QTest::newRow("unknown mode") << 2 << 3 << 9 << " 4 ";
}

void TestTimeCode::panelNumber()
{
  QFETCH(int, panel);
  QFETCH(int, count);
  QFETCH(int, mode);
  QFETCH(QString, text);
  QCOMPARE(TimeCode::panelNumber(4, panel, count, mode), text);
}

// Scene and panel positions come from the storyboard, the format and mode from the preferences.
void TestTimeCode::handleUsesStoryBoardAndPreferences()
{
  TApp *app = TApp::instance();
  StoryBoardHandle *handle = app->getStoryBoardHandle();
  auto *storyBoard = new StoryBoard;
  handle->setStoryBoard(storyBoard);
  storyBoard->setFps(24);
  for (int s = 0; s < 4; ++s) {
    // With true the scene starts without panels, so the three added below make up the count in
    // "4.2/3".
    auto *scene = new Halvern::Scene(true);
    storyBoard->addScene(scene);
    for (int p = 0; p < 3; ++p)
      new Halvern::Panel(scene, false); // appends itself to the scene
  }
  // Rebuilt after the last panel is added, so that the index covers them all.
  storyBoard->rebuildPanelIndex();
  // Indexes count from 0 and the shown numbers from 1: scene 3, panel 1 reads as 4.2.
  Halvern::Panel *panel = storyBoard->getScene(3)->getPanel(1);
  panel->setDuration(100);

  app->setSceneNumbering(SceneDotPanelOfCount);
  QCOMPARE(handle->getPanelNumberString(panel), QStringLiteral(" 4.2/3 "));
  app->setSceneNumbering(SceneNumberThenContinued);
  QCOMPARE(handle->getPanelNumberString(storyBoard->getScene(3)->getPanel(0)), QStringLiteral(" 4 "));
  QCOMPARE(handle->getPanelNumberString(panel), QStringLiteral(" CONT "));

  app->setTimeCodeFormat(TimeCodeMinutesSecondsFrames);
  QCOMPARE(handle->getPanelTimeCode(panel), QStringLiteral("00:04:04"));
  QCOMPARE(handle->getTimeCodePlaceholder(), QStringLiteral("00:00:00"));
  // The format passed in wins over the preference, which is still minutes, seconds and frames
  // here.
  QCOMPARE(handle->frameToTimeCode(100, TimeCodeHoursMinutesSecondsFrames), QStringLiteral("0:00:04:04"));

  // The preferences outlive this test, so format and numbering are set again before it ends.
  app->setTimeCodeFormat(TimeCodeSecondsFrames);
  app->setSceneNumbering(SceneNumberOnly);
  handle->setStoryBoard(nullptr);
}

void TestTimeCode::handleWithoutStoryBoardOrScene()
{
  StoryBoardHandle *handle = TApp::instance()->getStoryBoardHandle();
  QVERIFY(!handle->getStoryBoard());
  // The frame rate comes from the storyboard; without one the text is empty.
  QCOMPARE(handle->frameToTimeCode(100, 0), QString());
  QCOMPARE(handle->getPanelTimeCode(nullptr), QString());

  handle->setStoryBoard(new StoryBoard);
  // A panel in no scene has no position, so both texts stay empty although a storyboard is set.
  // The smart pointer holds it, as no scene does.
  const TSmartPointerT<Halvern::Panel> loose(new Halvern::Panel(nullptr, false));
  QCOMPARE(handle->getPanelNumberString(loose.getPointer()), QString());
  QCOMPARE(handle->getPanelTimeCode(loose.getPointer()), QString());
  QCOMPARE(handle->getPanelNumberString(nullptr), QString());
  handle->setStoryBoard(nullptr);
}

QTEST_MAIN(TestTimeCode)
#include "tst_timecode.moc"
