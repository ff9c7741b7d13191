#include "soundcommands.h"
#include "soundtracksfixture.h"

#include <QDataStream>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

// The audio strip under the pointer: trim zones, clicks that select clips, trims recorded as one step, drops of
// dragged clips, and painting.
class TestAudioStrip : public QObject
{
  Q_OBJECT

private:
  // A sound of length frames (2000 samples each) of pseudo-random samples, louder towards its middle so that its
  // waveform steps differ in height.
  static TSoundTrackP noise(int length, quint32 seed = 7)
  {
    TSoundTrackP sound = TSoundTrack::create(TSoundTrackFormat(48000, 16, 1, true), qint64(length) * 2000);
    auto *samples = reinterpret_cast<int16_t *>(sound->rawData());
    const qint64 n = sound->getSampleCount();
    for (qint64 i = 0; i < n; ++i) {
      seed = seed * 1103515245u + 12345u;
      const int envelope = 2000 + int(std::min(i, n - i) / 4);
      samples[i] = int16_t(int(seed >> 16) % envelope - envelope / 2);
    }
    return sound;
  }

  // The waveform levels of every step of a clip's sound, and of the steps around it.
  static QList<double> waveformOf(const SoundSequence &clip)
  {
    QList<double> levels;
    const int steps = int(clip.getSoundTrack()->getSampleCount() / std::max(1, clip.getSamplesPerStep()));
    for (int step = -1; step <= steps + 1; ++step) {
      double out[2] = {-99, -99};
      clip.getWaveformRange(step, out);
      levels << out[0] << out[1];
    }
    return levels;
  }

  // The strip position of a frame (scale 1, no scroll: ten pixels a frame), half-way down.
  static QPoint at(int frame, int dx = 5) { return QPoint(frame * 10 + dx, 25); }

private slots:
  void pressInTrimZoneDragsTheTrim_data()
  {
    QTest::addColumn<int>("pressFrame");
    QTest::addColumn<int>("dragFrame");
    QTest::addColumn<QString>("spans");
    QTest::newRow("start edge to the right") << 10 << 15 << "15-40";
    QTest::newRow("start edge cannot pass the sound's start") << 10 << 2 << "10-40";
    QTest::newRow("end edge to the left") << 39 << 30 << "10-31";
    QTest::newRow("end edge to one frame") << 39 << 10 << "10-11";
    QTest::newRow("end edge cannot leave less than a frame") << 39 << 5 << "10-40";
  }

  void pressInTrimZoneDragsTheTrim()
  {
    QFETCH(int, pressFrame);
    QFETCH(int, dragFrame);
    QFETCH(QString, spans);
    SoundTracksFixture f(1);
    f.place(0, 10, 40);
    AudioStrip *strip = f.strip(0);
    QVERIFY(QTest::qWaitForWindowExposed(f.timeLine.get(), 30000));
    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, at(pressFrame));
    QTest::mouseMove(strip, at(dragFrame));
    QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, at(dragFrame));
    QCOMPARE(f.spans(0), spans);
    if (spans == QLatin1String("10-40")) {
      QCOMPARE(f.stack.count(), 0);
      return;
    }
    QCOMPARE(f.stack.count(), 1);
    QCOMPARE(f.stack.undoText(), QStringLiteral("Edit Audio Clip"));
    f.stack.undo();
    QCOMPARE(f.spans(0), QStringLiteral("10-40"));
  }

  void oneFrameClipIsTrimmedAtItsEnd()
  {
    SoundTracksFixture f(1);
    // A sound of 20 frames trimmed to its first frame: dragged to the right, its end comes back.
    SoundSequence *clip = SoundTracksFixture::newClip(10, 20, 0, 19);
    f.track(0)->insertSequence(0, clip);
    QCOMPARE(f.spans(0), QStringLiteral("10-11"));
    QTest::mousePress(f.strip(0), Qt::LeftButton, Qt::NoModifier, at(10));
    QTest::mouseMove(f.strip(0), at(14));
    QTest::mouseRelease(f.strip(0), Qt::LeftButton, Qt::NoModifier, at(14));
    QCOMPARE(clip->getStartOffset(), 0);
    QCOMPARE(f.spans(0), QStringLiteral("10-15"));
  }

  void clicksSelectClips()
  {
    SoundTracksFixture f(2);
    for (int i = 0; i < 4; ++i)
      f.place(0, 10 + 20 * i, 20 + 20 * i);
    f.place(1, 10, 20);
    SoundSelection *selection = f.timeLine->getSoundSelection();
    auto selected = [&] {
      QStringList pairs;
      for (const auto &pair : selection->getPairs())
        pairs << QStringLiteral("%1,%2").arg(pair.first).arg(pair.second);
      return pairs.join(QLatin1Char(' '));
    };
    auto click = [&](int track, int frame, Qt::KeyboardModifiers modifiers) {
      QTest::mousePress(f.strip(track), Qt::LeftButton, modifiers, at(frame));
      QTest::mouseRelease(f.strip(track), Qt::LeftButton, modifiers, at(frame));
    };
    click(0, 35, Qt::NoModifier);
    QCOMPARE(selected(), QStringLiteral("0,1"));
    QVERIFY(selection->isCurrent());
    QCOMPARE(f.timeLine->getCurrentStrip(), 0);
    click(0, 75, Qt::ShiftModifier);
    QCOMPARE(selected(), QStringLiteral("0,1 0,2 0,3"));
    click(0, 55, Qt::ControlModifier);
    QCOMPARE(selected(), QStringLiteral("0,1 0,3"));
    click(1, 15, Qt::NoModifier);
    QCOMPARE(selected(), QStringLiteral("1,0"));
    QCOMPARE(f.timeLine->getCurrentStrip(), 1);
    click(0, 55, Qt::AltModifier);
    QCOMPARE(selected(), QStringLiteral("0,2 0,3"));
    click(0, 5, Qt::NoModifier); // no clip there
    QCOMPARE(selected(), QString());
    QCOMPARE(f.stack.count(), 0);
  }

  // The drop of clips dragged from track 0 to track 1: they all move one track down and a frame shift on, in
  // one step, and stay selected on their new track.
  void dropMovesDraggedClipsInOneStep()
  {
    SoundTracksFixture f(2);
    SoundSequence *a = f.place(0, 10, 20);
    SoundSequence *b = f.place(0, 30, 40);
    f.place(1, 0, 100);
    SoundSelection *selection = f.timeLine->getSoundSelection();
    selection->select(0, 0, true);
    selection->select(0, 1, true);
    f.timeLine->addDraggedClip(f.track(0), a);
    f.timeLine->addDraggedClip(f.track(0), b);
    f.timeLine->setDragSourceTrack(f.strip(0));
    QByteArray data;
    QDataStream(&data, QIODevice::WriteOnly) << qint32(12);
    QMimeData mime;
    mime.setData(QStringLiteral("sound/index"), data);
    QDragEnterEvent enter(at(17, 0), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.strip(1), &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(at(17, 0), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.strip(1), &move);
    QVERIFY(f.timeLine->isDropPreview());
    QCOMPARE(f.timeLine->getDropTrackOffset(), 1);
    QCOMPARE(f.timeLine->getDropFrameOffset(), 5);
    f.strip(1)->grab(); // the preview paints
    QDropEvent drop(QPointF(at(17, 0)), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.strip(1), &drop);
    QCOMPARE(f.stack.count(), 1);
    QCOMPARE(f.stack.undoText(), QStringLiteral("Move Audio Clip"));
    QCOMPARE(f.spans(0), QString());
    QCOMPARE(f.spans(1), QStringLiteral("0-15 15-25 25-35 35-45 45-100"));
    QVERIFY(selection->isSelected(1, 1) && selection->isSelected(1, 3));
    QCOMPARE(int(selection->getPairs().size()), 2);
    QVERIFY(f.overlaps().isEmpty());
    f.stack.undo();
    QCOMPARE(f.spans(0), QStringLiteral("10-20 30-40"));
    QCOMPARE(f.spans(1), QStringLiteral("0-100"));
  }

  // Two drags of the clips on tracks 1 and 2, each started on track 2. The first passes over track 1 and is given
  // up; the second passes only over track 0, where the clip of track 1 finds no track, and drops there five
  // frames on: the clips move along their own tracks, not to the track hovered in the earlier drag.
  void dropTargetIsResetAtEveryDragStart()
  {
    SoundTracksFixture f(3);
    f.place(1, 10, 20);
    f.place(2, 30, 40);
    SoundSelection *selection = f.timeLine->getSoundSelection();
    selection->select(1, 0, true);
    selection->select(2, 0, true);
    QByteArray data;
    QDataStream(&data, QIODevice::WriteOnly) << qint32(35);
    QMimeData mime;
    mime.setData(QStringLiteral("sound/index"), data);
    auto hover = [&](int track, int frame) {
      QDragEnterEvent enter(at(frame, 0), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(f.strip(track), &enter);
      QDragMoveEvent move(at(frame, 0), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(f.strip(track), &move);
    };
    // The drag runs from the strip's mouse move; whether the platform's drag returns at once or runs a loop of
    // its own, the events over the tracks come while it is under way.
    auto dragFromTrack2 = [&](const std::function<void()> &whileDragging) {
      bool done = false;
      QTimer::singleShot(0, [&] {
        whileDragging();
        done = true;
        QTest::mouseRelease(f.strip(2), Qt::LeftButton, Qt::NoModifier, at(35));
      });
      QTest::mousePress(f.strip(2), Qt::LeftButton, Qt::NoModifier, at(35));
      QTest::mouseMove(f.strip(2), at(37));
      QTRY_VERIFY(done);
    };
    dragFromTrack2([&] {
      hover(1, 35);
      QCOMPARE(f.timeLine->getDropTrackOffset(), -1);
    });
    QCOMPARE(f.stack.count(), 0);
    dragFromTrack2([&] {
      hover(0, 40);
      QCOMPARE(f.timeLine->getDropTrackOffset(), 0);
      QDropEvent drop(QPointF(at(40, 0)), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(f.strip(0), &drop);
    });
    QCOMPARE(f.spans(0), QString());
    QCOMPARE(f.spans(1), QStringLiteral("15-25"));
    QCOMPARE(f.spans(2), QStringLiteral("35-45"));
    QCOMPARE(f.stack.count(), 1);
  }

  void paintsClipsWaveformsAndTrims()
  {
    SoundTracksFixture f(1);
    // A loud sample in frame 20 of the sound.
    TSoundTrackP sound = TSoundTrack::create(TSoundTrackFormat(48000, 16, 1, true), 30 * 2000);
    reinterpret_cast<int16_t *>(sound->rawData())[20 * 2000 + 5] = 30000;
    SoundSequence *clip = SoundTracksFixture::clipOf(sound, 10, 2, 3);
    f.track(0)->insertSequence(0, clip);
    const QImage picture = f.strip(0)->grab().toImage();
    // Clip colour inside the clip, the strip's grey outside, the waveform's colour at the peak's tenth.
    QCOMPARE(picture.pixelColor(at(15).x(), 45), QColor(253, 242, 178));
    QCOMPARE(picture.pixelColor(at(5).x(), 45), QColor(120, 120, 120));
    QCOMPARE(picture.pixelColor(at(30, 0).x(), 30), QColor(171, 152, 45));
    // Trim marks at the visible start.
    QCOMPARE(picture.pixelColor(at(12, 1).x(), 40), QColor(225, 200, 59));
    f.strip(0)->setTrackEnabled(false);
    QCOMPARE(f.strip(0)->grab().toImage().pixelColor(at(15).x(), 45), QColor(140, 140, 140));
  }

  void waveformIsDrawnFromTheMeasuredSteps_data()
  {
    QTest::addColumn<int>("zoom");
    QTest::addColumn<int>("scrollFrame");
    QTest::newRow("ten pixels a frame") << 0 << 0;
    QTest::newRow("zoomed in") << 30 << 0;
    QTest::newRow("zoomed in and scrolled") << 60 << 25;
  }

  // The strip draws the levels its clips measured when their waveform was computed: the same pixels as a
  // fresh measurement of the samples, and no repaint reads the samples again.
  void waveformIsDrawnFromTheMeasuredSteps()
  {
    QFETCH(int, zoom);
    QFETCH(int, scrollFrame);
    SoundTracksFixture f(1);
    const TSoundTrackP sound = noise(60);
    SoundSequence *clip = SoundTracksFixture::clipOf(sound, 5, 3, 4);
    f.track(0)->insertSequence(0, clip);
    f.timeLine->setZoomFactor(zoom);
    if (scrollFrame > 0)
      f.timeLine->horizontalScrollBar()->setValue(scrollFrame * 10);
    const QImage drawn = f.strip(0)->grab().toImage();

    // The same clip measured afresh from the same samples, in its place, gives the same picture.
    TSmartPointerT<SoundSequence> fresh(clip->clone());
    fresh->setSoundTrack(sound->clone());
    fresh->computeWaveform();
    const TSmartPointerT<SoundSequence> held(clip);
    f.track(0)->removeSequence(clip);
    f.track(0)->insertSequence(0, fresh.getPointer());
    QCOMPARE(f.strip(0)->grab().toImage(), drawn);
    f.track(0)->removeSequence(fresh.getPointer());
    f.track(0)->insertSequence(0, clip);

    // Silencing the samples afterwards leaves the waveform as it was measured.
    auto *samples = reinterpret_cast<int16_t *>(sound->rawData());
    std::fill(samples, samples + sound->getSampleCount(), int16_t(0));
    QCOMPARE(f.strip(0)->grab().toImage(), drawn);
    // A clip measured from silence draws no waveform: the picture above did show one.
    f.track(0)->removeSequence(clip);
    f.track(0)->insertSequence(0, SoundTracksFixture::clipOf(sound->clone(), 5, 3, 4));
    QVERIFY(f.strip(0)->grab().toImage() != drawn);
  }

  // A frame rate change measures each sound once, for the clips that share it, and the same rate again keeps
  // what was measured; the clips' waveforms are those of a fresh measurement at the new rate.
  void frameRateChangeMeasuresEachSoundOnce()
  {
    SoundTracksFixture f(2);
    const TSoundTrackP music = noise(100), voice = noise(40, 11);
    SoundSequence *first = SoundTracksFixture::clipOf(music, 0, 0, 50);
    f.track(0)->insertSequence(0, first);
    SoundSequence *second = first->clone();
    second->setOffsets(50, 0);
    second->computeWaveform();
    f.track(0)->insertSequence(1, second);
    SoundSequence *other = SoundTracksFixture::clipOf(voice, 10);
    f.track(1)->insertSequence(0, other);
    QCOMPARE(second->getWaveformSteps(), first->getWaveformSteps());

    f.storyBoard()->setFps(25);
    TApp::instance()->getStoryBoardHandle()->notifyFPSChanged();
    QCOMPARE(first->getSamplesPerStep(), 192);
    QCOMPARE(second->getWaveformSteps(), first->getWaveformSteps());
    QVERIFY(other->getWaveformSteps() != first->getWaveformSteps());
    for (SoundSequence *clip : {first, second, other}) {
      TSmartPointerT<SoundSequence> fresh(SoundTracksFixture::clipOf(clip->getSoundTrack()->clone(), 0));
      fresh->setFrameRate(25);
      fresh->computeWaveform();
      QCOMPARE(clip->getSamplesPerFrame(), fresh->getSamplesPerFrame());
      QCOMPARE(clip->getSoundFrameCount(), fresh->getSoundFrameCount());
      QCOMPARE(clip->getMaxLevel(), fresh->getMaxLevel());
      QCOMPARE(waveformOf(*clip), waveformOf(*fresh));
    }
    // The same rate again changes nothing that was measured.
    const WaveformSteps *measured = first->getWaveformSteps();
    TApp::instance()->getStoryBoardHandle()->notifyFPSChanged();
    QCOMPARE(first->getWaveformSteps(), measured);
    QCOMPARE(second->getWaveformSteps(), measured);
  }
};

QTEST_MAIN(TestAudioStrip)
#include "tst_audiostrip.moc"
