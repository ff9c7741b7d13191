/*
 * Takes the two locks a storyboard is worked under, that of its side folder and that of the open
 * document, and words what the user is told when one is held elsewhere or cannot be had. A holder
 * leaves a note in its lock file: a word for the work, a blank and the document's file name. The
 * message functions read that note back through FileLock::holderOf() and build their sentences
 * from it. trySideFolder() makes the single try and sorts its outcome; lockSideFolder() turns that
 * into a yes or no with a message. The wait limit is the state shared here: it is handed out and
 * quoted, but nothing here waits on it.
 */
#include "storyboardlocks.h"

#include "sidefolder.h"
#include "sidefolderjournal.h"
#include "wholefile.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>

namespace
{
// In milliseconds and common to the whole process; notFinishedMessage() quotes it to the user in
// seconds.
int lockWaitLimit = 30000;

// Other processes read these words from the lock file, so they stay outside tr(): a Tavorin
// running in another language would not recognise a translated one. None may contain a blank,
// since the first blank in a note ends the word.
const QString savingWord = QStringLiteral("saving");
const QString openingWord = QStringLiteral("opening");
const QString openWord = QStringLiteral("open");

// The holder's process as the user is told of it.
QString otherProgramText(const FileLock::Holder &holder)
{
  // Without a usable process number there is nothing to name, so the general wording is used.
  if (holder.pid <= 0)
    return QObject::tr("another Tavorin");
  return QObject::tr("another Tavorin (process %1 on %2)").arg(QString::number(holder.pid), holder.host);
}

// The document a holder's note names; empty when it names none.
QString notedDocument(const FileLock::Holder &holder)
{
  // Just the first blank separates, so a file name may hold blanks itself: "saving my board.qsb"
  // gives "my board.qsb".
  const int blank = holder.note.indexOf(QLatin1Char(' '));
  return blank < 0 ? QString() : holder.note.mid(blank + 1);
}

// A note that does not begin with "opening" and a blank, an empty one included, is told to the
// user as a save.
bool isOpening(const FileLock::Holder &holder)
{
  return holder.note.startsWith(openingWord + QLatin1Char(' '));
}

QString noteWith(const QString &word, const QString &documentPath)
{
  // isOpening() and notedDocument() take this form apart again, so the three must change together.
  // The folder is left out: "saving" and "/work/board.qsb" give "saving board.qsb".
  return word + QLatin1Char(' ') + QFileInfo(documentPath).fileName();
}

QString sideFolderLockPath(const QString &documentPath)
{
  // The lock goes with the side folder, not with the document file, so documents that share a side
  // folder contend for one lock. That is why messages prefer the document named in the note over
  // the caller's own.
  return SideFolderJournal::lockPathFor(SideFolder(QFileInfo(documentPath)).path());
}

QString documentName(const QString &documentPath)
{
  return QFileInfo(documentPath).fileName();
}
} // namespace

int StoryboardLocks::waitLimit()
{
  return lockWaitLimit;
}

void StoryboardLocks::setWaitLimit(int milliseconds)
{
  lockWaitLimit = milliseconds;
}

QString StoryboardLocks::holderNote(Activity activity, const QString &documentPath)
{
  return noteWith(activity == Activity::Saving ? savingWord : openingWord, documentPath);
}

StoryboardLocks::FolderState StoryboardLocks::trySideFolder(FileLock &lock, const QString &documentPath,
                                                            Activity activity, QString *message)
{
  const QString lockPath = sideFolderLockPath(documentPath);
  // The lock lives in the caller's object, so that the hold can outlast this call.
  lock = FileLock(lockPath);
  const FileLock::State state = lock.lock(holderNote(activity, documentPath));
  // No message is set for Busy: lockSideFolder() writes one, and a caller that waits shows
  // waitingText() instead.
  if (state == FileLock::State::HeldElsewhere)
    return FolderState::Busy;
  const QString shownPath = QDir::toNativeSeparators(lockPath);
  if (state == FileLock::State::Unavailable && lock.isHolderUnknown()) {
    // Whoever holds the lock file, if anyone, may be moving the folder's files now: neither a save nor a reading may
    // run beside it.
    const QString name = documentName(documentPath);
    const QString reason = failureReason(lock.errorString());
    if (activity == Activity::Saving)
      *message = QObject::tr("Cannot save %1 now: Tavorin cannot tell whether another Tavorin is saving it, since "
                             "its save lock %2 cannot be opened (%3).\nNothing was changed; save again once no other "
                             "Tavorin is saving it, or have the lock removed if none is.")
                     .arg(name, shownPath, reason);
    else
      *message = QObject::tr("Cannot open %1 now: Tavorin cannot tell whether another Tavorin is saving it, since "
                             "its save lock %2 cannot be opened (%3).\nOpen it again once no other Tavorin is saving "
                             "it, or have the lock removed if none is.")
                     .arg(name, shownPath, reason);
    return FolderState::Refused;
  }
  // Stops a save alone. An opening that finds something else at the lock's name falls through to
  // Taken and reads on without the lock.
  if (state == FileLock::State::Unavailable && activity == Activity::Saving && lock.isNameTaken()) {
    if (QFileInfo(lockPath).isDir())
      *message = cannotWriteFileText(shownPath,
                                     QObject::tr("A folder has the name of the save lock; move or rename that "
                                                 "folder so that saves can use the name"));
    else
      *message = cannotWriteFileText(shownPath,
                                     QObject::tr("A file that is not a save lock has its name; move or rename "
                                                 "that file so that saves can use the name"));
    return FolderState::Refused;
  }
  // Reached with the lock held, but also when it is Unavailable and neither refusal above applies.
  // Taken therefore means that the work may go on, not that the lock is held.
  return FolderState::Taken;
}

bool StoryboardLocks::lockSideFolder(FileLock &lock, const QString &documentPath, Activity activity,
                                     QString *message)
{
  // Refused comes with its message already filled in, and Taken needs none, so Busy alone goes on
  // to the text below.
  switch (trySideFolder(lock, documentPath, activity, message)) {
  case FolderState::Taken:
    return true;
  case FolderState::Refused:
    return false;
  case FolderState::Busy:
    break;
  }
  const QString name = documentName(documentPath);
  const QString work = sideFolderWork(documentPath);
  if (activity == Activity::Saving)
    *message = QObject::tr("Cannot save %1 now: %2.\nNothing was changed; save again once it has finished.")
                   .arg(name, work);
  else
    *message = QObject::tr("Cannot open %1 now: %2.\nOpen it again once it has finished.").arg(name, work);
  return false;
}

// The result is a clause without a full stop, because callers set it inside their own sentences,
// as in "Waiting while %1."
QString StoryboardLocks::sideFolderWork(const QString &documentPath)
{
  const FileLock::Holder holder = FileLock::holderOf(sideFolderLockPath(documentPath));
  const QString who = otherProgramText(holder);
  QString document = notedDocument(holder);
  // With no document in the note the caller's own stands in; with no process number either, the
  // text is still whole: "another Tavorin is saving board.qsb".
  if (document.isEmpty())
    document = documentName(documentPath);
  return isOpening(holder) ? QObject::tr("%1 is opening %2").arg(who, document)
                           : QObject::tr("%1 is saving %2").arg(who, document);
}

QString StoryboardLocks::pictureFolderWork(const QString &folderPath)
{
  const FileLock::Holder holder = FileLock::holderOf(SideFolderJournal::lockPathFor(folderPath));
  const QString who = otherProgramText(holder);
  const QString document = notedDocument(holder);
  const QString folder = QDir::toNativeSeparators(folderPath);
  // There is no document to fall back on here, as the caller knows just the folder, so the
  // storyboard is described by where its pictures are.
  if (document.isEmpty())
    return isOpening(holder)
               ? QObject::tr("%1 is opening the storyboard whose pictures are in the folder %2").arg(who, folder)
               : QObject::tr("%1 is saving the storyboard whose pictures are in the folder %2").arg(who, folder);
  return isOpening(holder)
             ? QObject::tr("%1 is opening %2, whose pictures are in the folder %3").arg(who, document, folder)
             : QObject::tr("%1 is saving %2, whose pictures are in the folder %3").arg(who, document, folder);
}

QString StoryboardLocks::waitingText(const QString &documentPath, Activity activity)
{
  const QString work = sideFolderWork(documentPath);
  const QString name = documentName(documentPath);
  if (activity == Activity::Saving)
    return QObject::tr("Waiting while %1.\n%2 is saved as soon as it has finished; Cancel leaves everything as it "
                       "is.")
        .arg(work, name);
  return QObject::tr("Waiting while %1.\n%2 opens as soon as it has finished; Cancel leaves everything as it is.")
      .arg(work, name);
}

QString StoryboardLocks::notFinishedMessage(const QString &documentPath, Activity activity)
{
  const QString name = documentName(documentPath);
  const QString work = sideFolderWork(documentPath);
  // Rounded up, so that a limit below a second does not read as 0 seconds: 30000 gives 30, 1500
  // gives 2 and 200 gives 1. The number also picks the plural form of the translated text.
  const int seconds = (lockWaitLimit + 999) / 1000;
  if (activity == Activity::Saving)
    return QObject::tr("Cannot save %1 now: %2 and has not finished within %n second(s).\n"
                       "Nothing was changed; save again once it has finished.",
                       nullptr, seconds)
        .arg(name, work);
  return QObject::tr("Cannot open %1 now: %2 and has not finished within %n second(s).\n"
                     "Open it again once it has finished.",
                     nullptr, seconds)
      .arg(name, work);
}

QString StoryboardLocks::openLockPath(const QString &documentPath)
{
  return FileLock::pathBeside(documentPath, QStringLiteral(".lock"));
}

FileLock::State StoryboardLocks::lockOpenDocument(FileLock &lock, const QString &documentPath)
{
  lock = FileLock(openLockPath(documentPath));
  // The note begins with "open", which isOpening() does not take for "opening", as it compares the
  // blank after the word too.
  return lock.lock(noteWith(openWord, documentPath));
}

QString StoryboardLocks::openElsewhereQuestion(const QString &documentPath, Activity activity)
{
  // The holder's process is all that is taken from this lock; the document is the caller's own, so
  // the note is not needed.
  const QString who = otherProgramText(FileLock::holderOf(openLockPath(documentPath)));
  const QString name = documentName(documentPath);
  if (activity == Activity::Saving)
    return QObject::tr("%1 is open in %2.\nSaving over it replaces the storyboard that window has open, and a save "
                       "there would replace this one. Save anyway?")
        .arg(name, who);
  return QObject::tr("%1 is open in %2.\nOpened here as well, each window's saves replace the other's, and pictures "
                     "saved by the other window may show blank here. Open it anyway?")
      .arg(name, who);
}

QString StoryboardLocks::cannotTellQuestion(const QString &documentPath, Activity activity, const QString &reason)
{
  const QString name = documentName(documentPath);
  const QString lockName = QDir::toNativeSeparators(openLockPath(documentPath));
  if (activity == Activity::Saving)
    return QObject::tr("Tavorin cannot tell whether %1 is open in another Tavorin: its lock %2 cannot be made (%3).\n"
                       "If it is open there, saving over it replaces the storyboard that window has open, and a "
                       "save there would replace this one. Save anyway?")
        .arg(name, lockName, failureReason(reason));
  return QObject::tr("Tavorin cannot tell whether %1 is open in another Tavorin: its lock %2 cannot be made (%3).\n"
                     "If it is open there as well, each window's saves replace the other's. Open it anyway?")
      .arg(name, lockName, failureReason(reason));
}
