#include "tthreadpools.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace
{
QThreadPool *makePool(const char *name)
{
  auto *pool = new QThreadPool;
  pool->setObjectName(QString::fromLatin1(name));
  pool->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
  // A pool's threads end after a while idle; a frame's bands come again every few milliseconds.
  pool->setExpiryTimeout(30000);
  return pool;
}

// Built on first use and never destroyed. Their tasks are done, and their threads ended, when the application
// object goes (as Qt does with its global pool): a task's last references to model objects would otherwise be
// dropped while exit destroys the statics those objects use (the image cache, the layer registry), and a thread
// ending on expiry would meet Qt's own statics half destroyed.
QThreadPool *pool(int which)
{
  static QThreadPool *const pools[] = {makePool("bands"), makePool("loading"), makePool("encoding")};
  static const bool drainedWithTheApplication = (qAddPostRoutine(TThreadPools::waitForDone), true);
  Q_UNUSED(drainedWithTheApplication);
  return pools[which];
}
} // namespace

QThreadPool *TThreadPools::bands()
{
  return pool(0);
}

QThreadPool *TThreadPools::loading()
{
  return pool(1);
}

QThreadPool *TThreadPools::encoding()
{
  return pool(2);
}

void TThreadPools::setMaxThreadCount(int count)
{
  for (QThreadPool *p : {bands(), loading(), encoding()})
    p->setMaxThreadCount(std::max(1, count));
}

void TThreadPools::waitForDone()
{
  for (QThreadPool *p : {bands(), loading(), encoding()})
    p->waitForDone();
}
