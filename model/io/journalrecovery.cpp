#include "journalrecovery.h"

#include "journalstrays.h"
#include "sidefolder.h"
#include "storyboardlocks.h"
#include "tsystem.h"
#include "wholefile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QObject>
#include <QSet>

#include <algorithm>

namespace Journal
{
namespace
{
// A picture that cannot go to its name to, from where it is kept, and why: a file or a folder there, or the system's
// refusal or failure to move it (renameReason).
NotPutBack notPutBack(const QString &name, const QString &from, const QString &to, const QString &renameReason,
                      bool refused)
{
  const QFileInfo info(to);
  if (info.isDir() && !info.isSymLink())
    return {name, from, QObject::tr("a folder has its name"), true, QString()};
  if (exists(to))
    return {name, from, QObject::tr("another file has its name"), true, QString()};
  return {name, from, failureReason(renameReason), false, refused ? from : QString()};
}

// Moves the file at from to the name to where nothing has that name; otherwise notes in settled where the picture
// of that name is kept instead, and why. False only where the test hook stopped the recovery.
bool moveToFreeName(const QString &from, const QString &to, const QString &name, Settled &settled, RecoverySteps &steps,
                    MovingFiles::Run *moves = nullptr)
{
  QString reason;
  bool refused = false;
  if (!exists(to)) {
    if (!steps.next()) {
      settled.stopped = true;
      return false;
    }
    if (moveFile(moves, from, to, &reason))
      return true;
    refused = wasRefused();
  }
  settled.notDone.append(notPutBack(name, from, to, reason, refused));
  return true;
}

// Does what a final step had left to do once its new document stands: every file that has not gone to its place
// goes there, where the name is free. What could not go is returned, and every file stays as the journal names it.
Settled completeFinalStep(const QString &folder, const JournalEntries &entries, RecoverySteps &steps)
{
  auto in = [&folder](const QString &name) { return folder + QLatin1Char('/') + name; };
  Settled settled;
  for (const JournalMove &place : entries.places) {
    const QString from = in(place.from);
    if (isFileOrLink(from) && !moveToFreeName(from, in(place.to), place.to, settled, steps, nullptr))
      return settled;
  }
  return settled;
}

// The move that put a new file of the save at a picture's name, or null where the save put none there.
const JournalMove *newFileAt(const JournalEntries &entries, const QString &name)
{
  for (const JournalMove &place : entries.places) {
    if (place.to == name && isNewName(place.from))
      return &place;
  }
  return nullptr;
}

// Whether the file a place put at its name is there: the very file, or one with its bytes; a record of the second
// form, which does not say what it moved, goes by the name alone.
bool isInPlace(const QString &folder, const JournalMove &place)
{
  const QString to = folder + QLatin1Char('/') + place.to;
  return place.identity.isEmpty() ? exists(to) : isRecordedFile(to, place);
}

// Removes the files a finished save had moved aside: only the very files it moved, or files with their bytes, where
// the journal records what they were, and only where what took their place is there. A file set aside whose
// picture's new file is not at its name (moved away or changed since, or lost before it went there) may be the last
// of that picture: it stays, and once the record is gone it goes back to its name or is kept beside. The names of
// those that could not be removed go to failed, the system's reason to reason, and where the system refused it to
// this user, the first such file to refusedFile.
void removeSetAside(const QString &folder, const JournalEntries &entries, RecoverySteps &steps, QStringList *failed,
                    QString *reason, QString *refusedFile)
{
  for (const JournalMove &aside : entries.asides) {
    const QString setAside = folder + QLatin1Char('/') + aside.to;
    if (!isFileOrLink(setAside) || (!aside.identity.isEmpty() && !isRecordedFile(setAside, aside)))
      continue;
    const JournalMove *replacement = newFileAt(entries, aside.from);
    if (replacement && !isInPlace(folder, *replacement))
      continue;
    if (!steps.next())
      return;
    if (!removeWithReason(setAside, reason)) {
      *failed << aside.from;
      if (wasRefused() && refusedFile->isEmpty())
        *refusedFile = setAside;
    }
  }
}

// Once the journal of an undone save is gone: the new files it had written, which nothing names any more, and its
// new document.
void removeNewFiles(const QString &folder, const QString &documentFolder, const JournalEntries &entries,
                    RecoverySteps &steps)
{
  QStringList paths;
  for (const JournalMove &place : entries.places) {
    if (isNewName(place.from))
      paths << folder + QLatin1Char('/') + place.from;
  }
  if (!entries.written.isEmpty())
    paths << documentFolder + QLatin1Char('/') + entries.written;
  for (const QString &path : std::as_const(paths)) {
    if (!exists(path))
      continue;
    if (!steps.next())
      return;
    QFile::remove(path);
  }
}

// A document of the folder, with the checksum of its bytes.
struct DocumentVersion
{
  QString path;
  QByteArray hash;
};

// The documents of the folder that may be the one a journal's save wrote or replaced, each read once: the one it
// names, first where it stands, every other that keeps its pictures in the same side folder, and the one being
// opened or saved. None for a journal of pictures only.
QList<DocumentVersion> documentVersions(const QString &side, const JournalEntries &entries, const QString &documentPath)
{
  if (entries.document.isEmpty())
    return {};
  const QString named = QFileInfo(side).absolutePath() + QLatin1Char('/') + entries.document;
  QStringList found;
  if (exists(named))
    found << cleanAbsolute(named);
  for (const QString &other : SideFolder(QFileInfo(named)).documentsSharingFolder()) {
    if (!found.contains(cleanAbsolute(other)))
      found << cleanAbsolute(other);
  }
  if (!documentPath.isEmpty() && exists(documentPath) && !found.contains(cleanAbsolute(documentPath)))
    found << cleanAbsolute(documentPath);
  QList<DocumentVersion> versions;
  for (const QString &path : std::as_const(found))
    versions.append({path, fileHash(path)});
  return versions;
}

// Whether a file a final step was to put in its place still stands at the name it was to leave: the step had not
// put every file in its place. Once it had, a file there is only changed or moved away since, which undoes nothing.
bool placesLeft(const QString &side, const JournalEntries &entries)
{
  for (const JournalMove &place : entries.places) {
    if (exists(side + QLatin1Char('/') + place.from))
      return true;
  }
  return false;
}

// Whether the save a journal records is shown to be finished: its record says that every file went to its place
// and its new document stands; or a document of the folder, under any name, is the version it wrote (standsAs is
// then its path), and that version has left its temporary name, which it does only once every file went to its
// place. Where the save changed no byte of the document, the documents cannot tell: its new version out of its
// temporary name and every file out of its own show it finished. A journal of pictures only is finished once every
// new picture left its temporary name.
bool saveWasFinished(const QString &side, const JournalEntries &entries, const QList<DocumentVersion> &versions,
                     QString *standsAs)
{
  const auto written = [&] {
    for (const DocumentVersion &version : versions) {
      if (version.hash == entries.documentHash) {
        *standsAs = version.path;
        return true;
      }
    }
    return false;
  };
  if (entries.placed) {
    written();
    return true;
  }
  if (entries.document.isEmpty())
    return entries.moving ? !placesLeft(side, entries) : entries.asides.isEmpty() && entries.places.isEmpty();
  const QString documentFolder = QFileInfo(side).absolutePath();
  if (exists(documentFolder + QLatin1Char('/') + entries.written))
    return false;
  if (entries.form >= 3 && !entries.moving)
    return false;
  if (entries.form == 2 && !entries.moving && !(entries.asides.isEmpty() && entries.places.isEmpty()))
    return false;
  if (entries.previousHash == entries.documentHash && placesLeft(side, entries))
    return false;
  return written();
}

// Whether the save a journal records is shown to be unfinished, so that undoing it puts back what stood: the
// document that stands is the one from before it (the one the journal names, or where that name is gone, one of
// the folder under another name), or none stood and none stands. A journal of the second form records no document
// from before: only its moves aside, which never touch a place, are undone. One of pictures only has no document
// to tell by.
bool saveWasUnfinished(const QString &side, const JournalEntries &entries, const QList<DocumentVersion> &versions)
{
  if (entries.form < 3)
    return !entries.moving;
  if (entries.document.isEmpty())
    return true;
  const QString named = cleanAbsolute(QFileInfo(side).absolutePath() + QLatin1Char('/') + entries.document);
  if (entries.previousHash == noDocument.toLatin1())
    return !exists(named);
  for (const DocumentVersion &version : versions) {
    // Where the named document stands, it alone tells.
    if (version.path == named)
      return version.hash == entries.previousHash;
    if (version.hash == entries.previousHash)
      return true;
  }
  return false;
}

// What the user is told of an interrupted save that was finished or undone, while the document is opened or
// before it is saved; savedDocument is the file name of the document whose save it was.
QString interruptedSaveText(InterruptedSave what, const QString &savedDocument, const QString &documentPath,
                            const QString &standsAs, bool opening)
{
  const QString name = QFileInfo(documentPath).fileName();
  if (savedDocument == name && (standsAs.isEmpty() || QFileInfo(standsAs).fileName() == name))
    return SideFolderJournal::recoveryMessage(what, documentPath, opening);
  if (what == InterruptedSave::Finished)
    return QObject::tr("The last save of %1 was interrupted after the new version was complete; the version it wrote "
                       "is %2 now.\nIts last steps have been done.")
        .arg(savedDocument, QFileInfo(standsAs).fileName());
  return QObject::tr("The last save of %1, which keeps its pictures in the folder of %2, was interrupted before the "
                     "new version was complete, and %1 is no longer there.\nThat save has been undone: the pictures "
                     "it had set aside are back.")
      .arg(savedDocument, name);
}
}

Settled undoFinalStep(const QString &folder, const JournalEntries &entries, RecoverySteps &steps,
                      MovingFiles::Run *moves)
{
  auto in = [&folder](const QString &name) { return folder + QLatin1Char('/') + name; };
  Settled settled;
  // The pictures whose file set aside cannot go back to their names, by their names: another file stands where it
  // was set aside (changed or replaced since), or it is at none of its names. The new file the save put at such a
  // name is all there is of that picture: it stays there, or goes there where it had not yet. A record of the
  // second form, which does not say what it moved, goes by the names alone. Before the files began to go to their
  // places, a file that is not at its set-aside name may never have left its own.
  QHash<QString, QString> changedAt;
  QSet<QString> lost;
  for (const JournalMove &aside : entries.asides) {
    if (aside.identity.isEmpty())
      continue;
    const QString original = in(aside.from), setAside = in(aside.to);
    if (isFileOrLink(setAside)) {
      if (!isRecordedFile(setAside, aside))
        changedAt.insert(aside.from, setAside);
      continue;
    }
    if (!entries.moving) {
      const JournalMove *fresh = newFileAt(entries, aside.from);
      if (!exists(original) || (fresh && isInPlace(folder, *fresh)))
        lost.insert(aside.from);
      continue;
    }
    // Taken on to another name, from which the undoing takes it back, or back at its name already.
    const auto onward = std::find_if(entries.places.cbegin(), entries.places.cend(),
                                     [&aside](const JournalMove &place) { return place.from == aside.to; });
    if ((onward == entries.places.cend() || !isRecordedFile(in(onward->to), *onward)) &&
        !isRecordedFile(original, aside))
      lost.insert(aside.from);
  }
  const auto cannotGoBack = [&](const QString &name) { return changedAt.contains(name) || lost.contains(name); };
  // The files moved aside that a place took to another name, and why they could not be taken back from there.
  // Before the files began to go to their places, a place's name may still hold the file that was to be moved
  // aside, so no place is touched.
  // And the places whose new file could not leave them, by their names: a file moved aside cannot go back there,
  // not because another file has its name, but for the reason the new one could not leave.
  struct Stuck
  {
    QString at;
    QString reason;
    bool refused;
  };
  QMap<QString, Stuck> heldElsewhere, stuckAt;
  if (entries.moving) {
    for (int i = int(entries.places.size()) - 1; i >= 0; --i) {
      const JournalMove &place = entries.places[i];
      const QString from = in(place.from), to = in(place.to);
      if (place.identity.isEmpty() || exists(from) || !isRecordedFile(to, place) ||
          (isNewName(place.from) && cannotGoBack(place.to)))
        continue;
      if (!steps.next()) {
        settled.stopped = true;
        return settled;
      }
      QString reason;
      if (!moveFile(moves, to, from, &reason)) {
        const Stuck stuck{to, reason, wasRefused()};
        heldElsewhere.insert(place.from, stuck);
        stuckAt.insert(place.to, stuck);
      }
    }
  }
  for (int i = int(entries.asides.size()) - 1; i >= 0; --i) {
    const JournalMove &aside = entries.asides[i];
    const QString original = in(aside.from), setAside = in(aside.to);
    if (cannotGoBack(aside.from)) {
      if (const JournalMove *fresh = newFileAt(entries, aside.from)) {
        const qsizetype notDone = settled.notDone.size();
        if (isInPlace(folder, *fresh)) {
          settled.keptNew << aside.from;
        } else if (isFileOrLink(in(fresh->from))) {
          if (!moveToFreeName(in(fresh->from), original, aside.from, settled, steps, moves))
            return settled;
          if (settled.notDone.size() == notDone)
            settled.keptNew << aside.from;
        }
      }
      if (changedAt.contains(aside.from))
        settled.changed.append({aside.from, changedAt.value(aside.from)});
      else
        settled.missing << aside.from;
      continue;
    }
    const auto elsewhere = heldElsewhere.constFind(aside.to);
    if (elsewhere != heldElsewhere.constEnd()) {
      settled.notDone.append({aside.from, elsewhere->at, failureReason(elsewhere->reason), false,
                              elsewhere->refused ? elsewhere->at : QString()});
      continue;
    }
    const auto stuck = stuckAt.constFind(aside.from);
    if (stuck != stuckAt.constEnd() && isFileOrLink(setAside)) {
      settled.notDone.append({aside.from, setAside, failureReason(stuck->reason), false,
                              stuck->refused ? stuck->at : QString()});
      continue;
    }
    // Back at its name already, or never moved aside; or at neither name, gone.
    if (isFileOrLink(setAside)) {
      if (!moveToFreeName(setAside, original, aside.from, settled, steps, moves))
        return settled;
    } else if (!exists(original)) {
      settled.missing << aside.from;
    }
  }
  // Told in the order the save set them aside.
  std::reverse(settled.notDone.begin(), settled.notDone.end());
  std::reverse(settled.missing.begin(), settled.missing.end());
  std::reverse(settled.changed.begin(), settled.changed.end());
  std::reverse(settled.keptNew.begin(), settled.keptNew.end());
  return settled;
}

QList<QPair<QString, QString>> keepChangedSetAside(const QString &folder, const Settled &settled, RecoverySteps &steps)
{
  QList<QPair<QString, QString>> kept;
  int nameLimit = 0;
  for (const auto &[picture, at] : settled.changed) {
    if (!isFileOrLink(at))
      continue;
    if (!steps.next())
      break;
    if (nameLimit == 0)
      nameLimit = WholeFile::nameLimit(folder);
    kept.append({picture, keepUnderOwnName(folder, at, picture, nameLimit)});
  }
  return kept;
}

QString notAsItWasText(const QString &folder, const Settled &settled, const QList<QPair<QString, QString>> &kept,
                       bool withMissing)
{
  const QString shown = QDir::toNativeSeparators(folder);
  QStringList parts;
  if (withMissing && !settled.missing.isEmpty())
    parts << QObject::tr("%n picture(s) it had set aside are missing from the folder %1: %2.", nullptr,
                         int(settled.missing.size()))
                 .arg(shown, shortNameList(settled.missing));
  if (!kept.isEmpty()) {
    QStringList named;
    for (const auto &[picture, keptAs] : kept)
      named << QObject::tr("%1 as %2").arg(picture, QFileInfo(keptAs).fileName());
    parts << QObject::tr("%n file(s) found where it had set pictures aside are not the ones it set aside (changed or "
                         "replaced since), and were kept under names of their own in the folder %1: %2.",
                         nullptr, int(kept.size()))
                 .arg(shown, shortNameList(named));
  }
  if (!settled.keptNew.isEmpty())
    parts << QObject::tr("%n picture(s) stay as that save wrote them: %1.", nullptr, int(settled.keptNew.size()))
                 .arg(shortNameList(settled.keptNew));
  return parts.join(QLatin1Char(' '));
}

QString notPutBackText(const QString &folder, const QList<NotPutBack> &notBack)
{
  QStringList parts;
  for (const NotPutBack &picture : notBack)
    parts << QObject::tr("%1 is kept as %2 (%3)")
                 .arg(picture.name,
                      QDir::toNativeSeparators(folder + QLatin1Char('/') + QFileInfo(picture.keptAs).fileName()),
                      picture.reason);
  // The first few, and how many more: the message fits the screen however many there are.
  return shortNameList(parts);
}
}

InterruptedSave SideFolderJournal::recover(const QString &folder, const QString &documentPath, LeftJournal *left,
                                           QString *notice, bool opening, QStringList *picturesBack)
{
  using namespace Journal;
  LeftJournal ignored;
  if (!left)
    left = &ignored;
  *left = LeftJournal();
  QString unused;
  if (!notice)
    notice = &unused;
  notice->clear();
  if (picturesBack)
    picturesBack->clear();
  const QString side = cleanAbsolute(folder);
  const QString documentFolder = QFileInfo(side).absolutePath();
  const QString journal = journalPathFor(side);
  // A side folder that is a link leads elsewhere: nothing there is the document's to finish, undo or clean up.
  if (QFileInfo(side).isSymLink()) {
    if (exists(journal))
      leaveJournal(left, journal, LeftJournal::Kind::NotOurs, QObject::tr("Its folder %1 is a link.").arg(side));
    return InterruptedSave::None;
  }
  // The journal and temporary files of a save running in another process are that save's own, also where the
  // lock's file cannot be opened here, whatever the reason, so that whether one runs cannot be told.
  FileLock lock(lockPathFor(side));
  if (lock.lock(StoryboardLocks::holderNote(StoryboardLocks::Activity::Opening, documentPath)) ==
          FileLock::State::HeldElsewhere ||
      lock.isHolderUnknown())
    return InterruptedSave::None;
  // A backup is made before the journal, under this lock too.
  if (!documentPath.isEmpty())
    removeBackupTemporaries(documentPath);
  // A journal that a crash left half written under its temporary name never began to act.
  QFile::remove(journalTempPath(journal));
  RecoverySteps steps;
  // A link in the journal's place is no record: no save makes one, and it is replaced, never followed.
  const bool linked = QFileInfo(journal).isSymLink();
  if (linked || !exists(journal)) {
    if (linked)
      leaveJournal(left, journal, LeftJournal::Kind::NotOurs, QObject::tr("It is a link."));
    const StraysSettled strays = settleStrayTemporaries(side, steps);
    *notice = keptStraysText(side, strays, opening);
    if (picturesBack)
      *picturesBack = strays.back;
    if (!documentPath.isEmpty() && !steps.stopped())
      QFile::remove(documentTempPath(documentPath));
    return InterruptedSave::None;
  }
  JournalEntries entries;
  // Not a journal one of our saves of this document could have left, or one that cannot be read: it is left
  // alone, and so is every file it may name.
  if (!readJournal(journal, documentPath, &entries, left))
    return InterruptedSave::None;
  const QString documentName = QFileInfo(documentPath).fileName();
  const QString savedDocument = entries.document.isEmpty() ? documentName : entries.document;
  // Finished only where its new document is shown to stand, undone only where the one from before it is; where
  // neither can be shown, the journal and every file it names stay as they are.
  QString standsAs;
  const QList<DocumentVersion> versions = documentVersions(side, entries, documentPath);
  const bool finish = saveWasFinished(side, entries, versions, &standsAs);
  if (!finish && !saveWasUnfinished(side, entries, versions)) {
    leaveJournal(left, journal, LeftJournal::Kind::Undecided,
                 entries.form < 3 ? QObject::tr("it was written by an earlier version of Tavorin, which does not "
                                                "record enough to undo it safely.")
                                  : QObject::tr("neither the version of %1 from before it nor the one it wrote is "
                                                "in the folder.")
                                        .arg(savedDocument));
    left->document = savedDocument;
    return InterruptedSave::None;
  }
  const Settled settled = finish ? completeFinalStep(side, entries, steps) : undoFinalStep(side, entries, steps);
  if (settled.stopped)
    return InterruptedSave::None;
  // The journal stays with every file it names until each one can go to its name.
  if (!settled.notDone.isEmpty()) {
    leaveJournal(left, journal, finish ? LeftJournal::Kind::NotFinished : LeftJournal::Kind::NotUndone,
                 notPutBackText(side, settled.notDone));
    left->document = savedDocument;
    for (const NotPutBack &picture : settled.notDone) {
      left->namesTaken = left->namesTaken || picture.nameTaken;
      if (left->whoMay.isEmpty() && !picture.refusedFile.isEmpty())
        left->whoMay = whoMayMove(picture.refusedFile, QObject::tr("those pictures"));
    }
    return InterruptedSave::None;
  }
  if (finish) {
    QStringList notRemoved;
    QString reason, refusedFile;
    removeSetAside(side, entries, steps, &notRemoved, &reason, &refusedFile);
    if (steps.stopped())
      return InterruptedSave::None;
    // What it had set aside goes with the journal, which stays until an opening or save may remove them.
    if (!notRemoved.isEmpty()) {
      const QString done = QObject::tr("The last save of %1 was interrupted after the new version was complete. Its "
                                       "last steps have been done but one: %n older picture(s) it had set aside "
                                       "cannot be removed (%2): %3.",
                                       nullptr, int(notRemoved.size()))
                               .arg(savedDocument, failureReason(reason), shortNameList(notRemoved));
      const QString shown = QDir::toNativeSeparators(journal);
      *notice = done + QLatin1Char('\n') +
                (refusedFile.isEmpty()
                     ? QObject::tr("Its record %1 stays, and an opening or save removes what that save set aside "
                                   "once it can be removed.")
                           .arg(shown)
                     : QObject::tr("Its record %1 stays until %2 opens or saves the storyboard, which removes what "
                                   "that save set aside.")
                           .arg(shown, whoMayMove(refusedFile, QObject::tr("what that save set aside"))));
      return InterruptedSave::None;
    }
  }
  // The journal goes, on the disk, before the files it names as the save's own: a recovery cut off after it finds
  // them without a record, and one cut off before it, or that cannot remove it, finds every file where this one
  // left it, which it leaves there.
  if (!steps.next())
    return InterruptedSave::None;
  {
    QString reason;
    if (!removeWithReason(journal, &reason)) {
      leaveJournal(left, journal, LeftJournal::Kind::NotRemoved, failureReason(reason));
      left->document = savedDocument;
      left->finished = finish;
      left->whoMay = whoMayMove(journal, QObject::tr("that record"));
      return InterruptedSave::None;
    }
    syncFolder(documentFolder);
  }
  QList<QPair<QString, QString>> keptChanged;
  if (!finish) {
    removeNewFiles(side, documentFolder, entries, steps);
    keptChanged = keepChangedSetAside(side, settled, steps);
  }
  const InterruptedSave what = finish ? InterruptedSave::Finished : InterruptedSave::RolledBack;
  // A picture it had set aside that is at neither of its names is told as missing, and one whose set-aside name
  // holds another file as kept beside, not as back.
  QString verdict;
  if (!settled.missing.isEmpty())
    verdict = QObject::tr("The last save of %1 was interrupted before the new version was complete. It has been "
                          "undone, but %n picture(s) it had set aside are missing from the folder %2: %3.",
                          nullptr, int(settled.missing.size()))
                  .arg(savedDocument, QDir::toNativeSeparators(side), shortNameList(settled.missing));
  else if (!settled.changed.isEmpty())
    verdict = QObject::tr("The last save of %1 was interrupted before the new version was complete. It has been "
                          "undone as far as it can be.")
                  .arg(savedDocument);
  else
    verdict = interruptedSaveText(what, savedDocument, documentPath, standsAs, opening);
  const QString notAsItWas = notAsItWasText(side, settled, keptChanged, false);
  QStringList told{notAsItWas.isEmpty() ? verdict : verdict + QLatin1Char(' ') + notAsItWas};
  const StraysSettled strays = settleStrayTemporaries(side, steps);
  told << keptStraysText(side, strays, opening);
  if (picturesBack)
    *picturesBack = strays.back;
  told.removeAll(QString());
  *notice = told.join(QLatin1Char('\n'));
  return what;
}

QString SideFolderJournal::LeftJournal::folder() const
{
  return path.chopped(Journal::journalSuffix.size());
}

bool SideFolderJournal::LeftJournal::blocksSaving() const
{
  return kind != Kind::None && !QFileInfo(path).isSymLink();
}

namespace
{
// Who may read a record that cannot be read here: its owner, by name, where that is another user.
QString whoMayRead(const SideFolderJournal::LeftJournal &left)
{
  const QString owner = TSystem::ownerName(TFilePath(left.path));
  if (!owner.isEmpty() && owner != TSystem::userName())
    return QObject::tr("the user \"%1\", who owns it, or an administrator").arg(owner);
  return QObject::tr("a user who may read it");
}

// Who may remove a record that cannot be removed here.
QString whoMayRemove(const SideFolderJournal::LeftJournal &left)
{
  return left.whoMay.isEmpty() ? Journal::whoMayMove(left.path, QObject::tr("that record")) : left.whoMay;
}

// What the user can do so that the pictures of a record left alone go where they belong: move what has their names
// away, have who may move them open the storyboard, or both; where neither stopped them, try again later. Said
// before an opening, or after a refused save.
QString picturesRemedy(const SideFolderJournal::LeftJournal &left, bool saving)
{
  using Kind = SideFolderJournal::LeftJournal::Kind;
  const bool back = left.kind == Kind::NotUndone;
  if (left.namesTaken && left.whoMay.isEmpty())
    return back ? QObject::tr("move or rename what has their names, and the next opening or save puts them back.")
                : QObject::tr("move or rename what has their names, and the next opening or save puts them in "
                              "place.");
  if (left.namesTaken)
    return (back ? QObject::tr("move or rename what has their names, and have %1 open or save the storyboard, which "
                               "puts them back.")
                 : QObject::tr("move or rename what has their names, and have %1 open or save the storyboard, which "
                               "puts them in place."))
        .arg(left.whoMay);
  if (!left.whoMay.isEmpty())
    return (back ? QObject::tr("have %1 open or save the storyboard, which puts them back.")
                 : QObject::tr("have %1 open or save the storyboard, which puts them in place."))
        .arg(left.whoMay);
  Q_UNUSED(saving);
  return back ? QObject::tr("an opening or save puts them back once they can be moved.")
              : QObject::tr("an opening or save puts them in place once they can be moved.");
}
}

QString SideFolderJournal::LeftJournal::openingText() const
{
  const QString shown = QDir::toNativeSeparators(path);
  switch (kind) {
  case Kind::None:
    break;
  case Kind::Unreadable:
    return QObject::tr("The file %1 was left alone: it is the record of an interrupted save, and it cannot be read "
                       "here (%2).\nWhat that save moved stays as it is until %3 opens the storyboard; until then "
                       "pictures may be missing, and the storyboard cannot be saved.\nThe storyboard opens as it is.")
        .arg(shown, failureReason(why), whoMayRead(*this));
  case Kind::OfAnotherDocument:
    return QObject::tr("The file %1 was left alone: it is the record of an interrupted save of %2, which keeps its "
                       "pictures in the same folder.\nOpening %2 finishes or undoes that save; until then pictures "
                       "may be missing, and this storyboard cannot be saved.\nThe storyboard opens as it is.")
        .arg(shown, why);
  case Kind::CutShort:
    return QObject::tr("The file %1 was left alone: it is the record of an interrupted save, but it may not name "
                       "every file that save moved. %2\nThe storyboard opens as it is; until then pictures may be "
                       "missing, and it cannot be saved. Once that file is moved or renamed, the next opening or "
                       "save puts the files that save set aside back at their pictures' names where those are free, "
                       "keeps the others under names of their own, and says which.")
        .arg(shown, why);
  case Kind::Undecided:
    return QObject::tr("The file %1 was left alone: it is the record of an interrupted save of %2, but whether that "
                       "save is to be finished or undone cannot be told: %3\nThe storyboard opens as it is; until "
                       "then pictures may be missing, and it cannot be saved. Once that file is moved or renamed, the "
                       "next opening or save puts the files that save set aside back at their pictures' names where "
                       "those are free, keeps the others under names of their own, and says which.")
        .arg(shown, document, why);
  case Kind::NotUndone:
    return QObject::tr("The last save of %1 was interrupted before the new version was complete, and it could not "
                       "be undone whole: %2.\nThe file %3, the record of that save, was kept with those pictures. "
                       "The storyboard opens as it is, and cannot be saved until they are back: %4")
        .arg(document, why, shown, picturesRemedy(*this, false));
  case Kind::NotFinished:
    return QObject::tr("The last save of %1 was interrupted after the new version was complete, and its new pictures "
                       "could not all go to their names: %2.\nThe file %3, the record of that save, was kept with "
                       "those pictures. The storyboard opens as it is, and cannot be saved until they are in place: "
                       "%4")
        .arg(document, why, shown, picturesRemedy(*this, false));
  case Kind::NotRemoved:
    if (finished)
      return QObject::tr("The last save of %1 was interrupted after the new version was complete. Its last steps "
                         "have been done, but its record %2 cannot be removed here (%3), and stands.\nThe storyboard "
                         "opens as it was saved; it cannot be saved until that record is gone: have %4 open or save "
                         "the storyboard, which removes it.")
          .arg(document, shown, why, whoMayRemove(*this));
    return QObject::tr("The last save of %1 was interrupted before the new version was complete. The pictures it "
                       "had set aside are back, but its record %2 cannot be removed here (%3), and stands.\nThe "
                       "storyboard opens as it was before that save; it cannot be saved until that record is gone: "
                       "have %4 open or save the storyboard, which removes it.")
        .arg(document, shown, why, whoMayRemove(*this));
  case Kind::NotOurs:
    if (!blocksSaving())
      return QObject::tr("The file %1 was left alone: it is not the record of an interrupted save of this "
                         "storyboard.\n%2\nThe storyboard opens as it is.")
          .arg(shown, why);
    return QObject::tr("The file %1 was left alone: it is not the record of an interrupted save of this storyboard.\n"
                       "%2\nThe storyboard opens as it is; it can be saved once that file is moved or renamed.")
        .arg(shown, why);
  }
  return QString();
}

QString SideFolderJournal::LeftJournal::savingText(const QString &documentPath) const
{
  const QString name = QFileInfo(documentPath).fileName();
  const QString shown = QDir::toNativeSeparators(path);
  switch (kind) {
  case Kind::None:
    break;
  case Kind::Unreadable:
    return QObject::tr("Cannot save %1 now: the file %2 is the record of an interrupted save, and it cannot be read "
                       "here (%3). Saving would lose the pictures that save set aside.\nNothing was changed; have %4 "
                       "open the storyboard, which finishes or undoes that save, then save again.")
        .arg(name, shown, failureReason(why), whoMayRead(*this));
  case Kind::OfAnotherDocument:
    return QObject::tr("Cannot save %1 now: the file %2 is the record of an interrupted save of %3, which keeps its "
                       "pictures in the same folder. Saving would lose the pictures that save set aside.\nNothing "
                       "was changed; open %3, which finishes or undoes that save, then save again.")
        .arg(name, shown, why);
  case Kind::CutShort:
    return QObject::tr("Cannot save %1 now: the file %2 is the record of an interrupted save, but it may not name "
                       "every file that save moved. %3 Saving would lose the pictures that save set aside.\nNothing "
                       "was changed; move or rename that file, then save again: the files that save set aside then "
                       "go back to their pictures' names where those are free, the others are kept under names of "
                       "their own, and you are told which.")
        .arg(name, shown, why);
  case Kind::Undecided:
    return QObject::tr("Cannot save %1 now: the file %2 is the record of an interrupted save of %3, but whether that "
                       "save is to be finished or undone cannot be told: %4 Saving would lose the pictures that save "
                       "set aside.\nNothing was changed; move or rename that file, then save again: the files that "
                       "save set aside then go back to their pictures' names where those are free, the others are "
                       "kept under names of their own, and you are told which.")
        .arg(name, shown, document, why);
  case Kind::NotUndone:
    return QObject::tr("Cannot save %1 now: the interrupted save of %2 recorded in %3 could not be undone whole: "
                       "%4. Saving would lose those pictures.\nNothing was changed; %5")
        .arg(name, document, shown, why, picturesRemedy(*this, true));
  case Kind::NotFinished:
    return QObject::tr("Cannot save %1 now: the interrupted save of %2 recorded in %3 was complete, but its new "
                       "pictures could not all go to their names: %4. Saving would lose those pictures.\nNothing was "
                       "changed; %5")
        .arg(name, document, shown, why, picturesRemedy(*this, true));
  case Kind::NotRemoved:
    return QObject::tr("Cannot save %1 now: the record %2 of an interrupted save of %3 cannot be removed here (%4), "
                       "and a save would have to replace it.\nNothing was changed; have %5 open or save the "
                       "storyboard, which removes it, then save again.")
        .arg(name, shown, document, why, whoMayRemove(*this));
  case Kind::NotOurs:
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
      return cannotWriteFileText(shown, QObject::tr("A folder has the name of the save journal; move or rename that "
                                                    "folder so that saves can use the name"));
    return QObject::tr("Cannot save %1 now: the file %2 has the name of the save journal, and Tavorin cannot use it. "
                       "%3\nNothing was changed; move or rename that file, then save again.")
        .arg(name, shown, why);
  }
  return QString();
}

QString SideFolderJournal::recoveryMessage(InterruptedSave what, const QString &documentPath, bool opening)
{
  const QString name = QFileInfo(documentPath).fileName();
  if (!opening && what == InterruptedSave::Finished)
    return QObject::tr("The last save of %1 was interrupted after the new version was complete.\nIts last steps "
                       "have been done before this save.")
        .arg(name);
  if (!opening && what == InterruptedSave::RolledBack)
    return QObject::tr("The last save of %1 was interrupted before the new version was complete.\nIt has been "
                       "undone before this save: the pictures it had set aside are back.")
        .arg(name);
  switch (what) {
  case InterruptedSave::Finished:
    return QObject::tr("The last save of %1 was interrupted after the new version was complete.\n"
                       "Its last steps have been done: the storyboard opens as it was saved.")
        .arg(name);
  case InterruptedSave::RolledBack:
    return QObject::tr("The last save of %1 was interrupted before the new version was complete.\n"
                       "It has been undone: the storyboard opens as it was before that save.")
        .arg(name);
  case InterruptedSave::None:
    break;
  }
  return QString();
}
