#include "pictureloads.h"

#include <QFutureWatcher>

PictureLoads *PictureLoads::instance()
{
  static PictureLoads loads;
  return &loads;
}

void PictureLoads::watch(QFutureWatcherBase *watcher)
{
  if (watchers.contains(watcher))
    return;
  watchers.insert(watcher);
  for (auto signal : {&QFutureWatcherBase::started, &QFutureWatcherBase::finished, &QFutureWatcherBase::canceled})
    connect(watcher, signal, this, &PictureLoads::update);
  connect(watcher, &QFutureWatcherBase::progressRangeChanged, this, &PictureLoads::update);
  connect(watcher, &QFutureWatcherBase::progressValueChanged, this, &PictureLoads::update);
  connect(watcher, &QObject::destroyed, this, [this, watcher] {
    watchers.remove(watcher);
    update();
  });
  update();
}

void PictureLoads::update()
{
  int newTotal = 0;
  int newDone = 0;
  for (const QFutureWatcherBase *watcher : std::as_const(watchers)) {
    // A cancelled job reads nothing more that a view waits for, though its worker may finish a picture.
    if (!watcher->isRunning() || watcher->isCanceled())
      continue;
    newTotal += watcher->progressMaximum() - watcher->progressMinimum();
    newDone += watcher->progressValue() - watcher->progressMinimum();
  }
  if (newTotal == total && newDone == done)
    return;
  total = newTotal;
  done = newDone;
  emit progressChanged(done, total);
}
