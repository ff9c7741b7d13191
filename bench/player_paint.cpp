// Paints one frame of the animatic player: a 1920 x 1080 camera shown in a 960 x 540 player, on a panel of six
// full-canvas layers (a background and five drawn layers, two of them moving) in the middle of a dissolve to the
// next panel. Each frame of the dissolve is painted by the real player widget (Previewer::paintEvent, rendered
// into a picture), overlay included. Beside it, in the same run, the reference: one QPainter composing the same
// pictures under the same transforms (camera, layer motion, the partner's camera and opacity) onto a 960 x 540
// picture, smooth. Prints the median and the 95th percentile of both and their ratio.
//
// "bench_player_paint one-core" pins the process to one CPU and the thread pool to one thread.

#include "animaticplayer.h"
#include "benchpictures.h"
#include "camera.h"
#include "layer.h"
#include "panel.h"
#include "panelhandle.h"
#include "placement.h"
#include "scene.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardbuilder.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "transition.h"
#include "tthreadpools.h"

#include <QApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include <sched.h>

namespace
{
const QSize camera(1920, 1080);
const QSize player(960, 540);
const int panelFrames = 48;
const int dissolveSide = 24;
const int rounds = 3;

struct Percentiles
{
  double median = 0;
  double p95 = 0;
};

Percentiles percentiles(std::vector<double> times)
{
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times[std::min(times.size() - 1, times.size() * 95 / 100)]};
}

double msSince(std::chrono::steady_clock::time_point start)
{
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Two panels joined by a dissolve; the first has six full-canvas layers, two of them moving.
void buildStoryBoard(StoryBoard *storyBoard)
{
  StoryBoardBuilder builder(*storyBoard);
  builder.canvas(camera);
  storyBoard->setCameraSize(camera);
  storyBoard->setFps(24);
  builder.addScene({panelFrames, panelFrames});
  builder.finish();
  for (int p = 0; p < 2; ++p) {
    Sketch *sketch = storyBoard->getPanel(p)->getSketch();
    sketch->getLayer(0)->setRaster(strokedPicture(camera, QRect(QPoint(0, 0), camera), 1 + 10 * p, true, 300));
    for (int i = 1; i < (p == 0 ? 6 : 2); ++i) {
      auto *layer = new Layer(strokedPicture(camera, QRect(QPoint(0, 0), camera), 2 + i + 10 * p, false, 300),
                              Placement(), false);
      if (p == 0 && i <= 2) {
        Placement end = layer->getPlacement(StartMatrix);
        end.posX += 120 * i;
        end.posY -= 50 * i;
        end.scaleX = end.scaleY = 1.0 - 0.1 * i;
        end.angle = 0.1 * i;
        end.updateMatrix();
        layer->setPlacement(end, EndMatrix);
      }
      sketch->addLayer(layer);
    }
  }
  auto *dissolve = new DissolveTransition(storyBoard->getPanel(0), storyBoard->getPanel(1));
  dissolve->setStartDuration(dissolveSide);
  dissolve->setEndDuration(dissolveSide);
  storyBoard->getPanel(0)->setEndTransition(dissolve);
  storyBoard->getPanel(1)->setStartTransition(dissolve);
}

// The same pictures under the same transforms with one painter, the partner panel's picture made once.
std::vector<double> referenceTimes(StoryBoard *storyBoard, const QTransform &fit)
{
  Halvern::Panel *panel = storyBoard->getPanel(0);
  Sketch *sketch = panel->getSketch();
  const Transition *dissolve = panel->getEndTransition();
  const QImage partner = sketch->renderPartnerFrame(dissolve, false, false);
  QList<QImage> pictures;
  for (int i = 0; i < sketch->getLayerCount(); ++i)
    pictures << sketch->getLayer(i)->getImage();
  QImage output(player, QImage::Format_ARGB32_Premultiplied);
  std::vector<double> times;
  for (int round = 0; round < rounds; ++round)
    for (int frame = panelFrames - dissolveSide; frame < panelFrames; ++frame) {
      const auto start = std::chrono::steady_clock::now();
      output.fill(Qt::black);
      QPainter painter(&output);
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      const QTransform cameraMatrix = sketch->getCameraMatrixAt(frame, camera) * fit;
      for (int i = 0; i < pictures.size(); ++i) {
        painter.setTransform(sketch->getLayer(i)->getMatrixAtFrame(frame, panelFrames) * cameraMatrix);
        painter.drawImage(0, 0, pictures[i]);
      }
      painter.setTransform(sketch->getPartnerCameraMatrix(camera, dissolve) * fit);
      painter.setOpacity(sketch->getPartnerOpacity(frame, dissolve));
      painter.drawImage(0, 0, partner);
      painter.end();
      times.push_back(msSince(start));
    }
  return times;
}
} // namespace

int main(int argc, char **argv)
{
  const bool oneCore = argc > 1 && std::strcmp(argv[1], "one-core") == 0;
  if (oneCore) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(0, &set);
    sched_setaffinity(0, sizeof(set), &set);
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (oneCore) {
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    TThreadPools::setMaxThreadCount(1);
  }
  TApp *application = TApp::instance();
  application->getPreferences().canvasSize = camera;
  application->getPreferences().cameraSize = camera;
  auto *storyBoard = new StoryBoard;
  application->getStoryBoardHandle()->setStoryBoard(storyBoard);
  buildStoryBoard(storyBoard);

  Previewer previewer;
  previewer.resize(player);
  previewer.init();
  QImage view(player, QImage::Format_ARGB32_Premultiplied);
  std::vector<double> times;
  for (int round = 0; round < rounds; ++round)
    for (int frame = panelFrames - dissolveSide; frame < panelFrames; ++frame) {
      previewer.setCurrentFrame(frame);
      const auto start = std::chrono::steady_clock::now();
      previewer.render(&view);
      times.push_back(msSince(start));
    }
  const Percentiles playerFigures = percentiles(times);
  const Percentiles reference = percentiles(referenceTimes(storyBoard, previewer.getFitMatrix()));

  std::printf("player_paint: camera 1920x1080 in a 960x540 player, 6 full-canvas layers (2 moving) in a dissolve;\n"
              "  %zu frames, %s (%d cores on the machine, band pool %d)\n",
              times.size(), oneCore ? "one core" : "every core", QThread::idealThreadCount(),
              TThreadPools::bands()->maxThreadCount());
  std::printf("  player frame paint          median %7.2f ms   p95 %7.2f ms   (goal <= 12 and <= 25 on one core)\n",
              playerFigures.median, playerFigures.p95);
  std::printf("  one QPainter composite      median %7.2f ms   p95 %7.2f ms   (reference)\n", reference.median,
              reference.p95);
  std::printf("  ratio player / reference    median %7.2f                       (aim <= 2)\n",
              playerFigures.median / reference.median);
  std::printf("  partner pictures rendered   %d (one per transition)\n", previewer.getPartnerRenderCount());
  application->getStoryBoardHandle()->setStoryBoard(nullptr);
  return 0;
}
