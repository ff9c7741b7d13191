#include "filelock.h"

#include "wholefile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSysInfo>

#include <algorithm>
#include <functional>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{
#ifdef Q_OS_WIN
using LockHandle = HANDLE;
#else
using LockHandle = int;
#endif

// A lock's file holds three short lines; nothing past this is read.
constexpr qint64 maxLockFileSize = 1024;
constexpr int maxHolderText = 255;
// Tries at a name that others keep removing or replacing under this process.
constexpr int lockAttempts = 8;
// Hexadecimal digits of the checksum that keeps shortened lock names apart.
constexpr int checksumDigits = 12;

struct HeldLock
{
  LockHandle handle;
  // The spelling the lock was taken under, whose file goes when it is let go.
  QString path;
  int count;
};

void releaseLockFile(const QString &path, LockHandle handle);

// The locks this process holds, by the identity of their files. The files of those still held when the process
// ends normally go with it.
struct LockRegistry
{
  QMutex mutex;
  QHash<QString, HeldLock> held;
  ~LockRegistry()
  {
    for (auto it = held.cbegin(); it != held.cend(); ++it)
      releaseLockFile(it->path, it->handle);
  }
};

LockRegistry &lockRegistry()
{
  static LockRegistry registry;
  return registry;
}

QString cleanAbsolute(const QString &path)
{
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString oneLine(QString text)
{
  text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
  return text;
}

QByteArray holderBytes(const QString &note)
{
  return (QString::number(QCoreApplication::applicationPid()) + QLatin1Char('\n') +
          oneLine(QSysInfo::machineHostName()) + QLatin1Char('\n') + oneLine(note) + QLatin1Char('\n'))
      .toUtf8();
}

// Whether bytes are what a lock's file holds, or the start of it, which is all there is while its maker writes
// (an empty file included): a process id, then a host and a note, each line ended.
bool isLockText(const QByteArray &bytes)
{
  if (bytes.size() > maxLockFileSize || bytes.contains('\0') || bytes.count('\n') > 3)
    return false;
  if (bytes.count('\n') == 3 && !bytes.endsWith('\n'))
    return false;
  const qsizetype lineEnd = bytes.indexOf('\n');
  const QByteArray pid = lineEnd < 0 ? bytes : bytes.first(lineEnd);
  if (lineEnd == 0)
    return false;
  return std::all_of(pid.cbegin(), pid.cend(), [](char c) { return c >= '0' && c <= '9'; });
}

// A text of a lock's file as it may be shown: one short line without control characters.
QString shownText(const QByteArray &bytes)
{
  QString text = QString::fromUtf8(bytes).left(maxHolderText);
  text.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
  return text;
}

QString notALockText()
{
  return QObject::tr("A file that is not a lock has that name");
}

QString folderAtNameText()
{
  return QObject::tr("A folder has that name");
}

// What a lock attempt found.
struct Attempt
{
  FileLock::State state = FileLock::State::Unavailable;
  HeldLock held{};
  QString key;
  QString reason;
  bool nameTaken = false;
  bool holderUnknown = false;
};

Attempt unavailable(const QString &reason, bool nameTaken = false)
{
  Attempt attempt;
  attempt.reason = reason;
  attempt.nameTaken = nameTaken;
  return attempt;
}

// A file stands at the name that this process cannot open, for whatever reason: whoever holds it (another user's
// program, another Tavorin here) may be at work now.
Attempt holderUnknown(const QString &reason)
{
  Attempt attempt = unavailable(reason);
  attempt.holderUnknown = true;
  return attempt;
}

// Asked before a lock file that stands is opened (tests); guarded by the registry's mutex.
std::function<int(const QString &path)> &openFailureHook()
{
  static std::function<int(const QString &path)> hook;
  return hook;
}

Attempt heldElsewhere()
{
  Attempt attempt;
  attempt.state = FileLock::State::HeldElsewhere;
  return attempt;
}

#ifdef Q_OS_WIN
QString systemReason(DWORD error)
{
  return qt_error_string(int(error));
}

LPCWSTR nativeName(const QString &path)
{
  return reinterpret_cast<LPCWSTR>(path.utf16());
}

// The system here keeps no identity of a file that a path could be checked against cheaply: the cleaned path,
// without regard to case, stands for it.
QString identityAt(const QString &path)
{
  return cleanAbsolute(path).toLower();
}

void releaseLockFile(const QString &path, LockHandle handle)
{
  // The name goes when the last handle closes; others keep theirs open only as long as they try to lock.
  DeleteFileW(nativeName(QDir::toNativeSeparators(path)));
  CloseHandle(handle);
}

Attempt lockFile(const QString &path, const QString &note)
{
  const QString native = QDir::toNativeSeparators(path);
  const QFileInfo info(path);
  if (info.isDir() && !info.isSymLink())
    return unavailable(folderAtNameText(), true);
  // A link in the file's place is replaced, never written through.
  if (info.isSymLink())
    QFile::remove(path);
  const HANDLE handle = CreateFileW(nativeName(native), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A file its holder is removing cannot be opened until the holder has closed it.
    if (error == ERROR_ACCESS_DENIED && QFileInfo::exists(path))
      return heldElsewhere();
    if (QFileInfo::exists(path))
      return holderUnknown(systemReason(error));
    return unavailable(systemReason(error));
  }
  // One byte far past the text is locked, so that others can still read who holds it.
  OVERLAPPED place{};
  place.OffsetHigh = 1;
  if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place)) {
    const DWORD error = GetLastError();
    CloseHandle(handle);
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
      return heldElsewhere();
    return unavailable(systemReason(error));
  }
  char bytes[maxLockFileSize + 1];
  DWORD count = 0;
  if (!ReadFile(handle, bytes, DWORD(sizeof bytes), &count, nullptr) || !isLockText(QByteArray(bytes, int(count)))) {
    CloseHandle(handle);
    return unavailable(notALockText(), true);
  }
  const QByteArray text = holderBytes(note);
  DWORD written = 0;
  SetFilePointer(handle, 0, nullptr, FILE_BEGIN);
  SetEndOfFile(handle);
  WriteFile(handle, text.constData(), DWORD(text.size()), &written, nullptr);
  Attempt attempt;
  attempt.state = FileLock::State::Held;
  attempt.held = {handle, path, 1};
  attempt.key = identityAt(path);
  return attempt;
}

QByteArray readHolderBytes(const QString &path)
{
  QFile file(path);
  const QFileInfo info(path);
  if (info.isSymLink() || !info.isFile() || !file.open(QIODevice::ReadOnly))
    return QByteArray();
  return file.read(maxLockFileSize);
}
#else
QString systemReason(int error)
{
  return QString::fromLocal8Bit(std::strerror(error));
}

QString identityOf(const struct stat &status)
{
  return QString::number(quint64(status.st_dev)) + QLatin1Char(':') + QString::number(quint64(status.st_ino));
}

// The file at path, known by its device and number so that every spelling of its path and every name of it is one
// key; empty where nothing is there.
QString identityAt(const QString &path)
{
  struct stat status {};
  if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
    return QString();
  return identityOf(status);
}

// Whether the open file is the one at the name now: a holder removes its file as it lets go, and a lock taken on a
// removed file locks nothing.
bool isFileAt(int fd, const QByteArray &name)
{
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::lstat(name.constData(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

void releaseLockFile(const QString &path, LockHandle fd)
{
  // Removed while still locked, so that nobody locks it between its removal and the close; only this lock's own
  // file, never one put in its place since.
  const QByteArray name = QFile::encodeName(path);
  if (isFileAt(fd, name))
    ::unlink(name.constData());
  ::close(fd);
}

QByteArray readAtMost(int fd, qint64 size)
{
  QByteArray bytes(size, Qt::Uninitialized);
  qint64 count = 0;
  while (count < size) {
    const ssize_t read = ::pread(fd, bytes.data() + count, size_t(size - count), off_t(count));
    if (read < 0 && errno == EINTR)
      continue;
    if (read <= 0)
      break;
    count += read;
  }
  bytes.truncate(count);
  return bytes;
}

// Opens the plain file at the name, as it was looked at (status), for locking: for writing too where this process
// may, else for reading, which locks all the same (another user's lock file, a lock left on a read-only disk).
// Where it fails, error is the system's reason, or 0 where something else was put at the name since.
int openExisting(const QString &path, const QByteArray &name, const struct stat &status, int *error)
{
  if (const std::function<int(const QString &)> &hook = openFailureHook()) {
    *error = hook(path);
    if (*error != 0)
      return -1;
  }
  int fd = ::open(name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
    fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  *error = errno;
  if (fd < 0)
    return -1;
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != status.st_dev ||
      opened.st_ino != status.st_ino) {
    ::close(fd);
    *error = 0;
    return -1;
  }
  return fd;
}

Attempt lockFile(const QString &path, const QString &note)
{
  const QByteArray name = QFile::encodeName(path);
  for (int attempt = 0; attempt < lockAttempts; ++attempt) {
    struct stat status {};
    int fd = -1;
    bool made = false;
    if (::lstat(name.constData(), &status) != 0) {
      if (errno != ENOENT)
        return unavailable(systemReason(errno));
      fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd < 0) {
        if (errno == EEXIST)
          continue;
        return unavailable(systemReason(errno));
      }
      made = true;
    } else if (S_ISLNK(status.st_mode)) {
      // A link locks nothing (no holder's file is one), and is never followed: it is replaced.
      if (::unlink(name.constData()) != 0 && errno != ENOENT)
        return unavailable(systemReason(errno));
      continue;
    } else if (S_ISDIR(status.st_mode)) {
      return unavailable(folderAtNameText(), true);
    } else if (!S_ISREG(status.st_mode)) {
      return unavailable(QObject::tr("Something that is not a plain file has that name"), true);
    } else {
      int error = 0;
      fd = openExisting(path, name, status, &error);
      if (fd < 0) {
        // Removed, or replaced by a link or another file, since it was looked at.
        if (error == 0 || error == ENOENT || error == ELOOP)
          continue;
        // A lock file that stands may be held now, whatever keeps it from being opened here (another user's, too
        // many open files, no memory, a failing disk): going on would run beside its holder.
        return holderUnknown(systemReason(error));
      }
    }
    // Locked before anything at the name is read, replaced or written: another process's lock stays as it is,
    // whatever other names its file has.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      if (error == EWOULDBLOCK)
        return heldElsewhere();
      return unavailable(systemReason(error));
    }
    if (!isFileAt(fd, name)) {
      ::close(fd);
      continue;
    }
    struct stat opened {};
    if (!made) {
      if (!isLockText(readAtMost(fd, maxLockFileSize + 1))) {
        ::close(fd);
        return unavailable(notALockText(), true);
      }
      // A lock file with another name too (a copy of the folder made with links) is one that nobody holds now:
      // it is replaced rather than written, so that the other name keeps what it held.
      if (::fstat(fd, &opened) == 0 && opened.st_nlink != 1) {
        const bool removed = ::unlink(name.constData()) == 0 || errno == ENOENT;
        ::close(fd);
        if (!removed)
          return unavailable(systemReason(errno));
        continue;
      }
    }
    const QByteArray bytes = holderBytes(note);
    // Only read by others: a file that cannot be written (another user's) locks all the same.
    if (::pwrite(fd, bytes.constData(), size_t(bytes.size()), 0) == ssize_t(bytes.size())) {
      const int truncated = ::ftruncate(fd, off_t(bytes.size()));
      Q_UNUSED(truncated);
    }
    Attempt held;
    held.state = FileLock::State::Held;
    held.held = {fd, path, 1};
    held.key = ::fstat(fd, &opened) == 0 ? identityOf(opened) : path;
    return held;
  }
  return unavailable(QObject::tr("Other files keep taking its name"));
}

QByteArray readHolderBytes(const QString &path)
{
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return QByteArray();
  QByteArray bytes;
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
    bytes = readAtMost(fd, maxLockFileSize);
  ::close(fd);
  return bytes;
}
#endif
} // namespace

FileLock::FileLock(const QString &path) : m_path(path.isEmpty() ? QString() : cleanAbsolute(path)) {}

FileLock::~FileLock()
{
  unlock();
}

FileLock::FileLock(FileLock &&other) noexcept
    : m_path(std::move(other.m_path)), m_key(std::move(other.m_key)), m_error(std::move(other.m_error)),
      m_held(other.m_held), m_nameTaken(other.m_nameTaken), m_holderUnknown(other.m_holderUnknown)
{
  other.m_held = false;
}

FileLock &FileLock::operator=(FileLock &&other) noexcept
{
  if (this != &other) {
    unlock();
    m_path = std::move(other.m_path);
    m_key = std::move(other.m_key);
    m_error = std::move(other.m_error);
    m_held = other.m_held;
    m_nameTaken = other.m_nameTaken;
    m_holderUnknown = other.m_holderUnknown;
    other.m_held = false;
  }
  return *this;
}

FileLock::State FileLock::lock(const QString &note)
{
  if (m_held)
    return State::Held;
  m_error.clear();
  m_nameTaken = false;
  m_holderUnknown = false;
  if (m_path.isEmpty())
    return State::Unavailable;
  LockRegistry &registry = lockRegistry();
  QMutexLocker locker(&registry.mutex);
  // A file this process holds already, under whatever spelling or name, is held once more.
  const auto found = registry.held.find(identityAt(m_path));
  if (found != registry.held.end()) {
    ++found->count;
    m_key = found.key();
    m_held = true;
    return State::Held;
  }
  const Attempt attempt = lockFile(m_path, note);
  m_error = attempt.reason;
  m_nameTaken = attempt.nameTaken;
  m_holderUnknown = attempt.holderUnknown;
  if (attempt.state == State::Held) {
    registry.held.insert(attempt.key, attempt.held);
    m_key = attempt.key;
    m_held = true;
  }
  return attempt.state;
}

void FileLock::unlock()
{
  if (!m_held)
    return;
  m_held = false;
  LockRegistry &registry = lockRegistry();
  QMutexLocker locker(&registry.mutex);
  const auto found = registry.held.find(m_key);
  if (found == registry.held.end() || --found->count > 0)
    return;
  releaseLockFile(found->path, found->handle);
  registry.held.erase(found);
}

FileLock::Holder FileLock::holderOf(const QString &path)
{
  Holder holder;
  const QList<QByteArray> lines = readHolderBytes(path).split('\n');
  if (lines.size() < 3)
    return holder;
  bool ok = false;
  const qint64 pid = lines[0].toLongLong(&ok);
  if (!ok || pid <= 0)
    return holder;
  holder.pid = pid;
  holder.host = shownText(lines[1]);
  holder.note = shownText(lines[2]);
  return holder;
}

void FileLock::setOpenFailureHook(std::function<int(const QString &path)> hook)
{
  LockRegistry &registry = lockRegistry();
  const QMutexLocker locker(&registry.mutex);
  openFailureHook() = std::move(hook);
}

bool FileLock::isHeldHere(const QString &path)
{
  LockRegistry &registry = lockRegistry();
  const QMutexLocker locker(&registry.mutex);
  return registry.held.contains(identityAt(path));
}

QString FileLock::pathBeside(const QString &file, const QString &suffix)
{
  const QFileInfo info(cleanAbsolute(file));
  const QDir folder = info.absoluteDir();
  const QString name = info.fileName();
  const int limit = WholeFile::nameLimit(folder.path());
  const QString whole = QLatin1Char('.') + name + suffix;
  if (QFile::encodeName(whole).size() <= limit)
    return folder.filePath(whole);
  const QByteArray checksum = QCryptographicHash::hash(QFile::encodeName(name), QCryptographicHash::Sha1).toHex();
  const QString tail = QLatin1Char('~') + QString::fromLatin1(checksum.left(checksumDigits)) + suffix;
  return folder.filePath(QLatin1Char('.') +
                         WholeFile::cutName(name, limit - 1 - int(QFile::encodeName(tail).size())) + tail);
}
