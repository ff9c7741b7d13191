#include "pictureprefetch.h"

#include "layer.h"
#include "panel.h"
#include "sketch.h"
#include "timagecache.h"

#include "tthreadpools.h"

PicturePrefetch *PicturePrefetch::instance()
{
  static PicturePrefetch prefetch;
  return &prefetch;
}

PicturePrefetch::PicturePrefetch() : m_reads(TThreadPools::loading()) {}

PicturePrefetch::~PicturePrefetch() = default;

void PicturePrefetch::fetchAhead(const QList<Halvern::Panel *> &panels, int current, int count)
{
  for (int step = 1; step <= count; ++step)
    if (current + step < panels.size())
      fetchPanel(panels[current + step]);
  if (current - 1 >= 0 && current - 1 < panels.size())
    fetchPanel(panels[current - 1]);
}

void PicturePrefetch::fetchPanel(Halvern::Panel *panel)
{
  Sketch *sketch = panel ? panel->getSketch() : nullptr;
  for (int i = 0; sketch && i < sketch->getLayerCount(); ++i) {
    Layer *layer = sketch->getLayer(i);
    if (!layer->hidden)
      fetchLayer(layer);
  }
}

bool PicturePrefetch::decompressOrNeedsRead(Layer *layer)
{
  TImageCache *cache = TImageCache::instance();
  if (cache->isCached(layer->cacheId)) {
    cache->prefetch(layer->cacheId);
    return false;
  }
  // Pixels never read, or dropped for room since, are read from the file they equal.
  return layer->imageState.load() != ImageModified && !layer->imageFile.isEmpty();
}

void PicturePrefetch::fetchLayer(Layer *layer)
{
  if (!decompressOrNeedsRead(layer))
    return;
  // What the read needs is taken here, on the view's thread; the reference keeps the layer alive meanwhile.
  const TSmartPointerT<Layer> held(layer);
  const TFilePath file = layer->imageFile;
  const bool isBackground = layer->isBackground;
  const QSize canvasSize = layer->canvasSize;
  m_reads.start(layer, [held, file, isBackground, canvasSize] {
    // The layer takes the picture only while it still reads that file and holds no pixels; its image state
    // belongs to the GUI thread, which marks it loaded on first use.
    held->adoptPicture(file, Layer::readPicture(file, isBackground, canvasSize), false);
  });
}

void PicturePrefetch::waitForDone()
{
  m_reads.waitForDone();
  TImageCache::instance()->waitForPrefetches();
}
