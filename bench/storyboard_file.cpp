// Storyboard file figures: 300 panels of 3 layers on a 1920x1080 canvas with sparse strokes. Prints the time to
// open (XML only, pixels stay lazy), a full save, an incremental save after changing one layer, and pictures
// written per save; the full save's parallel encoding is measured against a sequential save as its reference,
// and their files must be identical.

#include "layer.h"
#include "modelcontext.h"
#include "panel.h"
#include "scene.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardxmlreader.h"
#include "storyboardxmlwriter.h"
#include "tapp.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cstdio>
#include <memory>

namespace
{
constexpr int panelCount = 300;
const QSize canvas(1920, 1080);

class BenchContext : public ModelContext
{
public:
  StoryBoard *getCurrentStoryBoard() const override { return current; }
  QSize getCanvasSize() const override { return canvas; }
  StoryBoard *current = nullptr;
};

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

std::unique_ptr<StoryBoard> build(BenchContext &context)
{
  auto sb = std::make_unique<StoryBoard>();
  context.current = sb.get();
  sb->setCanvasSize(canvas);
  auto *scene = new Halvern::Scene(true);
  sb->addScene(scene);
  for (int p = 0; p < panelCount; ++p) {
    auto *panel = new Halvern::Panel(scene, true);
    Sketch *sketch = panel->getSketch();
    for (int j = 0; j < 2; ++j) {
      auto *layer = new Layer(false);
      sketch->addLayer(layer);
      drawStrokes(layer, p * 3 + j);
      // Stored layers are cropped to what is drawn; doing it now keeps the build's memory small.
      layer->cropToBBox();
    }
  }
  sb->renumberScenes();
  sb->rebuildPanelIndex();
  return sb;
}

double save(StoryBoard *sb, const QString &file, bool ownFile, bool parallel, int *written)
{
  QElapsedTimer timer;
  timer.start();
  StoryboardXmlWriter writer(sb, QFileInfo(file));
  writer.setParallelEncoding(parallel);
  if (!writer.saveToFile(ownFile)) {
    std::fprintf(stderr, "save failed: %s\n", qPrintable(writer.errorString()));
    std::exit(1);
  }
  *written = writer.getWrittenImageCount();
  return timer.nsecsElapsed() / 1e9;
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
  TApp::instance();
  BenchContext context;
  ModelContext::setInstance(&context);
  QTemporaryDir dir;
  const QString file = dir.path() + QStringLiteral("/bench.qsb");

  std::unique_ptr<StoryBoard> sb = build(context);
  int written = 0;
  const double firstSave = save(sb.get(), file, true, true, &written);
  std::printf("first save (own file, every picture new): %.3f s, %d pictures written\n", firstSave, written);

  context.current = nullptr;
  sb.reset();
  auto reopened = std::make_unique<StoryBoard>();
  context.current = reopened.get();
  QFile in(file);
  in.open(QIODevice::ReadOnly | QIODevice::Text);
  QElapsedTimer timer;
  timer.start();
  StoryboardXmlReader reader(reopened.get(), QFileInfo(file));
  const bool ok = reader.readStoryboard(&in);
  const double openTime = timer.nsecsElapsed() / 1e9;
  in.close();
  std::printf("open (XML only, pixels lazy): %.3f s (goal < 0.5 s)%s\n", openTime, ok ? "" : " FAILED");

  drawStrokes(reopened->getScene(0)->getPanel(150)->getSketch()->getLayer(1), 9999);
  const double incremental = save(reopened.get(), file, true, true, &written);
  std::printf("incremental save after changing one layer: %.3f s, %d pictures written (goal 1)\n", incremental,
              written);

  // Both full saves then find every picture in the cache, so that they compare the encoding alone.
  timer.restart();
  for (Halvern::Panel *panel : reopened->getScene(0)->getPanels())
    for (int j = 0; j < panel->getSketch()->getLayerCount(); ++j)
      panel->getSketch()->getLayer(j)->getImage();
  std::printf("decoding every picture of the reopened storyboard: %.3f s\n", timer.nsecsElapsed() / 1e9);

  const double sequential = save(reopened.get(), dir.path() + QStringLiteral("/seq.qsb"), false, false, &written);
  std::printf("full save, sequential encoding (reference): %.3f s, %d pictures written\n", sequential, written);
  const double parallel = save(reopened.get(), dir.path() + QStringLiteral("/par.qsb"), false, true, &written);
  std::printf("full save, encoding on %d cores: %.3f s, %d pictures written, speed-up %.2f\n",
              QThreadPool::globalInstance()->maxThreadCount(), parallel, written, sequential / parallel);
  const bool identical = sameFolders(dir.path() + QStringLiteral("/seq"), dir.path() + QStringLiteral("/par"),
                                     QStringLiteral("seq_"), QStringLiteral("par_"));
  std::printf("parallel pictures identical to sequential: %s\n", identical ? "yes" : "NO");
  context.current = nullptr;
  reopened.reset();
  ModelContext::setInstance(TApp::instance());
  return identical && ok ? 0 : 1;
}
