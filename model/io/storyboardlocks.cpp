#include "storyboardlocks.h"

#include "sidefolder.h"
#include "sidefolderjournal.h"
#include "wholefile.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>

namespace
{
int lockWaitLimit = 30000;

const QString savingWord = QStringLiteral("saving");
const QString openingWord = QStringLiteral("opening");
const QString openWord = QStringLiteral("open");

// The holder's process as the user is told of it.
QString otherProgramText(const FileLock::Holder &holder)
{
  if (holder.pid <= 0)
    return QObject::tr("another Tavorin");
  return QObject::tr("another Tavorin (process %1 on %2)").arg(QString::number(holder.pid), holder.host);
}

// The document a holder's note names, or the given one when the note names none.
QString notedDocument(const FileLock::Holder &holder, const QString &documentPath)
{
  const int blank = holder.note.indexOf(QLatin1Char(' '));
  const QString named = blank < 0 ? QString() : holder.note.mid(blank + 1);
  return named.isEmpty() ? QFileInfo(documentPath).fileName() : named;
}

QString noteWith(const QString &word, const QString &documentPath)
{
  return word + QLatin1Char(' ') + QFileInfo(documentPath).fileName();
}
}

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

bool StoryboardLocks::lockSideFolder(FileLock &lock, const QString &documentPath, Activity activity,
                                     QString *message)
{
  const QString lockPath = SideFolderJournal::lockPathFor(SideFolder(QFileInfo(documentPath)).path());
  lock = FileLock(lockPath);
  const FileLock::State state = lock.lock(holderNote(activity, documentPath), lockWaitLimit);
  const QString name = QFileInfo(documentPath).fileName();
  if (state == FileLock::State::HeldElsewhere) {
    const FileLock::Holder holder = FileLock::holderOf(lockPath);
    const QString who = otherProgramText(holder);
    const QString document = notedDocument(holder, documentPath);
    const QString work = holder.note.startsWith(openingWord + QLatin1Char(' '))
                             ? QObject::tr("%1 is opening %2").arg(who, document)
                             : QObject::tr("%1 is saving %2").arg(who, document);
    const int seconds = (lockWaitLimit + 999) / 1000;
    if (activity == Activity::Saving)
      *message = QObject::tr("Cannot save %1 now: %2 and has not finished within %n second(s).\n"
                             "Nothing was changed; save again once it has finished.",
                             nullptr, seconds)
                     .arg(name, work);
    else
      *message = QObject::tr("Cannot open %1 now: %2 and has not finished within %n second(s).\n"
                             "Open it again once it has finished.",
                             nullptr, seconds)
                     .arg(name, work);
    return false;
  }
  const QFileInfo lockFile(lockPath);
  if (state == FileLock::State::Unavailable && activity == Activity::Saving && lockFile.isDir() &&
      !lockFile.isSymLink()) {
    *message = cannotWriteFileText(QDir::toNativeSeparators(lockPath),
                                   QObject::tr("A folder has the name of the save lock; move or rename that folder "
                                               "so that saves can use the name"));
    return false;
  }
  return true;
}

QString StoryboardLocks::openLockPath(const QString &documentPath)
{
  const QFileInfo document(documentPath);
  return QDir::cleanPath(document.absolutePath()) + QStringLiteral("/.") + document.fileName() +
         QStringLiteral(".lock");
}

bool StoryboardLocks::lockOpenDocument(FileLock &lock, const QString &documentPath)
{
  lock = FileLock(openLockPath(documentPath));
  return lock.lock(noteWith(openWord, documentPath)) != FileLock::State::HeldElsewhere;
}

QString StoryboardLocks::openElsewhereQuestion(const QString &documentPath, Activity activity)
{
  const QString who = otherProgramText(FileLock::holderOf(openLockPath(documentPath)));
  const QString name = QFileInfo(documentPath).fileName();
  if (activity == Activity::Saving)
    return QObject::tr("%1 is open in %2.\nSaving over it replaces the storyboard that window has open, and a save "
                       "there would replace this one. Save anyway?")
        .arg(name, who);
  return QObject::tr("%1 is open in %2.\nOpened here as well, each window's saves replace the other's, and pictures "
                     "saved by the other window may show blank here. Open it anyway?")
      .arg(name, who);
}
