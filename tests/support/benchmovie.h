#pragma once

// The movie export and its reference, the ffmpeg command line, timed for the benchmarks of the movie exports.

#include "animaticmovie.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <cstdio>

namespace BenchMovie
{
// Milliseconds of one Motion JPEG AVI export of every panel of the current storyboard into path, as the AVI
// command runs it without its dialogs.
inline double exportMs(const QString &path, const QSize &frameSize, const AnimaticFrames::Options &options)
{
  StoryBoard *board = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  QElapsedTimer clock;
  clock.start();
  const AnimaticFrames frames(board, 0, board->getPanelCount(), frameSize, options);
  TLevelWriter writer(path, QStringLiteral("avi"), nullptr, {frameSize, double(board->getFps()), 0, 0});
  AnimaticMovieRun run(frames, writer, SoundMixSnapshot());
  run.start();
  run.wait();
  if (run.outcome() != AnimaticMovieRun::Written)
    std::printf("export failed: %s\n", qPrintable(run.errorText()));
  return double(clock.nsecsElapsed()) / 1e6;
}

// Milliseconds of ffmpeg encoding the current storyboard's frames, each panel's first frame repeated over the
// panel, fed as raw BGRA on a pipe, at the export's Motion JPEG quality and chroma subsampling. The pictures are
// composed before the clock starts.
inline double ffmpegMs(const QString &path, const QSize &frameSize, const AnimaticFrames::Options &options)
{
  StoryBoard *board = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  const AnimaticFrames frames(board, 0, board->getPanelCount(), frameSize, options);
  QList<QPair<QImage, int>> pictures;
  for (int n = 0; n < frames.frameCount();) {
    const int end = frames.runEnd(n, frames.frameCount());
    FrameComposer composer;
    pictures.append({frames.render(n, composer), end - n});
    n = end;
  }
  QProcess ffmpeg;
  QElapsedTimer clock;
  clock.start();
  ffmpeg.start(QStringLiteral("ffmpeg"), {"-v",
                                          "error",
                                          "-y",
                                          "-f",
                                          "rawvideo",
                                          "-pix_fmt",
                                          "bgra",
                                          "-s",
                                          QStringLiteral("%1x%2").arg(frameSize.width()).arg(frameSize.height()),
                                          "-r",
                                          QString::number(board->getFps()),
                                          "-i",
                                          "-",
                                          "-c:v",
                                          "mjpeg",
                                          "-q:v",
                                          "5",
                                          "-pix_fmt",
                                          "yuvj422p",
                                          path});
  if (!ffmpeg.waitForStarted())
    return -1;
  for (const auto &[picture, count] : std::as_const(pictures))
    for (int j = 0; j < count; ++j) {
      ffmpeg.write(reinterpret_cast<const char *>(picture.constBits()), picture.sizeInBytes());
      while (ffmpeg.bytesToWrite() > (8 << 20))
        ffmpeg.waitForBytesWritten(-1);
    }
  ffmpeg.closeWriteChannel();
  ffmpeg.waitForFinished(-1);
  return double(clock.nsecsElapsed()) / 1e6;
}

// The load averages of the last 1, 5 and 15 minutes as the system says them.
inline QString loadAverage()
{
  QFile load(QStringLiteral("/proc/loadavg"));
  return load.open(QIODevice::ReadOnly) ? QString::fromLatin1(load.readAll()).section(QLatin1Char(' '), 0, 2)
                                        : QString();
}
} // namespace BenchMovie
