#include "clipsexport.h"

#include "filelock.h"
#include "finalcutxml.h"
#include "msgbox.h"
#include "scene.h"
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

#include <algorithm>
#include <optional>

namespace
{
// The first line of a record of this program's: any other file under the record's name is the user's.
const QByteArray recordHeading = QByteArrayLiteral("Tavorin clips export 1");
// The most a record of a few hundred clips can take; a larger file under its name is not one.
const qint64 largestRecord = 1 << 20;

QString progressLabel(int clip, int clipCount)
{
  return QObject::tr("Generating clips... [ %1 / %2 ]").arg(QString::number(clip), QString::number(clipCount));
}

QString clipsFailureText(const QString &reason)
{
  return QObject::tr("It is not possible to generate movie clips.\n", "WARNING") + reason;
}

// Whether a name from a record names a file in the clips folder itself.
bool isPlainName(const QString &name)
{
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// Whether path holds a movie of the kind the clips are: an AVI file (RIFF of the form "AVI ").
bool holdsAvi(const QString &path)
{
  QFile file;
  if (!TSystem::openRegularFile(file, TFilePath(path)))
    return false;
  const QByteArray head = file.read(12);
  return head.size() == 12 && head.startsWith("RIFF") && head.mid(8) == "AVI ";
}

// The clips of one export, each written under a hidden name of its own in the clips folder and put in place with
// the others at the end, so that the set of an earlier export (its clips and its Final Cut file) is replaced
// whole or not at all. Every hidden name is in the folder's record before a file takes it, and leaves it once the
// file went, so that an export stopped for good leaves a record of exactly what it left behind.
class ClipSet
{
public:
  explicit ClipSet(const QString &folder) : m_folder(folder) {}
  // Removes what was written and not put in place; the record goes with the last file it names.
  ~ClipSet()
  {
    for (Clip &clip : m_clips) {
      if (!clip.placed && (!TSystem::isNameTaken(TFilePath(clip.staged)) || QFile::remove(clip.staged)))
        clip.staged.clear();
    }
    record();
  }

  // The name a clip of path is written under until it is put in place; empty, with the error text, when the
  // record cannot name it.
  QString stage(const QString &path, QString *error)
  {
    const QString staged = freeName(path, QStringLiteral("new"));
    m_clips.append({path, staged, QString(), false});
    if (!record(error)) {
      m_clips.removeLast();
      return QString();
    }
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
    // A folder at a clip's name is the user's: it stays where it is, with what it holds; so does a pipe.
    for (const Clip &clip : std::as_const(m_clips)) {
      if (cannotReplaceAny({clip.path}, error)) {
        *error = clipsFailureText(*error);
        return false;
      }
    }
    for (Clip &clip : m_clips) {
      if (TSystem::isNameTaken(TFilePath(clip.path)))
        clip.aside = freeName(clip.path, QStringLiteral("old"));
    }
    // The names the earlier clips go under are recorded before the first of them goes.
    if (!record(error)) {
      for (Clip &clip : m_clips)
        clip.aside.clear();
      return false;
    }
    QString reason;
    for (Clip &clip : m_clips) {
      if (!clip.aside.isEmpty() && !TSystem::renameFile(TFilePath(clip.aside), TFilePath(clip.path), false, &reason)) {
        clip.aside.clear();
        break;
      }
      if (!TSystem::renameFile(TFilePath(clip.path), TFilePath(clip.staged), false, &reason))
        break;
      clip.placed = true;
    }
    if (std::all_of(m_clips.cbegin(), m_clips.cend(), [](const Clip &clip) { return clip.placed; }))
      return true;
    *error = clipsFailureText(cannotWriteText(m_clips.at(placedCount()).path, reason));
    restore();
    return false;
  }

  // Undoes place(): the new clips go back to their own names, the earlier ones to their paths.
  void restore()
  {
    for (Clip &clip : m_clips) {
      if (clip.placed)
        clip.placed = !TSystem::renameFile(TFilePath(clip.staged), TFilePath(clip.path));
      if (!clip.aside.isEmpty() && (!TSystem::isNameTaken(TFilePath(clip.aside)) ||
                                    TSystem::renameFile(TFilePath(clip.path), TFilePath(clip.aside), false)))
        clip.aside.clear();
    }
    record();
  }

  // Ends a set put in place for good: the earlier clips set aside go.
  void finish()
  {
    for (Clip &clip : m_clips) {
      if (!clip.aside.isEmpty() && QFile::remove(clip.aside))
        clip.aside.clear();
    }
    record();
  }

private:
  struct Clip
  {
    QString path;
    QString staged; // empty once no file of this export stands under it
    QString aside;  // the clip of an earlier export while the new one takes its place
    bool placed;
  };

  // A hidden name beside path that nothing takes yet, short enough for the file system.
  QString freeName(const QString &path, const QString &kind) const
  {
    for (int n = 1;; ++n) {
      const QString free = WholeFile::sideName(path, n, kind);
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

  // Writes the record of the hidden files this export has now, or removes it when there are none.
  bool record(QString *error = nullptr)
  {
    QList<ClipsRecord::Entry> entries;
    for (const Clip &clip : std::as_const(m_clips)) {
      if (!clip.placed && !clip.staged.isEmpty())
        entries.append({QFileInfo(clip.staged).fileName(), QString()});
      if (!clip.aside.isEmpty())
        entries.append({QFileInfo(clip.aside).fileName(), QFileInfo(clip.path).fileName()});
    }
    QString reason;
    if (ClipsRecord::write(m_folder, entries, &reason))
      return true;
    if (error)
      *error = clipsFailureText(reason);
    return false;
  }

  QString m_folder;
  QList<Clip> m_clips;
};

// Clears what an export of the folder left when it was stopped for good (killed, a power cut), as its record
// names it: its clips being written go; an earlier clip it had set aside goes back to its name where nothing took
// it since, else it goes too. No other file is touched, however like those names it is: only plain files that
// the record names, and of the clips being written only movies. False, with the error text, when a file of
// another kind has the record's name.
bool removeLeftovers(const QString &folder, QString *error)
{
  QList<ClipsRecord::Entry> entries;
  QString reason;
  if (!ClipsRecord::read(folder, &entries, &reason)) {
    *error = clipsFailureText(reason);
    return false;
  }
  const QDir dir(folder);
  for (const ClipsRecord::Entry &entry : std::as_const(entries)) {
    const QString file = dir.filePath(entry.file);
    const QFileInfo info(file);
    if (info.isSymLink() || !info.isFile())
      continue;
    if (entry.clip.isEmpty()) {
      if (holdsAvi(file))
        QFile::remove(file);
      continue;
    }
    const QString clip = dir.filePath(entry.clip);
    if (!TSystem::isNameTaken(TFilePath(clip)) && TSystem::renameFile(TFilePath(clip), TFilePath(file), false))
      continue;
    QFile::remove(file);
  }
  return ClipsRecord::write(folder, {}, error);
}

// "Another export is writing clips into ..." for a folder held by a running export, or why it cannot be held.
QString holdFailureText(FileLock::State state, const FileLock &lock, const QString &folder)
{
  if (state == FileLock::State::HeldElsewhere)
    return clipsFailureText(QObject::tr("Another export is writing clips into %1.\nTry again once it has finished.")
                                .arg(QDir::toNativeSeparators(folder)));
  return clipsFailureText(cannotWriteText(ClipsRecord::lockPath(folder), lock.errorString()));
}
} // namespace

QString ClipsRecord::path(const QString &folder)
{
  return folder + QStringLiteral("/.tavorin-clips-export");
}

QString ClipsRecord::lockPath(const QString &folder)
{
  return path(folder) + QStringLiteral(".lock");
}

bool ClipsRecord::read(const QString &folder, QList<Entry> *entries, QString *error)
{
  entries->clear();
  const QString file = path(folder);
  const QFileInfo info(file);
  if (!info.isSymLink() && !info.exists())
    return true;
  QFile record;
  QByteArray bytes;
  if (!info.isSymLink() && info.isFile() && info.size() <= largestRecord &&
      TSystem::openRegularFile(record, TFilePath(file)))
    bytes = record.read(largestRecord + 1);
  QList<QByteArray> lines = bytes.split('\n');
  if (lines.value(0) != recordHeading) {
    *error = cannotWriteText(file, QObject::tr("A file that is not the export's record has its name; move or rename "
                                               "that file so that exports can use the name"));
    return false;
  }
  for (const QByteArray &line : lines.mid(1)) {
    const QList<QByteArray> fields = line.split(' ');
    const bool isNew = fields.size() == 2 && fields.at(0) == "new";
    const bool isOld = fields.size() == 3 && fields.at(0) == "old";
    if (!isNew && !isOld)
      continue;
    const QString name = QString::fromUtf8(QByteArray::fromPercentEncoding(fields.at(1)));
    const QString clip = isOld ? QString::fromUtf8(QByteArray::fromPercentEncoding(fields.at(2))) : QString();
    // Only hidden names of the kinds an export gives.
    if (isPlainName(name) && name.startsWith(QLatin1Char('.')) &&
        name.endsWith(isNew ? QLatin1String(".new") : QLatin1String(".old")) && (isNew || isPlainName(clip)))
      entries->append({name, clip});
  }
  return true;
}

bool ClipsRecord::write(const QString &folder, const QList<Entry> &entries, QString *error)
{
  const QString file = path(folder);
  if (entries.isEmpty()) {
    if (!TSystem::isNameTaken(TFilePath(file)) || QFile::remove(file))
      return true;
    if (error)
      *error = cannotWriteText(file, QObject::tr("The record cannot be removed"));
    return false;
  }
  QByteArray bytes = recordHeading + '\n';
  for (const Entry &entry : entries) {
    bytes += (entry.clip.isEmpty() ? QByteArrayLiteral("new ") : QByteArrayLiteral("old ")) +
             entry.file.toUtf8().toPercentEncoding();
    if (!entry.clip.isEmpty())
      bytes += ' ' + entry.clip.toUtf8().toPercentEncoding();
    bytes += '\n';
  }
  return WholeFile::save(
      file, [&](QIODevice *device) { return device->write(bytes) == bytes.size(); }, error);
}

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
  // Every file the export writes is looked at before the first is written: none is left half a set.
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
  // One export at a time writes into the folder, also within this process (Export clicked again while the first
  // starts): two would take each other's clips for leftovers and leave a set of both. A lock whose process is gone
  // holds nothing, however old.
  FileLock lock(ClipsRecord::lockPath(folder));
  const FileLock::State held =
      FileLock::isHeldHere(lock.path()) ? FileLock::State::HeldElsewhere : lock.lock(QStringLiteral("exporting clips"));
  QString error;
  if (held != FileLock::State::Held) {
    MsgBox(WARNING, holdFailureText(held, lock, folder));
    if (madeFolder)
      QDir().rmdir(folder);
    return ExportRun::Failed;
  }
  // An export that does not finish keeps the clips it wrote only where nothing stood, and no folder it emptied.
  std::optional<ClipSet> clips;
  const auto unfinished = [&](ExportRun::Outcome outcome) {
    if (clips) {
      clips->keepWhereFree();
      clips.reset();
    }
    lock.unlock();
    if (madeFolder)
      QDir().rmdir(folder);
    return outcome;
  };
  if (!removeLeftovers(folder, &error)) {
    MsgBox(WARNING, error);
    return unfinished(ExportRun::Failed);
  }
  clips.emplace(folder);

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
    const QString staged = clips->stage(MovieClips::clipPath(xmlFile, i), &error);
    if (staged.isEmpty()) {
      MsgBox(WARNING, error);
      return unfinished(ExportRun::Failed);
    }
    TLevelWriter writer(staged, QStringLiteral("avi"), properties,
                        {size, double(storyBoard->getFps()), soundFormat.sampleRate, soundFormat.channelCount});
    if (!writer.isOpen()) {
      MsgBox(WARNING, clipsFailureText(clips->named(writer.errorText())));
      return unfinished(ExportRun::Failed);
    }
    AnimaticMovieRun run(frames, writer, sound);
    continueExportBehindProgress(progress, run, written);
    written += frames.frameCount();
    if (run.outcome() == ExportRun::Failed) {
      // A clip is a clip whatever its camera does: the warning speaks of the movie clips, as the others do.
      MsgBox(WARNING, clipsFailureText(clips->named(run.errorText())));
      return unfinished(ExportRun::Failed);
    }
    if (run.outcome() == ExportRun::Cancelled || progress.wasCanceled())
      return unfinished(ExportRun::Cancelled);
  }
  progress.setValue(total);
  // The Final Cut file is whole beside its place before the clips go to theirs, and follows them at once.
  WholeFile xml(xmlPath);
  if (!xml.write(
          [&](QIODevice *device) {
            return FinalCutXmlWriter(storyBoard, xmlFile, firstScene, lastScene).write(device);
          },
          QIODevice::Text))
    error = xml.errorText();
  else if (!clips->place(&error))
    xml.cancel();
  else if (!xml.commit()) {
    clips->restore();
    error = xml.errorText();
  }
  if (!error.isEmpty()) {
    MsgBox(WARNING, error);
    return unfinished(ExportRun::Failed);
  }
  clips->finish();
  clips.reset();
  return ExportRun::Written;
}
