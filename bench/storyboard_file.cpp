// Storyboard file figures: 300 panels (or the count given as the first argument) of 3 layers (an untouched
// background and two layers with sparse strokes) on a 1920x1080 canvas. Prints the time to open (XML only,
// pixels stay lazy), a full save, an incremental save after changing one layer, the first view of every panel,
// and the peak memory after viewing every panel once under the image cache's default budget. The reference,
// measured in the same run, is the same storyboard whose backgrounds are pictures of their own (white pixels, as
// every background was held and written before untouched backgrounds were shared), saved at zlib's default
// level as pictures were before: its full save and first views are what the figures compare with. The full
// save's parallel encoding is also measured against a sequential save, whose files must be identical, and the
// size of our writer's files against those at zlib's default level.
// The full save of this board and of a flat one (papers of one colour, two layers of broad strokes covering about
// a third of the canvas), each in a process of its own: its time and its files' bytes against the plain loop over
// the same pictures (QtConcurrent and QImageWriter at Qt's default), and the save's peak memory.

#include "benchtiming.h"
#include "layer.h"
#include "panel.h"
#include "plainpngsave.h"
#include "realboard.h"
#include "scene.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardbuilder.h"
#include "storyboardxmlreader.h"
#include "storyboardxmlwriter.h"
#include "tapp.h"
#include "testmodelcontext.h"
#include "timagecache.h"
#include "tthreadpools.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <cstdio>
#include <memory>

namespace
{
int panelCount = 300;
const QSize canvas(1920, 1080);

void drawStrokes(Layer *layer, int seed)
{
  QImage image = layer->getImage().copy();
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor::fromHsv(seed * 37 % 360, 220, 180), 4));
  const int x = 100 + seed * 53 % 1500, y = 100 + seed * 31 % 800;
  painter.drawLine(x, y, x + 180, y + 60);
  painter.drawEllipse(QPoint(x + 90, y + 40), 50, 30);
  painter.end();
  layer->setRaster(image);
  layer->imageState = ImageModified;
}

enum class Board
{
  Sparse,               // untouched backgrounds, sparse strokes
  SparseOwnBackgrounds, // the same, each background a white picture of its own
  Flat                  // papers of one colour, broad strokes
};

std::unique_ptr<StoryBoard> build(TestModelContext &context, Board kind)
{
  auto sb = std::make_unique<StoryBoard>();
  StoryBoardBuilder builder(*sb, &context);
  builder.canvas(canvas);
  Halvern::Scene *scene = builder.addSceneOfPanels(panelCount);
  // The flat board's pictures are taken in turn from a few that the layers share, so that drawing them is quick.
  QList<QImage> papers, drawings;
  for (int i = 0; kind == Board::Flat && i < 5; ++i)
    papers << RealBoard::flatPaper(canvas, quint32(i + 1));
  for (int i = 0; kind == Board::Flat && i < 25; ++i)
    drawings << RealBoard::drawing(canvas, quint32(i + 1), true);
  for (int p = 0; p < panelCount; ++p) {
    Sketch *sketch = scene->getPanel(p)->getSketch();
    if (kind == Board::SparseOwnBackgrounds)
      sketch->getLayer(0)->setRaster(Layer::blankBackground(canvas).copy());
    if (kind == Board::Flat) {
      sketch->getLayer(0)->setRaster(papers[p % papers.size()]);
      sketch->getLayer(0)->imageState = ImageModified;
    }
    for (int j = 0; j < 2; ++j) {
      auto *layer = new Layer(false);
      sketch->addLayer(layer);
      if (kind == Board::Flat) {
        layer->setRaster(drawings[(2 * p + j) % drawings.size()]);
        layer->imageState = ImageModified;
      } else {
        drawStrokes(layer, p * 3 + j);
      }
      // Stored layers are cropped to what is drawn; doing it now keeps the build's memory small.
      layer->cropToBBox();
    }
  }
  builder.finish();
  return sb;
}

double save(StoryBoard *sb, const QString &file, bool ownFile, bool parallel, int *written,
            int quality = StoryboardXmlWriter::fastPictureQuality)
{
  QElapsedTimer timer;
  timer.start();
  StoryboardXmlWriter writer(sb, QFileInfo(file));
  writer.setParallelEncoding(parallel);
  writer.setPictureQuality(quality);
  if (!writer.saveToFile(ownFile)) {
    std::fprintf(stderr, "save failed: %s\n", qPrintable(writer.errorString()));
    std::exit(1);
  }
  *written = writer.getWrittenImageCount();
  return timer.nsecsElapsed() / 1e9;
}

std::unique_ptr<StoryBoard> open(TestModelContext &context, const QString &file, double *seconds)
{
  auto sb = std::make_unique<StoryBoard>();
  context.currentStoryBoard = sb.get();
  QFile in(file);
  in.open(QIODevice::ReadOnly | QIODevice::Text);
  QElapsedTimer timer;
  timer.start();
  StoryboardXmlReader reader(sb.get(), QFileInfo(file));
  if (!reader.readStoryboard(&in)) {
    std::fprintf(stderr, "open failed: %s\n", qPrintable(reader.errorString()));
    std::exit(1);
  }
  *seconds = timer.nsecsElapsed() / 1e9;
  return sb;
}

// The first view of every panel, as the canvas shows it: the pictures read and composed. Milliseconds a panel.
double viewEveryPanel(StoryBoard *sb)
{
  QElapsedTimer timer;
  timer.start();
  for (Halvern::Panel *panel : sb->getScene(0)->getPanels())
    panel->getSketch()->render(false, false, Qt::white, 1.0, true);
  return timer.nsecsElapsed() / 1e6 / panelCount;
}

// The full save of a board against the plain loop over its pictures, with the save's peak memory; run in a process
// of its own.
int againstPlain(Board kind)
{
  TestModelContext context;
  context.canvasSize = canvas;
  QTemporaryDir dir;
  std::unique_ptr<StoryBoard> sb = build(context, kind);
  const double plain = PlainPngSave::save(RealBoard::layers(sb->getScene(0)->getPanels()),
                                          dir.path() + QStringLiteral("/plain"));
  BenchTiming::resetPeakMemory();
  int written = 0;
  const double ours = save(sb.get(), dir.path() + QStringLiteral("/board.qsb"), true, true, &written);
  const double peak = BenchTiming::peakMemoryMb();
  const qint64 ourBytes = PlainPngSave::folderBytes(dir.path() + QStringLiteral("/board"));
  const qint64 plainBytes = PlainPngSave::folderBytes(dir.path() + QStringLiteral("/plain"));
  std::printf("full save of the %s board (%d panels, %d cores): %.3f s, %d pictures, %.1f MB; QtConcurrent + "
              "QImageWriter (Qt's default): %.3f s, %.1f MB; %.2fx faster (goal >= 3 on 8 cores, >= 2 on 2), %+.1f %% "
              "bytes (goal within 10 %%); peak memory during the save %.0f MB (goal < 600); load %s\n",
              kind == Board::Flat ? "flat" : "sparse", panelCount, QThread::idealThreadCount(), ours, written,
              ourBytes / 1e6, plain, plainBytes / 1e6, plain / ours, 100.0 * (double(ourBytes) / plainBytes - 1.0),
              peak, qPrintable(BenchTiming::loadAverage()));
  context.currentStoryBoard = nullptr;
  return 0;
}

bool sameFolders(const QString &a, const QString &b, const QString &baseA, const QString &baseB)
{
  const QStringList names = QDir(a).entryList(QDir::Files, QDir::Name);
  if (names.size() != QDir(b).entryList(QDir::Files).size())
    return false;
  for (const QString &name : names) {
    QFile fa(a + QLatin1Char('/') + name);
    QFile fb(b + QLatin1Char('/') + QString(name).replace(baseA, baseB));
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.readAll() != fb.readAll())
      return false;
  }
  return true;
}

}

int main(int argc, char **argv)
{
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc > 1 && QByteArray(argv[1]).toInt() > 0)
    panelCount = QByteArray(argv[1]).toInt();
  // The application object first: the stand-in installed after it gives its context back when the run ends.
  TApp::instance();
  if (argc > 2 && QByteArray(argv[2]) == "--against-plain")
    return againstPlain(argc > 3 && QByteArray(argv[3]) == "flat" ? Board::Flat : Board::Sparse);
  TestModelContext context;
  context.canvasSize = canvas;
  QTemporaryDir dir;
  const QString file = dir.path() + QStringLiteral("/bench.qsb");
  std::printf("storyboard_file: %d panels of 3 layers, 1920x1080, %d cores, image cache budget %lld MB\n", panelCount,
              QThread::idealThreadCount(), TImageCache::instance()->getBudget() / (1024 * 1024));

  // The full saves against the plain loop, each in a process of its own so that its peak memory is the save's.
  std::fflush(stdout);
  for (const char *kind : {"sparse", "flat"}) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::number(panelCount), QStringLiteral("--against-plain"), QString::fromLatin1(kind)});
    child.waitForFinished(-1);
  }

  std::unique_ptr<StoryBoard> sb = build(context, Board::Sparse);
  int written = 0;
  const double firstSave = save(sb.get(), file, true, true, &written);
  std::printf("full save (own file, every picture new): %.3f s, %d pictures written, side folder %.1f MB\n", firstSave,
              written, PlainPngSave::folderBytes(dir.path() + QStringLiteral("/bench")) / 1e6);

  context.currentStoryBoard = nullptr;
  sb.reset();
  double openTime = 0;
  std::unique_ptr<StoryBoard> reopened = open(context, file, &openTime);
  std::printf("open (XML only, pixels lazy): %.3f s (goal < 0.5 s)\n", openTime);
  const double firstView = viewEveryPanel(reopened.get());
  std::printf("first view of every panel: %.2f ms a panel; peak memory after viewing every panel once %.0f MB "
              "(goal < 600 MB), pictures held %.0f MB\n",
              firstView, BenchTiming::peakMemoryMb(), TImageCache::instance()->getUsedBytes() / 1e6);

  drawStrokes(reopened->getScene(0)->getPanel(panelCount / 2)->getSketch()->getLayer(1), 9999);
  const double incremental = save(reopened.get(), file, true, true, &written);
  std::printf("incremental save after changing one layer: %.3f s, %d pictures written (goal 1)\n", incremental,
              written);

  // Both full saves then find every picture in the cache, so that they compare the encoding alone.
  TImageCache::instance()->setBudget(0);
  for (Halvern::Panel *panel : reopened->getScene(0)->getPanels())
    for (int j = 0; j < panel->getSketch()->getLayerCount(); ++j)
      panel->getSketch()->getLayer(j)->getImage();
  const double sequential = save(reopened.get(), dir.path() + QStringLiteral("/seq.qsb"), false, false, &written);
  std::printf("full save, sequential encoding: %.3f s, %d pictures written\n", sequential, written);
  const double parallel = save(reopened.get(), dir.path() + QStringLiteral("/par.qsb"), false, true, &written);
  std::printf("full save, encoding on %d threads: %.3f s, %d pictures written, speed-up %.2f\n",
              TThreadPools::encoding()->maxThreadCount(), parallel, written, sequential / parallel);
  const bool identical = sameFolders(dir.path() + QStringLiteral("/seq"), dir.path() + QStringLiteral("/par"),
                                     QStringLiteral("seq_"), QStringLiteral("par_"));
  std::printf("parallel pictures identical to sequential: %s\n", identical ? "yes" : "NO");
  const double defaultLevel = save(reopened.get(), dir.path() + QStringLiteral("/def.qsb"), false, true, &written, -1);
  std::printf("full save at zlib's default level: %.3f s, side folder %.1f MB; our writer's %.2fx faster, "
              "side folder %.1f MB (%+.1f %%)\n",
              defaultLevel, PlainPngSave::folderBytes(dir.path() + QStringLiteral("/def")) / 1e6, defaultLevel / parallel,
              PlainPngSave::folderBytes(dir.path() + QStringLiteral("/par")) / 1e6,
              100.0 * (double(PlainPngSave::folderBytes(dir.path() + QStringLiteral("/par"))) /
                           PlainPngSave::folderBytes(dir.path() + QStringLiteral("/def")) -
                       1.0));
  context.currentStoryBoard = nullptr;
  reopened.reset();
  TImageCache::instance()->setBudget(TImageCache::defaultBudget());

  // The reference: every background a picture of its own.
  const QString referenceFile = dir.path() + QStringLiteral("/reference.qsb");
  std::unique_ptr<StoryBoard> reference = build(context, Board::SparseOwnBackgrounds);
  const double referenceSave = save(reference.get(), referenceFile, true, true, &written, -1);
  std::printf("reference full save, backgrounds as pictures of their own: %.3f s, %d pictures written, side "
              "folder %.1f MB\n",
              referenceSave, written, PlainPngSave::folderBytes(dir.path() + QStringLiteral("/reference")) / 1e6);
  context.currentStoryBoard = nullptr;
  reference.reset();
  std::unique_ptr<StoryBoard> referenceOpened = open(context, referenceFile, &openTime);
  const double referenceView = viewEveryPanel(referenceOpened.get());
  std::printf("reference first view of every panel: %.2f ms a panel\n", referenceView);
  std::printf("full save %.2fx faster than the reference (goal >= 3); first view %.2fx faster (goal >= 2)\n",
              referenceSave / firstSave, referenceView / firstView);
  context.currentStoryBoard = nullptr;
  referenceOpened.reset();
  return identical ? 0 : 1;
}
