#pragma once

#include "tfilepath.h"

// Brings the core services up before the application object exists: the environment names, the off-screen
// GL factory and this process's own image-cache folder, which an exit handler removes again.
void initEnvironment();

// The folder "cache/<process id>" under the stuff folder.
TFilePath imageCacheDir();

// Empties the image cache and removes this process's cache folder; errors are ignored. Registered with
// std::atexit by initEnvironment.
void removeImageCacheDir();
