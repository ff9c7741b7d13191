/*
 * Recognises the temporary names of a save, and moves, removes, syncs and identifies the files
 * behind them. Moves and removals given a run announce themselves to it before touching the disk
 * and report the outcome afterwards, failed or not. A failed move also leaves its error number in
 * a variable of the thread, from which wasRefused tells missing rights from other failures, so it
 * must be asked on the same thread before another move. Links are handled as themselves, not as
 * what they lead to.
 */
#include "journalfiles.h"

#include "filechecksum.h"
#include "sidefolder.h"
#include "tsystem.h"
#include "wholefile.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>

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
std::mutex hooksMutex;

// Built at the first call, so the hook is ready however early it is asked for.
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

bool isNewName(const QString &name)
{
  static const QRegularExpression pattern(QStringLiteral("^\\.tavorin-new-[0-9]+\\.tmp$"));
  return pattern.match(name).hasMatch();
}
QRegularExpressionMatch matchAsideName(const QString &name)
{
  // The carried name is optional: ".tavorin-old-3.tmp" captures nothing,
  // ".tavorin-old-3-a.png.tmp" captures "a.png".
  static const QRegularExpression pattern(QStringLiteral("^\\.tavorin-old-[0-9]+(?:-(.+))?\\.tmp$"));
  return pattern.match(name);
}
bool isAsideName(const QString &name)
{
  const QRegularExpressionMatch match = matchAsideName(name);
  // A carried part that is no plain file name disqualifies the whole name.
  return match.hasMatch() && (!match.hasCaptured(1) || SideFolder::isPlainFileName(match.captured(1)));
}
QString carriedName(const QString &asideName)
{
  const QRegularExpressionMatch match = matchAsideName(asideName);
  const QString carried = match.hasMatch() ? match.captured(1) : QString();
  return SideFolder::isPlainFileName(carried) ? carried : QString();
}
int temporaryNumber(const QString &name)
{
  static const QRegularExpression pattern(QStringLiteral("^\\.tavorin-(?:new|old)-([0-9]+)"));
  // Not anchored at the end, so ".tavorin-old-3-a.png.tmp" gives 3; a name of another form gives
  // 0.
  return pattern.match(name).captured(1).toInt();
}

QString cleanAbsolute(const QString &path)
{
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString cannotRenameText(const QString &from, const QString &to, const QString &reason)
{
  // One arg call fills all three places in a single pass, so a "%2" inside a file name stays as it
  // is.
  return QObject::tr("Cannot rename file %1 to %2:\n%3.").arg(from, to, failureReason(reason));
}

bool syncToDisk(QFile &file)
{
  // Qt's own buffer must reach the system first, since the sync below covers only what the system
  // already has.
  if (!file.flush())
    return false;
#ifdef Q_OS_WIN
  return _commit(file.handle()) == 0;
#else
  return ::fsync(file.handle()) == 0;
#endif
}

bool syncFileAt(const QString &path, QString *reason)
{
  QFile file;
#ifdef Q_OS_WIN
  // Opened for writing only where the system syncs nothing else.
  file.setFileName(path);
  // ReadWrite keeps the content, where WriteOnly alone would truncate the file.
  if (!file.open(QIODevice::ReadWrite)) {
    *reason = file.errorString();
    return false;
  }
#else
  if (!TSystem::openRegularFile(file, TFilePath(path), O_RDONLY | O_NOFOLLOW, QIODevice::ReadOnly, reason))
    return false;
#endif
  // Cleared so that an error left by an earlier call is not reported as the reason for this one.
  errno = 0;
  if (syncToDisk(file))
    return true;
  *reason = writeErrorText(file, errno);
  return false;
}

void syncFolder(const QString &folder)
{
#ifndef Q_OS_WIN
  // Done as far as possible: a folder that cannot be opened or synced is not reported to the
  // caller.
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
#else
  Q_UNUSED(folder);
#endif
}

bool replaceFile(const QString &from, const QString &to, QString *reason)
{
#ifdef Q_OS_WIN
  // Without the flag that allows copying, a move to another volume fails instead of becoming a
  // copy.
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

namespace
{
// The system's number for why the last move or removal of this thread failed.
thread_local int lastFailure = 0;
}

bool moveFile(MovingFiles::Run *moves, const QString &from, const QString &to, QString *reason, bool replace)
{
  if (moves)
    moves->moving(from, to);
  bool done;
  errno = 0;
  if (replace) {
    done = replaceFile(from, to, reason);
  } else {
    // Never by a copy, which would leave the file at both names, or a file of its own at the new one.
    done = TSystem::renameFile(TFilePath(to), TFilePath(from), false, reason);
  }
  // Read before moved() runs, as code called in between could change errno.
  lastFailure = done ? 0 : errno;
  if (moves)
    moves->moved(done);
  return done;
}

bool wasRefused()
{
  // A successful move stores 0, so the answer is then false.
  return lastFailure == EACCES || lastFailure == EPERM;
}

bool removeWithReason(const QString &path, QString *reason)
{
  // Removes a link itself, not its target.
  const bool done = ::remove(QFile::encodeName(path).constData()) == 0;
  lastFailure = done ? 0 : errno;
  if (!done && reason)
    *reason = QString::fromLocal8Bit(std::strerror(lastFailure));
  return done;
}

bool removeFile(MovingFiles::Run *moves, const QString &path)
{
  if (moves)
    moves->removing(path);
  const std::function<bool(const QString &)> refuse = hookOf(asideRemovalHook());
  // Despite its name, the hook answers true to let the removal go ahead; false leaves the file in
  // place and counts as a failed removal.
  const bool done = (!refuse || refuse(path)) && QFile::remove(path);
  if (moves)
    moves->removed(done);
  return done;
}

bool exists(const QString &path)
{
  return TSystem::isNameTaken(TFilePath(path));
}

bool isPlainFile(const QString &path)
{
  const QFileInfo info(path);
  // isFile() follows links, so a link to a file passes it and has to be excluded separately.
  return info.isFile() && !info.isSymLink();
}

bool isFileOrLink(const QString &path)
{
  const QFileInfo info(path);
  // The link test also accepts a link whose target is gone, for which isFile() is false.
  return info.isSymLink() || info.isFile();
}

QString identityOf(const QString &path)
{
  return TSystem::fileIdentity(TFilePath(path));
}

QByteArray checksumOf(const QString &path)
{
  const QFileInfo info(path);
  if (!info.isSymLink())
    return FileChecksum::ofFile(path);
#ifndef Q_OS_WIN
  // What the link holds, as it would be copied with the folder: its target as written, never resolved.
  QByteArray target(4096, Qt::Uninitialized);
  const ssize_t size = ::readlink(QFile::encodeName(path).constData(), target.data(), size_t(target.size()));
  // readlink cuts a long target short without an error, so a full buffer may hold only part of it:
  // 4095 bytes are accepted, 4096 are not.
  if (size < 0 || size >= target.size())
    return QByteArray();
  target.truncate(int(size));
#else
  const QByteArray target = info.symLinkTarget().toUtf8();
#endif
  // The prefix keeps a link to "a.png" from having the checksum of a plain file containing just
  // "a.png".
  return FileChecksum::of(QByteArrayLiteral("link\n") + target);
}

QString whoMayMove(const QString &path, const QString &what)
{
  const QString folder = QFileInfo(path).absolutePath();
  // In a folder shared with the sticky bit only the file's owner, the folder's and an administrator may.
  const QString me = TSystem::userName();
  const QString owner = TSystem::ownerName(TFilePath(path));
  // The owner is named only when known and when this user owns neither the file nor the folder;
  // otherwise the sticky bit does not stand in the way, and the right to write to the folder is
  // what counts.
  if (TSystem::isStickyFolder(TFilePath(folder)) && !owner.isEmpty() && owner != me &&
      TSystem::ownerName(TFilePath(folder)) != me)
    return QObject::tr("the user \"%1\", who owns %2, or an administrator").arg(owner, what);
  return QObject::tr("a user who may write to the folder %1").arg(QDir::toNativeSeparators(folder));
}
}
