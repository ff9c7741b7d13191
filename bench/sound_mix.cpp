// Mixes a 10-minute storyboard of four audio tracks (one of them 22.05 kHz, resampled to the mix's 44.1 kHz) the
// way the player does: in chunks of 250 frames over the whole film, and the first 72-frame chunk alone on a
// cold start. Also computes the waveform statistics of a 10-minute stereo sound. Reference in the same run:
// copying the same amount of 44.1 kHz stereo samples without mixing. Prints the figures.

#include "benchsounds.h"
#include "soundmix.h"
#include "soundsequence.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{
const int fps = 24;
const int minutes = 10;
const int frames = minutes * 60 * fps;

double ms(const std::function<void()> &work)
{
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

using BenchSounds::tone;

// Four tracks: the first three of 44.1 kHz stereo clips of 30 s with gaps, the last one 22.05 kHz mono clips.
SoundMixSnapshot storyboard()
{
  SoundMixSnapshot snapshot;
  snapshot.fps = fps;
  const TSoundTrackP stereo = tone(44100, 2, 30, 440), mono = tone(22050, 1, 30, 220);
  for (int t = 0; t < 4; ++t) {
    SoundMixTrack track;
    track.volume = 0.5 + 0.1 * t;
    const TSoundTrackP sound = t == 3 ? mono : stereo;
    for (int start = t * 7; start < frames; start += 30 * fps + 12)
      track.clips.append({sound, start, 3, 2, 30 * fps});
    snapshot.tracks.append(track);
  }
  return snapshot;
}
}

int main(int argc, char **argv)
{
  QCoreApplication app(argc, argv);
  const SoundMixSnapshot snapshot = storyboard();
  std::printf("cores: %d\n", QThread::idealThreadCount());

  // The player's first chunk when it starts: cold (the first mix of the process, which also builds the
  // resampler's filter tables) and then at other starting frames.
  TSoundTrackP first;
  const double cold = ms([&] { first = SoundMix::mix(snapshot, 0, 72); });
  std::vector<double> warm;
  for (int start = 1000; start < frames - 72; start += 1500)
    warm.push_back(ms([&] { first = SoundMix::mix(snapshot, start, start + 72); }));
  std::sort(warm.begin(), warm.end());
  std::printf("first 72-frame chunk: cold %.2f ms, at other frames median %.2f ms (%lld samples at %d Hz)\n", cold,
              warm[warm.size() / 2], first ? first->getSampleCount() : 0LL, first ? first->getSampleRate() : 0);

  qint64 samples = 0;
  const double whole = ms([&] {
    for (int from = 0; from < frames; from += 250) {
      const TSoundTrackP chunk = SoundMix::mix(snapshot, from, std::min(frames, from + 250));
      samples += chunk ? chunk->getSampleCount() : 0;
    }
  });
  const double seconds = minutes * 60.0;
  std::printf("%d min, 4 tracks, 250-frame chunks: %.0f ms, %.0fx real time (%lld samples)\n", minutes, whole,
              seconds * 1000.0 / whole, samples);

  // Reference: moving as many stereo 16-bit samples without any mixing.
  std::vector<int16_t> from(size_t(samples) * 2, 1), to(size_t(samples) * 2);
  const double copy = ms([&] { std::copy(from.begin(), from.end(), to.begin()); });
  std::printf("reference, copying the mixed samples once: %.1f ms\n", copy);

  TSmartPointerT<SoundSequence> clip(new SoundSequence(0, 0));
  clip->setFrameRate(fps);
  clip->setSoundTrack(tone(44100, 2, seconds, 440));
  clip->durationSeconds = seconds;
  const double waveform = ms([&] { clip->computeWaveform(); });
  double range[2] = {0, 0};
  const double steps = ms([&] {
    for (int step = 0; step < frames * 10; ++step)
      clip->getWaveformRange(step, range);
  });
  std::printf("waveform of a %d-minute stereo sound: statistics %.1f ms, all %d steps %.1f ms\n", minutes, waveform,
              frames * 10, steps);
  return 0;
}
