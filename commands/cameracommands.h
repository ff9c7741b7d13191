#pragma once

class Camera;
class QUndoCommand;
class Sketch;

namespace Halvern
{
class Panel;
}

// Undoable edits of a panel's camera and of a sketch's view matrix, recorded with pushUndo. Each does nothing
// when what it needs is missing (storyboard, current panel, neighbour, camera keys).
namespace CameraCmd
{
// The sketch of the panel one before / one after the sketch's panel in the storyboard; null when none.
Sketch *getPreviousPanelSketch(Sketch *sketch);
Sketch *getNextPanelSketch(Sketch *sketch);

// Commands that toggle the link of a camera's start key to the previous camera's end key ("Set Start Camera
// Link") and of its end key to the next camera's start key ("Set End Camera Link"). Linking copies the key.
QUndoCommand *makeLinkStartCamera(Sketch *sketch, Sketch *previous);
QUndoCommand *makeLinkEndCamera(Sketch *sketch, Sketch *next);
// Pushes the commands above that cut the links of the sketch's camera to its existing neighbours.
void unlinkNeighbours(Sketch *sketch);
}

// Toggles a link: which 0 the start key with the previous panel's camera (which needs a start key), 1 the end
// key with the next panel's camera.
void linkCamera(Sketch *sketch, Camera *camera, int which);
// Records a timing change already made on the camera ("Edit Camera Animation").
void setCameraAnimationParams(Sketch *sketch, Camera *camera, int previousStartOffset, int previousEndOffset,
                              int previousEaseIn, int previousEaseOut);
// Fits the view of the current panel, or of every selected panel, to its camera frames ("Fit To Camera").
void fitToCamera();
// Takes the view of every selected panel back to the canvas ("Fit to Canvas").
void fitToCanvas();
// Takes the view of the current panel's sketch note back to the canvas ("Fit Sketch Note").
void fitSketchNote();
// Swaps the current panel's camera keys ("Reverse Animation").
void flipCameraAnimation();
// Removes the rotation of the current panel's selected camera key, or of both ("Reset Rotation").
void resetCameraRotation();
// Gives a panel's camera one centred, unrotated key and no timing ("Reset Animation").
void resetCameraAnimation(Halvern::Panel *panel);
