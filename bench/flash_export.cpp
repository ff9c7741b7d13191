// The Flash SWF animatic export, as the Flash command runs it without its dialogs (canvas pictures composed and
// compressed on the loading pool, written in order through the temporary file), on panels drawn over the whole
// 1920x1080 canvas under a 1280x720 camera:
//  1. 7200 frames of 300 still panels: the export's time, against the same 300 pictures composed and compressed
//     one after another on one thread, the work the export cannot do without.
//  2. Peak memory (VmHWM) of a process that exports 720 and one that exports 7200 frames, beside the peak the
//     storyboard alone reached.
// Each board is saved and reopened before it is exported, so that the export reads its pictures as the program
// does with a board the user opened.
// Prints the figures with the cores and the load average.

#include "benchapplication.h"
#include "benchpictures.h"
#include "benchtiming.h"
#include "flashexport.h"
#include "framecomposer.h"
#include "layer.h"
#include "placement.h"
#include "reopenedboard.h"
#include "sketch.h"
#include "startup.h"
#include "storyboardbuilder.h"
#include "storyboardhandle.h"
#include "storyboardxmlwriter.h"
#include "tapp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <utility>

namespace
{
const QSize kCanvas(1920, 1080);

// A storyboard of still panels of 24 frames drawn over the whole canvas, saved to file (in a folder of its own, for
// its pictures) and closed. False, with the reason on the standard error, when it could not be saved.
bool saveBoard(int panels, const QString &file)
{
  auto *board = new StoryBoard;
  board->setFps(24);
  board->setCanvasSize(kCanvas);
  board->setCameraSize(QSize(1280, 720));
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(board);
  StoryBoardBuilder builder(*board);
  builder.addScene(QList<int>(panels, 24));
  builder.finish();
  // Thirty drawings of three layers, shared by the panels beyond them.
  QList<QImage> drawings;
  for (int d = 0; d < 90; ++d)
    drawings << strokedPicture(kCanvas, QRect(QPoint(0, 0), kCanvas), 1 + d, d % 3 == 0, d % 3 == 0 ? 300 : 200);
  for (int i = 0; i < panels; ++i) {
    Sketch *sketch = board->getPanel(i)->getSketch();
    sketch->getLayer(0)->setRaster(drawings.at(3 * (i % 30)));
    for (int l = 0; l < 2; ++l)
      sketch->addLayer(new Layer(drawings.at(3 * (i % 30) + 1 + l), Placement(), false));
  }
  QDir().mkpath(QFileInfo(file).absolutePath());
  StoryboardXmlWriter writer(board, QFileInfo(file));
  const bool saved = writer.saveToFile(true);
  if (!saved)
    std::fprintf(stderr, "save failed: %s\n", qPrintable(writer.errorString()));
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
  return saved;
}

double exportMs(const QString &path)
{
  StoryBoard *board = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  QElapsedTimer clock;
  clock.start();
  FlashAnimaticRun run(board, 0, board->getPanelCount(), path, false);
  run.start();
  run.wait();
  if (run.outcome() != FlashAnimaticRun::Written)
    std::printf("export failed: %s\n", qPrintable(run.errorText()));
  return double(clock.nsecsElapsed()) / 1e6;
}

// Every panel's canvas picture composed and compressed in turn on this thread.
double onePictureAfterAnotherMs()
{
  StoryBoard *board = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  QElapsedTimer clock;
  clock.start();
  qint64 bytes = 0;
  for (int i = 0; i < board->getPanelCount(); ++i) {
    FrameComposer composer;
    QImage canvas(kCanvas, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(3);
    composer.composeCanvas(canvas, board->getPanel(i), 0, board->getCameraSize(), false);
    bytes += TFlash::preparePicture(canvas).compressed.size();
  }
  return bytes > 0 ? double(clock.nsecsElapsed()) / 1e6 : -1;
}
} // namespace

int main(int argc, char **argv)
{
  // The peaks measured are the program's: it allocates as the program does.
  configureProcess();
  BenchApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // A child run: open the board file, export its frames and say the peak memory before and after the export.
  if (argc == 3 && qstrcmp(argv[1], "--memory") == 0) {
    QTemporaryDir dir;
    if (!RealBoard::reopenAsCurrent(QString::fromLocal8Bit(argv[2])))
      return 1;
    const double board = BenchTiming::peakMemoryMb();
    exportMs(dir.filePath(QStringLiteral("memory.swf")));
    std::printf("%.1f %.1f\n", board, BenchTiming::peakMemoryMb());
    return 0;
  }
  std::printf("load average before: %s\n", qPrintable(BenchTiming::loadAverage()));
  QTemporaryDir dir;
  const QString still = dir.filePath(QStringLiteral("still/board.qsb"));
  const QString short720 = dir.filePath(QStringLiteral("short/board.qsb"));
  if (!saveBoard(300, still) || !saveBoard(30, short720))
    return 1;

  if (!RealBoard::reopenAsCurrent(still))
    return 1;
  // The peak from here on is the export's and its reference's, not the drawing's.
  BenchTiming::resetPeakMemory();
  const QString path = dir.filePath(QStringLiteral("still.swf"));
  const double ours = exportMs(path);
  const double reference = onePictureAfterAnotherMs();
  std::printf("7200 frames of 300 still panels, saved and reopened, 1920x1080 canvas, 1280x720 stage: export "
              "%.0f ms (%.0f MB), the 300 pictures composed and compressed on one thread %.0f ms, ratio %.2f; peak "
              "memory of the export and its reference %.0f MB; %d cores\n",
              ours, QFileInfo(path).size() / 1048576.0, reference, ours / reference, BenchTiming::peakMemoryMb(),
              QThread::idealThreadCount());
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);

  for (const auto &[frames, file] : {std::pair(720, short720), std::pair(7200, still)}) {
    const QList<double> peaks = BenchTiming::childFigures({QStringLiteral("--memory"), file});
    std::printf("peak memory exporting %d frames of a reopened board: %.0f MB, of which the opened board before the "
                "export %.0f MB\n",
                frames, peaks.value(1), peaks.value(0));
  }
  std::printf("load average after: %s\n", qPrintable(BenchTiming::loadAverage()));
  return 0;
}
