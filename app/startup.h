#pragma once

#include "tfilepath.h"
#include "tofflinegl.h"

// Makes the settings that hold for the whole process, each for its reason (see startup.cpp): how the C library
// allocates large blocks, and that Qt delivers every pointer move and pen reading. Called first in main(), before
// any thread or window exists, and by the tests and benchmarks that rely on them.
void configureProcess();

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
