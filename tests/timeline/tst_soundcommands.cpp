/*
 * Runs each sound edit against a fixture with real tracks, a timeline and an undo stack, and
 * compares where the clips end up. A data row names an edit; the test places the clips for it,
 * wraps the edit in a closure and hands it with the expected spans to one shared round trip. Spans
 * are text, one string per track such as "10-25 25-40", and a span's end is the frame behind its
 * last one. Tracks and selections are checked by hand with undo and redo, and the last test
 * replaces the fixed cases by seeded random edits and compares whole snapshots.
 */
#include "soundcommands.h"
#include "soundtracksfixture.h"

#include <QRandomGenerator>
#include <QTest>

#include <functional>

// The sound commands on real audio tracks of the timeline: each edit is one undo step that undo takes back to
// the very clips it found and redo puts forward again, and clips on one track never overlap.
class TestSoundCommands : public QObject
{
  Q_OBJECT

private:
  // The round trip of one edit on the storyboard's snapshot: one new step named text, the expected spans, undo to
  // the state before, redo.
  static void roundTrip(SoundTracksFixture &f, const QString &text, const std::function<void()> &act,
                        const QStringList &expectedSpans)
  {
    // The spans are read from every track, so a clip on the wrong track shows up, and so does
    // damage to a track that the edit should not touch. A track without clips adds an empty
    // string, which keeps the list index equal to the track number.
    UndoCheck::roundTrip(f.stack, *f.storyBoard(), text, act, [&f, &expectedSpans] {
      QStringList spans;
      for (int t = 0; t < f.tracks()->getTrackCount(); ++t)
        spans << f.spans(t);
      QCOMPARE(spans, expectedSpans);
    });
  }

private slots:
  void clipEdits_data()
  {
    // The edit column is the key that clipEdits() branches on. A key that it does not know ends in
    // its last branch, the trim, so a new row needs a branch of its own.
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("split at 25") << "split 25"
                                 << "Split Audio Clip" << QStringList{"10-25 25-40", "50-60"};
    // The new clip covers 15-35 and wins over the clip 0-30 that is already there, which keeps
    // only 0-15.
    QTest::newRow("import 20 frames at 15") << "import"
                                            << "Import Audio Clip" << QStringList{"0-15 15-35", "50-60"};
    // 50-60 moved by -15 becomes 35-45, and the clip 10-40 gives up its last 5 frames to it. Track
    // 1 gets no clip in this case, hence the empty string.
    QTest::newRow("move 50-60 by -15") << "move"
                                       << "Move Sound" << QStringList{"10-35 35-45", ""};
    // The clip leaves track 1 and lands at 20-30, inside the clip 10-40 of track 0, which is
    // broken into the parts before and behind it.
    QTest::newRow("move to track 0 by -30") << "move to track"
                                            << "Move Sound" << QStringList{"10-20 20-30 30-40", ""};
    QTest::newRow("delete") << "delete"
                            << "Delete Audio Clip" << QStringList{"", "50-60"};
    QTest::newRow("clear track") << "clear"
                                 << "Clear Audio Track" << QStringList{"10-40", ""};
    QTest::newRow("start edge 5 to the left over a neighbour") << "trim start"
                                                               << "Edit Audio Clip" << QStringList{"10-37", "50-60"};
  }

  void clipEdits()
  {
    QFETCH(QString, edit);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    SoundTracksFixture f(2);
    // The branches place their clips at once but only store the edit, so that the round trip sees
    // the state before it. Clip pointers are captured by value, because the locals of a branch are
    // gone when act runs.
    std::function<void()> act;
    if (edit == QLatin1String("split 25")) {
      SoundSequence *clip = f.place(0, 10, 40);
      f.place(1, 50, 60);
      act = [&f, clip] { splitSound(f.track(0), clip, 25); };
    } else if (edit == QLatin1String("import")) {
      f.place(0, 0, 30);
      f.place(1, 50, 60);
      act = [&f] { SoundCmd::importSound(f.track(0), SoundTracksFixture::newClip(15, 20)); };
    } else if (edit == QLatin1String("move")) {
      // Track 0: a clip at 10-40; the moved clip 50-60 goes to 35-45 over its end.
      f.place(0, 10, 40);
      SoundSequence *moved = f.place(0, 50, 60);
      act = [&f, moved] { SoundCmd::moveSound(f.track(0), moved, -15); };
    } else if (edit == QLatin1String("move to track")) {
      f.place(0, 10, 40);
      SoundSequence *moved = f.place(1, 50, 60);
      act = [&f, moved] { moveSoundToTrack(f.track(1), f.track(0), moved, -30); };
    } else if (edit == QLatin1String("delete")) {
      SoundSequence *clip = f.place(0, 10, 40);
      f.place(1, 50, 60);
      act = [&f, clip] { deleteSound(f.track(0), clip); };
    } else if (edit == QLatin1String("clear")) {
      // Three clips on track 1 and one expected step: clearing has to be a single undo entry
      // however many clips go, and the clip on track 0 has to stay.
      f.place(0, 10, 40);
      f.place(1, 50, 60);
      f.place(1, 70, 75);
      f.place(1, 80, 90);
      act = [&f] { SoundCmd::clearTrack(f.track(1)); };
    } else {
      // A neighbour ends 2 frames before a clip trimmed at its start by 10; dragging the edge 5 frames to the
      // left trims the neighbour by 3 at its end.
      f.place(0, 10, 40);
      // Starts at frame 32, is 20 frames long and has 10 cut at its start, so it is seen from 42
      // to 52. The edge can be dragged to the left only into those 10 hidden frames.
      SoundSequence *clip = SoundTracksFixture::newClip(32, 20, 10, 0);
      f.track(0)->insertSequence(1, clip);
      f.place(1, 50, 60);
      QCOMPARE(f.spans(0), QStringLiteral("10-40 42-52"));
      act = [&f, clip] {
        clip->setStartOffset(5); // the live trim of the drag
        // The offset has already changed when the command is called, so it gets the differences
        // and not the new values: 5 - 10 = -5 at the start and 0 at the end.
        resizeSound(f.track(0), clip, -5, 0);
      };
      // The start edge goes from 42 to 37, which leaves the neighbour 10-37. The list set here is
      // the one compared, not that of the data row.
      expected = QStringList{"10-37 37-52", "50-60"};
    }
    roundTrip(f, text, act, expected);
  }

  void editsThatChangeNothingPushNothing()
  {
    SoundTracksFixture f(2);
    SoundSequence *clip = f.place(0, 10, 40);
    // Each call is at a limit: 10 and 40 are the clip's own edges, where a split would leave an
    // empty half, a move by 0 goes nowhere, the first track cannot go up nor the last one down,
    // and track 1 has no clips to clear.
    VERIFY_NO_CHANGE(f.stack, *f.storyBoard(), [&f, clip] {
      splitSound(f.track(0), clip, 10);
      splitSound(f.track(0), clip, 40);
      SoundCmd::moveSound(f.track(0), clip, 0);
      moveAudioTrackUp(f.track(0));
      moveAudioTrackDown(f.track(1));
      SoundCmd::clearTrack(f.track(1));
    });
    // Placing a clip pushes no step either, so the stack has to be empty and not merely unchanged.
    // The other tests rely on this when they undo right after place().
    QCOMPARE(f.stack.count(), 0);
  }

  void trackEdits()
  {
    SoundTracksFixture f(2);
    // The tracks are remembered as pointers because undo and redo have to bring back the same
    // object, not an equal new one.
    SoundTrack *first = f.track(0), *second = f.track(1);
    SoundTrack *added = addAudioTrack(f.tracks(), 2);
    QVERIFY(added);
    QCOMPARE(f.stack.undoText(), QStringLiteral("Add Audio Track"));
    QCOMPARE(f.track(2), added);
    QCOMPARE(added->getName(), QStringLiteral("Audio 3"));
    f.stack.undo();
    QCOMPARE(f.timeLine->countStrips(AudioStripKind), 2);
    f.stack.redo();
    QCOMPARE(f.track(2), added);

    moveAudioTrackDown(first);
    QCOMPARE(f.stack.undoText(), QStringLiteral("Move Audio Track"));
    QCOMPARE(f.track(1), first);
    moveAudioTrackUp(first);
    QCOMPARE(f.track(0), first);
    // Two undos for the two moves: the first gives the swapped order again, the second the order
    // before both.
    f.stack.undo();
    f.stack.undo();
    QCOMPARE(f.track(0), first);

    // The clip gets no undo step, so the single undo below takes back the removal alone. The track
    // has to return to index 1 with its clip, pushing the added track back to index 2.
    f.place(1, 5, 9);
    removeAudioTrack(second);
    QCOMPARE(f.stack.undoText(), QStringLiteral("Remove Audio Track"));
    QCOMPARE(f.timeLine->countStrips(AudioStripKind), 2);
    QCOMPARE(f.track(1), added);
    f.stack.undo();
    QCOMPARE(f.track(1), second);
    QCOMPARE(f.spans(1), QStringLiteral("5-9"));
  }

  void pasteKeepsDistancesOfTimeAndTracks()
  {
    SoundTracksFixture f(3);
    f.place(1, 30, 40);
    f.place(2, 50, 60);
    SoundSelection *selection = f.timeLine->getSoundSelection();
    selection->select(1, 0, true);
    selection->select(2, 0, true);
    selection->copySelection();
    // Pasting takes its place from the current frame and strip. The copied clips start 20 frames
    // and one track apart, so the first goes to 100-110 on track 0 and the second to 120-130 on
    // track 1.
    f.timeLine->setCurrentFrame(100);
    f.timeLine->setCurrentStrip(0, false);
    roundTrip(f, QStringLiteral("Paste Audio Clip"), [selection] { selection->pasteSelection(); },
              {"100-110", "30-40 120-130", "50-60"});
    // The selection passes to the pasted clips: index 0 on the track that was empty, index 1
    // behind 30-40. The count of 2 makes sure that the copied clips are not selected as well.
    QVERIFY(selection->isSelected(0, 0));
    QVERIFY(selection->isSelected(1, 1));
    QCOMPARE(int(selection->getPairs().size()), 2);
    // Pasted one track lower, the clip of the last track has no track and is left out.
    f.timeLine->setCurrentStrip(2, false);
    f.timeLine->setCurrentFrame(200);
    // The same copy is pasted again: its first clip lands at 200-210 on track 2, and its second
    // would need a track 3.
    roundTrip(f, QStringLiteral("Paste Audio Clip"), [selection] { selection->pasteSelection(); },
              {"100-110", "30-40 120-130", "50-60 200-210"});
    QVERIFY(selection->isSelected(2, 1));
    // Once the paste is undone, index 1 on track 2 names no clip, so it must leave the selection
    // too.
    f.stack.undo();
    QVERIFY(!selection->isSelected(2, 1));
  }

  void pasteIntoAClipSplitsIt()
  {
    SoundTracksFixture f(1);
    f.place(0, 0, 10);
    f.place(0, 20, 60);
    SoundSelection *selection = f.timeLine->getSoundSelection();
    selection->select(0, 0, true);
    selection->copySelection();
    f.timeLine->setCurrentFrame(30);
    f.timeLine->setCurrentStrip(0, false);
    // The 10 copied frames cover 30-40 of the clip 20-60, which stays as 20-30 and 40-60. Nothing
    // is pushed to the right.
    roundTrip(f, QStringLiteral("Paste Audio Clip"), [selection] { selection->pasteSelection(); },
              {"0-10 20-30 30-40 40-60"});
  }

  void deleteAndCutSelection()
  {
    SoundTracksFixture f(2);
    f.place(0, 0, 10);
    f.place(0, 20, 30);
    f.place(1, 5, 15);
    SoundSelection *selection = f.timeLine->getSoundSelection();
    selection->select(0, 1, true);
    selection->select(1, 0, true);
    selection->makeCurrent();
    roundTrip(f, QStringLiteral("Delete Audio Clip"), [selection] { selection->deleteSelection(); }, {"0-10", ""});
    QVERIFY(selection->isEmpty());
    // Brings both clips back for the cut. The spans expected there also show that undo does not
    // select them again, or the cut would take them along with 0-10.
    f.stack.undo();
    selection->select(0, 0, true);
    roundTrip(f, QStringLiteral("Cut Audio Clip"), [selection] { selection->cutSelection(); }, {"20-30", "5-15"});
  }

  // Random splits, imports, moves within and across tracks, trims and pastes never leave two clips
  // overlapping on a track; each edit is one undo step, and undoing every step gives back the first state.
  // Fixed seeds; TAVORIN_SOUND_SEEDS=n runs more.
  void randomEditsNeverOverlap()
  {
    // An unset variable reads as 0 and is lifted to 1, so at least 4 seeds run. The value is a
    // factor: 3 gives 12 seeds.
    const int seeds = qMax(1, qEnvironmentVariableIntValue("TAVORIN_SOUND_SEEDS")) * 4;
    for (int seed = 1; seed <= seeds; ++seed) {
      SoundTracksFixture f(3);
      // Seeding with the loop number lets the seed in a failure message be run again. Adding or
      // moving a random call changes all later edits of a seed.
      QRandomGenerator random{quint32(seed)};
      for (int t = 0; t < 3; ++t)
        f.place(t, 10 + 20 * t, 30 + 20 * t);
      // Taken after the placing, which pushes no step, so this is the state that undoing
      // everything has to reach.
      const QStringList first = UndoCheck::snapshot(*f.storyBoard());
      // Sets t even if the drawn track is empty and the result is null. An import can use such a
      // track; the other operations skip that step.
      auto anyClip = [&](int &t) -> SoundSequence * {
        t = random.bounded(3);
        const int n = f.track(t)->getSoundSequenceCount();
        return n ? f.track(t)->getSoundSequence(random.bounded(n)) : nullptr;
      };
      for (int step = 0; step < 60; ++step) {
        int count = f.stack.count();
        const int op = random.bounded(7);
        int t = 0;
        SoundSequence *clip = anyClip(t);
        QString what;
        switch (op) {
        case 0:
          what = QStringLiteral("import");
          SoundCmd::importSound(f.track(t), SoundTracksFixture::newClip(random.bounded(200), 1 + random.bounded(40),
                                                                        random.bounded(3), random.bounded(3)));
          break;
        case 1:
          if (clip) {
            what = QStringLiteral("split");
            splitSound(f.track(t), clip,
                       clip->getVisibleStart() + random.bounded(clip->getVisibleEnd() - clip->getVisibleStart() + 1));
          }
          break;
        case 2:
          if (clip) {
            what = QStringLiteral("move");
            SoundCmd::moveSound(f.track(t), clip, random.bounded(-40, 41));
          }
          break;
        case 3:
          if (clip) {
            what = QStringLiteral("move to track");
            // Adding 1 or 2 modulo 3 gives one of the two other tracks and never t itself: track 2
            // leads to 0 or 1.
            moveSoundToTrack(f.track(t), f.track((t + 1 + random.bounded(2)) % 3), clip, random.bounded(-40, 41));
          }
          break;
        case 4:
          if (clip) {
            what = QStringLiteral("trim");
            // As the strip does it: the trim applied live, then recorded.
            const bool start = random.bounded(2);
            const int before = start ? clip->getStartOffset() : clip->getEndOffset();
            const int wanted = before + random.bounded(-15, 16);
            start ? clip->setStartOffset(wanted) : clip->setEndOffset(wanted);
            // The offset is read back from the clip, since the setter need not have taken the
            // wanted value. Only a real difference is recorded.
            const int change = (start ? clip->getStartOffset() : clip->getEndOffset()) - before;
            if (change != 0)
              resizeSound(f.track(t), clip, start ? change : 0, start ? 0 : change);
          }
          break;
        case 5:
          if (clip) {
            what = QStringLiteral("paste");
            SoundSelection *selection = f.timeLine->getSoundSelection();
            selection->selectNone(false);
            selection->select(t, f.track(t)->indexOfSequence(clip), true);
            selection->copySelection();
            count = f.stack.count(); // the copy is a step of its own
            f.timeLine->setCurrentFrame(random.bounded(200));
            f.timeLine->setCurrentStrip(random.bounded(3), false);
            selection->pasteSelection();
          }
          break;
        default:
          if (clip) {
            what = QStringLiteral("delete");
            deleteSound(f.track(t), clip);
          }
        }
        // Fewer steps are fine, because a drawn edit may change nothing, such as a move by 0. For
        // a paste the count was read again after the copy.
        QVERIFY2(f.stack.count() <= count + 1,
                 qPrintable(QStringLiteral("seed %1 step %2 %3: more than one step").arg(seed).arg(step).arg(what)));
        const QStringList problems = f.overlaps();
        QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("seed %1 step %2 %3: ").arg(seed).arg(step).arg(what) +
                                                problems.join(QLatin1Char('\n'))));
      }
      const QStringList last = UndoCheck::snapshot(*f.storyBoard());
      // Every state on the way back is checked for overlaps, not just the first and the last.
      while (f.stack.canUndo()) {
        f.stack.undo();
        QVERIFY2(f.overlaps().isEmpty(), qPrintable(f.overlaps().join(QLatin1Char('\n'))));
      }
      QCOMPARE(UndoCheck::snapshot(*f.storyBoard()), first);
      while (f.stack.canRedo())
        f.stack.redo();
      QCOMPARE(UndoCheck::snapshot(*f.storyBoard()), last);
    }
  }
};

// The test class is declared in a .cpp, so the moc output has to be included behind it; without it
// the code for Q_OBJECT would be missing.
QTEST_MAIN(TestSoundCommands)
#include "tst_soundcommands.moc"
