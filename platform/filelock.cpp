#include "filelock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSysInfo>
#include <QThread>

#include <algorithm>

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

struct HeldLock
{
  LockHandle handle;
  int count;
};

void releaseLockFile(const QString &path, LockHandle handle);

// The locks this process holds, by path. The files of those still held when the process ends normally go with it.
struct LockRegistry
{
  QMutex mutex;
  QHash<QString, HeldLock> held;
  ~LockRegistry()
  {
    for (auto it = held.cbegin(); it != held.cend(); ++it)
      releaseLockFile(it.key(), it->handle);
  }
};

LockRegistry &lockRegistry()
{
  static LockRegistry registry;
  return registry;
}

std::function<void(const QString &)> &lockWaitObserver()
{
  static std::function<void(const QString &)> observer;
  return observer;
}

QString lockKey(const QString &path)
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

// A text of a lock's file as it may be shown: one short line without control characters.
QString shownText(const QByteArray &bytes)
{
  QString text = QString::fromUtf8(bytes).left(maxHolderText);
  text.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
  return text;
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

void releaseLockFile(const QString &path, LockHandle handle)
{
  // The name goes when the last handle closes; others keep theirs open only as long as they try to lock.
  DeleteFileW(nativeName(QDir::toNativeSeparators(path)));
  CloseHandle(handle);
}

FileLock::State lockFile(const QString &path, const QString &note, HeldLock *held, QString *reason)
{
  const QString native = QDir::toNativeSeparators(path);
  const QFileInfo info(path);
  if (info.isDir() && !info.isSymLink()) {
    *reason = QObject::tr("A folder has that name");
    return FileLock::State::Unavailable;
  }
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
      return FileLock::State::HeldElsewhere;
    *reason = systemReason(error);
    return FileLock::State::Unavailable;
  }
  // One byte far past the text is locked, so that others can still read who holds it.
  OVERLAPPED place{};
  place.OffsetHigh = 1;
  if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place)) {
    const DWORD error = GetLastError();
    CloseHandle(handle);
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
      return FileLock::State::HeldElsewhere;
    *reason = systemReason(error);
    return FileLock::State::Unavailable;
  }
  const QByteArray bytes = holderBytes(note);
  DWORD written = 0;
  SetFilePointer(handle, 0, nullptr, FILE_BEGIN);
  SetEndOfFile(handle);
  WriteFile(handle, bytes.constData(), DWORD(bytes.size()), &written, nullptr);
  *held = {handle, 1};
  return FileLock::State::Held;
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

// Opens the lock's plain file, making it where nothing stands. Whatever else stands at the name (a link, a pipe,
// a socket, a device, a second name of another file) is removed first, so that nothing is written through it or
// waited on; a folder there is refused.
int openLockFile(const QByteArray &name, QString *reason)
{
  for (int attempt = 0; attempt < lockAttempts; ++attempt) {
    struct stat status {};
    if (::lstat(name.constData(), &status) == 0) {
      if (S_ISDIR(status.st_mode)) {
        *reason = QObject::tr("A folder has that name");
        return -1;
      }
      if (!S_ISREG(status.st_mode) || status.st_nlink != 1) {
        if (::unlink(name.constData()) != 0 && errno != ENOENT) {
          *reason = systemReason(errno);
          return -1;
        }
        continue;
      }
    }
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    const int openError = errno;
    // Another user's lock file can be locked without being written.
    if (fd < 0 && openError == EACCES)
      fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      // Something was put at the name since it was looked at.
      if (errno == ELOOP || errno == ENXIO)
        continue;
      *reason = systemReason(openError);
      return -1;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_nlink == 1)
      return fd;
    ::close(fd);
  }
  *reason = QObject::tr("Other files keep taking its name");
  return -1;
}

FileLock::State lockFile(const QString &path, const QString &note, HeldLock *held, QString *reason)
{
  const QByteArray name = QFile::encodeName(path);
  for (int attempt = 0; attempt < lockAttempts; ++attempt) {
    const int fd = openLockFile(name, reason);
    if (fd < 0)
      return FileLock::State::Unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      if (error == EWOULDBLOCK)
        return FileLock::State::HeldElsewhere;
      *reason = systemReason(error);
      return FileLock::State::Unavailable;
    }
    if (!isFileAt(fd, name)) {
      ::close(fd);
      continue;
    }
    const QByteArray bytes = holderBytes(note);
    // Only read by others: a file that cannot be written (another user's) locks all the same.
    if (::ftruncate(fd, 0) == 0) {
      const ssize_t written = ::pwrite(fd, bytes.constData(), size_t(bytes.size()), 0);
      Q_UNUSED(written);
    }
    *held = {fd, 1};
    return FileLock::State::Held;
  }
  *reason = QObject::tr("Other files keep taking its name");
  return FileLock::State::Unavailable;
}

QByteArray readHolderBytes(const QString &path)
{
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return QByteArray();
  QByteArray bytes;
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    bytes.resize(maxLockFileSize);
    const ssize_t count = ::read(fd, bytes.data(), size_t(bytes.size()));
    bytes.resize(int(std::max<ssize_t>(count, 0)));
  }
  ::close(fd);
  return bytes;
}
#endif
} // namespace

FileLock::FileLock(const QString &path) : m_path(path.isEmpty() ? QString() : lockKey(path)) {}

FileLock::~FileLock()
{
  unlock();
}

FileLock::FileLock(FileLock &&other) noexcept
    : m_path(std::move(other.m_path)), m_error(std::move(other.m_error)), m_held(other.m_held)
{
  other.m_held = false;
}

FileLock &FileLock::operator=(FileLock &&other) noexcept
{
  if (this != &other) {
    unlock();
    m_path = std::move(other.m_path);
    m_error = std::move(other.m_error);
    m_held = other.m_held;
    other.m_held = false;
  }
  return *this;
}

FileLock::State FileLock::tryLock(const QString &note)
{
  LockRegistry &registry = lockRegistry();
  QMutexLocker locker(&registry.mutex);
  const auto found = registry.held.find(m_path);
  if (found != registry.held.end()) {
    ++found->count;
    m_held = true;
    return State::Held;
  }
  HeldLock held{};
  const State state = lockFile(m_path, note, &held, &m_error);
  if (state == State::Held) {
    registry.held.insert(m_path, held);
    m_held = true;
  }
  return state;
}

FileLock::State FileLock::lock(const QString &note, int waitMs)
{
  if (m_held)
    return State::Held;
  m_error.clear();
  if (m_path.isEmpty())
    return State::Unavailable;
  QElapsedTimer clock;
  clock.start();
  bool waiting = false;
  for (;;) {
    const State state = tryLock(note);
    if (state != State::HeldElsewhere || clock.elapsed() >= waitMs)
      return state;
    if (!waiting && lockWaitObserver())
      lockWaitObserver()(m_path);
    waiting = true;
    QThread::msleep(ulong(std::clamp<qint64>(waitMs - clock.elapsed(), 1, 25)));
  }
}

void FileLock::unlock()
{
  if (!m_held)
    return;
  m_held = false;
  LockRegistry &registry = lockRegistry();
  QMutexLocker locker(&registry.mutex);
  const auto found = registry.held.find(m_path);
  if (found == registry.held.end() || --found->count > 0)
    return;
  releaseLockFile(m_path, found->handle);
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

bool FileLock::isHeldHere(const QString &path)
{
  LockRegistry &registry = lockRegistry();
  const QMutexLocker locker(&registry.mutex);
  return registry.held.contains(lockKey(path));
}

void FileLock::setWaitObserver(const std::function<void(const QString &)> &observer)
{
  lockWaitObserver() = observer;
}
