// The Final Cut export's clips of a board like an artist's (tests/support/realboard.h), saved and reopened so that
// its pictures come from their files into a cold cache: 24 panels of 25 frames in 2 scenes, a paper background and
// two drawn layers on a 1280x720 canvas, the panel number and scene time code labels on. Measured in the same run,
// twice in turns, on the board reopened again each time:
//  1. the clip export as the Final Cut command runs it (a Motion JPEG AVI per scene, then the XML file);
//  2. the animatic movie export of the same 600 frames into one AVI;
//  3. the ffmpeg command line encoding the same frames (each panel's picture repeated) from a pipe, the reference
//     of both.
// Prints the figures with the cores and the load average.

#include "benchapplication.h"
#include "benchmovie.h"
#include "clipsexport.h"
#include "msgbox.h"
#include "reopenedboard.h"
#include "testmodelcontext.h"
#include "timagecache.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{
const QSize kCanvas(1280, 720);
const int kPanelFrames = 25;

// The board read again from its file as the application's with a cold cache, every panel of 25 frames.
void reopen(const QString &file)
{
  StoryBoard *board = RealBoard::reopenAsCurrent(file);
  if (!board)
    std::exit(1);
  for (Halvern::Panel *panel : RealBoard::panels(board))
    panel->setDuration(kPanelFrames);
  board->setFps(24);
  board->setCameraSize(kCanvas);
  board->rebuildPanelIndex();
}
} // namespace

int main(int argc, char **argv)
{
  BenchApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  QTemporaryDir dir;
  setMsgBoxAnswerHook([](const MsgBoxRequest &request) {
    std::printf("message: %s\n", qPrintable(request.text));
    return 1;
  });
  const QString file = dir.filePath(QStringLiteral("board.qsb"));
  {
    TestModelContext context;
    RealBoard::Shape shape;
    shape.panels = 24;
    shape.panelsPerScene = 12;
    shape.canvas = kCanvas;
    shape.seed = 7;
    QString error;
    if (!RealBoard::write(file, shape, context, &error)) {
      std::fprintf(stderr, "save failed: %s\n", qPrintable(error));
      return 1;
    }
  }
  Preferences &preferences = TApp::instance()->getPreferences();
  preferences.exportSceneNumbering = true;
  preferences.exportSceneTimeCode = true;
  std::printf("load average before: %s\n", qPrintable(BenchMovie::loadAverage()));

  // Each export twice, in turns, the board reopened before each: the load of a shared machine then weighs on both.
  const QString xml = dir.filePath(QStringLiteral("cut.xml"));
  double clips = 0;
  double movie = 0;
  int frames = 0;
  int written = 0;
  for (int round = 0; round < 2; ++round) {
    reopen(file);
    frames = TApp::instance()->getStoryBoardHandle()->getStoryBoard()->getFrameCount();
    QElapsedTimer clock;
    clock.start();
    exportMovieClips(xml, 0, 1, 1);
    const double clipsMs = double(clock.nsecsElapsed()) / 1e6;
    written = QDir(dir.filePath(QStringLiteral("cut_bin"))).entryList(QDir::Files).size();
    reopen(file);
    const double movieMs = BenchMovie::exportMs(dir.filePath(QStringLiteral("movie.avi")), kCanvas,
                                                AnimaticFrames::optionsFromPreferences());
    std::printf("round %d: clip export %.0f ms, movie export %.0f ms\n", round + 1, clipsMs, movieMs);
    clips = round == 0 ? clipsMs : std::min(clips, clipsMs);
    movie = round == 0 ? movieMs : std::min(movie, movieMs);
  }
  const double reference = BenchMovie::ffmpegMs(dir.filePath(QStringLiteral("reference.avi")), kCanvas,
                                                AnimaticFrames::optionsFromPreferences());

  std::printf("%d frames at 1280x720 in 2 scenes, Motion JPEG, reopened board (the faster of two rounds):\n", frames);
  std::printf("  clip export (%d clips and the XML file): %.0f ms, %.1f frames per second, ratio to ffmpeg %.2f\n",
              written, clips, frames * 1000.0 / clips, clips / reference);
  std::printf("  movie export: %.0f ms, ratio to ffmpeg %.2f\n", movie, movie / reference);
  std::printf("  ffmpeg from a pipe: %.0f ms\n", reference);
  std::printf("load average after: %s\n", qPrintable(BenchMovie::loadAverage()));
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
  return 0;
}
