#pragma once

#include <QImage>
#include <QString>

namespace Halvern
{
class Panel;
}

// Undoable edits of a panel's layer list, pushed on TApp's current undo stack. Each does nothing for a null
// panel, a panel without a sketch, or without an undo stack.

// Appends a layer on top and makes it current ("Add Layer"): blank and canvas-sized for a null picture,
// otherwise the canvas-sized picture cropped to what it shows.
void addLayer(Halvern::Panel *panel, const QString &name, const QImage &picture);
// Moves the layer at one index to another and makes it current ("Move Layer"); every layer is then written
// again at the next save, since the pictures are named after their indices. The background never moves and
// no layer takes its place.
void moveLayer(Halvern::Panel *panel, int from, int to);
// Renames the layer at an index ("Rename Layer").
void renameLayer(Halvern::Panel *panel, int index, const QString &name);
