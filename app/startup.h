#pragma once

#include "tfilepath.h"
#include "tofflinegl.h"

// Makes the settings that hold for the whole process, for its reason (see startup.cpp): how the C library
// allocates large blocks. Called first in main(), before any thread or window exists, and by the tests and
// benchmarks that rely on it.
void configureProcess();

// Makes the settings of the application object: that Qt delivers every pointer move and pen reading. Called right
// after the application object is made (the window system's plugin, loaded while it is built, switches Qt's
// merging of them on), by main() and by the tests and benchmarks that draw as the program does.
void configureApplication();

// Switches Qt's merging of pointer moves and pen readings off again when something switched it on since start-up;
// called where a stroke begins, which needs every move.
void keepEveryPointerMove();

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
