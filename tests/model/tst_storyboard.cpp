/*
 * Checks the storyboard model without a view: how frames, panels, scenes, caption columns and
 * xsheet pages map onto each other. The tests build a fixture from nested lists, where {{5, 3},
 * {4}} stands for two scenes with panels of 5 and 3 frames and one of 4. They then edit the board
 * and compare what its lookups return with numbers worked out by hand. Edits made directly on
 * scene lists are followed by rebuildPanelIndex, and by renumberScenes where numbers matter,
 * before lookups are read. ModelCheck::checkConsistency returns a list of complaints, so an empty
 * list means the board agrees with itself.
 */
#include "dialogue.h"
#include "modelcheck.h"
#include "panel.h"
#include "scene.h"
#include "storyboard.h"
#include "xsheetpage.h"

#include <QTest>

using ModelCheck::TestStoryBoard;
using IntLists = QList<QList<int>>;

namespace
{
// Gives -1 for a null panel, so a table row can write "no panel here" as a plain number.
int indexOf(const Halvern::Panel *panel)
{
  return panel ? panel->getGlobalIndex() : -1;
}

// End frames are exclusive and count through the whole board: durations 5, 3 and 4 give 5, 8 and
// 12.
QList<int> endFrames(const StoryBoard &storyBoard)
{
  QList<int> ends;
  for (int i = 0; i < storyBoard.getPanelCount(); ++i)
    ends << storyBoard.getPanelEndFrame(i);
  return ends;
}

// Each caption's text is the title of the column it was made under, so moves can be followed.
void labelCaptions(StoryBoard &storyBoard)
{
  for (Halvern::Panel *panel : storyBoard.getPanels())
    for (int c = 0; c < panel->getCaptionCount(); ++c)
      panel->setCaptionText(c, panel->getCaption(c)->title);
}
}

// Qt Test runs a slot once for each row of the slot with the same name and the _data ending; such
// a _data slot is not a test itself.
class TestStoryBoardModel : public QObject
{
  Q_OBJECT

private slots:
  void newStoryBoardIsEmpty();
  void settingsKeepTheirRules();
  void frameMap_data();
  void frameMap();
  void durationsBelowOneBecomeOne_data();
  void durationsBelowOneBecomeOne();
  void durationChangeMovesLaterEndFrames();
  void frameInPanelAndFrameCounts();
  void sceneNumberingAfterInsertsAndRemovals();
  void captionColumns_data();
  void captionColumns();
  void captionEditsGoThroughInstalledHandlers();
  void xsheetPageArithmetic_data();
  void xsheetPageArithmetic();
  void syncXSheetPages();
  void consistencyCheckFindsStaleIndex();
};

void TestStoryBoardModel::newStoryBoardIsEmpty()
{
  TestStoryBoard fixture;
  const StoryBoard &sb = fixture.storyBoard;
  QCOMPARE(sb.getSceneCount(), 0);
  QCOMPARE(sb.getPanelCount(), 0);
  QCOMPARE(sb.getFrameCount(), 0);
  QCOMPARE(sb.getCaptionTitles(), QStringList({"Dialogue", "Special FX", "Notes"}));
  QCOMPARE(sb.getDialogueCount(), 3);
  for (int i = 0; i < 3; ++i)
    QVERIFY(sb.getDialogue(i)->isEmpty());
  // An index outside the columns gives null rather than the nearest dialogue.
  QVERIFY(!sb.getDialogue(3));
  QVERIFY(!sb.getDialogue(-1));
  QCOMPARE(sb.getFieldAR(), 4.0 / 3.0);
  QCOMPARE(sb.getShrink(), 1);
  QCOMPARE(sb.getCanvasSize(), QSize(640, 480));
  QCOMPARE(sb.getFps(), 12);
  // With no panels even frame -1 finds nothing, whereas on a filled board a negative frame finds
  // the first panel.
  for (int frame : {-1, 0, 1, 100})
    QVERIFY(!sb.getPanelAtFrame(frame));
  QVERIFY(!sb.getPanel(0));
  QCOMPARE(sb.getPanelEndFrame(0), 0);
  QCOMPARE(sb.getMaxAnimatedLayerCount(), 0);
  QVERIFY(ModelCheck::checkConsistency(sb).isEmpty());
}

void TestStoryBoardModel::settingsKeepTheirRules()
{
  TestStoryBoard fixture;
  StoryBoard &sb = fixture.storyBoard;
  sb.setCanvasSize(QSize(1920, 1080));
  QCOMPARE(sb.getCanvasAspectRatio(), 1920.0 / 1080.0);
  // A height of 0 is stored as given but yields no ratio, so the last usable one, 1920 / 1080,
  // stays in force.
  sb.setCanvasSize(QSize(640, 0));
  QCOMPARE(sb.getCanvasSize(), QSize(640, 0));
  QCOMPARE(sb.getCanvasAspectRatio(), 1920.0 / 1080.0);

  // Values outside the range are ignored, not clamped: clamping would turn -0.1 into the lower
  // bound and lose the 0.5 set first.
  sb.setDefaultCameraSize(0.5);
  sb.setDefaultCameraSize(1.5);
  sb.setDefaultCameraSize(-0.1);
  QCOMPARE(sb.getDefaultCameraSize(), 0.5);

  // Unlike the camera size, a frame rate below 1 is raised to 1, replacing the earlier value.
  sb.setFps(0);
  QCOMPARE(sb.getFps(), 1);
  sb.setFps(-25);
  QCOMPARE(sb.getFps(), 1);
  sb.setFps(25);
  QCOMPARE(sb.getFps(), 25);

  // A new board takes its starting rate from the context, so the context must be changed before
  // the board is made. The lower bound of 1 holds there too.
  fixture.context.fps = 0;
  StoryBoard fromBadPreference;
  QCOMPARE(fromBadPreference.getFps(), 1);
}

void TestStoryBoardModel::frameMap_data()
{
  QTest::addColumn<IntLists>("scenes");
  QTest::addColumn<int>("frame");
  QTest::addColumn<int>("panel");
  QTest::addColumn<int>("frameInPanel");

  // Panels of 5, 3 and 4 frames cover frames 0-4, 5-7 and 8-11. Splitting them over two scenes
  // must not change any answer, because frames count through the board and not per scene.
  const IntLists oneScene = {{5, 3, 4}};
  const IntLists twoScenes = {{5, 3}, {4}};
  for (const auto &layout : {std::make_pair("one scene", oneScene), std::make_pair("two scenes", twoScenes)}) {
    const QByteArray name(layout.first);
    // Frames before the start belong to the first panel, and the offset in the panel stays
    // negative instead of becoming 0.
    QTest::newRow(name + ", frame -3") << layout.second << -3 << 0 << -3;
    QTest::newRow(name + ", frame 0") << layout.second << 0 << 0 << 0;
    QTest::newRow(name + ", frame 4, last of panel 0") << layout.second << 4 << 0 << 4;
    QTest::newRow(name + ", frame 5, first of panel 1") << layout.second << 5 << 1 << 0;
    QTest::newRow(name + ", frame 7, last of panel 1") << layout.second << 7 << 1 << 2;
    QTest::newRow(name + ", frame 8, first of panel 2") << layout.second << 8 << 2 << 0;
    QTest::newRow(name + ", frame 9") << layout.second << 9 << 2 << 1;
    QTest::newRow(name + ", frame 11, last frame") << layout.second << 11 << 2 << 3;
    // Frame 12 equals the total length and is already outside. Where the panel is -1, the last
    // column is only a filler that the test does not compare.
    QTest::newRow(name + ", frame 12, past the end") << layout.second << 12 << -1 << 0;
    QTest::newRow(name + ", frame 1000") << layout.second << 1000 << -1 << 0;
  }
  QTest::newRow("no scenes") << IntLists() << 0 << -1 << 0;
  QTest::newRow("empty scene") << IntLists({{}}) << 0 << -1 << 0;
  QTest::newRow("one one-frame panel, frame 0") << IntLists({{1}}) << 0 << 0 << 0;
  QTest::newRow("one one-frame panel, frame 1") << IntLists({{1}}) << 1 << -1 << 0;
  // A scene without panels takes up no frames and no panel index, so the panel after it is number
  // 1 and starts at frame 5.
  QTest::newRow("empty scene between, frame 5") << IntLists({{5}, {}, {2}}) << 5 << 1 << 0;
}

void TestStoryBoardModel::frameMap()
{
  QFETCH(IntLists, scenes);
  QFETCH(int, frame);
  QFETCH(int, panel);
  QFETCH(int, frameInPanel);

  TestStoryBoard fixture(scenes);
  const StoryBoard &sb = fixture.storyBoard;
  QVERIFY2(ModelCheck::checkConsistency(sb).isEmpty(), qPrintable(ModelCheck::checkConsistency(sb).join('\n')));
  Halvern::Panel *found = sb.getPanelAtFrame(frame);
  QCOMPARE(indexOf(found), panel);
  // The offset is compared only for a found panel; the answer for a null panel is checked in
  // frameInPanelAndFrameCounts.
  if (found) {
    QCOMPARE(sb.getPanel(panel), found);
    QCOMPARE(sb.getFrameInPanel(found, frame), frameInPanel);
  }
}

void TestStoryBoardModel::durationsBelowOneBecomeOne_data()
{
  QTest::addColumn<QList<int>>("durations");
  QTest::addColumn<QList<int>>("expectedEnds");
  QTest::newRow("zero") << QList<int>{0} << QList<int>{1};
  QTest::newRow("negative") << QList<int>{-4} << QList<int>{1};
  // The 0 counts as one frame, so the ends are 2, 2 + 1 = 3 and 3 + 3 = 6.
  QTest::newRow("zero between") << QList<int>{2, 0, 3} << QList<int>{2, 3, 6};
  QTest::newRow("negative and zero") << QList<int>{-1, 0, -7} << QList<int>{1, 2, 3};
}

void TestStoryBoardModel::durationsBelowOneBecomeOne()
{
  QFETCH(QList<int>, durations);
  QFETCH(QList<int>, expectedEnds);
  TestStoryBoard fixture({durations});
  const StoryBoard &sb = fixture.storyBoard;
  QCOMPARE(endFrames(sb), expectedEnds);
  QVERIFY(ModelCheck::checkConsistency(sb).isEmpty());
  // The frame before an exclusive end is the panel's last one: ends 2, 3 and 6 make frames 1, 2
  // and 5 belong to panels 0, 1 and 2.
  for (int i = 0; i < expectedEnds.size(); ++i)
    QCOMPARE(indexOf(sb.getPanelAtFrame(expectedEnds.at(i) - 1)), i);
}

void TestStoryBoardModel::durationChangeMovesLaterEndFrames()
{
  TestStoryBoard fixture({{5, 3}, {4}});
  StoryBoard &sb = fixture.storyBoard;
  // No rebuildPanelIndex follows: a duration change has to bring the end frames up to date by
  // itself. Three frames fewer in panel 0 turn 5, 8, 12 into 2, 5, 9.
  sb.getPanel(0)->setDuration(2);
  QCOMPARE(endFrames(sb), QList<int>({2, 5, 9}));
  QCOMPARE(sb.getFrameCount(), 9);
  QCOMPARE(indexOf(sb.getPanelAtFrame(2)), 1);
  QCOMPARE(sb.getSceneStartFrame(sb.getScene(1)), 5);
  QVERIFY(ModelCheck::checkConsistency(sb).isEmpty());
}

void TestStoryBoardModel::frameInPanelAndFrameCounts()
{
  TestStoryBoard fixture({{5, 3}, {4}});
  const StoryBoard &sb = fixture.storyBoard;
  QCOMPARE(sb.getFrameInPanel(nullptr, 9), 0);
  // Panel 2 starts at frame 8, so frame 9 is its second frame, offset 1.
  QCOMPARE(sb.getFrameInPanel(sb.getPanel(2), 9), 1);
  // The second index is exclusive: panels 1 and 2 give 3 + 4 = 7. An empty or reversed range
  // counts 0 frames.
  QCOMPARE(sb.getFrameCountOfPanels(1, 3), 7);
  QCOMPARE(sb.getFrameCountOfPanels(0, 3), 12);
  QCOMPARE(sb.getFrameCountOfPanels(2, 2), 0);
  QCOMPARE(sb.getFrameCountOfPanels(3, 1), 0);
  // Range ends outside the board are cut to it: -2 becomes 0, leaving panel 0 with 5 frames, and
  // 99 becomes 3.
  QCOMPARE(sb.getFrameCountOfPanels(-2, 1), 5);
  QCOMPARE(sb.getFrameCountOfPanels(1, 99), 7);
  QCOMPARE(sb.getPanelEndFrame(sb.getPanel(1)), 8);
  // A single index is not cut to the board like a range; outside it the end frame is 0.
  QCOMPARE(sb.getPanelEndFrame(-1), 0);
  QCOMPARE(sb.getPanelEndFrame(3), 0);
  QVERIFY(!sb.getPanel(-1));
  QVERIFY(!sb.getPanel(3));
  QCOMPARE(sb.getSceneStartFrame(sb.getScene(1)), 8);
  QCOMPARE(sb.getSceneStartFrame(nullptr), 0);
}

void TestStoryBoardModel::sceneNumberingAfterInsertsAndRemovals()
{
  TestStoryBoard fixture({{5, 3}, {4}});
  StoryBoard &sb = fixture.storyBoard;
  QCOMPARE(sb.getScene(0)->getNumber(), 1);
  QCOMPARE(sb.getScene(1)->getNumber(), 2);
  Halvern::Scene *second = sb.getScene(1);

  auto *inserted = new Halvern::Scene(true);
  // The panel attaches itself to the scene it is given, so its pointer need not be kept.
  new Halvern::Panel(inserted, false);
  sb.insertScene(0, inserted);
  Halvern::Scene outOfRange(true);
  // With three scenes, position 5 is refused. The reference count of 0 shows that the board took
  // no hold on this scene, which lives on the stack and must not be owned by the board.
  sb.insertScene(5, &outOfRange);
  QCOMPARE(outOfRange.getRefCount(), 0);
  // The panel index and the scene numbers are two separate results of the scene list; both are
  // brought up to date before they are read.
  sb.rebuildPanelIndex();
  sb.renumberScenes();
  QCOMPARE(sb.getSceneCount(), 3);
  QCOMPARE(sb.getSceneIndex(inserted), 0);
  QCOMPARE(sb.getSceneIndex(second), 2);
  QCOMPARE(second->getNumber(), 3);
  QCOMPARE(sb.getPanel(0)->getScene(), inserted);
  QVERIFY(ModelCheck::checkConsistency(sb).isEmpty());

  // This reference keeps the scene alive once the board lets go of it, so it can still be examined
  // below. The count of 1 after the removal is this one, given back at the end.
  second->addRef();
  sb.removeScene(2);
  sb.removeScene(2); // out of range now: nothing
  sb.rebuildPanelIndex();
  sb.renumberScenes();
  QCOMPARE(sb.getSceneCount(), 2);
  QCOMPARE(sb.getSceneIndex(second), -1);
  QCOMPARE(second->getRefCount(), 1);
  QCOMPARE(sb.getPanelCount(), 3);
  // The inserted scene's panel counts 5 frames, followed by the 5 and 3 of the first original
  // scene; the scene with 4 frames is gone.
  QCOMPARE(sb.getFrameCount(), 5 + 5 + 3);
  QVERIFY(ModelCheck::checkConsistency(sb).isEmpty());
  second->release();
}

void TestStoryBoardModel::captionColumns_data()
{
  // For "move", a and b are the source and target columns; the other operations use a alone as the
  // column, and "clear" uses neither. Columns an operation does not use hold 0 or a null string.
  QTest::addColumn<QString>("operation");
  QTest::addColumn<int>("a");
  QTest::addColumn<int>("b");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QStringList>("titles");
  QTest::addColumn<QStringList>("texts");

  const QStringList initial = {"Dialogue", "Special FX", "Notes"};
  // Index 3 equals the column count and appends. An empty title is replaced by "Text", while the
  // new captions of the panels stay empty.
  QTest::newRow("insert empty title at end")
      << "insert" << 3 << 0 << QString() << QStringList({"Dialogue", "Special FX", "Notes", "Text"})
      << QStringList({"Dialogue", "Special FX", "Notes", ""});
  QTest::newRow("insert at front") << "insert" << 0 << 0 << "Music"
                                   << QStringList({"Music", "Dialogue", "Special FX", "Notes"})
                                   << QStringList({"", "Dialogue", "Special FX", "Notes"});
  QTest::newRow("insert past end") << "insert" << 4 << 0 << "X" << initial << initial;
  QTest::newRow("insert at -1") << "insert" << -1 << 0 << "X" << initial << initial;
  QTest::newRow("rename middle") << "rename" << 1 << 0 << "FX" << QStringList({"Dialogue", "FX", "Notes"}) << initial;
  QTest::newRow("rename at count") << "rename" << 3 << 0 << "X" << initial << initial;
  QTest::newRow("remove middle") << "remove" << 1 << 0 << QString() << QStringList({"Dialogue", "Notes"})
                                 << QStringList({"Dialogue", "Notes"});
  QTest::newRow("remove at count") << "remove" << 3 << 0 << QString() << initial << initial;
  // The target is the column's place in the finished order: Dialogue moved to 2 ends up last,
  // behind the two columns that shift down.
  QTest::newRow("move first to last") << "move" << 0 << 2 << QString()
                                      << QStringList({"Special FX", "Notes", "Dialogue"})
                                      << QStringList({"Special FX", "Notes", "Dialogue"});
  QTest::newRow("move last to first") << "move" << 2 << 0 << QString()
                                      << QStringList({"Notes", "Dialogue", "Special FX"})
                                      << QStringList({"Notes", "Dialogue", "Special FX"});
  QTest::newRow("move onto itself") << "move" << 1 << 1 << QString() << initial << initial;
  // The count itself is no valid target for a move, although it is a valid place for an insert.
  QTest::newRow("move to count") << "move" << 0 << 3 << QString() << initial << initial;
  QTest::newRow("move from -1") << "move" << -1 << 0 << QString() << initial << initial;
  QTest::newRow("clear") << "clear" << 0 << 0 << QString() << QStringList() << QStringList();
}

void TestStoryBoardModel::captionColumns()
{
  QFETCH(QString, operation);
  QFETCH(int, a);
  QFETCH(int, b);
  QFETCH(QString, title);
  QFETCH(QStringList, titles);
  QFETCH(QStringList, texts);

  // Several panels in two scenes, so that an edit reaching only one panel or one scene would show.
  TestStoryBoard fixture({{2, 2}, {3}});
  StoryBoard &sb = fixture.storyBoard;
  // The texts are set before the edit; afterwards they tell which old column each caption came
  // from, and an inserted column shows up as an empty text.
  labelCaptions(sb);
  if (operation == "insert")
    sb.insertCaptionTitle(a, title);
  else if (operation == "rename")
    sb.renameCaption(a, title);
  else if (operation == "remove")
    sb.removeCaptionTitle(a);
  else if (operation == "move")
    sb.moveCaption(a, b);
  else if (operation == "clear")
    sb.clearCaptionTitles();

  QCOMPARE(sb.getCaptionTitles(), titles);
  QVERIFY2(ModelCheck::checkConsistency(sb).isEmpty(), qPrintable(ModelCheck::checkConsistency(sb).join('\n')));
  for (const Halvern::Panel *panel : sb.getPanels()) {
    QStringList panelTexts;
    for (int c = 0; c < panel->getCaptionCount(); ++c)
      panelTexts << panel->getCaption(c)->text;
    QCOMPARE(panelTexts, texts);
  }
  // A null string, not merely an empty one, marks a column that does not exist.
  QVERIFY(sb.getCaptionTitle(titles.size()).isNull());
  QVERIFY(sb.getCaptionTitle(-1).isNull());
}

void TestStoryBoardModel::captionEditsGoThroughInstalledHandlers()
{
  TestStoryBoard fixture(IntLists{{2}});
  StoryBoard &sb = fixture.storyBoard;
  // The handlers capture this list by reference, so they must be removed before it goes out of
  // scope.
  QList<QVariantList> calls;
  StoryBoard::setCaptionEditHandlers(
      [&calls](StoryBoard *target, int index, const QString &title) {
        calls << QVariantList{"rename", index, title};
        // The handler carries out the edit itself through setCaptionTitle; going through
        // renameCaption would lead back into the handler.
        target->setCaptionTitle(index, title);
      },
      [&calls](StoryBoard *target, int from, int to) {
        calls << QVariantList{"move", from, to};
        target->moveCaptionTitle(from, to);
      });
  sb.renameCaption(0, "Voice");
  sb.moveCaption(0, 2);
  // The handlers are static and so outlast this board. They are removed before the comparisons
  // because a failing QCOMPARE leaves the function at once and would keep them installed.
  StoryBoard::setCaptionEditHandlers(nullptr, nullptr);

  QCOMPARE(calls.size(), 2);
  QCOMPARE(calls.at(0), QVariantList({"rename", 0, "Voice"}));
  QCOMPARE(calls.at(1), QVariantList({"move", 0, 2}));
  // The renamed column moves from 0 to 2, so the result also shows that the edits were applied in
  // the order they were called.
  QCOMPARE(sb.getCaptionTitles(), QStringList({"Special FX", "Notes", "Voice"}));
  QVERIFY(ModelCheck::checkConsistency(sb).isEmpty());
}

void TestStoryBoardModel::xsheetPageArithmetic_data()
{
  QTest::addColumn<IntLists>("scenes");
  QTest::addColumn<int>("framesPerPage");
  QTest::addColumn<int>("pageCount");
  QTest::addColumn<QList<int>>("sceneOfPage");
  QTest::addColumn<QList<int>>("firstPageOfScene");

  // Each scene starts on a new page and its pages are rounded up: 100 frames take 1 page, 101 take
  // 2 and 0 take none. The empty scene's first page is 3, the number the next page would get.
  QTest::newRow("100, 101 and 0 frames") << IntLists({{100}, {60, 41}, {}}) << 100 << 3 << QList<int>({0, 1, 1})
                                         << QList<int>({0, 1, 3});
  QTest::newRow("one frame scenes") << IntLists({{1}, {1}}) << 100 << 2 << QList<int>({0, 1}) << QList<int>({0, 1});
  QTest::newRow("small pages") << IntLists({{7}, {3}}) << 3 << 4 << QList<int>({0, 0, 0, 1}) << QList<int>({0, 3});
  QTest::newRow("no scenes") << IntLists() << 100 << 0 << QList<int>() << QList<int>();
  // A page size of 0 gives no pages instead of a division by zero, and the scene's first page is
  // then 0.
  QTest::newRow("page size 0") << IntLists({{5}}) << 0 << 0 << QList<int>() << QList<int>({0});
}

void TestStoryBoardModel::xsheetPageArithmetic()
{
  QFETCH(IntLists, scenes);
  QFETCH(int, framesPerPage);
  QFETCH(int, pageCount);
  QFETCH(QList<int>, sceneOfPage);
  QFETCH(QList<int>, firstPageOfScene);

  TestStoryBoard fixture(scenes);
  StoryBoard &sb = fixture.storyBoard;
  QCOMPARE(sb.getXSheetPageCount(framesPerPage), pageCount);
  // Page indices here start at 0 and run through the whole board, scene after scene.
  for (int p = 0; p < sceneOfPage.size(); ++p)
    QCOMPARE(sb.getSceneIndex(sb.getSceneOfXSheetPage(p, framesPerPage)), sceneOfPage.at(p));
  QVERIFY(!sb.getSceneOfXSheetPage(pageCount, framesPerPage));
  QVERIFY(!sb.getSceneOfXSheetPage(-1, framesPerPage));
  for (int s = 0; s < firstPageOfScene.size(); ++s)
    QCOMPARE(sb.getFirstXSheetPageOfScene(sb.getScene(s), framesPerPage), firstPageOfScene.at(s));
  QCOMPARE(sb.getFirstXSheetPageOfScene(nullptr, framesPerPage), 0);

  // Before synchronising no scene holds pages, so every lookup is null.
  QVERIFY(!sb.getXSheetPage(0, framesPerPage));
  sb.syncXSheetPages(framesPerPage);
  for (int p = 0; p < pageCount; ++p) {
    XSheetPage *page = sb.getXSheetPage(p, framesPerPage);
    QVERIFY(page);
    QCOMPARE(sb.getSceneIndex(page->getScene()), sceneOfPage.at(p));
    // The page's own number starts again at 1 in each scene: in the first row, page 2 of the board
    // belongs to scene 1, whose first page is 1, so its number is 2 - 1 + 1 = 2.
    QCOMPARE(page->getPageNumber(), p - firstPageOfScene.at(sceneOfPage.at(p)) + 1);
  }
  QVERIFY(!sb.getXSheetPage(pageCount, framesPerPage));
  QVERIFY(!sb.getXSheetPage(-1, framesPerPage));
}

void TestStoryBoardModel::syncXSheetPages()
{
  TestStoryBoard fixture({{100}, {60, 41}, {}});
  StoryBoard &sb = fixture.storyBoard;
  // The result tells whether pages were added or removed, so a second call with nothing to do
  // returns false.
  QVERIFY(sb.syncXSheetPages(100));
  QVERIFY(!sb.syncXSheetPages(100));
  QCOMPARE(sb.getScene(1)->getXSheetPageCount(), 2);
  // Kept to check by pointer that later calls reuse this page object rather than make a new one.
  XSheetPage *kept = sb.getScene(1)->getXSheetPage(0);

  // Shortening the second scene to one page removes its last page and keeps the first.
  sb.getPanel(2)->setDuration(40);
  // 60 + 40 frames fill exactly one page of 100, so no second page is needed.
  QVERIFY(sb.syncXSheetPages(100));
  QCOMPARE(sb.getScene(1)->getXSheetPageCount(), 1);
  QCOMPARE(sb.getScene(1)->getXSheetPage(0), kept);
  QCOMPARE(sb.getScene(0)->getXSheetPageCount(), 1);

  // A scene whose pages were renumbered out of order but whose count is right is left alone.
  kept->setPageNumber(7);
  QVERIFY(!sb.syncXSheetPages(100));
  QCOMPARE(kept->getPageNumber(), 7);

  // A page size below 1 would count no pages at all; the drawn pages are kept.
  QVERIFY(!sb.syncXSheetPages(0));
  QCOMPARE(sb.getScene(1)->getXSheetPageCount(), 1);

  // Growing again renumbers the kept page and adds the missing one after it.
  sb.getPanel(2)->setDuration(300);
  // 60 + 300 = 360 frames need 4 pages, so three are added.
  QVERIFY(sb.syncXSheetPages(100));
  QCOMPARE(sb.getScene(1)->getXSheetPageCount(), 4);
  QCOMPARE(sb.getScene(1)->getXSheetPage(0), kept);
  for (int j = 0; j < 4; ++j) {
    // The 7 given to the kept page above becomes 1 again, because this time the page count was
    // wrong.
    QCOMPARE(sb.getScene(1)->getXSheetPage(j)->getPageNumber(), j + 1);
    QCOMPARE(sb.getScene(1)->getXSheetPage(j)->getScene(), sb.getScene(1));
  }
}

void TestStoryBoardModel::consistencyCheckFindsStaleIndex()
{
  TestStoryBoard fixture({{5, 3}});
  StoryBoard &sb = fixture.storyBoard;
  auto *panel = new Halvern::Panel(nullptr, false);
  // Inserting straight into the scene bypasses the board, whose panel index stays as it was until
  // rebuildPanelIndex.
  sb.getScene(0)->insertPanel(panel, 0);
  QVERIFY(!ModelCheck::checkConsistency(sb).isEmpty());
  sb.rebuildPanelIndex();
  QVERIFY(ModelCheck::checkConsistency(sb).isEmpty());
  // One panel now has fewer captions than the board has columns, a mismatch the check has to
  // report as well.
  panel->removeCaption(0);
  QVERIFY(!ModelCheck::checkConsistency(sb).isEmpty());
}

// Runs with a QCoreApplication and no GUI, so the tests here must not need a window. The moc file
// is included below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestStoryBoardModel)
#include "tst_storyboard.moc"
