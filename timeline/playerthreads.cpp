#include "playerthreads.h"

#include "layer.h"

#include <QMutexLocker>

PlayerWorkerThread::PlayerWorkerThread(QObject *parent) : QThread(parent) {}

PlayerWorkerThread::~PlayerWorkerThread()
{
  stopAndWait();
}

void PlayerWorkerThread::stopAndWait()
{
  {
    QMutexLocker locker(&mutex);
    stopRequested = true;
    wakeUp.wakeAll();
  }
  wait();
}

int PlayerWorkerThread::getJobCount() const
{
  QMutexLocker locker(&mutex);
  return jobCount;
}

void PlayerWorkerThread::post(const std::function<void()> &store)
{
  QMutexLocker locker(&mutex);
  if (stopRequested)
    return;
  store();
  if (isRunning()) {
    requestPending = true;
    wakeUp.wakeAll();
  } else {
    start(QThread::NormalPriority);
  }
}

void PlayerWorkerThread::run()
{
  for (;;) {
    {
      QMutexLocker locker(&mutex);
      if (stopRequested)
        return;
      takeRequest();
    }
    doJob();
    QMutexLocker locker(&mutex);
    ++jobCount;
    // Neither a request nor a stop that came while the job ran is lost: both set their flag under the mutex.
    while (!requestPending && !stopRequested)
      wakeUp.wait(&mutex);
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
  for (const PanelPictureRequest &request : std::as_const(working)) {
    if (const auto &hook = loaderHook())
      hook();
    const QImage picture = Layer::readPicture(request.imageFile, request.isBackground, request.canvasSize);
    if (!picture.isNull())
      emit pictureLoaded(request, picture);
  }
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
  QMutexLocker locker(&mutex);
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
    QMutexLocker locker(&mutex);
    // A result that a newer request has made stale is not offered.
    if (isRequestPendingLocked())
      return;
    result = chunk;
  }
  emit computedBuffer();
}
