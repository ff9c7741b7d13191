#pragma once

#include "tfilepath.h"
#include "tsmartobject.h"

#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <vector>

// How the samples of a sound are laid out: rate, bits per sample, channels and signedness. Samples are
// interleaved by channel. The bits choose the number type: 8 is one byte (signed or unsigned), 16 a signed
// 16-bit integer, 24 a signed 32-bit integer holding a 24-bit sound shifted to the top, 32 a 32-bit float.
struct TSoundTrackFormat
{
  // The rates of the sounds that are read: from below the lowest of telephone sound to the highest that recorders
  // and converters write (705.6 kHz and 768 kHz, 16 times the rates of sound devices). A file that claims a rate
  // outside them is damaged: taken at its word, a few hundred bytes of it would make a mix of gigabytes.
  static constexpr int minSampleRate = 1000;
  static constexpr int maxSampleRate = 768000;
  static bool isReadableRate(double rate) { return rate >= minSampleRate && rate <= maxSampleRate; }

  int sampleRate = 0;
  int bitsPerSample = 16;
  int channelCount = 1;
  bool signedSample = true;

  TSoundTrackFormat() = default;
  TSoundTrackFormat(int rate, int bits, int channels, bool isSigned)
      : sampleRate(rate), bitsPerSample(bits), channelCount(channels), signedSample(isSigned)
  {
  }

  // Bytes of one channel's sample: 1, 2, 4 or 4; 0 for bits the tracks do not hold.
  int bytesPerChannel() const;
  // Bytes of one sample over every channel.
  int sampleSize() const { return bytesPerChannel() * channelCount; }
  // Whether tracks can hold it: a positive rate, 1 to 8 channels, 8, 16, 24 or 32 bits.
  bool isValid() const;

  bool operator==(const TSoundTrackFormat &o) const
  {
    return sampleRate == o.sampleRate && bitsPerSample == o.bitsPerSample && channelCount == o.channelCount &&
           signedSample == o.signedSample;
  }
  bool operator!=(const TSoundTrackFormat &o) const { return !(*this == o); }
};

class TSoundTrack;
using TSoundTrackP = TSmartPointerT<TSoundTrack>;

// A decoded sound held in memory. Tracks are shared between clips and threads by counted pointers; a track that
// more than one holder sees is not changed any more (the mixing and the waveform only read it).
class TSoundTrack : public TSmartObject
{
public:
  // The largest track that create() makes, in bytes: a sound of over an hour of 8-channel float.
  static constexpr qint64 maxBytes = qint64(2) << 30;

  // A new silent track of n samples; null for an invalid format, a negative n or more than maxBytes.
  static TSoundTrackP create(const TSoundTrackFormat &format, qint64 sampleCount);

  TSoundTrackFormat getFormat() const { return m_format; }
  int getSampleRate() const { return m_format.sampleRate; }
  int getChannelCount() const { return m_format.channelCount; }
  qint64 getSampleCount() const { return m_sampleCount; }
  int getSampleSize() const { return m_format.sampleSize(); }
  // Length in seconds.
  double getDuration() const;
  // The sample at a time in seconds (truncated), at least 0.
  qint64 secondsToSamples(double seconds) const;

  const uint8_t *rawData() const { return m_data.data(); }
  uint8_t *rawData() { return m_data.data(); }

  // A full copy as a new track.
  TSoundTrackP clone() const;
  // A new track of the samples s0 to s1 (both included), clamped to the track; null when nothing is left.
  TSoundTrackP extract(qint64 s0, qint64 s1) const;
  // Copies a track of the same format into this one from sample dst on; what falls outside is left out.
  // False (and nothing copied) for another format.
  bool copy(const TSoundTrack &source, qint64 dst);
  // Silences the samples s0 to s1 (both included), clamped to the track.
  void blank(qint64 s0, qint64 s1);
  // The lowest and highest level of one channel over the samples s0 to s1 (both included, clamped), as
  // fractions of full scale (-1 .. 1); both 0 when the range holds no sample.
  void getMinMaxValue(qint64 s0, qint64 s1, int channel, double &min, double &max) const;
  // The level of one channel's sample as a fraction of full scale; 0 outside the track.
  double getValue(qint64 sample, int channel) const;

private:
  TSoundTrack(const TSoundTrackFormat &format, qint64 sampleCount);

  TSoundTrackFormat m_format;
  qint64 m_sampleCount = 0;
  std::vector<uint8_t> m_data;
};

// The sound operations: format and rate conversion (libswresample) and mixing.
namespace TSop
{
// The same sound in another format and rate; null for a null track or an invalid format, and for a change of rate
// from or to a rate outside TSoundTrackFormat's bounds (only a track made in memory has one), whose filter would
// grow with the ratio of the rates; null too when there is no memory for it.
TSoundTrackP convert(const TSoundTrackP &track, const TSoundTrackFormat &format);
// The samples first .. first + count - 1 of convert(track, format), silence where the converted sound has none.
// A changed rate is resampled in blocks fixed in the sound's own time, each with enough of its neighbours
// around it that its samples equal those of the whole conversion; so any split of a range into pieces gives
// the very samples of the whole range. Besides the result it holds a piece of the input at a time and a filter
// table of a few megabytes at most, whatever the length of the sound and the two rates within the bounds.
TSoundTrackP convertRange(const TSoundTrackP &track, const TSoundTrackFormat &format, qint64 first, qint64 count);
// A new track holding a x wa + b x wb over the longer of the two, saturated at full scale (no wrap-around);
// a and b must have one format (null otherwise). A null track counts as silence.
TSoundTrackP mix(const TSoundTrackP &a, const TSoundTrackP &b, double wa, double wb);
// The sample of a sound at rate that lies at the start of a frame at fps: floor(frame x rate / fps), in 64 bits,
// so that neighbouring ranges join without a gap and long sounds do not drift; 0 for fps <= 0.
qint64 frameToSample(qint64 frame, int rate, int fps);
}

// Reads WAV and AIFF files (libsndfile). The file is outside input: a damaged, truncated or unsupported file,
// or one whose sample rate lies outside TSoundTrackFormat's bounds, gives an error text and no track, never a
// crash.
class TSoundTrackReader
{
  Q_DECLARE_TR_FUNCTIONS(TSoundTrackReader)

public:
  // True with the track read; false with a null track and, when error is given, why. tooLarge, when given,
  // tells a readable sound too large to hold in memory from a damaged file.
  static bool load(const TFilePath &path, TSoundTrackP &track, QString *error = nullptr, bool *tooLarge = nullptr);
};

// Writes a track as a WAV file (libsndfile), with the track's rate, channels and sample size.
class TSoundTrackWriter
{
  Q_DECLARE_TR_FUNCTIONS(TSoundTrackWriter)

public:
  static bool save(const TFilePath &path, const TSoundTrackP &track, QString *error = nullptr);
};
