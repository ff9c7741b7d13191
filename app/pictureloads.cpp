/*
 * Adds up the progress of the watched jobs into one pair of sums. Watcher signals are gathered
 * into one queued call of update(), and the timer calls it directly; it moves ended jobs into
 * endedTotal and emits progressChanged() only when a sum differs.
 */
#include "pictureloads.h"

#include <QFutureWatcher>

PictureLoads *PictureLoads::instance()
{
  static PictureLoads loads;
  return &loads;
}

PictureLoads::PictureLoads()
{
  refresh.setInterval(100);
  connect(&refresh, &QTimer::timeout, this, &PictureLoads::update);
}

void PictureLoads::watch(QFutureWatcherBase *watcher)
{
  if (watchers.contains(watcher))
    return;
  watchers.insert(watcher);
  for (auto signal : {&QFutureWatcherBase::started, &QFutureWatcherBase::finished, &QFutureWatcherBase::canceled})
    connect(watcher, signal, this, &PictureLoads::updateLater);
  connect(watcher, &QFutureWatcherBase::progressRangeChanged, this, &PictureLoads::updateLater);
  connect(watcher, &QFutureWatcherBase::progressValueChanged, this, &PictureLoads::updateLater);
  // The watcher serves only as a key here: when QObject announces its end, the derived part is
  // already gone, so nothing may be called on it.
  connect(watcher, &QObject::destroyed, this, [this, watcher] {
    watchers.remove(watcher);
    ended(watcher);
    updateLater();
  });
  updateLater();
}

void PictureLoads::updateLater()
{
  if (updateQueued)
    return;
  updateQueued = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the sums are taken, so that a change arriving meanwhile queues another
        // call.
        updateQueued = false;
        update();
      },
      Qt::QueuedConnection);
}

void PictureLoads::ended(QFutureWatcherBase *watcher)
{
  const auto job = running.constFind(watcher);
  if (job == running.cend())
    return;
  endedTotal += job->total;
  running.erase(job);
}

void PictureLoads::update()
{
  for (QFutureWatcherBase *watcher : std::as_const(watchers)) {
    // A cancelled job reads nothing more that a view waits for, though its worker may finish a picture.
    if (!watcher->isRunning() || watcher->isCanceled()) {
      ended(watcher);
      continue;
    }
    const Job job{watcher->progressMaximum() - watcher->progressMinimum(),
                  watcher->progressValue() - watcher->progressMinimum()};
    // A watcher given its next job before its last was seen to end: the last one ended.
    const auto last = running.constFind(watcher);
    // A watcher last seen at 8 of 10 that now tells 0 of 20 has a new job: 10 goes to endedTotal,
    // and the sums become 10 of 30.
    if (last != running.cend() && (job.total < last->total || job.done < last->done))
      ended(watcher);
    running.insert(watcher, job);
  }
  int newTotal = 0;
  int newDone = 0;
  if (running.isEmpty()) {
    endedTotal = 0;
    refresh.stop();
  } else {
    if (!refresh.isActive())
      refresh.start();
    newTotal = newDone = endedTotal;
    for (const Job &job : std::as_const(running)) {
      newTotal += job.total;
      newDone += job.done;
    }
  }
  if (newTotal == total && newDone == done)
    return;
  total = newTotal;
  done = newDone;
  emit progressChanged(done, total);
}
