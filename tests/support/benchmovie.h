#pragma once

// The movie export and its reference, the ffmpeg command line, timed for the benchmarks of the movie exports.

#include "animaticmovie.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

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

// Writes all of size bytes at data into fd; false when the reader went away.
inline bool writeAll(int fd, const char *data, qsizetype size)
{
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size_t(size));
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    data += written;
    size -= written;
  }
  return true;
}

// Milliseconds of ffmpeg encoding the current storyboard's frames, each panel's first frame repeated over the
// panel, fed as raw BGRA on a pipe written as fast as ffmpeg reads, at the export's Motion JPEG quality and chroma
// subsampling. The pictures are composed before the clock starts. -1 when ffmpeg cannot run or fails.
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
  const QList<QByteArray> arguments = {"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
                                       QStringLiteral("%1x%2").arg(frameSize.width()).arg(frameSize.height()).toLatin1(),
                                       "-r", QByteArray::number(board->getFps()), "-i", "-", "-c:v", "mjpeg", "-q:v",
                                       "5", "-pix_fmt", "yuvj422p", QFile::encodeName(path)};
  std::vector<char *> argv;
  for (const QByteArray &argument : arguments)
    argv.push_back(const_cast<char *>(argument.constData()));
  argv.push_back(nullptr);
  // A broken pipe is a failure of ffmpeg, told by its exit status, not a signal that ends the benchmark.
  std::signal(SIGPIPE, SIG_IGN);
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
    return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], 0);
  QElapsedTimer clock;
  clock.start();
  pid_t ffmpeg = 0;
  const int spawned = posix_spawnp(&ffmpeg, "ffmpeg", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[0]);
  if (spawned != 0) {
    ::close(pipeEnds[1]);
    return -1;
  }
  // Blocking writes keep the pipe full: ffmpeg never waits for a frame.
  bool fed = true;
  for (const auto &[picture, count] : std::as_const(pictures))
    for (int j = 0; fed && j < count; ++j)
      fed = writeAll(pipeEnds[1], reinterpret_cast<const char *>(picture.constBits()), picture.sizeInBytes());
  ::close(pipeEnds[1]);
  int status = 0;
  while (::waitpid(ffmpeg, &status, 0) < 0 && errno == EINTR) {
  }
  const double elapsed = double(clock.nsecsElapsed()) / 1e6;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1;
}

// The load averages of the last 1, 5 and 15 minutes as the system says them.
inline QString loadAverage()
{
  QFile load(QStringLiteral("/proc/loadavg"));
  return load.open(QIODevice::ReadOnly) ? QString::fromLatin1(load.readAll()).section(QLatin1Char(' '), 0, 2)
                                        : QString();
}
} // namespace BenchMovie
