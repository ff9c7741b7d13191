#pragma once

#include "tfilepath.h"
#include "tofflinegl.h"

// Brings the core services up before the application object exists: the environment names, the GL context
// getter and off-screen GL factory (which live in the canvas library, so the caller hands them in) and this
// process's own image-cache folder, which an exit handler removes again.
void initEnvironment(TGLContextGetter currentContextGetter = TGLContextGetter(),
                     TOfflineGL::ImpGenerator offlineGLFactory = TOfflineGL::ImpGenerator());

// The folder "cache/<process id>" under the stuff folder.
TFilePath imageCacheDir();

// Empties the image cache and removes this process's cache folder; errors are ignored. Registered with
// std::atexit by initEnvironment.
void removeImageCacheDir();
