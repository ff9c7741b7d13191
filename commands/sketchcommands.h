#pragma once

#include "placement.h"
#include "tsmartobject.h"

#include <QImage>
#include <QSize>
#include <QUndoCommand>

class Layer;
class Sketch;
class XSheetPage;

namespace Halvern
{
class Panel;
}

// Undoable steps that replace the pixels of drawing layers, recorded with pushUndo. Each does
// nothing for a null panel or page, or when there is nothing to clear.

// Clears the current layer of the panel's drawing: white for the background, transparent otherwise, with the
// placements of an upper layer reset ("Clear Layer").
void clearLayer(Halvern::Panel *panel);
// Whitens the background of the panel's drawing and removes every layer above it ("Clear Sketch").
void clearSketch(Halvern::Panel *panel);
// Whitens the panel's sketch note ("Clear Sketch Note").
void clearSketchNote(Halvern::Panel *panel);
// Makes the drawing of an exposure-sheet page transparent ("Clear Sketch").
void clearXSheetSketch(XSheetPage *page);

namespace PanelCmd
{
// Paints a picture into the current layer of a drawing, centred on the storyboard's canvas ("Import Image");
// made and pushed by its callers. The layer's earlier pixels come back exactly on undo.
class UndoImportImage : public QUndoCommand
{
public:
  UndoImportImage(Sketch *sketch, const QImage &picture, const QSize &canvasSize);

  void redo() override;
  void undo() override;

private:
  TSmartPointerT<Sketch> m_sketch;
  TSmartPointerT<Layer> m_layer;
  QImage m_picture;
  QImage m_oldImage;
  Placement m_startPlacement;
  Placement m_endPlacement;
  QSize m_canvasSize;
};
}
