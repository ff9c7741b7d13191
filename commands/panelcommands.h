#pragma once

#include <set>

class PanelSelection;
class StoryBoard;
class QString;

namespace Halvern
{
class Panel;
class Scene;
}

// Where a panel sits: the scene's index in the storyboard and the panel's index inside that scene.
struct PanelLocation
{
  int scene = 0;
  int panel = 0;
};

// An ordered set of global panel indices, as the panel selection holds it.
using PanelIndexSet = std::set<int>;

// Undoable edits of the storyboard's scene structure, recorded with pushUndo. Each works on the storyboard it is
// given, or on the one of the panel selection's storyboard handle; without one it does nothing (and returns null).
// Locations and indices come from panels of the storyboard.

// A panel's new duration, with the camera, layer and transition timings fitted into it ("Set Panel Time").
void setPanelDuration(Halvern::Panel *panel, int frames);
// A new panel with a drawing, inserted at a location ("Create Panel").
Halvern::Panel *createPanel(StoryBoard *storyBoard, PanelLocation where);
// A given panel inserted at a location, made the single selected and current panel of the selection ("Add
// Panel"); undo puts the selection back.
void insertPanel(PanelSelection &selection, PanelLocation where, Halvern::Panel *panel);
// Moves a panel in front of the panel that stands at `to` before the move ("Move Panel").
void movePanel(StoryBoard *storyBoard, PanelLocation from, PanelLocation to, bool unlinkCameras);
// Deletes a panel with the dissolves and wipes it shares with its neighbours ("Delete Panel").
void deletePanel(StoryBoard *storyBoard, PanelLocation where);

// A new scene with one new panel at a scene index (the end when the index equals the scene count), as the
// step "Add Scene"; its panel becomes the single selected and current panel of the selection, which undo puts
// back.
Halvern::Scene *addScene(PanelSelection &selection, int sceneIndex);
// An existing scene (a pasted panel's) put at a scene index, as the step "Insert Scene".
void insertScene(PanelSelection &selection, Halvern::Scene *scene, int sceneIndex);
// An empty scene pushed without a macro of its own, for use inside larger edits.
Halvern::Scene *createEmptyScene(PanelSelection &selection, int sceneIndex);
// Removes the scene at an index, with its panels, as the step "Delete Scene".
void deleteScene(StoryBoard *storyBoard, int sceneIndex);
// Deletes every scene without panels, from the last one down.
void deleteEmptyScenes(StoryBoard *storyBoard);

// Removes the rotation of the view of every panel of the set ("Reset Canvas Rotation").
void resetCanvasRotationOfPanels(StoryBoard *storyBoard, const PanelIndexSet &indices);

// Cut and join caption texts (rich text as HTML): keepTail keeps the text from the position on, else before it.
QString splitRichText(const QString &html, int position, bool keepTail);
QString joinRichText(const QString &first, const QString &second);
// Cuts a panel in two at a character of one caption ("Split Panel").
void splitPanel(StoryBoard *storyBoard, Halvern::Panel *panel, int captionColumn, int position);
// Folds the panels of the set into the target: summed duration, joined captions ("Merge Panels").
void mergePanels(StoryBoard *storyBoard, Halvern::Panel *target, const PanelIndexSet &indices);
// Moves the panels from a location on into a new scene right after ("Split Scene").
void splitScene(PanelSelection &selection, PanelLocation where);
// Puts the panels of the set into one scene of their own, at the place of the first ("Join Panels").
void joinPanels(PanelSelection &selection, const PanelIndexSet &indices);
// Makes every run of neighbouring panels of the set a scene of its own ("Separate Panels").
void separatePanels(PanelSelection &selection, const PanelIndexSet &indices);

// Deletes the panels of the set and scenes left empty ("Delete Panel"); the lowest index, or -1 for none.
int deleteSelectedPanels(StoryBoard *storyBoard, const PanelIndexSet &indices);
// Moves the panels of the set into a scene, the first in front of the panel at `index` ("Move Panel").
void moveSelectedPanels(StoryBoard *storyBoard, const PanelIndexSet &indices, Halvern::Scene *scene, int index);
// Moves the panels of the set into new scenes at a global panel position, one per run ("Move Panel").
void moveSelectedPanelsTo(PanelSelection &selection, const PanelIndexSet &indices, int globalIndex);
