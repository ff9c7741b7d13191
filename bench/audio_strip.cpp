// The audio strips' waveforms: one repaint of 1280 pixels of an audio strip over a 10-minute 44.1 kHz stereo clip at
// three zoom levels, and a frame-rate change of a timeline whose two tracks hold a 10-minute sound cut into 20
// clips and a second 10-minute sound cut into 10. References in the same run: the sample reads that a repaint
// did when it drew each tenth of a frame from the samples, and reading every clip's whole sound for its peak,
// which a frame-rate change did for each clip. Prints the medians with the core count.

#include "audiostrip.h"
#include "soundtrack.h"
#include "benchsounds.h"
#include "benchtiming.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "storyboardbuilder.h"
#include "tapp.h"
#include "timeline.h"

#include <QApplication>
#include <QPainter>
#include <QThread>

#include <cstdio>

namespace
{
const int minutes = 10;

using BenchSounds::tone;

// Clips of the whole sound cut into pieces, one after the other from frame 0, the later ones clones of the first.
void placeCut(SoundTrack *track, const TSoundTrackP &sound, int pieces)
{
  TSmartPointerT<SoundSequence> whole(new SoundSequence(0, 0));
  whole->setFrameRate(track->getList()->getFrameRate());
  whole->setSoundTrack(sound);
  whole->durationSeconds = sound->getDuration();
  whole->computeWaveform();
  const int length = whole->getLength(), piece = length / pieces;
  for (int i = 0; i < pieces; ++i) {
    SoundSequence *clip = whole->clone();
    clip->setOffsets(i * piece, i == pieces - 1 ? 0 : length - (i + 1) * piece);
    clip->computeWaveform();
    track->insertSequence(i, clip);
  }
}
}

int main(int argc, char **argv)
{
  QApplication app(argc, argv);
  std::printf("cores: %d\n", QThread::idealThreadCount());
  TApp *tapp = TApp::instance();
  auto *storyBoard = new StoryBoard;
  storyBoard->setFps(24);
  tapp->getStoryBoardHandle()->setStoryBoard(storyBoard);
  StoryBoardBuilder builder(*storyBoard);
  builder.addScene({minutes * 60 * 24});
  builder.finish();
  auto *timeLine = new TimeLine;
  timeLine->resize(1280, 300);
  timeLine->onFPSChanged();
  timeLine->refresh(false);
  timeLine->show();

  // One clip of the whole sound on the first track.
  const double seconds = minutes * 60.0;
  const TSoundTrackP music = tone(44100, 2, seconds, 440);
  storyBoard->getSoundTracks()->appendTrack(new SoundTrack);
  auto *strip = qobject_cast<AudioStrip *>(timeLine->getAudioStrip(0));
  placeCut(strip->getTrack(), music, 1);
  SoundSequence *clip = strip->getSequence(0);
  // A view's width of the strip, from the clip's start.
  const QRect view(0, 0, 1280, strip->height());
  QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
  std::printf("repaint of %d pixels of an audio strip over a %d-minute 44.1 kHz stereo clip\n", view.width(), minutes);
  for (int zoom : {-10, 0, 20}) {
    timeLine->setZoomFactor(zoom, 0);
    const double scale = timeLine->getScale();
    const double repaint = BenchTiming::medianMs(
        [&] {
          QPainter painter(&target);
          strip->render(&painter, QPoint(), QRegion(view));
        },
        101);
    // What each repaint read before: every tenth it draws, from the samples.
    const int tenths = int(view.width() / scale) + 1, length = clip->getSamplesPerStep();
    double low = 0, high = 0;
    const double reads = BenchTiming::medianMs(
        [&] {
          for (int t = 0; t <= tenths; ++t)
            music->getMinMaxValue(qint64(t) * length, qint64(length) * (t + 1) - 1, 0, low, high);
        },
        101);
    std::printf("  zoom %3d (scale %.2f, %d tenths): repaint %.4f ms; reference, the reads a repaint did from the "
                "samples: %.4f ms\n",
                zoom, scale, tenths, repaint, reads);
  }

  // A second track; then the frame rate changes back and forth.
  storyBoard->getSoundTracks()->appendTrack(new SoundTrack);
  auto *second = qobject_cast<AudioStrip *>(timeLine->getAudioStrip(1));
  strip->getTrack()->removeSequence(clip);
  placeCut(strip->getTrack(), music, 20);
  placeCut(second->getTrack(), tone(48000, 1, seconds, 220), 10);
  QList<SoundSequence *> clips;
  for (AudioStrip *track : {strip, second})
    for (int i = 0; i < track->getSoundSequenceCount(); ++i)
      clips.append(track->getSequence(i));
  int rate = 24;
  const double change = BenchTiming::medianMs(
      [&] {
        rate = rate == 24 ? 25 : 24;
        storyBoard->setFps(rate);
        timeLine->onFPSChanged();
      },
      11);
  const double same = BenchTiming::medianMs([&] { timeLine->onFPSChanged(); }, 11);
  // What a frame-rate change read before: each clip's whole sound, for its peak.
  const double fresh = BenchTiming::medianMs(
      [&] {
        double low = 0, high = 0;
        for (SoundSequence *each : std::as_const(clips))
          each->getSoundTrack()->getMinMaxValue(0, each->getSoundTrack()->getSampleCount() - 1, 0, low, high);
      },
      11);
  std::printf("frame-rate change, %lld clips of 2 sounds of %d minutes: 24 <-> 25 fps %.1f ms, the same rate again "
              "%.3f ms; reference, every clip's sound read whole: %.1f ms\n",
              qint64(clips.size()), minutes, change, same, fresh);

  delete timeLine;
  tapp->getStoryBoardHandle()->setStoryBoard(nullptr);
  return 0;
}
