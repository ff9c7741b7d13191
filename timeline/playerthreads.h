#pragma once

#include "layer.h"
#include "soundmix.h"
#include "tfilepath.h"
#include "tsmartobject.h"
#include "tsound.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QThread>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

// A long-lived worker of the animatic player: a request stores its arguments under the mutex and wakes the
// thread (or starts it the first time); the thread does the job for the latest request, then sleeps until the
// next request or a stop. Requests that arrive while a job runs overwrite one another, so a slow job never
// builds up a queue.
class PlayerWorkerThread : public QThread
{
  Q_OBJECT

public:
  // Stops the thread and waits for it; a derived class calls stopAndWait() in its own destructor first.
  ~PlayerWorkerThread() override;

  // Tells the thread to end and waits for it: a job that runs is finished first, a sleeping thread ends at once.
  void stopAndWait();

  // Jobs done since the thread started; for tests and benchmarks.
  int getJobCount() const;

protected:
  explicit PlayerWorkerThread(QObject *parent = nullptr);

  // Runs store under the mutex, then wakes or starts the thread.
  void post(const std::function<void()> &store);
  // Whether a request arrived that the thread has not taken yet; the caller holds the mutex.
  bool isRequestPendingLocked() const { return requestPending; }

  // Under the mutex: copies the latest request's arguments for the job.
  virtual void takeRequest() = 0;
  // Outside the mutex: does the job on the arguments takeRequest copied.
  virtual void doJob() = 0;

  // Standard pthread-based primitives rather than QMutex and QWaitCondition, so that ThreadSanitizer sees their
  // ordering although the distribution's Qt is not instrumented.
  mutable std::mutex mutex;

private:
  void run() override;

  bool stopRequested = false;
  bool requestPending = false;
  int jobCount = 0;
  std::condition_variable wakeUp;
};

// What the preloading thread needs to read one layer's picture from its file, copied on the GUI thread, and the
// layer that takes the picture (none when the picture is only delivered).
struct PanelPictureRequest
{
  PanelPictureRequest(std::string id = {}, TFilePath file = {}, bool background = true, QSize canvas = {},
                      TSmartPointerT<Layer> takenBy = {})
      : cacheId(std::move(id)), imageFile(std::move(file)), isBackground(background), canvasSize(canvas),
        layer(std::move(takenBy))
  {
  }

  std::string cacheId;
  TFilePath imageFile;
  bool isBackground = true;
  QSize canvasSize;
  TSmartPointerT<Layer> layer;
};

// Reads the layers' pictures of the panels after the one shown, side by side on the loading pool, so that painting
// them does not wait for the disk. The reads touch no layer; once they are done the thread itself (no pool thread)
// hands each picture to its request's layer, which takes it only while it still reads that file and holds no
// pixels, so that what the image cache does to make room happens here and not on the GUI thread. Each picture is
// then announced with pictureLoaded. A request holds its layer until its picture has been handed over.
class LoadPanelImagesThread : public PlayerWorkerThread
{
  Q_OBJECT

public:
  explicit LoadPanelImagesThread(QObject *parent = nullptr);
  ~LoadPanelImagesThread() override;

  // Replaces the pictures to read; an empty list reads nothing.
  void requestPictures(const QList<PanelPictureRequest> &pictures);

  // Called by the thread before each picture it reads (tests hold the thread with it); empty by default.
  static void setWorkerHook(std::function<void()> hook);

  // Reads the pictures on the calling thread and side by side on the loading pool's free threads, then hands each
  // to its request's layer on the calling thread, which must be no pool thread.
  static void readNow(const QList<PanelPictureRequest> &pictures);

signals:
  // Emitted by the thread for each picture read.
  void pictureLoaded(const PanelPictureRequest &request, const QImage &picture);

protected:
  void takeRequest() override;
  void doJob() override;

private:
  QList<PanelPictureRequest> requested;
  QList<PanelPictureRequest> working;
};

// One mixed stretch of the storyboard's sound: frames fromFrame .. toFrame (excluded).
struct SoundChunk
{
  TSoundTrackP track;
  int fromFrame = 0;
  int toFrame = 0;
};

// Mixes the next chunk of the storyboard's sound from a snapshot of the audio tracks while the current chunk
// plays. A finished chunk is offered with computedBuffer(), emitted on the mixing thread, unless a newer
// request has made it stale; nothing is offered for silence.
class MixAudioThread : public PlayerWorkerThread
{
  Q_OBJECT

public:
  using MixFunction = std::function<TSoundTrackP(const SoundMixSnapshot &, int from, int to)>;

  explicit MixAudioThread(QObject *parent = nullptr);
  ~MixAudioThread() override;

  // The mix the thread runs; SoundMix::mix by default. Set it before the first request.
  void setMixFunction(MixFunction function) { mixFunction = std::move(function); }

  void requestMix(const SoundMixSnapshot &snapshot, int fromFrame, int toFrame);
  // The chunk last offered; null track before any.
  SoundChunk getResult() const;
  // The mutex that also guards what a receiver of computedBuffer() keeps of the result.
  std::mutex &handOverMutex() { return mutex; }

signals:
  void computedBuffer();

protected:
  void takeRequest() override;
  void doJob() override;

private:
  MixFunction mixFunction;
  SoundMixSnapshot requestedSnapshot;
  int requestedFrom = 0;
  int requestedTo = 0;
  SoundMixSnapshot workingSnapshot;
  int workingFrom = 0;
  int workingTo = 0;
  SoundChunk result;
};

Q_DECLARE_METATYPE(PanelPictureRequest)
