#pragma once

#include <functional>

class QObject;
class QRunnable;
class QThreadPool;

// The program's own worker pools, their threads below the GUI thread's priority so that input and paints come
// first when they keep every core busy. Qt's painting and image conversion split large jobs over
// QThreadPool::globalInstance() and wait for them there, so no task of ours ever runs on that pool: a task that
// waits (for a layer another thread is reading, for a file) would hold a thread that Qt's painting, on any thread,
// may be waiting for.
namespace TThreadPools
{
// The bands of one frame, painted side by side; the caller paints bands itself as well, so a busy pool only slows
// a frame down.
QThreadPool *bands();
// Work that reads layers and may wait for another thread's read of the same file: thumbnails, background
// preloads, pictures rendered ahead of the player.
QThreadPool *loading();
// Pictures encoded and written by a save.
QThreadPool *encoding();
// Files of a save brought to the disk while the save goes on: its tasks wait on the disk, not the processor, so
// two threads keep up with every encoding thread.
QThreadPool *disk();
// Memory given back to the system away from the thread that let it go (the GUI thread): unmapping a large picture
// takes milliseconds. One thread; its tasks never wait, and no work of the program waits for them.
QThreadPool *freeing();
// Starts work on pool as a task of its own (tryStart: only when a thread is free at once). Qt's pool passes a task
// to its thread under locks of its own, which a race checker does not see: here the hand-over is made known to it,
// so that what the caller wrote before the start is seen by work as written before it. A task of higher priority
// is taken before those waiting with a lower one.
void start(QThreadPool *pool, std::function<void()> work, int priority = 0);
bool tryStart(QThreadPool *pool, std::function<void()> work);
// The task start() hands over, for an owner that starts it itself and may take it back from the pool's queue to
// run it on its own thread (as TKeyedTasks does); the pool deletes it once run.
QRunnable *task(std::function<void()> work);
// Runs work on the application's thread from its event loop, unless context, an object of that thread, is gone by
// then: how a task gives back what it made. Qt passes a posted call on under locks of its own, as it does a task;
// here the hand-back, like the hand-over, is made known to a race checker, so that what the task wrote before it
// is seen by work as written before it.
void handBack(QObject *context, std::function<void()> work);
// Runs the hand-backs posted so far, on the application's thread.
void runHandBacks();
// Runs work(i) for i = 0 .. count - 1 on the calling thread and on pool's free threads: whoever is free takes the
// next i, so a busy pool (or a caller that is itself a pool task) never leaves one waiting for a thread. Returns
// when every one is done.
void runOnFreeThreads(QThreadPool *pool, int count, const std::function<void(int)> &work);
// Sizes every pool above but the disk's and the freeing one's (tests run them with few threads).
void setMaxThreadCount(int count);
// Waits for every task on the pools, with what the tasks hold, and ends the pools' threads (a pool used later
// starts new ones, as low as before). Runs by itself when the application object is destroyed.
void waitForDone();
} // namespace TThreadPools
