/*
 * Splits the work between a writer and its helpers: write() submits tasks to the loading pool,
 * preparePictures() composes pictures there and puts them into m_done by frame number, and write()
 * takes them out in frame order and adds placement and sound. m_done and m_tasksRunning are shared
 * between the threads and guarded by m_mutex, while m_ready wakes the writer when a picture or a
 * task is done. The constructor must first gather the panels, sizes and sound that both sides
 * read. exportAnimaticSwf() wraps a run in its checks, progress dialog and messages.
 */
#include "flashexport.h"

#include "animaticmovie.h"
#include "camera.h"
#include "framecomposer.h"
#include "msgbox.h"
#include "sketch.h"
#include "soundtrack.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "tthreadpools.h"

#include <QHash>
#include <QProgressDialog>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <deque>

namespace
{
// The rate of the animatic's sound.
const int kFlashSoundRate = 11025;
// Frames of sound mixed at once.
const int kFlashSoundChunk = 250;
// Frames of a live panel composed by one task, with one composer.
const int kFlashBlockFrames = 8;
// What the pictures composed ahead may take before compression, whatever the animatic's length.
const qint64 kFlashAheadBytes = 160 << 20;
} // namespace

FlashAnimaticRun::FlashAnimaticRun(StoryBoard *storyBoard, int firstPanel, int endPanel, const QString &path,
                                   bool drawObjects)
    : m_path(path), m_drawObjects(drawObjects)
{
  if (!storyBoard)
    return;
  m_camera = storyBoard->getCameraSize();
  m_canvas = storyBoard->getCanvasSize();
  m_fps = storyBoard->getFps();
  m_from = firstPanel > 0 ? storyBoard->getPanelEndFrame(firstPanel - 1) : 0;
  // Panels left out take no frame numbers: durations 10, 0 and 5 give runs that start at 0 and 10,
  // and 15 frames in all.
  for (int index = std::max(firstPanel, 0); index < endPanel; ++index) {
    Halvern::Panel *panel = storyBoard->getPanel(index);
    if (!panel || !panel->getSketch() || panel->getDuration() <= 0)
      continue;
    const Sketch *sketch = panel->getSketch();
    const Camera *camera = sketch->getCamera();
    PanelRun run;
    run.panel = TSmartPointerT<Halvern::Panel>(panel);
    run.first = m_frameCount;
    run.duration = panel->getDuration();
    run.live = sketch->getAnimatedLayerCount() > 0 || panel->hasTransitions();
    run.cameraMoves = camera && camera->startPlaced && camera->endPlaced;
    m_frameCount += run.duration;
    m_runs.append(run);
  }
  m_to = endPanel > 0 && storyBoard->getPanelCount() > 0
             ? storyBoard->getPanelEndFrame(std::min(endPanel, storyBoard->getPanelCount()) - 1)
             : 0;
  m_sound = storyBoard->getSoundTracks()->getMixSnapshot(m_fps);
  // A sample rate of 0 marks an animatic without sound, for which soundBlock() returns no block;
  // otherwise at most two channels are kept.
  const TSoundTrackFormat mixFormat = AnimaticMovieRun::soundFormat(m_sound);
  if (mixFormat.sampleRate > 0)
    m_soundFormat = TSoundTrackFormat(kFlashSoundRate, 16, std::min(2, mixFormat.channelCount), true);
  else
    m_soundFormat = TSoundTrackFormat(0, 16, 1, true);
}

FlashAnimaticRun::~FlashAnimaticRun()
{
  // The thread and its pool tasks use this class's members, so they must have ended before the
  // members are destroyed; the base destructor would run too late for that.
  cancel();
  wait();
}

QTransform FlashAnimaticRun::placement(int n) const
{
  const PanelRun *run = panelRunAt(m_runs, n);
  if (!run)
    return QTransform();
  const Sketch *sketch = run->panel->getSketch();
  const int k = n - run->first;
  // The camera's matrix carries the canvas's centre to the stage; scale and angle turn the picture about it.
  const QTransform camera = sketch->getCameraMatrixAt(run->cameraMoves ? k : 0, m_camera);
  const QPointF centre = camera.map(QPointF(m_canvas.width() * 0.5, m_canvas.height() * 0.5));
  const QPair<double, double> scale = sketch->getCameraScaleAt(k, m_camera);
  // QTransform applies the last call to a point first: the picture is turned about the origin,
  // then scaled, then moved to the centre. With the translation called last, the offset would be
  // turned and scaled as well.
  QTransform matrix;
  matrix.translate(centre.x(), centre.y());
  matrix.scale(scale.first, scale.second);
  matrix.rotate(-sketch->getCameraAngleAt(k));
  return matrix;
}

void FlashAnimaticRun::preparePictures(int first, int end)
{
  const PanelRun *run = panelRunAt(m_runs, first);
  FrameComposer composer;
  // Kept by the thread for its next pictures, like the buffers of the compression.
  thread_local QImage canvas;
  if (canvas.size() != m_canvas)
    canvas = QImage(m_canvas, QImage::Format_ARGB32_Premultiplied);
  for (int n = first; n < end && run && !m_cancelled; ++n) {
    // Transparent black where no layer covers the canvas, as in the movie.
    canvas.fill(3);
    composer.composeCanvas(canvas, run->panel.getPointer(), n - run->first, m_camera, m_drawObjects);
    TFlashPicture picture = TFlash::preparePicture(canvas);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_done[n] = std::move(picture);
    m_ready.notify_all();
  }
  // Reached after a cancel too, since write() waits for the count to fall to 0. Once it has, the
  // run may be destroyed, so no member may be used after this.
  std::lock_guard<std::mutex> lock(m_mutex);
  --m_tasksRunning;
  m_ready.notify_all();
}

TSoundTrackP FlashAnimaticRun::soundBlock(int n)
{
  if (m_soundFormat.sampleRate <= 0)
    return TSoundTrackP();
  const int frame = m_from + n;
  // With m_from 100 and m_to 400 the first chunk covers frames 100 to 349, and frame 350 mixes the
  // rest, 350 to 399. This relies on frames being asked for in ascending order, as a frame outside
  // the chunk mixes a new one.
  if (frame < m_soundChunkFrom || frame >= m_soundChunkTo) {
    m_soundChunkFrom = frame;
    m_soundChunkTo = std::max(frame + 1, std::min(frame + kFlashSoundChunk, m_to));
    m_soundChunk = SoundMix::mixInFormat(m_sound, m_soundChunkFrom, m_soundChunkTo, m_soundFormat);
  }
  const qint64 origin = TSop::frameToSample(m_soundChunkFrom, kFlashSoundRate, m_fps);
  // Both ends come from frame numbers, not from a fixed block length: at 24 fps a frame lasts
  // 459.375 samples, so lengths vary, yet each block starts where the one before it ended.
  const qint64 s0 = TSop::frameToSample(frame, kFlashSoundRate, m_fps) - origin;
  const qint64 s1 = TSop::frameToSample(frame + 1, kFlashSoundRate, m_fps) - origin;
  TSoundTrackP block = m_soundChunk ? m_soundChunk->extract(s0, s1 - 1) : TSoundTrackP();
  if (!block || block->getSampleCount() != s1 - s0)
    block = TSoundTrack::create(m_soundFormat, s1 - s0);
  return block;
}

void FlashAnimaticRun::write()
{
  TFlash::Settings settings;
  settings.stage = m_camera;
  settings.frameCount = m_frameCount;
  settings.frameRate = m_fps;
  settings.soundRate = m_soundFormat.sampleRate;
  settings.soundChannels = m_soundFormat.channelCount;
  TFlash flash(m_path, settings);

  QThreadPool *pool = TThreadPools::loading();
  const qint64 pictureBytes = std::max<qint64>(1, qint64(m_canvas.width()) * m_canvas.height() * 4);
  const int threads = std::max(1, pool->maxThreadCount());
  // A 1920 x 1080 canvas takes 8294400 bytes, so 20 pictures fit; with 4 threads the upper limit
  // is 64, and 20 stands.
  const int aheadPictures = int(std::clamp<qint64>(kFlashAheadBytes / pictureBytes, 2, 2 * threads * kFlashBlockFrames));
  // The tasks submitted and not yet written: their first frame, end frame and the pictures they make.
  struct Task
  {
    int first, end, pictures;
  };
  std::deque<Task> tasks;
  int submitted = 0;
  int picturesAhead = 0;
  // The pictures defined so far by their digests: a picture seen before, in this panel or another, is placed again.
  QHash<QByteArray, int> defined;
  int shownId = 0;

  QString error = flash.isOpen() ? QString() : flash.errorText();
  for (int n = 0; n < m_frameCount && error.isEmpty() && !m_cancelled; ++n) {
    while (!tasks.empty() && tasks.front().end <= n)
      tasks.pop_front();
    // A still panel is one task with one picture; a live panel of 20 frames from frame 48 becomes
    // the tasks 48 to 55, 56 to 63 and 64 to 67. Tasks go out in frame order, so the picture the
    // writer waits for next is among those submitted.
    while (submitted < m_frameCount && picturesAhead < aheadPictures) {
      const PanelRun *run = panelRunAt(m_runs, submitted);
      const int runEnd = run ? run->first + run->duration : submitted + 1;
      const bool still = run && !run->live;
      const int end = still ? runEnd : std::min(runEnd, submitted + kFlashBlockFrames);
      const int first = submitted;
      const int pictures = still ? 1 : end - first;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Counted before the start, so that a quick task cannot lower the count first and the
        // final wait also covers queued tasks.
        ++m_tasksRunning;
      }
      TThreadPools::start(pool, [this, first, end, still] { preparePictures(first, still ? first + 1 : end); });
      tasks.push_back({first, end, pictures});
      picturesAhead += pictures;
      submitted = end;
    }
    const PanelRun *run = panelRunAt(m_runs, n);
    // The other frames of a still panel keep shownId and differ only in placement and sound.
    if (run && (run->live || n == run->first)) {
      TFlashPicture picture;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ready.wait(lock, [&] { return m_cancelled || m_done.count(n) > 0; });
        if (m_cancelled)
          break;
        auto found = m_done.find(n);
        picture = std::move(found->second);
        m_done.erase(found);
      }
      --picturesAhead;
      // value() gives 0 for an unknown digest, so 0 here means that the picture is not in the file
      // yet.
      shownId = defined.value(picture.digest);
      if (shownId == 0) {
        shownId = flash.definePicture(picture);
        defined.insert(picture.digest, shownId);
      }
    }
    if (!flash.writeFrame(shownId, placement(n), soundBlock(n)))
      error = flash.errorText();
    else
      frameWritten(n + 1);
  }
  // The tasks left see the cancel, or have nothing left to do; this thread is none of the pool's.
  cancel();
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_ready.wait(lock, [&] { return m_tasksRunning == 0; });
    m_done.clear();
  }
  // cancel() was called above in every case, so m_cancelled says nothing here; the number of
  // frames written tells whether the run broke off.
  const bool cancelled = error.isEmpty() && m_written < m_frameCount;
  // A cancelled animatic leaves the previous file, or keeps the frames written so far where there was none; a
  // failed one leaves the previous file.
  if (error.isEmpty() && !(cancelled ? flash.finishCancelled() : flash.finish()))
    error = flash.errorText();
  end(error, cancelled);
}

FlashAnimaticRun::Outcome exportAnimaticSwf(const QString &path, int firstPanel, int endPanel)
{
  StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  if (!storyBoard)
    return FlashAnimaticRun::Failed;
  const auto warning = [](const char *text) { return QObject::tr(text, "WARNING"); };
  if (storyBoard->getFrameCountOfPanels(firstPanel, endPanel) == 0) {
    MsgBox(WARNING, warning("It is not possible to generate the animatic.\nThe storyboard duration is 0 frames."));
    return FlashAnimaticRun::Failed;
  }
  FlashAnimaticRun run(storyBoard, firstPanel, endPanel, path, TApp::instance()->getPreferences().exportObject);
  QProgressDialog progress(QObject::tr("Generating Flash SWF Animatic..."), QObject::tr("Cancel"), 0,
                           run.frameCount());
  runExportBehindProgress(progress, run);
  // By default a QProgressDialog resets and hides at its maximum, so it is out of the way before a
  // message appears.
  progress.setValue(run.frameCount());
  const FlashAnimaticRun::Outcome outcome = run.outcome();
  if (outcome == FlashAnimaticRun::Failed)
    MsgBox(WARNING, warning("It is not possible to generate the animatic.\n") + run.errorText());
  else if (outcome == FlashAnimaticRun::Written)
    showGeneratedDocument(path);
  return outcome;
}
