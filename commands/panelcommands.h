#pragma once

namespace Halvern
{
class Scene;
}

// Where a panel sits: the scene's index in the storyboard and the panel's index inside that scene.
struct PanelLocation
{
  int scene = 0;
  int panel = 0;
};

// Undoable edits of the storyboard's scene structure. Each works on the current storyboard of
// StoryBoardHandle and pushes on TApp's current undo stack; without either it does nothing (and returns null).

// A new scene with one new panel at a scene index (the end when the index equals the scene count), as the
// step "Add Scene"; its panel becomes the single selected and current panel.
Halvern::Scene *addScene(int sceneIndex);
// An existing scene (a pasted panel's) put at a scene index, as the step "Insert Scene".
void insertScene(Halvern::Scene *scene, int sceneIndex);
// An empty scene pushed without a macro of its own, for use inside larger edits.
Halvern::Scene *createEmptyScene(int sceneIndex);
// Removes the scene at an index, with its panels, as the step "Delete Scene".
void deleteScene(int sceneIndex);
// Deletes every scene without panels, from the last one down.
void deleteEmptyScenes();
