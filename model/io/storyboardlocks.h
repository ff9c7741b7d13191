#pragma once

#include "filelock.h"

#include <QString>

// The locks that keep Tavorin processes from breaking each other's work on one storyboard.
//
// A save holds the lock of its side folder (SideFolderJournal::lockPathFor) from its start to its end, and an
// opening holds it while it finishes an interrupted save and reads the document, so that no save, recovery or
// reading of the folder runs while another process moves its files. A window holds the lock of the document it
// has open, so that another process is told before it opens or saves over that document. Both are FileLocks: a
// process that is gone holds neither, whatever file it left. Nothing here waits: whoever waits for another
// process's save tries the lock again from a timer.
namespace StoryboardLocks
{
enum class Activity
{
  Saving,
  Opening
};

// What a try of the side folder's lock found.
enum class FolderState
{
  Taken,  // held here now, or it cannot be made where no lock file stands (a folder that cannot be written): the
          // work goes on
  Busy,   // another process saves or opens the storyboard
  Refused // something other than a lock stands at its name, so that no save may run there, or a lock file there
          // cannot be opened, whatever the reason, so that no save or opening may: whether another process saves
          // cannot be told
};

// How long a save or an opening waits for another process's to end, in milliseconds; tests shorten it.
int waitLimit();
void setWaitLimit(int milliseconds);

// What a lock's file says of the work its holder does on a document.
QString holderNote(Activity activity, const QString &documentPath);

// Tries the side folder's lock for a save or an opening of the document once. A lock that cannot be made where no
// lock file stands does not stop the work, which then meets the folder's own failure, and a lock file on a disk
// mounted read-only is locked for reading; for a save, something else at the lock's name refuses it, with the
// message for the user, and a lock file that cannot be opened here, whatever the reason (another user's, too many
// open files, a failing disk), refuses a save and an opening alike, with the reason.
FolderState trySideFolder(FileLock &lock, const QString &documentPath, Activity activity, QString *message);
// Takes the side folder's lock without waiting, as the writer does once its caller waited for it: false while
// another process holds it, or when trySideFolder refuses, with the message for the user.
bool lockSideFolder(FileLock &lock, const QString &documentPath, Activity activity, QString *message);
// What the holder of the document's side folder lock is doing, for the user: "another Tavorin (...) is saving ...".
QString sideFolderWork(const QString &documentPath);
// The same of a picture folder's lock for work other than a save or an opening of the folder's storyboard: "another
// Tavorin (...) is saving board.qsb, whose pictures are in the folder ...", or "... is saving the storyboard whose
// pictures are in the folder ..." where the lock's file names no document.
QString pictureFolderWork(const QString &folderPath);
// What a wait for that work tells the user while it lasts.
QString waitingText(const QString &documentPath, Activity activity);
// The message when that work has not ended within waitLimit(): nothing was done.
QString notFinishedMessage(const QString &documentPath, Activity activity);

// The lock that a window holds on the document it has open: hidden, beside the document.
QString openLockPath(const QString &documentPath);
// Takes the lock of an open document without waiting: HeldElsewhere when another process has the document open,
// Unavailable when no lock can be made there or a lock file there cannot be opened (the lock's errorString() says
// why).
FileLock::State lockOpenDocument(FileLock &lock, const QString &documentPath);
// The question asked before a document that another process has open is opened or saved over here.
QString openElsewhereQuestion(const QString &documentPath, Activity activity);
// The question asked in its place where the document's lock cannot be made, for the reason given: whether another
// process has it open cannot be told.
QString cannotTellQuestion(const QString &documentPath, Activity activity, const QString &reason);
}
