#pragma once

#include "animaticmovie.h"

#include <QList>
#include <QString>

// The panels of the scenes firstScene .. lastScene (0-based, included) as global indices firstPanel <= index <
// endPanel, from the first scene of the range that has frames to the last: scenes without frames at its ends are
// passed over. False, with an empty range, when no scene of the range has frames.
bool framedPanelRange(const StoryBoard *storyBoard, int firstScene, int lastScene, int *firstPanel, int *endPanel);

// Writes one AVI clip per scene, firstScene to lastScene (0-based, included), into the clips folder beside the
// Final Cut file (MovieClips), each composed like the animatic movie with its scene's sound, its labels without
// the storyboard's time code and its scene time code counted from the clip's start; then writes the Final Cut
// XML sequence over them. A scene without frames gets no clip and no place in the sequence. The frames are the
// camera divided by shrink. Runs behind a progress dialog with Cancel. The clips and the XML are put in place
// together once all are written, so an earlier export's set is replaced whole or not at all: a cancel or a
// failure writes no XML and keeps the clips written so far only where no file stood. Every failure is reported
// in a warning. One export at a time writes into a clips folder: a second one of the same folder is told that
// the first is running and writes nothing.
ExportRun::Outcome exportMovieClips(const QString &xmlPath, int firstScene, int lastScene, int shrink);

// The record that an export of clips keeps in the clips folder while it runs, of the files it has there under
// hidden names: the clips it is writing and the earlier clips it has set aside, each named before it is made.
// After an export stopped for good, the next export of the folder clears what the record names and nothing else.
// The export's lock sits beside it.
namespace ClipsRecord
{
struct Entry
{
  QString file; // a hidden name in the folder
  QString clip; // the clip's own name for an earlier clip set aside; empty for a clip being written
};
QString path(const QString &folder);
QString lockPath(const QString &folder);
// The entries of the folder's record, none when there is no record; false, with the error text, when a file that
// is no record of this program has the record's name. Names that would lead out of the folder are dropped.
bool read(const QString &folder, QList<Entry> *entries, QString *error);
// Puts the record whole in place, or removes it when there are no entries; false, with the error text.
bool write(const QString &folder, const QList<Entry> &entries, QString *error);
} // namespace ClipsRecord
