#pragma once

#include "quarvscene.h"

#include <QPointF>
#include <QString>
#include <QStringList>

namespace Halvern
{
class Scene;
}

// The scene writer of the Quarv project export. Every layer of every panel becomes a PNG picture level in the
// project's extras folder, under a name no file there has yet, exposed in a column for the panel's frames
// (backgrounds in column 0, every other layer a column of its own); layer moves and the panel cameras become keys
// and paths of stage objects; the scene's sound, when not silent, a WAV sound level in the first free column.
// Nothing is overwritten; what fails is added to problems, one line each, and a scene is saved only with all of
// its files.

// Writes channels 5, 6, 0, 1 and 2 of a key: scale x and y, angle and position.
void setKeyframeValues(QuarvKeyframe &key, double scaleX, double scaleY, double angle, const QPointF &position);
// Removes every key of channel 11.
void clearStageObjectChannelKeys(QuarvStageObject *object);
// The mix of the storyboard's sound tracks over the storyboard frames firstFrame .. endFrame - 1 as a sound level
// of the scene, unless it is silent: the path of the file written, empty when none was (a sound that could not
// be written leaves no part of itself).
QString exportQuarvSoundTrack(QuarvScene *scene, const QString &baseName, const QString &folder, int firstFrame,
                              int endFrame, QStringList *problems);
// Fills the scene (which has its project) from the storyboard scene and saves it at scenePath; true when the
// scene file was written. A scene whose extras folder cannot be made, or any of whose pictures and sound could not
// be written, is not written: a scene file at scenePath stays as it was, and the files written for it go.
bool exportQuarvScene(QuarvScene *scene, Halvern::Scene *storyScene, const QString &scenePath, QStringList *problems);

// The three-digit number of a scene or panel in file names: 1 gives "001", 12 "012", 1234 "1234".
QString quarvNumber(int number);
