#pragma once

// A storyboard file of coloured panels with captions, written through the application's current storyboard so
// that a test or a benchmark can open it in the main window as a user opens a file. Header-only: the benchmarks
// include it too.

#include "layer.h"
#include "panel.h"
#include "scene.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardbuilder.h"
#include "storyboardhandle.h"
#include "storyboardxmlwriter.h"
#include "tapp.h"

#include <QColor>
#include <QFileInfo>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QString>

namespace PanelStoryBoard
{
// The colour of panel i's background, different for neighbours.
inline QColor backgroundColor(int i)
{
  return QColor::fromHsv((i * 47) % 360, 120, 235);
}

// The plain caption text of column j of panel i.
inline QString captionText(int i, int j)
{
  return QStringLiteral("Panel %1, caption %2").arg(i + 1).arg(j + 1);
}

// Replaces the current storyboard with one of scenes of the given panel counts, each panel with a background
// of its own colour carrying its number, upperLayers drawn layers above it and one caption text per column.
inline StoryBoard *build(const QList<int> &panelsPerScene, const QSize &canvas, int upperLayers = 0)
{
  TApp *app = TApp::instance();
  StoryBoardHandle *handle = app->getStoryBoardHandle();
  app->getPreferences().canvasSize = canvas;
  app->getPreferences().cameraSize = canvas;
  handle->setStoryBoard(new StoryBoard);
  StoryBoard *storyBoard = handle->getStoryBoard();
  StoryBoardBuilder builder(*storyBoard);
  builder.canvas(canvas);
  storyBoard->setCameraSize(canvas);
  int index = 0;
  for (int count : panelsPerScene) {
    Halvern::Scene *scene = builder.addSceneOfPanels(count);
    for (int k = 0; k < count; ++k, ++index) {
      Halvern::Panel *panel = scene->getPanel(k);
      QImage background(canvas, QImage::Format_ARGB32_Premultiplied);
      background.fill(backgroundColor(index));
      QPainter painter(&background);
      painter.setPen(QPen(Qt::black, canvas.width() / 80 + 1));
      painter.drawEllipse(QRect(canvas.width() / 4, canvas.height() / 4, canvas.width() / 2, canvas.height() / 2));
      QFont font = painter.font();
      font.setPixelSize(canvas.height() / 4);
      painter.setFont(font);
      painter.drawText(QRect(QPoint(0, 0), canvas), Qt::AlignCenter, QString::number(index + 1));
      painter.end();
      Layer *layer0 = panel->getSketch()->getLayer(0);
      layer0->setRaster(background);
      layer0->imageState = ImageModified;
      for (int l = 0; l < upperLayers; ++l) {
        QImage strokes(canvas, QImage::Format_ARGB32_Premultiplied);
        strokes.fill(Qt::transparent);
        QPainter upper(&strokes);
        upper.setPen(QPen(QColor::fromHsv((index * 31 + l * 90) % 360, 255, 160), canvas.width() / 100 + 1));
        const QPoint from(canvas.width() / 10 + l * canvas.width() / 4, canvas.height() * (l + 1) / (upperLayers + 2));
        upper.drawLine(from, from + QPoint(canvas.width() / 5, canvas.height() / 6));
        upper.end();
        auto *layer = new Layer(strokes, Placement(), false);
        layer->name = QStringLiteral("L%1").arg(l + 1);
        panel->getSketch()->addLayer(layer);
        // Kept at its painted area, as a drawn layer is stored.
        layer->cropToBBox();
        layer->imageState = ImageModified;
      }
      for (int j = 0; j < storyBoard->getCaptionTitleCount(); ++j)
        panel->setCaptionText(j, captionText(index, j));
    }
  }
  builder.finish();
  return storyBoard;
}

// The storyboard of build(), saved to path and then no longer current. False when the file cannot be written.
inline bool write(const QString &path, const QList<int> &panelsPerScene, const QSize &canvas, int upperLayers = 0)
{
  StoryBoard *storyBoard = build(panelsPerScene, canvas, upperLayers);
  StoryBoardHandle *handle = TApp::instance()->getStoryBoardHandle();
  StoryboardXmlWriter writer(storyBoard, QFileInfo(path));
  const bool written = writer.saveToFile(false);
  handle->setStoryBoard(nullptr);
  return written;
}
} // namespace PanelStoryBoard
