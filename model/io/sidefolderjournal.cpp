#include "sidefolderjournal.h"

#include "filechecksum.h"
#include "journalfiles.h"
#include "journalrecord.h"
#include "journalrecovery.h"
#include "movingfiles.h"
#include "sidefolder.h"
#include "storyboardlocks.h"
#include "tsystem.h"
#include "tthreadpools.h"
#include "wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QObject>

#include <atomic>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Journal
{
namespace
{
// Writes the whole of bytes to a new file (put, it goes to the disk), or removes what it wrote; the reason is the
// system's ("No space left on device").
bool writeWholeFile(const QString &path, const QByteArray &bytes, QString *reason)
{
  QFile file;
  if (!SideFolderJournal::createFile(file, path, QIODevice::WriteOnly, reason))
    return false;
  qint64 done = 0;
  bool ok = true;
  // A write may take only part of the bytes (a disk filling up); the next write then tells why.
  while (ok && done < bytes.size()) {
    errno = 0;
    const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
    ok = written > 0;
    done += qMax<qint64>(written, 0);
  }
  // The file is brought to the disk once it is put (addPut), without holding up this thread.
  if (ok) {
    errno = 0;
    ok = file.flush();
  }
  if (!ok) {
    *reason = writeErrorText(file, errno);
    file.close();
    QFile::remove(path);
    return false;
  }
  return true;
}
}
}

SideFolderJournal::SideFolderJournal(const QString &folder) : m_folder(Journal::cleanAbsolute(folder)) {}

SideFolderJournal::~SideFolderJournal()
{
  if (hasPendingSteps())
    rollback();
  waitForSyncs();
}

void SideFolderJournal::setStepHook(const std::function<bool(int)> &hook)
{
  Journal::saveSteps().set(hook);
}

bool SideFolderJournal::wasStoppedByHook()
{
  return Journal::saveSteps().stopped;
}

void SideFolderJournal::setRecoveryHook(const std::function<bool(int)> &hook)
{
  Journal::recoverySteps().set(hook);
}

bool SideFolderJournal::wasRecoveryStoppedByHook()
{
  return Journal::recoverySteps().stopped;
}

void SideFolderJournal::setAsideRemovalHook(const std::function<bool(const QString &)> &hook)
{
  Journal::setHook(Journal::asideRemovalHook(), hook);
}

void SideFolderJournal::setSyncObserver(const std::function<void(const QString &)> &observer)
{
  Journal::setHook(Journal::syncObserver(), observer);
}

// For each new file of m_puts in turn, whether it is on the disk yet and, when that failed, the system's reason.
struct SideFolderJournal::Syncs
{
  std::mutex mutex;
  std::condition_variable finished;
  QList<bool> done;
  QStringList reasons;

  // Waits until the first count files are done.
  void waitFor(qsizetype count)
  {
    std::unique_lock<std::mutex> lock(mutex);
    finished.wait(lock, [this, count] { return !done.mid(0, count).contains(false); });
  }
};

void SideFolderJournal::addPut(const QString &temp, const QString &path)
{
  using namespace Journal;
  m_puts.append({temp, cleanAbsolute(path)});
  if (const std::function<void(const QString &)> observer = hookOf(syncObserver()))
    observer(temp);
  if (!m_syncs)
    m_syncs = std::make_shared<Syncs>();
  qsizetype index;
  {
    const std::lock_guard<std::mutex> lock(m_syncs->mutex);
    index = m_syncs->done.size();
    m_syncs->done.append(false);
    m_syncs->reasons.append(QString());
  }
  // Side by side with the rest of the save: the disk takes each file while the next ones are encoded, and the
  // commit finds them there already.
  TThreadPools::start(TThreadPools::disk(), [syncs = m_syncs, index, temp] {
    QString reason;
    if (!syncFileAt(temp, &reason) && reason.isEmpty())
      reason = QObject::tr("Unknown error");
    const std::lock_guard<std::mutex> lock(syncs->mutex);
    syncs->reasons[index] = reason;
    syncs->done[index] = true;
    syncs->finished.notify_all();
  });
}

bool SideFolderJournal::syncNewFiles()
{
  for (int i = 0; i < m_puts.size(); ++i) {
    m_syncs->waitFor(i + 1);
    QString reason;
    {
      const std::lock_guard<std::mutex> lock(m_syncs->mutex);
      reason = m_syncs->reasons[i];
    }
    if (!reason.isEmpty())
      return fail(cannotWriteFileText(m_puts[i].to, reason));
  }
  return true;
}

void SideFolderJournal::waitForSyncs()
{
  if (m_syncs)
    m_syncs->waitFor(m_puts.size());
}

bool SideFolderJournal::step()
{
  if (!Journal::saveSteps().ask())
    return fail(QObject::tr("The save was interrupted."));
  return true;
}

bool SideFolderJournal::isInside(const QString &path) const
{
  if (path.isEmpty())
    return false;
  const QFileInfo info(path);
  return SideFolder::isPlainFileName(info.fileName()) && QDir::cleanPath(info.absolutePath()) == m_folder;
}

bool SideFolderJournal::fail(const QString &text)
{
  m_error = text;
  return false;
}

QString SideFolderJournal::freshName(const QString &prefix)
{
  for (int counter = 1;; ++counter) {
    const QString name = QStringLiteral("%1%2%3").arg(prefix).arg(counter).arg(Journal::tempSuffix);
    if (!m_reservedNames.contains(name) && !Journal::exists(m_folder + QLatin1Char('/') + name)) {
      m_reservedNames.insert(name);
      return m_folder + QLatin1Char('/') + name;
    }
  }
}

QString SideFolderJournal::freshAsideName(const QString &path)
{
  using namespace Journal;
  // The name carries the picture's own, so that a file found without its record still tells which picture it stood
  // for; where the whole would not fit the file system, it carries none.
  const QString name = QFileInfo(path).fileName();
  // Asked of the file system once: on a network folder each question is a round trip.
  if (m_nameLimit == 0)
    m_nameLimit = WholeFile::nameLimit(m_folder);
  const int limit = m_nameLimit;
  for (;;) {
    const int number = ++m_asideCount;
    QString aside = QStringLiteral("%1%2-%3%4").arg(oldPrefix).arg(number).arg(name, tempSuffix);
    if (QFile::encodeName(aside).size() > limit || !SideFolder::isPlainFileName(name))
      aside = QStringLiteral("%1%2%3").arg(oldPrefix).arg(number).arg(tempSuffix);
    if (!m_reservedNames.contains(aside) && !exists(m_folder + QLatin1Char('/') + aside)) {
      m_reservedNames.insert(aside);
      return m_folder + QLatin1Char('/') + aside;
    }
  }
}

QString SideFolderJournal::journalPathFor(const QString &folder)
{
  return Journal::cleanAbsolute(folder) + Journal::journalSuffix;
}

QString SideFolderJournal::lockPathFor(const QString &folder)
{
  return FileLock::pathBeside(Journal::cleanAbsolute(folder), QStringLiteral(".savelock"));
}

bool SideFolderJournal::syncWrittenFile(QFile &file, QString *reason)
{
  errno = 0;
  if (Journal::syncToDisk(file))
    return true;
  *reason = writeErrorText(file, errno);
  return false;
}

QString SideFolderJournal::documentTempPath(const QString &documentPath)
{
  const QFileInfo info(documentPath);
  return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".saving") + Journal::tempSuffix;
}

QString SideFolderJournal::backupTempTemplate(const QString &documentPath)
{
  const QFileInfo info(documentPath);
  return info.absolutePath() + QStringLiteral("/.") + info.fileName() + Journal::backupMarker +
         Journal::backupPlaceholder;
}

QStringList SideFolderJournal::namesBeside(const QString &folder, const QString &documentPath)
{
  const QString journal = journalPathFor(folder);
  return {QFileInfo(documentTempPath(documentPath)).fileName(), QFileInfo(journal).fileName(),
          QFileInfo(Journal::journalTempPath(journal)).fileName(), QFileInfo(lockPathFor(folder)).fileName()};
}

bool SideFolderJournal::createFile(QFile &file, const QString &path, QIODevice::OpenMode mode, QString *reason)
{
#ifndef Q_OS_WIN
  // Whatever stands at one of our temporary names is a leftover or was put there: it goes, and the file is made
  // anew (O_EXCL), so that no link, pipe or device there is ever written to.
  const QByteArray name = QFile::encodeName(path);
  struct stat status
  {};
  if (::lstat(name.constData(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) {
      *reason = QObject::tr("A folder has that name");
      return false;
    }
    if (::unlink(name.constData()) != 0 && errno != ENOENT) {
      *reason = QString::fromLocal8Bit(std::strerror(errno));
      return false;
    }
  }
  return TSystem::openRegularFile(file, TFilePath(path), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode, reason);
#else
  const QFileInfo info(path);
  if (info.isDir() && !info.isSymLink()) {
    *reason = QObject::tr("A folder has that name");
    return false;
  }
  if ((info.exists() || info.isSymLink()) && !QFile::remove(path)) {
    *reason = QObject::tr("Cannot remove %1").arg(path);
    return false;
  }
  file.setFileName(path);
  if (!file.open(mode | QIODevice::NewOnly)) {
    *reason = file.errorString();
    return false;
  }
  return true;
#endif
}

bool SideFolderJournal::rename(const QString &from, const QString &to)
{
  if (!isInside(from) || !isInside(to))
    return fail(QObject::tr("Refused to rename %1 outside the folder %2.").arg(from, m_folder));
  if (Journal::cleanAbsolute(from) != Journal::cleanAbsolute(to))
    m_renames.append({Journal::cleanAbsolute(from), Journal::cleanAbsolute(to)});
  return true;
}

bool SideFolderJournal::remove(const QString &path)
{
  if (!isInside(path))
    return fail(QObject::tr("Refused to delete %1 outside the folder %2.").arg(path, m_folder));
  if (!m_removals.contains(Journal::cleanAbsolute(path)))
    m_removals.append(Journal::cleanAbsolute(path));
  return true;
}

bool SideFolderJournal::writeFile(const QString &path, const QByteArray &bytes)
{
  const QString temp = reserveFile(path);
  if (temp.isEmpty())
    return false;
  QString reason;
  if (!writeReservedFile(temp, bytes, &reason))
    return fail(cannotWriteFileText(path, reason));
  putReservedFile(temp, path, FileChecksum::of(bytes));
  return true;
}

QString SideFolderJournal::reserveFile(const QString &path)
{
  if (!isInside(path)) {
    fail(QObject::tr("Refused to write %1 outside the folder %2.").arg(path, m_folder));
    return QString();
  }
  if (QFileInfo(path).isDir()) {
    fail(cannotWriteFileText(path, QObject::tr("A folder has that name")));
    return QString();
  }
  if (!step())
    return QString();
  const QString temp = freshName(Journal::newPrefix);
  m_reservedFiles.append(temp);
  return temp;
}

bool SideFolderJournal::writeReservedFile(const QString &temp, const QByteArray &bytes, QString *reason)
{
  return Journal::writeWholeFile(temp, bytes, reason);
}

void SideFolderJournal::putReservedFile(const QString &temp, const QString &path, const QByteArray &checksum)
{
  m_reservedFiles.removeOne(temp);
  if (!checksum.isEmpty())
    m_putChecksums.insert(temp, checksum);
  addPut(temp, path);
}

bool SideFolderJournal::copyInto(const QString &source, const QString &to)
{
  using namespace Journal;
  if (!isInside(to))
    return fail(QObject::tr("Refused to copy %1 outside the folder %2.").arg(to, m_folder));
  if (exists(to) || !pendingFileFor(to).isEmpty())
    return fail(cannotWriteFileText(to, QObject::tr("The file exists already")));
  if (!step())
    return false;
  const QString temp = freshName(newPrefix);
  // The source is read only when it is a plain file (a pipe would block the save).
  QFile file;
  QString reason;
  QByteArray checksum;
  if (!TSystem::openRegularFile(file, TFilePath(source), &reason) ||
      !copyToReservedFile(temp, file, &checksum, &reason))
    return fail(cannotWriteFileText(to, reason));
  // The copy keeps the permissions of its source, as a copy by the system would.
  QFile::setPermissions(temp, file.permissions());
  m_putChecksums.insert(temp, checksum);
  addPut(temp, to);
  return true;
}

bool SideFolderJournal::copyToReservedFile(const QString &temp, QFile &source, QByteArray *checksum, QString *reason)
{
  // The copy is a new file of its own, never written through a link.
  QFile copy;
  if (!createFile(copy, temp, QIODevice::WriteOnly, reason))
    return false;
  // Block by block: a file of any size costs one block of memory, a small one no more than its size.
  QCryptographicHash hash(FileChecksum::picture);
  QByteArray block(qsizetype(qBound<qint64>(1, source.size(), qint64(1) << 20)), Qt::Uninitialized);
  bool ok = true;
  while (ok && !source.atEnd()) {
    errno = 0;
    const qint64 read = source.read(block.data(), block.size());
    ok = read > 0 && copy.write(block.constData(), read) == read;
    hash.addData(QByteArrayView(block.constData(), qMax<qint64>(read, 0)));
  }
  // The copy is brought to the disk once it is put (addPut).
  if (ok) {
    errno = 0;
    ok = copy.flush();
  }
  if (!ok) {
    *reason = source.error() != QFileDevice::NoError ? source.errorString() : writeErrorText(copy, errno);
    copy.close();
    QFile::remove(temp);
    return false;
  }
  *checksum = hash.result().toHex();
  return true;
}

bool SideFolderJournal::setDocument(const QString &documentPath, const QString &writtenPath)
{
  // The document lies beside the side folder, as the journal file does.
  const QString folderOfDocument = QFileInfo(m_folder).absolutePath();
  if (QDir::cleanPath(QFileInfo(documentPath).absolutePath()) != folderOfDocument ||
      QDir::cleanPath(QFileInfo(writtenPath).absolutePath()) != folderOfDocument)
    return fail(QObject::tr("Refused to write %1 away from the folder %2.").arg(documentPath, m_folder));
  if (!step())
    return false;
  m_documentPath = Journal::cleanAbsolute(documentPath);
  m_documentTemp = Journal::cleanAbsolute(writtenPath);
  return true;
}

bool SideFolderJournal::hasPendingSteps() const
{
  return !m_renames.isEmpty() || !m_removals.isEmpty() || !m_puts.isEmpty() || !m_reservedFiles.isEmpty() ||
         !m_documentTemp.isEmpty();
}

QString SideFolderJournal::pendingFileFor(const QString &path) const
{
  const QString clean = Journal::cleanAbsolute(path);
  for (const Move &put : m_puts) {
    if (put.to == clean)
      return put.from;
  }
  return QString();
}

bool SideFolderJournal::isMovedOrRemoved(const QString &path) const
{
  const QString clean = Journal::cleanAbsolute(path);
  if (m_removals.contains(clean))
    return true;
  for (const Move &move : m_renames) {
    if (move.from == clean)
      return true;
  }
  return false;
}

QList<QPair<QString, QString>> SideFolderJournal::filesChangedByCommit() const
{
  QList<QPair<QString, QString>> changed;
  QSet<QString> placed;
  for (const Move &move : m_renames) {
    changed.append({move.to, move.from});
    placed.insert(move.to);
  }
  for (const Move &put : m_puts) {
    changed.append({put.to, put.from});
    placed.insert(put.to);
  }
  for (const QString &path : m_removals) {
    if (Journal::exists(path) && !placed.contains(path))
      changed.append({path, QString()});
  }
  for (const Move &move : m_renames) {
    if (Journal::exists(move.from) && !placed.contains(move.from))
      changed.append({move.from, QString()});
  }
  return changed;
}

void SideFolderJournal::forget()
{
  waitForSyncs();
  m_syncs.reset();
  m_renames.clear();
  m_removals.clear();
  m_puts.clear();
  m_putChecksums.clear();
  m_reservedFiles.clear();
  m_documentPath.clear();
  m_documentTemp.clear();
  m_reservedNames.clear();
  m_asideCount = 0;
}

bool SideFolderJournal::commit()
{
  using namespace Journal;
  m_commitStepCount = 0;
  m_commitStepsDone = 0;
  if (saveSteps().stopped)
    return fail(QObject::tr("The save was interrupted."));
  // Every file that is renamed away, deleted or replaced is first moved aside; then the renamed and new files
  // go to their places.
  QList<Move> asides, places;
  QHash<QString, QString> asideOf, originalOf;
  auto moveAside = [&](const QString &path) {
    if (asideOf.contains(path) || !exists(path))
      return;
    const QString aside = freshAsideName(path);
    asideOf.insert(path, aside);
    originalOf.insert(aside, path);
    asides.append({path, aside});
  };
  for (const Move &move : std::as_const(m_renames))
    moveAside(move.from);
  for (const QString &path : std::as_const(m_removals))
    moveAside(path);
  for (const Move &move : std::as_const(m_renames)) {
    if (asideOf.contains(move.from))
      places.append({asideOf.value(move.from), move.to});
  }
  places += m_puts;
  for (const Move &place : std::as_const(places))
    moveAside(place.to);

  // What the journal records; each move with the identity of the file it moves, read once the new files are
  // whole.
  JournalEntries entries;
  if (!m_documentPath.isEmpty()) {
    entries.document = QFileInfo(m_documentPath).fileName();
    entries.written = QFileInfo(m_documentTemp).fileName();
  }
  const QString documentFolder = QFileInfo(m_folder).absolutePath();
  const QString journal = journalPathFor(m_folder);
  // The moves are noted for the reads of the files by their earlier names that go on meanwhile.
  MovingFiles::Run moves;
  // Each step counts: the first, each move aside, the journal's mark, each move in place, the document's and each
  // removal of a file moved aside, and the last.
  m_commitStepCount = 2 * int(asides.size()) + int(places.size()) + (m_documentPath.isEmpty() ? 0 : 1) + 3;
  const auto nextStep = [this] {
    if (!step())
      return false;
    ++m_commitStepsDone;
    return true;
  };
  // Only the journal this save wrote goes with its undoing; one that stood before it is another save's record.
  bool journalWritten = false;
  auto undo = [&](const QString &text) {
    if (saveSteps().stopped)
      return fail(text);
    // Each file goes back the way it came, noted as it goes for the reads that go on meanwhile.
    moves.undoing();
    RecoverySteps unhooked(false);
    const Settled settled = undoFinalStep(m_folder, entries, unhooked, &moves);
    // What could not be put back stays named by the journal, which the next opening or save acts on again; so do
    // the new files while the journal stands.
    QString kept;
    if (!settled.notDone.isEmpty()) {
      kept = QObject::tr("The save could not be undone whole, and its record %1 was kept: %2.")
                 .arg(QDir::toNativeSeparators(journal), notPutBackText(m_folder, settled.notDone));
    } else if (journalWritten && exists(journal)) {
      QFile record(journal);
      if (!record.remove())
        kept = QObject::tr("The save has been undone, but its record %1 cannot be removed (%2).")
                   .arg(QDir::toNativeSeparators(journal), failureReason(record.errorString()));
      else
        syncFolder(documentFolder);
    }
    // Once nothing names them any more, the new files and the new document go, as when a save fails before this,
    // and files found at set-aside names that are not the ones this save set aside are kept beside.
    QList<QPair<QString, QString>> keptChanged;
    if (kept.isEmpty()) {
      rollback();
      keptChanged = keepChangedSetAside(m_folder, settled, unhooked);
    } else {
      forget();
    }
    const QString notAsItWas = notAsItWasText(m_folder, settled, keptChanged, true);
    if (!notAsItWas.isEmpty())
      kept += (kept.isEmpty() ? QString() : QStringLiteral("\n")) + notAsItWas;
    return fail(kept.isEmpty() ? text : text + QLatin1Char('\n') + kept);
  };

  // A folder the save did not make is never moved aside, and so never hidden under a name of ours; nor is a pipe or
  // a device, which no save makes either.
  for (const Move &move : std::as_const(asides)) {
    if (QFileInfo(move.from).isDir() && !QFileInfo(move.from).isSymLink())
      return undo(cannotWriteFileText(move.from, QObject::tr("A folder has that name")));
    if (!isFileOrLink(move.from))
      return undo(cannotWriteFileText(move.from, QObject::tr("It is not a plain file")));
  }
  if (!nextStep())
    return undo(m_error);
  // The new files went to the disk while the save went on; every one is there before the journal names them, so
  // that a crash after it finds every one of them whole.
  if (!syncNewFiles())
    return undo(m_error);
  // The journal records the new document by its checksum, read back from the disk, and the one it replaces: which
  // of them stands is told from the file itself. Read here, off the window's thread.
  if (!m_documentPath.isEmpty()) {
    entries.documentHash = fileHash(m_documentTemp);
    if (entries.documentHash.isEmpty())
      return undo(cannotWriteFileText(m_documentPath, QObject::tr("The new version cannot be read back")));
    entries.previousHash = noDocument.toLatin1();
    if (isPlainFile(m_documentPath)) {
      entries.previousHash = fileHash(m_documentPath);
      if (entries.previousHash.isEmpty())
        return undo(cannotWriteFileText(m_documentPath, QObject::tr("The version it replaces cannot be read")));
    }
  }
  // Each file it moves with its identity and its checksum: the new files' were taken as they were written, those
  // of files the caller knows while they are still the very files it knows; the others' bytes are read here, on
  // the disk's threads and this one.
  struct Recorded
  {
    QString source;
    QString identity;
    QByteArray checksum;
  };
  QList<Recorded> recorded;
  for (const Move &move : std::as_const(asides))
    recorded.append({move.from, identityOf(move.from), {}});
  // A file moved aside to be renamed keeps its identity: it is read at its name.
  for (const Move &move : std::as_const(places))
    recorded.append({originalOf.value(move.from, move.from), {}, {}});
  for (int i = int(asides.size()); i < recorded.size(); ++i)
    recorded[i].identity = identityOf(recorded[i].source);
  QList<int> unknown;
  for (int i = 0; i < recorded.size(); ++i) {
    Recorded &file = recorded[i];
    if (file.identity.isEmpty())
      return undo(cannotWriteFileText(i < asides.size() ? file.source : places[i - asides.size()].to,
                                      QObject::tr("It changed while the storyboard was saved")));
    file.checksum = m_putChecksums.value(file.source);
    if (file.checksum.isEmpty() && m_checksumSource) {
      const KnownChecksum known = m_checksumSource(file.source);
      if (known.identity == file.identity)
        file.checksum = known.checksum;
    }
    if (file.checksum.isEmpty())
      unknown << i;
  }
  TThreadPools::runOnFreeThreads(TThreadPools::disk(), int(unknown.size()), [&recorded, &unknown](int i) {
    Recorded &file = recorded[unknown[i]];
    file.checksum = checksumOf(file.source);
  });
  for (int i = 0; i < recorded.size(); ++i) {
    const Move &move = i < asides.size() ? asides[i] : places[i - asides.size()];
    const JournalMove line{QFileInfo(move.from).fileName(), QFileInfo(move.to).fileName(), recorded[i].identity,
                           recorded[i].checksum};
    if (i < asides.size())
      entries.asides.append(line);
    else
      entries.places.append(line);
  }
  {
    QString error;
    if (!writeJournalFile(m_folder, m_documentPath, entries, &error))
      return undo(error);
    journalWritten = true;
  }
  for (const Move &move : std::as_const(asides)) {
    if (!nextStep())
      return undo(m_error);
    QString reason;
    if (!moveFile(&moves, move.from, move.to, &reason))
      return undo(cannotRenameText(move.from, move.to, reason));
  }
  // Marked in the journal, so that recovery knows the files began to go to their places.
  if (!nextStep())
    return undo(m_error);
  {
    QString reason;
    if (!appendMark(journal, movingLine, &reason))
      return undo(cannotWriteFileText(journal, reason));
    entries.moving = true;
  }
  for (const Move &move : std::as_const(places)) {
    if (!nextStep())
      return undo(m_error);
    QString reason;
    if (!moveFile(&moves, move.from, move.to, &reason))
      return undo(cannotRenameText(move.from, move.to, reason));
  }
  syncFolder(m_folder);
  if (!m_documentPath.isEmpty()) {
    if (!nextStep())
      return undo(m_error);
    QString reason;
    if (!moveFile(&moves, m_documentTemp, m_documentPath, &reason, true))
      return undo(cannotWriteFileText(m_documentPath, reason));
    syncFolder(documentFolder);
  }
  // The new document stands: from here on the save is only finished, never undone. The record says so by a mark
  // of its own, since the documents cannot tell where the save changed none of the document's bytes; where the mark
  // cannot be added, the record stays as it was, and the documents tell as far as they can.
  {
    QString ignored;
    appendMark(journal, placedLine, &ignored);
  }
  bool removedAll = true;
  for (const Move &move : std::as_const(asides)) {
    if (!exists(move.to))
      continue;
    if (!nextStep())
      return fail(m_error);
    removedAll = removeFile(&moves, move.to) && removedAll;
  }
  if (!nextStep())
    return fail(m_error);
  m_commitStepsDone = m_commitStepCount.load();
  // The save succeeded; a file moved aside that could not be removed stays named by the journal, and the next
  // open or save of the folder removes it.
  if (removedAll)
    QFile::remove(journal);
  forget();
  return true;
}

bool SideFolderJournal::rollback()
{
  using namespace Journal;
  // A save stopped dead is left exactly as a crash would leave it.
  if (saveSteps().stopped)
    return false;
  // A file still open to be synced cannot be removed everywhere.
  waitForSyncs();
  bool ok = true;
  for (const Move &put : std::as_const(m_puts))
    ok = QFile::remove(put.from) && ok;
  // A reserved file whose writing failed was removed then.
  for (const QString &temp : std::as_const(m_reservedFiles))
    ok = (!exists(temp) || QFile::remove(temp)) && ok;
  if (!m_documentTemp.isEmpty() && exists(m_documentTemp))
    ok = QFile::remove(m_documentTemp) && ok;
  forget();
  return ok;
}
