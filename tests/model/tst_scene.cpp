/*
 * Checks how a scene keeps its ordered panels and exposure-sheet pages: numbers counted from 1,
 * back pointers, reference counts, lookup by frame, and indices outside the lists. The tests share
 * no state. Those that need panels declare a TestStoryBoard before the scene, so that it outlives
 * the scene, then mostly fill the scene through addPanels and read the numbering back through
 * numbers.
 */
#include "modelcheck.h"
#include "panel.h"
#include "scene.h"
#include "storyboard.h"
#include "xsheetpage.h"

#include <QSignalSpy>
#include <QTest>

#include <numeric>

using ModelCheck::TestStoryBoard;

namespace
{
QList<int> numbers(const Halvern::Scene &scene)
{
  QList<int> result;
  for (const Halvern::Panel *panel : scene.getPanels())
    result << panel->getNumber();
  return result;
}

void addPanels(Halvern::Scene &scene, const QList<int> &durations)
{
  // A panel constructed with a scene adds itself to it and the scene then holds the reference, so
  // the pointer need not be kept.
  for (int frames : durations)
    (new Halvern::Panel(&scene, false))->setDuration(frames);
}
}

class TestScene : public QObject
{
  Q_OBJECT

private slots:
  void sceneWithContentHasOnePanel();
  void insertRenumbersAndAnnouncesChanges();
  void removeClearsSceneAndRenumbers();
  void firstAndLastPanel();
  void panelAtFrame_data();
  void panelAtFrame();
  void pagesKeepNumbersUntilSynchronised();
  void outOfRangeIndices();
  void panelsOutlivingTheSceneForgetIt();
};

void TestScene::sceneWithContentHasOnePanel()
{
  TestStoryBoard fixture;
  TSmartPointerT<Halvern::Scene> scene(new Halvern::Scene(false));
  // Built with false, a scene starts with one panel; built with true, as in the tests below, it
  // starts empty.
  QCOMPARE(scene->getPanelCount(), 1);
  QCOMPARE(scene->getPanel(0)->getNumber(), 1);
  QCOMPARE(scene->getPanel(0)->getScene(), scene.getPointer());
  QCOMPARE(scene->getPanel(0)->getRefCount(), 1);
  QVERIFY(scene->getPanel(0)->getSketch());
}

void TestScene::insertRenumbersAndAnnouncesChanges()
{
  TestStoryBoard fixture;
  Halvern::Scene scene(true);
  addPanels(scene, {1, 1});
  QCOMPARE(numbers(scene), QList<int>({1, 2}));
  Halvern::Panel *first = scene.getPanel(0);
  Halvern::Panel *second = scene.getPanel(1);
  QSignalSpy firstSpy(first, &Halvern::Panel::propertiesChanged);
  QSignalSpy secondSpy(second, &Halvern::Panel::propertiesChanged);

  auto *inserted = new Halvern::Panel(nullptr, false);
  scene.insertPanel(inserted, 0);
  QCOMPARE(scene.getPanels(), QList<Halvern::Panel *>({inserted, first, second}));
  QCOMPARE(numbers(scene), QList<int>({1, 2, 3}));
  QCOMPARE(inserted->getScene(), &scene);
  QCOMPARE(inserted->getRefCount(), 1);
  // Both older panels move up one place, 1 to 2 and 2 to 3, and each announces it once.
  QCOMPARE(firstSpy.count(), 1);
  QCOMPARE(secondSpy.count(), 1);

  // Index 3 equals the count, so this appends; no older panel changes its number and the spy on
  // the first stays at 1.
  scene.insertPanel(new Halvern::Panel(nullptr, false), 3);
  QCOMPARE(numbers(scene), QList<int>({1, 2, 3, 4}));
  QCOMPARE(firstSpy.count(), 1);
}

void TestScene::removeClearsSceneAndRenumbers()
{
  TestStoryBoard fixture;
  Halvern::Scene scene(true);
  addPanels(scene, {1, 1, 1});
  // This extra reference keeps the panel alive after the scene lets go of it, so its state can
  // still be read.
  TSmartPointerT<Halvern::Panel> removed(scene.getPanel(0));

  scene.removePanel(3);
  QCOMPARE(scene.getPanelCount(), 3);
  scene.removePanel(0);
  QCOMPARE(scene.getPanelCount(), 2);
  QCOMPARE(numbers(scene), QList<int>({1, 2}));
  QVERIFY(!removed->getScene());
  QCOMPARE(removed->getRefCount(), 1);
  QCOMPARE(scene.getPanelIndex(removed.getPointer()), -1);
}

void TestScene::firstAndLastPanel()
{
  TestStoryBoard fixture;
  Halvern::Scene scene(true);
  Halvern::Panel outsider(nullptr, false);
  // In an empty scene the outsider's index of -1 equals the count minus one, and it passes as
  // last; with two panels the last index is 1 and it no longer does.
  QVERIFY(scene.isLastPanel(&outsider));
  QVERIFY(!scene.isFirstPanel(&outsider));
  addPanels(scene, {1, 1});
  QVERIFY(scene.isFirstPanel(scene.getPanel(0)));
  QVERIFY(!scene.isLastPanel(scene.getPanel(0)));
  QVERIFY(scene.isLastPanel(scene.getPanel(1)));
  QVERIFY(!scene.isLastPanel(&outsider));
}

void TestScene::panelAtFrame_data()
{
  QTest::addColumn<QList<int>>("durations");
  QTest::addColumn<int>("frame");
  QTest::addColumn<int>("panel");
  QTest::addColumn<int>("startFrame");

  QTest::newRow("frame 3 in the first") << QList<int>{4, 6} << 3 << 0 << 0;
  QTest::newRow("frame 4 starts the second") << QList<int>{4, 6} << 4 << 1 << 4;
  QTest::newRow("frame 9 ends the second") << QList<int>{4, 6} << 9 << 1 << 4;
  // Nothing is found past the end, yet the start still comes back as 4, the first frame of the
  // last panel.
  QTest::newRow("frame 10 past the end") << QList<int>{4, 6} << 10 << -1 << 4;
  QTest::newRow("negative frame") << QList<int>{4, 6} << -2 << 0 << 0;
  QTest::newRow("no panels leaves start untouched") << QList<int>{} << 0 << -1 << 77;
}

void TestScene::panelAtFrame()
{
  QFETCH(QList<int>, durations);
  QFETCH(int, frame);
  QFETCH(int, panel);
  QFETCH(int, startFrame);

  TestStoryBoard fixture;
  Halvern::Scene scene(true);
  addPanels(scene, durations);
  QCOMPARE(scene.getDuration(), std::accumulate(durations.begin(), durations.end(), 0));
  int start = 77;
  Halvern::Panel *found = scene.getPanelAtFrame(frame, start);
  QCOMPARE(found ? scene.getPanelIndex(found) : -1, panel);
  QCOMPARE(start, startFrame);
}

void TestScene::pagesKeepNumbersUntilSynchronised()
{
  Halvern::Scene scene(true);
  auto *first = new XSheetPage(nullptr);
  auto *second = new XSheetPage(nullptr);
  scene.addXSheetPage(first);
  scene.addXSheetPage(second);
  QCOMPARE(first->getPageNumber(), 1);
  QCOMPARE(second->getPageNumber(), 2);
  QCOMPARE(second->getScene(), &scene);

  TSmartPointerT<XSheetPage> removed(first);
  scene.removeXSheetPage(0);
  QCOMPARE(scene.getXSheetPageCount(), 1);
  // Removal leaves the other page's number alone: the second page is now at index 0 but still says
  // 2.
  QCOMPARE(second->getPageNumber(), 2);
  QVERIFY(!removed->getScene());

  auto *inserted = new XSheetPage(nullptr);
  scene.insertXSheetPage(0, inserted);
  QCOMPARE(inserted->getPageNumber(), 1);
  QCOMPARE(scene.getXSheetPage(0), inserted);
}

void TestScene::outOfRangeIndices()
{
  Halvern::Scene scene(true);
  QVERIFY(!scene.getPanel(0));
  QVERIFY(!scene.getPanel(-1));
  QVERIFY(!scene.getXSheetPage(0));
  scene.removePanel(0);
  scene.removeXSheetPage(-1);
  // The page lives on the stack, so the scene must not take a reference; index 1 is refused
  // because an empty list has only position 0.
  XSheetPage page(nullptr);
  scene.insertXSheetPage(1, &page);
  QCOMPARE(page.getRefCount(), 0);
  QCOMPARE(scene.getXSheetPageCount(), 0);
  QCOMPARE(scene.getDuration(), 0);
}

void TestScene::panelsOutlivingTheSceneForgetIt()
{
  TestStoryBoard fixture;
  auto *scene = new Halvern::Scene(true);
  // This is the scene's only counted reference, so the release below destroys it while the panel
  // and the page are still held here.
  scene->addRef();
  addPanels(*scene, {2, 3});
  TSmartPointerT<Halvern::Panel> kept(scene->getPanel(1));
  TSmartPointerT<XSheetPage> page(new XSheetPage(scene));
  scene->addXSheetPage(page.getPointer());
  scene->release();
  QVERIFY(!kept->getScene());
  QCOMPARE(kept->getRefCount(), 1);
  QVERIFY(!page->getScene());
  QCOMPARE(kept->getPositionInScene(), OnlyPanel);
}

QTEST_GUILESS_MAIN(TestScene)
#include "tst_scene.moc"
