#pragma once

#include "filelock.h"

#include <QString>

// The locks that keep Tavorin processes from breaking each other's work on one storyboard.
//
// A save holds the lock of its side folder (SideFolderJournal::lockPathFor) from its start to its end, and an
// opening holds it while it finishes an interrupted save and reads the document, so that no save, recovery or
// reading of the folder runs while another process moves its files. A window holds the lock of the document it
// has open, so that another process is told before it opens or saves over that document. Both are FileLocks: a
// process that is gone holds neither, whatever file it left.
namespace StoryboardLocks
{
enum class Activity
{
  Saving,
  Opening
};

// How long a save or an opening waits for another process's to end, in milliseconds; tests shorten it.
int waitLimit();
void setWaitLimit(int milliseconds);

// What a lock's file says of the work its holder does on a document.
QString holderNote(Activity activity, const QString &documentPath);

// Takes the side folder's lock for a save or an opening of the document, waiting up to waitLimit() for another
// process's save or opening. False while another process still holds it, or for a save when a folder stands at the
// lock's name, with the message for the user. A lock that cannot be made here (a folder that cannot be written)
// does not stop the work, which then meets the folder's own failure.
bool lockSideFolder(FileLock &lock, const QString &documentPath, Activity activity, QString *message);

// The lock that a window holds on the document it has open: hidden, beside the document.
QString openLockPath(const QString &documentPath);
// Takes the lock of an open document without waiting; false when another process has the document open.
bool lockOpenDocument(FileLock &lock, const QString &documentPath);
// The question asked before a document that another process has open is opened or saved over here.
QString openElsewhereQuestion(const QString &documentPath, Activity activity);
}
