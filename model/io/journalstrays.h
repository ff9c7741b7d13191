#pragma once

#include "journalfiles.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The files that saves leave in a side folder and beside its document when no record names them: the temporary
// files of a save that never went in place, the files a save moved aside, and the backup copies a stopped save
// left under their temporary names; and what the user is told of them.
namespace Journal
{
// What became of the files moved aside that a recovery found without a record naming them.
struct StraysSettled
{
  // The pictures that went back to their names.
  QStringList back;
  // Files kept under names of their own: the picture each stood for (empty where its name carries none) and
  // where it is now.
  QList<QPair<QString, QString>> kept;
};

// Without a record naming them, the temporary files of earlier saves are new files never put in place, which
// only that save wrote and which go, and files moved aside, which may be the only copy of a picture as it was
// last saved. Such a file goes back to the name of the picture it stood for wherever nothing has that name, so
// that its layer shows it again; otherwise it is kept under a name of its own.
StraysSettled settleStrayTemporaries(const QString &folder, RecoverySteps &steps);
// Gives a file moved aside a name of its own in the folder that the user sees and opens: after the picture it stood
// for, "pilot_1_2_1 (set aside 1).png", or where it carries none, after the folder, "pilot (set aside 1).png",
// within the folder's longest name (nameLimit). Where it cannot be renamed it stays where it is. Returns where it is
// now.
QString keepUnderOwnName(const QString &folder, const QString &path, const QString &picture, int nameLimit);
// What the user is told of files moved aside that were found without their record, while the document is opened
// or before it is saved (what the save then does with the pictures that went back is told by the save).
QString keptStraysText(const QString &folder, const StraysSettled &settled, bool opening);
// The copies that backups of the document left under their temporary names when their save was stopped. Only
// plain files can be such copies: a link, a folder or a name only like theirs (a user's) stays.
void removeBackupTemporaries(const QString &documentPath);
}
