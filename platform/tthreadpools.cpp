#include "tthreadpools.h"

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

// Built on first use and never destroyed: a pool destroyed at exit waits for its tasks, which may still use
// objects already gone by then; the threads end with the process.
QThreadPool *pool(int which)
{
  static QThreadPool *const pools[] = {makePool("bands"), makePool("loading"), makePool("encoding")};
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

