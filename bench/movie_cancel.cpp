// The end of a movie export as the writer closes it, finished or cancelled where no movie stood: an uncompressed
// AVI of 1280x720 frames of antialiased strokes over most of the picture, with a stereo sound handed over a second
// ahead of its frames as the export mixes it, a few hundred MB on the disk. Each run is a fresh process writing a
// new file, so that nothing of an earlier run is in the page cache or the heap; it prints the time the frames took
// to write, the time of the closing call (finish, or the cancel), the movie's size and the process's peak memory
// beside what it held before the writer opened. The finish is the cancel's reference: a cancel that copied the
// movie again would take several times as long. The plain reference of the same run is the movie's bytes written
// with plain file writes, from the same pictures, and that file removed.
// Prints the figures with the cores and the load average.

#include "benchtiming.h"
#include "tlevelwriter.h"
#include "tproperty.h"
#include "tsound.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace
{
const QSize kFrameSize(1280, 720);
const int kFrames = 150;
const int kPictures = 4;
const int kFps = 24;
const int kSoundRate = 44100;
const int kRuns = 3;
const int kFigures = 7;

// A drawing: a paper tone and long antialiased pencil and brush strokes of several widths over most of it.
QImage strokePicture(quint32 seed)
{
  QImage image(kFrameSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(244, 238, 226));
  QRandomGenerator random(seed);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  for (int s = 0; s < 60; ++s) {
    QPainterPath path(QPointF(random.bounded(kFrameSize.width()), random.bounded(kFrameSize.height())));
    for (int k = 0; k < 6; ++k)
      path.quadTo(QPointF(random.bounded(kFrameSize.width()), random.bounded(kFrameSize.height())),
                  QPointF(random.bounded(kFrameSize.width()), random.bounded(kFrameSize.height())));
    const QColor ink = QColor::fromHsv(int(random.bounded(360)), 120 + int(random.bounded(100)),
                                       40 + int(random.bounded(120)), 120 + int(random.bounded(135)));
    painter.setPen(QPen(ink, 1.5 + random.bounded(14.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
  }
  return image;
}

TSoundTrackP toneSeconds(double from, double seconds)
{
  const qint64 first = qint64(from * kSoundRate), count = qint64(seconds * kSoundRate);
  TSoundTrackP track = TSoundTrack::create(TSoundTrackFormat(kSoundRate, 16, 2, true), count);
  auto *data = reinterpret_cast<qint16 *>(track->rawData());
  for (qint64 i = 0; i < count; ++i)
    data[2 * i] = data[2 * i + 1] = qint16(9000 * std::sin(2 * M_PI * 220 * double(first + i) / kSoundRate));
  return track;
}

// Milliseconds of writing bytes of the pictures' pixels, a second of frames a picture, to path with plain file
// writes, and of removing that file; -1 when a write fails.
std::pair<double, double> plainWriteMs(const QString &path, const std::vector<QImage> &pictures, qint64 bytes)
{
  QElapsedTimer clock;
  clock.start();
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return {-1, -1};
  for (qint64 left = bytes, n = 0; left > 0; ++n) {
    const QImage &picture = pictures[size_t(n / kFps) % pictures.size()];
    const qint64 chunk = std::min<qint64>(left, picture.sizeInBytes());
    if (file.write(reinterpret_cast<const char *>(picture.constBits()), chunk) != chunk)
      return {-1, -1};
    left -= chunk;
  }
  file.close();
  const double writeMs = double(clock.nsecsElapsed()) / 1e6;
  clock.restart();
  if (!file.remove())
    return {-1, -1};
  return {writeMs, double(clock.nsecsElapsed()) / 1e6};
}

// One movie written and closed in this process, then the plain reference:
// "writeMs closeMs sizeMb peakMb residentBeforeMb plainWriteMs plainRemoveMs".
int runChild(bool cancel)
{
  std::vector<QImage> pictures;
  for (int i = 0; i < kPictures; ++i)
    pictures.push_back(strokePicture(quint32(i + 1)));
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("movie.avi"));
  auto properties = TMovieFormat::makeProperties(QStringLiteral("avi"));
  static_cast<TEnumProperty *>(properties->getProperty(0))->setValue(L"Uncompressed");
  const double residentBefore = BenchTiming::residentMemoryMb();
  BenchTiming::resetPeakMemory();

  QElapsedTimer clock;
  clock.start();
  TLevelWriter writer(path, QStringLiteral("avi"), properties.get(), {kFrameSize, double(kFps), kSoundRate, 2});
  if (!writer.isOpen()) {
    std::fprintf(stderr, "%s\n", qPrintable(writer.errorText()));
    return 1;
  }
  int soundSeconds = 0;
  for (int n = 0; n < kFrames; ++n) {
    // The sound of the next second goes in a second ahead, as the export hands it over.
    for (; soundSeconds * kFps <= n + kFps; ++soundSeconds)
      writer.writeSound(toneSeconds(soundSeconds, 1));
    if (!writer.writeFrame(writer.firstFrameNumber() + n, pictures[size_t(n / kFps) % pictures.size()])) {
      std::fprintf(stderr, "%s\n", qPrintable(writer.errorText()));
      return 1;
    }
  }
  const double writeMs = double(clock.nsecsElapsed()) / 1e6;
  clock.restart();
  const bool closed = cancel ? writer.finishCancelled() : writer.finish();
  const double closeMs = double(clock.nsecsElapsed()) / 1e6;
  if (!closed) {
    std::fprintf(stderr, "%s\n", qPrintable(writer.errorText()));
    return 1;
  }
  const double peakMb = BenchTiming::peakMemoryMb();
  const qint64 movieBytes = QFileInfo(path).size();
  const auto [plainMs, removeMs] = plainWriteMs(dir.filePath(QStringLiteral("plain.bin")), pictures, movieBytes);
  if (plainMs < 0) {
    std::fprintf(stderr, "the plain writes failed\n");
    return 1;
  }
  std::printf("%.1f %.1f %.1f %.1f %.1f %.1f %.1f\n", writeMs, closeMs, double(movieBytes) / (1 << 20), peakMb,
              residentBefore, plainMs, removeMs);
  return 0;
}
} // namespace

int main(int argc, char **argv)
{
  QCoreApplication app(argc, argv);
  if (argc > 1)
    return runChild(QByteArray(argv[1]) == "cancel");
  std::printf("cores available: %d\n", QThread::idealThreadCount());
  std::printf("uncompressed AVI, %d frames of %dx%d with stereo sound, median of %d fresh processes each\n", kFrames,
              kFrameSize.width(), kFrameSize.height(), kRuns);
  std::printf("load average before: %s\n", qPrintable(BenchTiming::loadAverage()));
  std::vector<double> figures[2][kFigures];
  for (int run = 0; run < kRuns; ++run)
    for (int cancel = 0; cancel < 2; ++cancel) {
      const QList<double> child =
          BenchTiming::childFigures({cancel ? QStringLiteral("cancel") : QStringLiteral("finish")});
      if (child.size() != kFigures) {
        std::printf("a run failed\n");
        return 1;
      }
      for (int f = 0; f < kFigures; ++f)
        figures[cancel][f].push_back(child[f]);
    }
  for (int cancel = 0; cancel < 2; ++cancel)
    std::printf("%-8s frames written %8.1f ms, closing call %7.1f ms, movie %6.1f MB, peak memory %6.1f MB "
                "(%.1f MB before the writer); plain writes of the bytes %8.1f ms, removing them %6.1f ms\n",
                cancel ? "cancel" : "finish", BenchTiming::median(figures[cancel][0]),
                BenchTiming::median(figures[cancel][1]), BenchTiming::median(figures[cancel][2]),
                BenchTiming::median(figures[cancel][3]), BenchTiming::median(figures[cancel][4]),
                BenchTiming::median(figures[cancel][5]), BenchTiming::median(figures[cancel][6]));
  std::printf("load average after: %s\n", qPrintable(BenchTiming::loadAverage()));
  return 0;
}
