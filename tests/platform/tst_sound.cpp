#include "addressspacelimit.h"
#include "pipeunblocker.h"
#include "soundcraft.h"
#include "soundfixture.h"
#include "tsound.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>

#include <sys/stat.h>
#include <unistd.h>

namespace SoundBytes
{
QByteArray read(const QString &path)
{
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write(const QString &path, const QByteArray &bytes)
{
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Where the chunk with the id starts in a RIFF, RF64 or AIFF file; -1 when there is none.
qint64 findChunk(const QByteArray &bytes, const char *id)
{
  const bool bigEndian = bytes.startsWith("FORM");
  qint64 pos = 12;
  while (pos + 8 <= bytes.size()) {
    if (bytes.mid(pos, 4) == id)
      return pos;
    const auto *size = reinterpret_cast<const uchar *>(bytes.constData() + pos + 4);
    const quint32 length = bigEndian ? qFromBigEndian<quint32>(size) : qFromLittleEndian<quint32>(size);
    pos += 8 + qint64(length) + (length & 1);
  }
  return -1;
}

template <class T>
QByteArray littleEndian(T value)
{
  QByteArray bytes(sizeof(T), '\0');
  qToLittleEndian(value, bytes.data());
  return bytes;
}

// The chunks of a RIFF WAVE file under an RF64 header, the sizes in its "ds64" chunk.
QByteArray toRf64(const QByteArray &wav)
{
  const qint64 data = findChunk(wav, "data");
  const qint64 format = findChunk(wav, "fmt ");
  if (data < 0 || format < 0 || data + 8 > wav.size() || format + 8 + 14 > wav.size())
    return QByteArray();
  const quint64 dataSize = qFromLittleEndian<quint32>(wav.mid(data + 4, 4).constData());
  const quint16 blockAlign = qFromLittleEndian<quint16>(wav.mid(format + 8 + 12, 2).constData());
  QByteArray ds64 = "ds64" + littleEndian<quint32>(28) + littleEndian<quint64>(0) + littleEndian<quint64>(dataSize) +
                    littleEndian<quint64>(blockAlign ? dataSize / blockAlign : 0) + littleEndian<quint32>(0);
  QByteArray rf64 = "RF64" + littleEndian<quint32>(0xFFFFFFFF) + "WAVE" + ds64 + wav.mid(12, data - 12) + "data" +
                    littleEndian<quint32>(0xFFFFFFFF) + wav.mid(data + 8);
  const QByteArray riffSize = littleEndian<quint64>(rf64.size() - 8);
  rf64.replace(20, 8, riffSize);
  return rf64;
}

// The header of an 8-bit mono 8 kHz sound of n samples: an unsigned WAV, a signed AIFF.
QByteArray eightBitWavHeader(qint64 n)
{
  return "RIFF" + littleEndian<quint32>(quint32(36 + n)) + "WAVEfmt " + littleEndian<quint32>(16) +
         littleEndian<quint16>(1) + littleEndian<quint16>(1) + littleEndian<quint32>(8000) +
         littleEndian<quint32>(8000) + littleEndian<quint16>(1) + littleEndian<quint16>(8) + "data" +
         littleEndian<quint32>(quint32(n));
}

QByteArray eightBitAiffHeader(qint64 n)
{
  const auto bigEndian = [](auto value) {
    QByteArray bytes(sizeof(value), '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
  };
  // 8000 as an 80-bit extended number: exponent 16383 + 12, mantissa 8000 shifted to the top bit.
  const QByteArray rate = bigEndian(quint16(0x400B)) + bigEndian(quint64(8000) << 51);
  return "FORM" + bigEndian(quint32(4 + 26 + 16 + n)) + "AIFFCOMM" + bigEndian(quint32(18)) + bigEndian(quint16(1)) +
         bigEndian(quint32(n)) + bigEndian(quint16(8)) + rate + "SSND" + bigEndian(quint32(8 + n)) +
         bigEndian(quint32(0)) + bigEndian(quint32(0));
}

// Sets the size that the header gives the sound data: the "data" chunk's of a WAV, the "ds64" chunk's of an
// RF64, the "SSND" chunk's of an AIFF (which counts its offset and block size too).
bool setDataSize(QByteArray &bytes, qint64 size)
{
  if (bytes.startsWith("RF64")) {
    bytes.replace(28, 8, littleEndian<quint64>(quint64(size)));
    return true;
  }
  const bool aiff = bytes.startsWith("FORM");
  const qint64 chunk = findChunk(bytes, aiff ? "SSND" : "data");
  if (chunk < 0)
    return false;
  uchar field[4];
  if (aiff)
    qToBigEndian(quint32(size + 8), field);
  else
    qToLittleEndian(quint32(size), field);
  bytes.replace(chunk + 4, 4, reinterpret_cast<const char *>(field), 4);
  return true;
}

// A stereo 44.1 kHz WAV file whose sound data is MPEG Layer III (format tag 0x55), as a converter writes it: the
// format chunk of that tag, a "fact" chunk and the data as given.
QByteArray mp3Wav(const QByteArray &data)
{
  const QByteArray format = littleEndian<quint16>(0x55) + littleEndian<quint16>(2) + littleEndian<quint32>(44100) +
                            littleEndian<quint32>(16000) + littleEndian<quint16>(1) + littleEndian<quint16>(0) +
                            littleEndian<quint16>(12) + littleEndian<quint16>(1) + littleEndian<quint32>(2) +
                            littleEndian<quint16>(417) + littleEndian<quint16>(1) + littleEndian<quint16>(1393);
  QByteArray chunks = "WAVEfmt " + littleEndian<quint32>(quint32(format.size())) + format + "fact" +
                      littleEndian<quint32>(4) + littleEndian<quint32>(44100) + "data" +
                      littleEndian<quint32>(quint32(data.size())) + data;
  if (data.size() % 2)
    chunks += '\0';
  return "RIFF" + littleEndian<quint32>(quint32(chunks.size())) + chunks;
}

// Twenty MPEG Layer III frames of 128 kbit/s at 44.1 kHz: their headers, and silence for the rest of each.
QByteArray mp3Frames()
{
  QByteArray frames;
  for (int i = 0; i < 20; ++i)
    frames += QByteArray("\xff\xfb\x90\x64", 4) + QByteArray(413, '\0');
  return frames;
}

// The "COMM" chunk of an AIFF or AIFC file: where its fields start, or -1.
qint64 commonFields(const QByteArray &bytes)
{
  const qint64 chunk = findChunk(bytes, "COMM");
  return chunk < 0 ? -1 : chunk + 8;
}
}

// The sound services: reading WAV and AIFF, writing WAV, converting formats and rates, mixing.
class TestSound : public QObject
{
  Q_OBJECT

private:
  QTemporaryDir dir;

  static TSoundTrackP sine(const TSoundTrackFormat &format, qint64 n, double cyclesPerSample, double amplitude)
  {
    TSoundTrackP floats = TSoundTrack::create(TSoundTrackFormat(format.sampleRate, 32, format.channelCount, true), n);
    auto *p = reinterpret_cast<float *>(floats->rawData());
    for (qint64 i = 0; i < n; ++i)
      for (int c = 0; c < format.channelCount; ++c)
        p[i * format.channelCount + c] = float(amplitude * std::sin(2 * M_PI * cyclesPerSample * i + c));
    return format.bitsPerSample == 32 ? floats : TSop::convert(floats, format);
  }

  // The columns form, muLaw and rate: WAV and AIFC files, each in PCM and in mu-law, and AIFF files in PCM, at each
  // rate.
  static void addFormsAtRates(const QList<quint32> &rates)
  {
    QTest::addColumn<int>("form");
    QTest::addColumn<bool>("muLaw");
    QTest::addColumn<quint32>("rate");
    for (const SoundCraft::Form form : {SoundCraft::Wav, SoundCraft::Aiff, SoundCraft::Aifc})
      for (const bool muLaw : {false, true})
        for (const quint32 rate : rates)
          if (!muLaw || form != SoundCraft::Aiff)
            QTest::addRow("%s %s, %u Hz", qPrintable(SoundCraft::formName(form)), muLaw ? "mu-law" : "PCM", rate)
                << int(form) << muLaw << rate;
  }

  // Writes the bytes as a file and reads it: refused, with no track, for a reason other than its size.
  static void readRefused(const QString &path, const QByteArray &bytes, QString &error)
  {
    QVERIFY(SoundBytes::write(path, bytes));
    TSoundTrackP track;
    bool tooLarge = true;
    QVERIFY(!TSoundTrackReader::load(path, track, &error, &tooLarge));
    QVERIFY(!track);
    QVERIFY(!tooLarge);
    // The file is there and plain: never the sound library's words of a missing file, a pipe or its own faults.
    for (const char *misleading : {"does not exist", "pipe", "internal error"})
      QVERIFY2(!error.contains(QLatin1String(misleading), Qt::CaseInsensitive), qPrintable(error));
  }

  // The largest difference, over every channel and every step-th sample at least margin samples from the ends,
  // between a track and a sine of the frequency and level that starts with it.
  static double toneError(const TSoundTrack &track, double frequency, double level, qint64 margin, qint64 step)
  {
    double worst = 0;
    for (qint64 i = margin; i < track.getSampleCount() - margin; i += step) {
      const double expected = level * std::sin(2 * M_PI * frequency * double(i) / track.getSampleRate());
      for (int c = 0; c < track.getChannelCount(); ++c)
        worst = std::max(worst, std::abs(track.getValue(i, c) - expected));
    }
    return worst;
  }

  static bool sameSamples(const TSoundTrack &a, const TSoundTrack &b)
  {
    return a.getFormat() == b.getFormat() && a.getSampleCount() == b.getSampleCount() &&
           std::memcmp(a.rawData(), b.rawData(), size_t(a.getSampleCount()) * a.getSampleSize()) == 0;
  }

private slots:
  void readsFilesMadeBySox_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("isSigned");
    QTest::newRow("wav 16-bit stereo 44.1 kHz") << "a.wav" << 44100 << 2 << 16 << true;
    QTest::newRow("wav 8-bit unsigned mono 22.05 kHz") << "b.wav" << 22050 << 1 << 8 << false;
    QTest::newRow("wav 24-bit") << "c.wav" << 48000 << 2 << 24 << true;
    QTest::newRow("wav 32-bit float") << "d.wav" << 44100 << 1 << 32 << true;
    QTest::newRow("aiff 16-bit stereo 44.1 kHz") << "a.aiff" << 44100 << 2 << 16 << true;
    QTest::newRow("aiff 8-bit mono 22.05 kHz") << "b.aiff" << 22050 << 1 << 8 << true;
    QTest::newRow("aiff 24-bit") << "c.aiff" << 32000 << 1 << 24 << true;
  }

  void readsFilesMadeBySox()
  {
    QFETCH(QString, name);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(int, bits);
    QFETCH(bool, isSigned);
    MAKE_SOUND(path, dir.path(), name, rate, channels, bits, 1.5);
    TSoundTrackP track;
    QString error;
    QVERIFY2(TSoundTrackReader::load(path, track, &error), qPrintable(error));
    QVERIFY(track);
    QCOMPARE(track->getFormat(), TSoundTrackFormat(rate, bits, channels, isSigned));
    QCOMPARE(track->getSampleCount(), qint64(rate * 3 / 2));
    QCOMPARE(track->getDuration(), 1.5);
    // sox wrote a sine at half of full scale.
    double min = 0, max = 0;
    track->getMinMaxValue(0, track->getSampleCount() - 1, 0, min, max);
    QVERIFY2(std::abs(max - 0.5) < 0.02 && std::abs(min + 0.5) < 0.02,
             qPrintable(QStringLiteral("%1 %2").arg(min).arg(max)));
  }

  void damagedFilesGiveAnError_data()
  {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("form");    // of the good one-second sound: "wav", "aiff" or "rf64"; none: the bytes
    QTest::addColumn<int>("keep");        // bytes of the good sound kept; -1 for all
    QTest::addColumn<qint64>("dataSize"); // the size its header then gives the sound data; -1 as written
    QTest::addColumn<QString>("said");    // the whole message; empty for any
    const auto fromGood = [](const char *name, const char *form, int keep, qint64 dataSize = -1,
                             const QString &said = QString()) {
      QTest::newRow(name) << QByteArray() << QString::fromLatin1(form) << keep << dataSize << said;
    };
    const auto asWritten = [](const char *name, const QByteArray &bytes, const QString &said = QString()) {
      QTest::newRow(name) << bytes << QString() << -1 << qint64(-1) << said;
    };
    const auto lessThanASample = [](qint64 following) {
      return QStringLiteral("The file is damaged: its header gives the sound data less than one sample, yet %1 bytes "
                            "follow it.")
          .arg(following);
    };
    // A 16-bit stereo file whose header gives its sound data the declared bytes, fewer than the four of one sample,
    // with three seconds of sound at 48 kHz (576,000 bytes) after them.
    const auto soundAfterShortData = [](SoundCraft::Form form, int declared) {
      QByteArray bytes = SoundCraft::file(form, false, 48000, SoundCraft::tone(48000, 288000, 441, 0.5), 2);
      const bool aiff = form != SoundCraft::Wav;
      // After the chunk's header and, in an AIFF, the offset and block size that start its sound data.
      const qint64 data = SoundBytes::findChunk(bytes, aiff ? "SSND" : "data") + (aiff ? 16 : 8);
      bytes.insert(data, QByteArray(declared, '\x11'));
      return SoundBytes::setDataSize(bytes, declared) ? bytes : QByteArray();
    };
    fromGood("cut in the sound data", "wav", 30000);
    fromGood("cut in the header", "wav", 30);
    fromGood("empty", "wav", 0);
    asWritten("text", QByteArray("this is not a sound\n"));
    asWritten("RIFF without chunks", QByteArray("RIFF\x04\0\0\0WAVE", 12));
    asWritten("data chunk larger than the file",
              QByteArray("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xac\0\0\x10\xb1\x02\0\x04\0\x10\0"
                         "data\xff\xff\xff\x7f\x01\x02\x03\x04",
                         48));
    asWritten("format chunk with no channels",
              QByteArray("RIFF\x28\0\0\0WAVEfmt \x10\0\0\0\x01\0\0\0\x44\xac\0\0\x10\xb1\x02\0\x04\0\x10\0"
                         "data\x04\0\0\0\x01\x02\x03\x04",
                         48));
    asWritten(
        "AIFF sound data cut",
        QByteArray("FORM\0\0\0\x40"
                   "AIFFCOMM\0\0\0\x12\0\x01\0\0\x10\0\0\x10\x40\x0e\xac\x44\0\0\0\0\0\0SSND\0\0\x10\0\0\0\0\0\0\0\0\0",
                   54));
    fromGood("AIFF cut in the sound data", "aiff", 30000);
    fromGood("RF64 cut in the sound data", "rf64", 30000);
    fromGood("RF64 cut in its size chunk", "rf64", 40);
    fromGood("RF64 data larger than the file", "rf64", -1, qint64(1) << 40);
    asWritten("RF64 without its size chunk",
              QByteArray("RF64\xff\xff\xff\xffWAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xac\0\0\x10\xb1\x02\0\x04\0\x10\0"
                         "data\xff\xff\xff\xff\x01\x02\x03\x04",
                         48));
    // A header that gives the sound data no size or less than one sample, with the sound after it.
    fromGood("WAV data size 0", "wav", -1, 0, lessThanASample(176400));
    fromGood("RF64 data size 0", "rf64", -1, 0, lessThanASample(176400));
    fromGood("AIFF data size 0", "aiff", -1, 0, lessThanASample(176400));
    for (const int declared : {1, 2, 3})
      asWritten(qPrintable(QStringLiteral("WAV data size %1, stereo 16-bit").arg(declared)),
                soundAfterShortData(SoundCraft::Wav, declared), lessThanASample(576000));
    asWritten("AIFF data size 1 (SSND size 9), stereo 16-bit", soundAfterShortData(SoundCraft::Aiff, 1),
              lessThanASample(576000));
    asWritten("AIFC data size 3 (SSND size 11), stereo 16-bit", soundAfterShortData(SoundCraft::Aifc, 3),
              lessThanASample(576000));
  }

  void damagedFilesGiveAnError()
  {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, form);
    QFETCH(int, keep);
    QFETCH(qint64, dataSize);
    QFETCH(QString, said);
    QVERIFY(!bytes.isEmpty() || !form.isEmpty());
    if (!form.isEmpty()) {
      MAKE_SOUND(good, dir.path(), form == QLatin1String("aiff") ? "good.aiff" : "good.wav", 44100, 2, 16, 1.0);
      bytes = SoundBytes::read(good);
      if (form == QLatin1String("rf64"))
        bytes = SoundBytes::toRf64(bytes);
      if (dataSize >= 0)
        QVERIFY(SoundBytes::setDataSize(bytes, dataSize));
      if (keep >= 0)
        bytes.truncate(keep);
    }
    QString error;
    readRefused(dir.filePath(QStringLiteral("damaged.wav")), bytes, error);
    if (QTest::currentTestFailed())
      return;
    QVERIFY(!error.isEmpty());
    if (!said.isEmpty())
      QCOMPARE(error, said);
  }

  // A plain file that opens but whose sound cannot be read says that its format is not supported or that it is
  // damaged, with the sound library's reason where its words speak of the file, and never its words of a missing
  // file, a pipe or a fault of its own.
  void unreadableSoundsSayWhy_data()
  {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    const QByteArray aifc = SoundCraft::file(SoundCraft::Aifc, false, 44100, SoundCraft::tone(44100, 400, 440, 0.5));
    const qint64 common = SoundBytes::commonFields(aifc);
    const auto changed = [&](qint64 at, const QByteArray &bytes) {
      QByteArray damaged = aifc;
      return damaged.replace(at, bytes.size(), bytes);
    };
    QTest::newRow("WAV of MP3 data without a frame")
        << SoundBytes::mp3Wav(QByteArray(8000, '\x5a')) << "the sound library could not decode it, error 7";
    QTest::newRow("WAV of MP3 frames") << SoundBytes::mp3Wav(SoundBytes::mp3Frames())
                                       << "its sound data is MPEG audio, which is not read";
    QTest::newRow("AIFC of an unknown compression")
        << changed(common + 18, "XYZW") << "File contains data in an unimplemented format";
    QTest::newRow("AIFC whose COMM chunk is too short for its fields")
        << changed(common - 4, SoundCraft::bigEndian(quint32(22))) << "the sound library could not decode it, error 29";
    QTest::newRow("AIFC whose rate is negative") << changed(common + 8, SoundCraft::bigEndian(quint16(0xC00E)))
                                                 << "the sound library could not decode it, error 24";
    QTest::newRow("AIFC cut in its COMM chunk")
        << aifc.left(common + 4) << "File contains data in an unimplemented format";
    QTest::newRow("WAV cut in its header")
        << SoundCraft::file(SoundCraft::Wav, false, 44100, SoundCraft::silence(100)).left(20)
        << "Error in WAV/W64/RF64 file. Malformed 'fmt ' chunk";
    QTest::newRow("text") << QByteArray("this is not a sound\n") << "Format not recognised";
    QTest::newRow("empty") << QByteArray() << "Format not recognised";
  }

  void unreadableSoundsSayWhy()
  {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QString error;
    readRefused(dir.filePath(QStringLiteral("unreadable.wav")), bytes, error);
    if (QTest::currentTestFailed())
      return;
    QCOMPARE(error, QStringLiteral("The file cannot be read: its sound format is not supported, or the file is "
                                   "damaged (%1).")
                        .arg(reason));
  }

  // A header that gives a sample rate no sound has is refused before any sample is read: at its word, a few
  // hundred bytes saying 1 Hz would take minutes to play, and one saying 536 MHz gigabytes to mix. The message
  // gives the rate as the header does, whatever the sound library makes of it (an AIFF rate of 0 is 1 Hz to it,
  // one above 800 MHz 800 MHz, and a WAV rate of 0 no rate at all).
  void impossibleRatesAreRefused_data() { addFormsAtRates({0, 1, 999, 768001, 536878912, 1275076416}); }

  void impossibleRatesAreRefused()
  {
    QFETCH(int, form);
    QFETCH(bool, muLaw);
    QFETCH(quint32, rate);
    const QByteArray bytes = SoundCraft::file(SoundCraft::Form(form), muLaw, rate, SoundCraft::silence(200));
    QVERIFY(bytes.size() < 500);
    QString error;
    readRefused(dir.filePath(QStringLiteral("rate.wav")), bytes, error);
    if (QTest::currentTestFailed())
      return;
    QCOMPARE(error,
             QStringLiteral("The sound has a sample rate of %1 Hz; only sounds of 1000 Hz to 768000 Hz are read.")
                 .arg(rate));
  }

  // The rates at the bounds load and play: a tone of each, converted to the 48 kHz stereo of a sound device, keeps
  // its length, pitch and level on both channels.
  void ratesAtTheBoundsLoadAndPlay_data()
  {
    addFormsAtRates({TSoundTrackFormat::minSampleRate, TSoundTrackFormat::maxSampleRate});
  }

  void ratesAtTheBoundsLoadAndPlay()
  {
    QFETCH(int, form);
    QFETCH(bool, muLaw);
    QFETCH(quint32, rate);
    // Half a second of a 100 Hz tone at half of full scale.
    const QString path = dir.filePath(QStringLiteral("bound.wav"));
    QVERIFY(SoundBytes::write(path, SoundCraft::file(SoundCraft::Form(form), muLaw, rate,
                                                     SoundCraft::tone(int(rate), int(rate / 2), 100, 0.5))));
    TSoundTrackP track;
    QString error;
    QVERIFY2(TSoundTrackReader::load(path, track, &error), qPrintable(error));
    QCOMPARE(track->getSampleRate(), int(rate));
    QCOMPARE(track->getSampleCount(), qint64(rate / 2));
    const TSoundTrackP played = TSop::convert(track, TSoundTrackFormat(48000, 16, 2, true));
    QVERIFY(played);
    QCOMPARE(played->getSampleCount(), qint64(24000));
    const double worst = toneError(*played, 100, 0.5, 200, 3);
    QVERIFY2(worst < 0.02, qPrintable(QString::number(worst)));
  }

  // The rates that high-rate recorders and converters write load with their length and play at the rates of sound
  // devices: a 1 kHz tone keeps its pitch, phase and energy, and a 100 kHz tone beside it, which no device rate
  // holds, is filtered out rather than folded into what is heard.
  void highRatesLoadAndResample_data()
  {
    QTest::addColumn<int>("form");
    QTest::addColumn<quint32>("rate");
    QTest::addColumn<int>("playRate");
    for (const SoundCraft::Form form : {SoundCraft::Wav, SoundCraft::Aifc})
      for (const quint32 rate : {705600u, 768000u})
        for (const int playRate : {44100, 48000})
          QTest::addRow("%s %u Hz to %d Hz", qPrintable(SoundCraft::formName(form)), rate, playRate)
              << int(form) << rate << playRate;
  }

  void highRatesLoadAndResample()
  {
    QFETCH(int, form);
    QFETCH(quint32, rate);
    QFETCH(int, playRate);
    // Three quarters of a second: the tone at half of full scale, the ultrasound at a quarter.
    const int frames = int(rate) * 3 / 4;
    QVector<qint16> samples = SoundCraft::tone(int(rate), frames, 1000, 0.5);
    const QVector<qint16> ultrasound = SoundCraft::tone(int(rate), frames, 100000, 0.25);
    for (int i = 0; i < frames; ++i)
      samples[i] = qint16(samples[i] + ultrasound[i]);
    const QString path = dir.filePath(QStringLiteral("high.wav"));
    QVERIFY(SoundBytes::write(path, SoundCraft::file(SoundCraft::Form(form), false, rate, samples)));
    TSoundTrackP track;
    QString error;
    QVERIFY2(TSoundTrackReader::load(path, track, &error), qPrintable(error));
    QCOMPARE(track->getFormat(), TSoundTrackFormat(int(rate), 16, 1, true));
    QCOMPARE(track->getSampleCount(), qint64(frames));
    QCOMPARE(track->getDuration(), 0.75);
    const TSoundTrackP played = TSop::convert(track, TSoundTrackFormat(playRate, 16, 2, true));
    QVERIFY(played);
    QCOMPARE(played->getSampleCount(), qint64(playRate) * 3 / 4);
    // Away from the ends, where the cut sound rings.
    const qint64 margin = 500;
    const double worst = toneError(*played, 1000, 0.5, margin, 1);
    QVERIFY2(worst < 0.005, qPrintable(QString::number(worst)));
    double energy = 0;
    for (qint64 i = margin; i < played->getSampleCount() - margin; ++i)
      for (int c = 0; c < 2; ++c)
        energy += played->getValue(i, c) * played->getValue(i, c);
    const double rms = std::sqrt(energy / (2 * (played->getSampleCount() - 2 * margin)));
    QVERIFY2(std::abs(rms - 0.5 / std::sqrt(2.0)) < 0.002, qPrintable(QString::number(rms)));
  }

  // Whole files whose headers are out of the ordinary load with every sample they hold.
  void unusualHeadersLoadWhole_data()
  {
    QTest::addColumn<QString>("form");
    QTest::addColumn<qint64>("dataSize"); // -1 as written
    QTest::addColumn<int>("keep");        // bytes kept; -1 for all
    QTest::addColumn<QByteArray>("appended");
    QTest::addColumn<qint64>("samples");
    QTest::newRow("RF64") << "rf64" << qint64(-1) << -1 << QByteArray() << qint64(44100);
    // A stream writer that could not go back leaves the size unknown.
    QTest::newRow("WAV data size unknown") << "wav" << qint64(0xFFFFFFFF) << -1 << QByteArray() << qint64(44100);
    QTest::newRow("WAV with no sound") << "wav" << qint64(0) << 44 << QByteArray() << qint64(0);
    QTest::newRow("WAV with no sound, a chunk after it")
        << "wav" << qint64(0) << 44 << QByteArray("LIST\x04\0\0\0INFO", 12) << qint64(0);
    QTest::newRow("RF64 with no sound") << "rf64" << qint64(0) << 80 << QByteArray() << qint64(0);
    // Sound data of less than one sample is no sound either where nothing but chunks follow it.
    QTest::newRow("WAV with less than one sample")
        << "wav" << qint64(2) << 44 << QByteArray("\x01\x02", 2) << qint64(0);
    QTest::newRow("WAV with less than one sample, its pad byte missing")
        << "wav" << qint64(3) << 44 << QByteArray("\x01\x02\x03", 3) << qint64(0);
    QTest::newRow("WAV with less than one sample, a chunk after it")
        << "wav" << qint64(3) << 44 << QByteArray("\x01\x02\x03\0LIST\x04\0\0\0INFO", 16) << qint64(0);
  }

  void unusualHeadersLoadWhole()
  {
    QFETCH(QString, form);
    QFETCH(qint64, dataSize);
    QFETCH(int, keep);
    QFETCH(QByteArray, appended);
    QFETCH(qint64, samples);
    MAKE_SOUND(good, dir.path(), QStringLiteral("good.wav"), 44100, 2, 16, 1.0);
    QByteArray bytes = SoundBytes::read(good);
    if (form == QLatin1String("rf64"))
      bytes = SoundBytes::toRf64(bytes);
    if (dataSize >= 0)
      QVERIFY(SoundBytes::setDataSize(bytes, dataSize));
    if (keep >= 0) {
      // Up to the end of the sound data chunk's header.
      QCOMPARE(bytes.mid(keep - 8, 4), QByteArray("data"));
      bytes.truncate(keep);
    }
    bytes += appended;
    const QString path = dir.filePath(QStringLiteral("unusual.wav"));
    QVERIFY(SoundBytes::write(path, bytes));
    TSoundTrackP track, expected;
    QString error;
    QVERIFY2(TSoundTrackReader::load(path, track, &error), qPrintable(error));
    QCOMPARE(track->getSampleCount(), samples);
    QVERIFY2(TSoundTrackReader::load(good, expected, &error), qPrintable(error));
    if (samples > 0)
      QVERIFY(sameSamples(*track, *expected));
  }

  // An 8-bit sound takes no memory beyond its own size to read or write: a sound that fits loads and saves, one
  // that does not fit gives "too large", never an abort.
  void eightBitSoundsNeedNoMemoryBeyondTheirSize_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("write");
    QTest::addColumn<int>("headroomPercent"); // of the sound's size
    QTest::addColumn<bool>("fits");
    QTest::newRow("unsigned WAV read") << "big.wav" << false << 150 << true;
    QTest::newRow("signed AIFF read") << "big.aiff" << false << 150 << true;
    QTest::newRow("unsigned WAV too large to read") << "big.wav" << false << 50 << false;
    QTest::newRow("WAV written") << "written.wav" << true << 50 << true;
  }

  void eightBitSoundsNeedNoMemoryBeyondTheirSize()
  {
    QFETCH(QString, name);
    QFETCH(bool, write);
    QFETCH(int, headroomPercent);
    QFETCH(bool, fits);
    // Large enough that a copy of twice its size stands out from what the libraries use.
    const qint64 size = 48 << 20;
    const QString path = dir.filePath(name);
    const bool aiff = name.endsWith(QLatin1String(".aiff"));
    TSoundTrackP track;
    if (write) {
      track = TSoundTrack::create(TSoundTrackFormat(8000, 8, 1, false), size);
      QVERIFY(track);
    } else {
      // The header of a sound of that size, the samples a sparse silence that takes no room on disk.
      QVERIFY(
          SoundBytes::write(path, aiff ? SoundBytes::eightBitAiffHeader(size) : SoundBytes::eightBitWavHeader(size)));
      QFile file(path);
      QVERIFY(file.resize(file.size() + size));
    }
    QString error;
    bool tooLarge = false;
    bool done = false;
    {
      const AddressSpaceLimit limit(size * headroomPercent / 100);
      // Where the address space cannot be limited, the sounds that fit are still read or written whole.
      if (!limit.isActive() && !fits)
        QSKIP("the address space of the process cannot be limited here");
      if (write)
        done = TSoundTrackWriter::save(path, track, &error);
      else
        done = TSoundTrackReader::load(path, track, &error, &tooLarge);
    }
    QCOMPARE(done, fits);
    if (write) {
      TSoundTrackP back;
      QVERIFY2(TSoundTrackReader::load(path, back, &error), qPrintable(error));
      QVERIFY(sameSamples(*track, *back));
    } else if (fits) {
      QVERIFY2(track, qPrintable(error));
      QCOMPARE(track->getFormat(), TSoundTrackFormat(8000, 8, 1, !aiff ? false : true));
      QCOMPARE(track->getSampleCount(), size);
      QCOMPARE(track->getValue(size - 1, 0), aiff ? 0.0 : -1.0); // zero bytes: silence signed, the lowest unsigned
    } else {
      QVERIFY(!track);
      QVERIFY(tooLarge);
      QCOMPARE(error, QStringLiteral("The sound is too large to hold in memory."));
    }
  }

  // A file that is not there, is not a plain file or cannot be opened says so, before the sound library reads it.
  void missingFileGivesAnError_data()
  {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");
    QTest::newRow("missing") << "missing"
                             << "No such file or directory";
    QTest::newRow("link to nothing") << "dangling"
                                     << "No such file or directory";
    QTest::newRow("folder") << "folder"
                            << "It is a folder.";
    QTest::newRow("not readable") << "locked"
                                  << "Permission denied";
  }

  void missingFileGivesAnError()
  {
    QFETCH(QString, kind);
    QFETCH(QString, error);
    const QString path = dir.filePath(kind + QStringLiteral(".wav"));
    if (kind == QLatin1String("dangling")) {
      QVERIFY(QFile::link(dir.filePath(QStringLiteral("none.wav")), path));
    } else if (kind == QLatin1String("folder")) {
      QVERIFY(QDir(dir.path()).mkpath(path));
    } else if (kind == QLatin1String("locked")) {
      if (::geteuid() == 0)
        QSKIP("root opens any file");
      QVERIFY(SoundCraft::write(path, SoundCraft::file(SoundCraft::Wav, false, 8000, SoundCraft::silence(100))));
      QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    }
    TSoundTrackP track;
    QString said;
    QVERIFY(!TSoundTrackReader::load(path, track, &said));
    QVERIFY(!track);
    QCOMPARE(said, error);
  }

  // A pipe in a sound's place, or a link to one, is refused at once rather than waited on.
  void pipeGivesAnErrorAtOnce_data()
  {
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("pipe") << false;
    QTest::newRow("link to a pipe") << true;
  }

  void pipeGivesAnErrorAtOnce()
  {
    QFETCH(bool, throughLink);
    const QString pipe = dir.filePath(QStringLiteral("pipe_%1.wav").arg(throughLink));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString path = throughLink ? dir.filePath(QStringLiteral("link.wav")) : pipe;
    if (throughLink)
      QVERIFY(QFile::link(pipe, path));
    const PipeUnblocker unblocker(pipe);
    TSoundTrackP track;
    QString error;
    QVERIFY(!TSoundTrackReader::load(path, track, &error));
    QVERIFY(!track);
    QCOMPARE(error, QStringLiteral("It is not a plain file."));
    QVERIFY2(!unblocker.released(), "the read waited on the pipe");
  }

  void writesWavThatReadsBackEqual_data()
  {
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("isSigned");
    QTest::newRow("8-bit unsigned") << 8 << false;
    QTest::newRow("16-bit") << 16 << true;
    QTest::newRow("24-bit") << 24 << true;
    QTest::newRow("32-bit float") << 32 << true;
  }

  void writesWavThatReadsBackEqual()
  {
    QFETCH(int, bits);
    QFETCH(bool, isSigned);
    const TSoundTrackFormat format(22050, bits, 2, isSigned);
    TSoundTrackP track = sine(format, 5000, 0.01, 0.7);
    QVERIFY(track);
    const QString path = dir.filePath(QStringLiteral("written.wav"));
    QString error;
    QVERIFY2(TSoundTrackWriter::save(path, track, &error), qPrintable(error));
    TSoundTrackP back;
    QVERIFY2(TSoundTrackReader::load(path, back, &error), qPrintable(error));
    QVERIFY(sameSamples(*track, *back));
  }

  void frameToSampleIsExact_data()
  {
    QTest::addColumn<qint64>("frame");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("fps");
    QTest::addColumn<qint64>("sample");
    QTest::newRow("44.1 kHz, 24 fps, frame 1") << qint64(1) << 44100 << 24 << qint64(1837);
    QTest::newRow("44.1 kHz, 24 fps, frame 2") << qint64(2) << 44100 << 24 << qint64(3675);
    QTest::newRow("44.1 kHz, 24 fps, 3 s") << qint64(72) << 44100 << 24 << qint64(132300);
    QTest::newRow("48 kHz is a multiple of 24 fps") << qint64(7) << 48000 << 24 << qint64(14000);
    QTest::newRow("a day at 192 kHz, 30 fps") << qint64(30 * 86400) << 192000 << 30 << qint64(192000LL * 86400);
    QTest::newRow("before the start") << qint64(-1) << 44100 << 24 << qint64(-1838);
    QTest::newRow("no frame rate") << qint64(5) << 44100 << 0 << qint64(0);
  }

  void frameToSampleIsExact()
  {
    QFETCH(qint64, frame);
    QFETCH(int, rate);
    QFETCH(int, fps);
    QFETCH(qint64, sample);
    QCOMPARE(TSop::frameToSample(frame, rate, fps), sample);
  }

  void convertChangesFormatAndRate_data()
  {
    QTest::addColumn<int>("fromRate");
    QTest::addColumn<int>("fromBits");
    QTest::addColumn<int>("fromChannels");
    QTest::addColumn<int>("toRate");
    QTest::addColumn<int>("toBits");
    QTest::addColumn<int>("toChannels");
    QTest::newRow("22.05 kHz mono 8-bit to 44.1 kHz stereo 16-bit") << 22050 << 8 << 1 << 44100 << 16 << 2;
    QTest::newRow("48 kHz to 44.1 kHz") << 48000 << 16 << 2 << 44100 << 16 << 2;
    QTest::newRow("44.1 kHz float to 22.05 kHz 24-bit") << 44100 << 32 << 1 << 22050 << 24 << 1;
    QTest::newRow("same rate, 24-bit to 16-bit") << 44100 << 24 << 2 << 44100 << 16 << 2;
  }

  void convertChangesFormatAndRate()
  {
    QFETCH(int, fromRate);
    QFETCH(int, fromBits);
    QFETCH(int, fromChannels);
    QFETCH(int, toRate);
    QFETCH(int, toBits);
    QFETCH(int, toChannels);
    // A 441 Hz tone of one second.
    const TSoundTrackFormat from(fromRate, fromBits, fromChannels, fromBits != 8);
    TSoundTrackP track = sine(from, fromRate, 441.0 / fromRate, 0.5);
    const TSoundTrackFormat to(toRate, toBits, toChannels, toBits != 8);
    TSoundTrackP converted = TSop::convert(track, to);
    QVERIFY(converted);
    QCOMPARE(converted->getFormat(), to);
    QCOMPARE(converted->getSampleCount(), qint64(toRate));
    // The tone keeps its pitch and level: compare with the tone made at the new rate away from the ends.
    double worst = 0;
    for (qint64 i = 200; i < toRate - 200; i += 7) {
      const double expected = 0.5 * std::sin(2 * M_PI * 441.0 / toRate * i);
      worst = std::max(worst, std::abs(converted->getValue(i, 0) - expected));
    }
    QVERIFY2(worst < 0.02, qPrintable(QString::number(worst)));
  }

  // A range converted in pieces equals the whole range, sample for sample, for random splits (fixed seeds;
  // TAVORIN_SOUND_SEEDS=n runs more).
  void convertedPiecesJoinExactly()
  {
    const int seeds = qMax(1, qEnvironmentVariableIntValue("TAVORIN_SOUND_SEEDS"));
    const QList<QPair<int, int>> rates = {{22050, 44100}, {48000, 44100}, {8000, 44100}, {44100, 44100}};
    for (int seed = 1; seed <= 3 * seeds; ++seed) {
      QRandomGenerator random{quint32(seed)};
      const auto [fromRate, toRate] = rates[random.bounded(rates.size())];
      TSoundTrackP track = sine(TSoundTrackFormat(fromRate, 16, 1, true), fromRate * 4, 0.013, 0.6);
      const TSoundTrackFormat to(toRate, 16, 2, true);
      const qint64 total = qint64(toRate) * 4 + 500; // beyond the end too
      TSoundTrackP whole = TSop::convertRange(track, to, 0, total);
      qint64 at = 0;
      while (at < total) {
        const qint64 n = std::min<qint64>(total - at, 1 + random.bounded(90000));
        TSoundTrackP piece = TSop::convertRange(track, to, at, n);
        TSoundTrackP expected = whole->extract(at, at + n - 1);
        QVERIFY2(
            sameSamples(*piece, *expected),
            qPrintable(
                QStringLiteral("seed %1: %2 -> %3 at %4 + %5").arg(seed).arg(fromRate).arg(toRate).arg(at).arg(n)));
        at += n;
      }
    }
  }

  // A piece of a conversion takes memory for what its own samples need, whatever the two rates within the
  // bounds: rates without a common factor, the widest ratios, and the widest samples (8 channels of float, as a
  // mix of such sounds converts them). A constant level stays that level, and the piece converted in two parts is
  // the same piece. A track made in memory at a rate far outside the bounds, whose filter would grow with the
  // ratio, is not converted at all.
  void conversionCostFollowsItsOutput_data()
  {
    QTest::addColumn<int>("fromRate");
    QTest::addColumn<int>("toRate");
    QTest::addColumn<int>("channels"); // 1: 16-bit mono to 16-bit stereo; 8: float to float
    QTest::addColumn<qint64>("frames");
    QTest::addColumn<qint64>("first"); // of the output samples converted
    QTest::addColumn<qint64>("count");
    QTest::addColumn<bool>("converted");
    QTest::newRow("767999 Hz to 48 kHz") << 767999 << 48000 << 1 << qint64(767999) << qint64(20000) << qint64(2000)
                                         << true;
    QTest::newRow("767999 Hz to 1001 Hz")
        << 767999 << 1001 << 1 << qint64(767999) << qint64(300) << qint64(400) << true;
    QTest::newRow("767999 Hz to 1001 Hz, 8 channels")
        << 767999 << 1001 << 8 << qint64(767999) << qint64(300) << qint64(400) << true;
    QTest::newRow("705.6 kHz to 44.1 kHz, 8 channels")
        << 705600 << 44100 << 8 << qint64(705600) << qint64(20000) << qint64(2000) << true;
    QTest::newRow("1001 Hz to 48 kHz") << 1001 << 48000 << 1 << qint64(2002) << qint64(40000) << qint64(2000) << true;
    QTest::newRow("1000 Hz to 768 kHz") << 1000 << 768000 << 1 << qint64(1000) << qint64(100000) << qint64(16000)
                                        << true;
    QTest::newRow("768 kHz to 1000 Hz") << 768000 << 1000 << 1 << qint64(768000) << qint64(300) << qint64(400) << true;
    QTest::newRow("1 Hz to 48 kHz, made in memory")
        << 1 << 48000 << 1 << qint64(200) << qint64(4800000) << qint64(2000) << false;
    QTest::newRow("536878912 Hz to 44.1 kHz, made in memory")
        << 536878912 << 44100 << 1 << (qint64(1) << 21) << qint64(60) << qint64(100) << false;
    QTest::newRow("1275076416 Hz to 44.1 kHz, made in memory")
        << 1275076416 << 44100 << 1 << (qint64(1) << 22) << qint64(20) << qint64(40) << false;
  }

  void conversionCostFollowsItsOutput()
  {
    QFETCH(int, fromRate);
    QFETCH(int, toRate);
    QFETCH(int, channels);
    QFETCH(qint64, frames);
    QFETCH(qint64, first);
    QFETCH(qint64, count);
    QFETCH(bool, converted);
    const bool floats = channels > 1;
    const TSoundTrackP track =
        TSoundTrack::create(TSoundTrackFormat(fromRate, floats ? 32 : 16, channels, true), frames);
    QVERIFY(track);
    if (floats)
      std::fill_n(reinterpret_cast<float *>(track->rawData()), frames * channels, 0.5f);
    else
      std::fill_n(reinterpret_cast<int16_t *>(track->rawData()), frames, int16_t(16384));
    const TSoundTrackFormat to =
        floats ? TSoundTrackFormat(toRate, 32, channels, true) : TSoundTrackFormat(toRate, 16, 2, true);
    QVERIFY(first + count <= (frames * toRate + fromRate - 1) / fromRate);
    TSoundTrackP piece, start, rest, whole;
    {
      const AddressSpaceLimit limit(64 << 20);
      piece = TSop::convertRange(track, to, first, count);
      start = TSop::convertRange(track, to, first, count / 3);
      rest = TSop::convertRange(track, to, first + count / 3, count - count / 3);
      if (!converted)
        whole = TSop::convert(track, to);
    }
    if (!converted) {
      QVERIFY(!piece && !start && !rest && !whole);
      return;
    }
    QVERIFY(piece && start && rest);
    QCOMPARE(piece->getSampleCount(), count);
    QVERIFY(sameSamples(*start, *piece->extract(0, count / 3 - 1)));
    QVERIFY(sameSamples(*rest, *piece->extract(count / 3, count - 1)));
    for (qint64 i = 0; i < count; ++i)
      for (int c = 0; c < to.channelCount; ++c)
        QVERIFY2(std::abs(piece->getValue(i, c) - 0.5) < 0.005,
                 qPrintable(QStringLiteral("%1 at %2").arg(piece->getValue(i, c)).arg(i)));
  }

  // A resampled sound equals sox's resampling of it to its last sample: the filter sees silence after the end,
  // as sox does, and no echo of the sound's own last samples (a click at the end of every converted clip).
  void resampledSoundMatchesSoxToItsEnd_data()
  {
    QTest::addColumn<int>("fromRate");
    QTest::addColumn<int>("toRate");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("tolerance");
    const QList<QPair<int, int>> rates{{22050, 44100}, {48000, 44100}, {44100, 22050}, {8000, 44100}, {44100, 48000}};
    for (const auto &[fromRate, toRate] : rates) {
      // 441 whole half-waves end at a zero crossing; there the two filters agree closely.
      QTest::addRow("%d to %d Hz, ends at a zero crossing", fromRate, toRate) << fromRate << toRate << 1.0 << 0.003;
      // Cut in the middle of a wave, the sound ends in a step, where each filter rings in its own way.
      QTest::addRow("%d to %d Hz, cut mid-wave", fromRate, toRate) << fromRate << toRate << 0.3 << 0.02;
    }
  }

  void resampledSoundMatchesSoxToItsEnd()
  {
    QFETCH(int, fromRate);
    QFETCH(int, toRate);
    QFETCH(double, seconds);
    QFETCH(double, tolerance);
    MAKE_SOUND(source, dir.path(), QStringLiteral("source.wav"), fromRate, 1, 32, seconds);
    const QString reference = dir.filePath(QStringLiteral("reference.wav"));
    QProcess sox;
    sox.start(QStringLiteral("sox"), {source, QStringLiteral("-r"), QString::number(toRate), reference});
    QVERIFY2(sox.waitForFinished(30000) && sox.exitStatus() == QProcess::NormalExit && sox.exitCode() == 0,
             "sox could not resample the sound");
    TSoundTrackP track, expected;
    QString error;
    QVERIFY2(TSoundTrackReader::load(source, track, &error), qPrintable(error));
    QVERIFY2(TSoundTrackReader::load(reference, expected, &error), qPrintable(error));
    const TSoundTrackP converted = TSop::convert(track, expected->getFormat());
    QVERIFY(converted);
    QCOMPARE(converted->getSampleCount(), expected->getSampleCount());
    double worst = 0;
    qint64 worstAt = 0;
    for (qint64 i = 0; i < expected->getSampleCount(); ++i) {
      const double difference = std::abs(converted->getValue(i, 0) - expected->getValue(i, 0));
      if (difference > worst) {
        worst = difference;
        worstAt = i;
      }
    }
    QVERIFY2(
        worst < tolerance,
        qPrintable(QStringLiteral("%1 at sample %2 of %3").arg(worst).arg(worstAt).arg(expected->getSampleCount())));
  }

  void mixWeightsAndSaturates()
  {
    const TSoundTrackFormat format(44100, 16, 1, true);
    TSoundTrackP a = TSoundTrack::create(format, 4), b = TSoundTrack::create(format, 2);
    auto *pa = reinterpret_cast<int16_t *>(a->rawData());
    auto *pb = reinterpret_cast<int16_t *>(b->rawData());
    const int16_t av[] = {10000, 30000, -30000, 100};
    const int16_t bv[] = {8000, 30000};
    std::copy(av, av + 4, pa);
    std::copy(bv, bv + 2, pb);
    TSoundTrackP half = TSop::mix(TSoundTrack::create(format, 4), a, 1.0, 0.5);
    const auto *ph = reinterpret_cast<const int16_t *>(half->rawData());
    QCOMPARE(ph[0], int16_t(5000));
    QCOMPARE(ph[1], int16_t(15000));
    QCOMPARE(ph[2], int16_t(-15000));
    TSoundTrackP sum = TSop::mix(a, b, 1.0, 1.0);
    QCOMPARE(sum->getSampleCount(), qint64(4));
    const auto *ps = reinterpret_cast<const int16_t *>(sum->rawData());
    QCOMPARE(ps[0], int16_t(18000));
    QCOMPARE(ps[1], int16_t(32767));  // saturated, not wrapped
    QCOMPARE(ps[2], int16_t(-30000)); // b is silent past its end
    QVERIFY(!TSop::mix(a, TSoundTrack::create(TSoundTrackFormat(22050, 16, 1, true), 4), 1, 1));
  }

  void trackOperations()
  {
    const TSoundTrackFormat format(8000, 8, 1, false);
    TSoundTrackP track = TSoundTrack::create(format, 10);
    QCOMPARE(track->getValue(3, 0), 0.0); // unsigned silence is the middle value
    TSoundTrackP part = sine(format, 4, 0.25, 0.9);
    QVERIFY(track->copy(*part, 8)); // the part past the end is left out
    QCOMPARE(track->getValue(9, 0), part->getValue(1, 0));
    TSoundTrackP extracted = track->extract(8, 20);
    QCOMPARE(extracted->getSampleCount(), qint64(2));
    track->blank(0, 9);
    double min = 1, max = 1;
    track->getMinMaxValue(0, 9, 0, min, max);
    QCOMPARE(min, 0.0);
    QCOMPARE(max, 0.0);
    QVERIFY(!track->extract(12, 20));
    QVERIFY(!TSoundTrack::create(TSoundTrackFormat(44100, 12, 1, true), 10));
    QVERIFY(!TSoundTrack::create(format, TSoundTrack::maxBytes + 1));
    QCOMPARE(track->secondsToSamples(0.5), qint64(4000));
  }
};

QTEST_GUILESS_MAIN(TestSound)
#include "tst_sound.moc"
