/*
 * Mixes the clips of sound tracks over a frame range into one new sound track. Frame numbers are
 * turned into sample positions at the output rate, and each clip's overlap is added into a shared
 * buffer of interleaved floats, where 1.0 is full scale. Sounds already at that rate are read in
 * place, others are first converted piece by piece. Limiting and rounding to the output format
 * happen once, after the last track is added, so the sum may pass full scale on the way.
 */
#include "soundmix.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Adds samples [s0, s0 + n) of a sound at the mix's own rate into the sum from out on, weighted, as fractions of
// full scale: a mono sound goes to every channel, a sound of more channels than a mono mix is averaged.
template <class Sample>
void addSameRate(const TSoundTrack &sound, qint64 s0, qint64 n, float *out, int channels, float weight, float offset,
                 float scale)
{
  const int sourceChannels = sound.getChannelCount();
  // One sample position holds one value per channel, so the start moves by s0 times the sound's
  // own channel count, not the mix's.
  const Sample *p = reinterpret_cast<const Sample *>(sound.rawData()) + s0 * sourceChannels;
  const float w = weight * scale;
  if (sourceChannels == channels) {
    // With equal channel counts the interleaving matches, so both buffers can be walked as one
    // flat run.
    const qint64 count = n * channels;
    for (qint64 i = 0; i < count; ++i)
      out[i] += (float(p[i]) - offset) * w;
  } else if (channels == 1) {
    // Dividing by the channel count keeps the level: stereo values 0.5 and 0.3 give 0.4 rather
    // than 0.8.
    const float average = w / float(sourceChannels);
    for (qint64 i = 0; i < n; ++i, p += sourceChannels) {
      float v = 0;
      for (int c = 0; c < sourceChannels; ++c)
        v += float(p[c]) - offset;
      out[i] += v * average;
    }
  } else {
    // The index stops at the source's last channel, so mono is repeated everywhere, while a
    // six-channel sound in a stereo mix gives only its first two.
    for (qint64 i = 0; i < n; ++i, p += sourceChannels, out += channels)
      for (int c = 0; c < channels; ++c)
        out[c] += (float(p[std::min(c, sourceChannels - 1)]) - offset) * w;
  }
}

// Picks the stored sample type by bit depth; offset and scale bring each type to about -1 to 1.
// Unsigned 8-bit has its zero at 128, so 192 becomes (192 - 128) / 128 = 0.5.
void addSameRate(const TSoundTrack &sound, qint64 s0, qint64 n, float *out, int channels, float weight)
{
  switch (sound.getFormat().bitsPerSample) {
  case 8:
    if (sound.getFormat().signedSample)
      addSameRate<int8_t>(sound, s0, n, out, channels, weight, 0, 1.0f / 128);
    else
      addSameRate<uint8_t>(sound, s0, n, out, channels, weight, 128, 1.0f / 128);
    break;
  case 16:
    addSameRate<int16_t>(sound, s0, n, out, channels, weight, 0, 1.0f / 32768);
    break;
  case 24:
    // 24-bit samples sit in the upper bits of a 32-bit integer, hence the division by 2^31. This
    // must agree with the shift of 8 in finish.
    addSameRate<int32_t>(sound, s0, n, out, channels, weight, 0, 1.0f / 2147483648.0f);
    break;
  default:
    addSameRate<float>(sound, s0, n, out, channels, weight, 0, 1.0f);
  }
}

// Adds one track's clips over the output samples [first, first + n) at a weight into interleaved floats.
void addTrack(const SoundMixTrack &track, int from, int to, int fps, const TSoundTrackFormat &format, double weight,
              std::vector<float> &sum)
{
  // The sum must hold the samples between these two positions times the channel count, which is
  // how sampleCount sizes it. Both use the same conversion of absolute frames, so rounding cannot
  // make them differ.
  const int rate = format.sampleRate, channels = format.channelCount;
  const qint64 first = TSop::frameToSample(from, rate, fps);
  const qint64 end = TSop::frameToSample(to, rate, fps);
  const TSoundTrackFormat floats(rate, 32, channels, true);
  for (const SoundMixClip &clip : track.clips) {
    const int vs = clip.visibleStart(), ve = clip.visibleEnd();
    if (ve < from)
      continue;
    // Leaving the loop here relies on the clips being ordered by visible start; an unsorted list
    // would lose later clips.
    if (vs > to)
      break;
    if (!clip.sound || ve <= vs)
      continue;
    // The clip's converted sound starts at the output sample of its start frame.
    const qint64 origin = TSop::frameToSample(clip.startFrame, rate, fps);
    // Clip to the requested range in samples. Clips that merely touch its edge pass the frame
    // tests above and drop out here, as k1 is then no greater than k0.
    const qint64 k0 = std::max(TSop::frameToSample(vs, rate, fps), first);
    const qint64 k1 = std::min(TSop::frameToSample(ve, rate, fps), end);
    if (k1 <= k0)
      continue;
    // Only the rate has to match for the direct path, since addSameRate handles differing depths
    // and channel counts.
    if (clip.sound->getSampleRate() == rate) {
      // Samples of the sound itself, without a copy; past its end there is silence.
      const qint64 s0 = k0 - origin, s1 = std::min(k1 - origin, clip.sound->getSampleCount());
      // Positions count from origin in the sound but from first in the sum. With origin 24000,
      // first 48000 and k0 48000, reading starts at sample 24000 and writing at 0.
      if (s1 > s0 && s0 >= 0)
        addSameRate(*clip.sound, s0, s1 - s0, sum.data() + (k0 - first) * channels, channels, float(weight));
      continue;
    }
    // The piece is requested in the mix's rate and channel count as floats, so it can be added
    // value by value; the loop below counts on it holding k1 - k0 samples.
    const TSoundTrackP piece = TSop::convertRange(clip.sound, floats, k0 - origin, k1 - k0);
    if (!piece)
      continue;
    const float *p = reinterpret_cast<const float *>(piece->rawData());
    float *out = sum.data() + (k0 - first) * channels;
    const size_t count = size_t(k1 - k0) * channels;
    const float w = float(weight);
    for (size_t i = 0; i < count; ++i)
      out[i] += p[i] * w;
  }
}

template <class Sample>
void quantize(const std::vector<float> &sum, TSoundTrack &out, double scale, double low, double high, double offset,
              int shift)
{
  auto *p = reinterpret_cast<Sample *>(out.rawData());
  for (size_t i = 0; i < sum.size(); ++i) {
    const double v = std::clamp(std::nearbyint(double(sum[i]) * scale), low, high) + offset;
    // Multiplying instead of shifting keeps negative values well defined in older C++ standards
    // too.
    p[i] = Sample(qint64(v) * (qint64(1) << shift));
  }
}

TSoundTrackP finish(const std::vector<float> &sum, const TSoundTrackFormat &format, qint64 n)
{
  TSoundTrackP out = TSoundTrack::create(format, n);
  if (!out)
    return out;
  switch (format.bitsPerSample) {
  case 8:
    if (format.signedSample)
      quantize<int8_t>(sum, *out, 128, -128, 127, 0, 0);
    else
      quantize<uint8_t>(sum, *out, 128, -128, 127, 128, 0);
    break;
  case 16:
    quantize<int16_t>(sum, *out, 32768, -32768, 32767, 0, 0);
    break;
  case 24:
    // Rounds to 24 bits, then moves the value up 8 bits: 0.5 becomes 4194304, stored as
    // 1073741824.
    quantize<int32_t>(sum, *out, 8388608, -8388608, 8388607, 0, 8);
    break;
  default: {
    auto *p = reinterpret_cast<float *>(out->rawData());
    for (size_t i = 0; i < sum.size(); ++i)
      p[i] = std::clamp(sum[i], -1.0f, 1.0f);
  }
  }
  return out;
}

qint64 sampleCount(int from, int to, const TSoundTrackFormat &format, int fps)
{
  // A reversed range counts as empty instead of giving a negative size.
  return std::max<qint64>(0, TSop::frameToSample(to, format.sampleRate, fps) -
                                 TSop::frameToSample(from, format.sampleRate, fps));
}
}

TSoundTrackFormat SoundMix::mixFormat(const SoundMixTrack &track)
{
  // The rate starts at 0, so the first sound with a positive rate replaces this whole format.
  // Without any sound the rate stays 0.
  TSoundTrackFormat format(0, 8, 1, true);
  for (const SoundMixClip &clip : track.clips) {
    if (!clip.sound)
      continue;
    const TSoundTrackFormat f = clip.sound->getFormat();
    if (f.sampleRate > format.sampleRate) {
      format = f;
    } else {
      format.bitsPerSample = std::max(format.bitsPerSample, f.bitsPerSample);
      format.channelCount = std::max(format.channelCount, f.channelCount);
    }
  }
  // The reader refuses sounds above the bound; a track made in memory does not raise the mix past it either.
  format.sampleRate = std::min(format.sampleRate, TSoundTrackFormat::maxSampleRate);
  return format;
}

// Mixes a single track at weight 1.0, leaving its volume out. A disabled track still yields
// silence of the full length.
TSoundTrackP SoundMix::mixTrack(const SoundMixTrack &track, int from, int to, int fps, const TSoundTrackFormat &format)
{
  if (!format.isValid() || fps <= 0)
    return TSoundTrackP();
  const qint64 n = sampleCount(from, to, format, fps);
  std::vector<float> sum(size_t(n) * format.channelCount, 0.0f);
  if (track.enabled)
    addTrack(track, from, to, fps, format, 1.0, sum);
  return finish(sum, format, n);
}

TSoundTrackP SoundMix::mix(const SoundMixSnapshot &snapshot, int from, int to)
{
  const auto firstWithClips = std::find_if(snapshot.tracks.begin(), snapshot.tracks.end(),
                                           [](const SoundMixTrack &t) { return !t.clips.isEmpty(); });
  if (firstWithClips == snapshot.tracks.end() || snapshot.fps <= 0)
    return TSoundTrackP();
  // The first track that has clips sets the format for the whole mix, even when it is disabled.
  return mixInFormat(snapshot, from, to, mixFormat(*firstWithClips));
}

TSoundTrackP SoundMix::mixInFormat(const SoundMixSnapshot &snapshot, int from, int to, const TSoundTrackFormat &format)
{
  const auto firstWithClips = std::find_if(snapshot.tracks.begin(), snapshot.tracks.end(),
                                           [](const SoundMixTrack &t) { return !t.clips.isEmpty(); });
  if (firstWithClips == snapshot.tracks.end() || snapshot.fps <= 0 || !format.isValid())
    return TSoundTrackP();
  const qint64 n = sampleCount(from, to, format, snapshot.fps);
  std::vector<float> sum;
  try {
    sum.assign(size_t(n) * format.channelCount, 0.0f);
  } catch (const std::bad_alloc &) {
    // A range too long for the float buffer ends in a null track, the same result as for unusable
    // input.
    return TSoundTrackP();
  }
  // Tracks before this one have no clips and add nothing. If all the rest are disabled, the result
  // is silence, not null.
  for (auto track = firstWithClips; track != snapshot.tracks.end(); ++track)
    if (track->enabled)
      addTrack(*track, from, to, snapshot.fps, format, track->volume, sum);
  return finish(sum, format, n);
}
