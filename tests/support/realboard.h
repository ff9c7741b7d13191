#pragma once

// Boards like an artist's, for the benchmarks and the tests that need real drawings: every panel has a paper
// background (opaque, grainy and mottled, as a scanned or textured paper is) and two transparent layers of
// pencil lines and tone patches that touch about a third of the canvas, spread over most of it. The board is
// written to a storyboard file with the program's own writer and opened again, so that its pictures come from
// PNG files into a cold image cache, as a user's board does after opening it. The same shape and seed always
// give the same board. Header-only, on the model and its file code alone.

#include "layer.h"
#include "panel.h"
#include "scene.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardbuilder.h"
#include "storyboardxmlreader.h"
#include "storyboardxmlwriter.h"
#include "testmodelcontext.h"
#include "transition.h"
#include "trop.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QSize>
#include <QString>

#include <cmath>
#include <memory>
#include <vector>

namespace RealBoard
{
struct Shape
{
  int panels = 30;
  int panelsPerScene = 10;
  QSize canvas = QSize(1920, 1080);
  // A dissolve from every n-th panel of a scene into the next one; 0 for none.
  int dissolveEvery = 0;
  quint32 seed = 1;
};

// An opaque paper picture: a warm tone, a slow mottling and, unless left out, a grain on every pixel, different
// for each seed.
inline QImage paper(const QSize &size, quint32 seed, bool grained = true)
{
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull())
    return image;
  QRandomGenerator random(seed * 2654435761u + 17);
  // The mottling: values on a coarse grid, blended between its points.
  const int cell = 48;
  const int gridW = size.width() / cell + 2, gridH = size.height() / cell + 2;
  std::vector<float> grid(size_t(gridW) * size_t(gridH));
  for (float &value : grid)
    value = float(random.bounded(13.0)) - 6.0f;
  const int baseR = 236 + int(random.bounded(12)), baseG = 228 + int(random.bounded(12)),
            baseB = 208 + int(random.bounded(14));
  quint32 state = seed * 747796405u + 2891336453u;
  for (int y = 0; y < size.height(); ++y) {
    auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
    const int gy = y / cell;
    const float fy = float(y % cell) / cell;
    for (int x = 0; x < size.width(); ++x) {
      const int gx = x / cell;
      const float fx = float(x % cell) / cell;
      const float *row0 = &grid[size_t(gy) * gridW + gx], *row1 = row0 + gridW;
      const float mottle = (row0[0] * (1 - fx) + row0[1] * fx) * (1 - fy) + (row1[0] * (1 - fx) + row1[1] * fx) * fy;
      // A cheap generator of its own for the grain: the pixels are too many for QRandomGenerator.
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      const int grain = grained ? int(state % 5) - 2 : 0;
      const int shift = int(mottle) + grain;
      line[x] = qRgb(qBound(0, baseR + shift, 255), qBound(0, baseG + shift, 255), qBound(0, baseB + shift, 255));
    }
  }
  return image;
}

// A stroke's path: quadratic segments from start, each reaching up to reach (times scale) either way, its
// control point off the middle by up to wobble.
inline QPainterPath curve(QRandomGenerator &random, QPointF at, int segments, const QSizeF &reach, double scale,
                          double wobble)
{
  QPainterPath path;
  path.moveTo(at);
  for (int k = 0; k < segments; ++k) {
    const QPointF step((random.bounded(2 * reach.width()) - reach.width()) * scale,
                       (random.bounded(2 * reach.height()) - reach.height()) * scale);
    const QPointF control =
        at + step * 0.5 + QPointF(random.bounded(2 * wobble) - wobble, random.bounded(2 * wobble) - wobble);
    at += step;
    path.quadTo(control, at);
  }
  return path;
}

// A transparent picture of a layer drawn on, spread over the canvas and touching about a third of its pixels:
// translucent tone patches and pencil lines of varied widths and greys or, broad, long strokes of a large brush in
// flat colours, some translucent.
inline QImage drawing(const QSize &size, quint32 seed, bool broad = false)
{
  QImage image = TRop::transparentImage(size);
  if (image.isNull())
    return image;
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QRandomGenerator random(seed * 2246822519u + 3);
  const auto point = [&] {
    return QPointF(random.bounded(size.width()), random.bounded(size.height()));
  };
  const double scale = size.width() / 1920.0;
  if (broad) {
    for (int i = 0; i < 20; ++i) {
      const QPainterPath stroke = curve(random, point(), 3, QSizeF(350, 250), scale, 150);
      const QColor colour = QColor::fromHsv(int(random.bounded(360)), 60 + int(random.bounded(160)),
                                            60 + int(random.bounded(180)), random.bounded(3) == 0 ? 140 : 255);
      painter.setPen(QPen(colour, (40 + random.bounded(50.0)) * scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter.drawPath(stroke);
    }
    painter.end();
    return image;
  }
  // Tone patches: the shading of a sketch.
  painter.setPen(Qt::NoPen);
  for (int i = 0; i < 7; ++i) {
    const QPointF centre = point();
    QPainterPath patch;
    const double radius = (70 + random.bounded(110)) * scale;
    patch.moveTo(centre + QPointF(radius, 0));
    for (int k = 1; k <= 9; ++k) {
      const double angle = k * 2 * M_PI / 9;
      const double r = radius * (0.6 + random.bounded(0.6));
      patch.lineTo(centre + QPointF(r * std::cos(angle), r * std::sin(angle)));
    }
    patch.closeSubpath();
    const int grey = 60 + int(random.bounded(120));
    painter.setBrush(QColor(grey, grey, grey + int(random.bounded(30)), 40 + int(random.bounded(70))));
    painter.drawPath(patch);
  }
  // Pencil lines: curves of a few segments, mostly dark, some coloured.
  painter.setBrush(Qt::NoBrush);
  for (int i = 0; i < 150; ++i) {
    const QPointF start = point();
    const QPainterPath stroke = curve(random, start, 2 + int(random.bounded(4)), QSizeF(200, 150), scale, 60);
    const bool coloured = random.bounded(5) == 0;
    const int grey = 20 + int(random.bounded(70));
    const QColor colour = coloured ? QColor::fromHsv(int(random.bounded(360)), 160, 150, 120 + int(random.bounded(135)))
                                   : QColor(grey, grey, grey, 150 + int(random.bounded(105)));
    painter.setPen(QPen(colour, (2 + random.bounded(9.0)) * scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(stroke);
  }
  painter.end();
  return image;
}

// An opaque paper of one colour, as an artist picks a plain paper: a light tone of its own for each seed.
inline QImage flatPaper(const QSize &size, quint32 seed)
{
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  QRandomGenerator random(seed * 2654435761u + 29);
  image.fill(QColor(225 + int(random.bounded(30)), 220 + int(random.bounded(30)), 205 + int(random.bounded(40))));
  return image;
}

// Draws panel index's paper and its two layers into its sketch, which has only its background, as the artist
// leaves them: every picture modified, the drawn layers kept at their drawn area as a save stores them.
inline void drawPanel(Halvern::Panel *panel, int index, quint32 seed)
{
  Sketch *sketch = panel->getSketch();
  Layer *background = sketch->getLayer(0);
  background->setRaster(paper(background->canvasSize, seed * 1000u + quint32(index)));
  background->imageState = ImageModified;
  for (int j = 0; j < 2; ++j) {
    auto *layer = new Layer(false);
    layer->name = QStringLiteral("Layer %1").arg(j + 1);
    sketch->addLayer(layer);
    layer->setRaster(drawing(layer->canvasSize, seed * 1000u + quint32(index) * 2u + quint32(j) + 500000u));
    layer->imageState = ImageModified;
    layer->cropToBBox();
  }
}

// Draws a board of the shape into storyBoard, which becomes the context's current one, and saves it to path with
// the storyboard writer a scene at a time, as an artist saves while drawing: the pictures of the scenes already
// saved may leave memory. False, with the reason in error, when a save fails.
inline bool draw(StoryBoard &storyBoard, const QString &path, const Shape &shape, TestModelContext &context,
                 QString *error = nullptr)
{
  context.canvasSize = shape.canvas;
  context.cameraSize = shape.canvas;
  StoryBoardBuilder builder(storyBoard, &context);
  builder.canvas(shape.canvas);
  storyBoard.setCameraSize(shape.canvas);
  bool ok = true;
  for (int done = 0, scene = 0; ok && done < shape.panels; ++scene) {
    const int count = qMin(shape.panelsPerScene, shape.panels - done);
    const QList<Halvern::Panel *> panels = builder.addVariedPanels(count, count, shape.seed + quint32(scene));
    for (int k = 0; k < count; ++k) {
      drawPanel(panels.at(k), done + k, shape.seed);
      if (shape.dissolveEvery > 0 && k + 1 < count && (k + 1) % shape.dissolveEvery == 0) {
        auto *dissolve = new DissolveTransition(panels.at(k), panels.at(k + 1));
        dissolve->setStartDuration(4);
        dissolve->setEndDuration(4);
        panels.at(k)->setEndTransition(dissolve);
        panels.at(k + 1)->setStartTransition(dissolve);
      }
    }
    done += count;
    builder.finish();
    StoryboardXmlWriter writer(&storyBoard, QFileInfo(path));
    ok = writer.saveToFile(true);
    if (!ok && error)
      *error = writer.errorString();
  }
  return ok;
}

// Writes a board of the shape to path, as draw() does, and closes it.
inline bool write(const QString &path, const Shape &shape, TestModelContext &context, QString *error = nullptr)
{
  bool ok = false;
  {
    StoryBoard storyBoard;
    ok = draw(storyBoard, path, shape, context, error);
    context.currentStoryBoard = nullptr;
  }
  return ok;
}

// Opens the board at path as the context's current storyboard: the XML read, every picture still in its file.
// Null, with the reason in error, when it cannot be read.
inline std::unique_ptr<StoryBoard> open(const QString &path, TestModelContext &context, QString *error = nullptr)
{
  auto storyBoard = std::make_unique<StoryBoard>();
  context.currentStoryBoard = storyBoard.get();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    if (error)
      *error = file.errorString();
    context.currentStoryBoard = nullptr;
    return nullptr;
  }
  StoryboardXmlReader reader(storyBoard.get(), QFileInfo(path));
  if (!reader.readStoryboard(&file)) {
    if (error)
      *error = reader.errorString();
    context.currentStoryBoard = nullptr;
    return nullptr;
  }
  context.canvasSize = storyBoard->getCanvasSize();
  return storyBoard;
}

// Every panel of a board in its order.
inline QList<Halvern::Panel *> panels(StoryBoard *storyBoard)
{
  QList<Halvern::Panel *> all;
  for (Halvern::Scene *scene : storyBoard->getScenes())
    all += scene->getPanels();
  return all;
}

// Every layer of the panels' drawings, panel after panel.
inline QList<Layer *> layers(const QList<Halvern::Panel *> &panels)
{
  QList<Layer *> all;
  for (Halvern::Panel *panel : panels)
    for (int j = 0; j < panel->getSketch()->getLayerCount(); ++j)
      all << panel->getSketch()->getLayer(j);
  return all;
}
} // namespace RealBoard
