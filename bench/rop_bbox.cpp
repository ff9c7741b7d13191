// Bounding box and crop of a drawn layer (what a layer does after every stroke and before every save),
// measured against a plain copy of the same full-frame picture.
#include "trop.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
// A 1920 x 1080 layer with a few pencil strokes away from the borders.
const QImage &drawnLayer()
{
  static const QImage layer = [] {
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(20, 20, 20), 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(400, 300, 1300, 420);
    painter.drawLine(520, 700, 900, 330);
    painter.drawLine(1100, 800, 1500, 610);
    painter.setPen(QPen(QColor(200, 30, 30, 128), 8, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(700, 520, 1250, 760);
    return image;
  }();
  return layer;
}

void BM_BBoxAndCrop(benchmark::State &state)
{
  const QImage &layer = drawnLayer();
  for (auto _ : state) {
    const QRect box = TRop::computeBBox(layer);
    QImage crop = TRop::copy(layer, box);
    benchmark::DoNotOptimize(crop.constBits());
  }
  const QRect box = TRop::computeBBox(layer);
  state.counters["bbox_w"] = box.width();
  state.counters["bbox_h"] = box.height();
  state.SetBytesProcessed(int64_t(state.iterations()) * layer.sizeInBytes());
}

void BM_BBoxOnly(benchmark::State &state)
{
  const QImage &layer = drawnLayer();
  for (auto _ : state) {
    const QRect box = TRop::computeBBox(layer);
    benchmark::DoNotOptimize(box);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * layer.sizeInBytes());
}

// Reference: copying every byte of the same picture into a buffer that already exists.
void BM_FullFrameMemcpy(benchmark::State &state)
{
  const QImage &layer = drawnLayer();
  std::vector<uchar> target(size_t(layer.sizeInBytes()));
  for (auto _ : state) {
    std::memcpy(target.data(), layer.constBits(), target.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * layer.sizeInBytes());
}
}

BENCHMARK(BM_FullFrameMemcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BBoxAndCrop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BBoxOnly)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
