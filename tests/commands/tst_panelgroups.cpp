/*
 * Runs the commands that regroup panels on small storyboards and compares the scene layout,
 * captions and durations they leave. A case installs scenes given as lists of panel durations,
 * hands one command to the round trip as the edit, and states the expected result in a second
 * lambda. Layouts are written as tags separated by spaces, with a bar between scenes, so an empty
 * scene shows as nothing beside a bar. The round trip ends with the edit applied, which is why
 * some tests call undo once more before they look at restored values.
 */
#include "commandfixture.h"
#include "layer.h"
#include "panelcommands.h"
#include "sketch.h"
#include "undoroundtrip.h"

#include <QTest>
#include <QTextDocument>

namespace
{
// Parses a caption as HTML and reads it back as plain characters, so the tests don't depend on the
// tags around the text. Paragraph breaks come back as newlines, which the merge test counts on.
QString plain(const QString &html)
{
  QTextDocument document;
  document.setHtml(html);
  return document.toPlainText();
}
}

// Splitting, merging, joining and separating panels, and deleting and moving selected panels, each one step
// checked by the undo round trip. Panels are tagged with their global index before the edit.
class TestPanelGroups : public QObject
{
  Q_OBJECT

private slots:
  void splitAtCaptionCursor_data();
  void splitAtCaptionCursor();
  void mergeJoinsCaptionsAndDurations();
  void mergeDeletesSceneLeftEmpty();
  void mergeIntoTargetOutsideTheSet();
  // Here and in the three other slots named after the command they test, the member hides the free
  // function, so the body has to call it with a leading ::.
  void splitScene_data();
  void splitScene();
  void joinPanels_data();
  void joinPanels();
  void separatePanels_data();
  void separatePanels();
  void deleteSelectedPanels_data();
  void deleteSelectedPanels();
  void moveSelectedIntoScene_data();
  void moveSelectedIntoScene();
  void moveSelectedToDropPoint_data();
  void moveSelectedToDropPoint();
  void emptySetsDoNothing();
};

void TestPanelGroups::splitAtCaptionCursor_data()
{
  QTest::addColumn<int>("position");
  QTest::addColumn<QString>("first");
  QTest::addColumn<QString>("second");
  // The position counts characters of the plain text, so 6 leaves the space in the first part.
  QTest::newRow("at 6 of 11") << 6 << "Hello "
                              << "world";
  QTest::newRow("at 0") << 0 << ""
                        << "Hello world";
}

void TestPanelGroups::splitAtCaptionCursor()
{
  QFETCH(int, position);
  QFETCH(QString, first);
  QFETCH(QString, second);
  CommandFixture f;
  StoryBoard &board = f.install({{8, 4}});
  Halvern::Panel *panel = f.panel(0);
  // Caption 1 is the one being cut. Caption 0 and the note show what happens to the fields beside
  // it: the new panel gets them whole.
  panel->setCaptionText(1, QStringLiteral("Hello world"));
  panel->setCaptionText(0, QStringLiteral("whole"));
  panel->setNote2(QStringLiteral("note"));
  Halvern::Panel *created = nullptr;
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Split Panel"), [&] { splitPanel(&board, panel, 1, position); },
      [&] {
        created = f.panel(1);
        QCOMPARE(created->getScene(), panel->getScene());
        // The 8 frames aren't shared out: the old panel keeps 8 and the new one gets 5.
        QCOMPARE(panel->getDuration(), 8);
        QCOMPARE(created->getDuration(), 5);
        QCOMPARE(plain(panel->getCaption(1)->text), first);
        QCOMPARE(plain(created->getCaption(1)->text), second);
        QCOMPARE(plain(created->getCaption(0)->text), QStringLiteral("whole"));
        QCOMPARE(created->getNote2(), QStringLiteral("note"));
        // With a shared sketch, drawing on one panel would change the other.
        QVERIFY(created->getSketch() != panel->getSketch());
        QCOMPARE(created->getSketch()->getLayerCount(), panel->getSketch()->getLayerCount());
      });
  f.stack.undo();
  QCOMPARE(board.getPanelCount(), 2);
  QCOMPARE(plain(panel->getCaption(1)->text), QStringLiteral("Hello world"));
}

void TestPanelGroups::mergeJoinsCaptionsAndDurations()
{
  CommandFixture f;
  StoryBoard &board = f.install({{5, 8, 12}, {3}});
  const QStringList names = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
  // Texts such as b1 name the panel and the caption, so a wrong order or a wrong caption shows.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < board.getCaptionTitleCount(); ++j)
      f.panel(i)->setCaptionText(j, names[i] + QString::number(j));
  Halvern::Panel *target = f.panel(0);
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Merge Panels"),
      [&] {
        mergePanels(&board, target, {0, 1, 2});
      },
      [&] {
        QCOMPARE(board.getPanelCount(), 2);
        QCOMPARE(f.panel(0), target);
        // 5 + 8 + 12 = 25. The panel of 3 frames isn't in the set and stays as the second panel.
        QCOMPARE(target->getDuration(), 25);
        // A newline follows each source text, the last one included. arg puts the same number in
        // all three places, so caption 1 reads a1, b1, c1.
        for (int j = 0; j < board.getCaptionTitleCount(); ++j)
          QCOMPARE(plain(target->getCaption(j)->text), QStringLiteral("a%1\nb%1\nc%1\n").arg(j));
      });
}

void TestPanelGroups::mergeDeletesSceneLeftEmpty()
{
  CommandFixture f;
  StoryBoard &board = f.install({{4, 4}, {6}, {2}});
  f.tagPanels();
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Merge Panels"),
      [&] {
        mergePanels(&board, f.panel(1), {1, 2});
      },
      [&] {
        // Panel 2 was alone in its scene, so that scene goes with it. The duration is 4 + 6 = 10.
        QCOMPARE(f.shape(), QStringLiteral("0 1|3"));
        QCOMPARE(f.panel(1)->getDuration(), 10);
      });
}

void TestPanelGroups::mergeIntoTargetOutsideTheSet()
{
  CommandFixture f;
  StoryBoard &board = f.install({{4, 4, 4}});
  for (int i = 0; i < 3; ++i)
    f.panel(i)->setCaptionText(0, QStringLiteral("own %1").arg(i));
  Halvern::Panel *target = f.panel(0);
  // The round trip compares every caption of every panel, the target's own text among them.
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Merge Panels"),
      [&] {
        mergePanels(&board, target, {1, 2});
      },
      [&] {
        QCOMPARE(board.getPanelCount(), 1);
        // The duration is the sum over the set, 4 + 4 = 8. The target's own 4 frames don't count,
        // as its index isn't in the set.
        QCOMPARE(target->getDuration(), 8);
      });
  f.stack.undo();
  QCOMPARE(plain(target->getCaption(0)->text), QStringLiteral("own 0"));
}

void TestPanelGroups::splitScene_data()
{
  QTest::addColumn<int>("at");
  QTest::addColumn<QString>("shapeAfter");
  // The number is the first panel of the new scene. 0 and 5 are accepted too, and the side left
  // without panels is kept as an empty scene.
  QTest::newRow("at 2") << 2 << "0 1|2 3 4";
  QTest::newRow("at 0 leaves the old scene empty") << 0 << "|0 1 2 3 4";
  QTest::newRow("at the end makes an empty scene") << 5 << "0 1 2 3 4|";
}

void TestPanelGroups::splitScene()
{
  QFETCH(int, at);
  QFETCH(QString, shapeAfter);
  CommandFixture f;
  StoryBoard &board = f.install({{1, 2, 3, 4, 5}});
  f.tagPanels();
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Split Scene"),
      [&] {
        ::splitScene(*TApp::instance()->getPanelSelection(), {0, at});
      },
      [&] { QCOMPARE(f.shape(), shapeAfter); });
}

void TestPanelGroups::joinPanels_data()
{
  QTest::addColumn<QList<int>>("scenes");
  QTest::addColumn<QList<int>>("selected");
  QTest::addColumn<QString>("shapeAfter");
  // Panels before the lowest selected one stay in front, the selected ones form one scene, and the
  // rest, here 3, 4 and 6, follow together.
  QTest::newRow("2 and 5 of seven") << QList<int>{7} << QList<int>{2, 5} << "0 1|2 5|3 4 6";
  QTest::newRow("whole scene needs no split") << QList<int>{3, 2} << QList<int>{0, 1, 2} << "0 1 2|3 4";
  QTest::newRow("single middle panel") << QList<int>{5} << QList<int>{2} << "0 1|2|3 4";
  QTest::newRow("across scenes") << QList<int>{2, 3} << QList<int>{1, 3} << "0|1 3|2 4";
}

void TestPanelGroups::joinPanels()
{
  QFETCH(QList<int>, scenes);
  QFETCH(QList<int>, selected);
  QFETCH(QString, shapeAfter);
  CommandFixture f;
  QList<QList<int>> durations;
  // The parentheses matter: QList<int>(7, 4) is seven panels of 4 frames, while braces would give
  // two panels of 7 and 4 frames.
  for (int count : scenes)
    durations << QList<int>(count, 4);
  StoryBoard &board = f.install(durations);
  f.tagPanels();
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Join Panels"),
      [&] { ::joinPanels(*TApp::instance()->getPanelSelection(), PanelIndexSet(selected.begin(), selected.end())); },
      [&] { QCOMPARE(f.shape(), shapeAfter); });
}

void TestPanelGroups::separatePanels_data()
{
  QTest::addColumn<QList<int>>("selected");
  QTest::addColumn<QString>("shapeAfter");
  // Each run of neighbouring indices becomes a scene, and so does each run left between or around
  // them: 1 2 stay together, 3 and 5 stand alone.
  QTest::newRow("1, 2 and 4 of six") << QList<int>{1, 2, 4} << "0|1 2|3|4|5";
  QTest::newRow("the first two") << QList<int>{0, 1} << "0 1|2 3 4 5";
}

void TestPanelGroups::separatePanels()
{
  QFETCH(QList<int>, selected);
  QFETCH(QString, shapeAfter);
  CommandFixture f;
  StoryBoard &board = f.install({QList<int>(6, 4)});
  f.tagPanels();
  const PanelIndexSet indices(selected.begin(), selected.end());
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Separate Panels"),
      [&] {
        ::separatePanels(*TApp::instance()->getPanelSelection(), indices);
        // Separating keeps the order of the panels, so the old indices still name the same ones.
        QCOMPARE(TApp::instance()->getPanelHandle()->getPanel(), f.panel(selected.first()));
        QCOMPARE(TApp::instance()->getPanelSelection()->getIndices(), indices);
      },
      [&] { QCOMPARE(f.shape(), shapeAfter); });
}

void TestPanelGroups::deleteSelectedPanels_data()
{
  QTest::addColumn<QList<int>>("selected");
  QTest::addColumn<QString>("shapeAfter");
  QTest::addColumn<int>("lowest");
  // Removing 5 empties its scene, which goes too. The value returned is the lowest removed index,
  // counted before the removal.
  QTest::newRow("2 and 5") << QList<int>{2, 5} << "0 1 3|4" << 2;
  QTest::newRow("only panel of a scene") << QList<int>{4} << "0 1 2 3|5" << 4;
}

void TestPanelGroups::deleteSelectedPanels()
{
  QFETCH(QList<int>, selected);
  QFETCH(QString, shapeAfter);
  QFETCH(int, lowest);
  CommandFixture f;
  StoryBoard &board = f.install({{4, 4, 4, 4}, {4}, {4}});
  f.tagPanels();
  // -2 is neither an index nor the -1 returned for an empty set, so a result left unassigned can't
  // pass.
  int result = -2;
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Delete Panel"),
      [&] { result = ::deleteSelectedPanels(&board, PanelIndexSet(selected.begin(), selected.end())); },
      [&] { QCOMPARE(f.shape(), shapeAfter); });
  QCOMPARE(result, lowest);
}

void TestPanelGroups::moveSelectedIntoScene_data()
{
  QTest::addColumn<QList<int>>("selected");
  QTest::addColumn<int>("scene");
  QTest::addColumn<int>("index");
  QTest::addColumn<QString>("shapeAfter");
  // The index counts the scene as it was before the move. 3 means in front of panel 3, which is
  // place 1 once 0 and 1 are taken out.
  QTest::newRow("0 and 1 of five to index 3") << QList<int>{0, 1} << 0 << 3 << "2 0 1 3 4|5|6 7";
  QTest::newRow("from two scenes to the head of a third") << QList<int>{4, 5} << 2 << 0 << "0 1 2 3|4 5 6 7";
}

void TestPanelGroups::moveSelectedIntoScene()
{
  QFETCH(QList<int>, selected);
  QFETCH(int, scene);
  QFETCH(int, index);
  QFETCH(QString, shapeAfter);
  CommandFixture f;
  StoryBoard &board = f.install({QList<int>(5, 4), {4}, {4, 4}});
  f.tagPanels();
  // Fetched while the table's number still holds: in the second row scene 1 is emptied and goes,
  // and the target ends as the second scene.
  Halvern::Scene *target = board.getScene(scene);
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Move Panel"),
      [&] { moveSelectedPanels(&board, PanelIndexSet(selected.begin(), selected.end()), target, index); },
      [&] { QCOMPARE(f.shape(), shapeAfter); });
}

void TestPanelGroups::moveSelectedToDropPoint_data()
{
  QTest::addColumn<QList<int>>("selected");
  QTest::addColumn<int>("globalIndex");
  QTest::addColumn<QString>("shapeAfter");
  // The drop makes new scenes, one for each scene the panels come from: 1 2 and then 6, set in
  // front of panel 4.
  QTest::newRow("1, 2 and 6 at the head of scene 1") << QList<int>{1, 2, 6} << 4 << "0 3|1 2|6|4 5|7";
  // Panel 5 isn't the first of its scene, so the scene is cut in front of it.
  QTest::newRow("at a panel inside its scene") << QList<int>{0} << 5 << "1 2 3|4|0|5|6 7";
  // 8 is the panel count, one past the last index, and means behind the last scene.
  QTest::newRow("past the end") << QList<int>{4, 5} << 8 << "0 1 2 3|6 7|4 5";
}

void TestPanelGroups::moveSelectedToDropPoint()
{
  QFETCH(QList<int>, selected);
  QFETCH(int, globalIndex);
  QFETCH(QString, shapeAfter);
  CommandFixture f;
  StoryBoard &board = f.install({{4, 4, 4, 4}, {4, 4}, {4, 4}});
  f.tagPanels();
  // No row selects panel 3, but its index can change, from 3 to 1 in the first row, so the panel
  // itself is remembered instead of its number.
  Halvern::Panel *current = f.panel(3);
  TApp::instance()->getPanelHandle()->setPanel(current);
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Move Panel"),
      [&] {
        moveSelectedPanelsTo(*TApp::instance()->getPanelSelection(), PanelIndexSet(selected.begin(), selected.end()),
                             globalIndex);
        // The panel current before the drop is current again.
        QCOMPARE(TApp::instance()->getPanelHandle()->getPanel(), current);
      },
      [&] { QCOMPARE(f.shape(), shapeAfter); });
}

void TestPanelGroups::emptySetsDoNothing()
{
  CommandFixture f;
  StoryBoard &board = f.install({{4, 4}});
  // An empty set must push no step, even when the target given with it is valid.
  VERIFY_NO_CHANGE(f.stack, board, [&] {
    QCOMPARE(::deleteSelectedPanels(&board, {}), -1);
    ::joinPanels(*TApp::instance()->getPanelSelection(), {});
    ::separatePanels(*TApp::instance()->getPanelSelection(), {});
    moveSelectedPanels(&board, {}, board.getScene(0), 0);
    moveSelectedPanelsTo(*TApp::instance()->getPanelSelection(), {}, 0);
    mergePanels(&board, f.panel(0), {});
  });
}

// The moc output is included below because the Q_OBJECT class is defined in a source file, not in
// a header.
QTEST_MAIN(TestPanelGroups)
#include "tst_panelgroups.moc"
