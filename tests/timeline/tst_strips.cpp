/*
 * Checks that the strips of the timeline mirror the storyboard: one audio strip for each sound
 * track, and animation strips for the layers that move. The tests change the tracks, the layers or
 * the whole storyboard and read the count, order, height, scale or content width back from the
 * timeline. Changes to the track list show at once, while new or removed layers are followed by
 * refresh() before their strips are read. The scale is shared in both directions by the timeline
 * and the track list, and by way of that list it gets into the saved file.
 */
#include "timelinefixture.h"

#include "audiostrip.h"
#include "camerastrip.h"
#include "panelstrip.h"
#include "soundsequence.h"
#include "soundtrack.h"
#include "storyboardxmlreader.h"
#include "storyboardxmlwriter.h"
#include "timelinerulerheader.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

// The strip list that the audio strips of the storyboard's sound tracks and the animation rows plug into.
class TestStrips : public QObject
{
  Q_OBJECT

private slots:
  void audioStripsComeFirstAndAreCounted();
  void removingTheFirstAudioStripMakesCurrentStripMinusOne();
  void firstAndLastAudioStrip();
  void moveAudioStrip();
  void heightFollowsVisibleStrips();
  void animationStripsFollowAnimatedLayers();
  void layoutOrderTopToBottom();
  void stripsFollowTheStoryBoardsTracks();
  void lastSoundEndWidensTheContent();
  void fileKeepsScaleAndTracksThroughTheTimeLine();
};

namespace
{
// Sound tracks appended to the storyboard; the timeline makes their strips.
QList<AudioStrip *> addTracks(TimeLine *timeLine, int count)
{
  // The returned strips belong to the timeline. A pointer in the list is no longer valid once its
  // track has been removed.
  SoundTrackList *list = TApp::instance()->getStoryBoardHandle()->getStoryBoard()->getSoundTracks();
  QList<AudioStrip *> strips;
  for (int i = 0; i < count; ++i) {
    list->appendTrack(new SoundTrack(QStringLiteral("Audio %1").arg(list->getTrackCount() + 1)));
    // The strip exists as soon as appendTrack() returns, at the last index.
    strips << qobject_cast<AudioStrip *>(timeLine->getAudioStrip(list->getTrackCount() - 1));
  }
  return strips;
}

// Asks the handle at every call, because a test may set another storyboard; a list pointer kept
// from before would belong to the old one.
SoundTrackList *soundTracks()
{
  return TApp::instance()->getStoryBoardHandle()->getStoryBoard()->getSoundTracks();
}

// A panel whose sketch has a given number of layers moved between their start and end placements.
void animateLayers(Halvern::Panel *panel, int count)
{
  Sketch *sketch = panel->getSketch();
  for (int i = 0; i < count; ++i) {
    auto *layer = new Layer(QSize(10, 10), false);
    Placement end;
    end.posX = 30 + i;
    // Only the end placement is set. The difference from the start placement is what makes the
    // layer count as animated and gives it a strip.
    layer->setPlacement(end, EndMatrix);
    sketch->addLayer(layer);
  }
}
}

void TestStrips::audioStripsComeFirstAndAreCounted()
{
  TimeLineFixture fixture({10, 20});
  TimeLine *timeLine = fixture.timeLine.get();
  QSignalSpy added(timeLine, &TimeLine::stripAdded);
  // Held by smart pointers, so that the tracks are still there to be asked about after the list
  // has let them go.
  const SoundTrackP a(new SoundTrack), b(new SoundTrack);
  soundTracks()->insertTrack(0, a.getPointer());
  // Inserting at 0 again pushes the first track to index 1, so the checks tell the order of the
  // list from the order of creation.
  soundTracks()->insertTrack(0, b.getPointer());
  QCOMPARE(timeLine->countStrips(AudioStripKind), 2);
  auto *stripA = qobject_cast<AudioStrip *>(timeLine->getAudioStrip(1));
  QCOMPARE(qobject_cast<AudioStrip *>(timeLine->getAudioStrip(0))->getTrack(), b.getPointer());
  QCOMPARE(stripA->getTrack(), a.getPointer());
  // An index behind the last audio strip gives null.
  QVERIFY(!timeLine->getAudioStrip(2));
  QCOMPARE(timeLine->indexOfAudioStrip(stripA), 1);
  QCOMPARE(timeLine->indexOfAudioTrack(a.getPointer()), 1);
  QCOMPARE(added.count(), 2);

  // A track held elsewhere (by an undo step) outlives its removal; its strip goes.
  const QPointer<AudioStrip> gone(stripA);
  soundTracks()->removeTrack(a.getPointer());
  // The guarded pointer turns null when the strip is destroyed, so this has to happen within
  // removeTrack() and not later in the event loop.
  QVERIFY(!gone);
  // The one reference left is the local variable: neither the list nor the strip holds the track
  // any more.
  QCOMPARE(a->getRefCount(), 1);
  QCOMPARE(timeLine->countStrips(AudioStripKind), 1);
  QCOMPARE(timeLine->indexOfAudioTrack(a.getPointer()), -1);
  soundTracks()->clear();
  QCOMPARE(timeLine->countStrips(AudioStripKind), 0);
}

void TestStrips::removingTheFirstAudioStripMakesCurrentStripMinusOne()
{
  TimeLineFixture fixture({10});
  TimeLine *timeLine = fixture.timeLine.get();
  const QList<AudioStrip *> tracks = addTracks(timeLine, 2);
  AudioStrip *b = tracks[1];
  // The last strip is made current so that both removals hit the current one: it goes from 1 to 0,
  // and then to -1 when no strip is left. Each change sends one signal.
  timeLine->setCurrentStrip(1, false);
  QCOMPARE(timeLine->getCurrentAudioStrip(), b);
  QSignalSpy current(timeLine, &TimeLine::currentStripChanged);
  QSignalSpy removed(timeLine, &TimeLine::stripRemoved);
  soundTracks()->removeTrack(soundTracks()->getTrack(1));
  QCOMPARE(timeLine->getCurrentStrip(), 0);
  soundTracks()->removeTrack(soundTracks()->getTrack(0));
  QCOMPARE(timeLine->getCurrentStrip(), -1);
  QCOMPARE(current.count(), 2);
  QCOMPARE(removed.count(), 2);
  // The first argument of the second signal is the index that the removed strip had.
  QCOMPARE(removed.at(1).at(0).toInt(), 0);
  // Tracks not in the list are ignored.
  const SoundTrackP stray(new SoundTrack);
  soundTracks()->removeTrack(stray.getPointer());
  soundTracks()->removeTrack(nullptr);
  QCOMPARE(removed.count(), 2);
}

void TestStrips::firstAndLastAudioStrip()
{
  TimeLineFixture fixture({10});
  TimeLine *timeLine = fixture.timeLine.get();
  animateLayers(fixture.panel(0), 1);
  // Brings the animation strips in line with the new layer before the first of them is asked for.
  timeLine->refresh(false);
  TimeLineStrip *animation = timeLine->getAnimationStrip(0);
  QVERIFY(animation);
  // Without audio strips a strip that is not one counts as the last.
  QVERIFY(timeLine->isLastAudioStrip(nullptr));
  const QList<AudioStrip *> tracks = addTracks(timeLine, 2);
  AudioStrip *a = tracks[0];
  AudioStrip *b = tracks[1];
  QVERIFY(timeLine->isFirstAudioStrip(a));
  QVERIFY(!timeLine->isFirstAudioStrip(b));
  QVERIFY(timeLine->isLastAudioStrip(b));
  QVERIFY(!timeLine->isLastAudioStrip(a));
  QVERIFY(!timeLine->isLastAudioStrip(animation));
  // Two ways of counting: among the audio strips the animation strip is not found, while in the
  // whole list it stands behind both of them at 2, although it was there first.
  QCOMPARE(timeLine->indexOfAudioStrip(animation), -1);
  QCOMPARE(timeLine->indexOfStrip(animation), 2);
  QCOMPARE(timeLine->getAnimationStrip(0), animation);
}

void TestStrips::moveAudioStrip()
{
  TimeLineFixture fixture({10});
  TimeLine *timeLine = fixture.timeLine.get();
  const QList<AudioStrip *> tracks = addTracks(timeLine, 3);
  QSignalSpy moved(timeLine, &TimeLine::audioMoved);
  // The second number is the index that the track has after the move, so the tracks 0, 1, 2 become
  // 1, 2, 0.
  soundTracks()->moveTrack(0, 2);
  QCOMPARE(moved.count(), 1);
  QCOMPARE(timeLine->getAudioStrip(0), tracks[1]);
  QCOMPARE(timeLine->getAudioStrip(2), tracks[0]);
  // Index 3 is behind the last of three tracks, so nothing moves and no further signal is sent.
  soundTracks()->moveTrack(0, 3);
  QCOMPARE(moved.count(), 1);
}

void TestStrips::heightFollowsVisibleStrips()
{
  TimeLineFixture fixture({10});
  TimeLine *timeLine = fixture.timeLine.get();
  const QList<AudioStrip *> tracks = addTracks(timeLine, 2);
  // 102 is the height without audio and animation strips, and every visible audio strip adds 51,
  // which makes 204 here.
  QCOMPARE(timeLine->getStripsHeight(), 102 + 2 * 51);
  tracks[1]->hide();
  // Leaves the hidden strip out of the sum, so the height falls to 153.
  timeLine->updateStripsHeight();
  QCOMPARE(timeLine->getStripsHeight(), 102 + 51);
  QVERIFY(!timeLine->areAllStripsVisible());
  animateLayers(fixture.panel(0), 2);
  // Two layers move, but only the strip with index 1 is shown, so 15 is added once: 102 + 51 + 15
  // = 168.
  TApp::instance()->setAnimationStripVisible(1, true);
  timeLine->refresh(false);
  QCOMPARE(timeLine->getStripsHeight(), 102 + 51 + 15);
  // The visibility is kept in the application object and not in the fixture, so it would carry
  // over into the next test.
  TApp::instance()->clearAnimationStripVisibility();
}

void TestStrips::animationStripsFollowAnimatedLayers()
{
  TimeLineFixture fixture({10, 10});
  TimeLine *timeLine = fixture.timeLine.get();
  QCOMPARE(timeLine->countStrips(AnimationStripKind), 0);
  // Only the second panel gets moving layers, and that is enough for the timeline to have strips.
  animateLayers(fixture.panel(1), 3);
  timeLine->refresh(false);
  QCOMPARE(timeLine->countStrips(AnimationStripKind), 3);
  for (int i = 0; i < 3; ++i) {
    // Strips count from 0 and layers from 1: strip 0 stands for layer 1 and is called Animation 1.
    QCOMPARE(timeLine->getAnimationStrip(i)->getLayerIndex(), i + 1);
    QCOMPARE(timeLine->getAnimationStrip(i)->getName(), QStringLiteral("Animation %1").arg(i + 1));
    // Hidden until the user shows them in the header's menu.
    QVERIFY(timeLine->getAnimationStrip(i)->isHidden());
  }
  // The first panel has no moving layer, so it gives null even for a number that has a strip.
  QVERIFY(!timeLine->getAnimatedLayer(0, 1));
  QCOMPARE(timeLine->getAnimatedLayer(1, 2), fixture.panel(1)->getSketch()->getAnimatedLayer(2));
  Sketch *sketch = fixture.panel(1)->getSketch();
  // The last layer is one of the moving ones, so two strips are left after the refresh and index 2
  // gives null.
  sketch->removeLayerAt(sketch->getLayerCount() - 1);
  timeLine->refresh(false);
  QCOMPARE(timeLine->countStrips(AnimationStripKind), 2);
  QVERIFY(!timeLine->getAnimationStrip(2));
}

void TestStrips::layoutOrderTopToBottom()
{
  TimeLineFixture fixture({10});
  TimeLine *timeLine = fixture.timeLine.get();
  animateLayers(fixture.panel(0), 2);
  // Animation strips start hidden, so both are switched on before the refresh; only then do they
  // take up height in the layout.
  TApp::instance()->setAnimationStripVisible(0, true);
  TApp::instance()->setAnimationStripVisible(1, true);
  timeLine->refresh(false);
  const QList<AudioStrip *> tracks = addTracks(timeLine, 2);
  AudioStrip *a = tracks[0];
  AudioStrip *b = tracks[1];
  QCoreApplication::processEvents();
  // The pending events are handled and the layout is applied at once, so that the positions read
  // below are final.
  timeLine->getContentWidget()->layout()->activate();
  // Ruler, animation 2, animation 1, camera, panels, audio 1, audio 2.
  const QList<QWidget *> expected = {timeLine->getRuler(),
                                     timeLine->getAnimationStrip(1),
                                     timeLine->getAnimationStrip(0),
                                     timeLine->getCameraStrip(),
                                     timeLine->getPanelStrip(),
                                     a,
                                     b};
  // Each widget has to begin exactly where the one above it ends, starting at 0. A wrong order
  // fails here, and so does a gap between two strips.
  int top = 0;
  for (QWidget *widget : expected) {
    QCOMPARE(widget->geometry().top(), top);
    top += widget->height();
  }
  // Two animation strips of 15 and two audio strips of 51 on top of 102 make 234.
  QCOMPARE(timeLine->getStripsHeight(), 102 + 2 * 15 + 2 * 51);
  TApp::instance()->clearAnimationStripVisibility();
}

void TestStrips::stripsFollowTheStoryBoardsTracks()
{
  TimeLineFixture fixture({10});
  TimeLine *timeLine = fixture.timeLine.get();
  // A new storyboard takes the timeline's scale.
  QCOMPARE(soundTracks()->getTimeLineScale(), timeLine->getScaleFactor());
  // Hidden, disabled and at half volume: the strip has to take its whole state from the track when
  // it is made, and not start with defaults.
  soundTracks()->appendTrack(new SoundTrack(QStringLiteral("Music"), false, false, 0.5));
  auto *strip = qobject_cast<AudioStrip *>(timeLine->getAudioStrip(0));
  QVERIFY(strip);
  QCOMPARE(strip->getName(), QStringLiteral("Music"));
  QVERIFY(strip->isHidden());
  QVERIFY(!strip->isEnabled());
  QCOMPARE(strip->getVolume(), 0.5);
  // A later change of the track has to reach the strip that already exists.
  soundTracks()->getTrack(0)->setName(QStringLiteral("Score"));
  QCOMPARE(strip->getName(), QStringLiteral("Score"));

  QSignalSpy scale(timeLine, &TimeLine::scaleFactorChanged);
  // From the track list to the timeline, with one signal. Setting the same value again sends none,
  // and the zoom below goes the other way, from the timeline to the list.
  soundTracks()->setTimeLineScale(1.4);
  QCOMPARE(timeLine->getScaleFactor(), 1.4);
  QCOMPARE(scale.count(), 1);
  timeLine->setScaleFactor(1.4);
  QCOMPARE(scale.count(), 1);
  timeLine->setZoomFactor(10);
  QCOMPARE(soundTracks()->getTimeLineScale(), timeLine->getScaleFactor());

  // Another storyboard: the strips of the old one go, those of the new one come with its scale.
  auto *next = new StoryBoard;
  // Tracks and scale are set before the handle gets the storyboard, so the timeline cannot have
  // followed these changes and has to read them when it takes the storyboard over.
  next->getSoundTracks()->appendTrack(new SoundTrack(QStringLiteral("A")));
  next->getSoundTracks()->appendTrack(new SoundTrack(QStringLiteral("B")));
  next->getSoundTracks()->setTimeLineScale(2.0);
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(next);
  // The old storyboard had one track. Two strips with B at index 1 show that its strip is gone and
  // that the new ones keep their order.
  QCOMPARE(timeLine->countStrips(AudioStripKind), 2);
  QCOMPARE(timeLine->getAudioStrip(1)->getName(), QStringLiteral("B"));
  QCOMPARE(timeLine->getScaleFactor(), 2.0);
}

void TestStrips::lastSoundEndWidensTheContent()
{
  TimeLineFixture fixture({10});
  TimeLine *timeLine = fixture.timeLine.get();
  soundTracks()->appendTrack(new SoundTrack);
  // A clip of 2 s at 24 fps from frame 30, 8 frames trimmed off its end: it ends at frame 70.
  SoundPointer clip(new SoundSequence(0, 8));
  clip->setFilePath(QStringLiteral("sound.wav"));
  clip->setStartFrame(30);
  // The length is given directly, so no sound file has to exist for this test.
  clip->durationSeconds = 2.0;
  soundTracks()->getTrack(0)->insertSequence(0, clip.getPointer());
  // 30 + 2.0 * 24 - 8 = 70.
  QCOMPARE(timeLine->getLastSoundEnd(), 70);
  timeLine->refresh(false);
  // The content is never narrower than the timeline itself; otherwise it ends 30 pixels behind the
  // last sound, which here lies far behind the 10 frames of the panel.
  QCOMPARE(timeLine->getContentWidget()->width(), std::max(timeLine->width(), timeLine->frameToX(70) + 30));
  // At this zoom the sound reaches beyond the visible part, so its end alone decides the width. No
  // refresh() is needed after a zoom.
  timeLine->setZoomFactor(10);
  QCOMPARE(timeLine->getContentWidget()->width(), timeLine->frameToX(70) + 30);
}

void TestStrips::fileKeepsScaleAndTracksThroughTheTimeLine()
{
  QTemporaryDir folder;
  const QFileInfo file(folder.filePath(QStringLiteral("story.qsb")));
  TimeLineFixture fixture({10, 20});
  TimeLine *timeLine = fixture.timeLine.get();
  soundTracks()->appendTrack(new SoundTrack(QStringLiteral("Voices"), true, true, 0.75));
  // The writer is given the storyboard and not the timeline, so the scale set here has to be
  // passed on to the storyboard to reach the file.
  timeLine->setScaleFactor(1.4);
  StoryboardXmlWriter writer(fixture.storyBoard(), file);
  QVERIFY(writer.saveToFile(false));

  auto *loaded = new StoryBoard;
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(loaded);
  // Moves the scale away from 1.4, so that the value found after reading can only come from the
  // file.
  timeLine->setScaleFactor(1.0);
  QCOMPARE(timeLine->countStrips(AudioStripKind), 0);
  QFile device(file.filePath());
  QVERIFY(device.open(QIODevice::ReadOnly));
  StoryboardXmlReader reader(loaded, file);
  // The storyboard being filled is already the current one, so the timeline has to follow the
  // reader as it sets the scale and adds the track.
  QVERIFY(reader.readStoryboard(&device));
  QCOMPARE(timeLine->getScale(), 1.4);
  QCOMPARE(timeLine->countStrips(AudioStripKind), 1);
  auto *strip = qobject_cast<AudioStrip *>(timeLine->getAudioStrip(0));
  QCOMPARE(strip->getName(), QStringLiteral("Voices"));
  QCOMPARE(strip->getVolume(), 0.75);
}

QTEST_MAIN(TestStrips)
#include "tst_strips.moc"
