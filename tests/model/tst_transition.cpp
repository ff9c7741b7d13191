/*
 * Checks transitions between panels from three sides: the values they start with, when they count
 * as valid, and how long they live. Validity is tested on story boards whose panels are numbered
 * across scenes, before and after a panel moves. A dissolve is shared by the end slot of one panel
 * and the start slot of the next, and the lifetime tests release those holders one by one. They
 * also check that a dissolve drops its pointer to a panel that dies before it.
 */
#include "modelcheck.h"
#include "panel.h"
#include "storyboard.h"
#include "transition.h"

#include <QTest>

using ModelCheck::TestStoryBoard;

namespace
{
// A dissolve that reports its destruction, to follow the shared lifetime.
class TracedDissolve : public DissolveTransition
{
public:
  // The flag belongs to the test and must outlive this object, since the destructor writes to it.
  TracedDissolve(Halvern::Panel *from, Halvern::Panel *to, bool *destroyed)
      : DissolveTransition(from, to), m_destroyed(destroyed)
  {
  }
  ~TracedDissolve() override { *m_destroyed = true; }

private:
  bool *m_destroyed;
};
}

class TestTransition : public QObject
{
  Q_OBJECT

private slots:
  void constructionValues();
  void validityBetweenNeighbours_data();
  void validityBetweenNeighbours();
  void dissolveBecomesInvalidWhenItsPanelMoves();
  void sharedDissolveLivesUntilBothPanelsReleaseIt();
  void dissolveOutlivingAPanelForgetsIt();
};

void TestTransition::constructionValues()
{
  FadeInTransition fadeIn(nullptr, Qt::white);
  QCOMPARE(fadeIn.getType(), int(FadeInType));
  QCOMPARE(fadeIn.getDuration(), 3);
  QCOMPARE(fadeIn.getColor(), QColor(Qt::white));
  // A fade in reports -1 for both the start and the end part, whereas dissolves and wipes report
  // 3.
  QCOMPARE(fadeIn.getStartDuration(), -1);
  QCOMPARE(fadeIn.getEndDuration(), -1);
  QVERIFY(fadeIn.isValid());

  FadeOutTransition fadeOut(nullptr, Qt::black);
  QCOMPARE(fadeOut.getType(), int(FadeOutType));

  DissolveTransition dissolve(nullptr, nullptr);
  QCOMPARE(dissolve.getType(), int(DissolveType));
  QCOMPARE(dissolve.getStartDuration(), 3);
  QCOMPARE(dissolve.getEndDuration(), 3);
  QCOMPARE(dissolve.getDuration(), 3);
  QCOMPARE(dissolve.getColor(), QColor(Qt::black));

  WipeTransition wipeLeft(nullptr, nullptr, true);
  WipeTransition wipeRight(nullptr, nullptr, false);
  QCOMPARE(wipeLeft.getType(), int(WipeType));
  QCOMPARE(wipeRight.getType(), int(WipeReverseType));
  QCOMPARE(wipeRight.getStartDuration(), 3);
  QCOMPARE(wipeRight.getEndDuration(), 3);
}

void TestTransition::validityBetweenNeighbours_data()
{
  QTest::addColumn<int>("kind"); // 0 fade in, 1 dissolve, 2 wipe
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("to");
  QTest::addColumn<bool>("valid");

  QTest::newRow("dissolve 4 -> 5") << 1 << 4 << 5 << true;
  QTest::newRow("dissolve across scenes 2 -> 3") << 1 << 2 << 3 << true;
  QTest::newRow("wipe 0 -> 1") << 2 << 0 << 1 << true;
  QTest::newRow("dissolve 4 -> 6") << 1 << 4 << 6 << false;
  QTest::newRow("dissolve backwards 5 -> 4") << 1 << 5 << 4 << false;
  QTest::newRow("dissolve to itself") << 1 << 3 << 3 << false;
  // An index of -1 stands for an absent panel. A dissolve needs both its panels, but a fade in is
  // valid without one.
  QTest::newRow("dissolve without to panel") << 1 << 4 << -1 << false;
  QTest::newRow("dissolve without from panel") << 1 << -1 << 0 << false;
  QTest::newRow("fade in without panel") << 0 << -1 << -1 << true;
  QTest::newRow("fade in far away") << 0 << 5 << 0 << true;
}

void TestTransition::validityBetweenNeighbours()
{
  QFETCH(int, kind);
  QFETCH(int, from);
  QFETCH(int, to);
  QFETCH(bool, valid);

  // Two scenes of three panels give the indices 0 to 2 and 3 to 5, so the pair 2 -> 3 crosses the
  // scene boundary.
  TestStoryBoard fixture({{1, 1, 1}, {1, 1, 1}});
  const StoryBoard &sb = fixture.storyBoard;
  Halvern::Panel *fromPanel = sb.getPanel(from);
  Halvern::Panel *toPanel = sb.getPanel(to);
  // Declared after the fixture, so the transition is released before the board and its panels go.
  TSmartPointerT<Transition> transition;
  if (kind == 0)
    transition = new FadeInTransition(fromPanel, Qt::black);
  else if (kind == 1)
    transition = new DissolveTransition(fromPanel, toPanel);
  else
    transition = new WipeTransition(fromPanel, toPanel, true);
  QCOMPARE(transition->isValid(), valid);
}

void TestTransition::dissolveBecomesInvalidWhenItsPanelMoves()
{
  TestStoryBoard fixture({{2, 2, 2}, {2}});
  StoryBoard &sb = fixture.storyBoard;
  Halvern::Panel *from = sb.getPanel(1);
  Halvern::Panel *to = sb.getPanel(2);
  auto *dissolve = new DissolveTransition(from, to);
  from->setEndTransition(dissolve);
  to->setStartTransition(dissolve);
  QVERIFY(ModelCheck::checkConsistency(sb).isEmpty());

  // Move the incoming panel to the next scene: still neighbours across the scene boundary.
  to->addRef();
  // The reference taken just before guards the panel while it belongs to neither scene. It is
  // given back only after the insertion.
  sb.getScene(0)->removePanel(2);
  sb.getScene(1)->insertPanel(to, 0);
  to->release();
  // The moves change the order of the panels, so the index is rebuilt before validity is asked.
  // The outgoing panel is number 1 and the moved one is still number 2, now first in the second
  // scene.
  sb.rebuildPanelIndex();
  QVERIFY(dissolve->isValid());

  // Move it behind the other panel of that scene: no longer neighbours.
  to->addRef();
  // The panel that was already in this scene becomes number 2 and the moved one number 3, so panel
  // 1 no longer has it as its neighbour.
  sb.getScene(1)->removePanel(0);
  sb.getScene(1)->insertPanel(to, 1);
  to->release();
  sb.rebuildPanelIndex();
  QVERIFY(!dissolve->isValid());
  QVERIFY(!ModelCheck::checkConsistency(sb).isEmpty());
}

void TestTransition::sharedDissolveLivesUntilBothPanelsReleaseIt()
{
  TestStoryBoard fixture({{2, 2}});
  Halvern::Panel *from = fixture.storyBoard.getPanel(0);
  Halvern::Panel *to = fixture.storyBoard.getPanel(1);
  bool destroyed = false;
  auto *dissolve = new TracedDissolve(from, to, &destroyed);
  from->setEndTransition(dissolve);
  to->setStartTransition(dissolve);
  // Each slot holds one reference. The raw pointer in this test holds none, so the object dies
  // with the second slot.
  QCOMPARE(dissolve->getRefCount(), 2);
  from->setEndTransition(nullptr);
  QVERIFY(!destroyed);
  QCOMPARE(to->getStartTransition(), dissolve);
  to->setStartTransition(nullptr);
  // From here on the raw pointer dangles; only the flag may still be read.
  QVERIFY(destroyed);
}

void TestTransition::dissolveOutlivingAPanelForgetsIt()
{
  TestStoryBoard fixture;
  auto *from = new Halvern::Panel(nullptr, false);
  auto *to = new Halvern::Panel(nullptr, false);
  // The test keeps this reference so that it can decide when the incoming panel dies.
  to->addRef();
  // A third holder beside the two slots keeps the dissolve readable after both panels are gone.
  TSmartPointerT<DissolveTransition> dissolve(new DissolveTransition(from, to));
  from->setEndTransition(dissolve.getPointer());
  to->setStartTransition(dissolve.getPointer());

  // The outgoing panel dies first: the dissolve, still held by the incoming panel, must not point to it.
  from->addRef();
  // Taking a single reference and dropping it brings the count back to zero, which destroys the
  // panel.
  from->release();
  QVERIFY(!dissolve->getFromPanel());
  QCOMPARE(dissolve->getToPanel(), to);
  QVERIFY(!dissolve->isValid());

  to->release();
  QVERIFY(!dissolve->getToPanel());
  // Both panels gave up their references as they died, leaving the one of the smart pointer.
  QCOMPARE(dissolve->getRefCount(), 1);
}

QTEST_GUILESS_MAIN(TestTransition)
#include "tst_transition.moc"
