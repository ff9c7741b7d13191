// Time to paint one piece of a 200-sample pressure stroke on a 1920 x 1080 layer, for the pencil and the stamp
// tools, against a plain antialiased QPainter::drawLine of the same pieces as the reference. Every piece opens
// its own painter, as the tools do for every pointer move. The per_segment column is the time per piece.
#include "brushstamp.h"
#include "strokebuffer.h"
#include "thickstrokepainter.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>

#include <cmath>
#include <vector>

namespace
{

const QSize kLayer(1920, 1080);
constexpr int kSegments = 200;

struct Piece
{
  TThickPoint a, c, b;
  bool curve;
};

// A wavy stroke across the layer with the pressure rising and falling, cut into pieces the way the raster
// tools do: a straight piece to the first midpoint, then curves from midpoint to midpoint.
std::vector<Piece> pressureStroke()
{
  std::vector<TThickPoint> raw;
  for (int i = 0; i <= kSegments; ++i) {
    const double t = double(i) / kSegments;
    raw.emplace_back(100 + 1700 * t, 540 + 300 * std::sin(t * 12.0), 60 + 195 * std::abs(std::sin(t * 7.0)));
  }
  auto mid = [](const TThickPoint &p, const TThickPoint &q) {
    return TThickPoint((p.x + q.x) / 2, (p.y + q.y) / 2, (p.thick + q.thick) / 2);
  };
  std::vector<Piece> pieces;
  pieces.push_back({raw[0], raw[0], mid(raw[0], raw[1]), false});
  for (int i = 1; i < kSegments; ++i)
    pieces.push_back({mid(raw[i - 1], raw[i]), raw[i], mid(raw[i], raw[i + 1]), true});
  return pieces;
}

QImage transparentLayer()
{
  QImage layer(kLayer, QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  return layer;
}

QPen pencilPen()
{
  return QPen(QBrush(Qt::black), 4, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

void reportPerSegment(benchmark::State &state)
{
  state.counters["per_segment"] =
      benchmark::Counter(kSegments, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DrawLineReference(benchmark::State &state)
{
  const std::vector<Piece> pieces = pressureStroke();
  QImage layer = transparentLayer();
  for (auto _ : state) {
    for (const Piece &p : pieces) {
      QPainter painter(&layer);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(pencilPen());
      painter.drawLine(QPointF(p.a.x, p.a.y), QPointF(p.b.x, p.b.y));
    }
    benchmark::ClobberMemory();
  }
  reportPerSegment(state);
}

void BM_PencilStroke(benchmark::State &state)
{
  const std::vector<Piece> pieces = pressureStroke();
  QImage layer = transparentLayer();
  QRect touched;
  for (auto _ : state) {
    for (const Piece &p : pieces) {
      QPainter painter(&layer);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(pencilPen());
      if (p.curve)
        paintPenCurve(&painter, p.a, p.c, p.b, &touched);
      else
        paintPenSegment(&painter, p.a, p.b, &touched);
    }
    benchmark::ClobberMemory();
  }
  reportPerSegment(state);
}

// Stamps of the given size straight onto the layer, or at opacity below 1 through the stroke buffer with the
// composite that makes each piece visible.
void stampStroke(benchmark::State &state, const QImage &stamp, double opacity)
{
  const std::vector<Piece> pieces = pressureStroke();
  QImage layer = transparentLayer();
  StrokeBuffer strokes;
  strokes.reset(kLayer);
  strokes.setSnapshot(layer);
  QRect touched;
  for (auto _ : state) {
    for (const Piece &p : pieces) {
      {
        QPainter painter(opacity < 1.0 ? &strokes.image() : &layer);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (p.curve)
          paintStampCurve(&painter, stamp, p.a, p.c, p.b, &touched, true);
        else
          paintStampSegment(&painter, stamp, p.a, p.b, &touched, true);
      }
      strokes.composite(layer, QTransform(), touched, opacity, false, false);
    }
    strokes.end(layer, QTransform());
    benchmark::ClobberMemory();
  }
  reportPerSegment(state);
}

void BM_PaintBrushStroke(benchmark::State &state)
{
  stampStroke(state, BrushStamp::paintBrush(state.range(0), Qt::black), 1.0);
}

void BM_PaintBrushStrokeHalfOpacity(benchmark::State &state)
{
  stampStroke(state, BrushStamp::paintBrush(state.range(0), Qt::black), 0.5);
}

void BM_AirBrushStroke(benchmark::State &state)
{
  stampStroke(state, BrushStamp::airBrush(state.range(0), Qt::black), 1.0);
}

} // namespace

BENCHMARK(BM_DrawLineReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PencilStroke)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintBrushStroke)->Arg(24)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintBrushStrokeHalfOpacity)->Arg(24)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AirBrushStroke)->Arg(24)->Arg(100)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
