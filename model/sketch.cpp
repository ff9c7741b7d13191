/*
 * Manages the layers and vector objects of a drawing: their order, their references and the camera
 * among them. Each list entry stands for one reference, taken on insertion and given back on
 * removal or in the destructor. The camera pointer is a shortcut to an entry of the object list
 * and has no reference of its own, so removing that entry also clears the pointer. Timing is
 * checked against the panel's duration when a layer is inserted or a camera set. Most changes to
 * the lists send no signal; the caller announces them with notifySketchModified.
 */
#include "sketch.h"

#include "camera.h"
#include "layer.h"
#include "modelcontext.h"
#include "panel.h"
#include "vectorobject.h"

namespace
{
// Both kinds of exposure-sheet background layer get this name.
const QString xsheetBackgroundName = QStringLiteral("XSHBG");

// Timing whose offsets do not fit the panel's duration is dropped. An exposure-sheet sketch has no panel
// and so no duration to check against.
void fitTimingToPanel(MotionTiming *timed, const Halvern::Panel *panel)
{
  // Summed in 64 bits so that two huge offsets from a damaged file do not wrap round and pass.
  if (!panel || qint64(timed->StartOffset) + timed->EndOffset <= panel->getDuration())
    return;
  // With a duration of 24, offsets 20 and 10 add up to 30, so all four values go back to 0; the
  // eases are dropped along with the offsets.
  timed->StartOffset = 0;
  timed->EndOffset = 0;
  timed->EaseIn = 0;
  timed->EaseOut = 0;
}
}

Sketch::Sketch(Halvern::Panel *panel) : panel(panel) {}

Sketch::Sketch() : isXSheet(true) {}

Sketch::~Sketch()
{
  // The camera is released with the objects, as it is one of them.
  for (Layer *layer : std::as_const(layers))
    layer->release();
  for (VectorObject *object : std::as_const(objects))
    object->release();
}

void Sketch::destroy() const
{
  // A worker may drop the last reference; the QObject must still die on the thread it lives in.
  deleteOnOwnThread(this);
}

Layer *Sketch::getLayer(int index) const
{
  return getItemOrNull(layers, index);
}

int Sketch::getLayerIndex(const Layer *layer) const
{
  return layers.indexOf(const_cast<Layer *>(layer));
}

void Sketch::addLayer(Layer *layer)
{
  // Tested before the append, while an empty list still shows that this layer will be the
  // background.
  if (layers.isEmpty()) {
    layer->isBackground = true;
    layer->setPlacement(Placement(), StartMatrix);
    layer->setPlacement(Placement(), EndMatrix);
  }
  appendLayerWithRef(layers, layer);
}

void Sketch::insertLayer(int index, Layer *layer)
{
  // Unlike addLayer, this leaves the background flag and the placements as they are, even at index
  // 0. An index outside the list changes nothing, and no reference is taken.
  if (index < 0 || index > layers.size())
    return;
  if (layer->isAnimated())
    fitTimingToPanel(layer, panel);
  layers.insert(index, layer);
  layer->addRef();
}

void Sketch::removeLayerAt(int index)
{
  if (index < 0 || index >= layers.size())
    return;
  // The current layer index is not adjusted, so the caller has to set it again when the removal
  // shifts or removes the layer being edited.
  layers.takeAt(index)->release();
}

void Sketch::removeLayer(Layer *layer)
{
  const int index = getLayerIndex(layer);
  if (index >= 0)
    removeLayerAt(index);
}

void Sketch::clearAllLayers()
{
  // The layers stay in the list; one signal follows when all of them have been cleared.
  for (Layer *layer : std::as_const(layers))
    layer->clear();
  emit sketchModified();
}

void Sketch::setLayersImageState(int state)
{
  for (Layer *layer : std::as_const(layers))
    layer->imageState = state;
}

void Sketch::addXSheetBackground(const QSize &size)
{
  auto *layer = new Layer(size, false);
  layer->name = xsheetBackgroundName;
  // Appended without addLayer, so the background flag and placements are not set here. The layer
  // becomes layer 0 only if the sketch was empty.
  appendLayerWithRef(layers, layer);
}

void Sketch::addXSheetBackgroundFromFile(const QString &path)
{
  auto *layer = new Layer(TFilePath(path), Placement(), false);
  layer->name = xsheetBackgroundName;
  appendLayerWithRef(layers, layer);
}

int Sketch::getAnimatedLayerCount() const
{
  int count = 0;
  for (int i = 1; i < layers.size(); ++i)
    if (layers.at(i)->isAnimated())
      ++count;
  return count;
}

Layer *Sketch::getAnimatedLayer(int n) const
{
  if (n < 1)
    return nullptr;
  for (int i = 1; i < layers.size(); ++i)
    if (layers.at(i)->isAnimated() && --n == 0)
      return layers.at(i);
  return nullptr;
}

int Sketch::getAnimatedLayerNumber(const Layer *layer) const
{
  // One more than the animated layers before this one. The loop starts at 1, so for the
  // background, as for a layer not in the list, the result is the animated count plus 1.
  int number = 1;
  for (int i = 1; i < layers.size() && layers.at(i) != layer; ++i)
    if (layers.at(i)->isAnimated())
      ++number;
  return number;
}

void Sketch::setCurrentLayerIndex(int index)
{
  // The index is stored unchecked; while it lies outside the list, getCurrentLayer gives null and
  // the image getters a null image.
  currentLayerIndex = index;
  emit layerChanged();
}

Layer *Sketch::getCurrentLayer() const
{
  return getLayer(currentLayerIndex);
}

QImage Sketch::getCurrentLayerImage() const
{
  return getLayerImage(currentLayerIndex);
}

QImage Sketch::getCurrentLayerImageCopy() const
{
  return getLayerImageCopy(currentLayerIndex);
}

QTransform Sketch::getCurrentLayerMatrix() const
{
  const Layer *layer = getCurrentLayer();
  return layer ? layer->getCurrentMatrix() : QTransform();
}

void Sketch::expandCurrentLayerToCanvas()
{
  if (Layer *layer = getCurrentLayer())
    layer->expandToCanvas();
}

QImage Sketch::getLayerImage(int index) const
{
  Layer *layer = getLayer(index);
  return layer ? layer->getImage() : QImage();
}

QImage Sketch::getLayerImageCopy(int index) const
{
  Layer *layer = getLayer(index);
  return layer ? layer->getImageCopy() : QImage();
}

VectorObject *Sketch::getObject(int index) const
{
  return getItemOrNull(objects, index);
}

void Sketch::appendObject(VectorObject *object)
{
  objects.append(object);
  object->addRef();
}

void Sketch::insertObject(int index, VectorObject *object)
{
  // An index out of range is clamped, not refused as in insertLayer: in a list of three, -1
  // inserts at 0 and 9 at the end.
  objects.insert(qBound(0, index, int(objects.size())), object);
  object->addRef();
}

void Sketch::removeObject(VectorObject *object)
{
  const int index = objects.indexOf(object);
  if (index >= 0)
    removeObjectAt(index);
}

void Sketch::removeObjectAt(int index)
{
  if (index < 0 || index >= objects.size())
    return;
  VectorObject *object = objects.takeAt(index);
  // The pointer has to go before the release, which may delete the camera and would leave it
  // dangling.
  if (object == camera)
    camera = nullptr;
  object->release();
}

bool Sketch::hasObjectWithSameRect(const VectorObject *object) const
{
  const QRectF rect = object->boundingRect();
  for (const VectorObject *other : objects)
    if (other->boundingRect() == rect)
      return true;
  return false;
}

void Sketch::setCamera(Camera *newCamera)
{
  // Setting the same camera again must stop here: removing it below could delete it before it is
  // listed again.
  if (newCamera == camera)
    return;
  fitTimingToPanel(newCamera, panel);
  // This also resets the camera pointer, so the new one is stored only afterwards.
  if (camera)
    removeObject(camera);
  objects.prepend(newCamera);
  camera = newCamera;
  newCamera->addRef();
}

Sketch *Sketch::clone(Halvern::Panel *newPanel) const
{
  auto *copy = new Sketch(newPanel);
  // The new panel must already have its duration, because setCamera checks the cloned timing
  // against it.
  if (camera)
    copy->setCamera(static_cast<Camera *>(camera->clone()));
  copy->viewMatrix = viewMatrix;
  // The camera is left out here because it has already been cloned above.
  for (const VectorObject *object : objects)
    if (object->getType() == ArrowType || object->getType() == TextType)
      copy->appendObject(object->clone());
  // Going bottom to top makes the first clone the copy's background, with identity placements.
  for (Layer *layer : layers)
    copy->addLayer(layer->clone());
  return copy;
}

void appendLayerWithRef(QList<Layer *> &list, Layer *layer)
{
  list.append(layer);
  layer->addRef();
}

// The caller owns the reference on each clone and has to release it.
QList<Layer *> cloneLayerList(const QList<Layer *> &list)
{
  QList<Layer *> copies;
  for (Layer *layer : list)
    appendLayerWithRef(copies, layer->clone());
  return copies;
}
