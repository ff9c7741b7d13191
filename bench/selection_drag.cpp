// Dragging a floating 1000 x 800 selection across a 1920 x 1080 layer with the selection tool: 60 moves, each
// followed by the canvas's repaint of the area it touched; against one QPainter::drawImage of the same picture.
#include "../tests/support/fakemainwindow.h"
#include "benchtiming.h"
#include "basictools.h"
#include "layer.h"
#include "panel.h"
#include "panelhandle.h"
#include "scene.h"
#include "selectiontool.h"
#include "sketch.h"
#include "sketcharea.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "toolhandle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QUndoStack>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
const QSize canvasSize(1920, 1080);
// QRect's bottom right corner is inclusive: here it is (1199, 899), not (1200, 900).
const QRect selected(200, 100, 1000, 800);
const int moves = 60;

// Draws the same picture on each call, so the layer being dragged over and the target of the
// reference draw start out with equal pixels.
QImage drawnLayer()
{
  QImage image(canvasSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // The colours stay in range up to the last stroke: at i = 39 red is 215 and blue 44. Alpha 200
  // leaves the strokes translucent.
  for (int i = 0; i < 40; ++i) {
    painter.setPen(QPen(QColor(20 + 5 * i, 40, 200 - 4 * i, 200), 4 + i % 7, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(100 + 40 * i, 80), QPointF(1800 - 30 * i, 1000));
  }
  painter.fillRect(QRect(600, 300, 500, 400), QColor(250, 200, 40, 180));
  return image;
}

// Delivers the event synchronously, so the widget's handler has run by the time this returns; the
// timed loop relies on that. The buttons argument is the state after the event, hence none for a
// release.
void mouse(SketchArea *area, QEvent::Type type, const QPointF &position, Qt::MouseButtons buttons)
{
  QMouseEvent event(type, position, area->mapToGlobal(position), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(area, &event);
}

}

int main(int argc, char **argv)
{
  QApplication app(argc, argv);
  TApp::setToolFactory(installTools);
  TApp *tapp = TApp::instance();
  QUndoStack stack;
  tapp->setUndoStack(&stack);

  auto *storyBoard = new StoryBoard;
  storyBoard->setCanvasSize(canvasSize);
  storyBoard->setCameraSize(canvasSize);
  tapp->getStoryBoardHandle()->setStoryBoard(storyBoard);
  auto *scene = new Halvern::Scene(true);
  storyBoard->addScene(scene);
  auto *panel = new Halvern::Panel(scene, true);
  storyBoard->rebuildPanelIndex();
  Sketch *sketch = panel->getSketch();
  auto *layer = new Layer(drawnLayer(), Placement(), false);
  sketch->addLayer(layer);
  // Index 1 is the drawn layer, added above the one the sketch already holds.
  sketch->setCurrentLayerIndex(1);
  tapp->getPanelHandle()->setPanel(panel);

  SketchArea area;
  area.resize(canvasSize);
  area.setSketch(sketch);
  area.show();
  // The canvas stands for the main window, so that the selection works on its panel.
  FakeMainWindow window;
  window.widget = &area;
  tapp->setMainWindow(&window);
  QApplication::setActiveWindow(&area);
  QElapsedTimer waited;
  waited.start();
  // Gives up after 5 s and carries on; the check before the timing then reports whether the window
  // was active.
  while (!tapp->isMainWindowActive() && waited.elapsed() < 5000)
    app.processEvents(QEventLoop::AllEvents, 50);
  tapp->getToolHandle()->setTool(QStringLiteral("Selection"));
  auto *tool = static_cast<SelectionTool *>(tapp->getToolHandle()->getTool(QStringLiteral("Selection")));

  // Select, then lift the pixels with a first press inside; the widget shows the canvas at its own size.
  const QPointF a = area.getViewMatrix().map(QPointF(selected.topLeft()));
  // The view matrix turns canvas positions into the widget positions that mouse events carry.
  const QPointF b = area.getViewMatrix().map(QPointF(selected.bottomRight()));
  mouse(&area, QEvent::MouseButtonPress, a, Qt::LeftButton);
  mouse(&area, QEvent::MouseMove, b, Qt::LeftButton);
  mouse(&area, QEvent::MouseButtonRelease, b, Qt::NoButton);
  // Pressed inside, away from the centre handle in the middle.
  QPointF point = a + (b - a) / 4;
  mouse(&area, QEvent::MouseMove, point, Qt::NoButton);
  mouse(&area, QEvent::MouseButtonPress, point, Qt::LeftButton);
  // Handles what the setup left pending, so that the first timed move doesn't pay for it.
  app.processEvents();
  // Without a floating picture of the full 1000 x 800 the figures would measure something else, so
  // the run stops here.
  if (!tool->getSelection()->isFloating() || tool->getSelection()->getFloatingPixmap().size() != selected.size()) {
    std::fprintf(stderr, "the selection does not float (active %d, selected %d x %d)\n", tapp->isMainWindowActive(),
                 tool->getSelection()->getBoundingRect().width(), tool->getSelection()->getBoundingRect().height());
    return 1;
  }

  QElapsedTimer timer;
  std::vector<double> moveTimes;
  for (int i = 0; i < moves; ++i) {
    // Thirty steps of 9 to the right, 270 in all, then thirty back; vertically each pair of steps,
    // -3 then +3, cancels out. The drag ends where it began.
    point += QPointF(i < moves / 2 ? 9 : -9, i % 2 ? 3 : -3);
    timer.start();
    mouse(&area, QEvent::MouseMove, point, Qt::LeftButton);
    // The repaint of what the move invalidated, as the event loop would do it next.
    QCoreApplication::sendPostedEvents(&area, QEvent::UpdateRequest);
    // Nanoseconds to microseconds, the unit of both medians.
    moveTimes.push_back(timer.nsecsElapsed() / 1e3);
  }
  mouse(&area, QEvent::MouseButtonRelease, point, Qt::NoButton);

  const QImage picture = tool->getSelection()->getFloatingPixmap();
  QImage target = drawnLayer();
  std::vector<double> drawTimes;
  for (int i = 0; i < moves; ++i) {
    timer.start();
    // The painter's set-up and end are timed as part of each reference draw.
    QPainter painter(&target);
    // The picture's left edge runs from 200 to 259, so it stays wholly inside the target and is
    // never clipped.
    painter.drawImage(QPoint(200 + i, 100), picture);
    painter.end();
    drawTimes.push_back(timer.nsecsElapsed() / 1e3);
  }

  const double move = BenchTiming::median(moveTimes);
  const double draw = BenchTiming::median(drawTimes);
  // The goal is only printed: a ratio above 3 doesn't change the exit code.
  std::printf("selection move + repaint: median %.0f us; drawImage of the %dx%d selection: median %.0f us; "
              "ratio %.2f (goal <= 3)\n",
              move, picture.width(), picture.height(), draw, move / draw);
  tool->confirmSelection();
  // The window is a local of main, so the application lets go of it before it is destroyed.
  tapp->setMainWindow(nullptr);
  return 0;
}
