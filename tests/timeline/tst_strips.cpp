#include "timelinefixture.h"

#include "camerastrip.h"
#include "panelstrip.h"
#include "soundsequence.h"
#include "storyboardxmlreader.h"
#include "storyboardxmlwriter.h"
#include "timelinerulerheader.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

// The strip list that the audio tracks and the animation rows plug into, with a stand-in audio track.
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
  void storeCreatesTracksThroughTheMaker();
  void lastSoundEndWidensTheContent();
  void fileKeepsScaleAndTracksThroughTheTimeLine();
};

namespace
{
// An audio track as the sound code makes it: a strip of kind 2 that the list holds by reference.
class StandInAudioStrip : public TimeLineStrip, public TSmartObject, public AudioTrack
{
public:
  StandInAudioStrip(QWidget *parent, TimeLine *timeLine, const QString &name = QStringLiteral("Audio"))
      : TimeLineStrip(parent, timeLine, name)
  {
    kind = AudioStripKind;
    setFixedHeight(51);
    ++alive;
  }
  ~StandInAudioStrip() override
  {
    for (SoundSequence *clip : clips)
      clip->release();
    --alive;
  }

  QString getName() const override { return TimeLineStrip::getName(); }
  bool isVisible() const override { return !isHidden(); }
  bool isEnabled() const override { return enabled; }
  double getVolume() const override { return volume; }
  int getSoundSequenceCount() const override { return clips.size(); }
  SoundSequence *getSoundSequence(int index) const override { return clips.value(index); }
  SoundSequence *loadSound(int startFrame, const QString &path, int startOffset, int endOffset) override
  {
    auto *clip = new SoundSequence(startOffset, endOffset);
    clip->setFilePath(path);
    clip->setStartFrame(startFrame);
    clip->durationSeconds = 2.0;
    clip->addRef();
    clips.append(clip);
    return clip;
  }
  SoundSequence *loadDocumentSound(int startFrame, const QString &path, int startOffset, int endOffset) override
  {
    return loadSound(startFrame, path, startOffset, endOffset);
  }

  bool enabled = true;
  double volume = 1.0;
  QList<SoundSequence *> clips;
  static int alive;

protected:
  void destroy() const override { delete this; }
};

int StandInAudioStrip::alive = 0;

// The maker the sound code installs, making stand-in tracks.
TimeLineStrip *makeStandInTrack(QWidget *parent, TimeLine *owner, bool enabled, double volume)
{
  auto *strip = new StandInAudioStrip(parent, owner);
  strip->enabled = enabled;
  strip->volume = volume;
  return strip;
}

// Audio tracks appended to the timeline's list.
QList<StandInAudioStrip *> addTracks(TimeLine *timeLine, int count)
{
  QList<StandInAudioStrip *> tracks;
  for (int i = 0; i < count; ++i) {
    tracks << new StandInAudioStrip(timeLine->getContentWidget(), timeLine, QStringLiteral("Audio %1").arg(i + 1));
    timeLine->insertAudioStrip(timeLine->countStrips(AudioStripKind), tracks.last());
  }
  return tracks;
}

// A panel whose sketch has a given number of layers moved between their start and end placements.
void animateLayers(Halvern::Panel *panel, int count)
{
  Sketch *sketch = panel->getSketch();
  for (int i = 0; i < count; ++i) {
    auto *layer = new Layer(QSize(10, 10), false);
    Placement end;
    end.posX = 30 + i;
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
  auto *a = new StandInAudioStrip(timeLine->getContentWidget(), timeLine);
  auto *b = new StandInAudioStrip(timeLine->getContentWidget(), timeLine);
  timeLine->insertAudioStrip(0, a);
  timeLine->insertAudioStrip(0, b);
  QCOMPARE(a->getRefCount(), 1);
  QCOMPARE(timeLine->countStrips(AudioStripKind), 2);
  QCOMPARE(timeLine->getAudioStrip(0), b);
  QCOMPARE(timeLine->getAudioStrip(1), a);
  QVERIFY(!timeLine->getAudioStrip(2));
  QCOMPARE(timeLine->indexOfAudioStrip(a), 1);
  QCOMPARE(timeLine->getAudioTrackCount(), 2);
  QCOMPARE(timeLine->getAudioTrack(0), static_cast<AudioTrack *>(b));
  QCOMPARE(added.count(), 2);

  // A track held elsewhere (by an undo step) outlives its removal from the list.
  a->addRef();
  timeLine->removeAudioStrip(a);
  QCOMPARE(a->getRefCount(), 1);
  QCOMPARE(timeLine->countStrips(AudioStripKind), 1);
  a->release();
  QCOMPARE(StandInAudioStrip::alive, 1);
  timeLine->removeAllAudioStrips();
  QCOMPARE(StandInAudioStrip::alive, 0);
  QCOMPARE(timeLine->countStrips(AudioStripKind), 0);
}

void TestStrips::removingTheFirstAudioStripMakesCurrentStripMinusOne()
{
  TimeLineFixture fixture({10});
  TimeLine *timeLine = fixture.timeLine.get();
  const QList<StandInAudioStrip *> tracks = addTracks(timeLine, 2);
  StandInAudioStrip *a = tracks[0];
  StandInAudioStrip *b = tracks[1];
  timeLine->setCurrentStrip(1, false);
  QCOMPARE(timeLine->getCurrentAudioStrip(), b);
  QSignalSpy current(timeLine, &TimeLine::currentStripChanged);
  QSignalSpy removed(timeLine, &TimeLine::stripRemoved);
  timeLine->removeAudioStrip(b);
  QCOMPARE(timeLine->getCurrentStrip(), 0);
  timeLine->removeAudioStrip(a);
  QCOMPARE(timeLine->getCurrentStrip(), -1);
  QCOMPARE(current.count(), 2);
  QCOMPARE(removed.count(), 2);
  QCOMPARE(removed.at(1).at(0).toInt(), 0);
  // Null and strips not in the list are ignored.
  timeLine->removeAudioStrip(nullptr);
  timeLine->removeAudioStrip(timeLine->getPanelStrip());
  QCOMPARE(removed.count(), 2);
}

void TestStrips::firstAndLastAudioStrip()
{
  TimeLineFixture fixture({10});
  TimeLine *timeLine = fixture.timeLine.get();
  animateLayers(fixture.panel(0), 1);
  timeLine->refresh(false);
  TimeLineStrip *animation = timeLine->getAnimationStrip(0);
  QVERIFY(animation);
  // Without audio strips a strip that is not one counts as the last.
  QVERIFY(timeLine->isLastAudioStrip(nullptr));
  const QList<StandInAudioStrip *> tracks = addTracks(timeLine, 2);
  StandInAudioStrip *a = tracks[0];
  StandInAudioStrip *b = tracks[1];
  QVERIFY(timeLine->isFirstAudioStrip(a));
  QVERIFY(!timeLine->isFirstAudioStrip(b));
  QVERIFY(timeLine->isLastAudioStrip(b));
  QVERIFY(!timeLine->isLastAudioStrip(a));
  QVERIFY(!timeLine->isLastAudioStrip(animation));
  QCOMPARE(timeLine->indexOfAudioStrip(animation), -1);
  QCOMPARE(timeLine->indexOfStrip(animation), 2);
  QCOMPARE(timeLine->getAnimationStrip(0), animation);
  timeLine->removeAllAudioStrips();
}

void TestStrips::moveAudioStrip()
{
  TimeLineFixture fixture({10});
  TimeLine *timeLine = fixture.timeLine.get();
  const QList<StandInAudioStrip *> tracks = addTracks(timeLine, 3);
  QSignalSpy moved(timeLine, &TimeLine::audioMoved);
  timeLine->moveAudioStrip(0, 2);
  QCOMPARE(moved.count(), 1);
  QCOMPARE(timeLine->getAudioStrip(0), tracks[1]);
  QCOMPARE(timeLine->getAudioStrip(2), tracks[0]);
  timeLine->moveAudioStrip(0, 3);
  QCOMPARE(moved.count(), 1);
  timeLine->removeAllAudioStrips();
}

void TestStrips::heightFollowsVisibleStrips()
{
  TimeLineFixture fixture({10});
  TimeLine *timeLine = fixture.timeLine.get();
  const QList<StandInAudioStrip *> tracks = addTracks(timeLine, 2);
  QCOMPARE(timeLine->getStripsHeight(), 102 + 2 * 51);
  tracks[1]->hide();
  timeLine->updateStripsHeight();
  QCOMPARE(timeLine->getStripsHeight(), 102 + 51);
  QVERIFY(!timeLine->areAllStripsVisible());
  animateLayers(fixture.panel(0), 2);
  TApp::instance()->setAnimationStripVisible(1, true);
  timeLine->refresh(false);
  QCOMPARE(timeLine->getStripsHeight(), 102 + 51 + 15);
  TApp::instance()->clearAnimationStripVisibility();
  timeLine->removeAllAudioStrips();
}

void TestStrips::animationStripsFollowAnimatedLayers()
{
  TimeLineFixture fixture({10, 10});
  TimeLine *timeLine = fixture.timeLine.get();
  QCOMPARE(timeLine->countStrips(AnimationStripKind), 0);
  animateLayers(fixture.panel(1), 3);
  timeLine->refresh(false);
  QCOMPARE(timeLine->countStrips(AnimationStripKind), 3);
  for (int i = 0; i < 3; ++i) {
    QCOMPARE(timeLine->getAnimationStrip(i)->getLayerIndex(), i + 1);
    QCOMPARE(timeLine->getAnimationStrip(i)->getName(), QStringLiteral("Animation %1").arg(i + 1));
    // Hidden until the user shows them in the header's menu.
    QVERIFY(timeLine->getAnimationStrip(i)->isHidden());
  }
  QVERIFY(!timeLine->getAnimatedLayer(0, 1));
  QCOMPARE(timeLine->getAnimatedLayer(1, 2), fixture.panel(1)->getSketch()->getAnimatedLayer(2));
  Sketch *sketch = fixture.panel(1)->getSketch();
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
  TApp::instance()->setAnimationStripVisible(0, true);
  TApp::instance()->setAnimationStripVisible(1, true);
  timeLine->refresh(false);
  const QList<StandInAudioStrip *> tracks = addTracks(timeLine, 2);
  StandInAudioStrip *a = tracks[0];
  StandInAudioStrip *b = tracks[1];
  QCoreApplication::processEvents();
  timeLine->getContentWidget()->layout()->activate();
  // Ruler, animation 2, animation 1, camera, panels, audio 1, audio 2.
  const QList<QWidget *> expected = {timeLine->getRuler(),
                                     timeLine->getAnimationStrip(1),
                                     timeLine->getAnimationStrip(0),
                                     timeLine->getCameraStrip(),
                                     timeLine->getPanelStrip(),
                                     a,
                                     b};
  int top = 0;
  for (QWidget *widget : expected) {
    QCOMPARE(widget->geometry().top(), top);
    top += widget->height();
  }
  QCOMPARE(timeLine->getStripsHeight(), 102 + 2 * 15 + 2 * 51);
  TApp::instance()->clearAnimationStripVisibility();
  timeLine->removeAllAudioStrips();
}

void TestStrips::storeCreatesTracksThroughTheMaker()
{
  TimeLineFixture fixture({10});
  TimeLine *timeLine = fixture.timeLine.get();
  QCOMPARE(AudioTrackStore::instance(), static_cast<AudioTrackStore *>(timeLine));
  // Without the sound code's maker the file's tracks are dropped.
  QVERIFY(!timeLine->addAudioStrip(QStringLiteral("Music"), true, true, 0.5));
  timeLine->setAudioStripMaker(makeStandInTrack);
  AudioTrack *track = timeLine->addAudioStrip(QStringLiteral("Music"), false, false, 0.5);
  QVERIFY(track);
  QCOMPARE(track->getName(), QStringLiteral("Music"));
  QVERIFY(!track->isVisible());
  QVERIFY(!track->isEnabled());
  QCOMPARE(track->getVolume(), 0.5);
  QCOMPARE(timeLine->getAudioTrack(0), track);
  QSignalSpy scale(timeLine, &TimeLine::scaleFactorChanged);
  AudioTrackStore::instance()->setScaleFactor(1.4);
  QCOMPARE(timeLine->getScaleFactor(), 1.4);
  QCOMPARE(scale.count(), 1);
  timeLine->setScaleFactor(1.4);
  QCOMPARE(scale.count(), 1);
  timeLine->removeAllAudioStrips();
  fixture.timeLine.reset();
  QVERIFY(!AudioTrackStore::instance());
  fixture.timeLine = std::make_unique<TimeLine>();
}

void TestStrips::lastSoundEndWidensTheContent()
{
  TimeLineFixture fixture({10});
  TimeLine *timeLine = fixture.timeLine.get();
  auto *track = new StandInAudioStrip(timeLine->getContentWidget(), timeLine);
  timeLine->insertAudioStrip(0, track);
  // A clip of 2 s at 24 fps from frame 30, 8 frames trimmed off its end: it ends at frame 70.
  track->loadSound(30, QStringLiteral("sound.wav"), 0, 8);
  QCOMPARE(timeLine->getLastSoundEnd(), 70);
  timeLine->refresh(false);
  QCOMPARE(timeLine->getContentWidget()->width(), std::max(timeLine->width(), timeLine->frameToX(70) + 30));
  timeLine->setZoomFactor(10);
  QCOMPARE(timeLine->getContentWidget()->width(), timeLine->frameToX(70) + 30);
  timeLine->removeAllAudioStrips();
}

void TestStrips::fileKeepsScaleAndTracksThroughTheTimeLine()
{
  QTemporaryDir folder;
  const QFileInfo file(folder.filePath(QStringLiteral("story.qsb")));
  TimeLineFixture fixture({10, 20});
  TimeLine *timeLine = fixture.timeLine.get();
  timeLine->setAudioStripMaker(makeStandInTrack);
  timeLine->addAudioStrip(QStringLiteral("Voices"), true, true, 0.75);
  timeLine->setScaleFactor(1.4);
  StoryboardXmlWriter writer(fixture.storyBoard(), file);
  QVERIFY(writer.saveToFile(false));

  timeLine->removeAllAudioStrips();
  timeLine->setScaleFactor(1.0);
  auto *loaded = new StoryBoard;
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(loaded);
  QFile device(file.filePath());
  QVERIFY(device.open(QIODevice::ReadOnly));
  StoryboardXmlReader reader(loaded, file);
  QVERIFY(reader.readStoryboard(&device));
  QCOMPARE(timeLine->getScale(), 1.4);
  QCOMPARE(timeLine->getAudioTrackCount(), 1);
  QCOMPARE(timeLine->getAudioTrack(0)->getName(), QStringLiteral("Voices"));
  QCOMPARE(timeLine->getAudioTrack(0)->getVolume(), 0.75);
  timeLine->removeAllAudioStrips();
}

QTEST_MAIN(TestStrips)
#include "tst_strips.moc"
