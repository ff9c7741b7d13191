/*
 * Checks what a change to one panel does to the things tied to it: camera and layer offsets,
 * transitions, and links to neighbouring panels. A test builds a small storyboard, attaches the
 * links or dissolves it needs, then hands one command to the round trip together with the state it
 * should leave. Panels, sketches and transitions are remembered by pointer, so the checks after
 * undo can ask for the same objects, not equal copies. The round trip ends with the edit applied,
 * and one more undo shows the start again. Locations are pairs of a scene index and a panel index
 * within that scene.
 */
#include "camera.h"
#include "cameracommands.h"
#include "commandfixture.h"
#include "layer.h"
#include "panelcommands.h"
#include "sketch.h"
#include "transition.h"
#include "undoroundtrip.h"

#include <QTest>

// Durations, creating, inserting, moving and deleting panels, each checked by the undo round trip.
class TestPanelStructure : public QObject
{
  Q_OBJECT

private slots:
  void durationFitsTimings_data();
  void durationFitsTimings();
  void unchangedDurationPushesNothing();
  void zeroDurationGivesOneFrame();
  void createPanelAfterAnother();
  void insertPanelCutsEndLink_data();
  void insertPanelCutsEndLink();
  void insertPanelUndoWithEmptySelection();
  void movePanel_data();
  void movePanel();
  void moveDropsDissolveOfFormerNeighbours();
  void deletePanelDropsSharedDissolves();
  void deletePanelCutsCameraLinks();
  void dissolveAcrossScenesIsValid();
};

// A panel of 10 frames set to a new duration. Its camera, its animated layer and its two transitions are
// given as: camera offsets, layer offsets, start transition (fade in or a dissolve part, 0 none), end part.
void TestPanelStructure::durationFitsTimings_data()
{
  QTest::addColumn<int>("frames");
  QTest::addColumn<int>("cameraOffsets");
  QTest::addColumn<int>("fadeIn");
  QTest::addColumn<int>("dissolveOut");
  QTest::addColumn<bool>("cameraCleared");
  QTest::addColumn<int>("fadeInAfter");   // -1 deleted
  QTest::addColumn<int>("dissolveAfter"); // -1 deleted
  // 4 + 4 = 8 offset frames don't fit in 7, so they are cleared together with the easing instead
  // of being shortened.
  QTest::newRow("10 to 7, camera 4+4 cleared") << 7 << 4 << 0 << 0 << true << 0 << 0;
  // The limit is inclusive: 8 offset frames fill a panel of 8 exactly and stay.
  QTest::newRow("10 to 8, camera 4+4 kept") << 8 << 4 << 0 << 0 << false << 0 << 0;
  // The dissolve is served first: it keeps its 4 frames and the fade gets the 6 - 4 = 2 left over.
  QTest::newRow("fade 5 and dissolve 4, to 6: fade shrinks") << 6 << 0 << 5 << 4 << false << 2 << 4;
  // With a fade present and the dissolve's 4 frames too long for 3, neither is shortened and both
  // are removed.
  QTest::newRow("fade 5 and dissolve 4, to 3: both go") << 3 << 0 << 5 << 4 << false << -1 << -1;
  // Without a fade, the same dissolve is cut to the length of the panel instead of being removed.
  QTest::newRow("dissolve 4 alone, to 3: dissolve shrinks") << 3 << 0 << 0 << 4 << false << 0 << 3;
  // 0 counts as 1 frame, too short for the 2 + 2 offset frames and for the two transitions.
  QTest::newRow("to 0: one frame, all go") << 0 << 2 << 3 << 3 << true << -1 << -1;
}

void TestPanelStructure::durationFitsTimings()
{
  QFETCH(int, frames);
  QFETCH(int, cameraOffsets);
  QFETCH(int, fadeIn);
  QFETCH(int, dissolveOut);
  QFETCH(bool, cameraCleared);
  QFETCH(int, fadeInAfter);
  QFETCH(int, dissolveAfter);
  CommandFixture f;
  StoryBoard &board = f.install({{10, 10}});
  Halvern::Panel *panel = f.panel(0);
  Sketch *sketch = panel->getSketch();
  Camera *camera = sketch->getCamera();
  camera->StartOffset = camera->EndOffset = cameraOffsets;
  camera->EaseIn = cameraOffsets ? 1 : 0;
  camera->EaseOut = cameraOffsets ? 2 : 0;
  // An animated layer whose offsets fit 7 frames but not fewer.
  auto *layer = new Layer(false);
  sketch->addLayer(layer);
  layer->setPlacement(Placement(5, 5, 0, 0, 1, 1, 0.2), EndMatrix);
  layer->StartOffset = 3;
  layer->EndOffset = 3;
  Transition *fade = nullptr;
  if (fadeIn) {
    fade = new FadeInTransition(panel, Qt::black);
    fade->setDuration(fadeIn);
    panel->setStartTransition(fade);
  }
  Transition *dissolve = nullptr;
  if (dissolveOut) {
    // The third argument is the start part, read back with getStartDuration below. It has to fit
    // in the panel being shortened.
    dissolve = CommandFixture::dissolve(panel, f.panel(1), dissolveOut, 2);
  }
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Set Panel Time"), [&] { setPanelDuration(panel, frames); },
      [&] {
        QCOMPARE(panel->getDuration(), std::max(frames, 1));
        // A camera without offsets and easing reads as cleared from the start, hence the second
        // half of the expected value.
        QCOMPARE(camera->StartOffset == 0 && camera->EndOffset == 0 && camera->EaseIn == 0 && camera->EaseOut == 0,
                 cameraCleared || cameraOffsets == 0);
        // 3 + 3 offset frames stay in a panel of 6 or more and are cleared below that, so the rows
        // to 3 and to 0 clear them.
        QCOMPARE(layer->StartOffset == 0, std::max(frames, 1) < 6);
        if (fade) {
          // The pointer is compared in either case, but the duration is read only when the
          // transition should still be attached.
          QCOMPARE(panel->getStartTransition() == fade, fadeInAfter >= 0);
          if (fadeInAfter >= 0)
            QCOMPARE(fade->getDuration(), fadeInAfter);
        }
        if (dissolve) {
          // A dissolve is one object, held by the first panel as its end transition and by the
          // next as its start transition. Both have to keep it or lose it together.
          QCOMPARE(panel->getEndTransition() == dissolve, dissolveAfter >= 0);
          QCOMPARE(f.panel(1)->getStartTransition() == dissolve, dissolveAfter >= 0);
          if (dissolveAfter >= 0)
            QCOMPARE(dissolve->getStartDuration(), dissolveAfter);
        }
      });
  f.stack.undo();
  QCOMPARE(panel->getDuration(), 10);
  QCOMPARE(camera->StartOffset, cameraOffsets);
  QCOMPARE(camera->EaseOut, cameraOffsets ? 2 : 0);
}

void TestPanelStructure::unchangedDurationPushesNothing()
{
  CommandFixture f;
  StoryBoard &board = f.install({{12}});
  VERIFY_NO_CHANGE(f.stack, board, [&] {
    // Setting the present length, or passing no panel, must leave the stack untouched, so a caller
    // needn't compare first.
    setPanelDuration(f.panel(0), 12);
    setPanelDuration(nullptr, 3);
  });
}

void TestPanelStructure::zeroDurationGivesOneFrame()
{
  CommandFixture f;
  StoryBoard &board = f.install({{12, 4}});
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Set Panel Time"), [&] { setPanelDuration(f.panel(0), 0); },
      [&] {
        QCOMPARE(f.panel(0)->getDuration(), 1);
        // 1 + 4 = 5: the total follows the length applied, not the 0 asked for.
        QCOMPARE(board.getFrameCount(), 5);
      });
}

void TestPanelStructure::createPanelAfterAnother()
{
  CommandFixture f;
  StoryBoard &board = f.install({{4, 4}, {4}});
  f.tagPanels();
  Halvern::Panel *created = nullptr;
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Create Panel"),
      [&] {
        created = createPanel(&board, {0, 1});
      },
      [&] {
        QCOMPARE(f.panel(1), created);
        QCOMPARE(created->getDuration(), 5);
        QVERIFY(created->getSketch());
        QCOMPARE(created->getCaptionCount(), board.getCaptionTitleCount());
        // The new panel carries no tag, so it shows as nothing between the two spaces after 0.
        QCOMPARE(f.shape(), QStringLiteral("0  1|2"));
      });
}

// A panel linked by its camera's end key to the panel after it in the storyboard, and a panel added between the
// two, in one scene or at a scene's border: the link must not join the panels across the new one.
void TestPanelStructure::insertPanelCutsEndLink_data()
{
  QTest::addColumn<int>("linked");
  QTest::addColumn<int>("scene");
  QTest::addColumn<int>("index");
  QTest::newRow("between two panels of a scene") << 0 << 0 << 1;
  // This row and the next both put the panel at global index 2, once as the tail of scene 0 and
  // once as the head of scene 1. The link crosses the border between the scenes.
  QTest::newRow("after the last panel of a scene") << 1 << 0 << 2;
  QTest::newRow("before the first panel of the next scene") << 1 << 1 << 0;
}

void TestPanelStructure::insertPanelCutsEndLink()
{
  QFETCH(int, linked);
  QFETCH(int, scene);
  QFETCH(int, index);
  CommandFixture f;
  StoryBoard &board = f.install({{4, 4}, {4}});
  Sketch *first = f.panel(linked)->getSketch();
  Sketch *second = f.panel(linked + 1)->getSketch();
  // The 1 ties the end key to the start key of the next panel, which sets a flag on both cameras.
  // Cutting one side alone would leave the other linked to a panel that is no longer its
  // neighbour.
  linkCamera(&board, first, first->getCamera(), 1);
  QVERIFY(first->getCamera()->endCameraLinked);
  QVERIFY(second->getCamera()->startCameraLinked);
  auto *panel = new Halvern::Panel(nullptr, true);
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Add Panel"),
      [&] {
        insertPanel(*TApp::instance()->getPanelSelection(), {scene, index}, panel);
      },
      [&] {
        QCOMPARE(f.panel(linked + 1), panel);
        QVERIFY(!first->getCamera()->endCameraLinked);
        QVERIFY(!second->getCamera()->startCameraLinked);
        QVERIFY(!panel->getSketch()->getCamera()->startCameraLinked);
        QVERIFY(!panel->getSketch()->getCamera()->endCameraLinked);
        QCOMPARE(TApp::instance()->getPanelHandle()->getPanel(), panel);
        QCOMPARE(TApp::instance()->getPanelSelection()->getIndices(), IndexSelection::IndexSet({linked + 1}));
      });
  // Cutting the link belongs to the step of the insert, so one undo brings back both flags.
  f.stack.undo();
  QVERIFY(first->getCamera()->endCameraLinked);
  QVERIFY(second->getCamera()->startCameraLinked);
}

void TestPanelStructure::insertPanelUndoWithEmptySelection()
{
  CommandFixture f;
  f.install({{4}});
  TApp::instance()->getPanelHandle()->setPanel(f.panel(0));
  insertPanel(*TApp::instance()->getPanelSelection(), {0, 1}, new Halvern::Panel(nullptr, true));
  f.stack.undo();
  // Panel 0 was current before the insert, yet undo leaves no current panel, in line with the
  // empty selection. Code that reads the handle after an undo has to expect null.
  QCOMPARE(TApp::instance()->getPanelHandle()->getPanel(), nullptr);
  QVERIFY(TApp::instance()->getPanelSelection()->isEmpty());
}

void TestPanelStructure::movePanel_data()
{
  QTest::addColumn<QList<int>>("location"); // from scene, from panel, to scene, to panel
  QTest::addColumn<QString>("shapeAfter");
  // The target index counts the scene with the moved panel still in it. 3 means in front of panel
  // 3, which is place 2 once 1 is taken out.
  QTest::newRow("1 to 3 in one scene") << QList<int>{0, 1, 0, 3} << "0 2 1 3|4";
  QTest::newRow("3 to 0 in one scene") << QList<int>{0, 3, 0, 0} << "3 0 1 2|4";
  // 4 is the panel count with the moved one still in, so it means behind the last.
  QTest::newRow("to the end of the scene") << QList<int>{0, 0, 0, 4} << "1 2 3 0|4";
  QTest::newRow("into the next scene") << QList<int>{0, 2, 1, 1} << "0 1 3|4 2";
  // The emptied scene stays, as the trailing bar shows.
  QTest::newRow("last panel of a scene leaves it empty") << QList<int>{1, 0, 0, 0} << "4 0 1 2 3|";
}

void TestPanelStructure::movePanel()
{
  QFETCH(QList<int>, location);
  QFETCH(QString, shapeAfter);
  CommandFixture f;
  StoryBoard &board = f.install({{2, 3, 4, 5}, {6}});
  f.tagPanels();
  // The slot of the same name hides the free function, hence the leading :: in the call.
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Move Panel"),
      [&] {
        ::movePanel(&board, {location[0], location[1]}, {location[2], location[3]}, true);
      },
      [&] { QCOMPARE(f.shape(), shapeAfter); });
}

void TestPanelStructure::moveDropsDissolveOfFormerNeighbours()
{
  CommandFixture f;
  StoryBoard &board = f.install({{4, 4, 4, 4, 4}});
  Halvern::Panel *three = f.panel(3);
  Halvern::Panel *four = f.panel(4);
  DissolveTransition *dissolve = CommandFixture::dissolve(three, four, 2, 2);
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Move Panel"),
      [&] {
        ::movePanel(&board, {0, 4}, {0, 0}, true);
      },
      [&] {
        QCOMPARE(f.panel(0), four);
        // A dissolve needs its two panels next to each other. With one of them moved to the front
        // they are apart, so both ends are dropped.
        QCOMPARE(three->getEndTransition(), nullptr);
        QCOMPARE(four->getStartTransition(), nullptr);
      });
  f.stack.undo();
  QCOMPARE(three->getEndTransition(), dissolve);
  QCOMPARE(four->getStartTransition(), dissolve);
}

void TestPanelStructure::deletePanelDropsSharedDissolves()
{
  CommandFixture f;
  StoryBoard &board = f.install({{6, 6, 6}});
  // Joins 0 with 1 and 1 with 2, so the middle panel has a part in two dissolves and its removal
  // has to clear one on each side.
  for (int i = 0; i < 2; ++i)
    CommandFixture::dissolve(f.panel(i), f.panel(i + 1), 2, 2);
  Halvern::Panel *first = f.panel(0);
  Halvern::Panel *last = f.panel(2);
  Halvern::Panel *middle = f.panel(1);
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Delete Panel"),
      [&] {
        deletePanel(&board, {0, 1});
      },
      [&] {
        QCOMPARE(board.getPanelCount(), 2);
        QCOMPARE(first->getEndTransition(), nullptr);
        QCOMPARE(last->getStartTransition(), nullptr);
      });
  f.stack.undo();
  QCOMPARE(f.panel(1), middle);
  // Both panels have to hold one shared dissolve again, not a copy each.
  QCOMPARE(first->getEndTransition(), middle->getStartTransition());
}

void TestPanelStructure::deletePanelCutsCameraLinks()
{
  CommandFixture f;
  StoryBoard &board = f.install({{4, 4, 4}});
  Sketch *a = f.panel(0)->getSketch();
  Sketch *b = f.panel(1)->getSketch();
  Sketch *c = f.panel(2)->getSketch();
  // 0 links the start key to the panel before, 1 the end key to the panel after, so a flag is set
  // on both outer cameras.
  linkCamera(&board, b, b->getCamera(), 0);
  linkCamera(&board, b, b->getCamera(), 1);
  QVERIFY(a->getCamera()->endCameraLinked && c->getCamera()->startCameraLinked);
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Delete Panel"),
      [&] {
        deletePanel(&board, {0, 1});
      },
      [&] {
        // If the flags stayed, the outer panels, now side by side, would look linked to each other
        // although their keys never were.
        QVERIFY(!a->getCamera()->endCameraLinked);
        QVERIFY(!c->getCamera()->startCameraLinked);
      });
}

void TestPanelStructure::dissolveAcrossScenesIsValid()
{
  CommandFixture f;
  StoryBoard &board = f.install({{4, 4}, {4}});
  DissolveTransition *dissolve = CommandFixture::dissolve(f.panel(1), f.panel(2), 2, 2);
  // An edit elsewhere keeps it.
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Create Panel"),
      [&] {
        // The new panel at the front shifts the others by one, so the second panel of the dissolve
        // moves from index 2 to 3, where the check looks.
        createPanel(&board, {0, 0});
      },
      [&] { QCOMPARE(f.panel(3)->getStartTransition(), dissolve); });
}

QTEST_MAIN(TestPanelStructure)
#include "tst_panelstructure.moc"
