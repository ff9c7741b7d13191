#pragma once

// What the tools editors use say about a movie: ffprobe's streams, frames decoded by ffmpeg, the sound's samples
// counted by sox. Tests that need a tool skip when it is missing (./test.sh installs them).

#include "timedwait.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace MovieProbe
{
inline bool haveTools()
{
  for (const char *tool : {"ffprobe", "ffmpeg", "sox"})
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
      return false;
  return true;
}

// Standard output of a tool, empty when it fails; a tool that runs past the time also fails the running test.
inline QByteArray run(const QString &program, const QStringList &arguments, int timeoutMs = 120000)
{
  QProcess process;
  process.start(program, arguments);
  if (!TimedWait::finished(process, timeoutMs) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0)
    return QByteArray();
  return process.readAllStandardOutput();
}

struct Stream
{
  QString codecType; // "video" or "audio"
  QString codecName;
  int width = 0;
  int height = 0;
  QString frameRate; // "24/1"
  qint64 frames = -1; // counted by decoding
  int sampleRate = 0;
  int channels = 0;
};

inline QList<Stream> streams(const QString &path)
{
  const QByteArray json = run(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"),
                                                          QStringLiteral("-count_frames"), QStringLiteral("-show_streams"),
                                                          QStringLiteral("-of"), QStringLiteral("json"), path});
  QList<Stream> result;
  const QJsonArray list = QJsonDocument::fromJson(json).object().value(QStringLiteral("streams")).toArray();
  for (const QJsonValue &value : list) {
    const QJsonObject o = value.toObject();
    Stream s;
    s.codecType = o.value(QStringLiteral("codec_type")).toString();
    s.codecName = o.value(QStringLiteral("codec_name")).toString();
    s.width = o.value(QStringLiteral("width")).toInt();
    s.height = o.value(QStringLiteral("height")).toInt();
    s.frameRate = o.value(QStringLiteral("r_frame_rate")).toString();
    s.frames = o.value(QStringLiteral("nb_read_frames")).toString(QStringLiteral("-1")).toLongLong();
    s.sampleRate = o.value(QStringLiteral("sample_rate")).toString().toInt();
    s.channels = o.value(QStringLiteral("channels")).toInt();
    result.append(s);
  }
  return result;
}

inline Stream stream(const QString &path, const QString &type)
{
  for (const Stream &s : streams(path))
    if (s.codecType == type)
      return s;
  return Stream();
}

// Frame number n (from 0) of the movie as ffmpeg decodes it; null when it fails.
inline QImage decodeFrame(const QString &path, int n, const QString &folder)
{
  const QString png = QDir(folder).filePath(QStringLiteral("frame%1.png").arg(n));
  QFile::remove(png);
  run(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"),
                                 path, QStringLiteral("-vf"), QStringLiteral("select=eq(n\\,%1)").arg(n),
                                 QStringLiteral("-frames:v"), QStringLiteral("1"), png});
  return QImage(png).convertToFormat(QImage::Format_RGB32);
}

// The movie's sound decoded to a WAV file in folder; empty when it has none.
inline QString decodeSound(const QString &path, const QString &folder)
{
  const QString wav = QDir(folder).filePath(QStringLiteral("sound.wav"));
  QFile::remove(wav);
  run(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"),
                                 path, QStringLiteral("-map"), QStringLiteral("0:a"), wav});
  return QFile::exists(wav) ? wav : QString();
}

// Samples of a sound file as sox counts them; -1 when sox fails.
inline qint64 soxSamples(const QString &wav)
{
  const QByteArray out = run(QStringLiteral("sox"), {QStringLiteral("--i"), QStringLiteral("-s"), wav}).trimmed();
  bool ok = false;
  const qint64 samples = out.toLongLong(&ok);
  return ok ? samples : -1;
}

// The RMS level of a stretch of a sound file (seconds), as sox's "stat" reports it; -1 when sox fails.
inline double soxRms(const QString &wav, double start, double length)
{
  QProcess process;
  process.start(QStringLiteral("sox"), {wav, QStringLiteral("-n"), QStringLiteral("trim"), QString::number(start),
                                        QString::number(length), QStringLiteral("stat")});
  if (!TimedWait::finished(process, 60000))
    return -1;
  // stat writes to the error channel.
  for (const QByteArray &line : process.readAllStandardError().split('\n'))
    if (line.startsWith("RMS     amplitude:"))
      return line.mid(line.indexOf(':') + 1).trimmed().toDouble();
  return -1;
}

// Peak signal-to-noise ratio of two pictures of one size over their colour channels, in dB; 0 for different
// sizes, 100 for equal pictures.
inline double psnr(const QImage &a, const QImage &b)
{
  if (a.size() != b.size() || a.isNull())
    return 0;
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y = b.convertToFormat(QImage::Format_RGB32);
  double sum = 0;
  for (int row = 0; row < x.height(); ++row) {
    const QRgb *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
    const QRgb *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      const double dr = qRed(p[col]) - qRed(q[col]);
      const double dg = qGreen(p[col]) - qGreen(q[col]);
      const double db = qBlue(p[col]) - qBlue(q[col]);
      sum += dr * dr + dg * dg + db * db;
    }
  }
  const double mse = sum / (3.0 * x.width() * x.height());
  return mse == 0 ? 100 : 10 * std::log10(255.0 * 255.0 / mse);
}

// What ffprobe says on its error channel while reading the movie with debugging messages, where the AVI reader
// says whether it finds the file non-interleaved.
inline QByteArray debugMessages(const QString &path)
{
  QProcess process;
  process.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("debug"), path});
  if (!TimedWait::finished(process, 120000))
    return QByteArray();
  return process.readAllStandardError();
}

// The largest distance in seconds, going through the movie's packets in file order, between a packet's time and
// the time of the last packet of the other kind (sound or picture) before it; -1 when ffprobe fails or the movie
// lacks one of the kinds.
inline double largestInterleaveGap(const QString &path)
{
  const QByteArray json = run(QStringLiteral("ffprobe"),
                              {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                               QStringLiteral("packet=codec_type,pts_time,pos"), QStringLiteral("-of"),
                               QStringLiteral("json"), path});
  QList<QPair<qint64, QPair<bool, double>>> packets; // position, (sound, time)
  for (const QJsonValue &value : QJsonDocument::fromJson(json).object().value(QStringLiteral("packets")).toArray()) {
    const QJsonObject o = value.toObject();
    packets.append({o.value(QStringLiteral("pos")).toString().toLongLong(),
                    {o.value(QStringLiteral("codec_type")).toString() == QLatin1String("audio"),
                     o.value(QStringLiteral("pts_time")).toString().toDouble()}});
  }
  std::sort(packets.begin(), packets.end());
  double last[2] = {-1, -1};
  double gap = -1;
  for (const auto &packet : std::as_const(packets)) {
    const bool sound = packet.second.first;
    const double time = packet.second.second;
    if (last[sound ? 0 : 1] >= 0)
      gap = std::max(gap, std::abs(time - last[sound ? 0 : 1]));
    last[sound ? 1 : 0] = time;
  }
  return last[0] >= 0 && last[1] >= 0 ? gap : -1;
}
} // namespace MovieProbe
