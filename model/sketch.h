#pragma once

#include "tsmartobject.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTransform>

class Camera;
class Layer;
class QPainter;
class Transition;
class VectorObject;

namespace Halvern
{
class Panel;
}

// A drawing: raster layers bottom to top (layer 0 is the background) with vector objects over them, the
// view matrix it was last shown under and the layer being edited. A panel's drawing keeps its camera as
// object 0. An exposure-sheet page's sketch has no panel. The sketch holds one reference to every layer
// and object in its lists. Edited on the GUI thread; the last release deletes it there.
class Sketch : public QObject, public TSmartObject
{
  Q_OBJECT

public:
  explicit Sketch(Halvern::Panel *panel);
  // The drawing of an exposure-sheet page.
  Sketch();
  ~Sketch() override;

  Halvern::Panel *getPanel() const { return panel; }
  bool isXSheetSketch() const { return isXSheet; }

  void notifySketchModified() { emit sketchModified(); }

  int getLayerCount() const { return layers.size(); }
  Layer *getLayer(int index) const;
  int getLayerIndex(const Layer *layer) const;
  // The first layer of an empty sketch becomes its background, with identity placements.
  void addLayer(Layer *layer);
  void insertLayer(int index, Layer *layer);
  void removeLayerAt(int index);
  void removeLayer(Layer *layer);
  void clearAllLayers();
  void setLayersImageState(int state);
  void addXSheetBackground(const QSize &size);
  void addXSheetBackgroundFromFile(const QString &path);

  // Animated layers are counted from 1 among layers 1 .. count - 1; the background never counts.
  int getAnimatedLayerCount() const;
  Layer *getAnimatedLayer(int n) const;
  int getAnimatedLayerNumber(const Layer *layer) const;

  int getCurrentLayerIndex() const { return currentLayerIndex; }
  void setCurrentLayerIndex(int index);
  Layer *getCurrentLayer() const;
  QImage getCurrentLayerImage() const;
  QImage getCurrentLayerImageCopy() const;
  QTransform getCurrentLayerMatrix() const;
  void expandCurrentLayerToCanvas();

  QImage getLayerImage(int index) const;
  QImage getLayerImageCopy(int index) const;

  int getObjectCount() const { return objects.size(); }
  VectorObject *getObject(int index) const;
  void appendObject(VectorObject *object);
  void insertObject(int index, VectorObject *object);
  void insertNewObject(int index, VectorObject *object) { insertObject(index, object); }
  void removeObject(VectorObject *object);
  void removeObjectAt(int index);
  bool hasObjectWithSameRect(const VectorObject *object) const;
  Camera *getCamera() const { return camera; }
  void setCamera(Camera *newCamera);

  // A deep copy for another panel: camera, arrows, texts and layers.
  Sketch *clone(Halvern::Panel *newPanel) const;

  // Pictures of the drawing (sketchrender.cpp), all premultiplied ARGB32; opaque white stands for a hidden
  // background. render and renderRect show it as edited, renderFrame at a frame of its panel with the layers
  // moved and a fade laid over it; a transition of the wrong kind or of no length draws as none.
  QImage render(bool useViewMatrix, bool drawObjects, const QColor &background, double scale, bool smooth);
  QImage renderRect(const QRect &rect);
  QImage renderFrame(int frame, bool useViewMatrix, bool drawObjects, const Transition *transition);
  QImage renderPartnerFrame(const Transition *transition, bool useViewMatrix, bool drawObjects);
  // Paints the other panel of a dissolve or wipe, at the frame the transition shows it, onto output under matrix
  // (the partner's canvas to output), as renderFrameInto does; false, painting nothing, when there is none.
  bool renderPartnerFrameInto(QImage &output, const QTransform &matrix, const Transition *transition,
                              bool drawObjects);
  QImage renderBackground(bool drawObjects);
  QImage flatten();
  // Paints what renderFrame draws without view matrix onto a painter under its current world matrix (the
  // player's camera matrix), each layer transformed once unless the matrix enlarges the drawing.
  void paintFrame(QPainter &painter, int frame, bool drawObjects, const Transition *transition);

  // How renderFrameInto samples the pictures: Full gives exactly paintFrame's pixels; Scrub, for scrubbing and
  // interactive drags, draws every picture straight onto the output without smoothing, and onto a view 640 pixels
  // wide or more at half its resolution, each sampled pixel then covering 2 x 2 pixels of the view.
  enum class FrameQuality
  {
    Full,
    Scrub
  };
  // Paints the frame as paintFrame does onto output, under matrix (sketch to output) and over what output
  // holds, with the output split into bands painted on the worker threads. Full quality keeps one canvas-sized
  // picture per calling thread between frames for the layers it composes first, so that playing allocates
  // nothing.
  void renderFrameInto(QImage &output, const QTransform &matrix, int frame, bool drawObjects,
                       const Transition *transition, FrameQuality quality = FrameQuality::Full);

  // Paints the layers first .. last (0 is the background) of the frame onto output under matrix, over what output
  // holds, as renderFrameInto paints them when it does not enlarge the drawing; then renderOverlayInto lays the
  // objects and the fade over them. A run of layers that stays still can so be painted once and reused.
  void renderLayersInto(QImage &output, const QTransform &matrix, int frame, int first, int last,
                        FrameQuality quality = FrameQuality::Full);
  void renderOverlayInto(QImage &output, const QTransform &matrix, int frame, bool drawObjects,
                         const Transition *transition, FrameQuality quality = FrameQuality::Full);

  // The camera's framing at a frame of the panel and the matrix that maps it onto an output of a given size.
  QRectF getCameraRectAt(int frame) const;
  double getCameraAngleAt(int frame) const;
  QTransform getCameraMatrixAt(int frame, const QSize &output) const;
  QPair<double, double> getCameraScaleAt(int frame, const QSize &output) const;
  QTransform getPartnerCameraMatrix(const QSize &output, const Transition *transition) const;
  double getPartnerOpacity(int frame, const Transition *transition) const;
  double getWipeProgress(int frame, const Transition *transition) const;
  QRect getWipeRect(int frame, const Transition *transition, const QSize &output) const;

  QTransform viewMatrix;

signals:
  void sketchModified();
  void layerChanged();

protected:
  void destroy() const override;

private:
  QList<Layer *> layers;
  QList<VectorObject *> objects;
  Camera *camera = nullptr;
  Halvern::Panel *panel = nullptr;
  int currentLayerIndex = 0;
  bool isXSheet = false;
};

// Appends a layer to a list and adds the reference the list holds.
void appendLayerWithRef(QList<Layer *> &list, Layer *layer);
// Clones of every layer of a list, each with one reference.
QList<Layer *> cloneLayerList(const QList<Layer *> &list);

// The element at index, or null out of range.
template <class T>
T *getItemOrNull(const QList<T *> &list, int index)
{
  return index >= 0 && index < list.size() ? list.at(index) : nullptr;
}
