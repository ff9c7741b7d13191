#include "sidefolderjournal.h"

#include "sidefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QObject>
#include <QSaveFile>
#include <QTextStream>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace
{
const QString journalHeader = QStringLiteral("Tavorin save journal 1");
const QString newPrefix = QStringLiteral(".tavorin-new-");
const QString oldPrefix = QStringLiteral(".tavorin-old-");
const QString tempSuffix = QStringLiteral(".tmp");

std::function<bool(int)> &stepHook()
{
  static std::function<bool(int)> hook;
  return hook;
}
int stepCount = 0;
bool stoppedByHook = false;

QString cleanAbsolute(const QString &path)
{
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The system's own text for the last failed call, for errors that Qt leaves as "Unknown error".
QString systemErrorText(const QFileDevice &file, int savedErrno)
{
  const QString text = file.errorString();
  if (savedErrno != 0 && (text.isEmpty() || text == QLatin1String("Unknown error")))
    return QString::fromLocal8Bit(std::strerror(savedErrno));
  return text;
}

bool syncToDisk(QFile &file)
{
  if (!file.flush())
    return false;
#ifdef Q_OS_WIN
  return _commit(file.handle()) == 0;
#else
  return ::fsync(file.handle()) == 0;
#endif
}

// Makes the renames inside a folder durable before the next step depends on them.
void syncFolder(const QString &folder)
{
#ifndef Q_OS_WIN
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
#else
  Q_UNUSED(folder);
#endif
}

// Replaces a file in one step: either the old or the new version stands at the path, never none.
bool replaceFile(const QString &from, const QString &to, QString *error)
{
#ifdef Q_OS_WIN
  const bool ok = MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                              reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok && error)
    *error = cannotWriteFileText(to, QObject::tr("Cannot rename %1").arg(from));
  return ok;
#else
  if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
    return true;
  if (error)
    *error = cannotWriteFileText(to, QString::fromLocal8Bit(std::strerror(errno)));
  return false;
#endif
}

// Writes the whole of bytes to a new file and to the disk, or removes what it wrote; the reason is the system's
// ("No space left on device").
bool writeWholeFile(const QString &path, const QByteArray &bytes, QString *reason)
{
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    *reason = file.errorString();
    return false;
  }
  qint64 done = 0;
  bool ok = true;
  // A write may take only part of the bytes (a disk filling up); the next write then tells why.
  while (ok && done < bytes.size()) {
    errno = 0;
    const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
    ok = written > 0;
    done += qMax<qint64>(written, 0);
  }
  if (ok) {
    errno = 0;
    ok = syncToDisk(file);
  }
  if (!ok) {
    *reason = systemErrorText(file, errno);
    file.close();
    QFile::remove(path);
    return false;
  }
  return true;
}

struct JournalEntries
{
  QString document;
  QString written;
  // Every file was moved aside and the files began to go to their places.
  bool moving = false;
  QList<QPair<QString, QString>> asides;
  QList<QPair<QString, QString>> places;
};

bool exists(const QString &path)
{
  const QFileInfo info(path);
  return info.exists() || info.isSymLink();
}

// Undoes the renames of a final step that were done, newest first, and removes the new files: what stands is
// the previous document.
void undoFinalStep(const QString &folder, const QString &documentFolder, const JournalEntries &entries)
{
  auto in = [&folder](const QString &name) { return folder + QLatin1Char('/') + name; };
  // A place's source is a fresh name (a new file, or a file moved aside) that exists until its move: once the
  // files began to go to their places, a move is done exactly when its source is gone. Before that, a place's
  // destination may still hold the old file that was to be moved aside, so no place is touched.
  if (entries.moving) {
    for (int i = entries.places.size() - 1; i >= 0; --i) {
      const QString from = in(entries.places[i].first), to = in(entries.places[i].second);
      if (!exists(from) && exists(to))
        QFile::rename(to, from);
    }
  }
  for (int i = entries.asides.size() - 1; i >= 0; --i) {
    const QString from = in(entries.asides[i].first), to = in(entries.asides[i].second);
    if (!exists(from) && exists(to))
      QFile::rename(to, from);
  }
  for (const auto &place : entries.places) {
    if (place.first.startsWith(newPrefix))
      QFile::remove(in(place.first));
  }
  if (!entries.written.isEmpty())
    QFile::remove(documentFolder + QLatin1Char('/') + entries.written);
}

// Does what a final step had left to do once the new document exists: the remaining moves, then the removal of
// what was moved aside.
void completeFinalStep(const QString &folder, const JournalEntries &entries)
{
  auto in = [&folder](const QString &name) { return folder + QLatin1Char('/') + name; };
  for (const auto &place : entries.places) {
    if (exists(in(place.first)) && !exists(in(place.second)))
      QFile::rename(in(place.first), in(place.second));
  }
  for (const auto &aside : entries.asides)
    QFile::remove(in(aside.second));
}

bool readJournal(const QString &path, JournalEntries *entries)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    return false;
  QTextStream stream(&file);
  stream.setEncoding(QStringConverter::Utf8);
  if (stream.readLine() != journalHeader)
    return false;
  bool movingMarked = false;
  while (!stream.atEnd()) {
    const QString line = stream.readLine();
    if (line == QLatin1String("moving")) {
      movingMarked = true;
      continue;
    }
    const QStringList parts = line.split(QLatin1Char('\t'));
    // Every name must be a plain name, so that a damaged or hostile journal cannot reach outside the folders.
    bool plain = parts.size() >= 2;
    for (int i = 1; plain && i < parts.size(); ++i)
      plain = SideFolder::isPlainFileName(parts[i]);
    if (!plain)
      continue;
    const QString &kind = parts[0];
    if (kind == QLatin1String("document") && parts.size() == 2)
      entries->document = parts[1];
    else if (kind == QLatin1String("written") && parts.size() == 2 && parts[1].endsWith(tempSuffix))
      entries->written = parts[1];
    else if (kind == QLatin1String("aside") && parts.size() == 3 && parts[2].startsWith(oldPrefix))
      entries->asides.append({parts[1], parts[2]});
    else if (kind == QLatin1String("place") && parts.size() == 3)
      entries->places.append({parts[1], parts[2]});
  }
  entries->moving = movingMarked;
  return true;
}

void removeStrayTemporaries(const QString &folder)
{
  const QStringList strays =
      QDir(folder).entryList({newPrefix + QLatin1Char('*') + tempSuffix}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QString &name : strays)
    QFile::remove(folder + QLatin1Char('/') + name);
}
}

QString cannotWriteFileText(const QString &path, const QString &reason)
{
  return QObject::tr("Cannot write file %1:\n%2.").arg(path, reason);
}

SideFolderJournal::SideFolderJournal(const QString &folder) : m_folder(cleanAbsolute(folder)) {}

SideFolderJournal::~SideFolderJournal()
{
  if (hasPendingSteps())
    rollback();
}

void SideFolderJournal::setStepHook(const std::function<bool(int)> &hook)
{
  stepHook() = hook;
  stepCount = 0;
  stoppedByHook = false;
}

bool SideFolderJournal::wasStoppedByHook()
{
  return stoppedByHook;
}

bool SideFolderJournal::step()
{
  if (stoppedByHook)
    return fail(QObject::tr("The save was interrupted."));
  ++stepCount;
  if (stepHook() && !stepHook()(stepCount)) {
    stoppedByHook = true;
    return fail(QObject::tr("The save was interrupted."));
  }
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
    const QString name = QStringLiteral("%1%2%3").arg(prefix).arg(counter).arg(tempSuffix);
    if (!m_reservedNames.contains(name) && !exists(m_folder + QLatin1Char('/') + name)) {
      m_reservedNames.insert(name);
      return m_folder + QLatin1Char('/') + name;
    }
  }
}

QString SideFolderJournal::journalPathFor(const QString &folder)
{
  return cleanAbsolute(folder) + QStringLiteral(".savejournal");
}

bool SideFolderJournal::syncWrittenFile(QFile &file, QString *reason)
{
  errno = 0;
  if (syncToDisk(file))
    return true;
  *reason = systemErrorText(file, errno);
  return false;
}

QString SideFolderJournal::documentTempPath(const QString &documentPath)
{
  const QFileInfo info(documentPath);
  return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".saving") + tempSuffix;
}

bool SideFolderJournal::rename(const QString &from, const QString &to)
{
  if (!isInside(from) || !isInside(to))
    return fail(QObject::tr("Refused to rename %1 outside the folder %2.").arg(from, m_folder));
  if (cleanAbsolute(from) != cleanAbsolute(to))
    m_renames.append({cleanAbsolute(from), cleanAbsolute(to)});
  return true;
}

bool SideFolderJournal::remove(const QString &path)
{
  if (!isInside(path))
    return fail(QObject::tr("Refused to delete %1 outside the folder %2.").arg(path, m_folder));
  if (!m_removals.contains(cleanAbsolute(path)))
    m_removals.append(cleanAbsolute(path));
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
  putReservedFile(temp, path);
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
  const QString temp = freshName(newPrefix);
  m_reservedFiles.append(temp);
  return temp;
}

bool SideFolderJournal::writeReservedFile(const QString &temp, const QByteArray &bytes, QString *reason)
{
  return writeWholeFile(temp, bytes, reason);
}

void SideFolderJournal::putReservedFile(const QString &temp, const QString &path)
{
  m_reservedFiles.removeOne(temp);
  m_puts.append({temp, cleanAbsolute(path)});
}

bool SideFolderJournal::copyInto(const QString &source, const QString &to)
{
  if (!isInside(to))
    return fail(QObject::tr("Refused to copy %1 outside the folder %2.").arg(to, m_folder));
  if (exists(to) || !pendingFileFor(to).isEmpty())
    return fail(cannotWriteFileText(to, QObject::tr("The file exists already")));
  if (!step())
    return false;
  const QString temp = freshName(newPrefix);
  QFile file(source);
  if (!file.copy(temp)) {
    QFile::remove(temp);
    return fail(cannotWriteFileText(to, file.errorString()));
  }
  QFile copy(temp);
  if (!copy.open(QIODevice::ReadWrite) || !syncToDisk(copy)) {
    const QString reason = systemErrorText(copy, errno);
    copy.close();
    QFile::remove(temp);
    return fail(cannotWriteFileText(to, reason));
  }
  m_puts.append({temp, cleanAbsolute(to)});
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
  m_documentPath = cleanAbsolute(documentPath);
  m_documentTemp = cleanAbsolute(writtenPath);
  return true;
}

bool SideFolderJournal::hasPendingSteps() const
{
  return !m_renames.isEmpty() || !m_removals.isEmpty() || !m_puts.isEmpty() || !m_reservedFiles.isEmpty() ||
         !m_documentTemp.isEmpty();
}

QString SideFolderJournal::pendingFileFor(const QString &path) const
{
  const QString clean = cleanAbsolute(path);
  for (const Move &put : m_puts) {
    if (put.to == clean)
      return put.from;
  }
  return QString();
}

bool SideFolderJournal::isMovedOrRemoved(const QString &path) const
{
  const QString clean = cleanAbsolute(path);
  if (m_removals.contains(clean))
    return true;
  for (const Move &move : m_renames) {
    if (move.from == clean)
      return true;
  }
  return false;
}

bool SideFolderJournal::writeJournalFile(const QList<Move> &asides, const QList<Move> &places) const
{
  QSaveFile file(journalPathFor(m_folder));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
    return false;
  QString text = journalHeader + QLatin1Char('\n');
  if (!m_documentPath.isEmpty()) {
    text += QStringLiteral("document\t%1\n").arg(QFileInfo(m_documentPath).fileName());
    text += QStringLiteral("written\t%1\n").arg(QFileInfo(m_documentTemp).fileName());
  }
  for (const Move &move : asides)
    text += QStringLiteral("aside\t%1\t%2\n").arg(QFileInfo(move.from).fileName(), QFileInfo(move.to).fileName());
  for (const Move &move : places)
    text += QStringLiteral("place\t%1\t%2\n").arg(QFileInfo(move.from).fileName(), QFileInfo(move.to).fileName());
  const QByteArray bytes = text.toUtf8();
  return file.write(bytes) == bytes.size() && file.commit();
}

void SideFolderJournal::forget()
{
  m_renames.clear();
  m_removals.clear();
  m_puts.clear();
  m_reservedFiles.clear();
  m_documentPath.clear();
  m_documentTemp.clear();
  m_reservedNames.clear();
}

bool SideFolderJournal::commit()
{
  if (stoppedByHook)
    return fail(QObject::tr("The save was interrupted."));
  // Every file that is renamed away, deleted or replaced is first moved aside; then the renamed and new files
  // go to their places.
  QList<Move> asides, places;
  QMap<QString, QString> asideOf;
  auto moveAside = [&](const QString &path) {
    if (asideOf.contains(path) || !exists(path))
      return;
    asideOf.insert(path, freshName(oldPrefix));
    asides.append({path, asideOf.value(path)});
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

  JournalEntries entries;
  if (!m_documentPath.isEmpty())
    entries.written = QFileInfo(m_documentTemp).fileName();
  for (const Move &move : std::as_const(asides))
    entries.asides.append({QFileInfo(move.from).fileName(), QFileInfo(move.to).fileName()});
  for (const Move &move : std::as_const(places))
    entries.places.append({QFileInfo(move.from).fileName(), QFileInfo(move.to).fileName()});
  const QString documentFolder = QFileInfo(m_folder).absolutePath();
  const QString journal = journalPathFor(m_folder);
  auto undo = [&](const QString &text) {
    if (stoppedByHook)
      return fail(text);
    undoFinalStep(m_folder, documentFolder, entries);
    QFile::remove(journal);
    forget();
    return fail(text);
  };

  if (!step())
    return undo(m_error);
  if (!writeJournalFile(asides, places))
    return undo(cannotWriteFileText(journal, QObject::tr("The save journal cannot be written")));
  for (const Move &move : std::as_const(asides)) {
    if (!step())
      return undo(m_error);
    QFile file(move.from);
    if (!file.rename(move.to))
      return undo(QObject::tr("Cannot rename file %1 to %2:\n%3.").arg(move.from, move.to, file.errorString()));
  }
  // Marked in the journal, so that recovery knows the files began to go to their places.
  if (!step())
    return undo(m_error);
  {
    QFile file(journal);
    if (!file.open(QIODevice::Append | QIODevice::Text) || file.write("moving\n") != 7 || !syncToDisk(file))
      return undo(cannotWriteFileText(journal, file.errorString()));
    entries.moving = true;
  }
  for (const Move &move : std::as_const(places)) {
    if (!step())
      return undo(m_error);
    QFile file(move.from);
    if (!file.rename(move.to))
      return undo(QObject::tr("Cannot rename file %1 to %2:\n%3.").arg(move.from, move.to, file.errorString()));
  }
  syncFolder(m_folder);
  if (!m_documentPath.isEmpty()) {
    if (!step())
      return undo(m_error);
    QString error;
    if (!replaceFile(m_documentTemp, m_documentPath, &error))
      return undo(error);
    syncFolder(documentFolder);
  }
  // The new document stands: from here on the save is only finished, never undone.
  for (const Move &move : std::as_const(asides)) {
    if (!exists(move.to))
      continue;
    if (!step())
      return fail(m_error);
    QFile::remove(move.to);
  }
  if (!step())
    return fail(m_error);
  QFile::remove(journal);
  forget();
  return true;
}

bool SideFolderJournal::rollback()
{
  // A save stopped dead is left exactly as a crash would leave it.
  if (stoppedByHook)
    return false;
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

InterruptedSave SideFolderJournal::recover(const QString &folder, const QString &documentPath, QString *errorText)
{
  const QString side = cleanAbsolute(folder);
  const QString documentFolder = QFileInfo(side).absolutePath();
  const QString journal = journalPathFor(side);
  if (!exists(journal)) {
    removeStrayTemporaries(side);
    if (!documentPath.isEmpty())
      QFile::remove(documentTempPath(documentPath));
    return InterruptedSave::None;
  }
  JournalEntries entries;
  if (!readJournal(journal, &entries)) {
    if (errorText)
      *errorText = QObject::tr("Cannot read file %1.").arg(journal);
    return InterruptedSave::None;
  }
  // The new document was made when its file replaced the old one, which took its temporary file away; a
  // journal of pictures only is complete when every new picture is in its place.
  bool complete = false;
  if (!entries.written.isEmpty()) {
    complete = !exists(documentFolder + QLatin1Char('/') + entries.written);
  } else {
    complete = true;
    for (const auto &place : std::as_const(entries.places))
      complete = complete && !exists(side + QLatin1Char('/') + place.first);
  }
  if (complete)
    completeFinalStep(side, entries);
  else
    undoFinalStep(side, documentFolder, entries);
  QFile::remove(journal);
  removeStrayTemporaries(side);
  return complete ? InterruptedSave::Finished : InterruptedSave::RolledBack;
}

QString SideFolderJournal::recoveryMessage(InterruptedSave what, const QString &documentPath)
{
  const QString name = QFileInfo(documentPath).fileName();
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
