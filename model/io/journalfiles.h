#pragma once

#include "movingfiles.h"

#include <QFile>
#include <QRegularExpressionMatch>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

// What the save journal's final step, its recovery and the clean-up of strays share: the temporary names a save
// gives in a side folder, the moves and removals of its files, and the tests' hooks.
namespace Journal
{
inline const QString newPrefix = QStringLiteral(".tavorin-new-");
inline const QString oldPrefix = QStringLiteral(".tavorin-old-");
inline const QString tempSuffix = QStringLiteral(".tmp");
// After the side folder's path, the journal's.
inline const QString journalSuffix = QStringLiteral(".savejournal");
// After the document's name, before the six characters that make a backup's temporary name its own; as long as
// the document's own temporary suffix, so that every document that can be saved can be backed up.
inline const QString backupMarker = QStringLiteral(".bak-");
inline const QString backupPlaceholder = QStringLiteral("XXXXXX");

// The tests' hooks, asked on the thread that runs the save's step: the final step runs on a thread of its own.
// Each is taken under the lock and called outside it, so that a hook may set hooks itself.
extern std::mutex hooksMutex;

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

StepHook &saveSteps();
StepHook &recoverySteps();
std::function<bool(const QString &)> &asideRemovalHook();
std::function<void(const QString &)> &syncObserver();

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
bool isNewName(const QString &name);
QRegularExpressionMatch matchAsideName(const QString &name);
bool isAsideName(const QString &name);
// The name of the picture that a file moved aside stood for, as its own name carries it; empty where it carries
// none.
QString carriedName(const QString &asideName);
// The number that orders a temporary name among those of its save.
int temporaryNumber(const QString &name);

QString cleanAbsolute(const QString &path);

// "Cannot rename file %1 to %2:\n%3." with the system's reason for the refused rename as one sentence.
QString cannotRenameText(const QString &from, const QString &to, const QString &reason);

bool syncToDisk(QFile &file);
// Brings a file written earlier to the disk; false with the system's reason. Only the plain file itself is
// opened: a link or a pipe put in its place meanwhile is refused, not followed or waited on.
bool syncFileAt(const QString &path, QString *reason);
// Makes the renames inside a folder durable before the next step depends on them.
void syncFolder(const QString &folder);
// Replaces a file in one step: either the old or the new version stands at the path, never none. False with the
// system's reason.
bool replaceFile(const QString &from, const QString &to, QString *reason);
// Every rename in a side folder and of its document: during a save's final step the move is noted in moves while
// it is made, so that a read of the file by its earlier name finds it meanwhile. replace: a file at to is replaced
// in one step (the document); otherwise the move is refused where anything has that name. False with the
// system's reason.
bool moveFile(MovingFiles::Run *moves, const QString &from, const QString &to, QString *reason = nullptr,
              bool replace = false);
// Removes the file or link at path (never a folder's content); false with the system's reason.
bool removeWithReason(const QString &path, QString *reason);
// Whether the last move or removal that failed on this thread was refused to this user (its rights), rather than
// failing otherwise; asked right after it.
bool wasRefused();
// Removes a file of a save's final step, noted in moves (where given) as moveFile notes a move.
bool removeFile(MovingFiles::Run *moves, const QString &path);

bool exists(const QString &path);
// Whether a plain file, not a link, stands at path.
bool isPlainFile(const QString &path);
// Whether what stands at path is something a save moves as a file: a plain file, or a link (never followed).
bool isFileOrLink(const QString &path);
QString identityOf(const QString &path);
// Who may move or remove the file at path that the system refused to this user, in words for the user: in a folder
// shared with the sticky bit, the user who owns the file (by name, what naming the file: "that record"), or else a
// user who may write to its folder.
QString whoMayMove(const QString &path, const QString &what);
// The checksum (FileChecksum) of what a save moves as a file at path: a plain file's bytes, or a link's own text,
// never what it leads to; empty for anything else, or a file that cannot be read.
QByteArray checksumOf(const QString &path);
}
