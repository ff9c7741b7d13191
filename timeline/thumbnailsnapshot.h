#pragma once

#include "layer.h"
#include "tsmartobject.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QTransform>

class Sketch;

// What a panel's flattened picture is made of, taken on the GUI thread so that a worker can draw it while the
// sketch is edited: the layers are held by reference (their pixels come from the locked image cache or their
// file), their placements and visibility are copied.
class ThumbnailSnapshot
{
public:
  // An empty snapshot for a null sketch or one without a background.
  static ThumbnailSnapshot take(Sketch *sketch);

  bool isEmpty() const { return !background; }
  QSize getCanvasSize() const { return canvasSize; }
  // The flattened panel drawn straight into a picture of the given size, ignoring the aspect ratio, each layer
  // sampled once without smoothing. Safe on any thread.
  QImage render(const QSize &size) const;
  // The drawing as its canvas shows it: under a view matrix at a scale of the canvas size, over a colour, the
  // upper layers cut off at the canvas's edges. Safe on any thread.
  QImage renderView(const QTransform &view, double scale, const QColor &background) const;

private:
  struct PlacedLayer
  {
    TSmartPointerT<Layer> layer;
    QTransform matrix;
    // Where the picture stands once its size is known.
    Layer::PictureBox box;
  };

  TSmartPointerT<Layer> background;
  bool backgroundHidden = false;
  QSize canvasSize;
  QList<PlacedLayer> layers;
};

// The timeline's thumbnail of a snapshot: the panel at 140 x 96 sampled fast, then smoothed down to 70 x 48.
QImage makeTimeLineThumbnail(const ThumbnailSnapshot &snapshot);
