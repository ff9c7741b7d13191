/*
 * Exercises a panel's content, duration, captions, transitions, cloning and reference counts
 * against a small board. Each test creates its TestStoryBoard before the panels, because a new
 * panel takes its default duration from the fixture's context; declared first, the fixture is also
 * destroyed after panels held on the stack or by smart pointers. The nested list given to the
 * fixture holds scenes and, inside them, panel durations: {{4, 10, 4}} is one scene of three
 * panels.
 */
#include "camera.h"
#include "layer.h"
#include "modelcheck.h"
#include "panel.h"
#include "scene.h"
#include "sketch.h"
#include "storyboard.h"
#include "transition.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using ModelCheck::TestStoryBoard;

class TestPanel : public QObject
{
  Q_OBJECT

private slots:
  void panelWithContent();
  void durationBelowOneIsOne_data();
  void durationBelowOneIsOne();
  void sameDurationAnnouncesNothing();
  void transitionAtFrame_data();
  void transitionAtFrame();
  void positionInScene();
  void captionEdits();
  void cloneCopiesDrawingNotesAndCaptions();
  void sketchNoteLifetime();
  void transitionReferences();
  void lastReleaseOnWorkerDeletesOnGuiThread();
};

void TestPanel::panelWithContent()
{
  TestStoryBoard fixture;
  // Has to be set before the constructor runs, which reads it: getDuration gives 7 below without a
  // call to setDuration.
  fixture.context.defaultPanelDuration = 7;
  TSmartPointerT<Halvern::Panel> panel(new Halvern::Panel(nullptr, true));
  Sketch *sketch = panel->getSketch();
  QVERIFY(sketch);
  QCOMPARE(sketch->getLayerCount(), 1);
  QCOMPARE(sketch->getLayer(0)->getName(), QString("BG"));
  QVERIFY(sketch->getLayer(0)->isBackground);
  QCOMPARE(sketch->getObject(0), static_cast<VectorObject *>(sketch->getCamera()));
  QCOMPARE(sketch->getCamera()->getStartPos(), QPointF(320, 240));
  QCOMPARE(panel->getDuration(), 7);
  QCOMPARE(panel->getNumber(), 1);
  QCOMPARE(panel->getCaptionCount(), 3);
  const QStringList titles = {"Dialogue", "Special FX", "Notes"};
  for (int c = 0; c < 3; ++c) {
    QCOMPARE(panel->getCaption(c)->title, titles.at(c));
    QVERIFY(panel->getCaption(c)->text.isEmpty());
  }
  QVERIFY(!panel->hasSketchNote());
  QVERIFY(!panel->hasTransitions());
}

void TestPanel::durationBelowOneIsOne_data()
{
  QTest::addColumn<int>("preference");
  QTest::addColumn<int>("duration");
  QTest::addColumn<int>("expected");
  QTest::newRow("zero") << 5 << 0 << 1;
  QTest::newRow("negative") << 5 << -3 << 1;
  QTest::newRow("one") << 5 << 1 << 1;
  QTest::newRow("twelve") << 5 << 12 << 12;
  // Here the constructor itself has to raise the duration to 1, which the test checks before it
  // calls setDuration.
  QTest::newRow("zero preference") << 0 << 0 << 1;
}

void TestPanel::durationBelowOneIsOne()
{
  QFETCH(int, preference);
  QFETCH(int, duration);
  QFETCH(int, expected);
  TestStoryBoard fixture;
  fixture.context.defaultPanelDuration = preference;
  TSmartPointerT<Halvern::Panel> panel(new Halvern::Panel(nullptr, false));
  QVERIFY(panel->getDuration() >= 1);
  panel->setDuration(duration);
  QCOMPARE(panel->getDuration(), expected);
}

void TestPanel::sameDurationAnnouncesNothing()
{
  TestStoryBoard fixture({{5, 3}});
  Halvern::Panel *panel = fixture.storyBoard.getPanel(0);
  QSignalSpy spy(panel, &Halvern::Panel::propertiesChanged);
  panel->setDuration(5);
  QCOMPARE(spy.count(), 0);

  // Proves that an unchanged duration does not rebuild: the index stays stale after an unindexed insert.
  fixture.storyBoard.getScene(0)->insertPanel(new Halvern::Panel(nullptr, false), 0);
  // Drops any signals the insert caused, so that the counts below belong to setDuration alone.
  spy.clear();
  panel->setDuration(5);
  QCOMPARE(fixture.storyBoard.getPanelCount(), 2);
  // 0 is raised to 1, which differs from 5: one signal, and the rebuilt index now counts the
  // inserted panel.
  panel->setDuration(0);
  QCOMPARE(spy.count(), 1);
  QCOMPARE(fixture.storyBoard.getPanelCount(), 3);
  // -2 also becomes 1, the duration the panel already has, so nothing is announced. The comparison
  // uses the clamped value, not the one passed in.
  panel->setDuration(-2);
  QCOMPARE(spy.count(), 1);
}

void TestPanel::transitionAtFrame_data()
{
  QTest::addColumn<int>("startKind");       // -1 none, 0 fade in, 2 dissolve arriving
  QTest::addColumn<int>("endKind");         // -1 none, 1 fade out, 2 dissolve leaving
  QTest::addColumn<QList<int>>("expected"); // per frame -1..10: 0 start, 1 end, -1 none

  // The panel has frames 0 to 9. The fade in covers 0 to 3 and the fade out 7 to 9, leaving 4 to 6
  // free. Frame -1 still counts to the start and frame 10 to the end.
  QTest::newRow("fades") << 0 << 1 << QList<int>{0, 0, 0, 0, 0, -1, -1, -1, 1, 1, 1, 1};
  QTest::newRow("dissolve arriving") << 2 << -1 << QList<int>{0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1};
  QTest::newRow("dissolve leaving") << -1 << 2 << QList<int>{-1, -1, -1, -1, -1, -1, -1, -1, 1, 1, 1, 1};
  QTest::newRow("none") << -1 << -1 << QList<int>(12, -1);
}

void TestPanel::transitionAtFrame()
{
  QFETCH(int, startKind);
  QFETCH(int, endKind);
  QFETCH(QList<int>, expected);

  TestStoryBoard fixture({{4, 10, 4}});
  Halvern::Panel *previous = fixture.storyBoard.getPanel(0);
  Halvern::Panel *panel = fixture.storyBoard.getPanel(1);
  Halvern::Panel *next = fixture.storyBoard.getPanel(2);
  if (startKind == 0) {
    panel->setStartTransition(new FadeInTransition(panel, Qt::black));
  } else if (startKind == 2) {
    auto *dissolve = new DissolveTransition(previous, panel);
    dissolve->setStartDuration(1); // its part in the previous panel, which must not count here
    // One dissolve object serves both panels, as the end transition of the earlier and the start
    // transition of the later, so it is set on both before the consistency check.
    previous->setEndTransition(dissolve);
    panel->setStartTransition(dissolve);
  }
  if (endKind == 1) {
    panel->setEndTransition(new FadeOutTransition(panel, Qt::black));
  } else if (endKind == 2) {
    auto *dissolve = new DissolveTransition(panel, next);
    // The part in the next panel, kept at 1 so that a lookup using the wrong part shows: it would
    // find the dissolve from frame 9 on instead of from 7.
    dissolve->setEndDuration(1);
    panel->setEndTransition(dissolve);
    next->setStartTransition(dissolve);
  }
  QVERIFY(ModelCheck::checkConsistency(fixture.storyBoard).isEmpty());

  for (int frame = -1; frame <= 10; ++frame) {
    const Transition *found = panel->getTransitionAt(frame);
    const int side = !found ? -1 : (found == panel->getStartTransition() ? 0 : 1);
    // The expected list starts at frame -1, so frame 0 is at index 1 and frame 10 at index 11.
    QVERIFY2(side == expected.at(frame + 1), qPrintable(QString("frame %1").arg(frame)));
  }
}

// getPanel counts through the whole board: panel 0 is alone in the first scene, 1 to 3 make up the
// second. A panel in no scene answers like one alone in its scene.
void TestPanel::positionInScene()
{
  TestStoryBoard fixture({{1}, {1, 1, 1}});
  Halvern::Panel outsider(nullptr, false);
  QCOMPARE(outsider.getPositionInScene(), OnlyPanel);
  QCOMPARE(fixture.storyBoard.getPanel(0)->getPositionInScene(), OnlyPanel);
  QCOMPARE(fixture.storyBoard.getPanel(1)->getPositionInScene(), FirstPanel);
  QCOMPARE(fixture.storyBoard.getPanel(2)->getPositionInScene(), MiddlePanel);
  QCOMPARE(fixture.storyBoard.getPanel(3)->getPositionInScene(), LastPanel);
}

// An index outside the captions gives null on reading and is ignored by the edits; it is not
// clamped to the nearest caption.
void TestPanel::captionEdits()
{
  TestStoryBoard fixture;
  Halvern::Panel panel(nullptr, false);
  QCOMPARE(panel.getCaptionCount(), 3);
  QVERIFY(!panel.getCaption(-1));
  QVERIFY(!panel.getCaption(3));

  // An index equal to the count is allowed and appends. The empty title is replaced by a default
  // one.
  panel.insertCaption(3, QString());
  QCOMPARE(panel.getCaption(3)->title, QString("Text"));
  panel.insertCaption(5, "Out of range");
  QCOMPARE(panel.getCaptionCount(), 4);

  panel.setCaptionText(0, "first");
  panel.setCaptionText(4, "ignored");
  // The target is the index the caption has after the move, not a gap between captions: with four
  // captions 4 is refused, and 3 puts the caption last.
  panel.moveCaption(0, 4);
  QCOMPARE(panel.getCaption(0)->text, QString("first"));
  panel.moveCaption(0, 3);
  QCOMPARE(panel.getCaption(3)->text, QString("first"));
  QCOMPARE(panel.getCaption(3)->title, QString("Dialogue"));

  panel.removeCaption(4);
  QCOMPARE(panel.getCaptionCount(), 4);
  panel.clearCaptions();
  QCOMPARE(panel.getCaptionCount(), 0);
}

void TestPanel::cloneCopiesDrawingNotesAndCaptions()
{
  TestStoryBoard fixture;
  TSmartPointerT<Halvern::Panel> source(new Halvern::Panel(nullptr, true));
  source->setNote1("note one");
  source->setNote2("note two");
  source->setDuration(9);
  source->setCaptionText(1, "boom");
  source->createSketchNote();
  source->setStartTransition(new FadeInTransition(source.getPointer(), Qt::black));

  TSmartPointerT<Halvern::Panel> copy(source->clone());
  QCOMPARE(copy->getNote1(), QString("note one"));
  QCOMPARE(copy->getNote2(), QString("note two"));
  QCOMPARE(copy->getDuration(), 9);
  QCOMPARE(copy->getCaption(1)->text, QString("boom"));
  QCOMPARE(copy->getCaption(1)->title, QString("Special FX"));
  // The clone leaves out the sketch note and the transition, although the source has both here.
  QVERIFY(!copy->hasSketchNote());
  QVERIFY(!copy->hasTransitions());
  QVERIFY(!copy->getScene());
  QVERIFY(copy->getSketch());
  QVERIFY(copy->getSketch() != source->getSketch());
  QCOMPARE(copy->getSketch()->getPanel(), copy.getPointer());
  QCOMPARE(copy->getSketch()->getLayerCount(), source->getSketch()->getLayerCount());
  QVERIFY(copy->getSketch()->getCamera());
  QVERIFY(copy->getSketch()->getCamera() != source->getSketch()->getCamera());

  QList<Halvern::Panel *> list;
  // The list holds its own reference to the source, and clonePanelList returns copies with one
  // reference each. The loop at the end gives back both kinds; the source lives on through its
  // smart pointer.
  appendPanelWithRef(list, source.getPointer());
  const QList<Halvern::Panel *> copies = clonePanelList(list);
  QCOMPARE(copies.size(), 1);
  QCOMPARE(copies.first()->getRefCount(), 1);
  QCOMPARE(copies.first()->getNote1(), QString("note one"));
  for (Halvern::Panel *panel : list + copies)
    panel->release();
}

void TestPanel::sketchNoteLifetime()
{
  TestStoryBoard fixture;
  Halvern::Panel panel(nullptr, false);
  panel.createSketchNote();
  Sketch *note = panel.getSketchNote();
  QVERIFY(note);
  QCOMPARE(note->getLayerCount(), 1);
  QVERIFY(note->getLayer(0)->isBackground);
  QVERIFY(!note->getCamera());
  // A second call keeps the note already there, so pointers to it stay valid.
  panel.createSketchNote();
  QCOMPARE(panel.getSketchNote(), note);
  QCOMPARE(note->getRefCount(), 1);

  // Keeps the note alive once the panel lets go of it, so that its count can still be read and the
  // note be set again.
  note->addRef();
  panel.removeSketchNote();
  QVERIFY(!panel.hasSketchNote());
  QVERIFY(!panel.getSketchNote());
  QCOMPARE(note->getRefCount(), 1);
  // With no note left this must do nothing; another release would take away the reference held by
  // the test.
  panel.removeSketchNote();
  QCOMPARE(note->getRefCount(), 1);

  panel.setSketchNote(note);
  QVERIFY(panel.hasSketchNote());
  QCOMPARE(note->getRefCount(), 2);
  panel.setSketchNote(note);
  QCOMPARE(note->getRefCount(), 2);
  note->release();
}

void TestPanel::transitionReferences()
{
  TestStoryBoard fixture;
  Halvern::Panel panel(nullptr, false);
  TSmartPointerT<Transition> first(new FadeInTransition(&panel, Qt::black));
  TSmartPointerT<Transition> second(new FadeInTransition(&panel, Qt::white));
  panel.setStartTransition(first.getPointer());
  panel.setStartTransition(first.getPointer());
  // One reference for the smart pointer and one for the panel: setting the same transition twice
  // does not count twice.
  QCOMPARE(first->getRefCount(), 2);
  panel.setStartTransition(second.getPointer());
  QCOMPARE(first->getRefCount(), 1);
  QCOMPARE(second->getRefCount(), 2);
  panel.setStartTransition(nullptr);
  QCOMPARE(second->getRefCount(), 1);
  QVERIFY(!panel.hasTransitions());
}

void TestPanel::lastReleaseOnWorkerDeletesOnGuiThread()
{
  TestStoryBoard fixture;
  auto *panel = new Halvern::Panel(nullptr, true);
  // The panel's only reference. The worker gives it back, so the count reaches zero outside the
  // thread the panel was created in.
  panel->addRef();
  QPointer<Halvern::Panel> watch(panel);
  QThread *worker = QThread::create([panel] { panel->release(); });
  worker->start();
  QVERIFY(worker->wait(5000));
  delete worker;
  // A QPointer clears itself when its object is destroyed, so the release has only scheduled the
  // deletion.
  QVERIFY(watch);
  // No event loop runs here, so the pending deletion is carried out by hand, on the thread that
  // created the panel.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QVERIFY(!watch);
}

QTEST_GUILESS_MAIN(TestPanel)
#include "tst_panel.moc"
