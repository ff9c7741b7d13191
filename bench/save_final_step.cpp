// Final step figures: a board of 30 panels (or the count given as the first argument) on a 1280x720 canvas, each
// panel with a drawn layer changed since the board was last saved, saved over its file with every step of the
// save's final step (each rename and removal) slowed by 40 ms (or the milliseconds given as the second argument),
// as renames on a network folder are. Prints the window's longest freeze during the save (the longest gap between
// ticks of a 10 ms timer on the GUI thread, wall ms), the longest while the final step ran, and the GUI thread's
// CPU time, with the final step on a thread of its own; the reference, measured in the same run, is the same save
// with the final step on the GUI thread, as saves ran before. The progress is the window's own, shown once the save
// has lasted half a second, as in the window.

#include "benchtiming.h"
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

// Builds and saves the board in folder, changes a layer of every panel, and saves it again over its file, slowed
// and measured.
Figures measure(const QString &folder, int panels, int delayMs, bool ownThread, QWidget *window)
{
  TestModelContext context;
  auto sb = std::make_unique<StoryBoard>();
  StoryBoardBuilder builder(*sb, &context);
  builder.canvas(canvas);
  Halvern::Scene *scene = builder.addSceneOfPanels(panels);
  for (int p = 0; p < panels; ++p)
    addDrawnLayer(scene->getPanel(p)->getSketch(), p);
  builder.finish();
  const QString path = folder + QStringLiteral("/board.qsb");
  {
    StoryboardXmlWriter writer(sb.get(), QFileInfo(path));
    if (!writer.saveToFile(true)) {
      std::fprintf(stderr, "first save failed: %s\n", qPrintable(writer.errorString()));
      std::exit(1);
    }
  }
  for (int p = 0; p < panels; ++p)
    drawOnLayer(scene->getPanel(p)->getSketch()->getLayer(1), 1000 + p);

  // The final step's steps come once its journal stands; each is slowed, as the rename or removal after it is.
  const QString journal = SideFolderJournal::journalPathFor(SideFolder(QFileInfo(path)).path());
  std::atomic<bool> inFinalStep{false};
  std::atomic<int> finalSteps{0};
  SideFolderJournal::setStepHook([&](int) {
    if (!QFileInfo::exists(journal))
      return true;
    inFinalStep = true;
    ++finalSteps;
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    return true;
  });

  QElapsedTimer clock;
  clock.start();
  struct Tick
  {
    qint64 at;
    bool finalStep;
    bool progressShown;
  };
  std::vector<Tick> ticks;
  QTimer ticking;
  ticking.setInterval(10);
  QObject::connect(&ticking, &QTimer::timeout, [&] {
    const QList<QProgressDialog *> dialogs = window->findChildren<QProgressDialog *>();
    const bool shown = std::any_of(dialogs.begin(), dialogs.end(), [](QProgressDialog *d) { return d->isVisible(); });
    ticks.push_back({clock.nsecsElapsed(), inFinalStep.load(), shown});
  });
  ticking.start();

  FileProgressDialog progress(window);
  StoryboardXmlWriter writer(sb.get(), QFileInfo(path));
  writer.setProgress(&progress);
  writer.setFinalStepOnOwnThread(ownThread);
  const double cpuBefore = BenchTiming::threadCpuMs();
  const qint64 start = clock.nsecsElapsed();
  const bool saved = writer.saveToFile(true);
  const qint64 end = clock.nsecsElapsed();
  const double cpuAfter = BenchTiming::threadCpuMs();
  ticking.stop();
  SideFolderJournal::setStepHook(nullptr);
  if (!saved) {
    std::fprintf(stderr, "save failed: %s\n", qPrintable(writer.errorString()));
    std::exit(1);
  }

  Figures figures;
  figures.wallMs = (end - start) / 1e6;
  figures.guiCpuMs = cpuAfter - cpuBefore;
  figures.finalSteps = finalSteps;
  // The gaps between the save's start, each tick during it and its end; a gap counts for the final step when the
  // tick that ends it came while the final step ran (or the save ended then).
  qint64 previous = start;
  bool shownBefore = false;
  auto gap = [&](qint64 at, bool finalStep, bool shown) {
    const double ms = (at - previous) / 1e6;
    figures.longestFreezeMs = std::max(figures.longestFreezeMs, ms);
    if (finalStep)
      figures.longestFreezeInFinalStepMs = std::max(figures.longestFreezeInFinalStepMs, ms);
    if (shownBefore)
      figures.longestFreezeShownMs = std::max(figures.longestFreezeShownMs, ms);
    shownBefore = shownBefore || shown;
    previous = at;
  };
  for (const Tick &tick : ticks) {
    if (tick.at > start && tick.at < end)
      gap(tick.at, tick.finalStep, tick.progressShown);
  }
  gap(end, true, false);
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
  std::printf("board: %d panels of %dx%d, a drawn layer of each changed; each step of the final step slowed by %d ms\n",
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
