#include "storyboardxmlwriter.h"

#include "animationstripstore.h"
#include "arrow.h"
#include "camera.h"
#include "dialogue.h"
#include "documentbackup.h"
#include "filechecksum.h"
#include "fileprogress.h"
#include "journalfiles.h"
#include "layer.h"
#include "movingfiles.h"
#include "notesstore.h"
#include "panel.h"
#include "scene.h"
#include "sketch.h"
#include "soundsequence.h"
#include "soundtrack.h"
#include "storyboard.h"
#include "storyboardlocks.h"
#include "storyboardxmlreader.h"
#include "storyboardxmlvalues.h"
#include "timagecache.h"
#include "timagereader.h"
#include "tpngwriter.h"
#include "textbox.h"
#include "transition.h"
#include "tsystem.h"
#include "tthreadpools.h"
#include "wholefile.h"
#include "xsheetpage.h"
#include "xsheetthumb.h"

#include <QBuffer>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QFileDevice>
#include <QImageWriter>
#include <QThreadPool>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace
{
const QString versionCurrent = QStringLiteral("3.4");
const QString versionV33 = QStringLiteral("3.3");

// Why the new version of the document cannot be written under its temporary name, where what stands there could
// not be put out of the way: that by its name, and what the user can do.
QString documentTempTakenText(const QString &documentPath, const QString &temp, const QString &reason)
{
  const QString name = QFileInfo(documentPath).fileName();
  const QString shown = QDir::toNativeSeparators(temp);
  const QFileInfo taken(temp);
  if (taken.isDir() && !taken.isSymLink())
    return QObject::tr("Cannot save %1: a folder has the name %2, under which its new version is written.\nNothing "
                       "was changed; move or rename that folder, then save again.")
        .arg(name, shown);
  return QObject::tr("Cannot save %1: the file %2 has the name under which its new version is written, and it "
                     "cannot be removed here (%3).\nNothing was changed; have %4 move or rename that file, then "
                     "save again.")
      .arg(name, shown, failureReason(reason), Journal::whoMayMove(temp, QObject::tr("that file")));
}

QByteArray encodePng(const QImage &image, int quality, bool *ok)
{
  QByteArray bytes;
  if (quality == StoryboardXmlWriter::fastPictureQuality) {
    bytes = TPngWriter::encode(image);
    *ok = !bytes.isEmpty();
    return bytes;
  }
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  writer.setQuality(quality);
  *ok = writer.write(image);
  return bytes;
}

bool sameFileContent(const QString &a, const QString &b)
{
  QFile fa, fb;
  if (!TSystem::openRegularFile(fa, TFilePath(a)) || !TSystem::openRegularFile(fb, TFilePath(b)) ||
      fa.size() != fb.size())
    return false;
  while (!fa.atEnd()) {
    if (fa.read(1 << 16) != fb.read(1 << 16))
      return false;
  }
  return true;
}

// Results made on workers of a pool for the saving thread, which takes them one by one as they come, through the
// standard library's lock and condition, which race checkers see.
template <typename Result>
class CollectedResults
{
public:
  void add(Result result)
  {
    const std::lock_guard<std::mutex> locker(m_mutex);
    m_ready.push_back(std::move(result));
    m_arrived.notify_one();
  }

  // The next result that came, waiting at most wait for one; false when none came.
  bool take(Result &result, std::chrono::milliseconds wait)
  {
    std::unique_lock<std::mutex> locker(m_mutex);
    if (!m_arrived.wait_for(locker, wait, [this] { return !m_ready.empty(); }))
      return false;
    result = std::move(m_ready.front());
    m_ready.pop_front();
    return true;
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_arrived;
  std::deque<Result> m_ready;
};

// The frame counts of a layer's or camera's timing, written only when it has any.
void writeTiming(QXmlStreamWriter &writer, const MotionTiming &timed)
{
  if (!timed.hasTiming())
    return;
  writeIntElement(writer, QStringLiteral("StartOffset"), timed.StartOffset);
  writeIntElement(writer, QStringLiteral("EndOffset"), timed.EndOffset);
  writeIntElement(writer, QStringLiteral("EaseIn"), timed.EaseIn);
  writeIntElement(writer, QStringLiteral("EaseOut"), timed.EaseOut);
}
}

StoryboardXmlWriter::StoryboardXmlWriter(StoryBoard *storyboard, const QFileInfo &file, FileProgress *progress)
    : m_storyboard(storyboard), m_fileInfo(file), m_sideFolder(file), m_keptPictures(m_sideFolder)
{
  m_progress = progress;
  setAutoFormatting(true);
  // No save or opening of this folder may run in another process meanwhile: the lock is taken without waiting (a
  // caller that waits for it, as the window does, holds it already); then a save of it that was interrupted is
  // finished or undone before anything else touches it.
  bool folderFree = StoryboardLocks::lockSideFolder(m_folderLock, file.absoluteFilePath(),
                                                    StoryboardLocks::Activity::Saving, &m_error);
  if (folderFree) {
    // Its moves run off this thread, as the final step's do, the progress showing it busy.
    SideFolderJournal::LeftJournal left;
    if (m_progress)
      m_progress->begin(QObject::tr("Saving Storyboard..."), 0);
    runOnOwnThread(
        [&] {
          SideFolderJournal::recover(m_sideFolder.path(), file.absoluteFilePath(), &left, &m_recoveryNotice, false,
                                     &m_picturesBack);
          return true;
        },
        [this] { advanceProgress(0); });
    // What a journal left alone records is neither finished nor undone; this save would replace it and lose
    // the files it names.
    if (left.blocksSaving()) {
      m_error = left.savingText(file.absoluteFilePath());
      folderFree = false;
    }
  }
  if (folderFree)
    confirmRewrittenPictures();
  m_keptPictures.setReplacedDocument(file.absoluteFilePath());
  assignImagePaths();
  // Nothing is made for a document that cannot be saved where it is asked to go.
  m_folderReady =
      folderFree && namesFit() && !documentPathRefused() && m_sideFolder.make(&m_error, &m_madeFolder);
  m_journal = std::make_unique<SideFolderJournal>(m_sideFolder.path());
}

void StoryboardXmlWriter::confirmRewrittenPictures()
{
  const QStringList changed = Layer::pictureFilesToConfirm(m_sideFolder.path());
  if (changed.isEmpty())
    return;
  // Each file is read whole on a worker; this thread waits for them, the window answering through the progress.
  CollectedResults<bool> collected;
  for (const QString &path : changed)
    TThreadPools::start(TThreadPools::encoding(),
                        [path, &collected] { collected.add(Layer::confirmPictureFile(path)); });
  if (m_progress)
    m_progress->begin(QObject::tr("Saving Storyboard..."), int(changed.size()));
  for (int arrived = 0; arrived < changed.size();) {
    bool confirmed = false;
    if (collected.take(confirmed, std::chrono::milliseconds(20)))
      ++arrived;
    advanceProgress(arrived);
    if (m_progress)
      m_progress->waiting();
  }
}

bool StoryboardXmlWriter::documentPathRefused()
{
  // Only what stands at the path is looked at: a pipe there is never opened.
  const QString why = WholeFile::whyNotReplaceable(m_fileInfo.absoluteFilePath());
  if (why.isEmpty())
    return false;
  fail(cannotWriteFileText(QDir::toNativeSeparators(m_fileInfo.absoluteFilePath()), why));
  return true;
}

bool StoryboardXmlWriter::namesFit()
{
  QStringList names = SideFolderJournal::namesBeside(m_sideFolder.path(), m_fileInfo.absoluteFilePath());
  names << m_fileInfo.fileName() << QFileInfo(m_sideFolder.path()).fileName();
  for (const PictureSlot &slot : std::as_const(m_slots))
    names << QFileInfo(slot.layer->nextImageFile).fileName();
  // The document's name is that of its folder and its pictures, which the save's record names line by line.
  if (!SideFolder::isPlainFileName(m_fileInfo.fileName())) {
    m_error = cannotWriteFileText(QDir::toNativeSeparators(m_fileInfo.absoluteFilePath()),
                                  QObject::tr("The name holds a line break, a tab, another control character or a "
                                              "backslash, which the names of a storyboard's pictures cannot hold; "
                                              "save it under a name without them"));
    return false;
  }
  for (const QString &name : std::as_const(names)) {
    if (WholeFile::isNameTooLong(name)) {
      m_error = cannotWriteFileText(QDir::toNativeSeparators(m_fileInfo.absoluteFilePath()),
                                    QObject::tr("The name is too long: the files saved with it would have names "
                                                "longer than the file system takes"));
      return false;
    }
  }
  return true;
}

StoryboardXmlWriter::~StoryboardXmlWriter()
{
  // New files written but never put in place are removed, and the layers look for their pictures where they
  // were.
  if (m_journal->hasPendingSteps())
    undoSave();
  else
    removeMadeFolder();
}

void StoryboardXmlWriter::undoSave()
{
  restoreBookkeeping();
  m_journal->rollback();
  removeMadeFolder();
}

void StoryboardXmlWriter::removeMadeFolder()
{
  // Only an empty folder goes, and not after a save stopped dead, which leaves everything as a crash would.
  if (m_madeFolder && !SideFolderJournal::wasStoppedByHook())
    QDir().rmdir(m_sideFolder.path());
  m_madeFolder = false;
}

void StoryboardXmlWriter::keepPixelsOfLayersOutsideTheDocument()
{
  QSet<const Layer *> inDocument;
  for (const PictureSlot &slot : std::as_const(m_slots))
    inDocument.insert(slot.layer.getPointer());
  // A layer that left the document (kept by an undo step or a copy) may come back later; its picture file is
  // about to be moved, replaced or removed, so it keeps its pixels in memory from now on and is written anew
  // when it comes back.
  Layer::forEachLayer([&](Layer *layer) {
    if (inDocument.contains(layer))
      return;
    if (!m_sideFolder.contains(layer->imageFile.getQString()) && !m_sideFolder.contains(layer->savedImageFile))
      return;
    layer->getRaster(false);
    layer->imageFile = TFilePath();
    layer->savedImageFile.clear();
    layer->imageState = ImageModified;
  });
}

bool StoryboardXmlWriter::runOnOwnThread(const std::function<bool()> &work, const std::function<void()> &tick)
{
  if (!m_finalStepOnOwnThread)
    return work();
  // On no pool, since the work may wait for the pools (the disk's syncs); meanwhile this thread keeps the progress
  // moving and, through it, the window answering, before the progress shows too.
  std::mutex mutex;
  std::condition_variable ended;
  bool finished = false;
  bool result = false;
  std::thread worker([&] {
    const bool ok = work();
    const std::lock_guard<std::mutex> lock(mutex);
    result = ok;
    finished = true;
    ended.notify_one();
  });
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      if (ended.wait_for(lock, std::chrono::milliseconds(20), [&finished] { return finished; }))
        break;
    }
    if (tick)
      tick();
    if (m_progress)
      m_progress->waiting();
  }
  worker.join();
  return result;
}

bool StoryboardXmlWriter::commitJournal()
{
  // The document's backup is the final step's first file work, on the same thread.
  const auto finalStep = [this] {
    DocumentBackup backup;
    if (!m_backupPath.isEmpty())
      backup.make(m_fileInfo.absoluteFilePath(), m_backupPath);
    const bool committed = m_journal->commit();
    // A save stopped dead leaves everything as a crash would.
    if (!committed && !SideFolderJournal::wasStoppedByHook())
      backup.discard();
    return committed;
  };
  // The final step renames every picture the save changes, and a rename on a network folder may take seconds. Its
  // number of steps is known once it has looked at the files it moves; until then the progress shows it busy.
  if (m_progress && m_finalStepOnOwnThread)
    m_progress->begin(QObject::tr("Saving Storyboard..."), 0);
  bool counted = false;
  return runOnOwnThread(finalStep, [this, &counted] {
    if (!m_progress)
      return;
    if (!counted && m_journal->commitStepCount() > 0) {
      m_progress->begin(QObject::tr("Saving Storyboard..."), m_journal->commitStepCount());
      counted = true;
    }
    advanceProgress(counted ? m_journal->commitStepsDone() : 0);
  });
}

bool StoryboardXmlWriter::finishSave(bool ok, bool v33)
{
  m_declined = false;
  // A question asked here ends the save's progress before it is asked.
  if (ok && ((!v33 && !leavesSharingDocumentsWhole()) || !othersFilesMayBeMoved() || !readOnlyFilesMayBeReplaced()))
    ok = false;
  // A read of a picture by a layer's name before this save finds it while the final step moves it, until the
  // layers name the new places below.
  MovingFiles::Hold movedPictures;
  if (ok) {
    // The layers that left the document take their pixels from their files now: no read of those may run.
    TThreadPools::loading()->waitForDone();
    keepPixelsOfLayersOutsideTheDocument();
    // What is known of the bytes of the pictures the final step moves, so that it need not read them again to
    // record them: asked on its thread, for the files it moves alone.
    m_journal->setChecksumSource([](const QString &path) {
      const Layer::PictureFileNote note = Layer::pictureFileNote(path);
      return SideFolderJournal::KnownChecksum{note.identity, note.checksum};
    });
    if (!commitJournal())
      ok = fail(m_journal->errorString());
    // The reads started while the files moved end before the layers' names change; no event is handled from
    // here on, so none starts.
    TThreadPools::loading()->waitForDone();
  }
  // Every way out of a save comes here: its progress ends before anything is told.
  if (m_progress)
    m_progress->end();
  if (!ok)
    undoSave();
  // The folder's files stand as this save leaves them: other processes may save or open it again.
  m_folderLock.unlock();
  if (!ok)
    return false;
  m_madeFolder = false;
  // What is known of the bytes of the pictures the renames brought to their new names goes with them: the notes of
  // their old names are taken before any name is noted anew.
  QHash<const Layer *, Layer::PictureFileNote> movedNotes;
  for (const PictureSlot &slot : std::as_const(m_slots)) {
    if (!v33 && m_picturesInPlace.contains(slot.layer.getPointer()) && slot.savedImageFile != slot.layer->nextImageFile)
      movedNotes.insert(slot.layer.getPointer(), Layer::pictureFileNote(slot.savedImageFile));
  }
  // Every picture now stands at its new name: layers whose pixels are not loaded read them from there.
  for (const SavedPicture &saved : std::as_const(m_savedPictures)) {
    const bool wasMissing = saved.layer->hasMissingPicture();
    saved.layer->savedImageFile = saved.path;
    saved.layer->imageFile = TFilePath(saved.path);
    if (saved.written)
      saved.layer->imageState = ImageLoaded;
    // The layer's own picture stands under the name now, whatever was missing there when the document was read;
    // a layer still without its picture stays so under the name it has now.
    const bool inPlace = saved.written || m_picturesInPlace.contains(saved.layer.getPointer());
    if (!v33 && inPlace)
      Layer::setMissingPicture(saved.path, false);
    else if (!v33 && wasMissing)
      Layer::setMissingPicture(saved.path, true);
    // The file at the name is the layer's from now on: the one this save put there, with the bytes it wrote or those
    // known of it before it moved, or the one it goes on naming and shows.
    if (!v33 && saved.written)
      Layer::notePictureFile(saved.path, {QString(), m_writtenChecksums.value(saved.path)});
    else if (!v33 && inPlace)
      Layer::notePictureFile(saved.path, movedNotes.value(saved.layer.getPointer()));
    else if (!v33 && m_keptReplaced.contains(saved.layer.getPointer()) &&
             KeptPictures::showsReplacedPicture(saved.layer.getPointer()))
      Layer::notePictureFile(saved.path);
    // A copy holds the same bytes, which its layer does not show either; a picture that could not be copied is
    // missing from the new folder.
    if (m_keptPictures.wasCopied(saved.layer.getPointer()))
      m_keptPictures.noteCopyInPlace(saved.layer.getPointer(), saved.path);
    if (!v33 && m_keptPictures.wasNotCopied(saved.layer.getPointer()))
      Layer::setMissingPicture(saved.path, true);
  }
  if (!v33)
    tellWhatBecameOfPicturesBack();
  m_keptPictures.markFoundNotReadTold();
  // The files hold the pixels now: the image cache may let them go and read them again.
  if (!v33) {
    QList<Layer *> saved;
    saved.reserve(m_savedPictures.size());
    for (const SavedPicture &picture : std::as_const(m_savedPictures))
      saved << picture.layer.getPointer();
    Layer::pixelsInFile(saved);
  }
  // The export takes nothing of the document's own picture bookkeeping.
  if (v33)
    restoreBookkeeping();
  return true;
}

void StoryboardXmlWriter::tellWhatBecameOfPicturesBack()
{
  if (m_picturesBack.isEmpty())
    return;
  // Each picture that went back to its name before this save stands for the layer that named it then: the save
  // wrote that layer's drawing over it, wrote the drawing beside it (which the kept pictures' notice tells), or left
  // the layer naming it.
  QStringList over, shown;
  for (const QString &name : std::as_const(m_picturesBack)) {
    const QString path = QDir::cleanPath(m_sideFolder.filePath(name));
    for (const SavedPicture &saved : std::as_const(m_savedPictures)) {
      if (QDir::cleanPath(saved.path) != path)
        continue;
      const auto slot = std::find_if(m_slots.cbegin(), m_slots.cend(), [&saved](const PictureSlot &each) {
        return each.layer.getPointer() == saved.layer.getPointer();
      });
      const bool namedItBefore = slot != m_slots.cend() && QDir::cleanPath(slot->savedImageFile) == path;
      if (saved.written && namedItBefore)
        over << name;
      else if (!saved.written && namedItBefore)
        shown << name;
      break;
    }
  }
  QStringList told{m_recoveryNotice};
  if (!over.isEmpty())
    told << QObject::tr("The layers drawn on since the storyboard was opened were saved over %n of them: %1.", nullptr,
                        int(over.size()))
                .arg(shortNameList(over));
  if (!shown.isEmpty())
    told << QObject::tr("%n of them show(s) in their layers once the storyboard is opened again: %1.", nullptr,
                        int(shown.size()))
                .arg(shortNameList(shown));
  told.removeAll(QString());
  m_recoveryNotice = told.join(QLatin1Char('\n'));
}

QString StoryboardXmlWriter::keptPicturesNotice() const
{
  return m_keptPictures.notice(m_fileInfo.absoluteFilePath());
}

bool StoryboardXmlWriter::fail(const QString &text)
{
  if (m_error.isEmpty())
    m_error = text;
  return false;
}

void StoryboardXmlWriter::addPictureSlot(Layer *layer, const QString &nextPath, bool croppedOnWrite)
{
  if (!layer)
    return;
  m_slots.append({layer, layer->imageFile.getQString(), layer->savedImageFile, layer->nextImageFile,
                  layer->imageState.load(), croppedOnWrite && !layer->isBackground, nextPath});
  const QString saved = layer->savedImageFile;
  if (KeptPictures::keepsPictureNotRead(layer)) {
    layer->nextImageFile = m_keptPictures.keptPicturePath(layer, nextPath);
    return;
  }
  if (m_keptPictures.keepsReplacedPicture(layer)) {
    layer->nextImageFile = saved;
    m_keptReplaced.insert(layer);
    m_keptPictures.noteChangedOnDisk(saved);
    return;
  }
  layer->nextImageFile = m_keptPictures.freePicturePath(layer, nextPath);
  // A picture stored in another format is written anew as PNG; its old file stays where it is.
  if (!saved.isEmpty() && QFileInfo(saved).suffix() != QFileInfo(nextPath).suffix()) {
    layer->savedImageFile.clear();
    layer->imageState = ImageModified;
  }
  m_keptPictures.noteWrittenBeside(layer, saved);
}

void StoryboardXmlWriter::leaveOtherStoryboardsPictures()
{
  // A picture that another storyboard of the folder names is never the export's to replace, even where the file
  // the export replaces names it too (a copy of that storyboard): the export's own go beside it.
  QSet<QString> othersNames;
  for (const QString &other : m_sideFolder.storyboardsSharingFolder())
    othersNames.unite(SideFolder::filesNamedBy(other));
  if (!m_keptPictures.leaveToOthers(othersNames))
    return;
  for (const PictureSlot &slot : std::as_const(m_slots)) {
    Layer *layer = slot.layer.getPointer();
    if (KeptPictures::keepsPictureNotRead(layer))
      layer->nextImageFile = m_keptPictures.keptPicturePath(layer, slot.placePath);
    else if (!m_keptReplaced.contains(layer))
      layer->nextImageFile = m_keptPictures.freePicturePath(layer, slot.placePath);
  }
}

void StoryboardXmlWriter::assignImagePaths()
{
  if (!m_storyboard)
    return;
  const QList<Halvern::Scene *> &scenes = m_storyboard->getScenes();
  for (int i = 0; i < scenes.size(); ++i) {
    const QList<Halvern::Panel *> &panels = scenes[i]->getPanels();
    for (int k = 0; k < panels.size(); ++k) {
      Sketch *sketch = panels[k]->getSketch();
      const int layerCount = sketch ? sketch->getLayerCount() : 0;
      for (int j = 0; j < layerCount; ++j)
        addPictureSlot(sketch->getLayer(j), m_sideFolder.layerImagePath(i + 1, k + 1, j + 1), true);
      Sketch *note = panels[k]->hasSketchNote() ? panels[k]->getSketchNote() : nullptr;
      if (note && note->getLayerCount() > 0)
        addPictureSlot(note->getLayer(0), m_sideFolder.sketchNoteImagePath(i + 1, k + 1, layerCount));
    }
    const QList<XSheetPage *> &pages = scenes[i]->getXSheetPages();
    for (int p = 0; p < pages.size(); ++p) {
      if (pages[p]->hasBackground())
        addPictureSlot(pages[p]->getSketch()->getLayer(0), m_sideFolder.xsheetImagePath(i + 1, p + 1));
    }
  }
}

void StoryboardXmlWriter::restoreBookkeeping()
{
  for (const PictureSlot &slot : std::as_const(m_slots)) {
    // The file the pixels are read from is read by the workers too: it is written only where a save changed it,
    // which it does once no read runs (a save that fails before its final step leaves it as it was, while the
    // window's reads go on).
    if (!(slot.layer->imageFile == TFilePath(slot.imageFile)))
      slot.layer->imageFile = TFilePath(slot.imageFile);
    slot.layer->savedImageFile = slot.savedImageFile;
    slot.layer->nextImageFile = slot.nextImageFile;
    // A picture encoded by this save but not kept on disk is modified again.
    slot.layer->imageState = slot.imageState;
  }
}

bool StoryboardXmlWriter::cropKeepsStoredPicture(Layer *layer)
{
  if (m_croppedAnew.contains(layer))
    return false;
  // A layer cropped already, with its box, is left as it is: finding its picture's size would read its file's
  // header, for every layer of every save.
  if (!layer->isFullCanvas && !layer->bbox.isEmpty())
    return true;
  // Where the picture stands on the canvas and its size, as the file records them with the "bbox".
  const auto extent = [layer] {
    const QSize size = layer->getImageSize();
    return QRect(layer->pictureOrigin(size), size);
  };
  const QRect before = extent();
  // The same steps as writeLayer: a layer without a box (an older file) is widened to the canvas and cropped
  // to what is drawn, which moves its picture's corner.
  if (layer->bbox.isEmpty())
    layer->expandToCanvas();
  const auto found = m_drawnCrops.find(layer);
  if (found == m_drawnCrops.end()) {
    layer->cropToBBox();
  } else {
    layer->cropToBBox(*found);
    // The layer holds its cropped picture now; the box stays for a layer left canvas-wide (nothing drawn).
    found->cropped = QImage();
  }
  if (extent() == before)
    return true;
  m_croppedAnew.insert(layer);
  return false;
}

void StoryboardXmlWriter::cropCanvasWideLayers()
{
  // The same layers as writeLayer crops, of those whose whole pixels the crop would scan. The pixels held are taken
  // here; pixels not held are read on the worker, as an encoding reads them. The worker tells each part of its scan
  // as it is done, and then what it found.
  struct Measured
  {
    Layer *layer = nullptr;
    bool found = false;
    Layer::DrawnCrop crop;
  };
  CollectedResults<Measured> collected;
  int started = 0;
  for (const PictureSlot &slot : std::as_const(m_slots)) {
    Layer *layer = slot.layer.getPointer();
    if (!slot.croppedOnWrite || m_drawnCrops.contains(layer) || !layer->needsDrawnCrop() ||
        KeptPictures::keepsPictureNotRead(layer) || m_keptReplaced.contains(layer))
      continue;
    const QImage held = TImageCache::instance()->peek(layer->cacheId);
    ++started;
    TThreadPools::start(TThreadPools::encoding(), [layer, held, &collected] {
      const QImage picture = held.isNull() ? layer->getRaster(false) : held;
      Layer::DrawnCrop crop = Layer::findDrawnCrop(picture, [layer, &collected] { collected.add({layer, false, {}}); });
      collected.add({layer, true, std::move(crop)});
    });
  }
  if (started == 0)
    return;
  // The save's first stage of steps: on a board of large drawn layers, or a busy machine, it lasts long enough
  // for the progress to come up, and the window paints meanwhile as in the later stages. Each layer counts the parts
  // of its scan and its crop, so that the progress moves through one large layer too.
  const int stepsPerLayer = Layer::drawnCropParts + 1;
  if (m_progress)
    m_progress->begin(QObject::tr("Saving Storyboard..."), started * stepsPerLayer);
  // The slots keep every layer alive until the workers are done.
  int steps = 0;
  for (int arrived = 0; arrived < started;) {
    Measured measured;
    if (collected.take(measured, std::chrono::milliseconds(100))) {
      ++steps;
      if (measured.found) {
        ++arrived;
        m_drawnCrops.insert(measured.layer, std::move(measured.crop));
        cropKeepsStoredPicture(measured.layer);
      }
    }
    advanceProgress(steps);
  }
}

bool StoryboardXmlWriter::planImageRenames()
{
  if (!m_storyboard || !m_folderReady)
    return false;
  cropCanvasWideLayers();
  m_picturesInPlace.clear();
  // A picture file stands for one layer only: a second layer naming it (a damaged or hand-made file) is
  // written from its own pixels, read before anything moves.
  QSet<QString> claimed;
  for (const PictureSlot &slot : std::as_const(m_slots)) {
    Layer *layer = slot.layer.getPointer();
    const QString oldPath = layer->savedImageFile;
    const QString newPath = layer->nextImageFile;
    // Only pictures of this side folder are ever moved; a name pointing elsewhere is left alone.
    if (oldPath.isEmpty() || !m_sideFolder.contains(oldPath) || !QFileInfo(oldPath).isFile())
      continue;
    // A modified layer is written anew; its old file goes unless another layer takes it. A picture that could
    // not be read stays where it is, and so does a file that is not the one read or written there.
    if (layer->imageState == ImageModified || KeptPictures::keepsPictureNotRead(layer) ||
        m_keptReplaced.contains(layer) || KeptPictures::isReplacedPicture(oldPath))
      continue;
    const QString key = QDir::cleanPath(QFileInfo(oldPath).absoluteFilePath());
    // Pixels not loaded yet are read from the layer's file: only when that is this picture can the picture
    // stand for them.
    const bool pixelsFromThisFile = TImageCache::instance()->isCached(layer->cacheId) ||
                                    SideFolder::isSameFile(layer->imageFile.getQString(), oldPath);
    if (claimed.contains(key) || !pixelsFromThisFile)
      continue;
    // A picture that the save crops anew is no longer the file's picture: it is written.
    if (slot.croppedOnWrite && !cropKeepsStoredPicture(layer))
      continue;
    claimed.insert(key);
    m_picturesInPlace.insert(layer);
    if (!SideFolder::isSameFile(oldPath, newPath))
      m_renamePlan.add(key, QFileInfo(newPath).absoluteFilePath());
  }
  if (!m_renamePlan.execute(*m_journal))
    return fail(m_journal->errorString());
  return true;
}

void StoryboardXmlWriter::removeUnnamedPictures()
{
  QSet<QString> named;
  for (const PictureSlot &slot : std::as_const(m_slots))
    named.insert(QDir::cleanPath(QFileInfo(slot.layer->nextImageFile).absoluteFilePath()));
  // Only names this writer gives are taken for its own, and only pictures the replaced document names: pictures
  // of other kinds or formats, files the user put there and pictures kept as they are stay.
  const QRegularExpression ownName(QStringLiteral("^%1_(SN_|xsheet_)?\\d+_\\d+(_\\d+){0,2}\\.png$")
                                       .arg(QRegularExpression::escape(m_sideFolder.baseName())));
  const QStringList names = QDir(m_sideFolder.path()).entryList(QDir::Files);
  for (const QString &name : names) {
    const QString path = m_sideFolder.filePath(name);
    if (path.isEmpty() || !ownName.match(name).hasMatch() || named.contains(QDir::cleanPath(path)) ||
        m_sharedNames.contains(name) || m_journal->isMovedOrRemoved(path) || !m_keptPictures.mayRemove(path))
      continue;
    m_journal->remove(path);
  }
}

bool StoryboardXmlWriter::leavesSharingDocumentsWhole()
{
  if (m_sharedNames.isEmpty())
    return true;
  const QList<QPair<QString, QString>> changed = m_journal->filesChangedByCommit();
  for (const auto &change : changed) {
    if (!m_sharedNames.contains(QFileInfo(change.first).fileName()))
      continue;
    // The same bytes again change nothing for the other document.
    if (!change.second.isEmpty() && QFileInfo::exists(change.first) && sameFileContent(change.first, change.second))
      continue;
    QStringList others;
    for (const QString &document : std::as_const(m_sharingDocuments))
      others << QFileInfo(document).fileName();
    return fail(QObject::tr("The folder %1 holds the pictures and sounds of %2 too, under the same names, and this "
                            "save would change, remove or add some of them (%3).\nThe save was refused, so that %2 "
                            "stays whole. Save the storyboard under a name whose part before the first dot is "
                            "its own, so that it gets a folder of its own.")
                    .arg(QDir::toNativeSeparators(m_sideFolder.path()), others.join(QStringLiteral(", ")),
                         QFileInfo(change.first).fileName()));
  }
  return true;
}

bool StoryboardXmlWriter::othersFilesMayBeMoved()
{
  // Every file the commit renames away, replaces or removes, in name order, the document last.
  QStringList files;
  for (const auto &change : m_journal->filesChangedByCommit())
    files << change.first;
  files.sort();
  files << m_fileInfo.absoluteFilePath();
  files.removeDuplicates();
  QStringList owners;
  QHash<QString, QStringList> ownersFiles;
  QString firstRefused;
  // Each folder is asked once: on a network folder each question is a round trip.
  QHash<QString, bool> stickyFolders;
  for (const QString &file : std::as_const(files)) {
    const QString folder = QFileInfo(file).absolutePath();
    auto sticky = stickyFolders.constFind(folder);
    if (sticky == stickyFolders.cend())
      sticky = stickyFolders.insert(folder, TSystem::isStickyFolder(TFilePath(folder)));
    if (!*sticky || TSystem::mayMoveInStickyFolder(TFilePath(file)))
      continue;
    const QString owner = TSystem::ownerName(TFilePath(file));
    if (!ownersFiles.contains(owner))
      owners << owner;
    ownersFiles[owner] << QFileInfo(file).fileName();
    if (firstRefused.isEmpty())
      firstRefused = file;
  }
  if (owners.isEmpty())
    return true;
  QStringList whose;
  for (const QString &owner : std::as_const(owners))
    whose << QObject::tr("%1, which the user \"%2\" owns").arg(shortNameList(ownersFiles.value(owner)), owner);
  const QString who = owners.size() == 1 ? Journal::whoMayMove(firstRefused, QObject::tr("those files"))
                                         : QObject::tr("the users who own those files, or an administrator");
  return fail(QObject::tr("Cannot save %1: the save would move, replace or remove %2, and in a folder shared with the "
                          "sticky bit only a file's owner may do that.\nNothing was changed; have %3 save the "
                          "storyboard, or save it with Save As under a name whose part before the first dot is its "
                          "own, so that it gets a folder of its own.")
                  .arg(m_fileInfo.fileName(), whose.join(QStringLiteral("; ")), who));
}

bool StoryboardXmlWriter::readOnlyFilesMayBeReplaced()
{
  // Every file of the folder that the commit replaces, renames away or removes, in name order, after the
  // document.
  QStringList readOnly;
  const QList<QPair<QString, QString>> changed = m_journal->filesChangedByCommit();
  for (const auto &change : changed) {
    if (!readOnly.contains(change.first) && SideFolder::isReadOnlyFile(change.first))
      readOnly << change.first;
  }
  readOnly.sort();
  const QString document = m_fileInfo.absoluteFilePath();
  if (SideFolder::isReadOnlyFile(document))
    readOnly.prepend(document);
  if (readOnly.isEmpty())
    return true;
  if (!m_readOnlyQuestion)
    return fail(cannotWriteFileText(QDir::toNativeSeparators(readOnly.first()), QObject::tr("It is read-only")));
  if (m_progress)
    m_progress->end();
  if (m_readOnlyQuestion(readOnly))
    return true;
  m_declined = true;
  return false;
}

QString StoryboardXmlWriter::keptNameOfMissingPicture(Layer *layer, const QString &newPath)
{
  const QString old = m_sideFolder.filePath(QFileInfo(layer->savedImageFile).fileName());
  const bool keepsOld =
      !old.isEmpty() && (SideFolder::isSameFile(old, newPath) ||
                         !m_nextNames.contains(QDir::cleanPath(QFileInfo(old).absoluteFilePath())));
  // Nothing is put at the layer's new name: a file left there from before would stand for the missing picture,
  // or be named by nobody. (The export removes nothing from a folder the document may share, and no save removes a
  // file other than the one it read or wrote there, nor anything but a file or a link, nor what stands at the
  // layer's own name.)
  const QFileInfo atNewPath(newPath);
  if (!m_v33 && !SideFolder::isSameFile(layer->savedImageFile, newPath) &&
      (atNewPath.isFile() || atNewPath.isSymLink()) && !m_journal->isMovedOrRemoved(newPath) &&
      m_journal->pendingFileFor(newPath).isEmpty() && !m_sharedNames.contains(QFileInfo(newPath).fileName()) &&
      !KeptPictures::isReplacedPicture(newPath))
    m_journal->remove(newPath);
  return keepsOld ? old : newPath;
}

void StoryboardXmlWriter::advanceProgress(int value)
{
  if (m_progress)
    m_progress->setValue(value);
}

bool StoryboardXmlWriter::writeStoryboard(QIODevice *device, bool onlyModifiedImages)
{
  return finishSave(writeDocument(device, onlyModifiedImages, false), false);
}

bool StoryboardXmlWriter::writeStoryboardV33(QIODevice *device, bool onlyModifiedImages)
{
  return finishSave(writeDocument(device, onlyModifiedImages, true), true);
}

bool StoryboardXmlWriter::saveThroughFile(bool onlyModifiedImages, bool v33)
{
  // The new document is written beside the file under a temporary name; the journal's final step puts it in
  // place, so the file holds the previous document whole until the new one is complete with its pictures.
  const QString path = m_fileInfo.absoluteFilePath();
  // A side folder that cannot be made (a name too long among the reasons) stops the save before anything is.
  if (!m_folderReady) {
    fail(m_error);
    return finishSave(false, v33);
  }
  // Something may have come in its place since the writer was made.
  if (documentPathRefused())
    return finishSave(false, v33);
  const QString temp = SideFolderJournal::documentTempPath(path);
  QFile file;
  QString reason;
  if (!SideFolderJournal::createFile(file, temp, QIODevice::WriteOnly | QIODevice::Text, &reason)) {
    fail(TSystem::isNameTaken(TFilePath(temp)) ? documentTempTakenText(path, temp, reason)
                                               : cannotWriteFileText(path, reason));
    return finishSave(false, v33);
  }
  // The new document takes the place of a plain file there with its owner, group and permissions.
  SideFolder::keepOwnerAndMode(path, temp);
  bool ok = writeDocument(&file, onlyModifiedImages, v33);
  if (ok && !SideFolderJournal::syncWrittenFile(file, &reason))
    ok = fail(cannotWriteFileText(path, reason));
  file.close();
  if (ok && !m_journal->setDocument(path, temp))
    ok = fail(m_journal->errorString());
  if (!ok && !SideFolderJournal::wasStoppedByHook())
    QFile::remove(temp);
  return finishSave(ok, v33);
}

bool StoryboardXmlWriter::saveToFile(bool onlyModifiedImages)
{
  if (onlyModifiedImages && !planImageRenames())
    return finishSave(false, false);
  return saveThroughFile(onlyModifiedImages, false);
}

bool StoryboardXmlWriter::exportV33ToFile()
{
  return saveThroughFile(false, true);
}

bool StoryboardXmlWriter::writeDocument(QIODevice *device, bool onlyModifiedImages, bool v33)
{
  m_onlyModifiedImages = onlyModifiedImages;
  m_v33 = v33;
  m_pendingPictures.clear();
  m_savedPictures.clear();
  m_keptPictures.clearCopies();
  m_writtenChecksums.clear();
  m_writtenImageCount = 0;
  if (!m_storyboard)
    return fail(QObject::tr("There is no storyboard to save."));
  // The export may go to a folder that was removed since the writer was made.
  if (v33 && m_folderReady) {
    bool made = false;
    m_folderReady = m_sideFolder.make(&m_error, &made);
    m_madeFolder = m_madeFolder || made;
  }
  if (!m_folderReady)
    return fail(m_error);
  if (v33)
    leaveOtherStoryboardsPictures();
  else
    cropCanvasWideLayers();
  m_nextNames.clear();
  for (const PictureSlot &slot : std::as_const(m_slots))
    m_nextNames.insert(QDir::cleanPath(QFileInfo(slot.layer->nextImageFile).absoluteFilePath()));
  // Another storyboard whose name begins as this one's keeps its pictures in the same folder under the same
  // names: this save must leave every file that it names as it is.
  m_sharedNames.clear();
  m_sharingDocuments = v33 ? QStringList() : m_sideFolder.documentsSharingFolder();
  for (const QString &document : std::as_const(m_sharingDocuments))
    m_sharedNames.unite(SideFolder::filesNamedBy(document));

  setDevice(device);
  writeStartDocument();
  writeStartElement(QStringLiteral("Storyboard"));
  writeAttribute(QStringLiteral("version"), v33 ? versionV33 : versionCurrent);
  if (!v33)
    writeCaptions();
  writeSettings(v33);
  if (!v33)
    writeNotes();
  writeInfo();

  const int sceneCount = m_storyboard->getSceneCount();
  const SoundTrackList *tracks = m_storyboard->getSoundTracks();
  const int trackCount = tracks->getTrackCount();
  if (m_progress)
    m_progress->begin(QObject::tr("Saving Storyboard..."), sceneCount + trackCount);
  for (int i = 0; i < sceneCount; ++i) {
    if (v33)
      writeSceneV33(m_storyboard->getScene(i));
    else
      writeScene(m_storyboard->getScene(i));
    advanceProgress(i + 1);
  }
  for (int t = 0; t < trackCount; ++t) {
    writeAudioStrip(tracks->getTrack(t));
    advanceProgress(sceneCount + t + 1);
  }
  if (!v33) {
    for (int j = 0; j < m_storyboard->getDialogueCount(); ++j) {
      Dialogue *dialogue = m_storyboard->getDialogue(j);
      if (dialogue && !dialogue->isEmpty())
        writeDialogue(j, dialogue);
    }
  }
  const AnimationStripStore *strips = AnimationStripStore::instance();
  for (int j = 0; j < m_storyboard->getMaxAnimatedLayerCount(); ++j)
    writeAnimationStrip(j, strips && strips->isAnimationStripVisible(j));
  writeEndElement();
  writeEndDocument();

  bool ok = m_error.isEmpty();
  // A file keeps the end of the document in its buffer: only writing it out shows a full disk.
  auto *file = qobject_cast<QFileDevice *>(device);
  if (ok && (hasError() || (file && !file->flush()))) {
    const int savedErrno = errno;
    ok = fail(cannotWriteFileText(m_fileInfo.absoluteFilePath(),
                                  file ? writeErrorText(*file, savedErrno) : device->errorString()));
  }
  // The pictures are most of a save's time: they are its second stage of steps.
  if (ok && m_progress && !m_pendingPictures.isEmpty())
    m_progress->begin(QObject::tr("Saving Storyboard..."), int(m_pendingPictures.size()));
  if (ok)
    ok = writePendingPictures();
  // The side folder keeps only the pictures the new document names (a document exported in the older form
  // may share the folder, so the export removes nothing).
  if (ok && !v33)
    removeUnnamedPictures();
  setDevice(nullptr);
  return ok;
}

StoryboardXmlWriter::EncodedPicture StoryboardXmlWriter::encodePicture(int index, const QString &temp) const
{
  const PendingPicture &picture = m_pendingPictures[index];
  EncodedPicture result;
  // The picture's own file, which stays in place until the save commits, is copied as it is, block by block; a file
  // that cannot be read is written from the pixels.
  QFile encoded;
  const bool opened =
      !picture.encodedFile.isEmpty() && TSystem::openRegularFile(encoded, TFilePath(picture.encodedFile));
  if (opened && (picture.copyOnly || encoded.size() > 0)) {
    result.written = SideFolderJournal::copyToReservedFile(temp, encoded, &result.checksum, &result.reason);
    // What failed is the reading of the file, or the writing of its copy.
    result.encoded = result.written || encoded.error() == QFileDevice::NoError;
  }
  if (picture.copyOnly) {
    // Blank pixels stand for a picture that cannot be decoded: only its own bytes are its copy.
    if (!result.encoded)
      result.reason = QObject::tr("The picture %1 cannot be read").arg(QDir::toNativeSeparators(picture.encodedFile));
  } else if (!result.encoded) {
    result.reason.clear();
    QByteArray bytes;
    // Pixels not loaded yet are read from the layer's file, which stays in place until the save commits.
    const QImage image = picture.layer->getRaster(false);
    if (picture.layer->isBlank()) {
      // An untouched background is written as the one file that stands for it, which needs no encoding.
      bytes = Layer::blankBackgroundFile(image.size());
      result.encoded = !bytes.isEmpty();
    } else {
      bytes = encodePng(image, m_pictureQuality, &result.encoded);
    }
    if (result.encoded) {
      result.written = SideFolderJournal::writeReservedFile(temp, bytes, &result.reason);
      result.checksum = FileChecksum::of(bytes);
    }
  }
  // The new picture takes the place of a plain file there with its owner, group and permissions.
  if (result.written)
    SideFolder::keepOwnerAndMode(picture.path, temp);
  return result;
}

bool StoryboardXmlWriter::finishPicture(int index, const QString &temp, const EncodedPicture &result)
{
  const PendingPicture &picture = m_pendingPictures[index];
  if (!result.encoded)
    return fail(cannotWriteFileText(picture.path, result.reason.isEmpty() ? QObject::tr("The picture cannot be encoded")
                                                                          : result.reason));
  if (!result.written)
    return fail(cannotWriteFileText(picture.path, result.reason));
  m_journal->putReservedFile(temp, picture.path, result.checksum);
  m_writtenChecksums.insert(picture.path, result.checksum);
  ++m_writtenImageCount;
  return true;
}

bool StoryboardXmlWriter::writePendingPictures()
{
  const int count = int(m_pendingPictures.size());
  // The encoding of each picture reuses the memory of those before it, which goes back once they are written.
  const TPngWriter::BufferReuse reuse;
  // The journal's step for each picture is taken here, in order; the picture is then read, encoded and written
  // on a worker, and the journal's commit brings every written picture to the disk together.
  const auto reserve = [this](int index) {
    const QString temp = m_journal->reserveFile(m_pendingPictures[index].path);
    if (temp.isEmpty())
      fail(m_journal->errorString());
    return temp;
  };
  if (!m_parallelEncoding) {
    for (int i = 0; i < count; ++i) {
      const QString temp = reserve(i);
      if (temp.isEmpty() || !finishPicture(i, temp, encodePicture(i, temp)))
        return false;
      advanceProgress(i + 1);
    }
    return true;
  }
  // One pipeline: workers take the pictures one after another and this thread records each one as soon as it
  // is written (the journal then sends it to the disk), so no worker waits for the slowest picture of a group.
  // At most a few pictures per worker are under way, which bounds the decoded pixels a full save holds at once.
  QThreadPool *pool = TThreadPools::encoding();
  const int window = qMax(2, 2 * pool->maxThreadCount());
  // A picture encoded and written on a worker, handed back to this thread.
  struct Done
  {
    int index = 0;
    QString temp;
    EncodedPicture result;
  };
  CollectedResults<Done> collected;
  int next = 0, running = 0, done = 0;
  bool ok = true;
  while (running > 0 || (ok && next < count)) {
    for (; ok && next < count && running < window; ++next) {
      const QString temp = reserve(next);
      if (temp.isEmpty()) {
        ok = false;
        break;
      }
      ++running;
      TThreadPools::start(pool, [this, next, temp, &collected] {
        collected.add({next, temp, encodePicture(next, temp)});
      });
    }
    if (running == 0)
      break;
    Done finished;
    // A long picture still lets the progress come up after its half second.
    while (!collected.take(finished, std::chrono::milliseconds(100)))
      advanceProgress(done);
    --running;
    // After a failure the pictures under way are still collected: their workers use this writer.
    if (ok)
      ok = finishPicture(finished.index, finished.temp, finished.result);
    advanceProgress(++done);
  }
  return ok;
}

QString StoryboardXmlWriter::saveLayerImage(Layer *layer)
{
  const QString path = layer->nextImageFile;
  // A layer that was given no place in the side folder keeps the file it has.
  if (path.isEmpty())
    return QFileInfo(layer->savedImageFile).fileName();
  if (KeptPictures::keepsPictureNotRead(layer)) {
    m_keptPictures.noteFoundNotRead(layer, path);
    // In its own folder it stays as it is, under its name.
    if (SideFolder::isSameFile(path, layer->savedImageFile)) {
      m_savedPictures.append({layer, path, false});
      return QFileInfo(path).fileName();
    }
    // Saved elsewhere, its bytes are copied when it can be read at all; one that cannot even be opened is named
    // to the user, and the new document names a picture missing from its folder.
    QFile source;
    const QString file = layer->imageFile.getQString();
    if (TSystem::openRegularFile(source, TFilePath(file))) {
      m_pendingPictures.append({layer, path, file, true});
      m_keptPictures.noteCopied(layer);
      m_savedPictures.append({layer, path, true});
    } else {
      m_keptPictures.noteNotCopied(layer, file);
      m_savedPictures.append({layer, path, false});
    }
    return QFileInfo(path).fileName();
  }
  // Nothing is written over a file put at the unchanged layer's picture name since it was read.
  if (m_keptReplaced.contains(layer)) {
    m_savedPictures.append({layer, path, false});
    return QFileInfo(path).fileName();
  }
  // A picture that no read found (missing since the document was opened, or gone since, before its pixels were
  // read) is not written blank over its name: the layer keeps naming it until something is drawn on it. Pixels that
  // are not held are read from the file, so its absence is noted as their read would note it.
  const bool unchanged = layer->imageState != ImageModified && !m_picturesInPlace.contains(layer);
  if (unchanged && !TImageCache::instance()->isCached(layer->cacheId))
    Layer::lookForPicture(layer->imageFile.getQString());
  if (layer->hasMissingPicture() && unchanged && !QFileInfo(layer->savedImageFile).isFile()) {
    const QString kept = keptNameOfMissingPicture(layer, path);
    m_keptPictures.noteFoundNotRead(layer, kept);
    m_savedPictures.append({layer, kept, false});
    return QFileInfo(kept).fileName();
  }
  // A picture that the renames do not bring to its new name (its old file was missing or shared, or no
  // renames were planned) is written from what the layer shows rather than left naming a missing or stale
  // file. Its pixels are read now, while every old file is still where it was; the layer is pointed at its
  // new file only once the save has put it there.
  m_keptPictures.noteFoundNotRead(layer, path);
  const bool mustWrite =
      !m_onlyModifiedImages || layer->imageState == ImageModified || !m_picturesInPlace.contains(layer);
  if (mustWrite)
    m_pendingPictures.append({layer, path, reusableFile(layer)});
  m_savedPictures.append({layer, path, mustWrite});
  return QFileInfo(path).fileName();
}

QString StoryboardXmlWriter::reusableFile(Layer *layer) const
{
  // Pixels that are not modified are those of the layer's file (read from it, or not read at all), unless this
  // save's crop just changed them. Only PNG files are taken as they are.
  if (layer->imageState == ImageModified || m_croppedAnew.contains(layer) || layer->isBlank())
    return QString();
  const QFileInfo file(layer->imageFile.getQString());
  // A file put there since the pixels were read holds something else.
  if (file.suffix().compare(QStringLiteral("png"), Qt::CaseInsensitive) != 0 || !file.isFile() ||
      KeptPictures::isReplacedPicture(file.filePath()))
    return QString();
  return file.absoluteFilePath();
}

QString StoryboardXmlWriter::copySoundFile(const QString &soundPath)
{
  const QFileInfo source(soundPath);
  // The copy takes a name the XML can hold, so that the recorded name finds it again.
  const QString name = xmlSafeText(source.fileName());
  if (!SideFolder::isPlainFileName(name))
    return QString();
  QString target = m_sideFolder.filePath(name);
  // A link of the folder stands for a sound only where the clip names the link itself.
  const bool clipNamesTarget =
      QDir::cleanPath(QFileInfo(target).absoluteFilePath()) == QDir::cleanPath(source.absoluteFilePath());
  if (SideFolder::isSameFile(target, soundPath) && (clipNamesTarget || !QFileInfo(target).isSymLink()))
    return name;
  if (!source.isFile())
    return QFileInfo::exists(target) ? name : QString();
  // Another sound of the same name already in the folder (or copied there by this save) keeps its name; this
  // one gets a free one. So does anything else holding the name, a link (dangling or not) included: the copy
  // is never made through it, nor is a file elsewhere taken for the copy.
  int counter = 1;
  for (;;) {
    const QString pending = m_journal->pendingFileFor(target);
    if (pending.isEmpty() && !TSystem::isNameTaken(TFilePath(target)))
      break;
    const QString existing = !pending.isEmpty() ? pending : QFileInfo(target).isSymLink() ? QString() : target;
    if (!existing.isEmpty() && sameFileContent(existing, soundPath))
      return QFileInfo(target).fileName();
    target = m_sideFolder.numberedFilePath(name, ++counter);
  }
  if (!m_journal->copyInto(soundPath, target)) {
    fail(m_journal->errorString());
    return QString();
  }
  return QFileInfo(target).fileName();
}

void StoryboardXmlWriter::writeCaptions()
{
  writeStartElement(QStringLiteral("Captions"));
  for (int i = 0; i < m_storyboard->getCaptionTitleCount(); ++i)
    writeStringElement(*this, QStringLiteral("CaptionTitle"), m_storyboard->getCaptionTitle(i));
  writeEndElement();
}

void StoryboardXmlWriter::writeSettings(bool v33)
{
  StoryBoard *sb = m_storyboard;
  writeStartElement(QStringLiteral("Settings"));
  writeStringElement(*this, QStringLiteral("production"), sb->getProduction());
  writeStringElement(*this, QStringLiteral("title"), sb->getTitle());
  writeStringElement(*this, QStringLiteral("episode"), sb->getEpisode());
  writeStringElement(*this, QStringLiteral("episodeCode"), sb->getEpisodeCode());
  writeIntElement(*this, QStringLiteral("frameCountOffset"), sb->getFrameCountOffset());
  writeRealElement(*this, QStringLiteral("FieldAR"), sb->getFieldAR());
  writeIntElement(*this, QStringLiteral("fps"), sb->getFps());
  if (!v33)
    writeIntElement(*this, QStringLiteral("shrink"), sb->getShrink());
  writeRealElement(*this, QStringLiteral("defaultCameraSize"), sb->getDefaultCameraSize());
  writeFlagElement(*this, QStringLiteral("verticalFit"), sb->isVerticalFit());
  writeFlagElement(*this, QStringLiteral("printHighRes"), sb->isPrintHighRes());
  const QSize cameraSize = sb->getCameraSize(), canvasSize = sb->getCanvasSize();
  writeSizeElement(*this, QStringLiteral("cameraSize"), cameraSize.width(), cameraSize.height());
  writeSizeElement(*this, QStringLiteral("canvasSize"), canvasSize.width(), canvasSize.height());
  writeEndElement();
}

void StoryboardXmlWriter::writeNotes()
{
  NotesStore *notes = NotesStore::instance();
  writeStartElement(QStringLiteral("Notes"));
  writeStringElement(*this, QStringLiteral("text"), notes ? notes->getNotesHtml() : QString());
  writeEndElement();
}

void StoryboardXmlWriter::writeInfo()
{
  const SoundTrackList *tracks = m_storyboard->getSoundTracks();
  writeStartElement(QStringLiteral("Info"));
  writeIntElement(*this, QStringLiteral("SceneCount"), m_storyboard->getSceneCount());
  writeIntElement(*this, QStringLiteral("AudioStripCount"), tracks->getTrackCount());
  // A storyboard that no timeline showed and no file gave a scale has none to keep.
  if (tracks->getTimeLineScale() > 0)
    writeRealElement(*this, QStringLiteral("TimeLineScaleFactor"), tracks->getTimeLineScale());
  writeEndElement();
}

void StoryboardXmlWriter::writeSceneElement(Halvern::Scene *scene, bool v33)
{
  writeStartElement(QStringLiteral("Scene"));
  writeAttribute(QStringLiteral("number"), QString::number(scene->getNumber()));
  for (Halvern::Panel *panel : scene->getPanels())
    writePanelElement(panel, v33);
  if (!v33) {
    for (XSheetPage *page : scene->getXSheetPages())
      writeXSheetPage(page);
  }
  writeEndElement();
}

void StoryboardXmlWriter::writeScene(Halvern::Scene *scene)
{
  writeSceneElement(scene, false);
}

void StoryboardXmlWriter::writeSceneV33(Halvern::Scene *scene)
{
  writeSceneElement(scene, true);
}

void StoryboardXmlWriter::writePanelElement(Halvern::Panel *panel, bool v33)
{
  writeStartElement(QStringLiteral("Panel"));
  writeAttribute(QStringLiteral("number"), QString::number(panel->getNumber()));
  writeStringElement(*this, QStringLiteral("Note1"), panel->getNote1());
  writeStringElement(*this, QStringLiteral("Note2"), panel->getNote2());
  writeIntElement(*this, QStringLiteral("Frames"), panel->getDuration());
  if (panel->getSketch())
    writeSketchElement(panel->getSketch(), v33);
  if (!v33) {
    writeStartElement(QStringLiteral("PanelCaptions"));
    for (int i = 0; i < panel->getCaptionCount(); ++i)
      writeStringElement(*this, QStringLiteral("Text"), panel->getCaption(i)->text);
    writeEndElement();
  }
  if (panel->getStartTransition())
    writeStartTransition(panel->getStartTransition());
  if (panel->getEndTransition())
    writeEndTransition(panel->getEndTransition());
  if (panel->hasSketchNote() && panel->getSketchNote())
    writeSketchNoteElement(panel->getSketchNote());
  writeEndElement();
}

void StoryboardXmlWriter::writePanel(Halvern::Panel *panel)
{
  writePanelElement(panel, false);
}

void StoryboardXmlWriter::writePanelV33(Halvern::Panel *panel)
{
  writePanelElement(panel, true);
}

void StoryboardXmlWriter::writeTransition(const QString &name, Transition *transition)
{
  writeStartElement(name);
  writeIntElement(*this, QStringLiteral("Type"), transition->getType());
  writeIntElement(*this, QStringLiteral("Duration"), transition->getDuration());
  writeIntElement(*this, QStringLiteral("StartDuration"), transition->getStartDuration());
  writeIntElement(*this, QStringLiteral("EndDuration"), transition->getEndDuration());
  writeColorElement(*this, QStringLiteral("Color"), transition->getColor());
  writeEndElement();
}

void StoryboardXmlWriter::writeStartTransition(Transition *transition)
{
  writeTransition(QStringLiteral("StartTransition"), transition);
}

void StoryboardXmlWriter::writeEndTransition(Transition *transition)
{
  writeTransition(QStringLiteral("EndTransition"), transition);
}

void StoryboardXmlWriter::writeXSheetPage(XSheetPage *page)
{
  writeStartElement(QStringLiteral("XSheetPage"));
  writeAttribute(QStringLiteral("number"), QString::number(page->getPageNumber()));
  writeXSheetSketch(page->getSketch());
  writeEndElement();
}

void StoryboardXmlWriter::writeAudioStrip(const SoundTrack *track)
{
  writeStartElement(QStringLiteral("AudioStrip"));
  writeAttribute(QStringLiteral("name"), xmlSafeText(track->getName()));
  writeAttribute(QStringLiteral("visible"), QString::number(track->isVisible() ? 1 : 0));
  writeAttribute(QStringLiteral("volume"), realToText(track->getVolume()));
  writeAttribute(QStringLiteral("enabled"), QString::number(track->isEnabled() ? 1 : 0));
  for (int i = 0; i < track->getSoundSequenceCount(); ++i)
    writeSoundSequence(track->getSoundSequence(i));
  writeEndElement();
}

void StoryboardXmlWriter::writeSoundSequence(SoundSequence *sequence)
{
  if (!sequence)
    return;
  // A clip whose sound was missing at open keeps naming its file, which may come back.
  const QString kept = xmlSafeText(sequence->getFileName());
  const QString name = sequence->isMissing() ? (SideFolder::isPlainFileName(kept) ? kept : QString())
                                             : copySoundFile(sequence->getFilePath());
  if (name.isEmpty())
    return;
  writeStartElement(QStringLiteral("SoundSequence"));
  writeIntElement(*this, QStringLiteral("startFrame"), sequence->getStartFrame());
  writeStringElement(*this, QStringLiteral("fileName"), name);
  writeIntElement(*this, QStringLiteral("startOffset"), sequence->getStartOffset());
  writeIntElement(*this, QStringLiteral("endOffset"), sequence->getEndOffset());
  writeEndElement();
}

void StoryboardXmlWriter::writeDialogue(int index, Dialogue *dialogue)
{
  writeStartElement(QStringLiteral("Dialogue"));
  writeAttribute(QStringLiteral("index"), QString::number(index));
  const QList<int> frames = dialogue->getFrames();
  for (int frame : frames) {
    const Dialogue::Entry entry = dialogue->getEntry(frame);
    if (entry.first.isEmpty() && entry.second.isEmpty())
      continue;
    writeEmptyElement(QStringLiteral("Row"));
    writeAttribute(QStringLiteral("Frame"), QString::number(frame));
    writeAttribute(QStringLiteral("Comment"), xmlSafeText(entry.second));
    writeAttribute(QStringLiteral("Phoneme"), xmlSafeText(entry.first));
  }
  writeEndElement();
}

void StoryboardXmlWriter::writeAnimationStrip(int index, bool visible)
{
  writeEmptyElement(QStringLiteral("AnimationStrip"));
  writeAttribute(QStringLiteral("index"), QString::number(index));
  writeAttribute(QStringLiteral("visible"), QString::number(visible ? 1 : 0));
}

bool StoryboardXmlWriter::writeDrawnObject(VectorObject *object)
{
  if (object && object->getType() == ArrowType) {
    Arrow *arrow = static_cast<Arrow *>(object);
    writeStartElement(QStringLiteral("Arrow"));
    writeStringElement(*this, QStringLiteral("ArrowText"), arrow->ArrowText);
    writeIntElement(*this, QStringLiteral("BorderSize"), arrow->BorderSize);
    writePointElement(*this, QStringLiteral("Start"), arrow->getStart());
    writePointElement(*this, QStringLiteral("Mid"), arrow->getMid());
    writePointElement(*this, QStringLiteral("End"), arrow->getEnd());
    writePointElement(*this, QStringLiteral("Edge"), arrow->getEdge());
    writeRealElement(*this, QStringLiteral("StartWidth"), arrow->getStartWidth());
    writeRealElement(*this, QStringLiteral("EndWidth"), arrow->getEndWidth());
    writeEndElement();
    return true;
  }
  if (object && object->getType() == TextType) {
    Text *text = static_cast<Text *>(object);
    writeStartElement(QStringLiteral("Text"));
    writeRectElement(*this, text->getRect());
    writeStringElement(*this, QStringLiteral("Html"), text->getHtml());
    writeEndElement();
    return true;
  }
  return false;
}

void StoryboardXmlWriter::writeSketchObjects(Sketch *sketch, bool v33)
{
  for (int i = 0; i < sketch->getObjectCount(); ++i)
    writeDrawnObject(sketch->getObject(i));
  if (sketch->getCamera())
    writeCamera(sketch->getCamera(), v33);
}

void StoryboardXmlWriter::writeSketchElement(Sketch *sketch, bool v33)
{
  writeStartElement(QStringLiteral("Sketch"));
  writeMatrixElement(*this, QStringLiteral("MainMatrix"), sketch->viewMatrix);
  for (int j = 0; j < sketch->getLayerCount(); ++j) {
    if (v33)
      writeLayerV33(sketch->getLayer(j));
    else
      writeLayer(sketch->getLayer(j));
  }
  writeSketchObjects(sketch, v33);
  writeEndElement();
}

void StoryboardXmlWriter::writeSketch(Sketch *sketch)
{
  writeSketchElement(sketch, false);
}

void StoryboardXmlWriter::writeSketchV33(Sketch *sketch)
{
  writeSketchElement(sketch, true);
}

void StoryboardXmlWriter::writeLayer(Layer *layer)
{
  QRect box;
  if (!layer->isBackground) {
    // The blank pixels that stand for a picture that cannot be read say nothing of its box; a picture kept as it
    // is keeps the box of its file.
    if (!KeptPictures::keepsPictureNotRead(layer) && !m_keptReplaced.contains(layer))
      cropKeepsStoredPicture(layer);
    box = storedBox(layer);
  } else {
    layer->setPlacement(Placement(), StartMatrix);
    layer->setPlacement(Placement(), EndMatrix);
  }
  writeLayerElement(layer, false, box);
}

void StoryboardXmlWriter::writeLayerV33(Layer *layer)
{
  writeLayerElement(layer, true, layer->bbox);
}

QRect StoryboardXmlWriter::storedBox(Layer *layer)
{
  // The blank pixels that stand for a picture missing or that cannot be read say nothing of its box.
  if (layer->hasMissingPicture() || layer->hasUnreadablePicture())
    return layer->bbox;
  // The picture named: the file an unchanged layer goes on naming; else the pixels the layer holds, which are written
  // or stand for its file; else its file, which a file put there since may have replaced, unless the save found
  // that file in place.
  const QSize held = TImageCache::instance()->getSize(layer->cacheId);
  const bool keptFile = m_keptReplaced.contains(layer);
  QString file;
  QSize size;
  if (keptFile)
    file = layer->savedImageFile;
  else if (held.isValid())
    size = layer->isFullCanvas ? QSize() : held;
  else if (layer->imageState != ImageModified && !m_picturesInPlace.contains(layer) &&
           KeptPictures::isReplacedPicture(layer->imageFile.getQString()))
    file = layer->imageFile.getQString();
  // Its header alone: the whole picture is never read on the saving thread.
  if (!file.isEmpty())
    size = TImageReader::getSize(file);
  if (!size.isValid())
    return layer->bbox;
  // Where the save of another window put the picture, as the document it wrote says, or where the layer shows it.
  const QRect recorded = keptFile ? m_keptPictures.recordedBox(file) : QRect();
  QRect box = layer->bbox;
  if (!recorded.isEmpty() && recorded.size() == size)
    box = recorded;
  else if (size != box.size() || layer->isFullCanvas)
    box = QRect(layer->pictureOrigin(size), size);
  // The layer takes the box of the picture it shows.
  if ((!keptFile || !held.isValid()) && box != layer->bbox) {
    layer->isFullCanvas = false;
    layer->setBox(box);
  }
  return box;
}

void StoryboardXmlWriter::writeLayerElement(Layer *layer, bool v33, const QRect &box)
{
  writeStartElement(QStringLiteral("Layer"));
  writeIntElement(*this, QStringLiteral("currentMatrixPos"), layer->currentMatrixPos);
  writePlacementElement(*this, QStringLiteral("startPlacement"), layer->startPlacement);
  writePlacementElement(*this, QStringLiteral("endPlacement"), layer->endPlacement);
  if (!v33) {
    writeFlagElement(*this, QStringLiteral("hasLinearPath"), layer->hasLinearPath);
    writePointElement(*this, QStringLiteral("curveControlPoint"), layer->curveControlPoint);
  }
  writeTextElement(QStringLiteral("pixmap"), saveLayerImage(layer));
  if (!layer->isBackground)
    writeRectElement(*this, QRectF(box.left(), box.top(), qMax(0, box.width()), qMax(0, box.height())),
                     QStringLiteral("bbox"));
  writeStringElement(*this, QStringLiteral("name"), layer->getName());
  writeFlagElement(*this, QStringLiteral("locked"), layer->locked);
  writeFlagElement(*this, QStringLiteral("hidden"), layer->hidden);
  writeTiming(*this, *layer);
  writeEndElement();
}

void StoryboardXmlWriter::writeCamera(Camera *camera, bool v33)
{
  writeStartElement(QStringLiteral("Camera"));
  if (!v33) {
    writeStringElement(*this, QStringLiteral("StartLabel"), camera->StartLabel);
    writeStringElement(*this, QStringLiteral("EndLabel"), camera->EndLabel);
    writeFlagElement(*this, QStringLiteral("hasLinearPath"), camera->hasLinearPath);
    writeFlagElement(*this, QStringLiteral("startCameraLinked"), camera->startCameraLinked);
    writeFlagElement(*this, QStringLiteral("endCameraLinked"), camera->endCameraLinked);
    writePointElement(*this, QStringLiteral("curveControlPoint"), camera->curveControlPoint);
  }
  if (camera->startPlaced) {
    writePointElement(*this, QStringLiteral("StartPos"), camera->getStartPos());
    writeRealElement(*this, QStringLiteral("StartScale"), camera->getStartScale());
    writeRealElement(*this, QStringLiteral("StartAngle"), camera->getStartAngle());
  }
  if (camera->endPlaced) {
    writePointElement(*this, QStringLiteral("EndPos"), camera->getEndPos());
    writeRealElement(*this, QStringLiteral("EndScale"), camera->getEndScale());
    writeRealElement(*this, QStringLiteral("EndAngle"), camera->getEndAngle());
  }
  writeTiming(*this, *camera);
  writeEndElement();
}

void StoryboardXmlWriter::writeSketchNoteElement(Sketch *sketchNote)
{
  writeStartElement(QStringLiteral("SketchNote"));
  writeMatrixElement(*this, QStringLiteral("MainMatrix"), sketchNote->viewMatrix);
  if (sketchNote->getLayerCount() > 0)
    writeSketchNoteLayerElement(sketchNote->getLayer(0));
  writeEndElement();
}

void StoryboardXmlWriter::writeSketchNote(Sketch *sketchNote)
{
  writeSketchNoteElement(sketchNote);
}

void StoryboardXmlWriter::writeSketchNoteV33(Sketch *sketchNote)
{
  writeSketchNoteElement(sketchNote);
}

void StoryboardXmlWriter::writeSketchNoteLayerElement(Layer *layer)
{
  writeStartElement(QStringLiteral("SketchNoteLayer"));
  writeMatrixElement(*this, QStringLiteral("matrix"), layer->startPlacement.getMatrix());
  writeTextElement(QStringLiteral("pixmap"), saveLayerImage(layer));
  writeEndElement();
}

void StoryboardXmlWriter::writeSketchNoteLayer(Layer *layer)
{
  writeSketchNoteLayerElement(layer);
}

void StoryboardXmlWriter::writeSketchNoteLayerV33(Layer *layer)
{
  writeSketchNoteLayerElement(layer);
}

void StoryboardXmlWriter::writeXSheetSketch(Sketch *sketch)
{
  writeStartElement(QStringLiteral("XSheetSketch"));
  if (sketch && sketch->getLayerCount() > 0)
    writeXSheetLayer(sketch->getLayer(0));
  // Arrows and text boxes drawn on the page are kept with its thumbnails, all in the page's object order.
  for (int i = 0; sketch && i < sketch->getObjectCount(); ++i) {
    VectorObject *object = sketch->getObject(i);
    if (writeDrawnObject(object) || !object || object->getType() != XSheetThumbType)
      continue;
    const auto *thumb = static_cast<XSheetThumb *>(object);
    writeStartElement(QStringLiteral("Thumb"));
    writeIntElement(*this, QStringLiteral("Frame"), thumb->getFrame());
    writeRectElement(*this, QRectF(thumb->getRect()));
    writeEndElement();
  }
  writeEndElement();
}

void StoryboardXmlWriter::writeXSheetLayer(Layer *layer)
{
  writeStartElement(QStringLiteral("XSheetLayer"));
  writeTextElement(QStringLiteral("pixmap"), saveLayerImage(layer));
  writeEndElement();
}
