#include "playerthreads.h"

#include "layer.h"
#include "tthreadpools.h"
#include "tworkerhook.h"

#include <vector>

PlayerWorkerThread::PlayerWorkerThread(QObject *parent) : QThread(parent) {}

PlayerWorkerThread::~PlayerWorkerThread()
{
  stopAndWait();
}

void PlayerWorkerThread::stopAndWait()
{
  {
    std::lock_guard<std::mutex> locker(mutex);
    stopRequested = true;
    wakeUp.notify_all();
  }
  wait();
  // The thread's last steps were under the mutex: taking it once more orders them before what follows the stop.
  std::lock_guard<std::mutex> locker(mutex);
}

int PlayerWorkerThread::getJobCount() const
{
  std::lock_guard<std::mutex> locker(mutex);
  return jobCount;
}

void PlayerWorkerThread::post(const std::function<void()> &store)
{
  std::lock_guard<std::mutex> locker(mutex);
  if (stopRequested)
    return;
  store();
  if (isRunning()) {
    requestPending = true;
    wakeUp.notify_all();
  } else {
    start(QThread::NormalPriority);
  }
}

void PlayerWorkerThread::run()
{
  for (;;) {
    {
      std::lock_guard<std::mutex> locker(mutex);
      if (stopRequested)
        return;
      takeRequest();
    }
    doJob();
    std::unique_lock<std::mutex> locker(mutex);
    ++jobCount;
    // Neither a request nor a stop that came while the job ran is lost: both set their flag under the mutex.
    wakeUp.wait(locker, [this] { return requestPending || stopRequested; });
    requestPending = false;
  }
}

namespace
{
TWorkerHook &loaderHook()
{
  static TWorkerHook hook;
  return hook;
}
} // namespace

LoadPanelImagesThread::LoadPanelImagesThread(QObject *parent) : PlayerWorkerThread(parent)
{
  qRegisterMetaType<PanelPictureRequest>();
}

LoadPanelImagesThread::~LoadPanelImagesThread()
{
  stopAndWait();
}

void LoadPanelImagesThread::setWorkerHook(std::function<void()> hook)
{
  loaderHook().set(std::move(hook));
}

void LoadPanelImagesThread::requestPictures(const QList<PanelPictureRequest> &pictures)
{
  post([&] { requested = pictures; });
}

void LoadPanelImagesThread::takeRequest()
{
  // Taken, not copied: the layers of a request done are let go with it.
  working = std::move(requested);
  requested.clear();
}

namespace
{
// Reads the requested pictures side by side on the calling thread and the loading pool's free threads, then hands
// each to its request's layer there and to delivered.
void readAndHandOver(const QList<PanelPictureRequest> &requests, bool hooked,
                     const std::function<void(const PanelPictureRequest &, const QImage &)> &delivered)
{
  std::vector<QImage> pictures(size_t(requests.size()));
  const PanelPictureRequest *wanted = requests.constData();
  QImage *read = pictures.data();
  // The calling thread reads too: the pool's threads may all be busy with an earlier read ahead, and play start
  // must not wait for them.
  TThreadPools::runOnFreeThreads(TThreadPools::loading(), int(requests.size()), [wanted, read, hooked](int i) {
    if (hooked)
      loaderHook()();
    read[i] = Layer::readPicture(wanted[i].imageFile, wanted[i].isBackground, wanted[i].canvasSize);
  });
  // Handed over on the calling thread, where waiting for a layer that another thread is reading holds no pool
  // thread.
  for (int i = 0; i < requests.size(); ++i) {
    const QImage &picture = pictures[size_t(i)];
    if (picture.isNull())
      continue;
    if (wanted[i].layer)
      wanted[i].layer->adoptPicture(wanted[i].imageFile, picture);
    if (delivered)
      delivered(wanted[i], picture);
  }
}
} // namespace

void LoadPanelImagesThread::readNow(const QList<PanelPictureRequest> &pictures)
{
  readAndHandOver(pictures, false, nullptr);
}

void LoadPanelImagesThread::doJob()
{
  readAndHandOver(working, true, [this](const PanelPictureRequest &request, const QImage &picture) {
    emit pictureLoaded(request, picture);
  });
  working.clear();
}

MixAudioThread::MixAudioThread(QObject *parent) : PlayerWorkerThread(parent), mixFunction(SoundMix::mix) {}

MixAudioThread::~MixAudioThread()
{
  stopAndWait();
}

void MixAudioThread::requestMix(const SoundMixSnapshot &snapshot, int fromFrame, int toFrame)
{
  post([&] {
    requestedSnapshot = snapshot;
    requestedFrom = fromFrame;
    requestedTo = toFrame;
  });
}

SoundChunk MixAudioThread::getResult() const
{
  std::lock_guard<std::mutex> locker(mutex);
  return result;
}

void MixAudioThread::takeRequest()
{
  workingSnapshot = requestedSnapshot;
  workingFrom = requestedFrom;
  workingTo = requestedTo;
}

void MixAudioThread::doJob()
{
  SoundChunk chunk{mixFunction(workingSnapshot, workingFrom, workingTo), workingFrom, workingTo};
  // The snapshot's sounds are released here rather than with the next request.
  workingSnapshot = SoundMixSnapshot();
  if (!chunk.track)
    return;
  {
    std::lock_guard<std::mutex> locker(mutex);
    // A result that a newer request has made stale is not offered.
    if (isRequestPendingLocked())
      return;
    result = chunk;
  }
  emit computedBuffer();
}
