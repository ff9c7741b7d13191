#include "backgroundpreload.h"

#include "layer.h"
#include "panel.h"
#include "pictureloads.h"
#include "sketch.h"
#include "tthreadpools.h"
#include "tworkerhook.h"

namespace
{
TWorkerHook &workerHook()
{
  static TWorkerHook hook;
  return hook;
}

Layer *backgroundOf(const Halvern::Panel *panel)
{
  const Sketch *sketch = panel ? panel->getSketch() : nullptr;
  return sketch ? sketch->getLayer(0) : nullptr;
}
} // namespace

BackgroundPreload::BackgroundPreload(QObject *parent) : QObject(parent)
{
  connect(preloads.watcher(), &QFutureWatcherBase::resultReadyAt, this, &BackgroundPreload::onResultReadyAt);
  PictureLoads::instance()->watch(preloads.watcher());
}

BackgroundPreload::~BackgroundPreload()
{
  cancelAndWait();
}

void BackgroundPreload::setWorkerHook(std::function<void()> hook)
{
  workerHook().set(std::move(hook));
}

BackgroundPreload::Item BackgroundPreload::preloadBackgroundLayer(const Item &item)
{
  workerHook()();
  // Read into the cache without touching the image state, which belongs to the GUI thread.
  if (item.layer)
    item.layer->getRaster(false);
  return item;
}

QList<Halvern::Panel *> BackgroundPreload::start(const QList<Halvern::Panel *> &panels)
{
  preloadList.clear();
  QList<Item> items;
  QList<Halvern::Panel *> handed;
  for (Halvern::Panel *panel : panels) {
    Layer *background = backgroundOf(panel);
    if (!background || background->imageState != ImageInFile)
      continue;
    items.append(Item{int(preloadList.size()), TSmartPointerT<Layer>(background)});
    preloadList.append(panel);
    handed.append(panel);
  }
  // An empty job still replaces the watched one, so that no late result of the cancelled job arrives.
  preloads.start(TThreadPools::loading(), items, &BackgroundPreload::preloadBackgroundLayer);
  return handed;
}

void BackgroundPreload::cancelAndWait()
{
  preloads.cancel();
  preloads.waitForFinished();
  preloadList.clear();
}

bool BackgroundPreload::isRunning() const
{
  return preloads.isRunning();
}

QList<Halvern::Panel *> BackgroundPreload::getPreloadList() const
{
  QList<Halvern::Panel *> panels;
  for (const QPointer<Halvern::Panel> &panel : preloadList)
    if (panel)
      panels.append(panel);
  return panels;
}

void BackgroundPreload::onResultReadyAt(int index)
{
  const Item item = preloads.takeResult(index);
  Halvern::Panel *panel = preloadList.value(item.slot);
  // The panel may be gone, or its drawing replaced, since the job started.
  if (!panel || backgroundOf(panel) != item.layer.getPointer())
    return;
  // Only pixels still equal to the file count as loaded; a picture drawn on meanwhile stays modified.
  int expected = ImageInFile;
  item.layer->imageState.compare_exchange_strong(expected, ImageLoaded);
  emit backgroundLoaded(panel);
}
