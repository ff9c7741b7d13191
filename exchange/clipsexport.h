#pragma once

#include "animaticmovie.h"

#include <QString>

// Writes one AVI clip per scene, firstScene to lastScene (0-based, included), into the clips folder beside the
// Final Cut file (MovieClips), each composed like the animatic movie with its scene's sound, its labels without
// the storyboard's time code and its scene time code counted from the clip's start; then writes the Final Cut
// XML sequence over them. The frames are the camera divided by shrink. Runs behind a progress dialog with Cancel:
// a cancel keeps the clips written so far and writes no XML. Every failure is reported in a warning; a clip
// that fails or is cancelled leaves the file already at its path as it was.
ExportRun::Outcome exportMovieClips(const QString &xmlPath, int firstScene, int lastScene, int shrink);
