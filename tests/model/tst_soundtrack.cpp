#include "soundcraft.h"
#include "soundfixture.h"
#include "soundtrack.h"
#include "storyboard.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

namespace
{
// A 48 kHz mono sound of a constant level, frames long at 24 fps (2000 samples a frame).
TSoundTrackP level(int frames, int16_t value)
{
  TSoundTrackP track = TSoundTrack::create(TSoundTrackFormat(48000, 16, 1, true), qint64(frames) * 2000);
  auto *samples = reinterpret_cast<int16_t *>(track->rawData());
  std::fill(samples, samples + track->getSampleCount(), value);
  return track;
}

// A clip of the sound at a start frame with trims, measured at 24 fps.
SoundPointer clipOf(const TSoundTrackP &sound, int startFrame, int startOffset = 0, int endOffset = 0)
{
  SoundPointer clip(new SoundSequence(0, 0));
  clip->setFrameRate(24);
  clip->setSoundTrack(sound);
  clip->durationSeconds = sound->getDuration();
  clip->setStartFrame(startFrame);
  clip->setOffsets(startOffset, endOffset);
  return clip;
}

int16_t sampleAt(const TSoundTrackP &track, qint64 sample)
{
  return reinterpret_cast<const int16_t *>(track->rawData())[sample * track->getChannelCount()];
}

// The visible spans of a track's clips in list order: "10-25 25-40".
QString spans(const SoundTrack &track)
{
  QStringList out;
  for (int i = 0; i < track.getSoundSequenceCount(); ++i)
    out << QStringLiteral("%1-%2")
               .arg(track.getSoundSequence(i)->getVisibleStart())
               .arg(track.getSoundSequence(i)->getVisibleEnd());
  return out.join(QLatin1Char(' '));
}
}

// The storyboard's sound tracks: their clips, the list's announcements, loading and the mix, without any view.
class TestSoundTrack : public QObject
{
  Q_OBJECT

private slots:
  void storyBoardOwnsItsTracks()
  {
    StoryBoard storyBoard;
    QVERIFY(storyBoard.getSoundTracks());
    QCOMPARE(storyBoard.getSoundTracks()->getTrackCount(), 0);
    storyBoard.getSoundTracks()->appendTrack(new SoundTrack(QStringLiteral("Voices")));
    QCOMPARE(storyBoard.getSoundTracks()->getTrack(0)->getName(), QStringLiteral("Voices"));
  }

  // A track's volume stays within the mixer's range, whoever gives it.
  void volumeStaysInTheMixersRange_data()
  {
    QTest::addColumn<double>("given");
    QTest::addColumn<double>("kept");
    QTest::newRow("half") << 0.5 << 0.5;
    QTest::newRow("silent") << 0.0 << 0.0;
    QTest::newRow("1e308") << 1e308 << SoundTrack::maxVolume;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << SoundTrack::maxVolume;
    QTest::newRow("negative") << -2.0 << SoundTrack::minVolume;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << SoundTrack::maxVolume;
  }

  void volumeStaysInTheMixersRange()
  {
    QFETCH(double, given);
    QFETCH(double, kept);
    const SoundTrackP made(new SoundTrack(QStringLiteral("made"), true, true, given));
    QCOMPARE(made->getVolume(), kept);
    const SoundTrackP set(new SoundTrack(QStringLiteral("set"), true, true, 0.25));
    set->setVolume(given);
    QCOMPARE(set->getVolume(), kept);
  }

  void clipsStayInOrderOfTheirVisibleStart()
  {
    SoundTrack track;
    const SoundPointer late = clipOf(level(10, 0), 40), early = clipOf(level(10, 0), 5, 2, 0);
    track.insertSequence(0, late.getPointer());
    track.insertSequence(5, early.getPointer());
    QCOMPARE(spans(track), QStringLiteral("7-15 40-50"));
    QCOMPARE(track.sequenceAt(14), early.getPointer());
    QCOMPARE(track.sequenceAt(15), nullptr);
    QCOMPARE(track.sequenceAtOtherThan(45, late.getPointer()), nullptr);
    QCOMPARE(track.sequencesInRange(10, 41).size(), 2);
    late->setStartFrame(0);
    track.sortSequences();
    QCOMPARE(spans(track), QStringLiteral("0-10 7-15"));
    track.removeSequence(late.getPointer());
    track.removeSequence(late.getPointer());
    QCOMPARE(spans(track), QStringLiteral("7-15"));
    // The track held its own reference: the clip lives on with its last holder.
    QCOMPARE(late->getRefCount(), 1);
  }

  // Each storyboard's clips count their frames at its own frame rate, whatever another board of the program uses:
  // a change of the rate measures them again, and a clip copied to another board takes that board's rate.
  void clipsCountFramesAtTheirStoryboardsRate()
  {
    StoryBoard at24, at12;
    at24.setFps(24);
    at12.setFps(12);
    for (StoryBoard *board : {&at24, &at12}) {
      board->getSoundTracks()->appendTrack(new SoundTrack);
      board->getSoundTracks()->getTrack(0)->insertSequence(0, clipOf(level(48, 1000), 0, 0, 8).getPointer());
    }
    SoundSequence *clip24 = at24.getSoundTracks()->getTrack(0)->getSoundSequence(0);
    SoundSequence *clip12 = at12.getSoundTracks()->getTrack(0)->getSoundSequence(0);
    QCOMPARE(clip24->getLength(), 48);
    QCOMPARE(clip24->getVisibleEnd(), 40);
    QCOMPARE(clip12->getLength(), 24);
    QCOMPARE(clip12->getVisibleEnd(), 16);
    QCOMPARE(clip12->getSamplesPerFrame(), 4000);

    at12.setFps(25);
    QCOMPARE(clip12->getLength(), 50);
    QCOMPARE(clip12->getSamplesPerFrame(), 1920);
    QCOMPARE(clip24->getLength(), 48);

    const SoundPointer copy(clip24->clone());
    at12.getSoundTracks()->getTrack(0)->insertSequence(1, copy.getPointer());
    QCOMPARE(copy->getLength(), 50);
    QCOMPARE(copy->getSamplesPerFrame(), 1920);
    QCOMPARE(clip24->getLength(), 48);
  }

  // A track taken out of its board (held by an undo step) while the rate changed counts at the new one when it
  // comes back.
  void trackBackInItsListTakesTheRate()
  {
    StoryBoard board;
    board.setFps(24);
    SoundTrackList *tracks = board.getSoundTracks();
    const SoundTrackP track(new SoundTrack);
    tracks->appendTrack(track.getPointer());
    track->insertSequence(0, clipOf(level(48, 1000), 0).getPointer());
    tracks->removeTrack(track.getPointer());
    board.setFps(12);
    QCOMPARE(track->getSoundSequence(0)->getLength(), 48);
    tracks->appendTrack(track.getPointer());
    QCOMPARE(track->getSoundSequence(0)->getLength(), 24);
    QCOMPARE(track->getSoundSequence(0)->getSamplesPerFrame(), 4000);
  }

  void listAnnouncesTracksAndTheirChanges()
  {
    SoundTrackList list;
    QSignalSpy inserted(&list, &SoundTrackList::trackInserted), removed(&list, &SoundTrackList::trackRemoved),
        moved(&list, &SoundTrackList::trackMoved), changed(&list, &SoundTrackList::trackChanged);
    const SoundTrackP a(new SoundTrack(QStringLiteral("a"))), b(new SoundTrack(QStringLiteral("b")));
    list.appendTrack(a.getPointer());
    list.insertTrack(0, b.getPointer());
    QCOMPARE(inserted.size(), 2);
    QCOMPARE(inserted.at(1).at(0).toInt(), 0);
    QCOMPARE(list.indexOfTrack(a.getPointer()), 1);
    // A track is in one list at most.
    list.appendTrack(a.getPointer());
    QCOMPARE(list.getTrackCount(), 2);

    a->setVolume(0.5);
    a->setVolume(0.5);
    a->setEnabled(false);
    a->setName(QStringLiteral("renamed"));
    a->setVisible(false);
    a->insertSequence(0, clipOf(level(3, 0), 0).getPointer());
    QCOMPARE(changed.size(), 5);
    QCOMPARE(changed.last().at(0).value<SoundTrack *>(), a.getPointer());

    list.moveTrack(0, 1);
    QCOMPARE(moved.size(), 1);
    QCOMPARE(list.getTrack(0), a.getPointer());
    list.removeTrack(a.getPointer());
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.at(0).at(1).toInt(), 0);
    QCOMPARE(a->getList(), nullptr);
    // Out of the list the track announces nothing.
    a->setVolume(1.0);
    QCOMPARE(changed.size(), 5);
    list.clear();
    QCOMPARE(list.getTrackCount(), 0);
    QCOMPARE(removed.size(), 2);
  }

  void mixFollowsVolumeAndMute_data()
  {
    QTest::addColumn<double>("volume");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("expected");
    QTest::newRow("full") << 1.0 << true << 3000;
    QTest::newRow("half volume") << 0.5 << true << 2000;
    QTest::newRow("muted") << 1.0 << false << 1000;
  }

  // Two tracks of constant levels overlapping: the second track's volume and mute change the sum.
  void mixFollowsVolumeAndMute()
  {
    QFETCH(double, volume);
    QFETCH(bool, enabled);
    QFETCH(int, expected);
    StoryBoard storyBoard;
    storyBoard.setFps(24);
    SoundTrackList *tracks = storyBoard.getSoundTracks();
    tracks->appendTrack(new SoundTrack);
    tracks->appendTrack(new SoundTrack);
    tracks->getTrack(0)->insertSequence(0, clipOf(level(20, 1000), 0).getPointer());
    tracks->getTrack(1)->insertSequence(0, clipOf(level(20, 2000), 10).getPointer());
    tracks->getTrack(1)->setVolume(volume);
    tracks->getTrack(1)->setEnabled(enabled);
    const TSoundTrackP mixed = tracks->mix(0, 20, 24);
    QVERIFY(mixed);
    QCOMPARE(mixed->getSampleCount(), qint64(20 * 2000));
    QVERIFY(qAbs(sampleAt(mixed, 5 * 2000) - 1000) <= 1);
    QVERIFY2(qAbs(sampleAt(mixed, 15 * 2000) - expected) <= 1, qPrintable(QString::number(sampleAt(mixed, 15 * 2000))));
    // The snapshot mixes the same on any thread.
    QCOMPARE(SoundMix::mix(tracks->getMixSnapshot(24), 0, 20)->getSampleCount(), mixed->getSampleCount());
  }

  void noTracksOrNoClipsMixNothing()
  {
    SoundTrackList list;
    QVERIFY(!list.mix(0, 24, 24));
    list.appendTrack(new SoundTrack);
    QVERIFY(!list.mix(0, 24, 24));
    QCOMPARE(list.getLastSoundEnd(24), 0);
  }

  void lastSoundEndOverEveryTrack()
  {
    SoundTrackList list;
    list.setFrameRate(24);
    list.appendTrack(new SoundTrack);
    list.appendTrack(new SoundTrack);
    list.getTrack(0)->insertSequence(0, clipOf(level(30, 0), 40, 0, 5).getPointer());
    list.getTrack(1)->insertSequence(0, clipOf(level(10, 0), 0).getPointer());
    QCOMPARE(list.getLastSoundEnd(24), 65);
  }

  // A file is read once per path: the second clip shares the first one's sound, even once the file is gone.
  void loadedSoundIsShared()
  {
    QTemporaryDir dir;
    MAKE_SOUND(path, dir.path(), QStringLiteral("tone.wav"), 48000, 1, 16, 1.0);
    SoundTrackList list;
    list.setFrameRate(24);
    list.appendTrack(new SoundTrack);
    const SoundPointer first = list.loadClip(0, path, 0, 0);
    QVERIFY(first);
    QCOMPARE(first->getLength(), 24);
    QVERIFY(first->getWaveformSteps());
    list.getTrack(0)->insertSequence(0, first.getPointer());
    QVERIFY(list.hasLoadedSound(path));
    QVERIFY(list.isSoundFileUsed(QStringLiteral("tone.wav")));
    QVERIFY(QFile::remove(path));
    const SoundPointer second = list.loadClip(30, path, 2, 3);
    QVERIFY(second);
    QCOMPARE(second->getSoundTrack(), first->getSoundTrack());
    QCOMPARE(second->getWaveformSteps(), first->getWaveformSteps());
    QCOMPARE(second->getVisibleStart(), 32);
  }

  // The mix takes the highest rate of the clips whose sounds could be read, never one above the bound: sounds at
  // both ends of the bounds mix at 768 kHz, a file of an impossible rate is refused and leaves the rate to the
  // others, and a sound made in memory above the bound does not raise the mix past it.
  void mixRateIsTheHighestOfTheReadableClips_data()
  {
    QTest::addColumn<QList<int>>("fileRates"); // files read one after another, a second apart
    QTest::addColumn<int>("memoryRate");       // a sound made in memory after them; 0 for none
    QTest::addColumn<int>("mixRate");
    QTest::newRow("both bounds") << QList<int>{1000, 768000} << 0 << 768000;
    QTest::newRow("536878912 Hz file left out") << QList<int>{8000, 536878912} << 0 << 8000;
    QTest::newRow("1 Hz file left out") << QList<int>{1, 44100} << 0 << 44100;
    QTest::newRow("made in memory above the bound") << QList<int>{8000} << 536878912 << 768000;
  }

  void mixRateIsTheHighestOfTheReadableClips()
  {
    QFETCH(QList<int>, fileRates);
    QFETCH(int, memoryRate);
    QFETCH(int, mixRate);
    QTemporaryDir dir;
    SoundTrackList list;
    list.setFrameRate(24);
    list.appendTrack(new SoundTrack);
    SoundTrack *track = list.getTrack(0);
    QList<int> placed; // the start frames of the clips read
    for (int i = 0; i < fileRates.size(); ++i) {
      const int rate = fileRates[i];
      const bool readable = rate >= TSoundTrackFormat::minSampleRate && rate <= TSoundTrackFormat::maxSampleRate;
      // A second of a 100 Hz tone at half of full scale; 200 silent samples where a second would not fit.
      const QString path = dir.filePath(QStringLiteral("%1.wav").arg(rate));
      QVERIFY(SoundCraft::write(
          path, SoundCraft::file(SoundCraft::Wav, false, quint32(rate),
                                 readable ? SoundCraft::tone(rate, rate, 100, 0.5) : SoundCraft::silence(200))));
      QString error;
      const SoundPointer clip = list.loadClip(24 * i, path, 0, 0, &error);
      QCOMPARE(bool(clip), readable);
      if (!clip) {
        QVERIFY2(error.contains(QStringLiteral("%1 Hz").arg(rate)), qPrintable(error));
        continue;
      }
      track->insertSequence(track->getSoundSequenceCount(), clip.getPointer());
      placed << 24 * i;
    }
    if (memoryRate)
      track->insertSequence(
          track->getSoundSequenceCount(),
          clipOf(TSoundTrack::create(TSoundTrackFormat(memoryRate, 16, 1, true), 400), 24 * fileRates.size())
              .getPointer());
    QCOMPARE(SoundMix::mixFormat(list.getMixSnapshot(24).tracks.first()).sampleRate, mixRate);
    for (int start : std::as_const(placed)) {
      const TSoundTrackP mixed = list.mix(start, start + 24, 24);
      QVERIFY(mixed);
      QCOMPARE(mixed->getSampleRate(), mixRate);
      QCOMPARE(mixed->getSampleCount(), qint64(mixRate));
      double min = 0, max = 0;
      mixed->getMinMaxValue(0, mixed->getSampleCount() - 1, 0, min, max);
      QVERIFY2(qAbs(max - 0.5) < 0.02 && qAbs(min + 0.5) < 0.02,
               qPrintable(QStringLiteral("from frame %1: %2 to %3").arg(start).arg(min).arg(max)));
    }
  }

  void unreadableFileGivesAReason()
  {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken.wav"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("RIFF and nothing more");
    file.close();
    SoundTrackList list;
    QString error;
    QVERIFY(!list.loadClip(0, path, 0, 0, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!list.hasLoadedSound(path));
    const SoundPointer missing = SoundTrackList::missingClip(12, path, 1, 2);
    QVERIFY(missing->isMissing());
    QCOMPARE(missing->getFilePath(), path);
    QCOMPARE(missing->getVisibleStart(), 13);
  }
};

QTEST_GUILESS_MAIN(TestSoundTrack)
#include "tst_soundtrack.moc"
