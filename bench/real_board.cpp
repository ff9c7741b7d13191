// Figures on a board like an artist's (tests/support/realboard.h): 300 panels (or the count given as the first
// argument) of a paper background and two drawn layers on a 1920x1080 canvas, in scenes of 10 with dissolves.
// - Saves while the board that drew the layers is still open: a save with nothing changed (time, pictures
//   written) and a save after changing one layer.
// - Save As of the reopened board against the reference measured in the same run: every picture of the board
//   read and written with QtConcurrent and QImageWriter (PNG, Qt's default quality). Then the same for pictures
//   that all changed (the first 40 panels marked modified, their pixels in memory): our encoding against
//   QImageWriter, both on every core.
// - The full save of a drawn board, each size in a process of its own: 100 and 300 panels of a smooth paper and
//   two layers of strokes, every picture modified, as an artist leaves them before the first save; Save As against
//   the plain loop over the same pictures (QImageWriter at Qt's default), the bytes of both, the save's peak memory,
//   and the board reopened. Then the same for a flat board: papers of one colour and two layers of broad strokes,
//   where a save's costs that do not grow with its pictures weigh most. `--drawn N` runs one size alone and
//   `--drawn N flat` the flat board (under `taskset -c 0,1` for the figure on 2 CPUs).
// - Viewing, in a process of its own: every panel of the reopened board rendered in turn, twice, under the image
//   cache's default budgets, the pictures of the panels ahead fetched as the canvas fetches them; milliseconds a
//   panel (median of each pass) and the process's peak memory; then the plain reference, each panel's files read
//   with QImageReader and drawn over each other with QPainter.

#include "camera.h"
#include "layer.h"
#include "panel.h"
#include "pictureprefetch.h"
#include "plainpngsave.h"
#include "realboard.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardbuilder.h"
#include "storyboardxmlwriter.h"
#include "transition.h"
#include "tapp.h"
#include "testmodelcontext.h"
#include "timagecache.h"

#include "benchtiming.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QSet>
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

// The process's resident memory and what the image cache holds before a save, said beside the save's peak and the
// memory 1 s after it, when the save's threads are idle: what the save keeps beyond the cache's growth.
class MemoryAroundSave
{
public:
  explicit MemoryAroundSave(const QList<Layer *> &layers)
      : m_layers(layers), m_before(BenchTiming::residentMemoryMb()), m_cacheBefore(cacheMb())
  {
  }

  void report() const
  {
    const double peak = BenchTiming::peakMemoryMb();
    QThread::sleep(1);
    const double after = BenchTiming::residentMemoryMb(), cacheAfter = cacheMb();
    std::printf("memory of the save: %.0f MB before it (the image cache %.0f MB), peak %.0f MB, %.0f MB 1 s after it "
                "(the image cache %.0f MB): %+.0f MB beyond the memory before and the cache's growth (goal <= 50); "
                "load %.1f\n",
                m_before, m_cacheBefore, peak, after, cacheAfter, after - m_before - (cacheAfter - m_cacheBefore),
                loadAverage());
  }

private:
  // The memory of the layers' pictures the image cache holds (layers share pictures: each counts once), of its
  // compressed copies and of its spare buffers.
  double cacheMb() const
  {
    const TImageCache *cache = TImageCache::instance();
    QSet<qint64> counted;
    qint64 bytes = cache->getCompressedBytes() + cache->getSpareBytes();
    for (const Layer *layer : m_layers) {
      const QImage picture = cache->peek(layer->cacheId);
      if (!picture.isNull() && !counted.contains(picture.cacheKey())) {
        counted.insert(picture.cacheKey());
        bytes += picture.sizeInBytes();
      }
    }
    return double(bytes) / (1024 * 1024);
  }

  QList<Layer *> m_layers;
  double m_before, m_cacheBefore;
};

// A board as an artist leaves it before its first save: panels of a smooth paper (or, flat, of one colour) and two
// layers of strokes (or broad strokes), the layers canvas-sized as drawing leaves them and every picture modified.
// The pictures are taken in turn from 30 distinct ones (5 papers, 25 drawings) that the layers share. A layer
// moves on every panel, the camera on every third, and a dissolve joins every tenth panel to the next.
void drawBoard(StoryBoard &board, int panelCount, bool flat, TestModelContext &context)
{
  const QSize canvas(1920, 1080);
  context.canvasSize = canvas;
  context.cameraSize = canvas;
  StoryBoardBuilder builder(board, &context);
  builder.canvas(canvas);
  board.setCameraSize(canvas);
  QList<QImage> papers, drawings;
  for (int i = 0; i < 5; ++i)
    papers << (flat ? RealBoard::flatPaper(canvas, quint32(i + 1)) : RealBoard::paper(canvas, quint32(i + 1), false));
  for (int i = 0; i < 25; ++i)
    drawings << RealBoard::drawing(canvas, quint32(i + 1), flat);
  const QList<Halvern::Panel *> panels = builder.addVariedPanels(panelCount, 10, 7);
  for (int i = 0; i < panels.size(); ++i) {
    Sketch *sketch = panels[i]->getSketch();
    Layer *background = sketch->getLayer(0);
    background->setRaster(papers[i % papers.size()]);
    background->imageState = ImageModified;
    for (int j = 0; j < 2; ++j) {
      auto *layer = new Layer(false);
      sketch->addLayer(layer);
      layer->setRaster(drawings[(2 * i + j) % drawings.size()]);
      layer->imageState = ImageModified;
    }
    sketch->getLayer(1)->translatePlacement(QPointF(40 + i % 7 * 10, -25), EndMatrix);
    if (i % 3 == 0 && sketch->getCamera()) {
      sketch->getCamera()->setStartScale(1.0);
      sketch->getCamera()->setEndScale(1.2);
      sketch->getCamera()->setEndPos(QPointF(120, 60));
    }
    if (i % 10 == 4 && i + 1 < panels.size() && panels[i]->getScene() == panels[i + 1]->getScene()) {
      auto *dissolve = new DissolveTransition(panels[i], panels[i + 1]);
      dissolve->setStartDuration(4);
      dissolve->setEndDuration(4);
      panels[i]->setEndTransition(dissolve);
      panels[i + 1]->setStartTransition(dissolve);
    }
  }
  builder.finish();
}

// The full save of a drawn board of the given size against the plain loop over the same pictures, with the save's
// peak memory; then the board reopened and its first panel's pictures compared.
int drawnSave(int panelCount, bool flat)
{
  TestModelContext context;
  QTemporaryDir dir;
  StoryBoard board;
  drawBoard(board, panelCount, flat, context);
  context.currentStoryBoard = &board;
  const QList<Halvern::Panel *> panels = RealBoard::panels(&board);
  const QList<Layer *> layers = RealBoard::layers(panels);
  QList<QImage> firstPanel;
  for (int j = 0; j < 3; ++j)
    firstPanel << layers[j]->getRaster(false);
  const double held = BenchTiming::residentMemoryMb();
  const double plain = PlainPngSave::save(layers, dir.path() + QStringLiteral("/plain"));
  BenchTiming::resetPeakMemory();
  const double before = BenchTiming::residentMemoryMb();
  const MemoryAroundSave memory(layers);
  int written = 0;
  const QString file = dir.path() + QStringLiteral("/drawn.qsb");
  const double ours = save(&board, file, false, &written);
  const double peak = BenchTiming::peakMemoryMb();
  memory.report();
  const qint64 ourBytes = PlainPngSave::folderBytes(dir.path() + QStringLiteral("/drawn"));
  const qint64 plainBytes = PlainPngSave::folderBytes(dir.path() + QStringLiteral("/plain"));
  context.currentStoryBoard = nullptr;

  TImageCache::instance()->clear();
  std::unique_ptr<StoryBoard> reopened = RealBoard::open(file, context);
  bool same = reopened && RealBoard::panels(reopened.get()).size() == panels.size();
  for (int j = 0; same && j < 3; ++j) {
    Layer *layer = RealBoard::panels(reopened.get()).first()->getSketch()->getLayer(j);
    layer->expandToCanvas();
    same = layer->getRaster(false) == firstPanel[j];
  }
  std::printf("full save of a %s board of %d panels (%lld pictures, %d cores): %.2f s, %d pictures, %.1f MB; "
              "QtConcurrent + QImageWriter (Qt's default): %.2f s, %.1f MB; %.2fx faster (goal >= 3 on 8 cores, >= 2 "
              "on 2), %+.1f %% bytes; memory %.0f MB held by the board, %.0f MB before the save, peak %.0f MB during "
              "it (goal < 600); reopened %s; load %.1f\n",
              flat ? "flat" : "drawn", panelCount, qlonglong(layers.size()), QThread::idealThreadCount(), ours, written, ourBytes / 1e6, plain,
              plainBytes / 1e6, plain / ours, 100.0 * (double(ourBytes) / plainBytes - 1.0), held, before, peak,
              same ? "with the same pictures" : "WITH OTHER PICTURES", loadAverage());
  context.currentStoryBoard = nullptr;
  reopened.reset();
  return same ? 0 : 1;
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

// The plain reference of viewing: each panel's picture files read with QImageReader and drawn over each other
// with QPainter at their places on the canvas, with no cache. Milliseconds each.
std::vector<double> plainViewEveryPanel(const QList<Halvern::Panel *> &panels, const QSize &canvas)
{
  std::vector<double> times;
  QImage composite(canvas, QImage::Format_ARGB32_Premultiplied);
  for (Halvern::Panel *panel : panels) {
    QElapsedTimer timer;
    timer.start();
    composite.fill(Qt::white);
    QPainter painter(&composite);
    Sketch *sketch = panel->getSketch();
    for (int j = 0; j < sketch->getLayerCount(); ++j) {
      const Layer *layer = sketch->getLayer(j);
      QImageReader reader(layer->imageFile.getQString(), "png");
      const QImage picture = reader.read();
      painter.drawImage(layer->pictureOrigin(picture.size()), picture);
    }
    painter.end();
    times.push_back(timer.nsecsElapsed() / 1e6);
  }
  return times;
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
  const double peakSecond = BenchTiming::peakMemoryMb();
  const double usedBytes = TImageCache::instance()->getUsedBytes(), compressedBytes =
      TImageCache::instance()->getCompressedBytes();
  const std::vector<double> plain = plainViewEveryPanel(panels, board->getCanvasSize());
  std::printf("viewing %lld panels (budgets %lld MB decoded, %lld MB compressed): first pass median %.1f ms a panel, "
              "second pass median %.1f ms a panel (goal <= 30); plain read-and-composite (QImageReader and QPainter, "
              "no cache) median %.1f ms a panel, the second pass taking %.2fx its time; peak memory %.0f MB before, %.0f MB after "
              "the first pass, %.0f MB after the second (goal <= 600); pictures held %.0f MB decoded, %.0f MB "
              "compressed; load %.1f\n",
              qlonglong(panels.size()), TImageCache::instance()->getBudget() / (1024 * 1024),
              TImageCache::instance()->getCompressedBudget() / (1024 * 1024), BenchTiming::median(first),
              BenchTiming::median(second), BenchTiming::median(plain),
              BenchTiming::median(second) / BenchTiming::median(plain), peakBefore, peakFirst, peakSecond,
              usedBytes / 1e6, compressedBytes / 1e6, loadAverage());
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
  if (argc > 2 && QByteArray(argv[1]) == "--drawn") {
    TApp::instance();
    return drawnSave(QByteArray(argv[2]).toInt(), argc > 3 && QByteArray(argv[3]) == "flat");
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

  // The full save of drawn boards, each in a process of its own so that its peak memory is the save's alone.
  std::fflush(stdout);
  for (const char *kind : {"drawn", "flat"}) {
    for (const int drawnPanels : {100, 300}) {
      QProcess drawnBoard;
      drawnBoard.setProcessChannelMode(QProcess::ForwardedChannels);
      drawnBoard.start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--drawn"), QString::number(drawnPanels), QString::fromLatin1(kind)});
      drawnBoard.waitForFinished(-1);
    }
  }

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
    for (Layer *layer : RealBoard::layers(RealBoard::panels(&drawn)))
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
    const QList<Layer *> layers = RealBoard::layers(RealBoard::panels(board.get()));
    const double plain = PlainPngSave::save(layers, dir.path() + QStringLiteral("/plain"));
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
    const QList<Layer *> layers = RealBoard::layers(panels);
    TImageCache::instance()->setBudget(0);
    for (Layer *layer : layers) {
      layer->getImage();
      layer->imageState = ImageModified;
    }
    const double plain = PlainPngSave::save(layers, dir.path() + QStringLiteral("/plain40"));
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
