// Cropping a drawn 1920 x 1080 layer to its bounding box, against a plain copy of the same picture.
#include "layer.h"
#include "storyboard.h"
#include "testmodelcontext.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace
{
const QSize canvasSize(1920, 1080);

// A transparent canvas with a few pencil-like strokes in its middle, as a freshly drawn layer looks.
QImage drawnLayer()
{
  QImage image(canvasSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(20, 20, 20), 6, Qt::SolidLine, Qt::RoundCap));
  QPainterPath stroke(QPointF(700, 400));
  stroke.cubicTo(QPointF(800, 300), QPointF(1000, 650), QPointF(1200, 500));
  painter.drawPath(stroke);
  painter.drawLine(QPointF(760, 620), QPointF(1150, 700));
  painter.setPen(QPen(QColor(200, 40, 40, 140), 12, Qt::SolidLine, Qt::RoundCap));
  painter.drawEllipse(QPointF(950, 520), 120, 80);
  return image;
}

void BM_CropLayerToBBox(benchmark::State &state)
{
  const QImage picture = drawnLayer();
  Layer layer(picture, Placement(), false);
  for (auto _ : state) {
    // Handing the full picture back is a shared-handle swap, so the loop measures the crop itself.
    layer.setRaster(picture);
    layer.isFullCanvas = true;
    layer.cropToBBox();
    benchmark::DoNotOptimize(layer.bbox);
  }
  if (layer.isFullCanvas)
    state.SkipWithError("the layer was not cropped");
}
BENCHMARK(BM_CropLayerToBBox)->Unit(benchmark::kMicrosecond);

void BM_CopyFullFrame(benchmark::State &state)
{
  const QImage picture = drawnLayer();
  std::vector<uchar> target(picture.sizeInBytes());
  for (auto _ : state) {
    std::memcpy(target.data(), picture.constBits(), target.size());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyFullFrame)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's time per iteration so that the ratio can be printed after the run.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
  void ReportRuns(const std::vector<Run> &runs) override
  {
    for (const Run &run : runs)
      if (run.run_type == Run::RT_Iteration)
        times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};
}

int main(int argc, char **argv)
{
  QGuiApplication app(argc, argv);
  StoryBoard storyBoard;
  storyBoard.setCanvasSize(canvasSize);
  TestModelContext context;
  context.currentStoryBoard = &storyBoard;
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double crop = reporter.times["BM_CropLayerToBBox"];
  const double copy = reporter.times["BM_CopyFullFrame"];
  if (crop > 0 && copy > 0)
    std::printf("computeBBox + crop: %.1f us, full-frame memcpy: %.1f us, ratio %.2f\n", crop, copy, crop / copy);
  ModelContext::setInstance(nullptr);
  benchmark::Shutdown();
  return 0;
}
