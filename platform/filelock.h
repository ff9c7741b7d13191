#pragma once

#include <QString>

#include <functional>

// An exclusive lock between processes, held through a plain file at a path that the system lets go of when the
// holding process ends, however it ends: a file left by a process that is gone locks nothing, and the next one to
// lock takes it over. The file tells other processes who holds it (process id, host and a note of the holder's,
// three short lines) and is removed when the lock is let go. Whatever stands at the path is tried as a lock before
// anything there is replaced: only a lock file that nobody holds is taken over or replaced, a link in its place is
// replaced and never written through, and a folder, a pipe, a device or a file that is not a lock's (a user's) is
// left as it is and makes the lock Unavailable. A lock file there that may not be written (another user's, one on a
// disk mounted read-only) is opened for reading, which locks all the same; one that cannot be opened at all, for
// whatever reason, may be held now, and the lock is Unavailable with its holder unknown. Where the file system keeps
// locks for every host that shares it, so does this.
//
// Within a process a lock is taken once and counted, by the file rather than by the spelling of its path: a second
// FileLock of the same file in the same process (through a linked folder, or another name of the file) holds it
// too, and the file goes when the last lets go.
class FileLock
{
public:
  enum class State
  {
    Held,          // this process holds the lock
    HeldElsewhere, // another live process holds it
    Unavailable    // the file cannot be made, opened or locked here (a read-only folder, a folder in its place ...)
  };

  // What a lock's file says about its holder; a pid of 0 when the file does not say.
  struct Holder
  {
    qint64 pid = 0;
    QString host;
    QString note;
  };

  FileLock() = default;
  explicit FileLock(const QString &path);
  // Lets go of the lock.
  ~FileLock();
  FileLock(FileLock &&other) noexcept;
  FileLock &operator=(FileLock &&other) noexcept;
  FileLock(const FileLock &) = delete;
  FileLock &operator=(const FileLock &) = delete;

  // Takes the lock if nobody else holds it, without waiting; the note is written for other processes to read
  // (holderOf). A lock already held is kept as it is. Whoever needs to wait for another process tries again later,
  // from a timer, so that no thread sleeps on the lock.
  State lock(const QString &note);
  void unlock();
  bool isHeld() const { return m_held; }
  QString path() const { return m_path; }
  // Why the lock is Unavailable: the system's reason, or what stands at its name.
  QString errorString() const { return m_error; }
  // Whether the lock is Unavailable because something else stands at its name: a folder, a pipe, a device or a
  // plain file that is not a lock's.
  bool isNameTaken() const { return m_nameTaken; }
  // Whether the lock is Unavailable because a lock file at its name cannot be opened here, whatever the reason
  // (another user's, readable by that user alone; too many open files; no memory; a failing disk): whether another
  // process holds it cannot be told, and nothing may run as if none did. A lock that cannot be made where no file
  // stands (a folder that cannot be written) is Unavailable without this.
  bool isHolderUnknown() const { return m_holderUnknown; }

  // Who holds the lock at path, as its file says. The file is read as outside input: only a plain file, only its
  // first bytes.
  static Holder holderOf(const QString &path);
  // Whether a FileLock of this process holds the lock at path, under whatever spelling: work that runs once at a
  // time also within the process asks before it takes the lock, which would be shared.
  static bool isHeldHere(const QString &path);
  // The hidden lock file of file, in its folder: "." and the file's name, then suffix. Where that would not fit the
  // file system, the file's name is cut short and followed by a checksum of the whole name, so that the locks of
  // two long names that begin alike stay apart.
  static QString pathBeside(const QString &file, const QString &suffix);
  // For tests: asked with the lock's path before a lock file that stands there is opened (not on Windows); an errno
  // value it returns fails that open as the system's would, 0 lets it go on. An empty hook removes it.
  static void setOpenFailureHook(std::function<int(const QString &path)> hook);

private:
  QString m_path;
  // What the process's registry of held locks knows the file by.
  QString m_key;
  QString m_error;
  bool m_held = false;
  bool m_nameTaken = false;
  bool m_holderUnknown = false;
};
