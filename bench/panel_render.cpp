// Renders one output frame of a 1920 x 1080 panel, a background and four drawn layers, the way the animatic
// player does (the frame painted under the camera matrix), for a panel whose four layers and camera move and
// for a still one, and measures beside it the plain composite of the same five pictures with one QPainter and
// no transforms. Prints the medians and the ratios.

#include "camera.h"
#include "layer.h"
#include "modelcontext.h"
#include "panel.h"
#include "placement.h"
#include "scene.h"
#include "sketch.h"
#include "storyboard.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{
const QSize canvas(1920, 1080);
const int panelFrames = 24;
const int middleFrame = 12;
const int runs = 41;

class BenchContext : public ModelContext
{
public:
  QSize getCanvasSize() const override { return canvas; }
  QSize getCameraSize() const override { return canvas; }
  StoryBoard *getCurrentStoryBoard() const override { return storyBoard; }
  StoryBoard *storyBoard = nullptr;
};

// Strokes of translucent colour inside an area of the canvas, like a drawn layer.
QImage drawing(const QRect &area, quint32 seed, bool opaqueBackground)
{
  QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
  image.fill(opaqueBackground ? QColor(250, 245, 235) : QColor(Qt::transparent));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QRandomGenerator random(seed);
  for (int i = 0; i < 400; ++i) {
    const QColor color(random.bounded(256), random.bounded(256), random.bounded(256), 80 + random.bounded(176));
    painter.setPen(QPen(color, 2 + random.bounded(14)));
    const QPoint a(area.left() + random.bounded(area.width()), area.top() + random.bounded(area.height()));
    const QPoint b(area.left() + random.bounded(area.width()), area.top() + random.bounded(area.height()));
    painter.drawLine(a, b);
  }
  return image;
}

double medianMs(const std::function<void()> &work)
{
  work();
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
  return times[runs / 2];
}

struct Panel
{
  explicit Panel(bool moving)
  {
    context.storyBoard = &storyBoard;
    ModelContext::setInstance(&context);
    storyBoard.setCanvasSize(canvas);
    storyBoard.setCameraSize(canvas);
    auto *scene = new Halvern::Scene(true);
    storyBoard.addScene(scene);
    panel = new Halvern::Panel(scene, true);
    panel->setDuration(panelFrames);
    storyBoard.rebuildPanelIndex();
    sketch = panel->getSketch();

    sketch->getLayer(0)->setRaster(drawing(QRect(QPoint(0, 0), canvas), 1, true));
    const QList<QRect> areas = {QRect(100, 80, 1200, 700), QRect(900, 150, 900, 900), QRect(400, 600, 600, 400),
                               QRect(1300, 50, 500, 600)};
    for (int i = 0; i < areas.size(); ++i) {
      auto *layer = new Layer(drawing(areas.at(i), 10 + i, false), Placement(), false);
      layer->cropToBBox();
      if (moving) {
        Placement end = layer->getPlacement(StartMatrix);
        end.posX += 150 - 60 * i;
        end.posY += 40 * i - 30;
        end.scaleX = end.scaleY = 1.1 - 0.1 * i;
        end.angle = 0.15 * (i - 1);
        end.updateMatrix();
        layer->setPlacement(end, EndMatrix);
      }
      sketch->addLayer(layer);
      pictures.append(qMakePair(layer->getBBoxTopLeft(), layer->getImage()));
    }
    if (moving) {
      Camera *camera = sketch->getCamera();
      camera->setEndPos(QPointF(1100, 600));
      camera->setEndScale(0.7);
      camera->setEndAngle(12);
    }
  }
  ~Panel() { ModelContext::setInstance(nullptr); }

  BenchContext context;
  StoryBoard storyBoard;
  Halvern::Panel *panel;
  Sketch *sketch;
  QList<QPair<QPoint, QImage>> pictures;
};

double plainCompositeMs(Panel &panel, QImage &output)
{
  const QImage background = panel.sketch->getLayer(0)->getImage();
  return medianMs([&] {
    QPainter painter(&output);
    painter.drawImage(0, 0, background);
    for (const auto &picture : std::as_const(panel.pictures))
      painter.drawImage(picture.first, picture.second);
  });
}

// The player's road: the frame painted under the camera matrix.
double playerFrameMs(Panel &panel, QImage &output)
{
  return medianMs([&] {
    QPainter painter(&output);
    painter.setWorldTransform(panel.sketch->getCameraMatrixAt(middleFrame, output.size()));
    panel.sketch->paintFrame(painter, middleFrame, false, nullptr);
  });
}

}

int main(int argc, char **argv)
{
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // One core: Qt's own image helpers would otherwise spread large conversions over the thread pool.
  QThreadPool::globalInstance()->setMaxThreadCount(1);

  QImage output(canvas, QImage::Format_ARGB32_Premultiplied);
  output.fill(Qt::black);

  // A smaller player view, where the camera reduces the drawing and each layer goes straight onto the output.
  QImage view(1280, 720, QImage::Format_ARGB32_Premultiplied);
  view.fill(Qt::black);

  double movingPlain, movingFrame, movingView;
  {
    Panel moving(true);
    movingPlain = plainCompositeMs(moving, output);
    movingFrame = playerFrameMs(moving, output);
    movingView = playerFrameMs(moving, view);
  }
  double stillPlain, stillFrame;
  {
    Panel still(false);
    stillPlain = plainCompositeMs(still, output);
    stillFrame = playerFrameMs(still, output);
  }

  std::printf("panel_render: 1920x1080, background and 4 layers, median of %d runs, one thread\n", runs);
  std::printf("  moving panel (layer motion + camera move), frame %d of %d:\n", middleFrame, panelFrames);
  std::printf("    plain composite (reference)      %8.2f ms\n", movingPlain);
  std::printf("    rendered frame through camera    %8.2f ms  ratio %.2f  (goal <= 15 ms)\n", movingFrame,
              movingFrame / movingPlain);
  std::printf("    the same into a 1280x720 view    %8.2f ms  ratio %.2f\n", movingView, movingView / movingPlain);
  std::printf("  still panel (no motion, no camera move):\n");
  std::printf("    plain composite (reference)      %8.2f ms\n", stillPlain);
  std::printf("    rendered frame through camera    %8.2f ms  ratio %.2f  (goal <= 1.5)\n", stillFrame,
              stillFrame / stillPlain);
  return 0;
}
