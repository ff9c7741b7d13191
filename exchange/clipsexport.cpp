#include "clipsexport.h"

#include "finalcutxml.h"
#include "msgbox.h"
#include "scene.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "toutputproperties.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QSaveFile>

namespace
{
QString progressLabel(int clip, int clipCount)
{
  return QObject::tr("Generating clips... [ %1 / %2 ]").arg(clip).arg(clipCount);
}

bool writeFinalCutFile(StoryBoard *storyBoard, const QString &xmlPath, int firstScene, int lastScene)
{
  // The previous file stays whole until the new one is complete.
  QSaveFile file(xmlPath);
  QString reason;
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
    reason = file.errorString();
  else if (!FinalCutXmlWriter(storyBoard, QFileInfo(xmlPath), firstScene, lastScene).write(&file) || !file.commit())
    reason = file.errorString();
  if (reason.isEmpty())
    return true;
  MsgBox(WARNING, cannotWriteText(xmlPath, reason));
  return false;
}
} // namespace

bool framedPanelRange(const StoryBoard *storyBoard, int firstScene, int lastScene, int *firstPanel, int *endPanel)
{
  *firstPanel = 0;
  *endPanel = 0;
  const Halvern::Scene *first = nullptr;
  const Halvern::Scene *last = nullptr;
  for (int i = firstScene; i <= lastScene; ++i) {
    const Halvern::Scene *scene = storyBoard->getScene(i);
    if (!MovieClips::hasFrames(scene))
      continue;
    if (!first)
      first = scene;
    last = scene;
  }
  if (!first)
    return false;
  *firstPanel = first->getPanel(0)->getGlobalIndex();
  *endPanel = last->getPanel(last->getPanelCount() - 1)->getGlobalIndex() + 1;
  return true;
}

ExportRun::Outcome exportMovieClips(const QString &xmlPath, int firstScene, int lastScene, int shrink)
{
  StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  if (!storyBoard || !storyBoard->getScene(firstScene) || !storyBoard->getScene(lastScene))
    return ExportRun::Failed;
  int total = 0;
  int clipCount = 0;
  for (int i = firstScene; i <= lastScene; ++i) {
    total += storyBoard->getScene(i)->getDuration();
    clipCount += MovieClips::hasFrames(storyBoard->getScene(i)) ? 1 : 0;
  }
  if (total == 0) {
    MsgBox(WARNING,
           QObject::tr("It is not possible to generate movie clips.\nThe storyboard duration is 0 frames.", "WARNING"));
    return ExportRun::Failed;
  }
  const QFileInfo xmlFile(xmlPath);
  QDir(xmlFile.absolutePath()).mkdir(MovieClips::folderName(xmlFile));

  QProgressDialog progress(progressLabel(1, clipCount), QObject::tr("Cancel"), 0, total);
  prepareExportProgress(progress);

  const QSize size = movieFrameSize(storyBoard->getCameraSize(), shrink);
  AnimaticFrames::Options options = AnimaticFrames::optionsFromPreferences();
  // A clip is placed in the editor's own time line: it carries no time code of the storyboard.
  options.labels.timeCode = false;
  const SoundMixSnapshot sound = storyBoard->getSoundTracks()->getMixSnapshot(storyBoard->getFps());
  const TSoundTrackFormat soundFormat = AnimaticMovieRun::soundFormat(sound);
  const TPropertyGroup *properties = TApp::instance()->getOutputProperties()->getFileFormatProperties("avi");

  int written = 0;
  int clip = 0;
  for (int i = firstScene; i <= lastScene; ++i) {
    int firstPanel = 0;
    int endPanel = 0;
    if (!framedPanelRange(storyBoard, i, i, &firstPanel, &endPanel))
      continue;
    if (clip > 0)
      progress.setLabelText(progressLabel(clip + 1, clipCount));
    ++clip;
    const AnimaticFrames frames(storyBoard, firstPanel, endPanel, size, options);
    // The clip goes to a temporary file that replaces the previous clip only once it is complete.
    TLevelWriter writer(MovieClips::clipPath(xmlFile, i), QStringLiteral("avi"), properties,
                        {size, double(storyBoard->getFps()), soundFormat.sampleRate, soundFormat.channelCount});
    if (!writer.isOpen()) {
      MsgBox(WARNING, QObject::tr("It is not possible to generate movie clips.\n", "WARNING") + writer.errorText());
      return ExportRun::Failed;
    }
    AnimaticMovieRun run(frames, writer, sound);
    continueExportBehindProgress(progress, run, written);
    written += frames.frameCount();
    if (run.outcome() == ExportRun::Failed) {
      MsgBox(WARNING, frameFailureText(storyBoard, frames.storyboardFrom(), frames.frameCount(), run.framesWritten(),
                                       run.errorText()));
      return ExportRun::Failed;
    }
    if (run.outcome() == ExportRun::Cancelled || progress.wasCanceled())
      return ExportRun::Cancelled;
  }
  progress.setValue(total);
  return writeFinalCutFile(storyBoard, xmlPath, firstScene, lastScene) ? ExportRun::Written : ExportRun::Failed;
}
