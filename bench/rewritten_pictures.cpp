// Rewritten pictures figures: a board of 300 panels (or the count given as the first argument) of 3 layers (an
// untouched background and two layers with strokes) on a 1280x720 canvas is saved, and every picture of it is then
// written anew with the same bytes, as a sync tool does. A save that begins then looks at each noted picture for
// another file at its name, the look that every save begins with; here it finds every one, and reads each whole to
// confirm it. Prints, with the core count: the look as a save begins (right after the loading pool was waited for, as
// every save ends), the median of 21 runs, its wall ms and the GUI thread's CPU ms; the reference, measured in the same
// run, is the same look made on the GUI thread alone. Then the save of the board with one layer drawn on: its wall ms,
// the GUI thread's CPU ms, the pictures it wrote (1: every rewritten picture is the layer's own) and its peak memory.

#include "benchtiming.h"
#include "filebytes.h"
#include "layer.h"
#include "panel.h"
#include "scene.h"
#include "sidefolder.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardbuilder.h"
#include "storyboardxmlwriter.h"
#include "tapp.h"
#include "testmodelcontext.h"
#include "tsystem.h"
#include "tthreadpools.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <cstdio>
#include <memory>
#include <vector>

namespace
{
const QSize canvas(1280, 720);
constexpr int runs = 21;

std::unique_ptr<StoryBoard> build(TestModelContext &context, int panels)
{
  auto sb = std::make_unique<StoryBoard>();
  StoryBoardBuilder builder(*sb, &context);
  builder.canvas(canvas);
  Halvern::Scene *scene = builder.addSceneOfPanels(panels);
  for (int p = 0; p < panels; ++p) {
    Sketch *sketch = scene->getPanel(p)->getSketch();
    for (int j = 1; j < 3; ++j) {
      auto *layer = new Layer(false);
      sketch->addLayer(layer);
      drawOnLayer(layer, p * 3 + j);
      layer->cropToBBox();
    }
  }
  builder.finish();
  return sb;
}

bool save(StoryBoard *sb, const QString &file, int *written)
{
  StoryboardXmlWriter writer(sb, QFileInfo(file));
  if (!writer.saveToFile(true)) {
    std::fprintf(stderr, "save failed: %s\n", qPrintable(writer.errorString()));
    return false;
  }
  *written = writer.getWrittenImageCount();
  return true;
}

struct Timing
{
  double wallMs = 0;
  double guiCpuMs = 0;
};

// The medians of runs of work, each begun as a save begins: the loading pool waited for, as the last save ended.
Timing medianAsASaveBegins(const std::function<void()> &work)
{
  std::vector<double> walls, cpus;
  for (int i = 0; i < runs; ++i) {
    TThreadPools::loading()->waitForDone();
    const double cpu = BenchTiming::threadCpuMs();
    QElapsedTimer timer;
    timer.start();
    work();
    walls.push_back(timer.nsecsElapsed() / 1e6);
    cpus.push_back(BenchTiming::threadCpuMs() - cpu);
  }
  return {BenchTiming::median(walls), BenchTiming::median(cpus)};
}
} // namespace

int main(int argc, char **argv)
{
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int panels = argc > 1 && QByteArray(argv[1]).toInt() > 0 ? QByteArray(argv[1]).toInt() : 300;
  TApp::instance();
  TestModelContext context;
  context.canvasSize = canvas;
  QTemporaryDir dir;
  const QString file = dir.path() + QStringLiteral("/board.qsb");
  std::unique_ptr<StoryBoard> sb = build(context, panels);
  int written = 0;
  if (!save(sb.get(), file, &written))
    return 1;
  const QString side = SideFolder(QFileInfo(file)).path();
  QStringList pictures;
  for (const QString &name : QDir(side).entryList({QStringLiteral("*.png")}, QDir::Files))
    pictures << side + QLatin1Char('/') + name;
  // Written anew with the same bytes: another file, as its identity tells, until it is read.
  for (const QString &picture : std::as_const(pictures))
    FileBytes::write(picture, FileBytes::read(picture));
  std::printf("rewritten_pictures: %d panels of 3 layers, %lld pictures rewritten with the same bytes, %d cores, %s\n",
              panels, qlonglong(pictures.size()), QThread::idealThreadCount(),
              qPrintable(QStringLiteral("load ") + BenchTiming::loadAverage()));

  qsizetype found = 0;
  const Timing look = medianAsASaveBegins([&] { found = Layer::pictureFilesToConfirm(side).size(); });
  qsizetype foundAlone = 0;
  const Timing alone = medianAsASaveBegins([&] {
    foundAlone = 0;
    for (const QString &picture : std::as_const(pictures)) {
      const QString now = TSystem::fileIdentity(TFilePath(picture), true);
      foundAlone += !now.isEmpty() && now != Layer::pictureFileNote(picture).identity;
    }
  });
  std::printf("the look as a save begins: %.2f ms wall, %.2f ms of the GUI thread's CPU, %lld found; on the GUI "
              "thread alone (reference): %.2f ms wall, %.2f ms CPU, %lld found; %.2fx the wall time, %.2fx the GUI "
              "thread's CPU time of the reference\n",
              look.wallMs, look.guiCpuMs, qlonglong(found), alone.wallMs, alone.guiCpuMs, qlonglong(foundAlone),
              look.wallMs / alone.wallMs, look.guiCpuMs / alone.guiCpuMs);

  drawOnLayer(sb->getScene(0)->getPanel(panels / 2)->getSketch()->getLayer(1), 9999);
  TThreadPools::loading()->waitForDone();
  BenchTiming::resetPeakMemory();
  const double cpu = BenchTiming::threadCpuMs();
  QElapsedTimer timer;
  timer.start();
  if (!save(sb.get(), file, &written))
    return 1;
  const double saveMs = timer.nsecsElapsed() / 1e6;
  std::printf("save after drawing on one layer, every picture rewritten: %.1f ms wall, %.1f ms of the GUI thread's "
              "CPU, %d pictures written (goal 1); peak memory %.0f MB\n",
              saveMs, BenchTiming::threadCpuMs() - cpu, written, BenchTiming::peakMemoryMb());
  context.currentStoryBoard = nullptr;
  sb.reset();
  return found == pictures.size() && foundAlone == pictures.size() && written == 1 ? 0 : 1;
}
