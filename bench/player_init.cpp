// Times what the player does at every storyboard change (init without resetting the frame) on storyboards of 10,
// 100 and 1000 panels whose index is current, as every edit leaves it. References in the same run: a rebuild of
// the panel index alone, and the timeline refresh that the same change runs beside the player's init. Prints the
// medians. Run it pinned to one core: taskset -c 0.

#include "animaticplayer.h"
#include "benchapplication.h"
#include "benchtiming.h"
#include "panel.h"
#include "storyboard.h"
#include "storyboardbuilder.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "timeline.h"

#include <cstdio>

namespace
{
void benchInit(int panelCount)
{
  TApp *app = TApp::instance();
  auto *storyBoard = new StoryBoard;
  storyBoard->setFps(24);
  app->getStoryBoardHandle()->setStoryBoard(storyBoard);
  StoryBoardBuilder builder(*storyBoard);
  builder.addVariedPanels(panelCount, 5, 5, false);
  builder.finish();

  Previewer player;
  player.resize(480, 270);
  TimeLine timeLine;
  timeLine.resize(1280, 102);
  timeLine.refresh(false);

  const int runs = 201;
  const double init = BenchTiming::medianMs([&] { player.init(false); }, runs);
  const double rebuild = BenchTiming::medianMs([&] { storyBoard->rebuildPanelIndex(); }, runs);
  const double refresh = BenchTiming::medianMs([&] { timeLine.refresh(false); }, runs);
  std::printf("%5d panels: player init %8.3f us | references: index rebuild %8.3f us, timeline refresh %9.3f us\n",
              panelCount, init * 1000.0, rebuild * 1000.0, refresh * 1000.0);
  app->getStoryBoardHandle()->setStoryBoard(nullptr);
}
}

int main(int argc, char **argv)
{
  BenchApplication application(argc, argv);
  std::printf("median time of one call at a storyboard change\n");
  for (int panels : {10, 100, 1000})
    benchInit(panels);
  return 0;
}
