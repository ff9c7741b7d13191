#pragma once

class Camera;
class PanelSelection;
class QUndoCommand;
class SelectionHandle;
class Sketch;
class StoryBoard;
class StoryBoardHandle;

namespace Halvern
{
class Panel;
}

// Undoable edits of a panel's camera and of a sketch's view matrix, recorded with pushUndo. Each does nothing
// when what it needs is missing (storyboard, panel, neighbour, camera keys). The storyboard given is the one the
// sketches belong to; an edit that goes on reading the storyboard's canvas or neighbours on redo takes its handle.
namespace CameraCmd
{
// The sketch of the panel one before / one after the sketch's panel in the storyboard; null when none.
Sketch *getPreviousPanelSketch(const StoryBoard *storyBoard, Sketch *sketch);
Sketch *getNextPanelSketch(const StoryBoard *storyBoard, Sketch *sketch);

// Commands that toggle the link of a camera's start key to the previous camera's end key ("Set Start Camera
// Link") and of its end key to the next camera's start key ("Set End Camera Link"). Linking copies the key.
QUndoCommand *makeLinkStartCamera(Sketch *sketch, Sketch *previous);
QUndoCommand *makeLinkEndCamera(Sketch *sketch, Sketch *next);
// Pushes the commands above that cut the links of the sketch's camera to its existing neighbours.
void unlinkNeighbours(const StoryBoard *storyBoard, Sketch *sketch);
}

// Toggles a link: which 0 the start key with the previous panel's camera (which needs a start key), 1 the end
// key with the next panel's camera.
void linkCamera(const StoryBoard *storyBoard, Sketch *sketch, Camera *camera, int which);
// Records a timing change already made on the camera ("Edit Camera Animation").
void setCameraAnimationParams(Sketch *sketch, Camera *camera, int previousStartOffset, int previousEndOffset,
                              int previousEaseIn, int previousEaseOut);
// Fits a view to camera frames ("Fit To Camera"): the view of the camera key selected on a canvas when that is
// the current selection, else of every selected panel when the panel selection is current, else of the current
// panel.
void fitToCamera(const StoryBoardHandle &storyBoard, const SelectionHandle &selections, PanelSelection &panels);
// Takes the view of every selected panel back to the canvas while the panel selection is current ("Fit to
// Canvas").
void fitToCanvas(const StoryBoard *storyBoard, const PanelSelection &panels);
// Takes the view of the panel's sketch note back to the canvas ("Fit Sketch Note").
void fitSketchNote(Halvern::Panel *panel);
// Swaps the panel's camera keys ("Reverse Animation").
void flipCameraAnimation(const StoryBoard *storyBoard, Halvern::Panel *panel);
// Removes the rotation of the panel's selected camera key, or of both ("Reset Rotation").
void resetCameraRotation(const StoryBoardHandle &storyBoard, Halvern::Panel *panel);
// Gives a panel's camera one centred, unrotated key and no timing ("Reset Animation").
void resetCameraAnimation(const StoryBoardHandle &storyBoard, Halvern::Panel *panel);
