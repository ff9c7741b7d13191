#include "playerthreads.h"

#include "layer.h"
#include "tthreadpools.h"

#include <QtConcurrent>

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
std::function<void()> &loaderHook()
{
  static std::function<void()> hook;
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
  loaderHook() = std::move(hook);
}

void LoadPanelImagesThread::requestPictures(const QList<PanelPictureRequest> &pictures)
{
  post([&] { requested = pictures; });
}

void LoadPanelImagesThread::takeRequest()
{
  working = requested;
}

void LoadPanelImagesThread::doJob()
{
  // The pictures are decoded side by side on the loading pool while this thread, which is no pool thread, waits.
  QtConcurrent::blockingMap(TThreadPools::loading(), working, [this](const PanelPictureRequest &request) {
    if (const auto &hook = loaderHook())
      hook();
    const QImage picture = Layer::readPicture(request.imageFile, request.isBackground, request.canvasSize);
    if (!picture.isNull())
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
