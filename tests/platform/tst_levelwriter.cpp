#include "filebytes.h"
#include "filesizelimit.h"
#include "linkedpath.h"
#include "movieprobe.h"
#include "tlevelwriter.h"
#include "tproperty.h"
#include "tsound.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

namespace
{
// A picture that shows a mix-up of rows, columns or channels: colour bands, a diagonal, a grey ramp.
QImage testFrame(const QSize &size, int seed)
{
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter p(&image);
  p.fillRect(QRect(0, 0, size.width() / 3, size.height() / 2), QColor(200, 30, 30));
  p.fillRect(QRect(size.width() / 3, 0, size.width() / 3, size.height() / 2), QColor(30, 180, 40));
  p.fillRect(QRect(2 * size.width() / 3, size.height() / 2, size.width() / 3, size.height() / 2), QColor(20, 40, 210));
  for (int x = 0; x < size.width(); x += 8)
    p.fillRect(QRect(x, size.height() - 16, 8, 16), QColor::fromHsv((x + seed * 40) % 360, 80, 200));
  p.setPen(QPen(Qt::black, 3));
  p.drawLine(0, 0, size.width(), size.height());
  return image;
}

TSoundTrackP tone(int rate, qint64 samples, double frequency)
{
  TSoundTrackP track = TSoundTrack::create(TSoundTrackFormat(rate, 16, 1, true), samples);
  auto *data = reinterpret_cast<qint16 *>(track->rawData());
  for (qint64 i = 0; i < samples; ++i)
    data[i] = qint16(12000 * std::sin(2 * M_PI * frequency * double(i) / rate));
  return track;
}

std::unique_ptr<TPropertyGroup> aviWith(const QString &codec)
{
  auto group = TMovieFormat::makeProperties(QStringLiteral("avi"));
  static_cast<TEnumProperty *>(group->getProperty(0))->setValue(codec.toStdWString());
  return group;
}
} // namespace

class TestLevelWriter : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase()
  {
    if (!MovieProbe::haveTools())
      QSKIP("ffprobe, ffmpeg and sox are needed (./test.sh installs them)");
  }

  void codecs_data()
  {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("probedName");
    QTest::addColumn<double>("minimumPsnr");
    QTest::newRow("avi motion jpeg") << "avi" << "Motion JPEG" << "mjpeg" << 30.0;
    QTest::newRow("avi png") << "avi" << "PNG" << "png" << 100.0;
    QTest::newRow("avi uncompressed") << "avi" << "Uncompressed" << "rawvideo" << 100.0;
    QTest::newRow("avi ffv1") << "avi" << "FFV1" << "ffv1" << 100.0;
    QTest::newRow("avi huffyuv") << "avi" << "Huffyuv" << "huffyuv" << 100.0;
    QTest::newRow("quicktime") << "mov" << "Motion JPEG" << "mjpeg" << 30.0;
  }

  // Each codec gives its own stream with every frame at its place, upright and in its colours.
  void codecs()
  {
    QFETCH(QString, format);
    QFETCH(QString, codec);
    QFETCH(QString, probedName);
    QFETCH(double, minimumPsnr);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("movie.") + format);
    const QSize size(160, 120);
    auto properties = format == QLatin1String("avi") ? aviWith(codec) : TMovieFormat::makeProperties(format);
    TLevelWriter writer(path, format, properties.get(), {size, 24, 0, 0});
    QVERIFY2(writer.isOpen(), qPrintable(writer.errorText()));
    QCOMPARE(writer.firstFrameNumber(), format == QLatin1String("avi") ? 1 : 0);
    for (int i = 0; i < 6; ++i)
      QVERIFY2(writer.writeFrame(writer.firstFrameNumber() + i, testFrame(size, i)), qPrintable(writer.errorText()));
    QVERIFY2(writer.finish(), qPrintable(writer.errorText()));

    const MovieProbe::Stream video = MovieProbe::stream(path, QStringLiteral("video"));
    QCOMPARE(video.codecName, probedName);
    QCOMPARE(QSize(video.width, video.height), size);
    QCOMPARE(video.frameRate, QStringLiteral("24/1"));
    QCOMPARE(video.frames, qint64(6));
    QVERIFY(MovieProbe::stream(path, QStringLiteral("audio")).codecType.isEmpty());
    for (int n : {0, 4}) {
      const double psnr = MovieProbe::psnr(MovieProbe::decodeFrame(path, n, dir.path()), testFrame(size, n));
      QVERIFY2(psnr >= minimumPsnr, qPrintable(QStringLiteral("frame %1: %2 dB").arg(n).arg(psnr)));
    }
  }

  void soundChunksJoin_data()
  {
    QTest::addColumn<QString>("format");
    QTest::newRow("avi") << "avi";
    QTest::newRow("quicktime") << "mov";
  }

  // Chunks of a mix follow each other without a gap or an overlap: the movie holds exactly their samples.
  void soundChunksJoin()
  {
    QFETCH(QString, format);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sound.") + format);
    const QSize size(64, 48);
    TLevelWriter writer(path, format, nullptr, {size, 24, 44100, 1});
    QVERIFY2(writer.isOpen(), qPrintable(writer.errorText()));
    for (int i = 0; i < 30; ++i)
      QVERIFY(writer.writeFrame(writer.firstFrameNumber() + i, testFrame(size, i)));
    const TSoundTrackP sound = tone(44100, 55125, 440);
    QVERIFY(writer.writeSound(sound->extract(0, 44099)));
    QVERIFY(writer.writeSound(sound->extract(44100, 55124)));
    QVERIFY2(writer.finish(), qPrintable(writer.errorText()));

    const MovieProbe::Stream audio = MovieProbe::stream(path, QStringLiteral("audio"));
    QCOMPARE(audio.codecName, QStringLiteral("pcm_s16le"));
    QCOMPARE(audio.sampleRate, 44100);
    const QString wav = MovieProbe::decodeSound(path, dir.path());
    QCOMPARE(MovieProbe::soxSamples(wav), qint64(55125));
    QVERIFY(MovieProbe::soxRms(wav, 0.5, 0.7) > 0.2);
  }

  void refusals_data()
  {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("missingFolder");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no picture") << "avi" << QSize(0, 0) << false << "0 x 0";
    QTest::newRow("no width") << "mov" << QSize(0, 10) << false << "0 x 10";
    QTest::newRow("not a movie format") << "gif" << QSize(32, 32) << false << "gif";
    QTest::newRow("missing folder") << "avi" << QSize(32, 32) << true << "No such file";
  }

  // A writer that cannot open says why and names the file; nothing is created.
  void refusals()
  {
    QFETCH(QString, format);
    QFETCH(QSize, size);
    QFETCH(bool, missingFolder);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(missingFolder ? QStringLiteral("gone/movie.avi") : QStringLiteral("movie.avi"));
    TLevelWriter writer(path, format, nullptr, {size, 24, 0, 0});
    QVERIFY(!writer.isOpen());
    QVERIFY2(writer.errorText().contains(QDir::toNativeSeparators(path)), qPrintable(writer.errorText()));
    QVERIFY2(writer.errorText().contains(reason), qPrintable(writer.errorText()));
    QVERIFY(!writer.writeFrame(1, testFrame(QSize(32, 32), 0)));
    QVERIFY(!writer.finish());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
  }

  void wrongFrames_data()
  {
    QTest::addColumn<int>("number");
    QTest::addColumn<QSize>("size");
    QTest::newRow("out of order") << 3 << QSize(32, 32);
    QTest::newRow("numbered from 0 in an AVI") << 0 << QSize(32, 32);
    QTest::newRow("another size") << 1 << QSize(33, 32);
  }

  // A frame that does not fit fails the movie, and the file that was there stays.
  void wrongFrames()
  {
    QFETCH(int, number);
    QFETCH(QSize, size);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("movie.avi"));
    QVERIFY(FileBytes::write(path, "the previous movie"));
    TLevelWriter writer(path, QStringLiteral("avi"), nullptr, {QSize(32, 32), 24, 0, 0});
    QVERIFY(writer.isOpen());
    QVERIFY(!writer.writeFrame(number, testFrame(size, 0)));
    QVERIFY(writer.errorText().contains(QDir::toNativeSeparators(path)));
    QVERIFY(!writer.finish());
    QCOMPARE(FileBytes::read(path), QByteArray("the previous movie"));
  }

  void previousMovieKept_data()
  {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("failure");
    QTest::newRow("avi, disk full during the frames") << "avi" << "frames";
    QTest::newRow("quicktime, disk full during the frames") << "mov" << "frames";
    QTest::newRow("avi, disk full during the sound") << "avi" << "sound";
    QTest::newRow("quicktime, disk full during the sound") << "mov" << "sound";
    QTest::newRow("avi, abandoned") << "avi" << "none";
    QTest::newRow("quicktime, abandoned") << "mov" << "none";
  }

  // Until a movie is finished the file at its path is the user's previous one: a disk that fills up midway, while
  // the frames or the sound are written, or a writer dropped before its end leaves it as it was, and no temporary
  // file behind. The write that fails says so with the file and the system's reason.
  void previousMovieKept()
  {
    QFETCH(QString, format);
    QFETCH(QString, failure);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("movie.") + format);
    QVERIFY(FileBytes::write(path, "the previous movie"));
    const QSize size(320, 240);
    {
      TLevelWriter writer(path, format, aviWith(QStringLiteral("Uncompressed")).get(), {size, 24, 44100, 1});
      QVERIFY(writer.isOpen());
      QCOMPARE(FileBytes::read(path), QByteArray("the previous movie"));
      if (failure == QLatin1String("frames")) {
        FileSizeLimit limit(200 << 10);
        bool failed = false;
        for (int i = 0; i < 200 && !failed; ++i)
          failed = !writer.writeFrame(writer.firstFrameNumber() + i, testFrame(size, i));
        QVERIFY(failed);
      } else if (failure == QLatin1String("sound")) {
        for (int i = 0; i < 3; ++i)
          QVERIFY(writer.writeFrame(writer.firstFrameNumber() + i, testFrame(size, i)));
        // Room for the frames and a few seconds of the sound, not for all of it.
        FileSizeLimit limit(2 << 20);
        const TSoundTrackP second = tone(44100, 44100, 440);
        bool failed = false;
        for (int i = 0; i < 60 && !failed; ++i)
          failed = !writer.writeSound(second);
        QVERIFY(failed);
      } else {
        for (int i = 0; i < 3; ++i)
          QVERIFY(writer.writeFrame(writer.firstFrameNumber() + i, testFrame(size, i)));
      }
      if (failure != QLatin1String("none")) {
        QVERIFY(!writer.finish());
        QVERIFY2(writer.errorText().contains(QDir::toNativeSeparators(path)), qPrintable(writer.errorText()));
        QVERIFY2(writer.errorText().contains(QStringLiteral("File too large")), qPrintable(writer.errorText()));
      }
    }
    QCOMPARE(FileBytes::read(path), QByteArray("the previous movie"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()});
  }

  // A finished movie replaces the previous file.
  void finishedMovieReplaces()
  {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("movie.mov"));
    QVERIFY(FileBytes::write(path, "the previous movie"));
    TLevelWriter writer(path, QStringLiteral("mov"), nullptr, {QSize(32, 32), 12, 0, 0});
    QVERIFY(writer.writeFrame(0, testFrame(QSize(32, 32), 0)));
    QVERIFY(writer.finish());
    QCOMPARE(MovieProbe::stream(path, QStringLiteral("video")).frames, qint64(1));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("movie.mov")});
  }

  void linkAtThePathIsReplaced_data()
  {
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("dangling");
    QTest::newRow("avi, link to a file outside") << "avi" << false;
    QTest::newRow("avi, dangling link") << "avi" << true;
    QTest::newRow("quicktime, link to a file outside") << "mov" << false;
    QTest::newRow("quicktime, dangling link") << "mov" << true;
  }

  // A link where the movie goes is replaced by the movie: the file it points at outside the folder stays as it
  // was, and a dangling link makes nothing there.
  void linkAtThePathIsReplaced()
  {
    QFETCH(QString, format);
    QFETCH(bool, dangling);
    const LinkedPath linked(QStringLiteral("m.") + format, dangling);
    QVERIFY(linked.isValid());
    TLevelWriter writer(linked.path(), format, nullptr, {QSize(32, 32), 12, 0, 0});
    QVERIFY2(writer.writeFrame(writer.firstFrameNumber(), testFrame(QSize(32, 32), 0)), qPrintable(writer.errorText()));
    QVERIFY2(writer.finish(), qPrintable(writer.errorText()));
    QVERIFY(linked.outsideUntouched());
    QVERIFY(linked.replacedByFile());
    QCOMPARE(MovieProbe::stream(linked.path(), QStringLiteral("video")).frames, qint64(1));
  }

  // Frames prepared on threads that end afterwards, as an export's own pool ends its threads after the export:
  // each thread's conversion context goes with the thread (the sanitizer build's leak check sees one left over).
  void framesPreparedOnEndingThreads()
  {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("movie.avi"));
    const QSize size(64, 48);
    TLevelWriter writer(path, QStringLiteral("avi"), nullptr, {size, 24, 0, 0});
    QVERIFY2(writer.isOpen(), qPrintable(writer.errorText()));
    for (int i = 0; i < 3; ++i) {
      TMovieFrame frame;
      std::unique_ptr<QThread> thread(QThread::create([&] { frame = writer.prepareFrame(testFrame(size, i)); }));
      thread->start();
      QVERIFY(thread->wait(60000));
      QVERIFY(!frame.isNull());
      QVERIFY2(writer.writeFrame(writer.firstFrameNumber() + i, frame), qPrintable(writer.errorText()));
    }
    QVERIFY2(writer.finish(), qPrintable(writer.errorText()));
    QCOMPARE(MovieProbe::stream(path, QStringLiteral("video")).frames, qint64(3));
  }

  // Sound handed over a little ahead of its frames, as an export mixes it, lies beside them in the file: ffprobe
  // finds no non-interleaved AVI, the packets in file order stray no more than a second from each other, and
  // the sound is still exactly frames x rate / fps samples.
  void interleaved_data() { soundChunksJoin_data(); }
  void interleaved()
  {
    QFETCH(QString, format);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("movie.") + format);
    const QSize size(64, 48);
    const int frames = 150;
    TLevelWriter writer(path, format, nullptr, {size, 24, 44100, 2});
    QVERIFY2(writer.isOpen(), qPrintable(writer.errorText()));
    // Chunks of 50 frames of sound, each handed over when the frames come within a second of it.
    const TSoundTrackP sound = tone(44100, qint64(frames) * 44100 / 24, 440);
    const auto sample = [](int frame) { return qint64(frame) * 44100 / 24; };
    for (int n = 0, mixed = 0; n < frames; ++n) {
      for (; mixed < std::min(frames, n + 24); mixed += 50)
        QVERIFY(writer.writeSound(sound->extract(sample(mixed), sample(std::min(frames, mixed + 50)) - 1)));
      QVERIFY(writer.writeFrame(writer.firstFrameNumber() + n, testFrame(size, n)));
    }
    QVERIFY2(writer.finish(), qPrintable(writer.errorText()));

    QVERIFY(!MovieProbe::debugMessages(path).contains("non-interleaved"));
    const double gap = MovieProbe::largestInterleaveGap(path);
    QVERIFY2(gap >= 0 && gap <= 1.05, qPrintable(QString::number(gap)));
    QCOMPARE(MovieProbe::stream(path, QStringLiteral("video")).frames, qint64(frames));
    const QString wav = MovieProbe::decodeSound(path, dir.path());
    QCOMPARE(MovieProbe::soxSamples(wav), qint64(frames) * 44100 / 24);
    QVERIFY(MovieProbe::soxRms(wav, 5.5, 0.5) > 0.2);
  }

  void cancelled_data()
  {
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("previousFile");
    QTest::newRow("avi") << "avi" << false;
    QTest::newRow("quicktime") << "mov" << false;
    QTest::newRow("avi over a previous movie") << "avi" << true;
    QTest::newRow("quicktime over a previous movie") << "mov" << true;
  }

  // A cancelled movie leaves the file already at its path as it was, byte for byte, and no temporary file; where
  // no file was, it keeps the frames written so far, intact, with the sound that went in beside them: from the
  // first frame on, and nothing of what waited for frames that did not come.
  void cancelled()
  {
    QFETCH(QString, format);
    QFETCH(bool, previousFile);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("movie.") + format);
    if (previousFile)
      QVERIFY(FileBytes::write(path, "the previous movie"));
    const QSize size(160, 120);
    {
      TLevelWriter writer(path, format, nullptr, {size, 24, 44100, 1});
      QVERIFY(writer.writeSound(tone(44100, 4 * 44100, 440)));
      for (int i = 0; i < 48; ++i)
        QVERIFY(writer.writeFrame(writer.firstFrameNumber() + i, testFrame(size, i)));
      QVERIFY2(writer.finishCancelled(), qPrintable(writer.errorText()));
      QVERIFY(!writer.isOpen());
    }
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("movie*")}, QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(path).fileName()});
    if (previousFile) {
      QCOMPARE(FileBytes::read(path), QByteArray("the previous movie"));
      return;
    }
    QCOMPARE(MovieProbe::stream(path, QStringLiteral("video")).frames, qint64(48));
    QCOMPARE(MovieProbe::stream(path, QStringLiteral("video")).frameRate, QStringLiteral("24/1"));
    QCOMPARE(MovieProbe::stream(path, QStringLiteral("audio")).sampleRate, 44100);
    // Each second of sound goes in before the first frame of its second: the last frame, at 47/24 s, had the
    // second from 1 s on before it, and no later one.
    const QString wav = MovieProbe::decodeSound(path, dir.path());
    const qint64 lastFrameSample = qint64(47) * 44100 / 24;
    const qint64 samples = MovieProbe::soxSamples(wav);
    QVERIFY2(samples >= lastFrameSample && samples <= lastFrameSample + 44100, qPrintable(QString::number(samples)));
    QVERIFY(MovieProbe::soxRms(wav, 0.5, 1) > 0.2);
    for (int n : {0, 47}) {
      const double psnr = MovieProbe::psnr(MovieProbe::decodeFrame(path, n, dir.path()), testFrame(size, n));
      QVERIFY2(psnr >= 30, qPrintable(QStringLiteral("frame %1: %2 dB").arg(n).arg(psnr)));
    }
  }

  // The settings a new output starts with: Motion JPEG first with its quality, the AVI list in the dialog's order.
  void properties()
  {
    auto avi = TMovieFormat::makeProperties(QStringLiteral("avi"));
    auto *codec = dynamic_cast<TEnumProperty *>(avi->getProperty(0));
    QVERIFY(codec);
    QCOMPARE(QString::fromStdWString(codec->getValue()), QStringLiteral("Motion JPEG"));
    QCOMPARE(codec->getItemCount(), 5);
    QVERIFY(dynamic_cast<TIntProperty *>(avi->getProperty(1)));
    for (const QString &name : TMovieFormat::aviCodecNames())
      QVERIFY(!TMovieFormat::encoderName(name).isEmpty());
    QVERIFY(!TMovieFormat::aviCodecNames().contains(QStringLiteral("H.264")));
    QVERIFY(!TMovieFormat::makeProperties(QStringLiteral("gif")));
  }
};

QTEST_GUILESS_MAIN(TestLevelWriter)
#include "tst_levelwriter.moc"
