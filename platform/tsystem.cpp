/*
 * Wraps the file system for the rest of the program: listing, creating, copying, renaming and
 * deleting, opening plain files, and telling who owns a file and whether it is still the same one.
 * Operations that can fail return false through fail(), which also fills the caller's error text
 * when there is one. Existence is asked in two ways: TFileStatus follows links, while
 * isNameTaken() also counts a link that leads nowhere. Renames that must not replace anything take
 * a separate path outside Windows, where the system itself refuses a taken name. The identity
 * functions all build on identityText(), whose field order identitySize() relies on.
 */
#include "tsystem.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/capability.h>
#include <sys/syscall.h>
#endif
#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#endif

namespace fs = std::filesystem;

TFileStatus::TFileStatus(const TFilePath &path)
{
  if (path.isEmpty())
    return;
  m_info = QFileInfo(path.getQString());
  // Taken once, at construction: a file that comes or goes later does not change the answer. A
  // link whose target is missing counts as not existing.
  m_exists = m_info.exists();
}

namespace
{
std::atomic<bool> mainLoop{false};

fs::path toStdPath(const TFilePath &path)
{
#ifdef Q_OS_WIN
  return fs::path(path.getWideString());
#else
  // The name's bytes as the file system keeps them: a conversion from wide characters goes through the locale,
  // which under "C" throws on any letter beyond ASCII.
  return fs::path(QFile::encodeName(path.getQString()).toStdString());
#endif
}

// Returning false lets callers report and leave in one statement.
bool fail(QString *errorText, const QString &text)
{
  if (errorText)
    *errorText = text;
  return false;
}

bool fail(QString *errorText, const std::error_code &ec)
{
  return fail(errorText, QString::fromLocal8Bit(ec.message().c_str()));
}

QString noSuchFile()
{
  return QCoreApplication::translate("TSystem", "No such file or directory");
}

// The two removals differ only in the call handed in: fs::remove takes a folder only when it is
// empty, fs::remove_all takes its whole content too. Both report through ec instead of throwing.
template <class Remove>
bool removeFolder(const TFilePath &folder, QString *errorText, Remove remove)
{
  if (!TFileStatus(folder).isDirectory())
    return fail(errorText, noSuchFile());
  std::error_code ec;
  remove(toStdPath(folder), ec);
  return ec ? fail(errorText, ec) : true;
}

#ifndef Q_OS_WIN
// The tests' hook that fails a system call of the renames; renames run on the save's own thread.
std::mutex renameHookMutex;
std::function<int(const char *)> renameFailureHook;

// Makes the system call, unless the tests' hook fails it: -1 with errno set, as the call itself fails.
template <class Call>
int systemCall(const char *name, Call call)
{
  std::function<int(const char *)> hook;
  {
    // The hook is copied under the lock and called outside it, so a hook that itself calls
    // setRenameFailureHook() does not deadlock. A hook that returns 0 lets the real call go ahead.
    const std::lock_guard<std::mutex> lock(renameHookMutex);
    hook = renameFailureHook;
  }
  if (hook) {
    if (const int error = hook(name)) {
      errno = error;
      return -1;
    }
  }
  return call();
}
#endif
}

namespace TSystem
{
bool readDirectory(TFilePathSet &dst, const TFilePath &folder, bool, bool onlyFiles, bool getHiddenFiles,
                   QString *errorText)
{
  const QDir dir(folder.getQString());
  // An empty path would make QDir stand for the current folder, so it is refused here. All the
  // checks come before the listing, so dst is untouched on failure.
  if (folder.isEmpty() || !dir.exists())
    return fail(errorText, noSuchFile());
  if (!QFileInfo(dir.absolutePath()).isReadable())
    return fail(errorText, QCoreApplication::translate("TSystem", "Permission denied"));
  QDir::Filters filters = QDir::Files | QDir::System | QDir::NoDotAndDotDot;
  if (!onlyFiles)
    filters |= QDir::Dirs;
  if (getHiddenFiles)
    filters |= QDir::Hidden;
  const QStringList names = dir.entryList(filters, QDir::Name);
  // Entries are appended in name order; what dst already held stays in front of them.
  for (const QString &name : names)
    dst.push_back(folder + name);
  return true;
}

bool mkDir(const TFilePath &folder, QString *errorText)
{
  if (folder.isEmpty())
    return fail(errorText, noSuchFile());
  std::error_code ec;
  // Makes the missing parents too, and a folder that is already there is no error, so repeated
  // calls succeed.
  fs::create_directories(toStdPath(folder), ec);
  if (ec)
    return fail(errorText, ec);
  if (!TFileStatus(folder).isDirectory())
    return fail(errorText, QCoreApplication::translate("TSystem", "Not a directory"));
  return true;
}

bool touchParentDir(const TFilePath &path, QString *errorText)
{
  const TFilePath parent = path.getParentDir();
  // A path without a parent needs no folder made and counts as success.
  return parent.isEmpty() || mkDir(parent, errorText);
}

bool rmDir(const TFilePath &folder, QString *errorText)
{
  return removeFolder(folder, errorText, [](const fs::path &p, std::error_code &ec) { fs::remove(p, ec); });
}

bool rmDirTree(const TFilePath &folder, QString *errorText)
{
  return removeFolder(folder, errorText, [](const fs::path &p, std::error_code &ec) { fs::remove_all(p, ec); });
}

bool deleteFile(const TFilePath &path, QString *errorText)
{
  const TFileStatus status(path);
  if (!status.doesExist())
    return fail(errorText, noSuchFile());
  if (status.isDirectory())
    return fail(errorText, QCoreApplication::translate("TSystem", "Is a directory"));
  QFile file(path.getQString());
  return file.remove() ? true : fail(errorText, file.errorString());
}

bool removeFileOrLevel(const TFilePath &path, QString *errorText)
{
  return deleteFile(path, errorText);
}

bool doesExistFileOrLevel(const TFilePath &path)
{
  return TFileStatus(path).doesExist();
}

bool copyFile(const TFilePath &dst, const TFilePath &src, bool overwrite, QString *errorText)
{
  const TFileStatus source(src);
  if (!source.doesExist() || source.isDirectory())
    return fail(errorText, noSuchFile());
  if (dst.isEmpty())
    return fail(errorText, noSuchFile());
  // Tested before the target check, so copying a file onto itself succeeds even without overwrite,
  // and nothing is written.
  if (dst == src)
    return true;
  const TFileStatus target(dst);
  if (target.doesExist() && (!overwrite || target.isDirectory()))
    return fail(errorText, QCoreApplication::translate("TSystem", "File exists"));
  std::error_code ec;
  // With copy_options::none the copy itself fails on an existing file, which also covers one that
  // appeared after the check above. A target that is a folder was refused earlier, even with
  // overwrite.
  fs::copy_file(toStdPath(src), toStdPath(dst),
                overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none, ec);
  return ec ? fail(errorText, ec) : true;
}

#ifndef Q_OS_WIN
// Moves src to dst only where nothing has that name, in one step that the file system refuses where something does
// (so that no file that came there meanwhile is replaced), never by copying: a move the system refuses fails with
// its reason, and nothing is left at either name but what stood there.
bool renameWithoutReplacing(const TFilePath &dst, const TFilePath &src, QString *errorText)
{
  const QByteArray from = QFile::encodeName(src.getQString()), to = QFile::encodeName(dst.getQString());
  // errno is left as the system gave it, for a caller that tells a refusal from other failures.
  const auto refused = [errorText](int error) {
    fail(errorText, QString::fromLocal8Bit(std::strerror(error)));
    errno = error;
    return false;
  };
#ifdef Q_OS_LINUX
  if (systemCall("renameat2", [&] {
        return ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
      }) == 0)
    return true;
  // These errors mean that the kernel or the file system lacks this kind of rename, so the next
  // way is tried. Any other, such as EEXIST for a taken name, is the final answer.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
    return refused(errno);
#endif
  // A file system that cannot refuse a rename for us: a second name made for the file is refused where anything
  // has it, and then the first goes.
  if (systemCall("link", [&] { return ::link(from.constData(), to.constData()); }) == 0) {
    if (::unlink(from.constData()) == 0)
      return true;
    // The file now has both names. The error is saved before the new name is taken away again,
    // because that second unlink may change errno.
    const int error = errno;
    ::unlink(to.constData());
    return refused(error);
  }
  // EEXIST ends here, so a taken name is never passed on to the plain rename below, which would
  // replace it.
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EXDEV)
    return refused(errno);
  // One without second names at all: looked at first, which is all such a file system allows.
  if (isNameTaken(dst))
    return refused(EEXIST);
  return ::rename(from.constData(), to.constData()) == 0 || refused(errno);
}
#endif

bool renameFile(const TFilePath &dst, const TFilePath &src, bool overwrite, QString *errorText)
{
#ifndef Q_OS_WIN
  if (!overwrite) {
    // isNameTaken() rather than TFileStatus, so that a link whose target is missing can still be
    // moved.
    if (!isNameTaken(src) || dst.isEmpty())
      return fail(errorText, noSuchFile());
    return dst == src || renameWithoutReplacing(dst, src, errorText);
  }
#endif
  if (!TFileStatus(src).doesExist() || dst.isEmpty())
    return fail(errorText, noSuchFile());
  if (dst == src)
    return true;
  // Reached without overwrite only on Windows; elsewhere that case has already returned above.
  if (TFileStatus(dst).doesExist() && !overwrite)
    return fail(errorText, QCoreApplication::translate("TSystem", "File exists"));
  // std::filesystem::rename replaces an existing destination atomically, so no moment exists in which
  // neither the old nor the new file is on disk.
  std::error_code ec;
  fs::rename(toStdPath(src), toStdPath(dst), ec);
  return ec ? fail(errorText, ec) : true;
}

#ifndef Q_OS_WIN
void setRenameFailureHook(std::function<int(const char *call)> hook)
{
  const std::lock_guard<std::mutex> lock(renameHookMutex);
  // An empty function removes the hook, and the system calls then run unhindered.
  renameFailureHook = std::move(hook);
}
#endif

bool showDocument(const TFilePath &path)
{
  if (!TFileStatus(path).doesExist())
    return false;
  // The path is made absolute first, as a relative one would give a URL without a full location.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path.getQString()).absoluteFilePath()));
}

qint64 getProcessId()
{
  return QCoreApplication::applicationPid();
}

void hasMainLoop(bool hasLoop)
{
  mainLoop = hasLoop;
}

bool isMainLoopAvailable()
{
  return mainLoop;
}
}

bool TSystem::openRegularFile(QFile &file, const TFilePath &path, QString *errorText)
{
#ifndef Q_OS_WIN
  return openRegularFile(file, path, O_RDONLY, QIODevice::ReadOnly, errorText);
#else
  if (file.isOpen())
    file.close();
  const QFileInfo info(path.getQString());
  if (!info.isFile())
    return fail(errorText, info.exists() ? QCoreApplication::translate("TSystem", "It is not a plain file.")
                                         : QCoreApplication::translate("TSystem", "No such file or directory"));
  file.setFileName(path.getQString());
  if (!file.open(QIODevice::ReadOnly))
    return fail(errorText, file.errorString());
  return true;
#endif
}

#ifndef Q_OS_WIN
// The caller must keep openFlags and mode in agreement, for instance O_RDWR with ReadWrite: the
// first governs the descriptor, the second what QFile allows on it. The permissions 0666 matter
// only when openFlags holds O_CREAT, and the process's umask reduces them.
bool TSystem::openRegularFile(QFile &file, const TFilePath &path, int openFlags, QIODevice::OpenMode mode,
                              QString *errorText)
{
  if (file.isOpen())
    file.close();
  // Non-blocking, so that opening a pipe returns at once; the mode is checked on what was opened, not on the name.
  const int fd = ::open(QFile::encodeName(path.getQString()).constData(), openFlags | O_NONBLOCK | O_CLOEXEC, 0666);
  // ELOOP also comes from links that run in a circle, so it is reported as a link only when the
  // caller asked for links not to be followed.
  if (fd < 0)
    return fail(errorText, errno == ELOOP && (openFlags & O_NOFOLLOW)
                               ? QCoreApplication::translate("TSystem", "It is a link.")
                               : QString::fromLocal8Bit(std::strerror(errno)));
  // Zeroed, so that after a failed fstat the folder test below is false and the text says that it
  // is not a plain file.
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return fail(errorText, S_ISDIR(status.st_mode) ? QCoreApplication::translate("TSystem", "It is a folder.")
                                                   : QCoreApplication::translate("TSystem", "It is not a plain file."));
  }
  // Non-blocking mode was wanted only for the opening; later reads and writes get the usual
  // blocking behaviour back.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0)
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  file.setFileName(path.getQString());
  // On success the QFile owns the descriptor and closes it; on failure it is still ours to close.
  if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return fail(errorText, file.errorString());
  }
  return true;
}
#endif

bool TSystem::isRegularFile(const TFilePath &path)
{
#ifndef Q_OS_WIN
  struct stat status {};
  return !path.isEmpty() && ::stat(QFile::encodeName(path.getQString()).constData(), &status) == 0 &&
         S_ISREG(status.st_mode);
#else
  return QFileInfo(path.getQString()).isFile();
#endif
}

QString TSystem::ownerName(const TFilePath &path)
{
#ifndef Q_OS_WIN
  struct stat status {};
  // lstat looks at a link itself, so the owner is that of the link and not of its target.
  if (path.isEmpty() || ::lstat(QFile::encodeName(path.getQString()).constData(), &status) != 0)
    return QString();
  struct passwd entry {};
  struct passwd *found = nullptr;
  QByteArray buffer(16384, Qt::Uninitialized);
  // The call can return 0 and still find no entry, hence the test of found. A user without an
  // entry is given as a number, so id 1005 becomes "1005". The name points into buffer and is
  // copied into the QString before buffer goes.
  if (::getpwuid_r(status.st_uid, &entry, buffer.data(), size_t(buffer.size()), &found) == 0 && found &&
      found->pw_name)
    return QString::fromLocal8Bit(found->pw_name);
  return QString::number(status.st_uid);
#else
  return QFileInfo(path.getQString()).owner();
#endif
}

QString TSystem::userName()
{
#ifndef Q_OS_WIN
  struct passwd entry {};
  struct passwd *found = nullptr;
  QByteArray buffer(16384, Qt::Uninitialized);
  // The effective user is the one the system checks file access against, and the fallback to the
  // number matches ownerName(), so the two results can be compared.
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), size_t(buffer.size()), &found) == 0 && found && found->pw_name)
    return QString::fromLocal8Bit(found->pw_name);
  return QString::number(::geteuid());
#else
  return qEnvironmentVariable("USERNAME");
#endif
}

bool TSystem::isStickyFolder(const TFilePath &folder)
{
#ifndef Q_OS_WIN
  struct stat status {};
  return !folder.isEmpty() && ::stat(QFile::encodeName(folder.getQString()).constData(), &status) == 0 &&
         S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX);
#else
  Q_UNUSED(folder);
  return false;
#endif
}

// True means only that the sticky bit does not stand in the way, so it is also the answer when the
// file or folder cannot be examined or the folder is not sticky. In a sticky folder an entry may
// be moved by its owner, the folder's owner or a user with the right to act on others' files.
bool TSystem::mayMoveInStickyFolder(const TFilePath &path)
{
#ifndef Q_OS_WIN
  struct stat file {};
  struct stat folder {};
  if (path.isEmpty() || ::lstat(QFile::encodeName(path.getQString()).constData(), &file) != 0 ||
      ::stat(QFile::encodeName(QFileInfo(path.getQString()).absolutePath()).constData(), &folder) != 0 ||
      !(folder.st_mode & S_ISVTX))
    return true;
  const uid_t user = ::geteuid();
  if (file.st_uid == user || folder.st_uid == user)
    return true;
#ifdef Q_OS_LINUX
  // The right to act on others' files is the calling thread's own: an administrator may have given it up.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  // Version 3 of the interface fills two words of 32 capabilities each, so the array needs both.
  // CAP_FOWNER is 3: word 3 / 32 = 0, bit 3 % 32 = 3, mask 8. If the call fails, being root
  // decides.
  __user_cap_data_struct capabilities[2]{};
  if (::syscall(SYS_capget, &header, capabilities) == 0)
    return (capabilities[CAP_FOWNER / 32].effective & (1u << (CAP_FOWNER % 32))) != 0;
#endif
  return user == 0;
#else
  Q_UNUSED(path);
  return true;
#endif
}

bool TSystem::isNameTaken(const TFilePath &path)
{
  const QFileInfo info(path.getQString());
  // exists() follows a link and is false when the target is missing, yet the link still occupies
  // the name; isSymLink() catches that case.
  return info.exists() || info.isSymLink();
}

namespace
{
#ifndef Q_OS_WIN
QString identityText(const struct stat &status)
{
  // Folders, pipes and devices get no identity; callers see an empty string.
  if (!(S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)))
    return QString();
  // Device 5, inode 12, 300 bytes, written at 2 s and 7 ns give "5-12-300-2000000007". Writing to
  // the file changes the last number even when the size stays the same, as far as the file
  // system's clock can tell the times apart.
  const qint64 written = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  return QStringLiteral("%1-%2-%3-%4")
      .arg(quint64(status.st_dev))
      .arg(quint64(status.st_ino))
      .arg(qint64(status.st_size))
      .arg(written);
}
#else
QString identityText(HANDLE handle)
{
  BY_HANDLE_FILE_INFORMATION file{};
  if (!GetFileInformationByHandle(handle, &file))
    return QString();
  // Windows hands out the 64-bit values in halves: a high half of 1 and a low half of 5 make
  // 4294967296 + 5 = 4294967301.
  return QStringLiteral("%1-%2-%3-%4")
      .arg(quint64(file.dwVolumeSerialNumber))
      .arg((quint64(file.nFileIndexHigh) << 32) | file.nFileIndexLow)
      .arg((quint64(file.nFileSizeHigh) << 32) | file.nFileSizeLow)
      .arg((quint64(file.ftLastWriteTime.dwHighDateTime) << 32) | file.ftLastWriteTime.dwLowDateTime);
}
#endif
}

qint64 TSystem::identitySize(const QString &identity)
{
  // The third of the four numbers of identityText.
  bool ok = false;
  // "5-12-300-2000000007" gives 300. An empty identity has no third field, so the conversion fails
  // and the result is -1. A minus sign before the time does no harm, since the size stands ahead
  // of it.
  const qint64 size = identity.section(QLatin1Char('-'), 2, 2).toLongLong(&ok);
  return ok ? size : -1;
}

QString TSystem::fileIdentity(const TFilePath &path, bool followLink)
{
  if (path.isEmpty())
    return QString();
#ifndef Q_OS_WIN
  struct stat status {};
  const QByteArray name = QFile::encodeName(path.getQString());
  // Without followLink a link is described by its own inode, size and time, so a change to its
  // target goes unnoticed.
  if ((followLink ? ::stat(name.constData(), &status) : ::lstat(name.constData(), &status)) != 0)
    return QString();
  return identityText(status);
#else
  const QFileInfo info(path.getQString());
  if (followLink ? !info.isFile() : !(info.isFile() || info.isSymLink()))
    return QString();
  // FILE_FLAG_OPEN_REPARSE_POINT opens the link itself, and the backup flag is what lets a link to
  // a folder be opened. The access of 0 in the call is enough to query attributes, and the full
  // sharing leaves other programs free to use the file.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  const HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(info.filePath()).utf16()),
                                    0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return QString();
  const QString identity = identityText(handle);
  CloseHandle(handle);
  return identity;
#endif
}

QString TSystem::fileIdentity(const QFile &file)
{
  // Asks the open descriptor rather than the name, so the answer stays with the opened file even
  // if its name now belongs to another. Data still in QFile's write buffer is not yet part of the
  // size.
  if (!file.isOpen() || file.handle() < 0)
    return QString();
#ifndef Q_OS_WIN
  struct stat status {};
  if (::fstat(file.handle(), &status) != 0 || !S_ISREG(status.st_mode))
    return QString();
  return identityText(status);
#else
  // The handle still belongs to the QFile, so it is not closed here.
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
  return handle == INVALID_HANDLE_VALUE ? QString() : identityText(handle);
#endif
}
