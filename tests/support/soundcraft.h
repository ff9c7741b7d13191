#pragma once

// Sound files written byte by byte for the tests of the sound reader and of what reads sounds: WAV, AIFF and AIFC
// files of any sample rate the header can say, their samples as 16-bit PCM or (in WAV and AIFC) 8-bit mu-law.
//   SoundCraft::write(path, SoundCraft::file(SoundCraft::Aifc, true, 1, SoundCraft::silence(200)));

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVector>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace SoundCraft
{
enum Form
{
  Wav,
  Aifc,
  Aiff // 16-bit PCM only: the form has no compression
};

inline QString formName(Form form)
{
  switch (form) {
  case Wav:
    return QStringLiteral("WAV");
  case Aiff:
    return QStringLiteral("AIFF");
  default:
    return QStringLiteral("AIFC");
  }
}

inline bool write(const QString &path, const QByteArray &bytes)
{
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QVector<qint16> silence(int frames)
{
  return QVector<qint16>(frames, 0);
}

// A sine of the frequency at a fraction of full scale, frames long at the rate.
inline QVector<qint16> tone(int rate, int frames, double frequency, double level)
{
  QVector<qint16> samples(frames);
  for (int i = 0; i < frames; ++i)
    samples[i] = qint16(std::lround(32767 * level * std::sin(2 * M_PI * frequency * i / rate)));
  return samples;
}

// One sample in G.711 mu-law.
inline quint8 muLaw(qint16 sample)
{
  const int sign = sample < 0 ? 0x80 : 0;
  const int magnitude = std::min(std::abs(int(sample)), 32635) + 0x84;
  int exponent = 7;
  for (int mask = 0x4000; !(magnitude & mask) && exponent > 0; mask >>= 1)
    --exponent;
  const int mantissa = (magnitude >> (exponent + 3)) & 0x0F;
  return quint8(~(sign | (exponent << 4) | mantissa));
}

template <class T>
QByteArray littleEndian(T value)
{
  QByteArray bytes(sizeof(T), '\0');
  qToLittleEndian(value, bytes.data());
  return bytes;
}

template <class T>
QByteArray bigEndian(T value)
{
  QByteArray bytes(sizeof(T), '\0');
  qToBigEndian(value, bytes.data());
  return bytes;
}

// A whole number as the 80-bit extended real of an AIFF header.
inline QByteArray extended(quint32 value)
{
  if (value == 0)
    return QByteArray(10, '\0');
  int top = 31;
  while (!(value >> top))
    --top;
  return bigEndian(quint16(16383 + top)) + bigEndian(quint64(value) << (63 - top));
}

// A file of the samples at the rate, which may be any the header can hold; with more than one channel the samples
// are interleaved.
inline QByteArray file(Form form, bool inMuLaw, quint32 rate, const QVector<qint16> &samples, quint16 channels = 1)
{
  inMuLaw = inMuLaw && form != Aiff;
  QByteArray data;
  for (qint16 sample : samples) {
    if (inMuLaw)
      data.append(char(muLaw(sample)));
    else
      data.append(form == Wav ? littleEndian(sample) : bigEndian(sample));
  }
  const quint16 bytesPerSample = inMuLaw ? 1 : 2;
  const quint32 frames = quint32(samples.size() / channels);
  if (form == Wav) {
    const quint16 blockAlign = quint16(bytesPerSample * channels);
    QByteArray format = littleEndian(quint16(inMuLaw ? 7 : 1)) + littleEndian(channels) + littleEndian(rate) +
                        littleEndian(quint32(quint64(rate) * blockAlign)) + littleEndian(blockAlign) +
                        littleEndian(quint16(8 * bytesPerSample));
    QByteArray chunks = "WAVE";
    if (inMuLaw) {
      format += littleEndian(quint16(0));
      chunks += "fmt " + littleEndian(quint32(format.size())) + format;
      chunks += "fact" + littleEndian(quint32(4)) + littleEndian(frames);
    } else {
      chunks += "fmt " + littleEndian(quint32(format.size())) + format;
    }
    chunks += "data" + littleEndian(quint32(data.size())) + data;
    if (data.size() % 2)
      chunks += '\0';
    return "RIFF" + littleEndian(quint32(chunks.size())) + chunks;
  }
  QByteArray common = bigEndian(channels) + bigEndian(frames) + bigEndian(quint16(16)) + extended(rate);
  QByteArray chunks = "AIFF";
  if (form == Aifc) {
    QByteArray name = inMuLaw ? QByteArray("\x08uLaw 2:1", 9) : QByteArray("\x0enot compressed", 15);
    if (name.size() % 2)
      name += '\0';
    common += QByteArray(inMuLaw ? "ulaw" : "NONE") + name;
    chunks = "AIFC";
    chunks += "FVER" + bigEndian(quint32(4)) + bigEndian(quint32(0xA2805140));
  }
  chunks += "COMM" + bigEndian(quint32(common.size())) + common;
  chunks += "SSND" + bigEndian(quint32(8 + data.size())) + bigEndian(quint32(0)) + bigEndian(quint32(0)) + data;
  if (data.size() % 2)
    chunks += '\0';
  return "FORM" + bigEndian(quint32(chunks.size())) + chunks;
}
}
