// A separate process that makes or saves a storyboard: for the test that kills a save while it runs, and for tests of
// what a new start of the program does with files an earlier one left.
//   savehelper build FILE         makes the storyboard and saves it
//   savehelper edit FILE [STEP]   opens it, edits every panel and saves over it; with STEP it prints "paused"
//                                 and waits to be killed before that step of the save; it prints "steps N"
//   savehelper touch FILE         opens any storyboard, draws on its last panel only and saves over it, as a
//                                 new start of the program would
//   savehelper place FILE X Y W H opens any storyboard, makes the first panel's upper layer a magenta rectangle
//                                 there and nothing else, and saves over it, as another window would
//   savehelper draw FILE P [AS]   opens any storyboard, draws on the upper layer of panel P (from 0) and saves
//                                 over it, or under the name AS; it prints what the user would be told
#include "sidefolderjournal.h"
#include "storyboardfixture.h"

#include <QApplication>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv)
{
  QApplication app(argc, argv);
  if (argc < 3)
    return 2;
  const QString mode = QString::fromLocal8Bit(argv[1]);
  const QString file = QString::fromLocal8Bit(argv[2]);
  const int pauseAt = argc > 3 ? atoi(argv[3]) : 0;
  testContext();
  if (mode == QLatin1String("build")) {
    std::unique_ptr<StoryBoard> sb = makeCurrentStoryBoard();
    StoryBoardBuilder builder(*sb);
    builder.canvas(QSize(320, 240));
    Halvern::Scene *scene = builder.addSceneOfPanels(12);
    for (int p = 0; p < 12; ++p) {
      Sketch *sketch = scene->getPanel(p)->getSketch();
      drawOnLayer(sketch->getLayer(0), p);
      for (int j = 0; j < 3; ++j)
        addDrawnLayer(sketch, 100 * p + j);
    }
    builder.finish();
    return saveStoryBoard(sb.get(), file, true) ? 0 : 1;
  }
  std::unique_ptr<StoryBoard> sb = openStoryBoard(file);
  if (!sb)
    return 1;
  if (mode == QLatin1String("place")) {
    Halvern::Panel *first = sb->getPanel(0);
    Layer *layer = first && argc > 6 ? first->getSketch()->getLayer(1) : nullptr;
    if (!layer)
      return 1;
    layer->expandToCanvas();
    QImage image = layer->getImage().copy();
    image.fill(Qt::transparent);
    QPainter(&image).fillRect(QRect(atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), atoi(argv[6])), QColor(255, 0, 255));
    layer->setRaster(image);
    layer->imageState = ImageModified;
    return saveStoryBoard(sb.get(), file, true) ? 0 : 1;
  }
  if (mode == QLatin1String("draw")) {
    Halvern::Panel *panel = argc > 3 ? sb->getPanel(atoi(argv[3])) : nullptr;
    if (!panel || panel->getSketch()->getLayerCount() < 2)
      return 1;
    drawOnLayer(panel->getSketch()->getLayer(1), 61);
    const QString as = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();
    QStringList told;
    const bool saved = saveStoryBoard(sb.get(), as.isEmpty() ? file : as, as.isEmpty(), nullptr, nullptr, &told);
    std::printf("%s\n", qPrintable(told.join(QLatin1Char('\n'))));
    std::fflush(stdout);
    return saved ? 0 : 1;
  }
  if (mode == QLatin1String("touch")) {
    Halvern::Panel *last = sb->getPanel(sb->getPanelCount() - 1);
    if (!last)
      return 1;
    drawOnLayer(last->getSketch()->getLayer(0), 700);
    return saveStoryBoard(sb.get(), file, true) ? 0 : 1;
  }
  // A new first panel renames every picture; every other panel gets a drawing, every third a layer move.
  Halvern::Scene *scene = sb->getScene(0);
  auto *inserted = new Halvern::Panel(nullptr, true);
  scene->insertPanel(inserted, 0);
  drawOnLayer(inserted->getSketch()->getLayer(0), 999);
  for (int p = 1; p < scene->getPanelCount(); ++p) {
    Sketch *sketch = scene->getPanel(p)->getSketch();
    if (p % 2)
      drawOnLayer(sketch->getLayer(p % 4), 500 + p);
    if (p % 3 == 0) {
      Layer *moved = sketch->getLayer(1);
      moved->addRef();
      sketch->removeLayerAt(1);
      sketch->insertLayer(3, moved);
      moved->release();
      sketch->setLayersImageState(ImageModified);
    }
  }
  sb->renumberScenes();
  sb->rebuildPanelIndex();
  int steps = 0;
  SideFolderJournal::setStepHook([&](int step) {
    steps = step;
    if (step == pauseAt) {
      std::puts("paused");
      std::fflush(stdout);
      for (;;)
        QThread::sleep(1);
    }
    return true;
  });
  const bool saved = saveStoryBoard(sb.get(), file, true);
  std::printf("steps %d\n", steps);
  std::fflush(stdout);
  return saved ? 0 : 1;
}
