#pragma once

#include <QImage>
#include <QString>

#include <set>

class Layer;
class QSize;
class Sketch;

namespace Halvern
{
class Panel;
}

// Undoable edits of a panel's layer list, recorded with pushUndo. Each does nothing for a null panel or a
// panel without a sketch.

// Appends a layer on top and makes it current ("Add Layer"): blank and canvas-sized for a null picture,
// otherwise the canvas-sized picture cropped to what it shows.
void addLayer(Halvern::Panel *panel, const QString &name, const QImage &picture);
// Deletes the layer at an index, never the background, and makes the one below current ("Delete Layer").
void deleteLayer(Halvern::Panel *panel, int index);
// Moves the layer at one index to another and makes it current ("Move Layer"); every layer is then written
// again at the next save, since the pictures are named after their indices. The background never moves and
// no layer takes its place.
void moveLayer(Halvern::Panel *panel, int from, int to);
// Renames the layer at an index ("Rename Layer").
void renameLayer(Halvern::Panel *panel, int index, const QString &name);
// Draws the layers at the indices, each where it shows, into the lowest of them and deletes the others
// ("Merge Layers"); the merged picture has the size of the storyboard's canvas.
void mergeLayers(Halvern::Panel *panel, const std::set<int> &indices, const QSize &canvasSize);
// Edits of the current layer's animation: its shown placement without rotation ("Reset Rotation"), both
// placements at rest with no timing ("Reset Animation"), start and end exchanged ("Reverse Animation").
void resetLayerRotation(Halvern::Panel *panel);
void resetLayerAnimation(Halvern::Panel *panel);
void flipLayerAnimation(Halvern::Panel *panel);
// Records a timing change already made on the layer ("Edit Layer Animation").
void setLayerAnimationParams(Sketch *sketch, Layer *layer, int previousStartOffset, int previousEndOffset,
                             int previousEaseIn, int previousEaseOut);
// Removes the rotation of the panel's view, keeping its zoom and the shown canvas centre ("Reset Canvas
// Rotation"); the view turns about the centre of the storyboard's canvas.
void resetCanvasRotation(Halvern::Panel *panel, const QSize &canvasSize);

// Layers that leave the document keep their pixels in memory, so that nothing needs their picture files any
// more; layers whose picture names change, or that come back, are written anew at the next save.
void keepLayerPixels(Sketch *sketch);
void markLayersForRewrite(Sketch *sketch);
