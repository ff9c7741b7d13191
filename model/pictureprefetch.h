#pragma once

#include "tkeyedtasks.h"

#include <QList>

class Layer;

namespace Halvern
{
class Panel;
}

// Brings the pictures of the panels a view is about to show into memory on the program's loading pool (never Qt's
// global pool, which Qt's painting uses): a picture the image cache holds compressed is decompressed, one still only in
// its file is read. The view then finds them ready instead of waiting for them.
class PicturePrefetch
{
public:
  static PicturePrefetch *instance();
  ~PicturePrefetch();

  // The panels after panels[current] (count of them) and the one before it, nearest first.
  void fetchAhead(const QList<Halvern::Panel *> &panels, int current, int count = 4);
  // The pictures of one panel's visible layers.
  void fetchPanel(Halvern::Panel *panel);
  // Waits until every fetch asked for so far is done.
  void waitForDone();

  // Starts decompressing the layer's picture on the image cache's threads when the cache keeps it compressed.
  // True when its pixels are to be read from its file instead: never read, or let go for room since; false too for
  // pixels that live only in memory or a layer without a file.
  static bool decompressOrNeedsRead(Layer *layer);

  PicturePrefetch(const PicturePrefetch &) = delete;
  PicturePrefetch &operator=(const PicturePrefetch &) = delete;

private:
  PicturePrefetch();
  void fetchLayer(Layer *layer);

  // The reads that wait or run, each layer's once at a time.
  TKeyedTasks<const Layer *> m_reads;
};
