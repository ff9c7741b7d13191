#pragma once

#include "journalfiles.h"
#include "journalrecord.h"

#include <QList>
#include <QPair>
#include <QString>

// How a recovery, and the failed commit of this process, undo a save's final step.
namespace Journal
{
// A picture of the folder that a recovery could not bring to its name, where it is instead, and why.
struct NotPutBack
{
  QString name;
  QString keptAs;
  QString reason;
  // Whether another file or a folder has its name, so that moving that away lets it go back.
  bool nameTaken = false;
  // The file the system would not move for this user, for who may: empty where none was refused.
  QString refusedFile;
};

// What a recovery's moves left: whether the test hook stopped it, what could not go to its name, the pictures
// set aside that are at neither their name nor the one they were set aside under, those whose set-aside name holds
// another file (the picture's name, and that file's path), and the pictures of either kind that keep the new file
// the save put at their names.
struct Settled
{
  bool stopped = false;
  QList<NotPutBack> notDone;
  QStringList missing;
  QList<QPair<QString, QString>> changed;
  QStringList keptNew;
};

// Undoes the moves of a final step, newest first, so that the previous document's files stand at their names
// again. A place's file goes back to its temporary name only where the very file it put there (by the identity the
// journal records), or one with its bytes, stands at the name: a file or a folder that came there since, or a
// picture that an earlier undoing put back, never moves. A file moved aside goes back only to a free name. Nothing is
// removed here: what could not go back is returned, every file staying as the journal names it, so that the undoing can
// run again any number of times, cut off anywhere, and goes on where it stopped.
Settled undoFinalStep(const QString &folder, const JournalEntries &entries, RecoverySteps &steps,
                      MovingFiles::Run *moves = nullptr);
// Once the record of an undone save is gone: the files found at set-aside names that are not the ones the save set
// aside go to names of their own that the user sees, as files set aside found without a record do; returns each
// picture's name with where its file is kept now.
QList<QPair<QString, QString>> keepChangedSetAside(const QString &folder, const Settled &settled, RecoverySteps &steps);
// What an undoing could not make as it was, for the user: the pictures missing (where withMissing), the files kept
// under names of their own, and the pictures that stay as the save wrote them.
QString notAsItWasText(const QString &folder, const Settled &settled, const QList<QPair<QString, QString>> &kept,
                       bool withMissing);
// Which picture is where, for the user: "pilot_1_2_1.png is kept as /work/pilot/.tavorin-old-1-pilot_1_2_1.png.tmp
// (another file has its name)".
QString notPutBackText(const QString &folder, const QList<NotPutBack> &notBack);
}
