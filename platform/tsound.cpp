#include "tsound.h"

#include "tsystem.h"

#include <QFile>
#include <QtEndian>

#include <sndfile.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <numeric>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

int TSoundTrackFormat::bytesPerChannel() const
{
  switch (bitsPerSample) {
  case 8:
    return 1;
  case 16:
    return 2;
  case 24:
  case 32:
    return 4;
  default:
    return 0;
  }
}

bool TSoundTrackFormat::isValid() const
{
  return sampleRate > 0 && channelCount >= 1 && channelCount <= 8 && bytesPerChannel() > 0;
}

TSoundTrack::TSoundTrack(const TSoundTrackFormat &format, qint64 sampleCount)
    : m_format(format), m_sampleCount(sampleCount)
{
  m_data.resize(size_t(sampleCount * format.sampleSize()));
  // Unsigned 8-bit silence is the middle of the range.
  if (format.bitsPerSample == 8 && !format.signedSample)
    std::fill(m_data.begin(), m_data.end(), uint8_t(0x80));
}

TSoundTrackP TSoundTrack::create(const TSoundTrackFormat &format, qint64 sampleCount)
{
  if (!format.isValid() || sampleCount < 0 || sampleCount > maxBytes / format.sampleSize())
    return TSoundTrackP();
  try {
    return TSoundTrackP(new TSoundTrack(format, sampleCount));
  } catch (const std::bad_alloc &) {
    return TSoundTrackP();
  }
}

double TSoundTrack::getDuration() const
{
  return m_format.sampleRate > 0 ? double(m_sampleCount) / m_format.sampleRate : 0.0;
}

qint64 TSoundTrack::secondsToSamples(double seconds) const
{
  return std::max<qint64>(0, qint64(seconds * m_format.sampleRate));
}

TSoundTrackP TSoundTrack::clone() const
{
  TSoundTrackP copyTrack = create(m_format, m_sampleCount);
  if (copyTrack)
    std::copy(m_data.begin(), m_data.end(), copyTrack->m_data.begin());
  return copyTrack;
}

TSoundTrackP TSoundTrack::extract(qint64 s0, qint64 s1) const
{
  s0 = std::max<qint64>(0, s0);
  s1 = std::min(s1, m_sampleCount - 1);
  if (s1 < s0)
    return TSoundTrackP();
  TSoundTrackP part = create(m_format, s1 - s0 + 1);
  if (part) {
    const size_t size = size_t(getSampleSize());
    std::memcpy(part->rawData(), m_data.data() + size_t(s0) * size, size_t(s1 - s0 + 1) * size);
  }
  return part;
}

bool TSoundTrack::copy(const TSoundTrack &source, qint64 dst)
{
  if (source.m_format != m_format)
    return false;
  qint64 from = 0;
  if (dst < 0) {
    from = -dst;
    dst = 0;
  }
  const qint64 n = std::min(source.m_sampleCount - from, m_sampleCount - dst);
  if (n <= 0)
    return true;
  const size_t size = size_t(getSampleSize());
  std::memcpy(m_data.data() + size_t(dst) * size, source.m_data.data() + size_t(from) * size, size_t(n) * size);
  return true;
}

void TSoundTrack::blank(qint64 s0, qint64 s1)
{
  s0 = std::max<qint64>(0, s0);
  s1 = std::min(s1, m_sampleCount - 1);
  if (s1 < s0)
    return;
  const size_t size = size_t(getSampleSize());
  const uint8_t silence = m_format.bitsPerSample == 8 && !m_format.signedSample ? 0x80 : 0;
  std::fill(m_data.begin() + ptrdiff_t(size_t(s0) * size), m_data.begin() + ptrdiff_t(size_t(s1 + 1) * size), silence);
}

namespace
{
// One channel's sample as a fraction of full scale.
template <class Sample>
double level(Sample value);
template <>
double level(uint8_t v)
{
  return (int(v) - 128) / 128.0;
}
template <>
double level(int8_t v)
{
  return v / 128.0;
}
template <>
double level(int16_t v)
{
  return v / 32768.0;
}
template <>
double level(int32_t v)
{
  return v / 2147483648.0;
}
template <>
double level(float v)
{
  return v;
}

template <class Sample>
void minMaxOf(const uint8_t *data, qint64 s0, qint64 s1, int channels, int channel, double &min, double &max)
{
  const Sample *p = reinterpret_cast<const Sample *>(data) + s0 * channels + channel;
  Sample lo = *p, hi = *p;
  for (qint64 s = s0; s <= s1; ++s, p += channels) {
    lo = std::min(lo, *p);
    hi = std::max(hi, *p);
  }
  min = level(lo);
  max = level(hi);
}
}

void TSoundTrack::getMinMaxValue(qint64 s0, qint64 s1, int channel, double &min, double &max) const
{
  min = max = 0.0;
  s0 = std::max<qint64>(0, s0);
  s1 = std::min(s1, m_sampleCount - 1);
  if (s1 < s0 || channel < 0 || channel >= m_format.channelCount)
    return;
  const int channels = m_format.channelCount;
  switch (m_format.bitsPerSample) {
  case 8:
    if (m_format.signedSample)
      minMaxOf<int8_t>(rawData(), s0, s1, channels, channel, min, max);
    else
      minMaxOf<uint8_t>(rawData(), s0, s1, channels, channel, min, max);
    break;
  case 16:
    minMaxOf<int16_t>(rawData(), s0, s1, channels, channel, min, max);
    break;
  case 24:
    minMaxOf<int32_t>(rawData(), s0, s1, channels, channel, min, max);
    break;
  case 32:
    minMaxOf<float>(rawData(), s0, s1, channels, channel, min, max);
    break;
  }
}

double TSoundTrack::getValue(qint64 sample, int channel) const
{
  double min = 0, max = 0;
  getMinMaxValue(sample, sample, channel, min, max);
  return min;
}

// ---------------------------------------------------------------------------------------------------------------

namespace
{
AVSampleFormat avFormatOf(const TSoundTrackFormat &format)
{
  switch (format.bitsPerSample) {
  case 8:
    return AV_SAMPLE_FMT_U8; // signed bytes are flipped to unsigned around the conversion
  case 16:
    return AV_SAMPLE_FMT_S16;
  case 24:
    return AV_SAMPLE_FMT_S32;
  default:
    return AV_SAMPLE_FMT_FLT;
  }
}

bool isSignedByte(const TSoundTrackFormat &format)
{
  return format.bitsPerSample == 8 && format.signedSample;
}

void flipByteSign(uint8_t *data, size_t size)
{
  for (size_t i = 0; i < size; ++i)
    data[i] ^= 0x80;
}

// A 24-bit sound is held in the top three bytes of 32-bit words.
void clearLowByte(uint8_t *data, size_t words)
{
  auto *p = reinterpret_cast<uint32_t *>(data);
  for (size_t i = 0; i < words; ++i)
    p[i] &= 0xFFFFFF00u;
}

// The weights that the filter of one change of rate keeps at most (4 MB of floats).
constexpr double maxFilterWeights = 1 << 20;
// The input samples handed to the library at a time, and about the output samples it gives back at a time.
constexpr qint64 inputPiece = 1 << 16;

// One libswresample context from a format to another.
class Resampler
{
public:
  Resampler(const TSoundTrackFormat &from, const TSoundTrackFormat &to) : m_from(from), m_to(to)
  {
    AVChannelLayout inLayout, outLayout;
    av_channel_layout_default(&inLayout, from.channelCount);
    av_channel_layout_default(&outLayout, to.channelCount);
    if (swr_alloc_set_opts2(&m_context, &outLayout, avFormatOf(to), to.sampleRate, &inLayout, avFormatOf(from),
                            from.sampleRate, 0, nullptr) < 0)
      swr_free(&m_context);
    // A mono sound is heard at its own level on each channel of a stereo mix, not 3 dB lower.
    if (m_context && from.channelCount == 1 && to.channelCount > 1) {
      const std::vector<double> matrix(size_t(to.channelCount), 1.0);
      swr_set_matrix(m_context, matrix.data(), 1);
    }
    if (m_context)
      av_opt_set_int(m_context, "phase_shift", phaseShift(from.sampleRate, to.sampleRate), 0);
    if (m_context && swr_init(m_context) < 0)
      swr_free(&m_context);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
  }
  ~Resampler() { swr_free(&m_context); }
  Resampler(const Resampler &) = delete;
  Resampler &operator=(const Resampler &) = delete;

  bool isValid() const { return m_context != nullptr; }
  bool converts(const TSoundTrackFormat &from, const TSoundTrackFormat &to) const
  {
    return m_from == from && m_to == to;
  }
  // Forgets the state of the last run; the filter tables stay, so this is cheap.
  bool reset() { return m_context && swr_init(m_context) >= 0; }

  // Converts the samples first .. end - 1 of the track, silence where the track has none, and then flushes. Of
  // the output, counted from the start of the run, the samples keepFrom .. keepTo - 1 go to out; the run stops
  // once they are made. The input is handed over a piece at a time, so the memory taken follows the pieces, not
  // the run. False when the library fails.
  bool run(const TSoundTrack &track, qint64 first, qint64 end, qint64 keepFrom, qint64 keepTo, uint8_t *out)
  {
    const int outSize = m_to.sampleSize();
    // Pieces of the input whose output stays near inputPiece samples too when the rate is raised.
    const qint64 piece = std::clamp<qint64>(inputPiece * m_from.sampleRate / m_to.sampleRate, 1, inputPiece);
    std::vector<uint8_t> input, output;
    qint64 made = 0;
    // Converts count samples, or flushes for none; the number of samples made, negative when the library fails.
    auto convertSome = [&](const uint8_t *in, int count) {
      const int room = swr_get_out_samples(m_context, count) + 16;
      output.resize(size_t(room) * outSize);
      uint8_t *dst = output.data();
      const uint8_t *src = in;
      const int n = swr_convert(m_context, &dst, room, in ? &src : nullptr, count);
      if (n <= 0)
        return n;
      const qint64 a = std::max(made, keepFrom), b = std::min(made + n, keepTo);
      if (b > a) {
        uint8_t *kept = out + (a - keepFrom) * outSize;
        std::memcpy(kept, output.data() + (a - made) * outSize, size_t(b - a) * outSize);
        fitOutput(kept, size_t(b - a));
      }
      made += n;
      return n;
    };
    for (qint64 at = first; at < end && made < keepTo; at += piece) {
      const int count = int(std::min(piece, end - at));
      if (convertSome(inputAt(track, at, count, input), count) < 0)
        return false;
    }
    int n = 1;
    while (made < keepTo && (n = convertSome(nullptr, 0)) > 0) {
    }
    return n >= 0;
  }

private:
  // The phases between two input samples whose weights the library keeps, as a power of two: its own 1024, or
  // the rates' own ratio when that needs fewer. A lowered rate widens the filter by the ratio of the rates; such
  // a wide filter changes little from one input sample to the next, so fewer phases, which the library
  // interpolates between, keep its precision while its table stays within maxFilterWeights.
  static int phaseShift(int fromRate, int toRate)
  {
    int shift = 10;
    if (fromRate <= toRate)
      return shift;
    // The library's filter spans 32 input samples at a raised rate, and 32 over its pass band of 0.97 times the
    // ratio at a lowered one.
    const double taps = 32 / 0.97 * fromRate / toRate;
    const int phasesOfRatio = toRate / std::gcd(fromRate, toRate);
    while (shift > 1 && std::min(phasesOfRatio, 1 << shift) * taps > maxFilterWeights)
      --shift;
    return shift;
  }

  // count samples of the track from at on as the library takes them: read in place where they lie in the track
  // as they are, else copied into input with silence outside the track.
  const uint8_t *inputAt(const TSoundTrack &track, qint64 at, int count, std::vector<uint8_t> &input) const
  {
    const int inSize = m_from.sampleSize();
    const bool signedByte = isSignedByte(m_from);
    if (at >= 0 && at + count <= track.getSampleCount() && !signedByte)
      return track.rawData() + at * inSize;
    const uint8_t silence = m_from.bitsPerSample == 8 && !m_from.signedSample ? 0x80 : 0;
    input.assign(size_t(count) * inSize, silence);
    const qint64 s0 = std::max<qint64>(at, 0), s1 = std::min(at + count, track.getSampleCount());
    if (s1 > s0)
      std::memcpy(input.data() + (s0 - at) * inSize, track.rawData() + s0 * inSize, size_t(s1 - s0) * inSize);
    if (signedByte)
      flipByteSign(input.data(), input.size());
    return input.data();
  }

  // The library's samples in the output's own form.
  void fitOutput(uint8_t *data, size_t samples) const
  {
    if (isSignedByte(m_to))
      flipByteSign(data, samples * m_to.sampleSize());
    if (m_to.bitsPerSample == 24)
      clearLowByte(data, samples * m_to.channelCount);
  }

  TSoundTrackFormat m_from, m_to;
  SwrContext *m_context = nullptr;
};

// A resampler of this thread for the formats, ready for a new run. Building the filter tables of a rate change
// costs far more than converting a block, so each thread keeps the few it used last.
Resampler *cachedResampler(const TSoundTrackFormat &from, const TSoundTrackFormat &to)
{
  thread_local std::vector<std::unique_ptr<Resampler>> cache;
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    if ((*it)->converts(from, to)) {
      std::rotate(cache.begin(), it, it + 1);
      return cache.front()->reset() ? cache.front().get() : nullptr;
    }
  }
  auto made = std::make_unique<Resampler>(from, to);
  if (!made->isValid())
    return nullptr;
  cache.insert(cache.begin(), std::move(made));
  if (cache.size() > 8)
    cache.pop_back();
  return cache.front().get();
}

// Converts samples [s0, s0 + n) of a track without a change of rate into the output at sample dst; false when
// the library fails.
bool convertSameRate(const TSoundTrack &track, qint64 s0, qint64 n, TSoundTrack &out, qint64 dst)
{
  if (n <= 0)
    return true;
  const TSoundTrackFormat from = track.getFormat();
  if (from == out.getFormat()) {
    std::memcpy(out.rawData() + dst * out.getSampleSize(), track.rawData() + s0 * from.sampleSize(),
                size_t(n) * from.sampleSize());
    return true;
  }
  Resampler *resampler = cachedResampler(from, out.getFormat());
  return resampler && resampler->run(track, s0, s0 + n, 0, n, out.rawData() + dst * out.getSampleSize());
}
}

qint64 TSop::frameToSample(qint64 frame, int rate, int fps)
{
  if (fps <= 0)
    return 0;
  const qint64 product = frame * rate;
  qint64 q = product / fps;
  if (product % fps != 0 && product < 0)
    --q;
  return q;
}

TSoundTrackP TSop::convert(const TSoundTrackP &track, const TSoundTrackFormat &format)
{
  if (!track || !format.isValid())
    return TSoundTrackP();
  const TSoundTrackFormat from = track->getFormat();
  if (from.sampleRate == format.sampleRate)
    return convertRange(track, format, 0, track->getSampleCount());
  const qint64 g = std::gcd(from.sampleRate, format.sampleRate);
  const qint64 p = from.sampleRate / g, q = format.sampleRate / g;
  return convertRange(track, format, 0, (track->getSampleCount() * q + p - 1) / p);
}

TSoundTrackP TSop::convertRange(const TSoundTrackP &track, const TSoundTrackFormat &format, qint64 first, qint64 count)
{
  if (!track || !format.isValid() || count < 0)
    return TSoundTrackP();
  // Within the bounds the filter's set-up and reach stay within what a ratio of the bounds needs.
  const int fromRate = track->getSampleRate();
  if (fromRate != format.sampleRate &&
      (!TSoundTrackFormat::isReadableRate(fromRate) || !TSoundTrackFormat::isReadableRate(format.sampleRate)))
    return TSoundTrackP();
  TSoundTrackP out = TSoundTrack::create(format, count);
  if (!out || count == 0)
    return out;
  const TSoundTrackFormat from = track->getFormat();
  const qint64 sourceCount = track->getSampleCount();
  if (from.sampleRate == format.sampleRate) {
    const qint64 s0 = std::max<qint64>(first, 0), s1 = std::min(first + count, sourceCount);
    return convertSameRate(*track, s0, s1 - s0, *out, s0 - first) ? out : TSoundTrackP();
  }

  // Output sample n of the whole conversion lies at input time n x p / q. A block starts at an output sample
  // that is a multiple of q, so at a whole input sample, and is fed with margins of input on both sides that
  // cover the filter; its samples then equal those of the whole conversion.
  const qint64 g = std::gcd(from.sampleRate, format.sampleRate);
  const qint64 p = from.sampleRate / g, q = format.sampleRate / g;
  const qint64 outputCount = (sourceCount * q + p - 1) / p;
  const qint64 blockSize = q * std::max<qint64>(1, 16384 / q);
  const qint64 filterReach = 64 * std::max<qint64>(1, (from.sampleRate + format.sampleRate - 1) / format.sampleRate);
  const qint64 margin = p * ((filterReach + p - 1) / p);
  const qint64 end = std::min(first + count, outputCount);
  const int outSize = format.sampleSize();
  for (qint64 block = std::max<qint64>(first, 0) / blockSize; block * blockSize < end; ++block) {
    const qint64 o0 = block * blockSize;
    const qint64 i0 = o0 / q * p;
    const qint64 feedStart = i0 - margin;
    const qint64 feedEnd = std::min(sourceCount, i0 + blockSize / q * p) + margin;
    // The output of this run starts at the output sample of feedStart.
    const qint64 runStart = feedStart / p * q;
    const qint64 a = std::max(o0, first), b = std::min(o0 + blockSize, end);
    // The sound is silent before its start and after its end; the margins outside it are fed as silence, so
    // that the filter sees what sox sees there rather than the library's mirrored ends.
    Resampler *resampler = cachedResampler(from, format);
    if (!resampler ||
        !resampler->run(*track, feedStart, feedEnd, a - runStart, b - runStart, out->rawData() + (a - first) * outSize))
      return TSoundTrackP();
  }
  return out;
}

namespace
{
template <class Sample>
void mixInto(const TSoundTrack *t, double w, std::vector<double> &sum, double offset)
{
  if (!t)
    return;
  const Sample *p = reinterpret_cast<const Sample *>(t->rawData());
  const size_t n = size_t(t->getSampleCount()) * t->getChannelCount();
  for (size_t i = 0; i < n; ++i)
    sum[i] += (double(p[i]) - offset) * w;
}

template <class Sample>
void store(const std::vector<double> &sum, TSoundTrack &out, double low, double high, double offset)
{
  Sample *p = reinterpret_cast<Sample *>(out.rawData());
  for (size_t i = 0; i < sum.size(); ++i) {
    double v = std::nearbyint(sum[i]);
    p[i] = Sample(std::clamp(v, low, high) + offset);
  }
}
}

TSoundTrackP TSop::mix(const TSoundTrackP &a, const TSoundTrackP &b, double wa, double wb)
{
  if (!a && !b)
    return TSoundTrackP();
  if (a && b && a->getFormat() != b->getFormat())
    return TSoundTrackP();
  const TSoundTrackFormat format = a ? a->getFormat() : b->getFormat();
  const qint64 n = std::max(a ? a->getSampleCount() : 0, b ? b->getSampleCount() : 0);
  TSoundTrackP out = TSoundTrack::create(format, n);
  if (!out)
    return out;
  std::vector<double> sum(size_t(n) * format.channelCount, 0.0);
  switch (format.bitsPerSample) {
  case 8:
    if (format.signedSample) {
      mixInto<int8_t>(a.getPointer(), wa, sum, 0);
      mixInto<int8_t>(b.getPointer(), wb, sum, 0);
      store<int8_t>(sum, *out, -128, 127, 0);
    } else {
      mixInto<uint8_t>(a.getPointer(), wa, sum, 128);
      mixInto<uint8_t>(b.getPointer(), wb, sum, 128);
      store<uint8_t>(sum, *out, -128, 127, 128);
    }
    break;
  case 16:
    mixInto<int16_t>(a.getPointer(), wa, sum, 0);
    mixInto<int16_t>(b.getPointer(), wb, sum, 0);
    store<int16_t>(sum, *out, -32768, 32767, 0);
    break;
  case 24:
    mixInto<int32_t>(a.getPointer(), wa, sum, 0);
    mixInto<int32_t>(b.getPointer(), wb, sum, 0);
    store<int32_t>(sum, *out, -2147483648.0, 2147483647.0, 0);
    clearLowByte(out->rawData(), sum.size());
    break;
  case 32: {
    mixInto<float>(a.getPointer(), wa, sum, 0);
    mixInto<float>(b.getPointer(), wb, sum, 0);
    float *p = reinterpret_cast<float *>(out->rawData());
    for (size_t i = 0; i < sum.size(); ++i)
      p[i] = float(std::clamp(sum[i], -1.0, 1.0));
    break;
  }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------------------------

namespace
{
quint32 readLe32(const uchar *p)
{
  return qFromLittleEndian<quint32>(p);
}

quint32 readBe32(const uchar *p)
{
  return qFromBigEndian<quint32>(p);
}

// The 80-bit extended real of an AIFF header; a zero with the sign bit set is 0, not -0.
double extendedReal(const uchar *p)
{
  const int exponent = (qFromBigEndian<quint16>(p) & 0x7FFF) - 16383;
  const double value = std::ldexp(double(qFromBigEndian<quint64>(p + 2)), exponent - 63);
  return p[0] & 0x80 && value != 0 ? -value : value;
}

// What is said of a sound whose sample rate is not read.
QString unreadableRate(double rate)
{
  return TSoundTrackReader::tr("The sound has a sample rate of %1 Hz; only sounds of %2 Hz to %3 Hz are read.")
      .arg(rate, 0, 'g', 12)
      .arg(TSoundTrackFormat::minSampleRate)
      .arg(TSoundTrackFormat::maxSampleRate);
}

bool isPrintableChunkId(const uchar *id)
{
  return std::all_of(id, id + 4, [](uchar c) { return c >= 0x20 && c <= 0x7e; });
}

// True when the bytes of the file from pos on are whole chunks, each with an id of four printable characters.
bool holdsOnlyChunks(QFile &file, qint64 pos, bool littleEndian)
{
  const qint64 fileSize = file.size();
  while (pos + 8 <= fileSize) {
    uchar chunk[8];
    if (!file.seek(pos) || file.read(reinterpret_cast<char *>(chunk), 8) != 8 || !isPrintableChunkId(chunk))
      return false;
    const quint32 size = littleEndian ? readLe32(chunk + 4) : readBe32(chunk + 4);
    pos += 8 + qint64(size) + (size & 1);
  }
  // The last chunk's pad byte may be missing.
  return pos == fileSize || pos == fileSize + 1;
}

// What the chunks of a sound file say against the file itself.
struct ChunkCheck
{
  // Why the file is refused before libsndfile reads it; empty when it is whole or of another kind, which
  // libsndfile then judges.
  QString refusal;
  // The bytes after the sound data that are not chunks: sound that the size of the data leaves out.
  qint64 strayBytes = 0;
};

// Walks the chunks of a RIFF WAVE, RF64 or AIFF file up to its sound data and checks the size that the header
// gives the data against the file: libsndfile reads a cut file quietly as a shorter sound, and sound data of less
// than one sample as an empty sound whatever follows it. The sample rate is checked as the header gives it, since
// libsndfile reads an AIFF rate below 1 Hz as 1 Hz and one above 800 MHz as 800 MHz, and a WAV rate of 0 not at
// all; a negative rate is left to it.
ChunkCheck checkChunks(QFile &file)
{
  const qint64 fileSize = file.size();
  uchar header[12];
  if (file.read(reinterpret_cast<char *>(header), 12) != 12)
    return {};
  const bool wave = std::memcmp(header + 8, "WAVE", 4) == 0;
  const bool riff = wave && std::memcmp(header, "RIFF", 4) == 0;
  const bool rf64 = wave && std::memcmp(header, "RF64", 4) == 0;
  const bool aiff = std::memcmp(header, "FORM", 4) == 0 &&
                    (std::memcmp(header + 8, "AIFF", 4) == 0 || std::memcmp(header + 8, "AIFC", 4) == 0);
  if (!riff && !rf64 && !aiff)
    return {};
  const char *formatId = aiff ? "COMM" : "fmt ";
  // The format chunk's fields up to the end of its sample rate.
  const qint64 rateEnd = aiff ? 18 : 8;
  const char *dataId = aiff ? "SSND" : "data";
  // An RF64 file keeps the 64-bit size of its sound data in its "ds64" chunk.
  qint64 rf64DataSize = -1;
  qint64 pos = 12;
  while (pos + 8 <= fileSize) {
    uchar chunk[8];
    if (!file.seek(pos) || file.read(reinterpret_cast<char *>(chunk), 8) != 8)
      break;
    const quint32 size32 = aiff ? readBe32(chunk + 4) : readLe32(chunk + 4);
    qint64 size = size32;
    if (rf64 && std::memcmp(chunk, "ds64", 4) == 0 && size >= 16) {
      uchar sizes[16];
      if (file.read(reinterpret_cast<char *>(sizes), 16) == 16)
        rf64DataSize = qint64(
            std::min<quint64>(qFromLittleEndian<quint64>(sizes + 8), quint64(std::numeric_limits<qint64>::max() / 2)));
    }
    uchar fields[18];
    if (std::memcmp(chunk, formatId, 4) == 0 && size >= rateEnd &&
        file.read(reinterpret_cast<char *>(fields), rateEnd) == rateEnd) {
      const double rate = aiff ? extendedReal(fields + 8) : double(readLe32(fields + 4));
      if (rate >= 0 && !TSoundTrackFormat::isReadableRate(rate))
        return {unreadableRate(rate)};
    }
    if (std::memcmp(chunk, dataId, 4) == 0) {
      if (rf64 && size32 == 0xFFFFFFFFu) {
        if (rf64DataSize < 0)
          return {TSoundTrackReader::tr("The file is damaged: it gives no size for its sound data.")};
        size = rf64DataSize;
      } else if (riff && size32 == 0xFFFFFFFFu) {
        // A stream writer that could not go back leaves the size unknown; libsndfile reads the rest of the file.
        return {};
      }
      const qint64 dataStart = pos + 8;
      if (dataStart + size > fileSize)
        return {TSoundTrackReader::tr("The file is truncated: its sound data needs %1 bytes, %2 are left.")
                    .arg(size)
                    .arg(fileSize - dataStart)};
      ChunkCheck check;
      if (!holdsOnlyChunks(file, dataStart + size + (size & 1), !aiff))
        check.strayBytes = fileSize - dataStart - size;
      return check;
    }
    pos += 8 + size + (size & 1);
  }
  return {};
}

// Whether libsndfile's error number speaks of the contents of a file: the format not recognised, malformed or of an
// encoding it does not read, a bad channel count and, from 61 on, the faults of each file format. Its other words
// speak of a missing file, a pipe, a file it could not open or faults of its own, which cannot apply to a plain file
// that this reader opened itself.
bool speaksOfTheContents(int code)
{
  // Beside its public numbers, its own for data in an unimplemented format and for a zero, too large or bad
  // channel count.
  static constexpr int contents[] = {SF_ERR_UNRECOGNISED_FORMAT, SF_ERR_MALFORMED_FILE, SF_ERR_UNSUPPORTED_ENCODING,
                                     18, 32, 33, 34};
  return code >= 61 || std::find(std::begin(contents), std::end(contents), code) != std::end(contents);
}

// What is said of a plain file that opened but whose sound cannot be read, with why.
QString unreadableSound(const QString &reason)
{
  return TSoundTrackReader::tr("The file cannot be read: its sound format is not supported, or the file is damaged "
                               "(%1).")
      .arg(reason);
}

// Why libsndfile could not read a plain file: its own words where they speak of the file's contents, else its
// error number.
QString libraryReason(int code)
{
  if (!speaksOfTheContents(code))
    return TSoundTrackReader::tr("the sound library could not decode it, error %1").arg(code);
  QString words = QString::fromLocal8Bit(sf_error_number(code)).trimmed();
  if (words.endsWith(QLatin1Char('.')))
    words.chop(1);
  return words;
}

long long rewindDescriptor(int fd)
{
#ifdef Q_OS_WIN
  return _lseeki64(fd, 0, SEEK_SET);
#else
  return ::lseek(fd, 0, SEEK_SET);
#endif
}

struct SoundFileCloser
{
  void operator()(SNDFILE *f) const { sf_close(f); }
};

// 8-bit sound goes through libsndfile as 16-bit samples a block at a time: a temporary of the whole sound would
// be twice its size.
constexpr sf_count_t byteBlockFrames = 65536;

sf_count_t readBytes(SNDFILE *file, TSoundTrack &track)
{
  const int channels = track.getChannelCount();
  const int offset = track.getFormat().signedSample ? 0 : 128;
  std::vector<short> block(size_t(byteBlockFrames) * channels);
  uint8_t *out = track.rawData();
  sf_count_t done = 0;
  while (done < track.getSampleCount()) {
    const sf_count_t got =
        sf_readf_short(file, block.data(), std::min(byteBlockFrames, sf_count_t(track.getSampleCount() - done)));
    if (got <= 0)
      break;
    const size_t values = size_t(got) * channels;
    for (size_t i = 0; i < values; ++i)
      out[i] = uint8_t((block[i] >> 8) + offset);
    out += values;
    done += got;
  }
  return done;
}

sf_count_t writeBytes(SNDFILE *file, const TSoundTrack &track)
{
  const int channels = track.getChannelCount();
  const bool isSigned = track.getFormat().signedSample;
  std::vector<short> block(size_t(byteBlockFrames) * channels);
  const uint8_t *in = track.rawData();
  sf_count_t done = 0;
  while (done < track.getSampleCount()) {
    const sf_count_t n = std::min(byteBlockFrames, sf_count_t(track.getSampleCount() - done));
    const size_t values = size_t(n) * channels;
    for (size_t i = 0; i < values; ++i)
      block[i] = short((isSigned ? int(int8_t(in[i])) : int(in[i]) - 128) * 256);
    const sf_count_t put = sf_writef_short(file, block.data(), n);
    done += std::max<sf_count_t>(0, put);
    if (put != n)
      break;
    in += values;
  }
  return done;
}
}

bool TSoundTrackReader::load(const TFilePath &path, TSoundTrackP &track, QString *error, bool *tooLarge)
{
  track = TSoundTrackP();
  if (tooLarge)
    *tooLarge = false;
  auto fail = [&](const QString &why) {
    if (error)
      *error = why;
    return false;
  };
  // Only a plain file is read, and libsndfile reads the very file that was checked: a pipe in its place would
  // block the open for ever.
  QFile source;
  QString openError;
  if (!TSystem::openRegularFile(source, path, &openError))
    return fail(openError);
  const ChunkCheck chunks = checkChunks(source);
  if (!chunks.refusal.isEmpty())
    return fail(chunks.refusal);
  // libsndfile reads from where the descriptor stands.
  if (!source.seek(0) || rewindDescriptor(source.handle()) != 0)
    return fail(tr("The file cannot be read."));

  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  std::unique_ptr<SNDFILE, SoundFileCloser> file(sf_open_fd(source.handle(), SFM_READ, &info, SF_FALSE));
  if (!file)
    return fail(unreadableSound(libraryReason(sf_error(nullptr))));
  if (info.frames == 0 && chunks.strayBytes > 0)
    return fail(tr("The file is damaged: its header gives the sound data less than one sample, yet %1 bytes follow "
                   "it.")
                    .arg(chunks.strayBytes));
  const int major = info.format & SF_FORMAT_TYPEMASK;
  if (major != SF_FORMAT_WAV && major != SF_FORMAT_AIFF && major != SF_FORMAT_WAVEX && major != SF_FORMAT_RF64)
    return fail(tr("The file is not a WAV or AIFF sound."));
  // libsndfile only estimates the length of MPEG audio: what it decodes falls short of the count it gives, which
  // would read as a cut file.
  const int encoding = info.format & SF_FORMAT_SUBMASK;
  if (encoding == SF_FORMAT_MPEG_LAYER_I || encoding == SF_FORMAT_MPEG_LAYER_II || encoding == SF_FORMAT_MPEG_LAYER_III)
    return fail(unreadableSound(tr("its sound data is MPEG audio, which is not read")));
  if (info.samplerate <= 0 || info.channels < 1 || info.frames < 0)
    return fail(tr("The file gives no valid sample rate or channel count."));
  if (info.channels > 8)
    return fail(tr("The sound has %1 channels; at most 8 are read.").arg(info.channels));
  // Where the header's own rate was not found, as when an AIFF file gives it after the sound data.
  if (!TSoundTrackFormat::isReadableRate(info.samplerate))
    return fail(unreadableRate(info.samplerate));

  TSoundTrackFormat format(info.samplerate, 16, info.channels, true);
  switch (encoding) {
  case SF_FORMAT_PCM_U8:
    format.bitsPerSample = 8;
    format.signedSample = false;
    break;
  case SF_FORMAT_PCM_S8:
    format.bitsPerSample = 8;
    break;
  case SF_FORMAT_PCM_24:
    format.bitsPerSample = 24;
    break;
  case SF_FORMAT_PCM_32:
  case SF_FORMAT_FLOAT:
  case SF_FORMAT_DOUBLE:
    format.bitsPerSample = 32;
    break;
  default:
    break;
  }
  const auto tooLargeToHold = [&] {
    track = TSoundTrackP();
    if (tooLarge)
      *tooLarge = true;
    return fail(tr("The sound is too large to hold in memory."));
  };
  track = TSoundTrack::create(format, info.frames);
  if (!track)
    return tooLargeToHold();
  const sf_count_t frames = info.frames;
  sf_count_t read = 0;
  try {
    switch (format.bitsPerSample) {
    case 8:
      read = readBytes(file.get(), *track);
      break;
    case 16:
      read = sf_readf_short(file.get(), reinterpret_cast<short *>(track->rawData()), frames);
      break;
    case 24:
      read = sf_readf_int(file.get(), reinterpret_cast<int *>(track->rawData()), frames);
      break;
    case 32:
      read = sf_readf_float(file.get(), reinterpret_cast<float *>(track->rawData()), frames);
      break;
    }
  } catch (const std::bad_alloc &) {
    return tooLargeToHold();
  }
  if (read != frames) {
    track = TSoundTrackP();
    return fail(tr("The file is truncated: %1 of %2 samples could be read.").arg(read).arg(frames));
  }
  return true;
}

bool TSoundTrackWriter::save(const TFilePath &path, const TSoundTrackP &track, QString *error)
{
  auto fail = [&](const QString &why) {
    if (error)
      *error = why;
    return false;
  };
  if (!track)
    return fail(tr("There is no sound to write."));
  const TSoundTrackFormat format = track->getFormat();
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  info.samplerate = format.sampleRate;
  info.channels = format.channelCount;
  int sub = SF_FORMAT_PCM_16;
  switch (format.bitsPerSample) {
  case 8:
    sub = SF_FORMAT_PCM_U8; // WAV keeps 8-bit sound unsigned
    break;
  case 24:
    sub = SF_FORMAT_PCM_24;
    break;
  case 32:
    sub = SF_FORMAT_FLOAT;
    break;
  }
  info.format = SF_FORMAT_WAV | sub;
  std::unique_ptr<SNDFILE, SoundFileCloser> file(
      sf_open(QFile::encodeName(path.getQString()).constData(), SFM_WRITE, &info));
  if (!file)
    return fail(QString::fromLocal8Bit(sf_strerror(nullptr)));
  const sf_count_t frames = track->getSampleCount();
  sf_count_t written = 0;
  try {
    switch (format.bitsPerSample) {
    case 8:
      written = writeBytes(file.get(), *track);
      break;
    case 16:
      written = sf_writef_short(file.get(), reinterpret_cast<const short *>(track->rawData()), frames);
      break;
    case 24:
      written = sf_writef_int(file.get(), reinterpret_cast<const int *>(track->rawData()), frames);
      break;
    case 32:
      written = sf_writef_float(file.get(), reinterpret_cast<const float *>(track->rawData()), frames);
      break;
    }
  } catch (const std::bad_alloc &) {
    return fail(tr("The sound is too large to hold in memory."));
  }
  if (written != frames)
    return fail(QString::fromLocal8Bit(sf_strerror(file.get())));
  if (sf_close(file.release()) != 0)
    return fail(tr("The sound file could not be completed."));
  return true;
}
