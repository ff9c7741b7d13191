#include "pictureprefetch.h"

#include "layer.h"
#include "panel.h"
#include "sketch.h"
#include "timagecache.h"

#include <QMutexLocker>
#include <QThread>

#include <algorithm>

PicturePrefetch *PicturePrefetch::instance()
{
  static PicturePrefetch prefetch;
  return &prefetch;
}

PicturePrefetch::PicturePrefetch()
{
  m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
}

PicturePrefetch::~PicturePrefetch()
{
  m_pool.waitForDone();
}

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

void PicturePrefetch::fetchLayer(Layer *layer)
{
  TImageCache *cache = TImageCache::instance();
  if (cache->isCached(layer->cacheId)) {
    cache->prefetch(layer->cacheId);
    return;
  }
  // Pixels never read, or dropped for room since, are read from the file they equal.
  if (layer->imageState.load() == ImageModified || layer->imageFile.isEmpty())
    return;
  {
    QMutexLocker locker(&m_mutex);
    if (!m_reading.insert(layer).second)
      return;
  }
  // What the read needs is taken here, on the view's thread; the reference keeps the layer alive meanwhile.
  layer->addRef();
  const TFilePath file = layer->imageFile;
  const bool isBackground = layer->isBackground;
  const QSize canvasSize = layer->canvasSize;
  m_pool.start([this, layer, file, isBackground, canvasSize] {
    // The layer takes the picture only while it still reads that file and holds no pixels.
    layer->adoptPicture(file, Layer::readPicture(file, isBackground, canvasSize));
    {
      QMutexLocker locker(&m_mutex);
      m_reading.erase(layer);
    }
    layer->release();
  });
}

void PicturePrefetch::waitForDone()
{
  m_pool.waitForDone();
  TImageCache::instance()->waitForPrefetches();
}
