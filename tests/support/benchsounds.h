#pragma once

#include "tsound.h"

#include <cmath>

// Sounds made for the benchmarks.
namespace BenchSounds
{
// A 16-bit sine of a frequency at a sample rate, the channels a radian apart.
inline TSoundTrackP tone(int rate, int channels, double seconds, double frequency)
{
  const qint64 n = qint64(rate * seconds);
  TSoundTrackP track = TSoundTrack::create(TSoundTrackFormat(rate, 16, channels, true), n);
  auto *p = reinterpret_cast<int16_t *>(track->rawData());
  for (qint64 i = 0; i < n; ++i)
    for (int c = 0; c < channels; ++c)
      p[i * channels + c] = int16_t(8000 * std::sin(2 * M_PI * frequency * double(i) / rate + c));
  return track;
}
} // namespace BenchSounds
