// The animatic movie export, as the AVI command runs it without its dialogs (frames composed and labelled on the
// export's pool, encoded in order, written through the temporary file), on panels drawn over the whole canvas:
//  1. Motion JPEG at 1280x720, 720 frames of 30 still panels with the labels on, against the ffmpeg command line
//     encoding the same frames (each panel's picture, labelled, 24 times) fed as raw BGRA on a pipe, at the same
//     quality and chroma subsampling.
//  2. 720 frames of moving panels: a camera move and two moving full-canvas layers over a background at
//     1920x1080, shrink 1.5 (1280x720 frames): frames per second.
//  3. Peak memory (VmHWM) of a process that exports 720 and one that exports 7200 frames of case 2, beside the
//     peak the storyboard alone reached (its thirty drawings are shared by every panel).
// Prints the figures with the cores and the load average.

#include "animaticmovie.h"
#include "benchapplication.h"
#include "benchpictures.h"
#include "camera.h"
#include "layer.h"
#include "placement.h"
#include "storyboardbuilder.h"
#include "storyboardhandle.h"
#include "tapp.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace
{
const QSize kCanvas(1920, 1080);

// A storyboard of panels of 24 frames drawn over the whole canvas, installed as the current one.
StoryBoard *makeBoard(int panels, bool moving)
{
  auto *board = new StoryBoard;
  board->setFps(24);
  board->setCanvasSize(moving ? kCanvas : QSize(1280, 720));
  board->setCameraSize(moving ? kCanvas : QSize(1280, 720));
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(board);
  StoryBoardBuilder builder(*board);
  QList<int> durations;
  for (int i = 0; i < panels; ++i)
    durations << 24;
  builder.addScene(durations);
  builder.finish();
  const QSize canvas = board->getCanvasSize();
  // Thirty drawings, shared by the panels beyond them, so that a longer movie does not hold more pictures.
  QList<QImage> drawings;
  for (int d = 0; d < 90; ++d)
    drawings << strokedPicture(canvas, QRect(QPoint(0, 0), canvas), 1 + d, d % 3 == 0, d % 3 == 0 ? 300 : 200);
  for (int i = 0; i < panels; ++i) {
    Sketch *sketch = board->getPanel(i)->getSketch();
    sketch->getLayer(0)->setRaster(drawings.at(3 * (i % 30)));
    for (int l = 0; l < 2; ++l) {
      auto *layer = new Layer(drawings.at(3 * (i % 30) + 1 + l), Placement(), false);
      if (moving) {
        Placement end = layer->getPlacement(StartMatrix);
        end.posX += 120 - 200 * l;
        end.posY += 60 * l - 30;
        end.scaleX = end.scaleY = 1.05 - 0.1 * l;
        end.angle = 4 * (l - 0.5);
        end.updateMatrix();
        layer->setPlacement(end, EndMatrix);
      }
      sketch->addLayer(layer);
    }
    if (moving) {
      Camera *camera = sketch->getCamera();
      camera->setStartPos(QPointF(960, 540));
      camera->setStartScale(0.9);
      camera->setEndPos(QPointF(1000, 570));
      camera->setEndScale(0.8);
      camera->setEndAngle(5);
    }
  }
  return board;
}

AnimaticFrames::Options labelled()
{
  AnimaticFrames::Options options;
  options.labels.timeCode = true;
  options.labels.panelNumber = true;
  options.panelNumber = [](const Halvern::Panel *panel) { return QString::number(panel->getGlobalIndex() + 1); };
  return options;
}

// Milliseconds of one export of every panel of the current storyboard into path.
double exportMs(const QString &path, const QSize &frameSize, const AnimaticFrames::Options &options)
{
  StoryBoard *board = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  QElapsedTimer clock;
  clock.start();
  const AnimaticFrames frames(board, 0, board->getPanelCount(), frameSize, options);
  TLevelWriter writer(path, QStringLiteral("avi"), nullptr, {frameSize, 24, 0, 0});
  AnimaticMovieRun run(frames, writer, SoundMixSnapshot());
  run.start();
  run.wait();
  if (run.outcome() != AnimaticMovieRun::Written)
    std::printf("export failed: %s\n", qPrintable(run.errorText()));
  return double(clock.nsecsElapsed()) / 1e6;
}

// Milliseconds of ffmpeg encoding the storyboard's frames, each panel's first frame repeated, from a pipe.
double ffmpegMs(const QString &path, const QSize &frameSize, const AnimaticFrames::Options &options)
{
  StoryBoard *board = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  const AnimaticFrames frames(board, 0, board->getPanelCount(), frameSize, options);
  QList<QImage> pictures;
  for (int i = 0; i < board->getPanelCount(); ++i) {
    FrameComposer composer;
    pictures << frames.render(i * 24, composer);
  }
  QProcess ffmpeg;
  QElapsedTimer clock;
  clock.start();
  ffmpeg.start(QStringLiteral("ffmpeg"),
               {"-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
                QStringLiteral("%1x%2").arg(frameSize.width()).arg(frameSize.height()), "-r", "24", "-i", "-", "-c:v",
                "mjpeg", "-q:v", "5", "-pix_fmt", "yuvj422p", path});
  if (!ffmpeg.waitForStarted())
    return -1;
  for (const QImage &picture : std::as_const(pictures))
    for (int j = 0; j < 24; ++j) {
      ffmpeg.write(reinterpret_cast<const char *>(picture.constBits()), picture.sizeInBytes());
      while (ffmpeg.bytesToWrite() > (8 << 20))
        ffmpeg.waitForBytesWritten(-1);
    }
  ffmpeg.closeWriteChannel();
  ffmpeg.waitForFinished(-1);
  return double(clock.nsecsElapsed()) / 1e6;
}

long peakKilobytes()
{
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').first().toLong();
  return -1;
}

QString loadAverage()
{
  QFile load(QStringLiteral("/proc/loadavg"));
  return load.open(QIODevice::ReadOnly) ? QString::fromLatin1(load.readAll()).section(QLatin1Char(' '), 0, 2)
                                        : QString();
}
} // namespace

int main(int argc, char **argv)
{
  BenchApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  QTemporaryDir dir;
  // A child run: export that many frames of moving panels and say the peak memory.
  if (argc == 3 && qstrcmp(argv[1], "--memory") == 0) {
    makeBoard(QByteArray(argv[2]).toInt() / 24, true);
    const long board = peakKilobytes();
    exportMs(dir.filePath(QStringLiteral("memory.avi")), QSize(1280, 720), labelled());
    std::printf("%ld %ld\n", board, peakKilobytes());
    return 0;
  }
  std::printf("load average before: %s\n", qPrintable(loadAverage()));

  makeBoard(30, false);
  const double ours = exportMs(dir.filePath(QStringLiteral("still.avi")), QSize(1280, 720), labelled());
  const double reference = ffmpegMs(dir.filePath(QStringLiteral("reference.avi")), QSize(1280, 720), labelled());
  std::printf("still panels, Motion JPEG 1280x720, 720 frames: export %.0f ms, ffmpeg from a pipe %.0f ms, "
              "ratio %.2f\n",
              ours, reference, ours / reference);

  makeBoard(30, true);
  const double moving = exportMs(dir.filePath(QStringLiteral("moving.avi")), QSize(1280, 720), labelled());
  std::printf("moving panels, 1920x1080 at shrink 1.5, 720 frames: %.0f ms, %.1f frames per second\n", moving,
              720 * 1000.0 / moving);
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);

  for (int frames : {720, 7200}) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory"), QString::number(frames)});
    child.waitForFinished(-1);
    const QList<QByteArray> peaks = QByteArray(child.readAllStandardOutput()).trimmed().split('\n').last().split(' ');
    std::printf("peak memory exporting %d moving frames: %.0f MB, of which the storyboard before the export %.0f MB\n",
                frames, peaks.value(1).toLong() / 1024.0, peaks.value(0).toLong() / 1024.0);
  }
  std::printf("load average after: %s\n", qPrintable(loadAverage()));
  return 0;
}
