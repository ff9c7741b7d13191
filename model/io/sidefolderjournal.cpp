#include "sidefolderjournal.h"

#include "filechecksum.h"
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
#include <QMap>
#include <QObject>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{
// The journal this program writes: its last line says that it is whole; it records the document from before the
// save and the new one by their checksums, so that which of them stands is told from the files themselves, and
// every file it moves by its identity, so that a file is moved back only where it is the very one the save moved.
const QString journalHeader = QStringLiteral("Tavorin save journal 3");
// Earlier forms: the second says that it is whole and records the new document, but neither the one from before
// nor which files it moved; the first records none of it, so what it records cannot be told for certain.
const QString secondJournalHeader = QStringLiteral("Tavorin save journal 2");
const QString earlierJournalHeader = QStringLiteral("Tavorin save journal 1");
// The checksum recorded for the document from before a save that replaced none.
const QString noDocument = QStringLiteral("none");
const QString endLine = QStringLiteral("end");
const QString movingLine = QStringLiteral("moving");
const QString newPrefix = QStringLiteral(".tavorin-new-");
const QString oldPrefix = QStringLiteral(".tavorin-old-");
const QString tempSuffix = QStringLiteral(".tmp");
// After the side folder's path, the journal's.
const QString journalSuffix = QStringLiteral(".savejournal");
// After the document's name, before the six characters that make a backup's temporary name its own; as long as
// the document's own temporary suffix, so that every document that can be saved can be backed up.
const QString backupMarker = QStringLiteral(".bak-");
const QString backupPlaceholder = QStringLiteral("XXXXXX");
// A journal of our own holds a few short lines per picture: anything far larger is not one of ours, and is
// refused before it is read.
constexpr qint64 maxJournalSize = 8 * 1024 * 1024;
constexpr int maxJournalLine = 4096;

// The tests' hooks, asked on the thread that runs the save's step: the final step runs on a thread of its own.
// Each is taken under the lock and called outside it, so that a hook may set hooks itself.
std::mutex hooksMutex;

template <typename Hook>
Hook hookOf(const Hook &hook)
{
  const std::lock_guard<std::mutex> lock(hooksMutex);
  return hook;
}

template <typename Hook>
void setHook(Hook &hook, const Hook &to)
{
  const std::lock_guard<std::mutex> lock(hooksMutex);
  hook = to;
}

// A test hook asked before every step of a kind of run (the saves, the recoveries), counting from 1: where it answers
// false, the run stops dead there, as a crash would stop it, and so does every run of that kind after it until the
// hook is set again.
struct StepHook
{
  std::function<bool(int)> hook;
  std::atomic<int> count{0};
  std::atomic<bool> stopped{false};

  void set(const std::function<bool(int)> &to)
  {
    setHook(hook, to);
    count = 0;
    stopped = false;
  }
  // Whether the next step may be taken.
  bool ask()
  {
    if (stopped)
      return false;
    const int step = ++count;
    const std::function<bool(int)> asked = hookOf(hook);
    if (asked && !asked(step))
      stopped = true;
    return !stopped;
  }
};

StepHook &saveSteps()
{
  static StepHook hook;
  return hook;
}

StepHook &recoverySteps()
{
  static StepHook hook;
  return hook;
}

std::function<bool(const QString &)> &asideRemovalHook()
{
  static std::function<bool(const QString &)> hook;
  return hook;
}

std::function<void(const QString &)> &syncObserver()
{
  static std::function<void(const QString &)> observer;
  return observer;
}

// The steps of one recovery, each asked of the recoveries' test hook before it is taken (unless it is the undoing of
// a save that failed in this process, which is part of that save).
class RecoverySteps
{
public:
  explicit RecoverySteps(bool hooked = true) : m_hooked(hooked) {}
  bool next() { return !m_hooked || recoverySteps().ask(); }
  bool stopped() const { return m_hooked && recoverySteps().stopped; }

private:
  bool m_hooked;
};

// The temporary names this journal gives: new files, and files moved aside, whose name carries the name of the
// picture they stood for where it fits: ".tavorin-old-3-pilot_1_2_1.png.tmp".
bool isNewName(const QString &name)
{
  static const QRegularExpression pattern(QStringLiteral("^\\.tavorin-new-[0-9]+\\.tmp$"));
  return pattern.match(name).hasMatch();
}
QRegularExpressionMatch matchAsideName(const QString &name)
{
  static const QRegularExpression pattern(QStringLiteral("^\\.tavorin-old-[0-9]+(?:-(.+))?\\.tmp$"));
  return pattern.match(name);
}
bool isAsideName(const QString &name)
{
  const QRegularExpressionMatch match = matchAsideName(name);
  return match.hasMatch() && (!match.hasCaptured(1) || SideFolder::isPlainFileName(match.captured(1)));
}
// The name of the picture that a file moved aside stood for, as its own name carries it; empty where it carries
// none.
QString carriedName(const QString &asideName)
{
  const QRegularExpressionMatch match = matchAsideName(asideName);
  const QString carried = match.hasMatch() ? match.captured(1) : QString();
  return SideFolder::isPlainFileName(carried) ? carried : QString();
}
// The number that orders a temporary name among those of its save.
int temporaryNumber(const QString &name)
{
  static const QRegularExpression pattern(QStringLiteral("^\\.tavorin-(?:new|old)-([0-9]+)"));
  return pattern.match(name).captured(1).toInt();
}

QString cleanAbsolute(const QString &path)
{
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The name beside the journal under which a save writes it before renaming it into place.
QString journalTempPath(const QString &journal)
{
  const QFileInfo info(journal);
  return info.absolutePath() + QStringLiteral("/.") + info.fileName() + tempSuffix;
}

// "Cannot rename file %1 to %2:\n%3." with the system's reason for the refused rename as one sentence.
QString cannotRenameText(const QString &from, const QString &to, const QString &reason)
{
  return QObject::tr("Cannot rename file %1 to %2:\n%3.").arg(from, to, failureReason(reason));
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

// Brings a file written earlier to the disk; false with the system's reason. Only the plain file itself is
// opened: a link or a pipe put in its place meanwhile is refused, not followed or waited on.
bool syncFileAt(const QString &path, QString *reason)
{
  QFile file;
#ifdef Q_OS_WIN
  // Opened for writing only where the system syncs nothing else.
  file.setFileName(path);
  if (!file.open(QIODevice::ReadWrite)) {
    *reason = file.errorString();
    return false;
  }
#else
  if (!TSystem::openRegularFile(file, TFilePath(path), O_RDONLY | O_NOFOLLOW, QIODevice::ReadOnly, reason))
    return false;
#endif
  errno = 0;
  if (syncToDisk(file))
    return true;
  *reason = writeErrorText(file, errno);
  return false;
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

// Replaces a file in one step: either the old or the new version stands at the path, never none. False with the
// system's reason.
bool replaceFile(const QString &from, const QString &to, QString *reason)
{
#ifdef Q_OS_WIN
  const bool ok = MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                              reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok && reason)
    *reason = QObject::tr("Cannot rename %1").arg(from);
  return ok;
#else
  if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
    return true;
  if (reason)
    *reason = QString::fromLocal8Bit(std::strerror(errno));
  return false;
#endif
}

// Every rename in a side folder and of its document: during a save's final step the move is noted in moves while
// it is made, so that a read of the file by its earlier name finds it meanwhile. replace: a file at to is replaced
// in one step (the document); otherwise the move is refused where anything has that name. False with the
// system's reason.
bool moveFile(MovingFiles::Run *moves, const QString &from, const QString &to, QString *reason = nullptr,
              bool replace = false)
{
  if (moves)
    moves->moving(from, to);
  bool done;
  if (replace) {
    done = replaceFile(from, to, reason);
  } else {
    QFile file(from);
    done = file.rename(to);
    if (!done && reason)
      *reason = file.errorString();
  }
  if (moves)
    moves->moved(done);
  return done;
}

// Removes a file of a save's final step, noted in moves (where given) as moveFile notes a move.
bool removeFile(MovingFiles::Run *moves, const QString &path)
{
  if (moves)
    moves->removing(path);
  const std::function<bool(const QString &)> refuse = hookOf(asideRemovalHook());
  const bool done = (!refuse || refuse(path)) && QFile::remove(path);
  if (moves)
    moves->removed(done);
  return done;
}

// Opens the journal to add a line, never through a link in its place.
bool openJournalToAppend(QFile &file, const QString &journal, QString *reason)
{
#ifndef Q_OS_WIN
  return TSystem::openRegularFile(file, TFilePath(journal), O_WRONLY | O_APPEND | O_NOFOLLOW,
                                  QIODevice::Append | QIODevice::Text, reason);
#else
  file.setFileName(journal);
  if (QFileInfo(journal).isSymLink()) {
    *reason = QObject::tr("It is a link.");
    return false;
  }
  if (!file.open(QIODevice::Append | QIODevice::Text)) {
    *reason = file.errorString();
    return false;
  }
  return true;
#endif
}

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

// One move of a final step as its journal records it: a file of the side folder from one name to another, with the
// identity (TSystem::fileIdentity) of the file it moves where the journal's form records one.
struct JournalMove
{
  QString from;
  QString to;
  QString identity;
};

struct JournalEntries
{
  // 3 for the journal this program writes; 2 and 1 for the earlier forms.
  int form = 3;
  QString document;
  QString written;
  // The checksum of the new document, as hexadecimal text.
  QByteArray documentHash;
  // The checksum of the document the save replaced, or "none" where none stood; empty in the earlier forms.
  QByteArray previousHash;
  // Every file was moved aside and the files began to go to their places.
  bool moving = false;
  QList<JournalMove> asides;
  QList<JournalMove> places;
};

bool exists(const QString &path)
{
  return TSystem::isNameTaken(TFilePath(path));
}

// Whether a plain file, not a link, stands at path.
bool isPlainFile(const QString &path)
{
  const QFileInfo info(path);
  return info.isFile() && !info.isSymLink();
}

// Whether what stands at path is something a save moves as a file: a plain file, or a link (never followed).
bool isFileOrLink(const QString &path)
{
  const QFileInfo info(path);
  return info.isSymLink() || info.isFile();
}

QString identityOf(const QString &path)
{
  return TSystem::fileIdentity(TFilePath(path));
}

bool isIdentityText(const QString &text)
{
  static const QRegularExpression pattern(QStringLiteral("^[0-9]+-[0-9]+-[0-9]+-[0-9]+$"));
  return pattern.match(text).hasMatch();
}

// The checksum of a document's bytes; empty when it is no plain file or cannot be read.
QByteArray fileHash(const QString &path)
{
  return FileChecksum::ofFile(path, FileChecksum::document);
}

// A picture of the folder that a recovery could not bring to its name, where it is instead, and why.
struct NotPutBack
{
  QString name;
  QString keptAs;
  QString reason;
};

// What a recovery's moves left: whether the test hook stopped it, and what could not go to its name.
struct Settled
{
  bool stopped = false;
  QList<NotPutBack> notDone;
};

// Why a file cannot go to its name.
QString whyNotBack(const QString &path, const QString &renameReason)
{
  const QFileInfo info(path);
  if (info.isDir() && !info.isSymLink())
    return QObject::tr("a folder has its name");
  if (exists(path))
    return QObject::tr("another file has its name");
  return failureReason(renameReason);
}

// Moves the file at from to the name to where nothing has that name; otherwise notes in settled where the picture
// of that name is kept instead, and why. False only where the test hook stopped the recovery.
bool moveToFreeName(const QString &from, const QString &to, const QString &name, Settled &settled,
                    RecoverySteps &steps, MovingFiles::Run *moves = nullptr)
{
  QString reason;
  if (!exists(to)) {
    if (!steps.next()) {
      settled.stopped = true;
      return false;
    }
    if (moveFile(moves, from, to, &reason))
      return true;
  }
  settled.notDone.append({name, from, whyNotBack(to, reason)});
  return true;
}

// Undoes the moves of a final step, newest first, so that the previous document's files stand at their names
// again. A place's file goes back to its temporary name only where the very file it put there (by the identity the
// journal records) stands at the name: a file or a folder that came there since, or a picture that an earlier
// undoing put back, never moves. A file moved aside goes back only to a free name. Nothing is removed here: what
// could not go back is returned, every file staying as the journal names it, so that the undoing can run again
// any number of times, cut off anywhere, and goes on where it stopped.
Settled undoFinalStep(const QString &folder, const JournalEntries &entries, RecoverySteps &steps,
                      MovingFiles::Run *moves = nullptr)
{
  auto in = [&folder](const QString &name) { return folder + QLatin1Char('/') + name; };
  Settled settled;
  // The files moved aside that a place took to another name, and why they could not be taken back from there.
  // Before the files began to go to their places, a place's name may still hold the file that was to be moved
  // aside, so no place is touched.
  QMap<QString, QPair<QString, QString>> heldElsewhere;
  if (entries.moving) {
    for (int i = int(entries.places.size()) - 1; i >= 0; --i) {
      const JournalMove &place = entries.places[i];
      const QString from = in(place.from), to = in(place.to);
      if (place.identity.isEmpty() || exists(from) || identityOf(to) != place.identity)
        continue;
      if (!steps.next()) {
        settled.stopped = true;
        return settled;
      }
      QString reason;
      if (!moveFile(moves, to, from, &reason))
        heldElsewhere.insert(place.from, {to, reason});
    }
  }
  for (int i = int(entries.asides.size()) - 1; i >= 0; --i) {
    const JournalMove &aside = entries.asides[i];
    const QString original = in(aside.from), setAside = in(aside.to);
    const auto elsewhere = heldElsewhere.constFind(aside.to);
    if (elsewhere != heldElsewhere.constEnd()) {
      settled.notDone.append({aside.from, elsewhere->first, failureReason(elsewhere->second)});
      continue;
    }
    // Back at its name already, or never moved aside.
    if (isFileOrLink(setAside) && !moveToFreeName(setAside, original, aside.from, settled, steps, moves))
      return settled;
  }
  // Told in the order the save set them aside.
  std::reverse(settled.notDone.begin(), settled.notDone.end());
  return settled;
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

// Removes the files a finished save had moved aside: only the very files it moved, where the journal records
// their identity. The names of those that could not be removed go to failed, the system's reason to reason.
void removeSetAside(const QString &folder, const JournalEntries &entries, RecoverySteps &steps, QStringList *failed,
                    QString *reason)
{
  for (const JournalMove &aside : entries.asides) {
    const QString setAside = folder + QLatin1Char('/') + aside.to;
    if (!isFileOrLink(setAside) || (!aside.identity.isEmpty() && identityOf(setAside) != aside.identity))
      continue;
    if (!steps.next())
      return;
    QFile file(setAside);
    if (!file.remove()) {
      *failed << aside.from;
      *reason = file.errorString();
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

// Which picture is where, for the user: "pilot_1_2_1.png is kept as /work/pilot/.tavorin-old-1-pilot_1_2_1.png.tmp
// (another file has its name)".
QString notPutBackText(const QString &folder, const QList<NotPutBack> &notBack)
{
  QStringList parts;
  for (const NotPutBack &picture : notBack)
    parts << QObject::tr("%1 is kept as %2 (%3)")
                 .arg(picture.name, QDir::toNativeSeparators(folder + QLatin1Char('/') + QFileInfo(picture.keptAs).fileName()),
                      picture.reason);
  // The first few, and how many more: the message fits the screen however many there are.
  return shortNameList(parts);
}

using LeftJournal = SideFolderJournal::LeftJournal;

bool leaveJournal(LeftJournal *left, const QString &path, LeftJournal::Kind kind, const QString &why)
{
  left->kind = kind;
  left->path = path;
  left->why = why;
  return false;
}

// Reads the bytes of a journal only when it is a plain file of bounded size; a link, a pipe, a device or a folder
// in its place is never opened for reading (a pipe would block, a device never end). A plain file that cannot be
// opened here (another user's) is a journal that cannot be read.
bool readJournalBytes(const QString &path, QByteArray *bytes, LeftJournal *left)
{
  QFile file;
  QString why;
  const QFileInfo info(path);
  const bool plainFile = info.isFile() && !info.isSymLink();
#ifndef Q_OS_WIN
  if (!TSystem::openRegularFile(file, TFilePath(path), O_RDONLY | O_NOFOLLOW, QIODevice::ReadOnly, &why))
    return leaveJournal(left, path, plainFile ? LeftJournal::Kind::Unreadable : LeftJournal::Kind::NotOurs, why);
#else
  if (info.isSymLink())
    return leaveJournal(left, path, LeftJournal::Kind::NotOurs, QObject::tr("It is a link."));
  if (!TSystem::openRegularFile(file, TFilePath(path), &why))
    return leaveJournal(left, path, plainFile ? LeftJournal::Kind::Unreadable : LeftJournal::Kind::NotOurs, why);
#endif
  if (file.size() > maxJournalSize)
    return leaveJournal(left, path, LeftJournal::Kind::NotOurs, QObject::tr("It is too large."));
  *bytes = file.read(maxJournalSize);
  if (file.error() != QFileDevice::NoError)
    return leaveJournal(left, path, LeftJournal::Kind::Unreadable, failureReason(file.errorString()));
  return true;
}

// Reads a journal that one of our saves of this document could have written, or tells why it is not one: every
// line well formed, every name a plain name, the document and its temporary file those of the document being
// opened, files moved aside only to aside names and new files put only from temporary names, each name once, and
// the record whole, as its last line says. A journal that is whole but records a save of another document of
// the same side folder that stands says which; one of a document that is no longer there (renamed, moved or
// deleted) is read as this document's own.
bool readJournal(const QString &path, const QString &documentPath, JournalEntries *entries, LeftJournal *left)
{
  QByteArray bytes;
  if (!readJournalBytes(path, &bytes, left))
    return false;
  const QList<QByteArray> lines = bytes.split('\n');
  auto broken = [left, &path] {
    return leaveJournal(left, path, LeftJournal::Kind::NotOurs,
                        QObject::tr("It is not a journal this program wrote for this storyboard."));
  };
  int &form = entries->form;
  bool whole = false;
  QSet<QString> asideFrom, asideTo, placeFrom, placeTo;
  for (int n = 0; n < lines.size(); ++n) {
    QByteArray raw = lines[n];
    if (raw.endsWith('\r'))
      raw.chop(1);
    if (raw.size() > maxJournalLine)
      return broken();
    const QString line = QString::fromUtf8(raw);
    if (n == 0) {
      form = line == journalHeader ? 3 : line == secondJournalHeader ? 2 : line == earlierJournalHeader ? 1 : 0;
      if (form == 0)
        return broken();
      continue;
    }
    if (n == lines.size() - 1) {
      // The text after the last line's end: nothing, or a line cut short. After the record's end that is the mark
      // of the moves, cut short by a crash before it was on the disk, and so before any file began to move;
      // within the record it tells that the record is not whole.
      if (line.isEmpty() || ((whole || form == 1) && movingLine.startsWith(line)))
        break;
      if (whole)
        return broken();
      break;
    }
    if (line == movingLine && (whole || form == 1) && !entries->moving) {
      entries->moving = true;
      continue;
    }
    if (whole)
      return broken();
    if (line == endLine && form >= 2) {
      whole = true;
      continue;
    }
    const QStringList parts = line.split(QLatin1Char('\t'));
    const QString &kind = parts[0];
    const bool move = kind == QLatin1String("aside") || kind == QLatin1String("place");
    // Every name must be a plain name, so that the journal cannot reach outside the folders. A checksum or an
    // identity follows the names.
    int names = int(parts.size());
    if ((kind == QLatin1String("written") && form >= 2) || (move && form == 3))
      names = int(parts.size()) - 1;
    else if (kind == QLatin1String("before"))
      names = 1;
    for (int i = 1; i < names; ++i) {
      if (!SideFolder::isPlainFileName(parts[i]))
        return broken();
    }
    if (move && parts.size() != (form == 3 ? 4 : 3))
      return broken();
    const QString identity = move && form == 3 ? parts[3] : QString();
    if (move && form == 3 && !isIdentityText(identity))
      return broken();
    if (kind == QLatin1String("document") && parts.size() == 2 && entries->document.isEmpty()) {
      entries->document = parts[1];
    } else if (kind == QLatin1String("before") && form == 3 && parts.size() == 2 && entries->previousHash.isEmpty()) {
      if (parts[1] != noDocument && !FileChecksum::isChecksumText(parts[1]))
        return broken();
      entries->previousHash = parts[1].toLatin1();
    } else if (kind == QLatin1String("written") && parts.size() == (form == 1 ? 2 : 3) && entries->written.isEmpty()) {
      entries->written = parts[1];
      if (form >= 2) {
        if (!FileChecksum::isChecksumText(parts[2]))
          return broken();
        entries->documentHash = parts[2].toLatin1();
      }
    } else if (kind == QLatin1String("aside")) {
      // A file of the document goes to a fresh aside name, which carries no name or the file's own.
      const QString carried = carriedName(parts[2]);
      if (isNewName(parts[1]) || isAsideName(parts[1]) || !isAsideName(parts[2]) ||
          (!carried.isEmpty() && carried != parts[1]) || asideFrom.contains(parts[1]) || asideTo.contains(parts[2]))
        return broken();
      asideFrom.insert(parts[1]);
      asideTo.insert(parts[2]);
      entries->asides.append({parts[1], parts[2], identity});
    } else if (kind == QLatin1String("place")) {
      // A new file, or a file moved aside, goes to a name of the document.
      if (!(isNewName(parts[1]) || asideTo.contains(parts[1])) || isNewName(parts[2]) || isAsideName(parts[2]) ||
          placeFrom.contains(parts[1]) || placeTo.contains(parts[2]))
        return broken();
      placeFrom.insert(parts[1]);
      placeTo.insert(parts[2]);
      entries->places.append({parts[1], parts[2], identity});
    } else {
      return broken();
    }
  }
  // The only file beside the folder that recovery may touch is the document's own temporary file.
  const QString documentFolder = QFileInfo(documentPath).absolutePath();
  const QString namedDocument = documentFolder + QLatin1Char('/') + entries->document;
  if (!entries->written.isEmpty() &&
      (entries->document.isEmpty() ||
       entries->written != QFileInfo(SideFolderJournal::documentTempPath(namedDocument)).fileName()))
    return broken();
  // A save of a document records the new version it wrote, and in this form the one it replaced.
  if (form >= 2 && !entries->document.isEmpty() && entries->written.isEmpty())
    return broken();
  if (form == 3 && !entries->document.isEmpty() && entries->previousHash.isEmpty())
    return broken();
  if (form == 3 && entries->document.isEmpty() && !entries->previousHash.isEmpty())
    return broken();
  // The record of the first form, or one cut short, may not name every file its save moved: acted on, it would
  // lose those it does not name.
  if (!whole)
    return leaveJournal(left, path, LeftJournal::Kind::CutShort,
                        form == 1 ? QObject::tr("It was written by an earlier version of Tavorin, and does not say "
                                                "that it is whole.")
                                  : QObject::tr("It is cut short."));
  // The document named is the one being opened; another that keeps its pictures in this folder finishes or
  // undoes its own save when it is opened. Where it is no longer there, this one does it in its place.
  const QString documentName = documentPath.isEmpty() ? QString() : QFileInfo(documentPath).fileName();
  if (!entries->document.isEmpty() && entries->document != documentName) {
    if (documentPath.isEmpty() || SideFolderJournal::journalPathFor(SideFolder(QFileInfo(namedDocument)).path()) !=
                                      cleanAbsolute(path))
      return broken();
    if (exists(namedDocument))
      return leaveJournal(left, path, LeftJournal::Kind::OfAnotherDocument, entries->document);
  }
  return true;
}

// Whether name is one that QTemporaryFile makes of the backup's template: the prefix, then six letters or digits.
bool isBackupTemporaryName(const QString &name, const QString &prefix)
{
  if (name.size() != prefix.size() + backupPlaceholder.size() || !name.startsWith(prefix))
    return false;
  for (const QChar c : QStringView(name).mid(prefix.size())) {
    if (!(c >= QLatin1Char('a') && c <= QLatin1Char('z')) && !(c >= QLatin1Char('A') && c <= QLatin1Char('Z')) &&
        !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
      return false;
  }
  return true;
}

// The copies that backups of the document left under their temporary names when their save was stopped. Only
// plain files can be such copies: a link, a folder or a name only like theirs (a user's) stays.
void removeBackupTemporaries(const QString &documentPath)
{
  const QFileInfo document(documentPath);
  const QString prefix = QLatin1Char('.') + document.fileName() + backupMarker;
  const QDir folder = document.absoluteDir();
  for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    const QFileInfo found(folder.filePath(name));
    if (isBackupTemporaryName(name, prefix) && found.isFile() && !found.isSymLink())
      QFile::remove(found.filePath());
  }
}

// The suffix of a name under which a file opens as what it holds, told from its first bytes: files a save moves
// aside are pictures, and may be sounds.
QString suffixOfContent(const QString &path)
{
  QFile file;
  QString reason;
  QByteArray head;
  if (TSystem::openRegularFile(file, TFilePath(path), &reason))
    head = file.read(16);
  const struct
  {
    int at;
    QByteArray bytes;
    const char *suffix;
  } kinds[] = {{0, QByteArray("\x89PNG\r\n\x1a\n"), "png"}, {0, QByteArray("\xff\xd8\xff"), "jpg"},
               {0, QByteArray("GIF8"), "gif"},           {0, QByteArray("BM"), "bmp"},
               {0, QByteArray("II*\0", 4), "tif"},        {0, QByteArray("MM\0*", 4), "tif"},
               {0, QByteArray("8BPS"), "psd"},            {8, QByteArray("WAVE"), "wav"},
               {8, QByteArray("AIFF"), "aiff"},           {8, QByteArray("AIFC"), "aifc"}};
  for (const auto &kind : kinds) {
    if (head.mid(kind.at, kind.bytes.size()) == kind.bytes)
      return QString::fromLatin1(kind.suffix);
  }
  return QStringLiteral("dat");
}

// Gives a file moved aside, which no record names, a name of its own in the folder that the user sees and opens:
// after the picture it stood for where its name carries one, "pilot_1_2_1 (set aside 1).png", otherwise after the
// folder, "pilot (set aside 1).png", within the folder's longest name. Where it cannot be renamed it stays where it
// is. Returns where it is now.
QString keepUnderOwnName(const QString &folder, const QString &path, const QString &picture, int nameLimit)
{
  const QString suffix = suffixOfContent(path);
  const QString stem = picture.isEmpty() ? QFileInfo(folder).fileName() : QFileInfo(picture).completeBaseName();
  for (int number = 1; number < 100000; ++number) {
    const QString rest = QStringLiteral(" (set aside %1).%2").arg(number).arg(suffix);
    const QString base = WholeFile::cutName(stem, nameLimit - int(QFile::encodeName(rest).size()));
    const QString target = folder + QLatin1Char('/') + base + rest;
    if (exists(target))
      continue;
    // Never over a file that came at that name meanwhile.
    if (moveFile(nullptr, path, target))
      return target;
    if (!exists(target))
      break;
  }
  return path;
}

// What became of the files moved aside that a recovery found without a record naming them.
struct StraysSettled
{
  // The pictures that went back to their names.
  QStringList back;
  // Files kept under names of their own: the picture each stood for (empty where its name carries none) and
  // where it is now.
  QList<QPair<QString, QString>> kept;
};

// Without a record naming them, the temporary files of earlier saves are new files never put in place, which
// only that save wrote and which go, and files moved aside, which may be the only copy of a picture as it was
// last saved. Such a file goes back to the name of the picture it stood for wherever nothing has that name, so
// that its layer shows it again; otherwise it is kept under a name of its own.
StraysSettled settleStrayTemporaries(const QString &folder, RecoverySteps &steps)
{
  StraysSettled settled;
  QStringList strays = QDir(folder).entryList({newPrefix + QLatin1Char('*') + tempSuffix,
                                               oldPrefix + QLatin1Char('*') + tempSuffix},
                                              QDir::Files | QDir::Hidden | QDir::System);
  // In the order their save set them aside.
  std::sort(strays.begin(), strays.end(), [](const QString &a, const QString &b) {
    const int x = temporaryNumber(a), y = temporaryNumber(b);
    return x != y ? x < y : a < b;
  });
  // Asked of the file system once, and only where a file is kept.
  int nameLimit = 0;
  for (const QString &name : std::as_const(strays)) {
    const QString path = folder + QLatin1Char('/') + name;
    if (isNewName(name)) {
      if (!steps.next())
        return settled;
      QFile::remove(path);
      continue;
    }
    // A link is nothing a save moved aside.
    if (!isAsideName(name) || !isPlainFile(path))
      continue;
    if (!steps.next())
      return settled;
    const QString picture = carriedName(name);
    if (!picture.isEmpty() && !exists(folder + QLatin1Char('/') + picture) &&
        moveFile(nullptr, path, folder + QLatin1Char('/') + picture)) {
      settled.back << picture;
      continue;
    }
    if (nameLimit == 0)
      nameLimit = WholeFile::nameLimit(folder);
    settled.kept.append({picture, keepUnderOwnName(folder, path, picture, nameLimit)});
  }
  return settled;
}

// What the user is told of files moved aside that were found without their record, while the document is opened
// or before it is saved.
QString keptStraysText(const QString &folder, const StraysSettled &settled, bool opening)
{
  const QString shown = QDir::toNativeSeparators(folder);
  QStringList parts, besidePictures, ofNoPicture;
  for (const auto &[picture, keptAs] : settled.kept) {
    if (picture.isEmpty())
      ofNoPicture << QFileInfo(keptAs).fileName();
    else
      besidePictures << QObject::tr("%1 as %2").arg(picture, QFileInfo(keptAs).fileName());
  }
  if (!settled.back.isEmpty() && opening)
    parts << QObject::tr("%n picture(s) that an interrupted save had set aside were found in %1 without the record of "
                         "that save, and went back to their names, where their layers show them again: %2.",
                         nullptr, int(settled.back.size()))
                 .arg(shown, shortNameList(settled.back));
  else if (!settled.back.isEmpty())
    parts << QObject::tr("%n picture(s) that an interrupted save had set aside were found in %1 without the record of "
                         "that save, and went back to their names; their layers show them once the storyboard is "
                         "opened again: %2.",
                         nullptr, int(settled.back.size()))
                 .arg(shown, shortNameList(settled.back));
  if (!besidePictures.isEmpty())
    parts << QObject::tr("%n picture(s) that an interrupted save had set aside were found in %1 without the record of "
                         "that save; they may hold pictures as they were saved before it, and were kept beside the "
                         "files that have their names now: %2.",
                         nullptr, int(besidePictures.size()))
                 .arg(shown, shortNameList(besidePictures));
  if (!ofNoPicture.isEmpty())
    parts << QObject::tr("%n file(s) that an interrupted save had set aside were found in %1 without the record of "
                         "that save; they may hold pictures as they were saved before it, and were kept: %2.",
                         nullptr, int(ofNoPicture.size()))
                 .arg(shown, shortNameList(ofNoPicture));
  return parts.join(QLatin1Char('\n'));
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
QList<DocumentVersion> documentVersions(const QString &side, const JournalEntries &entries,
                                        const QString &documentPath)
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

// Whether every file a final step put in its place is there: its temporary name gone, and at its place the very
// file it moved. A journal of the second form, which records no identities, goes by the names alone.
bool everyPlaceDone(const QString &side, const JournalEntries &entries)
{
  for (const JournalMove &place : entries.places) {
    const QString to = side + QLatin1Char('/') + place.to;
    if (exists(side + QLatin1Char('/') + place.from) ||
        (entries.form >= 3 ? identityOf(to) != place.identity : !exists(to)))
      return false;
  }
  return true;
}

// Whether the save a journal records is shown to be finished: a document of the folder, under any name, is the
// version it wrote (standsAs is then its path), and that version has left its temporary name, which it does only
// once every file went to its place. Where the save changed no byte of the document, only every file in its place
// shows it finished. A journal of pictures only is finished once every new picture went to its place.
bool saveWasFinished(const QString &side, const JournalEntries &entries, const QList<DocumentVersion> &versions,
                     QString *standsAs)
{
  if (entries.document.isEmpty())
    return entries.moving ? everyPlaceDone(side, entries) : entries.asides.isEmpty() && entries.places.isEmpty();
  const QString documentFolder = QFileInfo(side).absolutePath();
  if (exists(documentFolder + QLatin1Char('/') + entries.written))
    return false;
  if (entries.form >= 3 && !entries.moving)
    return false;
  if (entries.form == 2 && !entries.moving && !(entries.asides.isEmpty() && entries.places.isEmpty()))
    return false;
  if (entries.previousHash == entries.documentHash && !everyPlaceDone(side, entries))
    return false;
  for (const DocumentVersion &version : versions) {
    if (version.hash == entries.documentHash) {
      *standsAs = version.path;
      return true;
    }
  }
  return false;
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

// Writes the journal of a side folder's final step, beside the folder; false with what the user is told.
bool writeJournalFile(const QString &folder, const QString &documentPath, const JournalEntries &entries,
                      QString *error)
{
  const QString journal = SideFolderJournal::journalPathFor(folder);
  const QString shown = QDir::toNativeSeparators(journal);
  // A journal that stands records a save that is neither finished nor undone: replaced, it would lose the files
  // it names. Only one this save could act on (a finished save's, whose files set aside could not all be removed)
  // is replaced, and a link, which no save makes.
  if (exists(journal) && !QFileInfo(journal).isSymLink()) {
    JournalEntries entries;
    LeftJournal left;
    if (!readJournal(journal, documentPath, &entries, &left)) {
      *error = left.savingText(documentPath);
      return false;
    }
  }
  // Written whole under a name of its own and renamed over the journal's name: a crash leaves no journal or a
  // whole one, and a link in the journal's place is replaced, never written through.
  const QString temp = journalTempPath(journal);
  QFile file;
  QString reason;
  if (!SideFolderJournal::createFile(file, temp, QIODevice::WriteOnly | QIODevice::Text, &reason)) {
    *error = cannotWriteFileText(shown, reason);
    return false;
  }
  // With the document's owner and mode, as its pictures keep theirs: a user who may save the storyboard may also
  // finish or undo its save when it is interrupted.
  if (!documentPath.isEmpty())
    SideFolder::keepOwnerAndMode(documentPath, temp);
  QString text = journalHeader + QLatin1Char('\n');
  if (!entries.document.isEmpty()) {
    text += QStringLiteral("document\t%1\n").arg(entries.document);
    text += QStringLiteral("before\t%1\n").arg(QString::fromLatin1(entries.previousHash));
    text += QStringLiteral("written\t%1\t%2\n").arg(entries.written, QString::fromLatin1(entries.documentHash));
  }
  for (const JournalMove &move : entries.asides)
    text += QStringLiteral("aside\t%1\t%2\t%3\n").arg(move.from, move.to, move.identity);
  for (const JournalMove &move : entries.places)
    text += QStringLiteral("place\t%1\t%2\t%3\n").arg(move.from, move.to, move.identity);
  text += endLine + QLatin1Char('\n');
  const QByteArray bytes = text.toUtf8();
  errno = 0;
  const bool written = file.write(bytes) == bytes.size() && syncToDisk(file);
  if (!written)
    *error = cannotWriteFileText(shown, writeErrorText(file, errno));
  file.close();
  bool replaced = false;
  if (written) {
    QString why;
    replaced = replaceFile(temp, journal, &why);
    if (!replaced)
      *error = cannotWriteFileText(shown, why);
  }
  if (!replaced) {
    QFile::remove(temp);
    return false;
  }
  return true;
}
}

SideFolderJournal::SideFolderJournal(const QString &folder) : m_folder(cleanAbsolute(folder)) {}

SideFolderJournal::~SideFolderJournal()
{
  if (hasPendingSteps())
    rollback();
  waitForSyncs();
}

void SideFolderJournal::setStepHook(const std::function<bool(int)> &hook)
{
  saveSteps().set(hook);
}

bool SideFolderJournal::wasStoppedByHook()
{
  return saveSteps().stopped;
}

void SideFolderJournal::setRecoveryHook(const std::function<bool(int)> &hook)
{
  recoverySteps().set(hook);
}

bool SideFolderJournal::wasRecoveryStoppedByHook()
{
  return recoverySteps().stopped;
}

void SideFolderJournal::setAsideRemovalHook(const std::function<bool(const QString &)> &hook)
{
  setHook(asideRemovalHook(), hook);
}

void SideFolderJournal::setSyncObserver(const std::function<void(const QString &)> &observer)
{
  setHook(syncObserver(), observer);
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
  if (!saveSteps().ask())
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
    const QString name = QStringLiteral("%1%2%3").arg(prefix).arg(counter).arg(tempSuffix);
    if (!m_reservedNames.contains(name) && !exists(m_folder + QLatin1Char('/') + name)) {
      m_reservedNames.insert(name);
      return m_folder + QLatin1Char('/') + name;
    }
  }
}

QString SideFolderJournal::freshAsideName(const QString &path)
{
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
  return cleanAbsolute(folder) + journalSuffix;
}

QString SideFolderJournal::lockPathFor(const QString &folder)
{
  return FileLock::pathBeside(cleanAbsolute(folder), QStringLiteral(".savelock"));
}

bool SideFolderJournal::syncWrittenFile(QFile &file, QString *reason)
{
  errno = 0;
  if (syncToDisk(file))
    return true;
  *reason = writeErrorText(file, errno);
  return false;
}

QString SideFolderJournal::documentTempPath(const QString &documentPath)
{
  const QFileInfo info(documentPath);
  return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".saving") + tempSuffix;
}

QString SideFolderJournal::backupTempTemplate(const QString &documentPath)
{
  const QFileInfo info(documentPath);
  return info.absolutePath() + QStringLiteral("/.") + info.fileName() + backupMarker + backupPlaceholder;
}

QStringList SideFolderJournal::namesBeside(const QString &folder, const QString &documentPath)
{
  const QString journal = journalPathFor(folder);
  return {QFileInfo(documentTempPath(documentPath)).fileName(), QFileInfo(journal).fileName(),
          QFileInfo(journalTempPath(journal)).fileName(), QFileInfo(lockPathFor(folder)).fileName()};
}

bool SideFolderJournal::createFile(QFile &file, const QString &path, QIODevice::OpenMode mode, QString *reason)
{
#ifndef Q_OS_WIN
  // Whatever stands at one of our temporary names is a leftover or was put there: it goes, and the file is made
  // anew (O_EXCL), so that no link, pipe or device there is ever written to.
  const QByteArray name = QFile::encodeName(path);
  struct stat status {};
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
  addPut(temp, path);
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
  // The source is read only when it is a plain file (a pipe would block the save), and the copy is a new file
  // of its own, never written through a link.
  QFile file;
  QString reason;
  if (!TSystem::openRegularFile(file, TFilePath(source), &reason))
    return fail(cannotWriteFileText(to, reason));
  QFile copy;
  if (!createFile(copy, temp, QIODevice::WriteOnly, &reason))
    return fail(cannotWriteFileText(to, reason));
  // The copy keeps the permissions of its source, as a copy by the system would.
  copy.setPermissions(file.permissions());
  bool ok = true;
  while (ok && !file.atEnd()) {
    errno = 0;
    const QByteArray block = file.read(1 << 20);
    ok = !block.isEmpty() && copy.write(block) == block.size();
  }
  // The copy is brought to the disk once it is put (addPut).
  if (ok) {
    errno = 0;
    ok = copy.flush();
  }
  if (!ok) {
    reason = file.error() != QFileDevice::NoError ? file.errorString() : writeErrorText(copy, errno);
    copy.close();
    QFile::remove(temp);
    return fail(cannotWriteFileText(to, reason));
  }
  copy.close();
  addPut(temp, to);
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
    if (exists(path) && !placed.contains(path))
      changed.append({path, QString()});
  }
  for (const Move &move : m_renames) {
    if (exists(move.from) && !placed.contains(move.from))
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
  m_reservedFiles.clear();
  m_documentPath.clear();
  m_documentTemp.clear();
  m_reservedNames.clear();
  m_asideCount = 0;
}

bool SideFolderJournal::commit()
{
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
    // Once nothing names them any more, the new files and the new document go, as when a save fails before this.
    if (kept.isEmpty())
      rollback();
    else
      forget();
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
  for (const Move &move : std::as_const(asides)) {
    const QString identity = identityOf(move.from);
    if (identity.isEmpty())
      return undo(cannotWriteFileText(move.from, QObject::tr("It changed while the storyboard was saved")));
    entries.asides.append({QFileInfo(move.from).fileName(), QFileInfo(move.to).fileName(), identity});
  }
  for (const Move &move : std::as_const(places)) {
    // A file moved aside to be renamed keeps its identity: it is read at its name.
    const QString source = originalOf.value(move.from, move.from);
    const QString identity = identityOf(source);
    if (identity.isEmpty())
      return undo(cannotWriteFileText(move.to, QObject::tr("It changed while the storyboard was saved")));
    entries.places.append({QFileInfo(move.from).fileName(), QFileInfo(move.to).fileName(), identity});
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
    QFile file;
    QString reason;
    if (!openJournalToAppend(file, journal, &reason))
      return undo(cannotWriteFileText(journal, reason));
    if (file.write("moving\n") != 7 || !syncToDisk(file))
      return undo(cannotWriteFileText(journal, file.errorString()));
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
  // The new document stands: from here on the save is only finished, never undone.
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

InterruptedSave SideFolderJournal::recover(const QString &folder, const QString &documentPath, LeftJournal *left,
                                           QString *notice, bool opening)
{
  LeftJournal ignored;
  if (!left)
    left = &ignored;
  *left = LeftJournal();
  QString unused;
  if (!notice)
    notice = &unused;
  notice->clear();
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
    *notice = keptStraysText(side, settleStrayTemporaries(side, steps), opening);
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
    return InterruptedSave::None;
  }
  if (finish) {
    QStringList notRemoved;
    QString reason;
    removeSetAside(side, entries, steps, &notRemoved, &reason);
    if (steps.stopped())
      return InterruptedSave::None;
    // What it had set aside goes with the journal, which stays for the next opening or save to remove it.
    if (!notRemoved.isEmpty()) {
      *notice = QObject::tr("The last save of %1 was interrupted after the new version was complete. Its last steps "
                            "have been done but one: %n older picture(s) it had set aside cannot be removed (%2): "
                            "%3.\nIts record %4 stays, and the next opening or save removes them.",
                            nullptr, int(notRemoved.size()))
                    .arg(savedDocument, failureReason(reason), shortNameList(notRemoved),
                         QDir::toNativeSeparators(journal));
      return InterruptedSave::None;
    }
  }
  // The journal goes, on the disk, before the files it names as the save's own: a recovery cut off after it finds
  // them without a record, and one cut off before it, or that cannot remove it, finds every file where this one
  // left it, which it leaves there.
  if (!steps.next())
    return InterruptedSave::None;
  {
    QFile record(journal);
    if (!record.remove()) {
      leaveJournal(left, journal, LeftJournal::Kind::NotRemoved, failureReason(record.errorString()));
      left->document = savedDocument;
      left->finished = finish;
      return InterruptedSave::None;
    }
    syncFolder(documentFolder);
  }
  if (!finish)
    removeNewFiles(side, documentFolder, entries, steps);
  const InterruptedSave what = finish ? InterruptedSave::Finished : InterruptedSave::RolledBack;
  QStringList told{interruptedSaveText(what, savedDocument, documentPath, standsAs, opening)};
  told << keptStraysText(side, settleStrayTemporaries(side, steps), opening);
  told.removeAll(QString());
  *notice = told.join(QLatin1Char('\n'));
  return what;
}

QString SideFolderJournal::LeftJournal::folder() const
{
  return path.chopped(journalSuffix.size());
}

bool SideFolderJournal::LeftJournal::blocksSaving() const
{
  return kind != Kind::None && !QFileInfo(path).isSymLink();
}

QString SideFolderJournal::LeftJournal::openingText() const
{
  const QString shown = QDir::toNativeSeparators(path);
  switch (kind) {
  case Kind::None:
    break;
  case Kind::Unreadable:
    return QObject::tr("The file %1 was left alone: it is the record of an interrupted save, and it cannot be read "
                       "here (%2).\nWhat that save moved stays as it is until a user who may read the file opens "
                       "the storyboard; until then pictures may be missing, and the storyboard cannot be saved.\n"
                       "The storyboard opens as it is.")
        .arg(shown, failureReason(why));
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
                       "The storyboard opens as it is, and cannot be saved until they are back: move or rename what "
                       "has their names, or have a user who may write to the folder %4 open the storyboard, and the "
                       "next opening or save puts them back.")
        .arg(document, why, shown, QDir::toNativeSeparators(folder()));
  case Kind::NotFinished:
    return QObject::tr("The last save of %1 was interrupted after the new version was complete, and its new pictures "
                       "could not all go to their names: %2.\nThe file %3, the record of that save, was kept with "
                       "those pictures. The storyboard opens as it is, and cannot be saved until they are in place: "
                       "move or rename what has their names, or have a user who may write to the folder %4 open the "
                       "storyboard, and the next opening or save puts them in place.")
        .arg(document, why, shown, QDir::toNativeSeparators(folder()));
  case Kind::NotRemoved:
    if (finished)
      return QObject::tr("The last save of %1 was interrupted after the new version was complete. Its last steps "
                         "have been done, but its record %2 cannot be removed here (%3), and stands.\nThe storyboard "
                         "opens as it was saved; it cannot be saved until that record is gone: have a user who may "
                         "write to the folder %4 open or save the storyboard, which removes it.")
          .arg(document, shown, why, QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
    return QObject::tr("The last save of %1 was interrupted before the new version was complete. The pictures it "
                       "had set aside are back, but its record %2 cannot be removed here (%3), and stands.\nThe "
                       "storyboard opens as it was before that save; it cannot be saved until that record is gone: "
                       "have a user who may write to the folder %4 open or save the storyboard, which removes it.")
        .arg(document, shown, why, QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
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
                       "here (%3). Saving would lose the pictures that save set aside.\nNothing was changed; have a "
                       "user who may read that file open the storyboard, which finishes or undoes that save, then "
                       "save again.")
        .arg(name, shown, failureReason(why));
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
                       "%4. Saving would lose those pictures.\nNothing was changed; move or rename what has their "
                       "names, or have a user who may write to the folder %5 save the storyboard, which puts them "
                       "back, then save again.")
        .arg(name, document, shown, why, QDir::toNativeSeparators(folder()));
  case Kind::NotFinished:
    return QObject::tr("Cannot save %1 now: the interrupted save of %2 recorded in %3 was complete, but its new "
                       "pictures could not all go to their names: %4. Saving would lose those pictures.\nNothing was "
                       "changed; move or rename what has their names, or have a user who may write to the folder %5 "
                       "save the storyboard, which puts them in place, then save again.")
        .arg(name, document, shown, why, QDir::toNativeSeparators(folder()));
  case Kind::NotRemoved:
    return QObject::tr("Cannot save %1 now: the record %2 of an interrupted save of %3 cannot be removed here (%4), "
                       "and a save would have to replace it.\nNothing was changed; have a user who may write to the "
                       "folder %5 open or save the storyboard, which removes it, then save again.")
        .arg(name, shown, document, why, QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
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
