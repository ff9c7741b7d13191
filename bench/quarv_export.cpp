// The Quarv project export, as the dialog's Export runs it for each scene (exportQuarvScene, then the scene saved),
// on a storyboard of 100 panels in 10 scenes, each a 1920x1080 background and two layers drawn over the whole
// canvas, one of them moving, under a moving camera: the time to write the project (600 PNG levels, 10 scenes),
// against writing the same 300 distinct pictures as PNG files one after another, the work no export can do
// without. Prints the figures with the cores and the load average.

#include "benchapplication.h"
#include "benchpictures.h"
#include "benchtiming.h"
#include "camera.h"
#include "layer.h"
#include "placement.h"
#include "quarvexport.h"
#include "scene.h"
#include "sketch.h"
#include "storyboardbuilder.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "tpngwriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace
{
const QSize kCanvas(1920, 1080);

StoryBoard *makeBoard()
{
  auto *board = new StoryBoard;
  board->setFps(24);
  board->setCanvasSize(kCanvas);
  board->setCameraSize(QSize(1280, 720));
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(board);
  StoryBoardBuilder builder(*board);
  for (int s = 0; s < 10; ++s)
    builder.addScene(QList<int>(10, 24));
  builder.finish();
  QList<QImage> drawings;
  for (int d = 0; d < 90; ++d)
    drawings << strokedPicture(kCanvas, QRect(QPoint(0, 0), kCanvas), 1 + d, d % 3 == 0, d % 3 == 0 ? 300 : 200);
  for (int i = 0; i < board->getPanelCount(); ++i) {
    Sketch *sketch = board->getPanel(i)->getSketch();
    sketch->getLayer(0)->setRaster(drawings.at(3 * (i % 30)));
    for (int l = 0; l < 2; ++l) {
      auto *layer = new Layer(drawings.at(3 * (i % 30) + 1 + l), Placement(), false);
      if (l == 1) {
        Placement end = layer->getPlacement(StartMatrix);
        end.posX += 120;
        end.angle = 0.1;
        end.updateMatrix();
        layer->setPlacement(end, EndMatrix);
      }
      sketch->addLayer(layer);
    }
    Camera *camera = sketch->getCamera();
    camera->setStartPos(QPointF(960, 540));
    camera->setEndPos(QPointF(1000, 570));
    camera->setEndScale(0.8);
  }
  return board;
}

double exportMs(const QString &folder)
{
  StoryBoard *board = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  QuarvProject project;
  project.setDefaultFolders();
  const QString projectFolder = QDir(folder).filePath(QStringLiteral("Pilot"));
  QDir().mkpath(QDir(projectFolder).filePath(QStringLiteral("scenes")));
  QStringList problems;
  QElapsedTimer clock;
  clock.start();
  project.save(QDir(projectFolder).filePath(QStringLiteral("Pilot_prj.xml")), nullptr);
  for (int s = 0; s < board->getSceneCount(); ++s) {
    QuarvScene scene;
    scene.setProject(&project, projectFolder);
    exportQuarvScene(&scene, board->getScene(s),
                     QDir(projectFolder).filePath(QStringLiteral("scenes/Scene_%1.qrv").arg(quarvNumber(s + 1))),
                     &problems);
  }
  const double ms = double(clock.nsecsElapsed()) / 1e6;
  if (!problems.isEmpty())
    std::printf("export problems: %s\n", qPrintable(problems.join(QLatin1Char('\n'))));
  return ms;
}

// The 300 drawings of the panels (each shared by ten panels) encoded and written as PNG files in turn.
double picturesMs(const QString &folder)
{
  StoryBoard *board = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < 100; ++i) {
    Sketch *sketch = board->getPanel(i)->getSketch();
    for (int l = 0; l < sketch->getLayerCount(); ++l) {
      QFile file(QDir(folder).filePath(QStringLiteral("%1_%2.png").arg(i).arg(l)));
      if (file.open(QIODevice::WriteOnly))
        file.write(TPngWriter::encode(sketch->getLayer(l)->getImage()));
    }
  }
  return double(clock.nsecsElapsed()) / 1e6;
}
} // namespace

int main(int argc, char **argv)
{
  BenchApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("load average before: %s\n", qPrintable(BenchTiming::loadAverage()));
  QTemporaryDir dir;
  makeBoard();
  const double ours = exportMs(dir.filePath(QStringLiteral("project")));
  QDir().mkpath(dir.filePath(QStringLiteral("pictures")));
  const double reference = picturesMs(dir.filePath(QStringLiteral("pictures")));
  std::printf("Quarv project of 100 panels of 3 layers (1920x1080), 10 scenes: export %.0f ms, the 300 pictures "
              "written as PNG in turn %.0f ms, ratio %.2f\n",
              ours, reference, ours / reference);
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
  std::printf("load average after: %s\n", qPrintable(BenchTiming::loadAverage()));
  return 0;
}
