#pragma once

#include "tfilepath.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <list>

// What the file system says about one path, read once at construction.
class TFileStatus
{
public:
  explicit TFileStatus(const TFilePath &path);

  bool doesExist() const { return m_exists; }
  bool isDirectory() const { return m_exists && m_info.isDir(); }
  bool isReadable() const { return m_exists && m_info.isReadable(); }
  bool isWritable() const { return m_exists && m_info.isWritable(); }
  qint64 getSize() const { return m_exists ? m_info.size() : 0; }
  QDateTime lastModified() const { return m_exists ? m_info.lastModified() : QDateTime(); }

private:
  QFileInfo m_info;
  bool m_exists = false;
};

using TFilePathSet = std::list<TFilePath>;

// File and folder operations. Every operation that can fail returns false and, when errorText is given,
// writes there the system's reason, ready to be shown after the file name.
namespace TSystem
{
// Appends to dst the entries of folder ("." and ".." left out), sorted by name, folders and files alike
// unless onlyFiles. Hidden entries are listed only with getHiddenFiles. groupFrames is accepted for the
// callers' sake: numbered picture sequences are listed file by file.
bool readDirectory(TFilePathSet &dst, const TFilePath &folder, bool groupFrames = true, bool onlyFiles = false,
                   bool getHiddenFiles = false, QString *errorText = nullptr);

// Creates the folder and any missing parents; an existing folder is a success.
bool mkDir(const TFilePath &folder, QString *errorText = nullptr);
// Creates the folder that will hold path.
bool touchParentDir(const TFilePath &path, QString *errorText = nullptr);
// Removes an empty folder.
bool rmDir(const TFilePath &folder, QString *errorText = nullptr);
// Removes a folder with everything in it.
bool rmDirTree(const TFilePath &folder, QString *errorText = nullptr);

bool deleteFile(const TFilePath &path, QString *errorText = nullptr);
// Removes a file; pictures are single files here, so a level is its one file.
bool removeFileOrLevel(const TFilePath &path, QString *errorText = nullptr);
bool doesExistFileOrLevel(const TFilePath &path);

// Opens path for reading only when it is a regular file (a link to one is followed). A pipe, a device, a socket or
// a folder in its place is refused without blocking: the open itself never waits for a writer. On failure file
// stays closed and errorText says why.
bool openRegularFile(QFile &file, const TFilePath &path, QString *errorText = nullptr);
#ifndef Q_OS_WIN
// The same with the caller's open flags (O_NOFOLLOW to refuse a link in the file's place, O_CREAT | O_EXCL for a
// new file, O_WRONLY | O_APPEND ...), the file then handed to file in mode.
bool openRegularFile(QFile &file, const TFilePath &path, int openFlags, QIODevice::OpenMode mode,
                     QString *errorText = nullptr);
#endif
// True when path names a regular file (a link to one counts); a pipe, device, socket or folder does not.
bool isRegularFile(const TFilePath &path);
// True when something stands at path, a link to nothing included: a new file must not take that name.
bool isNameTaken(const TFilePath &path);
// What tells the plain file at path from every other file while it stands: its disk and node, its size and the
// time it was last written, as text. A file renamed keeps it; one written anew, or changed, has another. A link has
// one of its own, unless it is followed to the plain file it leads to. Empty for anything else (a folder, a pipe, a
// device, nothing).
QString fileIdentity(const TFilePath &path, bool followLink = false);
// The same of a plain file open in file, whatever stands at its name by now: what was read from it is what the
// file with that identity held. Empty when it is not open or not a plain file.
QString fileIdentity(const QFile &file);
// The size in bytes of the file that an identity tells of; -1 for none. Files of two sizes hold other bytes.
qint64 identitySize(const QString &identity);

// The name of the user who owns what stands at path (a link's own owner, never followed), or that user's number
// where the system knows no name; empty where nothing stands there.
QString ownerName(const TFilePath &path);
// The name of the user this process runs as.
QString userName();
// Whether the folder is shared with the sticky bit: a file in it may be renamed or removed only by its owner, the
// folder's owner or an administrator.
bool isStickyFolder(const TFilePath &folder);
// Whether the folder holding path lets this process rename, replace or remove what stands there: false only in a
// folder shared with the sticky bit, for another user's file there, where this user owns neither it nor the folder
// and has not an administrator's right to act on others' files.
bool mayMoveInStickyFolder(const TFilePath &path);

// Copies src to dst; fails when dst exists and overwrite is false. The destination comes first.
bool copyFile(const TFilePath &dst, const TFilePath &src, bool overwrite = true, QString *errorText = nullptr);
// Moves src to dst, replacing an existing dst in one step when overwrite is set; otherwise only where nothing (not
// even a link) has dst's name, refused by the file system itself where it can, and never by copying. The
// destination comes first.
bool renameFile(const TFilePath &dst, const TFilePath &src, bool overwrite = true, QString *errorText = nullptr);
#ifndef Q_OS_WIN
// For tests of file systems that lack a call: asked with the call's name ("renameat2", "link") before a rename that
// may not replace makes it; an errno value it returns fails that call as the system's would, 0 lets it go on. An
// empty hook removes it.
void setRenameFailureHook(std::function<int(const char *call)> hook);
#endif

// Opens the file with the program the desktop associates with it.
bool showDocument(const TFilePath &path);

qint64 getProcessId();

// Tells the library that a Qt event loop will run.
void hasMainLoop(bool hasLoop);
bool isMainLoopAvailable();
}
