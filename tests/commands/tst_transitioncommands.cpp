/*
 * Checks how panels hold transitions and how frames are shared out when one is placed, deleted or
 * resized. A fade sits on one side of one panel; a dissolve or wipe is a single object held both
 * as the end of the earlier panel and as the start of the later one, so a command has to keep the
 * two sides in step. Each test lays out panels of given frame lengths with its own CommandFixture
 * and runs commands on them; several then undo by hand to see that the very same objects come
 * back.
 */
#include "commandfixture.h"
#include "transition.h"
#include "transitioncommands.h"
#include "undo.h"
#include "undoroundtrip.h"

#include <QTest>

// Placing, deleting and resizing transitions, each checked by the undo round trip.
class TestTransitionCommands : public QObject
{
  Q_OBJECT

private slots:
  void fadeReplacesFade();
  void newTransitionShrinksTheOtherSide_data();
  void newTransitionShrinksTheOtherSide();
  void dissolveIsOneObjectOnBothPanels();
  void placingOverDissolveRemovesItFromBothPanels_data();
  void placingOverDissolveRemovesItFromBothPanels();
  void deleteClearsOnlySidesThatHoldIt();
  void lengthChangesAreRecorded();
  void nothingForMissingPanels();
};

void TestTransitionCommands::fadeReplacesFade()
{
  CommandFixture f;
  StoryBoard &board = f.install({{8}});
  Halvern::Panel *panel = f.panel(0);
  auto *old = new FadeInTransition(panel, Qt::white);
  panel->setStartTransition(old);
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Fade In Transition"), [&] { addFadeIn(panel, Qt::black); },
      [&] {
        Transition *now = panel->getStartTransition();
        QVERIFY(now && now != old);
        QCOMPARE(now->getType(), int(FadeInType));
        QCOMPARE(now->getColor(), QColor(Qt::black));
        QCOMPARE(now->getDuration(), 3);
      });
  f.stack.undo();
  // The panel gets back the same object, so the replaced fade has to stay alive for as long as the
  // step can be undone.
  QCOMPARE(panel->getStartTransition(), old);
}

// A panel with a transition of `other` frames on its end side gets a new fade in of three frames.
void TestTransitionCommands::newTransitionShrinksTheOtherSide_data()
{
  QTest::addColumn<int>("duration");
  QTest::addColumn<bool>("dissolveAtEnd");
  QTest::addColumn<int>("other");
  QTest::addColumn<int>("newLength");
  QTest::addColumn<int>("otherAfter");
  // The new fade takes its 3 frames first and the other side keeps what is left: 5 - 3 = 2.
  QTest::newRow("fade out of 4 in 5 frames") << 5 << false << 4 << 3 << 2;
  QTest::newRow("dissolve of 4 in 5 frames") << 5 << true << 4 << 3 << 2;
  QTest::newRow("room for both") << 9 << false << 4 << 3 << 4;
  // Too short for two fades: neither length goes below 0 and both fit the panel.
  QTest::newRow("fade out of 3 in 2 frames") << 2 << false << 3 << 2 << 0;
  // The new fade is cut to the 1 frame there is, and the dissolve's part on this panel drops to 0.
  QTest::newRow("dissolve of 3 in 1 frame") << 1 << true << 3 << 1 << 0;
}

void TestTransitionCommands::newTransitionShrinksTheOtherSide()
{
  QFETCH(int, duration);
  QFETCH(bool, dissolveAtEnd);
  QFETCH(int, other);
  QFETCH(int, newLength);
  QFETCH(int, otherAfter);
  CommandFixture f;
  StoryBoard &board = f.install({{duration, 8}});
  Halvern::Panel *panel = f.panel(0);
  Transition *end = nullptr;
  if (dissolveAtEnd) {
    end = new DissolveTransition(panel, f.panel(1));
    // The start duration counts the frames on the earlier panel, the end duration those on the
    // later one. The first is capped to the panel, so the row with 3 in 1 frame starts at 1.
    end->setStartDuration(std::min(other, duration));
    end->setEndDuration(3);
    f.panel(1)->setStartTransition(end);
  } else {
    end = new FadeOutTransition(panel, Qt::black);
    end->setDuration(std::min(other, duration));
  }
  panel->setEndTransition(end);
  // The fixture itself must fit; the case's longer transition is set after the check of the setup.
  QVERIFY(UndoCheck::checkTimings(board).isEmpty());
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Fade In Transition"), [&] { addFadeIn(panel, Qt::black); },
      [&] {
        QCOMPARE(panel->getStartTransition()->getDuration(), newLength);
        // The length on this panel's end side, for a fade and a dissolve alike. One that already
        // fits stays as set up: for 4 in 9 frames, min(4, min(4, 9)) is 4.
        QCOMPARE(end->getLengthAsEnd(), std::min(otherAfter, std::min(other, duration)));
        // Only the part on the shared panel may shrink; the 3 frames on the next panel stay.
        if (dissolveAtEnd)
          QCOMPARE(end->getEndDuration(), 3);
      });
}

void TestTransitionCommands::dissolveIsOneObjectOnBothPanels()
{
  CommandFixture f;
  StoryBoard &board = f.install({{6, 6, 6}});
  Halvern::Panel *from = f.panel(1);
  Halvern::Panel *to = f.panel(2);
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Wipe Transition"), [&] { addWipe(from, to, false); },
      [&] {
        Transition *wipe = from->getEndTransition();
        QVERIFY(wipe);
        QCOMPARE(wipe->getType(), int(WipeReverseType));
        QCOMPARE(to->getStartTransition(), wipe);
        QCOMPARE(wipe->getStartDuration(), 3);
        QCOMPARE(wipe->getEndDuration(), 3);
      });
  Transition *wipe = from->getEndTransition();
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Delete Transition"), [&] { deleteTransition(wipe); },
      [&] {
        QCOMPARE(from->getEndTransition(), nullptr);
        QCOMPARE(to->getStartTransition(), nullptr);
      });
  f.stack.undo();
  QCOMPARE(from->getEndTransition(), wipe);
  QCOMPARE(to->getStartTransition(), wipe);
}

// A dissolve between panels 0 and 1 is covered by a fade on one of its sides, or by a new dissolve.
void TestTransitionCommands::placingOverDissolveRemovesItFromBothPanels_data()
{
  QTest::addColumn<int>("edit");
  QTest::newRow("fade out on the earlier panel") << 0;
  QTest::newRow("fade in on the later panel") << 1;
  QTest::newRow("new dissolve over it") << 2;
}

void TestTransitionCommands::placingOverDissolveRemovesItFromBothPanels()
{
  QFETCH(int, edit);
  CommandFixture f;
  StoryBoard &board = f.install({{6, 6}});
  Halvern::Panel *a = f.panel(0);
  Halvern::Panel *b = f.panel(1);
  DissolveTransition *dissolve = CommandFixture::dissolve(a, b, 3, 3);
  // The step is named after the transition being placed; removing the old dissolve belongs to the
  // same step and has no text of its own.
  const QString text = edit == 0   ? QStringLiteral("Fade Out Transition")
                       : edit == 1 ? QStringLiteral("Fade In Transition")
                                   : QStringLiteral("Dissolve Transition");
  VERIFY_ROUND_TRIP(
      f.stack, board, text,
      [&] {
        if (edit == 0)
          addFadeOut(a, Qt::black);
        else if (edit == 1)
          addFadeIn(b, Qt::black);
        else
          addDissolve(a, b);
      },
      [&] {
        QVERIFY(a->getEndTransition() != dissolve);
        QVERIFY(b->getStartTransition() != dissolve);
        // The fade replaces the dissolve on one panel only, so the other must be left with
        // nothing, not with a dissolve that has lost its partner.
        if (edit == 0)
          QCOMPARE(b->getStartTransition(), nullptr);
        if (edit == 1)
          QCOMPARE(a->getEndTransition(), nullptr);
        if (edit == 2)
          QCOMPARE(a->getEndTransition(), b->getStartTransition());
      });
  f.stack.undo();
  QCOMPARE(a->getEndTransition(), dissolve);
  QCOMPARE(b->getStartTransition(), dissolve);
}

void TestTransitionCommands::deleteClearsOnlySidesThatHoldIt()
{
  CommandFixture f;
  f.install({{6, 6}});
  Halvern::Panel *a = f.panel(0);
  Halvern::Panel *b = f.panel(1);
  // A dissolve that its earlier panel no longer holds: that panel closes with a fade of its own.
  DissolveTransition *dissolve = CommandFixture::dissolve(a, b, 3, 3, false);
  auto *fade = new FadeOutTransition(a, Qt::black);
  a->setEndTransition(fade);
  {
    // The block ends the macro before undo() is called: QUndoStack does not undo while a macro is
    // still open.
    const UndoMacro macro(QStringLiteral("Delete Transition"));
    deleteTransition(dissolve);
  }
  // Deleting clears a side only if it holds the given transition; clearing both sides regardless
  // would lose this fade, here and again on redo.
  QCOMPARE(a->getEndTransition(), fade);
  QCOMPARE(b->getStartTransition(), nullptr);
  f.stack.undo();
  QCOMPARE(a->getEndTransition(), fade);
  QCOMPARE(b->getStartTransition(), dissolve);
  f.stack.redo();
  QCOMPARE(a->getEndTransition(), fade);
}

void TestTransitionCommands::lengthChangesAreRecorded()
{
  CommandFixture f;
  StoryBoard &board = f.install({{8, 8}});
  Halvern::Panel *a = f.panel(0);
  Halvern::Panel *b = f.panel(1);
  addDissolve(a, b);
  Transition *dissolve = b->getStartTransition();
  // A drag of the dissolve's edge on the later panel by 2 frames, released.
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Edit Transition"),
      [&] {
        dissolve->setEndDuration(dissolve->getEndDuration() + 2);
        // The new length is already set, and the call gets the change, not the length. It must not
        // add it a second time: 3 + 2 gives 5, not 7.
        changeDissolveDuration(dissolve, 2, false);
      },
      [&] {
        QCOMPARE(dissolve->getEndDuration(), 5);
        QCOMPARE(dissolve->getStartDuration(), 3);
      });
  // 3 frames of fade and 3 of dissolve fit into the 8 of this panel, so neither is shortened and
  // the drag below starts from 3.
  addFadeIn(a, Qt::black);
  Transition *fade = a->getStartTransition();
  VERIFY_ROUND_TRIP(
      f.stack, board, QStringLiteral("Edit Transition"),
      [&] {
        fade->setDuration(1);
        changeFadeDuration(fade, -2);
      },
      [&] { QCOMPARE(fade->getDuration(), 1); });
}

// A dissolve or wipe with one panel missing is dropped altogether, not placed on the panel that
// exists.
void TestTransitionCommands::nothingForMissingPanels()
{
  CommandFixture f;
  StoryBoard &board = f.install({{6}});
  VERIFY_NO_CHANGE(f.stack, board, [&] {
    addFadeIn(nullptr, Qt::black);
    addFadeOut(nullptr, Qt::black);
    addDissolve(f.panel(0), nullptr);
    addWipe(nullptr, f.panel(0), true);
    deleteTransition(nullptr);
  });
}

QTEST_MAIN(TestTransitionCommands)
#include "tst_transitioncommands.moc"
