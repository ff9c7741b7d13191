// Final step figures: a board of 30 panels (or the count given as the first argument) on a 1280x720 canvas, each
// panel a plain paper and a layer of pencil strokes over most of the canvas, saved and opened again; then a layer
// of every panel drawn on anew, and the board saved over its file with every step of the save's final step (each
// rename and removal) slowed by 40 ms (or the milliseconds given as the second argument), as renames on a network
// folder are; no backup of the board stands yet, so the final step first backs it up as board.bak, its rename
// slowed as much. Prints the window's longest freeze during the save (the longest gap between ticks of a 10 ms timer
// on the GUI thread, wall ms), the longest while the final step ran (its backup included), and the GUI thread's CPU
// time, with the final step on a thread of its own; the reference, measured in the same run, is the same save with
// the final step on the GUI thread, as saves ran before. The progress is the window's own, shown once the save has
// lasted half a second, as in the window.

#include "benchtiming.h"
#include "documentbackup.h"
#include "realboard.h"
#include "windowprogram.h"

#include "fileprogressdialog.h"
#include "layer.h"
#include "panel.h"
#include "scene.h"
#include "sidefolder.h"
#include "sidefolderjournal.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardbuilder.h"
#include "storyboardxmlwriter.h"
#include "testmodelcontext.h"

#include <QApplication>
#include <QProgressDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace
{
const QSize canvas(1280, 720);

struct Figures
{
  double wallMs = 0;
  double longestFreezeMs = 0;
  double longestFreezeInFinalStepMs = 0;
  // From the first tick with the progress shown on.
  double longestFreezeShownMs = 0;
  double guiCpuMs = 0;
  int finalSteps = 0;
};

// Builds, saves and opens again the board in folder, draws anew on a layer of every panel, and saves it over its
// file, slowed and measured.
Figures measure(const QString &folder, int panels, int delayMs, bool ownThread, QWidget *window)
{
  TestModelContext context;
  const QString path = folder + QStringLiteral("/board.qsb");
  {
    auto drawn = std::make_unique<StoryBoard>();
    StoryBoardBuilder builder(*drawn, &context);
    builder.canvas(canvas);
    Halvern::Scene *scene = builder.addSceneOfPanels(panels);
    for (int p = 0; p < panels; ++p) {
      Sketch *sketch = scene->getPanel(p)->getSketch();
      sketch->getLayer(0)->setRaster(RealBoard::flatPaper(canvas, quint32(p + 1)));
      sketch->getLayer(0)->imageState = ImageModified;
      auto *layer = new Layer(false);
      sketch->addLayer(layer);
      layer->setRaster(RealBoard::drawing(canvas, quint32(p + 1)));
      layer->imageState = ImageModified;
      layer->cropToBBox();
    }
    builder.finish();
    StoryboardXmlWriter writer(drawn.get(), QFileInfo(path));
    if (!writer.saveToFile(true)) {
      std::fprintf(stderr, "first save failed: %s\n", qPrintable(writer.errorString()));
      std::exit(1);
    }
    context.currentStoryBoard = nullptr;
  }
  QString error;
  std::unique_ptr<StoryBoard> sb = RealBoard::open(path, context, &error);
  if (!sb) {
    std::fprintf(stderr, "opening failed: %s\n", qPrintable(error));
    std::exit(1);
  }
  for (Halvern::Panel *panel : RealBoard::panels(sb.get())) {
    Layer *layer = panel->getSketch()->getLayer(1);
    layer->expandToCanvas();
    layer->setRaster(RealBoard::drawing(canvas, quint32(1000 + panel->getNumber())));
    layer->imageState = ImageModified;
  }

  // The final step's steps come once its journal stands; each is slowed, as the rename or removal after it is.
  const QString journal = SideFolderJournal::journalPathFor(SideFolder(QFileInfo(path)).path());
  QElapsedTimer clock;
  clock.start();
  // When the final step's first step came, on the clock.
  std::atomic<qint64> finalStart{-1};
  std::atomic<int> finalSteps{0};
  SideFolderJournal::setStepHook([&](int) {
    if (!QFileInfo::exists(journal))
      return true;
    qint64 unset = -1;
    finalStart.compare_exchange_strong(unset, clock.nsecsElapsed());
    ++finalSteps;
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    return true;
  });

  // The backup comes first in the final step, slowed before its rename.
  DocumentBackup::setObserver([&](const QString &) {
    qint64 unset = -1;
    finalStart.compare_exchange_strong(unset, clock.nsecsElapsed());
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
  });

  struct Tick
  {
    qint64 at;
    bool progressShown;
  };
  std::vector<Tick> ticks;
  QTimer ticking;
  ticking.setInterval(10);
  QObject::connect(&ticking, &QTimer::timeout, [&] {
    const QList<QProgressDialog *> dialogs = window->findChildren<QProgressDialog *>();
    const bool shown = std::any_of(dialogs.begin(), dialogs.end(), [](QProgressDialog *d) { return d->isVisible(); });
    ticks.push_back({clock.nsecsElapsed(), shown});
  });
  ticking.start();

  FileProgressDialog progress(window);
  StoryboardXmlWriter writer(sb.get(), QFileInfo(path));
  writer.setProgress(&progress);
  writer.setFinalStepOnOwnThread(ownThread);
  const QString backup = folder + QStringLiteral("/board.bak");
  writer.setBackup(backup);
  const double cpuBefore = BenchTiming::threadCpuMs();
  const qint64 start = clock.nsecsElapsed();
  const bool saved = writer.saveToFile(true);
  const qint64 end = clock.nsecsElapsed();
  const double cpuAfter = BenchTiming::threadCpuMs();
  ticking.stop();
  SideFolderJournal::setStepHook(nullptr);
  DocumentBackup::setObserver(nullptr);
  if (!saved) {
    std::fprintf(stderr, "save failed: %s\n", qPrintable(writer.errorString()));
    std::exit(1);
  }
  if (!QFileInfo(backup).isFile()) {
    std::fprintf(stderr, "the save made no backup\n");
    std::exit(1);
  }

  Figures figures;
  figures.wallMs = (end - start) / 1e6;
  figures.guiCpuMs = cpuAfter - cpuBefore;
  figures.finalSteps = finalSteps;
  // The gaps between the save's start, each tick during it and its end. The final step's share of a gap is what
  // of it came once the final step began: the stages before it (the pictures encoded) handle events only once the
  // progress shows.
  const qint64 finalFrom = finalStart.load() < 0 ? end : finalStart.load();
  qint64 previous = start;
  bool shownBefore = false;
  auto gap = [&](qint64 at, bool shown) {
    figures.longestFreezeMs = std::max(figures.longestFreezeMs, (at - previous) / 1e6);
    if (at > finalFrom)
      figures.longestFreezeInFinalStepMs =
          std::max(figures.longestFreezeInFinalStepMs, (at - std::max(previous, finalFrom)) / 1e6);
    if (shownBefore)
      figures.longestFreezeShownMs = std::max(figures.longestFreezeShownMs, (at - previous) / 1e6);
    shownBefore = shownBefore || shown;
    previous = at;
  };
  for (const Tick &tick : ticks) {
    if (tick.at > start && tick.at < end)
      gap(tick.at, tick.progressShown);
  }
  gap(end, false);
  return figures;
}
} // namespace

int main(int argc, char **argv)
{
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  setUpWindowProgram(QStringLiteral("HalvernBench"), QStringLiteral("bench_save_final_step"));
  const int panels = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
  const int delayMs = argc > 2 ? std::max(0, atoi(argv[2])) : 40;
  std::printf("cores available: %d\n", QThread::idealThreadCount());
  std::printf("board: %d panels of %dx%d, saved and opened again, a drawn layer of each drawn anew; each step of the "
              "final step, the backup's rename among them, slowed by %d ms\n",
              panels, canvas.width(), canvas.height(), delayMs);

  QWidget window;
  window.resize(800, 600);
  window.show();
  QCoreApplication::processEvents();

  QTemporaryDir ownFolder, guiFolder;
  const Figures own = measure(ownFolder.path(), panels, delayMs, true, &window);
  const Figures gui = measure(guiFolder.path(), panels, delayMs, false, &window);
  std::printf("final step steps: %d (reference %d)\n", own.finalSteps, gui.finalSteps);
  std::printf("save wall time: %.0f ms (reference, final step on the GUI thread: %.0f ms)\n", own.wallMs, gui.wallMs);
  std::printf("longest freeze of the window during the save: %.0f ms (reference %.0f ms)\n", own.longestFreezeMs,
              gui.longestFreezeMs);
  std::printf("longest freeze while the final step ran: %.0f ms (reference %.0f ms)\n",
              own.longestFreezeInFinalStepMs, gui.longestFreezeInFinalStepMs);
  std::printf("longest freeze once the progress showed: %.0f ms (reference %.0f ms; 0: it never showed)\n",
              own.longestFreezeShownMs, gui.longestFreezeShownMs);
  std::printf("GUI thread CPU during the save: %.0f ms (reference %.0f ms)\n", own.guiCpuMs, gui.guiCpuMs);
  std::printf("peak memory: %.0f MB\n", BenchTiming::peakMemoryMb());
  return 0;
}
