// Renders one output frame of a 1920 x 1080 panel, a background and four drawn layers, the way the animatic
// player does (the frame painted under the camera matrix), for a panel whose four layers and camera move and
// for a still one. Beside it are measured the plain composite of the same five pictures with one QPainter and
// no transforms, and the like-for-like reference: each picture drawn once under its final transform (layer
// matrix and camera), smooth, onto the output. The frame is rendered on one painter (paintFrame), and in bands
// on every core at full quality and in the scrubbing mode (renderFrameInto); the full-quality pixels are
// checked against paintFrame's. Prints the medians and the ratios, and for the banded frames also the CPU time of
// all the process's threads, which says what the frame costs when other programs keep the cores busy.

#include "camera.h"
#include "benchpictures.h"
#include "benchtiming.h"
#include "layer.h"
#include "panel.h"
#include "placement.h"
#include "scene.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardbuilder.h"
#include "testmodelcontext.h"
#include "tthreadpools.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{
const QSize canvas(1920, 1080);
const int panelFrames = 24;
const int middleFrame = 12;
const int runs = 41;

// The medians of the wall time and of the process's CPU time (every thread's) of a piece of work.
struct Timing
{
  double wall, cpu;
};

double processCpuMs()
{
  timespec now;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

Timing medianTimes(const std::function<void()> &work)
{
  work();
  std::vector<double> walls, cpus;
  for (int i = 0; i < runs; ++i) {
    const double cpuStart = processCpuMs();
    const auto start = std::chrono::steady_clock::now();
    work();
    walls.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    cpus.push_back(processCpuMs() - cpuStart);
  }
  return {BenchTiming::median(std::move(walls)), BenchTiming::median(std::move(cpus))};
}

double medianMs(const std::function<void()> &work)
{
  return medianTimes(work).wall;
}

struct Panel
{
  explicit Panel(bool moving)
  {
    StoryBoardBuilder builder(storyBoard, &context);
    builder.canvas(canvas);
    context.cameraSize = canvas;
    storyBoard.setCameraSize(canvas);
    panel = builder.addScene({panelFrames})->getPanel(0);
    builder.finish();
    sketch = panel->getSketch();

    sketch->getLayer(0)->setRaster(strokedPicture(canvas, QRect(QPoint(0, 0), canvas), 1, true, 400));
    const QList<QRect> areas = {QRect(100, 80, 1200, 700), QRect(900, 150, 900, 900), QRect(400, 600, 600, 400),
                                QRect(1300, 50, 500, 600)};
    for (int i = 0; i < areas.size(); ++i) {
      auto *layer = new Layer(strokedPicture(canvas, areas.at(i), 10 + i, false, 400), Placement(), false);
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
  TestModelContext context;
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

// Each picture drawn once, smooth, under its final transform: the least a frame with moving layers costs.
double likeForLikeMs(Panel &panel, QImage &output)
{
  Sketch *sketch = panel.sketch;
  const QTransform camera = sketch->getCameraMatrixAt(middleFrame, output.size());
  const QImage background = sketch->getLayer(0)->getImage();
  return medianMs([&] {
    QPainter painter(&output);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setWorldTransform(camera);
    painter.drawImage(0, 0, background);
    for (int i = 1; i < sketch->getLayerCount(); ++i) {
      painter.setWorldTransform(sketch->getLayer(i)->getMatrixAtFrame(middleFrame, panelFrames) * camera);
      painter.drawImage(panel.pictures.at(i - 1).first, panel.pictures.at(i - 1).second);
    }
  });
}

Timing bandedFrame(Panel &panel, QImage &output, Sketch::FrameQuality quality)
{
  const QTransform camera = panel.sketch->getCameraMatrixAt(middleFrame, output.size());
  return medianTimes([&] { panel.sketch->renderFrameInto(output, camera, middleFrame, false, nullptr, quality); });
}

// The banded full-quality frame against the one-painter frame, over the same starting pixels.
bool bandsMatchOnePainter(Panel &panel, const QSize &size)
{
  QImage one(size, QImage::Format_ARGB32_Premultiplied);
  one.fill(Qt::black);
  QImage banded = one.copy();
  const QTransform camera = panel.sketch->getCameraMatrixAt(middleFrame, size);
  {
    QPainter painter(&one);
    painter.setWorldTransform(camera);
    panel.sketch->paintFrame(painter, middleFrame, false, nullptr);
  }
  panel.sketch->renderFrameInto(banded, camera, middleFrame, false, nullptr);
  return one == banded;
}

}

int main(int argc, char **argv)
{
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int cores = QThread::idealThreadCount();

  QImage output(canvas, QImage::Format_ARGB32_Premultiplied);
  output.fill(Qt::black);

  // A smaller player view, where the camera reduces the drawing and each layer goes straight onto the output.
  QImage view(1280, 720, QImage::Format_ARGB32_Premultiplied);
  view.fill(Qt::black);

  struct Figures
  {
    double plain, likeForLike, frame, view, bandedView;
    Timing banded, scrub;
    bool identical;
  };
  const auto measure = [&](bool moving) {
    Panel panel(moving);
    Figures f;
    // One core for the one-painter figures: Qt's own image helpers would otherwise spread large conversions
    // over Qt's pool, and the frame's bands over ours.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    TThreadPools::setMaxThreadCount(1);
    f.plain = plainCompositeMs(panel, output);
    f.likeForLike = likeForLikeMs(panel, output);
    f.frame = playerFrameMs(panel, output);
    f.view = playerFrameMs(panel, view);
    QThreadPool::globalInstance()->setMaxThreadCount(cores);
    TThreadPools::setMaxThreadCount(cores);
    f.banded = bandedFrame(panel, output, Sketch::FrameQuality::Full);
    f.bandedView = bandedFrame(panel, view, Sketch::FrameQuality::Full).wall;
    f.scrub = bandedFrame(panel, output, Sketch::FrameQuality::Scrub);
    f.identical = bandsMatchOnePainter(panel, canvas) && bandsMatchOnePainter(panel, view.size());
    return f;
  };
  const Figures moving = measure(true);
  const Figures still = measure(false);

  std::printf("panel_render: 1920x1080, background and 4 layers, median of %d runs, %d cores\n", runs, cores);
  const auto report = [](const char *title, const Figures &f) {
    std::printf("  %s, frame %d of %d:\n", title, middleFrame, panelFrames);
    std::printf("    plain composite, one thread (reference)            %8.2f ms\n", f.plain);
    std::printf("    like-for-like, one thread (reference)              %8.2f ms\n", f.likeForLike);
    std::printf("    one painter, one thread                            %8.2f ms  ratio to like-for-like %.2f\n",
                f.frame, f.frame / f.likeForLike);
    std::printf("    the same into a 1280x720 view                      %8.2f ms\n", f.view);
    std::printf("    bands on every core, full quality                  %8.2f ms  ratio to like-for-like %.2f"
                "  (goal <= 8 ms and <= 3)\n",
                f.banded.wall, f.banded.wall / f.likeForLike);
    std::printf("      CPU time of all threads                          %8.2f ms\n", f.banded.cpu);
    std::printf("    the same into a 1280x720 view                      %8.2f ms\n", f.bandedView);
    std::printf("    bands on every core, scrubbing                     %8.2f ms  ratio to plain %.2f  (goal <= 2)\n",
                f.scrub.wall, f.scrub.wall / f.plain);
    std::printf("      CPU time of all threads                          %8.2f ms\n", f.scrub.cpu);
    std::printf("    full-quality bands identical to one painter        %s\n", f.identical ? "yes" : "NO");
  };
  report("moving panel (layer motion + camera move)", moving);
  report("still panel (no motion, no camera move)", still);
  return moving.identical && still.identical ? 0 : 1;
}
