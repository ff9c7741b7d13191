#pragma once

#include "animaticmovie.h"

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
// in a warning.
ExportRun::Outcome exportMovieClips(const QString &xmlPath, int firstScene, int lastScene, int shrink);
