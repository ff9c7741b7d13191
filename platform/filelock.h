#pragma once

#include <QString>

#include <functional>

// An exclusive lock between processes, held through a plain file at a path that the system lets go of when the
// holding process ends, however it ends: a file left by a process that is gone locks nothing, and the next one to
// lock takes it over. The file tells other processes who holds it (process id, host and a note of the holder's);
// it is made anew when a link, pipe or other non-plain file stands in its place, never written through one, and
// removed when the lock is let go. Where the file system keeps locks for every host that shares it, so does this.
//
// Within a process a lock is taken once and counted: a second FileLock of the same path in the same process holds
// it too, and the file goes when the last lets go.
class FileLock
{
public:
  enum class State
  {
    Held,          // this process holds the lock
    HeldElsewhere, // another live process holds it
    Unavailable    // the file cannot be made or locked here (a read-only folder, a folder in its place ...)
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

  // Takes the lock, waiting up to waitMs while another process holds it; the note is written for other processes
  // to read (holderOf). A lock already held is kept as it is.
  State lock(const QString &note, int waitMs = 0);
  void unlock();
  bool isHeld() const { return m_held; }
  QString path() const { return m_path; }
  // Why the lock is Unavailable: the system's reason.
  QString errorString() const { return m_error; }

  // Who holds the lock at path, as its file says. The file is read as outside input: only a plain file, only its
  // first bytes.
  static Holder holderOf(const QString &path);
  // Whether a FileLock of this process holds the lock at path: work that runs once at a time also within the
  // process asks before it takes the lock, which would be shared.
  static bool isHeldHere(const QString &path);

  // For tests: told once per lock() that finds another process holding the lock and begins to wait. Null removes
  // the observer.
  static void setWaitObserver(const std::function<void(const QString &path)> &observer);

private:
  State tryLock(const QString &note);

  QString m_path;
  QString m_error;
  bool m_held = false;
};
