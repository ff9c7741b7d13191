// Time to paint one piece of a 200-sample pressure stroke on a 1920 x 1080 layer, for the pencil and the stamp
// tools, against a plain antialiased QPainter::drawLine of the same pieces as the reference. Every piece opens
// its own painter, as the tools do for every pointer move. The per_segment column is the wall time per piece
// (Qt draws transformed pictures on its own threads, so the main thread's CPU time would say too little). The
// paint brush strokes run as the tools paint them (full-size dabs blended at whole pixels, dabs scaled by the
// pressure resampled straight into the layer) and as every dab was drawn before (transformed and smooth by
// QPainter), with the pressure and at full pressure, and the pixels of the two ways are compared.
//
// Before the figures, on a 4000 x 3000 canvas: the time a new layer takes, the time from the press to the first
// piece painted on a fresh layer and to the repaint that shows it, and a stroke of 2000 samples replayed on a
// fresh layer: how many of the samples, posted at 1000 a second while the canvas works, reach the tool. Then, in a
// process of its own, "+" on a saved and reopened panel of 12 layers drawn over most of a 4000 x 3000 canvas, under
// the image cache's default budget: the time from the new layer to the end of the repaint that shows it, and each of
// the first 20 moves of the stroke that follows, against the same on a fresh board's panel of the same canvas (the
// plain reference), and the process's peak memory; before them, the first full-screen view of that panel, fitted
// and at 1:1, from a cold cache: when every picture shows in full and the longest the GUI thread stays busy
// meanwhile, against a plain read and composite of its layers; after them, a zoom in and out and a switch to full
// screen and back on that panel, wheel flicks of 6 notches on it full screen at 1920 x 1080, and the first move of
// a stroke after "+" while every encoding thread is held (as a save holds them): the longest GUI-thread event of
// each in wall and in the GUI thread's own processor time, against the same on the fresh board's panel; the first
// wheel flick in and the first flick out on the panel just opened, each direction after a load of its own; and Ctrl+S
// in a full-screen window showing the panel after the strokes on its new layers (which the save crops) and one on
// each of its drawn layers (which it writes anew): the save's wall time, the GUI thread's processor time, the
// canvas's paints while the save runs (repainted every 50 ms, as a screen grab or a window over it asks) against a
// paint of the same canvas already composed before the save, and, once the progress shows, the longest a posted event
// (a timer, a repaint asked for, a worker's hand-back) waited for the GUI thread, which keys pressed then wait too
// before they are refused, and how long the progress stayed, against the first save of the fresh board's panel drawn on
// alike. Then the 100-pixel brush with pressure is timed stroke by stroke in turn with its reference, which keeps the
// machine's changing speed out of their ratio.
#include "basictools.h"
#include "benchtiming.h"
#include "brushstamp.h"
#include "fileprogressdialog.h"
#include "layer.h"
#include "layercommands.h"
#include "panel.h"
#include "panelhandle.h"
#include "rasterbrushtools.h"
#include "realboard.h"
#include "reopenedboard.h"
#include "scene.h"
#include "sketch.h"
#include "sketcharea.h"
#include "startup.h"
#include "storyboard.h"
#include "storyboardbuilder.h"
#include "storyboardhandle.h"
#include "storyboardxmlwriter.h"
#include "strokebuffer.h"
#include "tapp.h"
#include "testmodelcontext.h"
#include "thickstrokepainter.h"
#include "timagecache.h"
#include "toolhandle.h"
#include "tproperty.h"
#include "tthreadpools.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <time.h>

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

// One stroke of stamps of the given size straight onto the layer, or at opacity below 1 through the stroke buffer
// with the composite that makes each piece visible (which keeps the layer's earlier pixels under each piece it
// first reaches, as in a stroke); scaled by the pressure or all at full size.
void paintStampStroke(const std::vector<Piece> &pieces, QImage &layer, StrokeBuffer &strokes, const QImage &stamp,
                      double opacity, bool pressure)
{
  QRect touched;
  strokes.begin(kLayer);
  for (const Piece &p : pieces) {
    {
      QPainter painter(opacity < 1.0 ? &strokes.image() : &layer);
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      if (p.curve)
        paintStampCurve(&painter, stamp, p.a, p.c, p.b, &touched, pressure);
      else
        paintStampSegment(&painter, stamp, p.a, p.b, &touched, pressure);
    }
    strokes.composite(layer, QTransform(), touched, opacity, false, false);
  }
  strokes.end(QTransform());
}

void stampStroke(benchmark::State &state, const QImage &stamp, double opacity, bool pressure = true)
{
  const std::vector<Piece> pieces = pressureStroke();
  QImage layer = transparentLayer();
  StrokeBuffer strokes;
  strokes.reset(kLayer);
  for (auto _ : state) {
    paintStampStroke(pieces, layer, strokes, stamp, opacity, pressure);
    benchmark::ClobberMemory();
  }
  reportPerSegment(state);
}

// The 100-pixel paint brush with pressure as the tools paint it and as every dab was drawn before, one stroke of
// each in turn, so that the machine's changing speed weighs on both alike: the median per piece of each and the
// ratio of the two.
void compareStrokeTimes()
{
  const std::vector<Piece> pieces = pressureStroke();
  const QImage stamp = BrushStamp::paintBrush(100, Qt::black);
  QImage layer = transparentLayer();
  StrokeBuffer strokes;
  strokes.reset(kLayer);
  const auto timeStroke = [&](bool direct) {
    setDirectDabsEnabled(direct);
    const auto start = std::chrono::steady_clock::now();
    paintStampStroke(pieces, layer, strokes, stamp, 1.0, true);
    const auto end = std::chrono::steady_clock::now();
    setDirectDabsEnabled(true);
    return std::chrono::duration<double, std::micro>(end - start).count() / kSegments;
  };
  constexpr int kRounds = 41;
  std::vector<double> now, before;
  timeStroke(true);
  timeStroke(false);
  for (int i = 0; i < kRounds; ++i) {
    // Which way goes first changes every round.
    const bool directFirst = i % 2 == 0;
    const double first = timeStroke(directFirst);
    const double second = timeStroke(!directFirst);
    now.push_back(directFirst ? first : second);
    before.push_back(directFirst ? second : first);
  }
  const double nowMedian = BenchTiming::median(now), beforeMedian = BenchTiming::median(before);
  std::printf("100-pixel paint brush stroke with pressure, timed in turn with the dabs drawn as before (%d rounds): "
              "median per piece %.1f us against %.1f us, %.2fx faster\n",
              kRounds, nowMedian, beforeMedian, beforeMedian / nowMedian);
}

void BM_PaintBrushStroke(benchmark::State &state)
{
  stampStroke(state, BrushStamp::paintBrush(state.range(0), Qt::black), 1.0);
}

// The same stroke with every dab drawn transformed and smooth by QPainter, as before.
void BM_PaintBrushStrokeReference(benchmark::State &state)
{
  setDirectDabsEnabled(false);
  stampStroke(state, BrushStamp::paintBrush(state.range(0), Qt::black), 1.0);
  setDirectDabsEnabled(true);
}

// The stroke with every dab at full size (no pressure), as the tools paint it and as before.
void BM_PaintBrushStrokeFullPressure(benchmark::State &state)
{
  stampStroke(state, BrushStamp::paintBrush(state.range(0), Qt::black), 1.0, false);
}

void BM_PaintBrushStrokeFullPressureReference(benchmark::State &state)
{
  setDirectDabsEnabled(false);
  stampStroke(state, BrushStamp::paintBrush(state.range(0), Qt::black), 1.0, false);
  setDirectDabsEnabled(true);
}

void BM_PaintBrushStrokeHalfOpacity(benchmark::State &state)
{
  stampStroke(state, BrushStamp::paintBrush(state.range(0), Qt::black), 0.5);
}

void BM_AirBrushStroke(benchmark::State &state)
{
  stampStroke(state, BrushStamp::airBrush(state.range(0), Qt::black), 1.0);
}

// The stroke once on a fresh layer, as the tools paint it or as before.
QImage strokePixels(const QImage &stamp, bool wholePixels, bool pressure)
{
  setDirectDabsEnabled(wholePixels);
  QImage layer = transparentLayer();
  QRect touched;
  for (const Piece &p : pressureStroke()) {
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (p.curve)
      paintStampCurve(&painter, stamp, p.a, p.c, p.b, &touched, pressure);
    else
      paintStampSegment(&painter, stamp, p.a, p.b, &touched, pressure);
  }
  setDirectDabsEnabled(true);
  return layer;
}

// How far a 100-pixel stroke's pixels lie from the same stroke drawn as before: the largest difference of any
// channel, and the share of pixels that differ by more than 1.
void comparePixels(const char *name, const QImage &stamp, bool pressure)
{
  const QImage now = strokePixels(stamp, true, pressure);
  const QImage before = strokePixels(stamp, false, pressure);
  int largest = 0;
  qint64 over1 = 0, painted = 0;
  for (int y = 0; y < now.height(); ++y) {
    const QRgb *a = reinterpret_cast<const QRgb *>(now.constScanLine(y));
    const QRgb *b = reinterpret_cast<const QRgb *>(before.constScanLine(y));
    for (int x = 0; x < now.width(); ++x) {
      const int d = std::max({std::abs(qAlpha(a[x]) - qAlpha(b[x])), std::abs(qRed(a[x]) - qRed(b[x])),
                              std::abs(qGreen(a[x]) - qGreen(b[x])), std::abs(qBlue(a[x]) - qBlue(b[x]))});
      largest = std::max(largest, d);
      over1 += d > 1;
      painted += qAlpha(a[x]) || qAlpha(b[x]);
    }
  }
  std::printf("100-pixel %s stroke %s, against the dabs drawn as before: largest difference %d, %.3f %% of the "
              "painted pixels differ by more than 1\n",
              name, pressure ? "with pressure" : "at full pressure", largest, painted ? 100.0 * over1 / painted : 0.0);
}

// A zig-zag of 2000 samples, 4 canvas pixels apart, across a 4000 x 3000 canvas shown at a quarter.
std::vector<QPointF> zigZag()
{
  std::vector<QPointF> points;
  for (int i = 0; i < 2000; ++i) {
    const int leg = i / 40, step = i % 40;
    const double x = 20 + i * 0.45;
    const double y = 40 + (leg % 2 ? 40 - step : step) * 15.0;
    points.emplace_back(x, y);
  }
  return points;
}

constexpr int kFreshLayers = 9;

// Counts the paint events a widget gets.
class PaintCounter : public QObject
{
public:
  explicit PaintCounter(int *paints) : m_paints(paints) {}

  bool eventFilter(QObject *watched, QEvent *event) override
  {
    if (event->type() == QEvent::Paint)
      ++*m_paints;
    return QObject::eventFilter(watched, event);
  }

private:
  int *m_paints;
};

// A mouse event at position on the canvas, handled at once.
void sendMouse(QWidget *area, QEvent::Type type, const QPointF &position, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
  QMouseEvent event(type, position, area->mapToGlobal(position), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(area, &event);
}

// The application of this benchmark: it times every event the GUI thread handles from the event loop (the events
// sent while one is handled count with it), keeping the longest in wall and in the thread's own processor time.
class TimedApplication : public QApplication
{
public:
  using QApplication::QApplication;

  bool notify(QObject *receiver, QEvent *event) override
  {
    if (m_depth > 0 || QThread::currentThread() != thread())
      return QApplication::notify(receiver, event);
    ++m_depth;
    QElapsedTimer wall;
    wall.start();
    const double cpu = BenchTiming::threadCpuMs();
    const bool done = QApplication::notify(receiver, event);
    m_longestWallMs = std::max(m_longestWallMs, wall.nsecsElapsed() / 1e6);
    m_longestCpuMs = std::max(m_longestCpuMs, BenchTiming::threadCpuMs() - cpu);
    --m_depth;
    return done;
  }

  // The longest event since the last call, wall and processor milliseconds; starts anew.
  std::pair<double, double> takeLongest()
  {
    const std::pair<double, double> longest(m_longestWallMs, m_longestCpuMs);
    m_longestWallMs = m_longestCpuMs = 0.0;
    return longest;
  }

  static TimedApplication *timed() { return static_cast<TimedApplication *>(QCoreApplication::instance()); }

private:
  int m_depth = 0;
  double m_longestWallMs = 0.0;
  double m_longestCpuMs = 0.0;
};

void replayStroke()
{
  QUndoStack undoStack;
  TApp::setToolFactory(installTools);
  TApp *app = TApp::instance();
  app->setUndoStack(&undoStack);
  app->getPreferences().tabletPressure = false;
  auto *storyBoard = new StoryBoard;
  StoryBoardBuilder builder(*storyBoard);
  builder.canvas(QSize(4000, 3000));
  app->getStoryBoardHandle()->setStoryBoard(storyBoard);
  Halvern::Panel *panel = builder.addSceneOfPanels(1)->getPanel(0);
  builder.finish();
  Sketch *sketch = panel->getSketch();
  app->getPanelHandle()->setPanel(panel);
  app->getToolHandle()->setTool(QStringLiteral("PaintBrush"));
  auto *brush = static_cast<RasterBrushTool *>(app->getToolHandle()->getCurrentTool());
  auto area = std::make_unique<SketchArea>();
  area->resize(1000, 750);
  area->setSketch(sketch);
  area->show();
  QApplication::processEvents();

  // Fresh layers, made as the new-layer command makes them, each with a first piece painted and shown: the time
  // from the press to the end of the handling of the first move (the piece on the layer), and to the end of the
  // repaint that shows it. The medians of a few layers keep a moment's load out of the figures.
  std::vector<double> newLayerTimes, handledTimes, shownTimes;
  int paints = 0;
  PaintCounter counter(&paints);
  area->installEventFilter(&counter);
  const auto send = [&](QEvent::Type type, const QPointF &position, Qt::MouseButton button, Qt::MouseButtons buttons) {
    sendMouse(area.get(), type, position, button, buttons);
  };
  bool allShown = true;
  for (int round = 0; round < kFreshLayers; ++round) {
    QElapsedTimer timer;
    timer.start();
    auto *fresh = new Layer(false);
    sketch->addLayer(fresh);
    sketch->setCurrentLayerIndex(sketch->getLayerCount() - 1);
    newLayerTimes.push_back(timer.nsecsElapsed() / 1e6);
    QApplication::processEvents();
    const QPointF at(300 + 60 * (round % 9), 200 + 40 * (round % 9));
    const int paintsBefore = paints;
    timer.restart();
    send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, at + QPointF(6, 3), Qt::NoButton, Qt::LeftButton);
    handledTimes.push_back(timer.nsecsElapsed() / 1e6);
    QApplication::processEvents();
    shownTimes.push_back(timer.nsecsElapsed() / 1e6);
    allShown = allShown && paints > paintsBefore &&
               qAlpha(fresh->getImage().pixel(area->winToWorld(at.toPoint()).toPoint())) > 0;
    send(QEvent::MouseButtonRelease, at + QPointF(6, 3), Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
  }
  area->removeEventFilter(&counter);

  // The long stroke, on one more fresh layer.
  auto *layer = new Layer(false);
  sketch->addLayer(layer);
  sketch->setCurrentLayerIndex(sketch->getLayerCount() - 1);
  QApplication::processEvents();
  const int stepsBefore = undoStack.count();
  const std::vector<QPointF> points = zigZag();
  send(QEvent::MouseButtonPress, points[0], Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, points[1], Qt::NoButton, Qt::LeftButton);
  const bool compressionOff = !QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents) &&
                              !QCoreApplication::testAttribute(Qt::AA_CompressTabletEvents);

  // The other samples come from another thread at 1000 a second, whatever the canvas is doing. The events are
  // made here: making one touches the pointing device's state, which the GUI thread changes as it delivers them.
  std::vector<QMouseEvent *> events;
  for (size_t i = 2; i < points.size(); ++i)
    events.push_back(new QMouseEvent(QEvent::MouseMove, points[i], area->mapToGlobal(points[i]), Qt::NoButton,
                                     Qt::LeftButton, Qt::NoModifier));
  events.push_back(new QMouseEvent(QEvent::MouseButtonRelease, points.back(), area->mapToGlobal(points.back()),
                                   Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
  std::thread feeder([&] {
    auto next = std::chrono::steady_clock::now();
    for (QMouseEvent *event : events) {
      next += std::chrono::microseconds(1000);
      std::this_thread::sleep_until(next);
      QCoreApplication::postEvent(area.get(), event);
    }
  });
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 4000 && undoStack.count() == stepsBefore)
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  feeder.join();
  QApplication::processEvents();
  // Each sample 2 or more units from the one before is kept with the midpoint before it.
  const size_t samples = (brush->getSamples().size() + 1) / 2;

  std::printf("stroke of %zu samples at 1000 events/s on a 4000x3000 canvas, on a fresh layer (%d cores):\n",
              points.size(), QThread::idealThreadCount());
  std::printf("  new layer %.2f ms (median of %d, goal < 5 ms); press to first pixel, median of %d fresh layers: "
              "first piece painted %.2f ms, painted and shown %.2f ms (goal < 16 ms; slowest %.2f ms)%s; load %s\n",
              BenchTiming::median(newLayerTimes), kFreshLayers, kFreshLayers, BenchTiming::median(handledTimes),
              BenchTiming::median(shownTimes), *std::max_element(shownTimes.begin(), shownTimes.end()),
              allShown ? "" : " NOT ALWAYS SHOWN", qPrintable(BenchTiming::loadAverage()));
  std::printf("  samples that reached the tool: %zu of %zu; Qt's merging of moves off during the stroke: %s\n", samples,
              points.size(), compressionOff ? "yes" : "NO");
  area.reset();
  app->getPanelHandle()->setPanel(nullptr);
  app->getStoryBoardHandle()->setStoryBoard(nullptr);
  app->setUndoStack(nullptr);
}

// The panel "+" is timed on: 12 layers of pencil lines and tone patches over most of a 4000 x 3000 canvas, each
// different, written with the program's own writer so that the reopened board reads them from their files.
const QSize kHeavyCanvas(4000, 3000);
constexpr int kHeavyLayers = 12;
constexpr int kNewLayers = 7;

bool writeHeavyPanel(const QString &file)
{
  TestModelContext context;
  StoryBoard storyBoard;
  StoryBoardBuilder builder(storyBoard, &context);
  builder.canvas(kHeavyCanvas);
  context.cameraSize = kHeavyCanvas;
  storyBoard.setCameraSize(kHeavyCanvas);
  Sketch *sketch = builder.addSceneOfPanels(1)->getPanel(0)->getSketch();
  builder.finish();
  bool ok = true;
  for (int j = 0; ok && j < kHeavyLayers; ++j) {
    auto *layer = new Layer(false);
    layer->name = QStringLiteral("Layer %1").arg(j + 1);
    sketch->addLayer(layer);
    layer->setRaster(RealBoard::drawing(kHeavyCanvas, 9000u + quint32(j)));
    layer->imageState = ImageModified;
    layer->cropToBBox();
    // Saved a layer at a time, as an artist saves while drawing: the layers saved may leave memory.
    StoryboardXmlWriter writer(&storyBoard, QFileInfo(file));
    ok = writer.saveToFile(true);
    if (!ok)
      std::fprintf(stderr, "save failed: %s\n", qPrintable(writer.errorString()));
  }
  context.currentStoryBoard = nullptr;
  return ok;
}

constexpr int kStrokeMoves = 20;

// A press and kStrokeMoves moves of the paint brush on the canvas: the milliseconds each move takes, the repaint it
// asks for included, into moves; then the release.
void timeStrokeMoves(SketchArea &area, int round, std::vector<double> *moves)
{
  const auto send = [&](QEvent::Type type, const QPointF &position, Qt::MouseButton button, Qt::MouseButtons buttons) {
    sendMouse(&area, type, position, button, buttons);
  };
  const QPointF start(150 + 90 * round, 150 + 50 * round);
  send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
  QPointF at = start;
  for (int i = 1; i <= kStrokeMoves; ++i) {
    at = start + QPointF(8 * i, 3 * i);
    QElapsedTimer timer;
    timer.start();
    send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
    QApplication::processEvents();
    moves->push_back(timer.nsecsElapsed() / 1e6);
  }
  send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  QApplication::processEvents();
}

// Milliseconds from each "+" on the panel shown in a 1000 x 750 canvas to the end of the repaint that shows the
// new layer, and of each of the first moves of the stroke that follows it on the new layer; false when a repaint
// did not come.
bool timeNewLayers(Halvern::Panel *panel, std::vector<double> *times, std::vector<double> *moves)
{
  SketchArea area;
  area.resize(1000, 750);
  area.setSketch(panel->getSketch());
  TApp::instance()->getPanelHandle()->setPanel(panel);
  area.show();
  QApplication::processEvents();
  int paints = 0;
  PaintCounter counter(&paints);
  area.installEventFilter(&counter);
  bool shown = true;
  for (int i = 0; i < kNewLayers; ++i) {
    const int paintsBefore = paints;
    const int layersBefore = panel->getSketch()->getLayerCount();
    QElapsedTimer timer;
    timer.start();
    addLayer(panel, QObject::tr("Layer"), QImage());
    QApplication::processEvents();
    times->push_back(timer.nsecsElapsed() / 1e6);
    shown = shown && paints > paintsBefore && panel->getSketch()->getLayerCount() == layersBefore + 1;
    timeStrokeMoves(area, i, moves);
  }
  area.removeEventFilter(&counter);
  TApp::instance()->getPanelHandle()->setPanel(nullptr);
  return shown;
}

// The longest GUI-thread event, in wall and in the thread's own processor milliseconds.
struct Longest
{
  double wallMs = 0.0;
  double cpuMs = 0.0;
  void add(const std::pair<double, double> &event)
  {
    wallMs = std::max(wallMs, event.first);
    cpuMs = std::max(cpuMs, event.second);
  }
};

// Runs the event loop until the canvas reads and reduces nothing more and its last repaint was handled (two minutes
// at most).
void settle(SketchArea &area)
{
  QElapsedTimer waited;
  waited.start();
  // Settled once a pass of the event loop finds nothing read meanwhile and the next pass asks for nothing more: a
  // repaint still to come may ask for pictures.
  for (int quiet = 0; quiet < 2 && waited.elapsed() < 120000;) {
    QApplication::processEvents(QEventLoop::AllEvents);
    quiet = area.isLoadingPictures() || area.isComposing() ? 0 : quiet + 1;
    if (quiet == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Shows the panel on area at that size, the width following the height as in the full-screen view, and waits until
// it is shown in full.
void showSettled(SketchArea &area, Halvern::Panel *panel, const QSize &size)
{
  area.heightFollowsWidth = false;
  area.resize(size);
  area.setSketch(panel->getSketch());
  TApp::instance()->getPanelHandle()->setPanel(panel);
  area.show();
  settle(area);
}

// A zoom in and out by the wheel (to twice the scale and back), and a switch to full screen and back (the canvas
// from 1000 x 750 to 1440 x 1080 and back, as the window's layout resizes it), on the panel shown in a 1000 x 750
// canvas: the longest GUI-thread event of each, the repaints as the pictures arrive included.
std::pair<Longest, Longest> timeViewChanges(Halvern::Panel *panel)
{
  TimedApplication *application = TimedApplication::timed();
  SketchArea area;
  showSettled(area, panel, QSize(1000, 750));
  Longest zoom, fullScreen;
  for (int round = 0; round < 2; ++round) {
    for (const int delta : {693, -693}) {
      application->takeLongest();
      QWheelEvent wheel(QPointF(500, 375), area.mapToGlobal(QPointF(500, 375)), QPoint(), QPoint(0, delta),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(&area, &wheel);
      settle(area);
      zoom.add(application->takeLongest());
    }
    for (const QSize size : {QSize(1440, 1080), QSize(1000, 750)}) {
      application->takeLongest();
      QTimer::singleShot(0, &area, [&area, size] { area.resize(size); });
      settle(area);
      fullScreen.add(application->takeLongest());
    }
  }
  TApp::instance()->getPanelHandle()->setPanel(nullptr);
  return {zoom, fullScreen};
}

// One wheel flick on the canvas: six notches in (direction 1) or out (-1), 8 ms apart as a wheel sends them, then the
// event loop until the canvas settles: the longest GUI-thread event meanwhile, the repaints as the pictures arrive
// included.
Longest flick(SketchArea &area, int direction)
{
  TimedApplication *application = TimedApplication::timed();
  const QPointF centre(area.width() / 2.0, area.height() / 2.0);
  // Made here: making an event touches the pointing device's state, which the GUI thread changes.
  std::vector<QWheelEvent *> notches;
  for (int i = 0; i < 6; ++i)
    notches.push_back(new QWheelEvent(centre, area.mapToGlobal(centre), QPoint(), QPoint(0, 120 * direction),
                                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false));
  application->takeLongest();
  std::atomic<bool> sent{false};
  std::thread wheel([&] {
    auto next = std::chrono::steady_clock::now();
    for (QWheelEvent *notch : notches) {
      next += std::chrono::milliseconds(8);
      std::this_thread::sleep_until(next);
      QCoreApplication::postEvent(&area, notch);
    }
    sent = true;
  });
  while (!sent.load())
    QApplication::processEvents(QEventLoop::AllEvents, 2);
  wheel.join();
  settle(area);
  Longest longest;
  longest.add(application->takeLongest());
  return longest;
}

// Wheel flicks on the panel shown full screen on a 1920 x 1080 screen (the canvas 1440 x 1080 for the 4:3 camera):
// six notches in, which takes the fitted view past 1:2 to where the layers are drawn from their full pixels, then
// six notches out, twice: the longest GUI-thread event of the flicks.
Longest timeWheelFlicks(Halvern::Panel *panel)
{
  SketchArea area;
  showSettled(area, panel, QSize(1920, 1080));
  Longest flicks;
  for (int round = 0; round < 2; ++round) {
    for (const int direction : {1, -1}) {
      const Longest one = flick(area, direction);
      flicks.add({one.wallMs, one.cpuMs});
    }
  }
  TApp::instance()->getPanelHandle()->setPanel(nullptr);
  return flicks;
}

// The first wheel flick in one direction on a panel just opened, its pictures read into memory first as the window's
// thumbnails read them, then shown full screen at 1920 x 1080: a flick in, or a flick out after an untimed flick in
// (the first out that leaves the full pictures); the longest GUI-thread event of that flick.
Longest timeFirstFlick(Halvern::Panel *panel, int direction)
{
  Sketch *sketch = panel->getSketch();
  for (int i = 0; i < sketch->getLayerCount(); ++i)
    sketch->getLayer(i)->getRaster(false);
  SketchArea area;
  showSettled(area, panel, QSize(1920, 1080));
  if (direction < 0)
    flick(area, 1);
  const Longest first = flick(area, direction);
  TApp::instance()->getPanelHandle()->setPanel(nullptr);
  return first;
}

// The canvas of the saving window: it times each of its paints while asked to.
class TimedSketchArea : public SketchArea
{
public:
  using SketchArea::SketchArea;

  bool timing = false;
  std::vector<double> paints;

protected:
  void paintEvent(QPaintEvent *event) override
  {
    if (!timing) {
      SketchArea::paintEvent(event);
      return;
    }
    QElapsedTimer timer;
    timer.start();
    SketchArea::paintEvent(event);
    paints.push_back(timer.nsecsElapsed() / 1e6);
  }
};

// A window of a 1920 x 1080 screen showing the panel full screen (the canvas 1440 x 1080 for the 4:3 camera) that
// saves the current storyboard to its file on Ctrl+S as the main window does: the writer on the GUI thread, its
// progress dialog over the window.
class SavingWindow : public QWidget
{
public:
  SavingWindow(Halvern::Panel *panel, const QString &file) : m_file(file), m_area(new TimedSketchArea(this))
  {
    resize(1920, 1080);
    m_area->heightFollowsWidth = false;
    m_area->setGeometry(240, 0, 1440, 1080);
    m_area->setSketch(panel->getSketch());
    TApp::instance()->getPanelHandle()->setPanel(panel);
  }

  TimedSketchArea &area() { return *m_area; }
  bool isDone() const { return m_done; }
  bool isSaved() const { return m_saved; }

protected:
  void keyPressEvent(QKeyEvent *event) override
  {
    if (!event->matches(QKeySequence::Save)) {
      QWidget::keyPressEvent(event);
      return;
    }
    StoryboardXmlWriter writer(TApp::instance()->getStoryBoardHandle()->getStoryBoard(), QFileInfo(m_file));
    FileProgressDialog progress(this);
    writer.setProgress(&progress);
    m_saved = writer.saveToFile(true);
    if (!m_saved)
      std::fprintf(stderr, "save failed: %s\n", qPrintable(writer.errorString()));
    m_done = true;
  }

private:
  QString m_file;
  TimedSketchArea *m_area;
  bool m_done = false;
  bool m_saved = false;
};

// Posts a ping to the GUI thread every 2 ms from a thread of its own while it lives. Once a progress dialog has
// shown, it keeps the longest time a ping waited there before it was handled, counted from the showing at the
// earliest: the longest stretch in which the GUI thread handled no posted event (a timer, a repaint asked for, a
// worker's hand-back), which is what a window manager asking for a repaint meets, and a user pressing keys too:
// the progress handles the input with the other events, refusing it.
class Pinger : public QObject
{
public:
  Pinger()
  {
    qApp->installEventFilter(this);
    m_thread = std::thread([this] {
      while (!m_stop.load()) {
        QCoreApplication::postEvent(this, new Ping(std::chrono::steady_clock::now()));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  ~Pinger() override
  {
    m_stop = true;
    m_thread.join();
    QCoreApplication::removePostedEvents(this);
    qApp->removeEventFilter(this);
  }
  Pinger(const Pinger &) = delete;
  Pinger &operator=(const Pinger &) = delete;

  double longestUnansweredMs() const { return m_longestMs; }
  bool progressShown() const { return m_shown; }
  std::chrono::steady_clock::time_point shownAt() const { return m_shownAt; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override
  {
    if (!m_shown && event->type() == QEvent::Show && qobject_cast<QProgressDialog *>(watched)) {
      m_shown = true;
      m_shownAt = std::chrono::steady_clock::now();
    }
    return false;
  }

  bool event(QEvent *event) override
  {
    if (event->type() != Ping::type())
      return QObject::event(event);
    if (!m_shown)
      return true;
    const auto posted = std::max(static_cast<Ping *>(event)->posted, m_shownAt);
    const std::chrono::duration<double, std::milli> waited = std::chrono::steady_clock::now() - posted;
    m_longestMs = std::max(m_longestMs, waited.count());
    return true;
  }

private:
  struct Ping : QEvent
  {
    explicit Ping(std::chrono::steady_clock::time_point at) : QEvent(type()), posted(at) {}
    static QEvent::Type type()
    {
      static const auto registered = QEvent::Type(QEvent::registerEventType());
      return registered;
    }
    std::chrono::steady_clock::time_point posted;
  };

  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  bool m_shown = false;
  std::chrono::steady_clock::time_point m_shownAt;
  double m_longestMs = 0.0;
};

// What Ctrl+S costs the user, in milliseconds: the save's wall time from the key to its end and the GUI thread's
// processor time over it; the canvas's paints while it runs (how many, the median and the slowest) and how many
// times its layers were composed meanwhile, against a paint of the canvas already composed before the save; when
// the progress showed, after how long, the longest a posted event waited from then on, and how long keys pressed
// then waited (from the showing to the save's end).
struct SaveFigures
{
  double wallMs = 0.0;
  double cpuMs = 0.0;
  int paints = 0;
  double paintMedianMs = 0.0;
  double paintMaxMs = 0.0;
  int compositions = 0;
  double composedPaintMs = 0.0;
  bool progressShown = false;
  double shownAfterMs = 0.0;
  double unansweredMs = 0.0;
  double progressStayedMs = 0.0;
  bool saved = false;
};

// Ctrl+S on the panel shown in a window, saving the storyboard to file, after a stroke on each of its layers drawn
// before (the new layers are drawn on already, canvas-wide), once the canvas has settled; the canvas is asked to
// repaint every 50 ms meanwhile.
SaveFigures timeSave(Halvern::Panel *panel, const QString &file)
{
  SavingWindow window(panel, file);
  window.show();
  TimedSketchArea &area = window.area();
  settle(area);
  Sketch *sketch = panel->getSketch();
  std::vector<double> moves;
  for (int i = 1; i < sketch->getLayerCount(); ++i) {
    if (sketch->getLayer(i)->isFullCanvas)
      continue;
    sketch->setCurrentLayerIndex(i);
    timeStrokeMoves(area, i % 8, &moves);
  }
  settle(area);
  SaveFigures figures;
  // The plain reference: whole repaints of the canvas as composed, nothing changed.
  area.timing = true;
  for (int i = 0; i < 9; ++i)
    area.repaint();
  figures.composedPaintMs = BenchTiming::median(area.paints);
  area.paints.clear();
  const int compositionsBefore = area.compositionCount();
  QTimer repaints;
  repaints.setInterval(50);
  QObject::connect(&repaints, &QTimer::timeout, &area, [&area] { area.update(); });
  {
    const Pinger pinger;
    QElapsedTimer wall;
    wall.start();
    const auto pressed = std::chrono::steady_clock::now();
    const double cpu = BenchTiming::threadCpuMs();
    repaints.start();
    QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier));
    QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyRelease, Qt::Key_S, Qt::ControlModifier));
    while (!window.isDone() && wall.elapsed() < 120000)
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    figures.wallMs = wall.nsecsElapsed() / 1e6;
    figures.cpuMs = BenchTiming::threadCpuMs() - cpu;
    const auto ended = std::chrono::steady_clock::now();
    repaints.stop();
    // The pings posted while the save ran, handled now.
    QApplication::processEvents(QEventLoop::AllEvents);
    figures.progressShown = pinger.progressShown();
    if (figures.progressShown) {
      figures.shownAfterMs = std::chrono::duration<double, std::milli>(pinger.shownAt() - pressed).count();
      figures.progressStayedMs = std::chrono::duration<double, std::milli>(ended - pinger.shownAt()).count();
      figures.unansweredMs = pinger.longestUnansweredMs();
    }
  }
  figures.compositions = area.compositionCount() - compositionsBefore;
  figures.paints = int(area.paints.size());
  if (!area.paints.empty()) {
    figures.paintMedianMs = BenchTiming::median(area.paints);
    figures.paintMaxMs = *std::max_element(area.paints.begin(), area.paints.end());
  }
  area.timing = false;
  settle(area);
  figures.saved = window.isSaved();
  TApp::instance()->getPanelHandle()->setPanel(nullptr);
  return figures;
}

// "+" on the panel shown in a 1000 x 750 canvas while a save holds every thread of the encoding pool, then the
// press and first move of a stroke on the new layer, the pool still held: the longest of those moves over a few
// rounds, in wall and in the GUI thread's own processor milliseconds.
Longest timeFirstMoveWithEncodingHeld(Halvern::Panel *panel)
{
  SketchArea area;
  area.resize(1000, 750);
  area.setSketch(panel->getSketch());
  TApp::instance()->getPanelHandle()->setPanel(panel);
  area.show();
  settle(area);
  Longest firstMove;
  for (int round = 0; round < 3; ++round) {
    QThreadPool *encoding = TThreadPools::encoding();
    std::atomic<bool> held{true};
    for (int i = 0; i < encoding->maxThreadCount(); ++i)
      encoding->start([&held] {
        while (held.load())
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    addLayer(panel, QObject::tr("Layer"), QImage());
    QApplication::processEvents();
    const QPointF start(200 + 100 * round, 200);
    sendMouse(&area, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    QElapsedTimer wall;
    wall.start();
    const double cpu = BenchTiming::threadCpuMs();
    sendMouse(&area, QEvent::MouseMove, start + QPointF(8, 3), Qt::NoButton, Qt::LeftButton);
    QApplication::processEvents();
    firstMove.add({wall.nsecsElapsed() / 1e6, BenchTiming::threadCpuMs() - cpu});
    held = false;
    sendMouse(&area, QEvent::MouseButtonRelease, start + QPointF(8, 3), Qt::LeftButton, Qt::NoButton);
    encoding->waitForDone();
    settle(area);
  }
  TApp::instance()->getPanelHandle()->setPanel(nullptr);
  return firstMove;
}

// The first view of a reopened panel in a canvas the size of a full screen (1440 x 1080 for the 4:3 canvas), fitted
// as the full-screen view shows it or at 1:1 about its centre: the milliseconds until every picture is shown in
// full, and the longest the GUI thread stayed busy meanwhile in one go (its answer to input).
struct FirstView
{
  double shownMs = 0.0;
  double longestBusyMs = 0.0;
  bool shown = false;
};

FirstView timeFirstView(Halvern::Panel *panel, bool oneToOne)
{
  SketchArea area;
  area.heightFollowsWidth = false;
  area.resize(1440, 1080);
  area.setSketch(panel->getSketch());
  TApp::instance()->getPanelHandle()->setPanel(panel);
  if (oneToOne)
    area.zoom(QPointF(720, 540), double(kHeavyCanvas.height()) / area.height());
  int paints = 0;
  PaintCounter counter(&paints);
  area.installEventFilter(&counter);
  FirstView view;
  QElapsedTimer total;
  total.start();
  area.show();
  bool loaded = false;
  while (total.elapsed() < 120000) {
    QElapsedTimer busy;
    busy.start();
    QApplication::processEvents(QEventLoop::AllEvents);
    view.longestBusyMs = std::max(view.longestBusyMs, busy.nsecsElapsed() / 1e6);
    // The repaint asked for as the last picture arrived comes with the next pass.
    if (loaded)
      break;
    loaded = paints > 0 && !area.isLoadingPictures() && !area.isComposing();
    if (!loaded)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  view.shownMs = total.nsecsElapsed() / 1e6;
  view.shown = loaded;
  area.removeEventFilter(&counter);
  TApp::instance()->getPanelHandle()->setPanel(nullptr);
  return view;
}

// The plain reference of a first view: the panel's layer files read with QImage one after the other and composed
// over a canvas-sized picture, in milliseconds.
double plainReadAndComposite(Halvern::Panel *panel)
{
  QElapsedTimer timer;
  timer.start();
  QImage canvas(kHeavyCanvas, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::white);
  QPainter painter(&canvas);
  Sketch *sketch = panel->getSketch();
  for (int i = 0; i < sketch->getLayerCount(); ++i) {
    const Layer *layer = sketch->getLayer(i);
    if (!layer->imageFile.isEmpty())
      painter.drawImage(layer->getBBoxTopLeft(), QImage(layer->imageFile.getQString()));
  }
  painter.end();
  return timer.nsecsElapsed() / 1e6;
}

// In a process of its own, so that its peak memory is the panel's: the first full-screen view of the reopened panel
// of file, fitted and at 1:1, each from a cold cache, against a plain read and composite of its layers; then "+"
// and the stroke after it on the reopened panel, then on a fresh board's panel of the same canvas. Prints the
// figures, the peak memory and the budget.
int newLayerOnHeavyPanel(const QString &file)
{
  QUndoStack undoStack;
  TApp::setToolFactory(installTools);
  TApp *app = TApp::instance();
  app->setUndoStack(&undoStack);
  app->getToolHandle()->setTool(QStringLiteral("PaintBrush"));
  StoryBoard *board = RealBoard::reopenAsCurrent(file);
  if (!board)
    return 1;
  const double plainView = plainReadAndComposite(RealBoard::panels(board).first());
  board = RealBoard::reopenAsCurrent(file);
  const FirstView fitted = board ? timeFirstView(RealBoard::panels(board).first(), false) : FirstView();
  board = RealBoard::reopenAsCurrent(file);
  const FirstView oneToOne = board ? timeFirstView(RealBoard::panels(board).first(), true) : FirstView();
  board = RealBoard::reopenAsCurrent(file);
  const std::pair<Longest, Longest> heavyViews =
      board ? timeViewChanges(RealBoard::panels(board).first()) : std::pair<Longest, Longest>();
  board = RealBoard::reopenAsCurrent(file);
  const Longest heavyFlicks = board ? timeWheelFlicks(RealBoard::panels(board).first()) : Longest();
  board = RealBoard::reopenAsCurrent(file);
  const Longest heavyHeld = board ? timeFirstMoveWithEncodingHeld(RealBoard::panels(board).first()) : Longest();
  Longest heavyFirstFlick[2];
  for (const int direction : {1, -1}) {
    board = RealBoard::reopenAsCurrent(file);
    if (board)
      heavyFirstFlick[direction < 0] = timeFirstFlick(RealBoard::panels(board).first(), direction);
  }
  undoStack.clear();
  board = RealBoard::reopenAsCurrent(file);
  if (!board)
    return 1;
  std::vector<double> heavy, heavyMoves;
  const bool heavyShown = timeNewLayers(RealBoard::panels(board).first(), &heavy, &heavyMoves);
  const double peak = BenchTiming::peakMemoryMb();
  // Saved over its own file, the board's last use here: its new layers written, the others renamed in place.
  const SaveFigures heavySave = timeSave(RealBoard::panels(board).first(), file);
  const double peakWithSave = BenchTiming::peakMemoryMb();
  undoStack.clear();

  auto *fresh = new StoryBoard;
  StoryBoardBuilder builder(*fresh);
  builder.canvas(kHeavyCanvas);
  app->getStoryBoardHandle()->setStoryBoard(fresh);
  Halvern::Panel *freshPanel = builder.addSceneOfPanels(1)->getPanel(0);
  builder.finish();
  std::vector<double> plain, plainMoves;
  const bool plainShown = timeNewLayers(freshPanel, &plain, &plainMoves);
  undoStack.clear();
  const std::pair<Longest, Longest> plainViews = timeViewChanges(freshPanel);
  const Longest plainFlicks = timeWheelFlicks(freshPanel);
  const Longest plainHeld = timeFirstMoveWithEncodingHeld(freshPanel);
  Longest plainFirstFlick[2];
  for (const int direction : {1, -1})
    plainFirstFlick[direction < 0] = timeFirstFlick(freshPanel, direction);
  // Its first save, beside the heavy board's file.
  const SaveFigures plainSave = timeSave(freshPanel, QFileInfo(file).dir().filePath(QStringLiteral("fresh.qsb")));
  undoStack.clear();
  app->getStoryBoardHandle()->setStoryBoard(nullptr);
  app->setUndoStack(nullptr);
  std::printf(
      "%.3f %.3f %.3f %.3f %.1f %lld %d %.3f %.3f %.3f %.3f %.1f %.1f %.1f %.1f %.1f %d "
      "%.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f "
      "%.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %d %.1f %.1f %.1f "
      "%d %.2f %.2f %d %.2f %d %.1f %.1f %d %.2f %.2f %d %.2f %d %.1f %.1f\n",
      BenchTiming::median(heavy), *std::max_element(heavy.begin(), heavy.end()), BenchTiming::median(plain),
      *std::max_element(plain.begin(), plain.end()), peak, qlonglong(TImageCache::defaultBudget() / (1024 * 1024)),
      heavyShown && plainShown ? 1 : 0, BenchTiming::median(heavyMoves),
      *std::max_element(heavyMoves.begin(), heavyMoves.end()), BenchTiming::median(plainMoves),
      *std::max_element(plainMoves.begin(), plainMoves.end()), fitted.shownMs, fitted.longestBusyMs, oneToOne.shownMs,
      oneToOne.longestBusyMs, plainView, fitted.shown && oneToOne.shown ? 1 : 0, heavyViews.first.wallMs,
      heavyViews.first.cpuMs, plainViews.first.wallMs, plainViews.first.cpuMs, heavyViews.second.wallMs,
      heavyViews.second.cpuMs, plainViews.second.wallMs, plainViews.second.cpuMs, heavyHeld.wallMs, heavyHeld.cpuMs,
      plainHeld.wallMs, plainHeld.cpuMs, heavyFlicks.wallMs, heavyFlicks.cpuMs, plainFlicks.wallMs, plainFlicks.cpuMs,
      heavyFirstFlick[0].wallMs, heavyFirstFlick[0].cpuMs, plainFirstFlick[0].wallMs, plainFirstFlick[0].cpuMs,
      heavyFirstFlick[1].wallMs, heavyFirstFlick[1].cpuMs, plainFirstFlick[1].wallMs, plainFirstFlick[1].cpuMs,
      heavySave.wallMs, heavySave.cpuMs, plainSave.wallMs, plainSave.cpuMs, heavySave.saved && plainSave.saved ? 1 : 0,
      peakWithSave, heavySave.unansweredMs, plainSave.unansweredMs, heavySave.paints, heavySave.paintMedianMs,
      heavySave.paintMaxMs, heavySave.compositions, heavySave.composedPaintMs, heavySave.progressShown ? 1 : 0,
      heavySave.shownAfterMs, heavySave.progressStayedMs, plainSave.paints, plainSave.paintMedianMs,
      plainSave.paintMaxMs, plainSave.compositions, plainSave.composedPaintMs, plainSave.progressShown ? 1 : 0,
      plainSave.shownAfterMs, plainSave.progressStayedMs);
  return 0;
}

void reportNewLayerOnHeavyPanel()
{
  QTemporaryDir dir;
  const QString file = dir.path() + QStringLiteral("/heavy.qsb");
  if (!writeHeavyPanel(file))
    return;
  const QList<double> figures = BenchTiming::childFigures({QStringLiteral("--new-layer"), file});
  if (figures.size() < 65) {
    std::printf("\"+\" on a panel of %d drawn 4000x3000 layers: the measuring process failed\n", kHeavyLayers);
    return;
  }
  std::printf("\"+\" on a saved and reopened panel of %d drawn 4000x3000 layers, image cache budget %.0f MB (the "
              "default here), %d cores: median of %d %.2f ms, slowest %.2f ms (goal < 16 ms)%s; plain reference, "
              "\"+\" on a fresh board's panel of the same canvas: median %.2f ms, slowest %.2f ms; peak memory "
              "%.0f MB; load %s\n",
              kHeavyLayers, figures[5], QThread::idealThreadCount(), kNewLayers, figures[0], figures[1],
              figures[6] > 0 ? "" : " NOT ALWAYS SHOWN", figures[2], figures[3], figures[4],
              qPrintable(BenchTiming::loadAverage()));
  std::printf("  the first %d moves of the paint brush stroke after each \"+\": median %.2f ms, slowest %.2f ms (goal "
              "< 16 ms on 8 cores, < 33 ms on 2); plain reference, the same on the fresh board's panel: median "
              "%.2f ms, slowest %.2f ms\n",
              kStrokeMoves, figures[7], figures[8], figures[9], figures[10]);
  std::printf("  first view of the reopened panel in a 1440x1080 canvas, cold cache: fitted as full screen shows it, "
              "every picture shown in full after %.0f ms, longest GUI-thread busy stretch %.1f ms; at 1:1 %.0f ms, "
              "busy stretch %.1f ms (goal < 100 ms)%s; plain reference, its %d layers read with QImage and composed "
              "one after the other on one thread: %.0f ms\n",
              figures[11], figures[12], figures[13], figures[14], figures[16] > 0 ? "" : " NOT ALL SHOWN",
              kHeavyLayers, figures[15]);
  std::printf("  longest GUI-thread event (wall ms / GUI-thread CPU ms, goal CPU < 50 ms): a zoom in and out by the "
              "wheel %.1f / %.1f, plain reference on the fresh board's panel %.1f / %.1f; full screen and back (the "
              "canvas 1000x750 to 1440x1080 and back) %.1f / %.1f, plain reference %.1f / %.1f\n",
              figures[17], figures[18], figures[19], figures[20], figures[21], figures[22], figures[23],
              figures[24]);
  std::printf("  wheel flicks of 6 notches in and 6 out, 8 ms apart, on the panel full screen at 1920x1080 (the canvas "
              "1440x1080), past 1:2 where the layers are drawn from their full pixels: longest GUI-thread event %.1f "
              "/ %.1f (wall ms / GUI-thread CPU ms, goal CPU <= 50 ms); plain reference on the fresh board's panel "
              "%.1f / %.1f\n",
              figures[29], figures[30], figures[31], figures[32]);
  std::printf("  the first wheel flick of 6 notches on the panel just opened (its pictures read) and shown full "
              "screen at 1920x1080, each direction after a load of its own (wall ms / GUI-thread CPU ms, goal CPU <= "
              "50 ms, %d cores): in %.1f / %.1f, plain reference on the fresh board's panel %.1f / %.1f; out (after an "
              "untimed flick in) %.1f / %.1f, plain reference %.1f / %.1f; peak memory %.0f MB\n",
              QThread::idealThreadCount(), figures[33], figures[34], figures[35], figures[36], figures[37], figures[38],
              figures[39], figures[40], figures[4]);
  const int cores = QThread::idealThreadCount();
  const auto shownText = [](double shown, double after) {
    return shown > 0 ? QStringLiteral("after %1 ms").arg(after, 0, 'f', 0) : QStringLiteral("never");
  };
  std::printf("  Ctrl+S after drawing on %d new layers of the panel (their pixels over the whole canvas) and a stroke "
              "on each of its %d drawn layers, shown full screen at 1920x1080 and saved over its file with "
              "the progress dialog (shown after half a second), %d cores: the save %.1f ms wall, GUI-thread CPU %.1f "
              "ms (goal <= 50 ms)%s; plain reference, the first save of the fresh board's panel drawn on alike: %.1f "
              "ms wall, CPU %.1f ms; peak memory with the save %.0f MB; load %s\n",
              kNewLayers, kHeavyLayers, cores, figures[41], figures[42], figures[45] > 0 ? "" : " SAVE FAILED",
              figures[43], figures[44], figures[46], qPrintable(BenchTiming::loadAverage()));
  std::printf("    the canvas repainted every 50 ms while the save ran, %d cores: %.0f paints, median %.2f ms, slowest "
              "%.2f ms, its layers composed %.0f times meanwhile; plain reference, a paint of the canvas as composed "
              "before the save: median %.2f ms; the fresh board's save: %.0f paints, median %.2f ms, slowest %.2f ms, "
              "composed %.0f times, its canvas as composed %.2f ms; peak memory with the save %.0f MB\n",
              cores, figures[49], figures[50], figures[51], figures[52], figures[53], figures[57], figures[58],
              figures[59], figures[60], figures[61], figures[46]);
  std::printf(
      "    once the progress showed (%s), %d cores: the longest a posted event (a timer, a repaint asked for, a "
      "worker's hand-back; keys pressed then, which it refuses) waited for the GUI thread %.1f ms, the progress "
      "staying %.1f ms; plain reference, the fresh board's save: progress shown %s, a posted event waited %.1f ms, "
      "the progress staying %.1f ms; peak memory with the save %.0f MB\n",
      qPrintable(shownText(figures[54], figures[55])), cores, figures[47], figures[56],
      qPrintable(shownText(figures[62], figures[63])), figures[48], figures[64], figures[46]);
  std::printf("  the first move after \"+\" with every encoding thread held (wall ms / GUI-thread CPU ms, goal CPU < 16 "
              "ms): slowest of 3 %.1f / %.1f; plain reference %.1f / %.1f\n",
              figures[25], figures[26], figures[27], figures[28]);
}

} // namespace

BENCHMARK(BM_DrawLineReference)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PencilStroke)->Unit(benchmark::kMicrosecond)->UseRealTime();
// Medians of five runs for the paint brush's figures and their references.
BENCHMARK(BM_PaintBrushStroke)
    ->Arg(24)
    ->Arg(100)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);
BENCHMARK(BM_PaintBrushStrokeReference)
    ->Arg(24)
    ->Arg(100)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);
BENCHMARK(BM_PaintBrushStrokeFullPressure)
    ->Arg(24)
    ->Arg(100)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);
BENCHMARK(BM_PaintBrushStrokeFullPressureReference)
    ->Arg(24)
    ->Arg(100)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);
BENCHMARK(BM_PaintBrushStrokeHalfOpacity)->Arg(24)->Arg(100)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_AirBrushStroke)->Arg(24)->Arg(100)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char **argv)
{
  // The strokes reach the canvas as they reach the program's.
  configureProcess();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  TimedApplication app(argc, argv);
  configureApplication();
  if (argc > 2 && QByteArray(argv[1]) == "--new-layer")
    return newLayerOnHeavyPanel(QString::fromLocal8Bit(argv[2]));
  // The heavy panel's figures alone, as on a loaded machine the whole run takes long.
  if (argc > 1 && QByteArray(argv[1]) == "--heavy-panel") {
    reportNewLayerOnHeavyPanel();
    return 0;
  }
  replayStroke();
  reportNewLayerOnHeavyPanel();
  compareStrokeTimes();
  for (const bool pressure : {true, false}) {
    comparePixels("paint brush", BrushStamp::paintBrush(100, Qt::black), pressure);
    comparePixels("airbrush", BrushStamp::airBrush(100, Qt::black), pressure);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
