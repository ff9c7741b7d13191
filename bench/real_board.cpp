// Figures on a board like an artist's (tests/support/realboard.h): 300 panels (or the count given as the first
// argument) of a paper background and two drawn layers on a 1920x1080 canvas, in scenes of 10 with dissolves.
// - Saves while the board that drew the layers is still open: a save with nothing changed (time, pictures
//   written) and a save after changing one layer.
// - Save As of the reopened board against the reference measured in the same run: every picture of the board
//   read and written with QtConcurrent and QImageWriter (PNG, Qt's default quality). Then the same for pictures
//   that all changed (the first 40 panels marked modified, their pixels in memory): our encoding against
//   QImageWriter, both on every core.
// - Viewing, in a process of its own: every panel of the reopened board rendered in turn, twice, under the image
//   cache's default budgets, the pictures of the panels ahead fetched as the canvas fetches them; milliseconds a
//   panel (median of each pass) and the process's peak memory.

#include "layer.h"
#include "panel.h"
#include "pictureprefetch.h"
#include "realboard.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardxmlwriter.h"
#include "tapp.h"
#include "testmodelcontext.h"
#include "timagecache.h"

#include "benchtiming.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent>

#include <cstdio>
#include <memory>
#include <vector>

namespace
{

double loadAverage()
{
  QFile file(QStringLiteral("/proc/loadavg"));
  return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').first().toDouble() : -1;
}

double save(StoryBoard *sb, const QString &file, bool ownFile, int *written)
{
  QElapsedTimer timer;
  timer.start();
  StoryboardXmlWriter writer(sb, QFileInfo(file));
  if (!writer.saveToFile(ownFile)) {
    std::fprintf(stderr, "save failed: %s\n", qPrintable(writer.errorString()));
    std::exit(1);
  }
  *written = writer.getWrittenImageCount();
  return timer.nsecsElapsed() / 1e9;
}

// Every picture of the layers written as PNG by QImageWriter into folder, on every core: the plain way.
double plainSave(const QList<Layer *> &layers, const QString &folder)
{
  QDir().mkpath(folder);
  QElapsedTimer timer;
  timer.start();
  QList<int> indexes;
  for (int i = 0; i < layers.size(); ++i)
    indexes << i;
  QtConcurrent::blockingMap(indexes, [&](int i) {
    QImageWriter writer(folder + QStringLiteral("/%1.png").arg(i), "png");
    if (!writer.write(layers[i]->getRaster(false)))
      std::fprintf(stderr, "plain save failed: %s\n", qPrintable(writer.errorString()));
  });
  return timer.nsecsElapsed() / 1e9;
}

QList<Layer *> layersOf(const QList<Halvern::Panel *> &panels)
{
  QList<Layer *> layers;
  for (Halvern::Panel *panel : panels)
    for (int j = 0; j < panel->getSketch()->getLayerCount(); ++j)
      layers << panel->getSketch()->getLayer(j);
  return layers;
}

// Views every panel in turn as the canvas does: the panels ahead fetched, the panel rendered. Milliseconds each.
std::vector<double> viewEveryPanel(const QList<Halvern::Panel *> &panels)
{
  std::vector<double> times;
  for (int i = 0; i < panels.size(); ++i) {
    QElapsedTimer timer;
    timer.start();
    PicturePrefetch::instance()->fetchAhead(panels, i);
    panels[i]->getSketch()->render(false, false, Qt::white, 1.0, true);
    times.push_back(timer.nsecsElapsed() / 1e6);
  }
  return times;
}
}

int view(const QString &file)
{
  TestModelContext context;
  std::unique_ptr<StoryBoard> board = RealBoard::open(file, context);
  const QList<Halvern::Panel *> panels = RealBoard::panels(board.get());
  const double peakBefore = BenchTiming::peakMemoryMb();
  const std::vector<double> first = viewEveryPanel(panels);
  const double peakFirst = BenchTiming::peakMemoryMb();
  const std::vector<double> second = viewEveryPanel(panels);
  std::printf("viewing %lld panels (budgets %lld MB decoded, %lld MB compressed): first pass median %.1f ms a panel, "
              "second pass median %.1f ms a panel (goal <= 30); peak memory %.0f MB before, %.0f MB after the first "
              "pass, %.0f MB after the second (goal <= 600); pictures held %.0f MB decoded, %.0f MB compressed; load "
              "%.1f\n",
              qlonglong(panels.size()), TImageCache::instance()->getBudget() / (1024 * 1024),
              TImageCache::instance()->getCompressedBudget() / (1024 * 1024), BenchTiming::median(first),
              BenchTiming::median(second), peakBefore, peakFirst, BenchTiming::peakMemoryMb(),
              TImageCache::instance()->getUsedBytes() / 1e6, TImageCache::instance()->getCompressedBytes() / 1e6,
              loadAverage());
  PicturePrefetch::instance()->waitForDone();
  context.currentStoryBoard = nullptr;
  board.reset();
  return 0;
}

int main(int argc, char **argv)
{
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc > 2 && QByteArray(argv[1]) == "--view") {
    TApp::instance();
    return view(QString::fromLocal8Bit(argv[2]));
  }
  RealBoard::Shape shape;
  shape.panels = 300;
  shape.panelsPerScene = 10;
  shape.dissolveEvery = 4;
  if (argc > 1 && QByteArray(argv[1]).toInt() > 0)
    shape.panels = QByteArray(argv[1]).toInt();
  TApp::instance();
  TestModelContext context;
  QTemporaryDir dir;
  const QString file = dir.path() + QStringLiteral("/board.qsb");
  std::printf("real_board: %d panels of 3 layers (paper and two drawings), 1920x1080, %d cores, load %.1f, image "
              "cache budget %lld MB\n",
              shape.panels, QThread::idealThreadCount(), loadAverage(),
              TImageCache::instance()->getBudget() / (1024 * 1024));

  int written = 0;
  {
    QElapsedTimer timer;
    timer.start();
    StoryBoard drawn;
    QString error;
    if (!RealBoard::draw(drawn, file, shape, context, &error)) {
      std::fprintf(stderr, "drawing the board failed: %s\n", qPrintable(error));
      return 1;
    }
    std::printf("board drawn and saved a scene at a time: %.1f s\n", timer.nsecsElapsed() / 1e9);
    int fullCanvas = 0;
    for (Layer *layer : layersOf(RealBoard::panels(&drawn)))
      fullCanvas += !layer->isBackground && layer->bbox.size() == shape.canvas;
    const double noChange = save(&drawn, file, true, &written);
    std::printf("no-change save of the board that drew the layers (%d layers drawn edge to edge): %.3f s, %d "
                "pictures written (goal <= 0.2 s, 0)\n",
                fullCanvas, noChange, written);
    Layer *one = RealBoard::panels(&drawn)[shape.panels / 2]->getSketch()->getLayer(2);
    one->setRaster(RealBoard::drawing(shape.canvas, 4242));
    one->imageState = ImageModified;
    one->isFullCanvas = true;
    const double oneLayer = save(&drawn, file, true, &written);
    std::printf("save after changing one layer: %.3f s, %d pictures written (goal 1)\n", oneLayer, written);
    context.currentStoryBoard = nullptr;
  }

  // Save As of the reopened board, and the plain loop over the same pictures.
  {
    TImageCache::instance()->clear();
    std::unique_ptr<StoryBoard> board = RealBoard::open(file, context);
    const QList<Layer *> layers = layersOf(RealBoard::panels(board.get()));
    const double plain = plainSave(layers, dir.path() + QStringLiteral("/plain"));
    TImageCache::instance()->clear();
    std::unique_ptr<StoryBoard> again = RealBoard::open(file, context);
    const double ours = save(again.get(), dir.path() + QStringLiteral("/saveas.qsb"), false, &written);
    std::printf("Save As of the reopened board: %.2f s, %d pictures; QtConcurrent + QImageWriter: %.2f s; %.2fx "
                "faster (goal >= 3)\n",
                ours, written, plain, plain / ours);
    context.currentStoryBoard = nullptr;
  }
  {
    TImageCache::instance()->clear();
    std::unique_ptr<StoryBoard> board = RealBoard::open(file, context);
    const QList<Halvern::Panel *> panels = RealBoard::panels(board.get()).mid(0, 40);
    const QList<Layer *> layers = layersOf(panels);
    TImageCache::instance()->setBudget(0);
    for (Layer *layer : layers) {
      layer->getImage();
      layer->imageState = ImageModified;
    }
    const double plain = plainSave(layers, dir.path() + QStringLiteral("/plain40"));
    // Only the first 40 panels are kept: the others are left out of the document saved.
    while (board->getSceneCount() > 4)
      board->removeScene(4);
    board->renumberScenes();
    board->rebuildPanelIndex();
    const double ours = save(board.get(), dir.path() + QStringLiteral("/encoded.qsb"), false, &written);
    qint64 ourBytes = 0, plainBytes = 0;
    for (const QFileInfo &info : QDir(dir.path() + QStringLiteral("/encoded")).entryInfoList(QDir::Files))
      ourBytes += info.size();
    for (const QFileInfo &info : QDir(dir.path() + QStringLiteral("/plain40")).entryInfoList(QDir::Files))
      plainBytes += info.size();
    std::printf("Save As of %lld panels all changed (pixels in memory): %.2f s, %d pictures, %.1f MB; QtConcurrent "
                "+ QImageWriter: %.2f s, %.1f MB; %.2fx faster, %+.1f %% bytes\n",
                qlonglong(panels.size()), ours, written, ourBytes / 1e6, plain, plainBytes / 1e6, plain / ours,
                100.0 * (double(ourBytes) / plainBytes - 1.0));
    context.currentStoryBoard = nullptr;
    board.reset();
    TImageCache::instance()->setBudget(TImageCache::defaultBudget());
  }

  // Viewing twice under the default budgets, from a cold cache, in a process of its own so that its peak memory is
  // the viewing's alone.
  QProcess viewer;
  viewer.setProcessChannelMode(QProcess::ForwardedChannels);
  viewer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--view"), file});
  viewer.waitForFinished(-1);
  return 0;
}
