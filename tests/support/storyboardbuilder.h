#pragma once

// The one storyboard builder of the tests and benchmarks: scenes of panels, with or without drawings, built into a
// storyboard that a model context holds as its current one, plus drawn layers for the panels. Each test or
// benchmark adds what it is about (captions, transitions, cameras, pictures) to what the builder made.
// Header-only and on the model alone, so that the model tests and the benchmarks can use it.

#include "layer.h"
#include "panel.h"
#include "placement.h"
#include "scene.h"
#include "sketch.h"
#include "storyboard.h"
#include "testmodelcontext.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPen>
#include <QRandomGenerator>
#include <QSize>

class StoryBoardBuilder
{
public:
  // Builds into the storyboard. With a context, the storyboard becomes its current one, which new panels and
  // layers are made for; without, the caller has made it current (through TApp, say).
  explicit StoryBoardBuilder(StoryBoard &storyBoard, TestModelContext *context = nullptr)
      : m_storyBoard(storyBoard), m_context(context)
  {
    if (m_context)
      m_context->currentStoryBoard = &m_storyBoard;
  }

  // The storyboard's canvas and, so that new layers get it too, the context's.
  StoryBoardBuilder &canvas(const QSize &size)
  {
    if (m_context)
      m_context->canvasSize = size;
    m_storyBoard.setCanvasSize(size);
    return *this;
  }

  // Appends a scene with a panel per duration. With drawings, each panel has a drawing with its background
  // layer; without, panels have no content, which is all the frame map, captions and transitions need.
  Halvern::Scene *addScene(const QList<int> &durations, bool drawings = true)
  {
    Halvern::Scene *scene = addSceneOfPanels(int(durations.size()), drawings);
    for (int i = 0; i < durations.size(); ++i)
      scene->getPanel(i)->setDuration(durations.at(i));
    return scene;
  }

  // Appends a scene of panels with the default duration.
  Halvern::Scene *addSceneOfPanels(int panelCount, bool drawings = true)
  {
    auto *scene = new Halvern::Scene(true);
    m_storyBoard.addScene(scene);
    for (int i = 0; i < panelCount; ++i)
      new Halvern::Panel(scene, drawings);
    return scene;
  }

  // Appends panelCount panels in scenes of panelsPerScene, each of 6 to 45 frames drawn from a generator seeded
  // with seed: the storyboard of varied timing that the benchmarks measure on.
  QList<Halvern::Panel *> addVariedPanels(int panelCount, int panelsPerScene, quint32 seed, bool drawings = true)
  {
    QRandomGenerator random(seed);
    QList<Halvern::Panel *> panels;
    for (int s = 0; s < panelCount / panelsPerScene; ++s) {
      for (Halvern::Panel *panel : addSceneOfPanels(panelsPerScene, drawings)->getPanels()) {
        panel->setDuration(6 + int(random.bounded(40)));
        panels.append(panel);
      }
    }
    return panels;
  }

  // Numbers the scenes and indexes the panels, as a storyboard read from a file has them.
  StoryBoard &finish()
  {
    m_storyBoard.renumberScenes();
    m_storyBoard.rebuildPanelIndex();
    return m_storyBoard;
  }

private:
  StoryBoard &m_storyBoard;
  TestModelContext *m_context;
};

// Paints a few strokes, opaque and translucent and different for each seed, over the whole canvas of a layer and
// marks it modified.
inline void drawOnLayer(Layer *layer, int seed)
{
  layer->expandToCanvas();
  QImage image = layer->getImage().copy();
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor::fromHsv((seed * 37) % 360, 200, 200), 3 + seed % 4));
  painter.drawLine(10 + seed % 50, 20, 200, 40 + seed % 90);
  painter.setPen(QPen(QColor(0, 0, 255, 90), 6));
  painter.drawEllipse(QPoint(60 + seed % 100, 80), 20 + seed % 15, 15);
  painter.end();
  layer->setRaster(image);
  layer->imageState = ImageModified;
}

// Adds a layer drawn by drawOnLayer on top of a sketch, with its start and end placements.
inline Layer *addDrawnLayer(Sketch *sketch, int seed, const Placement &start = Placement(),
                            const Placement &end = Placement())
{
  auto *layer = new Layer(false);
  sketch->addLayer(layer);
  drawOnLayer(layer, seed);
  layer->setPlacement(start, StartMatrix);
  layer->setPlacement(end, EndMatrix);
  return layer;
}
