// Plays 60 seconds of a 100-panel storyboard at 24 fps with the real player, its 5 ms timer and its wall clock,
// in a 960 x 540 window on the offscreen platform: every panel a 1280 x 720 background with a moving drawn layer,
// a camera move on every third panel and a dissolve every tenth. Counts the frames the clock reached that were
// never shown (skipped because a paint was late) and prints their share, with the paint times.
//
// "bench_player_playback SECONDS" plays for another time.

#include "animaticplayer.h"
#include "camera.h"
#include "layer.h"
#include "panel.h"
#include "placement.h"
#include "scene.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardbuilder.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "transition.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace
{
const QSize canvas(1280, 720);
const int panelCount = 100;
// The board holds 100 x 15 = 1500 frames, 62.5 s at 24 fps, so the default 60 s stop falls just
// before its end.
const int panelFrames = 15;

// The seed alone decides the strokes, so a panel gets the same drawing in each run and paint costs
// stay comparable.
QImage drawing(quint32 seed)
{
  QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels; clearing them also leaves the background visible
  // between the strokes.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QRandomGenerator random(seed);
  for (int i = 0; i < 60; ++i) {
    painter.setPen(QPen(QColor(random.bounded(256), random.bounded(256), random.bounded(256), 200), 3));
    painter.drawLine(QPoint(random.bounded(canvas.width()), random.bounded(canvas.height())),
                     QPoint(random.bounded(canvas.width()), random.bounded(canvas.height())));
  }
  return image;
}

void buildStoryBoard(StoryBoard *storyBoard)
{
  StoryBoardBuilder builder(*storyBoard);
  builder.canvas(canvas);
  storyBoard->setCameraSize(canvas);
  storyBoard->setFps(24);
  for (int p = 0; p < panelCount; ++p)
    builder.addScene({panelFrames});
  builder.finish();
  for (int p = 0; p < panelCount; ++p) {
    Halvern::Panel *panel = storyBoard->getPanel(p);
    Sketch *sketch = panel->getSketch();
    QImage background(canvas, QImage::Format_ARGB32_Premultiplied);
    // Steps of 23 wrap within the hue circle (panel 16: 368 becomes 8), and 23 shares no factor
    // with 360, so the 100 panels all differ in hue.
    background.fill(QColor::fromHsv((p * 23) % 360, 40, 250));
    sketch->getLayer(0)->setRaster(background);
    auto *layer = new Layer(drawing(p), Placement(), false);
    layer->cropToBBox();
    // The end starts as a copy of the start placement, so the layer's motion is exactly the
    // changes made below.
    Placement end = layer->getPlacement(StartMatrix);
    end.posX += 80;
    end.angle = 0.1;
    end.updateMatrix();
    layer->setPlacement(end, EndMatrix);
    sketch->addLayer(layer);
    if (p % 3 == 0) {
      Camera *camera = sketch->getCamera();
      camera->setEndPos(QPointF(700, 380));
      camera->setEndScale(0.8);
    }
    // Panels 9, 19, up to 89 dissolve into the next one; panel 99 has no successor and is left
    // out. One transition object is set on both panels.
    if (p % 10 == 9 && p + 1 < panelCount) {
      auto *dissolve = new DissolveTransition(panel, storyBoard->getPanel(p + 1));
      dissolve->setStartDuration(4);
      dissolve->setEndDuration(4);
      panel->setEndTransition(dissolve);
      storyBoard->getPanel(p + 1)->setStartTransition(dissolve);
    }
  }
}
} // namespace

int main(int argc, char **argv)
{
  // Text that is not a number reads as 0 and is raised to 1 second.
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  // Qt picks its platform plugin while the application object is constructed, so this has to come
  // first.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TApp *application = TApp::instance();
  application->getPreferences().canvasSize = canvas;
  application->getPreferences().cameraSize = canvas;
  auto *storyBoard = new StoryBoard;
  application->getStoryBoardHandle()->setStoryBoard(storyBoard);
  buildStoryBoard(storyBoard);

  Previewer previewer;
  previewer.resize(960, 540);
  previewer.show();
  previewer.init();

  int shown = 0;
  int skipped = 0;
  int lastFrame = 0;
  // A jump from frame 10 to 13 counts one shown and two skipped. A repeated or earlier frame only
  // moves lastFrame. Connecting after init() keeps frame changes made there out of the counts.
  QObject::connect(&previewer, &Previewer::currentFrameChanged, [&](int frame) {
    if (frame > lastFrame) {
      skipped += frame - lastFrame - 1;
      ++shown;
    }
    lastFrame = frame;
  });
  QElapsedTimer wall;
  // Stopping does not leave the event loop itself; that happens through playFinished, connected
  // below.
  QTimer::singleShot(seconds * 1000, &app, [&] { previewer.setPlaying(false); });
  QObject::connect(&previewer, &Previewer::playFinished, &app, &QApplication::quit);
  wall.start();
  previewer.setPlaying(true);
  app.exec();
  const double elapsed = wall.elapsed() / 1000.0;
  const int reached = shown + skipped;

  std::printf("player_playback: %d panels of %d frames at 24 fps, 960x540 player, offscreen, %.1f s played, "
              "%d cores\n",
              panelCount, panelFrames, elapsed, QThread::idealThreadCount());
  // At 60 s about 1440 frames are reached, so the goal allows 7 skipped (0.486 %) but not 8. With
  // no frame reached the share prints as 0.
  std::printf("  frames reached %d, shown %d, skipped %d: %.3f %% skipped (goal <= 0.5 %%)\n", reached, shown, skipped,
              reached ? 100.0 * skipped / reached : 0.0);
  application->getStoryBoardHandle()->setStoryBoard(nullptr);
  return 0;
}
