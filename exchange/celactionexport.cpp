#include "celactionexport.h"

#include "exportrun.h"
#include "msgbox.h"
#include "sidefolder.h"
#include "storyboardhandle.h"
#include "storyboardlocks.h"
#include "storyboardxmlwriter.h"
#include "tapp.h"
#include "wholefile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace
{
// The storyboards in the export's folder that keep their pictures in the folder the export writes into: those
// whose name up to the first dot is the export's. The file at the export's own path counts unless it is an
// earlier export, which the export replaces whole.
QStringList storyboardsUsingFolder(const QString &path)
{
  const SideFolder folder{QFileInfo(path)};
  QStringList documents = folder.storyboardsSharingFolder();
  const QString version = SideFolder::storyboardVersion(path);
  if (!version.isEmpty() && version != QLatin1String("3.3"))
    documents.prepend(QFileInfo(path).absoluteFilePath());
  return documents;
}

// Asks before the export writes into a folder that holds the pictures of other storyboards. True to go on.
bool confirmOtherStoryboards(const QString &path, const QStringList &others)
{
  const bool replaces = std::any_of(others.cbegin(), others.cend(),
                                    [&path](const QString &other) { return SideFolder::isSameFile(other, path); });
  const QStringList buttons = replaces ? QStringList{QObject::tr("Replace"), QObject::tr("Cancel")}
                                       : QStringList{QObject::tr("Export Beside Them"), QObject::tr("Cancel")};
  return MsgBox(WARNING, celActionOtherStoryboardsQuestion(path, others), buttons, 1) == 1;
}

// Takes the lock of the export's picture folder without waiting. While another Tavorin saves or opens a storyboard
// whose pictures are there, or where whether one does cannot be told, the user is told so in the export's words and
// false comes back, the lock not held.
bool lockPictureFolder(FileLock &lock, const QString &path, const SideFolder &folder)
{
  QString refusal;
  switch (StoryboardLocks::trySideFolder(lock, path, StoryboardLocks::Activity::Saving, &refusal)) {
  case StoryboardLocks::FolderState::Taken:
    return true;
  case StoryboardLocks::FolderState::Busy:
    MsgBox(WARNING, QObject::tr("Cannot export %1 now: %2.\nNothing was written; export again once it has finished.")
                        .arg(QFileInfo(path).fileName(), StoryboardLocks::pictureFolderWork(folder.path())));
    return false;
  case StoryboardLocks::FolderState::Refused:
    if (lock.isHolderUnknown())
      refusal = QObject::tr("Cannot export %1 now: Tavorin cannot tell whether another Tavorin is saving the "
                            "storyboard whose pictures are in the folder %2, since the folder's save lock %3 cannot "
                            "be opened (%4).\nNothing was written; export again once no other Tavorin is saving it, "
                            "or have the lock removed if none is.")
                    .arg(QFileInfo(path).fileName(), QDir::toNativeSeparators(folder.path()),
                         QDir::toNativeSeparators(lock.path()), failureReason(lock.errorString()));
    MsgBox(WARNING, refusal);
    return false;
  }
  return false;
}
} // namespace

QString celActionOtherStoryboardsQuestion(const QString &path, const QStringList &others)
{
  // The writer replaces only the files that the document it replaces names and no other storyboard of the folder
  // names: a storyboard at the export's own path goes with the pictures only it names; the pictures of one beside
  // it stay as they are, and the export writes its own beside them, under numbered names where a name is taken.
  QString replaced, beside;
  for (const QString &other : others) {
    if (SideFolder::isSameFile(other, path))
      replaced = QFileInfo(other).fileName();
    else if (beside.isEmpty())
      beside = QFileInfo(other).fileName();
  }
  const QString folderName = QDir::toNativeSeparators(SideFolder(QFileInfo(path)).path());
  if (replaced.isEmpty())
    return QObject::tr("The folder %1 holds the pictures of the storyboard %2. They would stay as they are: the "
                       "export %3 would write its own pictures beside them, under numbered names where a name is "
                       "taken.\nExport beside them?")
        .arg(folderName, beside, QFileInfo(path).fileName());
  if (beside.isEmpty())
    return QObject::tr("The file %1 is a storyboard whose pictures are in the folder %2: the export would replace "
                       "the file and the pictures it names.\nReplace them?")
        .arg(replaced, folderName);
  return QObject::tr("The file %1 is a storyboard whose pictures are in the folder %2, which holds the pictures of "
                     "the storyboard %3 too. The export would replace the file, and of the pictures it names only "
                     "those that no other storyboard there names. The pictures of %3 would stay as they are, also "
                     "those that %1 names too: the export would write its own beside them, under numbered names "
                     "where a name is taken.\nReplace the file and the pictures only it names?")
      .arg(replaced, folderName, beside);
}

bool exportCelAction(const QString &path, const QString &openDocument)
{
  StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  if (!storyBoard)
    return false;
  const SideFolder folder{QFileInfo(path)};
  if (!openDocument.isEmpty() && SideFolder::isSameFile(folder.path(), SideFolder(QFileInfo(openDocument)).path())) {
    MsgBox(WARNING, QObject::tr("The file %1 would keep its pictures in %2, the folder of the open storyboard, and "
                                "replace them.\nChoose another name or folder.")
                        .arg(QFileInfo(path).fileName(), QDir::toNativeSeparators(folder.path())));
    return false;
  }
  // The pictures go only into a folder of their own beside the file: a link there would send them elsewhere.
  if (QFileInfo(folder.path()).isSymLink()) {
    MsgBox(WARNING, linkedFolderText(folder.path()));
    return false;
  }
  // A save or an opening of a storyboard whose pictures are in that folder may run in another Tavorin: that is told
  // before anything is asked. The folder's lock is let go while the user is asked or told anything, so that such a
  // save or opening never waits for the user's answer, and is taken again before anything is written.
  FileLock folderLock;
  if (!lockPictureFolder(folderLock, path, folder))
    return false;
  const QStringList others = storyboardsUsingFolder(path);
  if (!others.isEmpty()) {
    folderLock.unlock();
    if (!confirmOtherStoryboards(path, others))
      return false;
    if (!lockPictureFolder(folderLock, path, folder))
      return false;
  }
  // The writer makes the picture folder, which goes again when the export fails and leaves it empty.
  const bool folderExisted = QFileInfo(folder.path()).isDir();
  // The writer holds the folder's lock too: it goes before the user is told how the export went.
  auto writer = std::make_unique<StoryboardXmlWriter>(storyBoard, QFileInfo(path));
  const bool written = writer->exportV33ToFile();
  // Pictures of the storyboard that cannot be read were copied as they are, or could not be copied at all.
  const QString told = written ? writer->keptPicturesNotice() : writer->errorString();
  writer.reset();
  if (!written && !folderExisted)
    QDir().rmdir(folder.path());
  folderLock.unlock();
  if (!told.isEmpty())
    MsgBox(written ? INFORMATION : WARNING, told);
  return written;
}
