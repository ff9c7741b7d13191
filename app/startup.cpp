#include "startup.h"

#include "tenv.h"
#include "timagecache.h"
#include "tsystem.h"

#include <cstdlib>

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
