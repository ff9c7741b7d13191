#pragma once

#include "tmappedtasks.h"
#include "tsmartobject.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class Layer;

namespace Halvern
{
class Panel;
}

// Reads the background pictures of shown panels into the image cache on the loading pool, so that a view shows
// its panels at once and each sketch follows when its picture is in memory. Only backgrounds still only in their
// file are handed over. The worker holds a reference to each layer it reads and touches nothing else; the
// layer's image state and the views change on the GUI thread when a result arrives, and a layer modified
// meanwhile keeps its state.
class BackgroundPreload : public QObject
{
  Q_OBJECT

public:
  explicit BackgroundPreload(QObject *parent = nullptr);
  // Cancels the jobs and waits for them.
  ~BackgroundPreload() override;

  // A new job for those panels whose background is not loaded yet; a running job is cancelled without waiting
  // (its worker finishes the picture it is reading and stops). Answers the panels handed to the job.
  QList<Halvern::Panel *> start(const QList<Halvern::Panel *> &panels);
  // Cancels and waits for every job, those cancelled before included: before the panels' storyboard goes,
  // nothing may still read them.
  void cancelAndWait();
  bool isRunning() const;
  // The panels of the last job that still exist.
  QList<Halvern::Panel *> getPreloadList() const;

  // Called by the worker before each picture it reads (tests hold a worker with it); empty by default.
  static void setWorkerHook(std::function<void()> hook);

signals:
  // On the GUI thread: the panel's background is in the cache and marked loaded.
  void backgroundLoaded(Halvern::Panel *panel);

private slots:
  void onResultReadyAt(int index);

private:
  struct Item
  {
    int slot = -1;
    TSmartPointerT<Layer> layer;
  };
  static Item preloadBackgroundLayer(const Item &item);

  TMappedTasks<Item> preloads;
  QList<QPointer<Halvern::Panel>> preloadList;
};
