#include "startup.h"

#include "tenv.h"
#include "timagecache.h"
#include "tsystem.h"

#include <QCoreApplication>

#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace
{
// Makes every block of a megabyte or more (pictures, frames, files) memory of its own that goes back to the
// system when freed, for the whole program from its start. By default the allocator raises that threshold to the
// size of the largest block freed, after which such blocks come from the threads' own heaps, where blocks freed
// on many threads leave holes that trimming gives back only in part: a long movie export's peak would grow with
// its length. Fixing that threshold also fixes the heaps' trim threshold at its small default, which would give
// the top of a heap back after nearly every free: a save's encoding threads would fault the same memory in again
// for every picture, so the heaps keep up to 32 MB at their tops.
void mapLargeBlocks()
{
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 32 << 20);
#endif
}
}

void configureProcess()
{
  mapLargeBlocks();
}

void configureApplication()
{
  keepEveryPointerMove();
}

// The window system merges the pointer moves and pen readings it reads in one go, a stroke's press included,
// before the canvas sees the press: a stroke drawn while the program is busy would lose its corners. The merging
// is off from the start, so that it is off already when a stroke's first events queue up.
void keepEveryPointerMove()
{
  if (QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents))
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
  if (QCoreApplication::testAttribute(Qt::AA_CompressTabletEvents))
    QCoreApplication::setAttribute(Qt::AA_CompressTabletEvents, false);
}

TFilePath imageCacheDir()
{
  return TEnv::getStuffDir() + QStringLiteral("cache") + QString::number(TSystem::getProcessId());
}

void removeImageCacheDir()
{
  try {
    TImageCache::instance()->clear();
    TSystem::rmDirTree(imageCacheDir());
  } catch (...) {
    // The exit must never fail on a cache folder that could not go.
  }
}

void initEnvironment(TGLContextGetter currentContextGetter, TOfflineGL::ImpGenerator offlineGLFactory)
{
  // Picture and sound formats need no registration here: Qt's image plugins and libsndfile are ready on use.
  TEnv::setApplication(QStringLiteral("Tavorin"), QStringLiteral("3.4"));
  TEnv::setRootVarName(QStringLiteral("TAVORINROOT"));
  TEnv::setSystemVarPrefix(QStringLiteral("TAVORIN"));

  tglSetCurrentContextGetter(std::move(currentContextGetter));
  TOfflineGL::defineImpGenerator(std::move(offlineGLFactory));

  const TFilePath cacheDir = imageCacheDir();
  if (!TFileStatus(cacheDir).doesExist())
    TSystem::mkDir(cacheDir);
  TImageCache::instance()->setRootDir(cacheDir);
  std::atexit(removeImageCacheDir);
}
