// The animatic movie export, as the AVI command runs it without its dialogs (frames composed and labelled on the
// export's pool, encoded in order, written through the temporary file), on boards like an artist's (paper
// background and two drawn layers spread over most of the canvas, tests/support/realboard.h) written to a
// storyboard file and opened again, so that every picture is read from its file into a cold image cache:
//  1. Motion JPEG at 1280x720, 720 frames of 30 still panels with the labels on, against the ffmpeg command line
//     encoding the same frames (each panel's picture, labelled, 24 times) fed as raw BGRA on a pipe as fast as it
//     reads, at the same quality and chroma subsampling.
//  2. 720 frames of moving panels: a camera move and the two drawn layers moving over the background at
//     1920x1080, shrink 1.5 (1280x720 frames): frames per second, against ffmpeg encoding each panel's first
//     frame, labelled, 24 times, fed as in 1 (goal: at most 1.5 times ffmpeg's time on 2 CPUs).
//  3. Peak memory (the process's peak resident size) of a process that opens a board of moving panels and exports
//     its 720 frames (30 panels), and of one that does so for 7200 frames (300 panels), beside the peak the
//     opened board alone reached.
//  4. The same peak for a board drawn as an artist draws: a paper of a tone with a few fibres and two layers of
//     antialiased strokes a panel, a layer moving on every panel, a camera move on every third and a dissolve on
//     every tenth, at 1920x1080 and shrink 1.5 (1280x720 frames), 720 frames (30 panels) and 5760 frames (240
//     panels).
// Prints the figures with the cores and the load average.

#include "animaticmovie.h"
#include "benchapplication.h"
#include "benchmovie.h"
#include "camera.h"
#include "reopenedboard.h"
#include "startup.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "timagecache.h"
#include "transition.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <thread>
#include <tuple>
#include <vector>

namespace
{
const QSize kMovingCanvas(1920, 1080);
const QSize kStillCanvas(1280, 720);
const int kPanelFrames = 24;
const int kPanelsPerScene = 10;

struct PanelPictures
{
  QImage paper;
  QImage layers[2];
};

// A paper without grain: a warm tone crossed by a few long, faint fibres.
QImage strokePaper(const QSize &size, quint32 seed)
{
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  QRandomGenerator random(seed * 2654435761u + 5);
  image.fill(QColor(236 + int(random.bounded(12)), 228 + int(random.bounded(12)), 208 + int(random.bounded(14))));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 40; ++i) {
    const QPointF from(random.bounded(size.width()), random.bounded(size.height()));
    const QPointF to = from + QPointF(random.bounded(600.0) - 300.0, random.bounded(200.0) - 100.0);
    painter.setPen(QPen(QColor(180, 170, 150, 30 + int(random.bounded(40))), 1 + random.bounded(2.0)));
    painter.drawLine(from, to);
  }
  return image;
}

// The pictures of panels first .. end - 1, drawn on threads of their own: a board of hundreds of panels takes a
// while to draw.
std::vector<PanelPictures> drawPictures(int first, int end, const QSize &canvas, bool strokePapers)
{
  std::vector<PanelPictures> pictures(size_t(end - first));
  std::vector<std::thread> threads;
  const int threadCount = std::max(1, std::min(int(std::thread::hardware_concurrency()), 6));
  for (int t = 0; t < threadCount; ++t)
    threads.emplace_back([&, t] {
      for (int i = t; i < end - first; i += threadCount) {
        const quint32 index = quint32(first + i);
        pictures[size_t(i)].paper =
            strokePapers ? strokePaper(canvas, 1000u + index) : RealBoard::paper(canvas, 1000u + index);
        for (quint32 l = 0; l < 2; ++l)
          pictures[size_t(i)].layers[l] = RealBoard::drawing(canvas, 1000u + index * 2u + l + 500000u);
      }
    });
  for (std::thread &thread : threads)
    thread.join();
  return pictures;
}

enum class BoardKind
{
  Still,
  Moving,
  // Strokes on a paper without grain, a layer moving on every panel, a camera move on every third panel and a
  // dissolve on every tenth.
  Dissolves
};

// Writes a board of panels of 24 frames at 24 fps to path, in scenes of ten, saved a scene at a time. Moving
// panels have a camera move and both drawn layers moving; still ones have neither.
bool writeBoard(const QString &path, int panels, BoardKind kind)
{
  const bool moving = kind == BoardKind::Moving;
  const bool dissolves = kind == BoardKind::Dissolves;
  const QSize canvas = kind == BoardKind::Still ? kStillCanvas : kMovingCanvas;
  TestModelContext context;
  context.cameraSize = canvas;
  context.fps = 24;
  StoryBoard board;
  board.setFps(24);
  StoryBoardBuilder builder(board, &context);
  builder.canvas(canvas);
  board.setCameraSize(canvas);
  bool ok = true;
  for (int done = 0; ok && done < panels; done += kPanelsPerScene) {
    const int count = std::min(kPanelsPerScene, panels - done);
    const std::vector<PanelPictures> pictures = drawPictures(done, done + count, canvas, dissolves);
    Halvern::Scene *scene = builder.addScene(QList<int>(count, kPanelFrames));
    for (int k = 0; k < count; ++k) {
      const int index = done + k;
      Sketch *sketch = scene->getPanel(k)->getSketch();
      Layer *background = sketch->getLayer(0);
      background->setRaster(pictures[size_t(k)].paper);
      background->imageState = ImageModified;
      for (int l = 0; l < 2; ++l) {
        auto *layer = new Layer(false);
        layer->name = QStringLiteral("Layer %1").arg(l + 1);
        sketch->addLayer(layer);
        layer->setRaster(pictures[size_t(k)].layers[l]);
        layer->imageState = ImageModified;
        layer->cropToBBox();
        if (moving || (dissolves && l == index % 2)) {
          Placement end = layer->getPlacement(StartMatrix);
          end.posX += 120 - 200 * l;
          end.posY += 60 * l - 30;
          end.scaleX = end.scaleY = 1.05 - 0.1 * l;
          end.angle = 4 * (l - 0.5);
          end.updateMatrix();
          layer->setPlacement(end, EndMatrix);
        }
      }
      if (moving || (dissolves && index % 3 == 0)) {
        Camera *camera = sketch->getCamera();
        camera->setStartPos(QPointF(960, 540));
        camera->setStartScale(0.9);
        camera->setEndPos(QPointF(1000, 570));
        camera->setEndScale(0.8);
        camera->setEndAngle(5);
      }
    }
    if (dissolves && count > 5) {
      auto *dissolve = new DissolveTransition(scene->getPanel(4), scene->getPanel(5));
      dissolve->setStartDuration(kPanelFrames / 2);
      dissolve->setEndDuration(kPanelFrames / 2);
      scene->getPanel(4)->setEndTransition(dissolve);
      scene->getPanel(5)->setStartTransition(dissolve);
    }
    builder.finish();
    StoryboardXmlWriter writer(&board, QFileInfo(path));
    ok = writer.saveToFile(true);
    if (!ok)
      std::fprintf(stderr, "save failed: %s\n", qPrintable(writer.errorString()));
  }
  context.currentStoryBoard = nullptr;
  return ok;
}

AnimaticFrames::Options labelled()
{
  AnimaticFrames::Options options;
  options.labels.timeCode = true;
  options.labels.panelNumber = true;
  options.panelNumber = [](const Halvern::Panel *panel) { return QString::number(panel->getGlobalIndex() + 1); };
  return options;
}

// The peak resident size of this process image: VmHWM, which starts again at exec, where getrusage's maximum
// would carry over the size of the parent the process was forked from.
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

// Runs this program with the arguments; its last line of output.
QByteArray runChild(const QStringList &arguments)
{
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(), arguments);
  child.waitForFinished(-1);
  if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
    return QByteArray();
  return QByteArray(child.readAllStandardOutput()).trimmed().split('\n').last();
}

const QSize kMovieSize(1280, 720);
} // namespace

int main(int argc, char **argv)
{
  // Its children measure the program's memory: they allocate as the program does. The pictures a child that
  // writes a board draws on several threads are then given back to the system as they go, so that drawing
  // hundreds of panels does not take gigabytes.
  configureProcess();
  BenchApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc == 5 && qstrcmp(argv[1], "--write") == 0) {
    const BoardKind kind = qstrcmp(argv[4], "moving") == 0      ? BoardKind::Moving
                           : qstrcmp(argv[4], "dissolves") == 0 ? BoardKind::Dissolves
                                                                : BoardKind::Still;
    const bool ok = writeBoard(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(), kind);
    std::printf("%s\n", ok ? "saved" : "failed");
    return ok ? 0 : 1;
  }
  // A child run: open the board file and export it, then say the peak memory before and after the export.
  if (argc == 3 && qstrcmp(argv[1], "--memory") == 0) {
    QTemporaryDir dir;
    if (!RealBoard::reopenAsCurrent(QString::fromLocal8Bit(argv[2])))
      return 1;
    const long board = peakKilobytes();
    BenchMovie::exportMs(dir.filePath(QStringLiteral("memory.avi")), kMovieSize, labelled());
    std::printf("%ld %ld\n", board, peakKilobytes());
    return 0;
  }
  std::printf("load average before: %s\n", qPrintable(BenchMovie::loadAverage()));
  QTemporaryDir dir;
  // The boards live in folders of their own: a storyboard file keeps its pictures in a folder beside it.
  const auto boardPath = [&](const QString &name) {
    QDir(dir.path()).mkpath(name);
    return dir.filePath(name + QStringLiteral("/board.qsb"));
  };
  const QString still = boardPath(QStringLiteral("still"));
  const QString moving = boardPath(QStringLiteral("moving"));
  const QString moving7200 = boardPath(QStringLiteral("moving7200"));
  const QString dissolves = boardPath(QStringLiteral("dissolves"));
  const QString dissolves5760 = boardPath(QStringLiteral("dissolves5760"));
  QElapsedTimer drawing;
  drawing.start();
  for (const auto &[path, panels, kind] :
       {std::tuple(still, 30, "still"), std::tuple(moving, 30, "moving"), std::tuple(moving7200, 300, "moving"),
        std::tuple(dissolves, 30, "dissolves"), std::tuple(dissolves5760, 240, "dissolves")})
    if (runChild({QStringLiteral("--write"), path, QString::number(panels), QString::fromLatin1(kind)}) != "saved")
      return 1;
  std::printf("boards drawn and saved in %.0f s\n", drawing.elapsed() / 1000.0);

  if (!RealBoard::reopenAsCurrent(still))
    return 1;
  const double ours = BenchMovie::exportMs(dir.filePath(QStringLiteral("still.avi")), kMovieSize, labelled());
  const double reference = BenchMovie::ffmpegMs(dir.filePath(QStringLiteral("reference.avi")), kMovieSize, labelled());
  std::printf("still panels, reopened, Motion JPEG 1280x720, 720 frames: export %.0f ms, ffmpeg from a pipe %.0f ms, "
              "ratio %.2f (load %s)\n",
              ours, reference, ours / reference, qPrintable(BenchMovie::loadAverage()));

  if (!RealBoard::reopenAsCurrent(moving))
    return 1;
  const double movingMs = BenchMovie::exportMs(dir.filePath(QStringLiteral("moving.avi")), kMovieSize, labelled());
  const double movingReference =
      BenchMovie::ffmpegMs(dir.filePath(QStringLiteral("moving_reference.avi")), kMovieSize, labelled());
  std::printf("moving panels, reopened, 1920x1080 at shrink 1.5, 720 frames: %.0f ms, %.1f frames per second; "
              "ffmpeg from a pipe %.0f ms, ratio %.2f (goal <= 1.5 on 2 CPUs) (load %s)\n",
              movingMs, 720 * 1000.0 / movingMs, movingReference, movingMs / movingReference,
              qPrintable(BenchMovie::loadAverage()));
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);

  for (const auto &[frames, path] : {std::pair(720, moving), std::pair(7200, moving7200)}) {
    const QList<QByteArray> peaks = runChild({QStringLiteral("--memory"), path}).split(' ');
    std::printf("peak memory exporting %d moving frames of a reopened board: %.0f MB, of which the opened board "
                "before the export %.0f MB\n",
                frames, peaks.value(1).toLong() / 1024.0, peaks.value(0).toLong() / 1024.0);
  }
  for (const auto &[frames, path] : {std::pair(720, dissolves), std::pair(5760, dissolves5760)}) {
    const QList<QByteArray> peaks = runChild({QStringLiteral("--memory"), path}).split(' ');
    std::printf("peak memory exporting %d frames of a reopened board of strokes with a dissolve every ten panels, "
                "1920x1080 at shrink 1.5: %.0f MB, of which the opened board before the export %.0f MB\n",
                frames, peaks.value(1).toLong() / 1024.0, peaks.value(0).toLong() / 1024.0);
  }
  std::printf("load average after: %s\n", qPrintable(BenchMovie::loadAverage()));
  return 0;
}
