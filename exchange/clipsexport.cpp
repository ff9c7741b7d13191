#include "clipsexport.h"

#include "finalcutxml.h"
#include "msgbox.h"
#include "scene.h"
#include "sidefolderjournal.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "toutputproperties.h"
#include "tsystem.h"
#include "wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QRegularExpression>

#include <algorithm>

namespace
{
QString progressLabel(int clip, int clipCount)
{
  return QObject::tr("Generating clips... [ %1 / %2 ]").arg(clip).arg(clipCount);
}

// The clips of one export, each written under a name of its own in the clips folder and put in place with the
// others at the end, so that the set of an earlier export (its clips and its Final Cut file) is replaced whole or
// not at all.
class ClipSet
{
public:
  explicit ClipSet(const QString &folder) : m_folder(folder) {}
  // Removes what was written and not put in place.
  ~ClipSet()
  {
    for (const Clip &clip : std::as_const(m_clips)) {
      if (!clip.placed)
        QFile::remove(clip.staged);
    }
  }

  // The name a clip of path is written under until it is put in place.
  QString stage(const QString &path)
  {
    const QString staged = freeName(path, QStringLiteral("new"));
    m_clips.append({path, staged, QString(), false});
    return staged;
  }

  // A writer's text about a clip, which names the clip's own path rather than the name it is written under.
  QString named(QString text) const
  {
    for (const Clip &clip : m_clips)
      text.replace(QDir::toNativeSeparators(clip.staged), QDir::toNativeSeparators(clip.path));
    return text;
  }

  // After a cancel or a failure: a clip written goes to its path only where nothing stands, as nothing of an
  // earlier export may be replaced; the others are dropped.
  void keepWhereFree()
  {
    for (Clip &clip : m_clips) {
      if (TSystem::isRegularFile(TFilePath(clip.staged)) && !TSystem::isNameTaken(TFilePath(clip.path)))
        clip.placed = TSystem::renameFile(TFilePath(clip.path), TFilePath(clip.staged), false);
    }
  }

  // Puts every clip at its path, the earlier ones set aside; false with the error text, every earlier clip back.
  bool place(QString *error)
  {
    QString reason;
    for (Clip &clip : m_clips) {
      // A folder at a clip's name is the user's: it stays where it is, with what it holds; so does a pipe.
      if (cannotReplaceAny({clip.path}, error)) {
        restore();
        return false;
      }
      if (TSystem::isNameTaken(TFilePath(clip.path))) {
        clip.aside = freeName(clip.path, QStringLiteral("old"));
        if (!TSystem::renameFile(TFilePath(clip.aside), TFilePath(clip.path), false, &reason)) {
          clip.aside.clear();
          break;
        }
      }
      if (!TSystem::renameFile(TFilePath(clip.path), TFilePath(clip.staged), false, &reason))
        break;
      clip.placed = true;
    }
    if (std::all_of(m_clips.cbegin(), m_clips.cend(), [](const Clip &clip) { return clip.placed; }))
      return true;
    *error = cannotWriteText(m_clips.at(placedCount()).path, reason);
    restore();
    return false;
  }

  // Undoes place(): the new clips go back to their own names, the earlier ones to their paths.
  void restore()
  {
    for (Clip &clip : m_clips) {
      if (clip.placed)
        clip.placed = !TSystem::renameFile(TFilePath(clip.staged), TFilePath(clip.path));
      if (!clip.aside.isEmpty() && TSystem::renameFile(TFilePath(clip.path), TFilePath(clip.aside), false))
        clip.aside.clear();
    }
  }

  // Ends a set put in place for good: the earlier clips set aside go.
  void finish()
  {
    for (Clip &clip : m_clips) {
      if (!clip.aside.isEmpty() && QFile::remove(clip.aside))
        clip.aside.clear();
    }
  }

private:
  struct Clip
  {
    QString path;
    QString staged;
    QString aside; // the clip of an earlier export while the new one takes its place
    bool placed;
  };

  // A hidden name beside path that nothing takes yet.
  QString freeName(const QString &path, const QString &kind) const
  {
    const QString name = QFileInfo(path).fileName();
    for (int n = 1;; ++n) {
      // Put together, not through arg(): a "%1" in the user's name stays as it is.
      const QString free =
          m_folder + QStringLiteral("/.") + name + QLatin1Char('.') + QString::number(n) + QLatin1Char('.') + kind;
      if (!TSystem::isNameTaken(TFilePath(free)) &&
          std::none_of(m_clips.cbegin(), m_clips.cend(),
                       [&](const Clip &clip) { return clip.staged == free || clip.aside == free; }))
        return free;
    }
  }

  int placedCount() const
  {
    return int(std::count_if(m_clips.cbegin(), m_clips.cend(), [](const Clip &clip) { return clip.placed; }));
  }

  QString m_folder;
  QList<Clip> m_clips;
};

// Clears what an earlier export of the same name left when it was stopped for good (killed, a power cut): its
// clips being written go; an earlier clip it had set aside goes back to its name where nothing took it since,
// else it goes too. Only plain files under the hidden names a ClipSet gives (a clip's name, a number, then "new"
// or "old") are touched.
void removeLeftovers(const QString &folder, const QString &baseName)
{
  const QRegularExpression pattern(QStringLiteral("^\\.(") + QRegularExpression::escape(baseName) +
                                   QStringLiteral("_scene_[0-9]+\\.avi)\\.[0-9]+\\.(new|old)$"));
  const QDir dir(folder);
  for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) {
    const QRegularExpressionMatch match = pattern.match(name);
    const QFileInfo info(dir.filePath(name));
    if (!match.hasMatch() || info.isSymLink() || !info.isFile())
      continue;
    const QString clip = dir.filePath(match.captured(1));
    if (match.captured(2) == QLatin1String("old") && !TSystem::isNameTaken(TFilePath(clip)) &&
        TSystem::renameFile(TFilePath(clip), TFilePath(info.filePath()), false))
      continue;
    QFile::remove(info.filePath());
  }
}

QString clipsFailureText(const QString &reason)
{
  return QObject::tr("It is not possible to generate movie clips.\n", "WARNING") + reason;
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
  const QString folder = xmlFile.absolutePath() + QLatin1Char('/') + MovieClips::folderName(xmlFile);
  // The clips go only into a folder of their own beside the file: a link there would send them elsewhere.
  if (QFileInfo(folder).isSymLink()) {
    MsgBox(WARNING, clipsFailureText(linkedFolderText(folder)));
    return ExportRun::Failed;
  }
  QStringList targets{xmlPath};
  for (int i = firstScene; i <= lastScene; ++i) {
    if (MovieClips::hasFrames(storyBoard->getScene(i)))
      targets << MovieClips::clipPath(xmlFile, i);
  }
  QString reason;
  if (cannotReplaceAny(targets, &reason)) {
    MsgBox(WARNING, clipsFailureText(reason));
    return ExportRun::Failed;
  }
  const bool madeFolder = !TSystem::isNameTaken(TFilePath(folder));
  if (!TSystem::mkDir(TFilePath(folder), &reason)) {
    MsgBox(WARNING, clipsFailureText(cannotCreateFolderText(folder, reason)));
    return ExportRun::Failed;
  }
  removeLeftovers(folder, xmlFile.baseName());
  ClipSet clips(folder);
  // An export that does not finish keeps the clips it wrote only where nothing stood, and no folder it emptied.
  const auto unfinished = [&](ExportRun::Outcome outcome) {
    clips.keepWhereFree();
    if (madeFolder)
      QDir().rmdir(folder);
    return outcome;
  };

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
    TLevelWriter writer(clips.stage(MovieClips::clipPath(xmlFile, i)), QStringLiteral("avi"), properties,
                        {size, double(storyBoard->getFps()), soundFormat.sampleRate, soundFormat.channelCount});
    if (!writer.isOpen()) {
      MsgBox(WARNING, clipsFailureText(clips.named(writer.errorText())));
      return unfinished(ExportRun::Failed);
    }
    AnimaticMovieRun run(frames, writer, sound);
    continueExportBehindProgress(progress, run, written);
    written += frames.frameCount();
    if (run.outcome() == ExportRun::Failed) {
      // A clip is a clip whatever its camera does: the warning speaks of the movie clips, as the others do.
      MsgBox(WARNING, clipsFailureText(failureReason(clips.named(run.errorText())) + QLatin1Char('.')));
      return unfinished(ExportRun::Failed);
    }
    if (run.outcome() == ExportRun::Cancelled || progress.wasCanceled())
      return unfinished(ExportRun::Cancelled);
  }
  progress.setValue(total);
  // The Final Cut file is whole beside its place before the clips go to theirs, and follows them at once.
  WholeFile xml(xmlPath);
  QString error;
  if (!xml.write(
          [&](QIODevice *device) {
            return FinalCutXmlWriter(storyBoard, xmlFile, firstScene, lastScene).write(device);
          },
          QIODevice::Text))
    error = xml.errorText();
  else if (!clips.place(&error))
    xml.cancel();
  else if (!xml.commit()) {
    clips.restore();
    error = xml.errorText();
  }
  if (!error.isEmpty()) {
    MsgBox(WARNING, error);
    return unfinished(ExportRun::Failed);
  }
  clips.finish();
  return ExportRun::Written;
}
