#include "animaticmovie.h"

#include "animaticinfo.h"
#include "heldpictures.h"
#include "layer.h"
#include "mainwindowinterface.h"
#include "msgbox.h"
#include "scene.h"
#include "sketch.h"
#include "soundtrack.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "timagecache.h"
#include "timecodeformat.h"
#include "toutputproperties.h"
#include "tsystem.h"
#include "tthreadpools.h"
#include "transition.h"

#include <QApplication>
#include <QFileInfo>
#include <QPainter>
#include <QProgressDialog>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace
{
// Frames of one panel rendered by one job: few, so that the frames ahead spread over every worker.
const int kBlockFrames = 2;
// What the frames waiting for the encoder may take, whatever the movie's length.
const qint64 kAheadBytes = 32 << 20;
// The panels whose pictures are read ahead of the frames being written, the panel of those frames included.
const int kPanelsRead = 2;
// The panels whose pictures the image cache keeps at least during an export, and the least it keeps meanwhile.
const int kPanelsInFlight = 3;
const qint64 kLeastExportCacheBytes = 64 << 20;
// Frames of sound mixed at once.
const int kSoundChunkFrames = 250;

// Gives the pages of freed memory back to the system. The pictures of each panel are read, and freed, on
// whichever threads of the pool are free: the allocator keeps what they took in each thread's own heap, where it
// piles up in holes of picture size that a long movie would otherwise keep resident.
void returnFreedMemory()
{
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

// Copies the pixels of from into to, keeping to's buffer when it has the same size and format.
void copyPixels(const QImage &from, QImage &to)
{
  if (to.size() != from.size() || to.format() != from.format() || to.bytesPerLine() != from.bytesPerLine())
    to = QImage(from.size(), from.format());
  std::memcpy(to.bits(), from.constBits(), size_t(from.sizeInBytes()));
}

QString warningText(const char *text)
{
  return QObject::tr(text, "WARNING");
}

// While an export renders its frames, the image cache keeps only what the frames in flight draw and no compressed
// copies: the export reads each picture of the range once, in order, and whatever it is done with would otherwise
// pile up to the cache's whole budget. The budgets come back when the frames are done.
class ExportCacheLimit
{
public:
  explicit ExportCacheLimit(qint64 bytes)
      : m_budget(TImageCache::instance()->getBudget()), m_compressed(TImageCache::instance()->getCompressedBudget())
  {
    if (m_budget <= 0 || bytes < m_budget)
      TImageCache::instance()->setBudget(bytes);
    TImageCache::instance()->setCompressedBudget(0);
  }
  ~ExportCacheLimit()
  {
    TImageCache::instance()->setCompressedBudget(m_compressed);
    TImageCache::instance()->setBudget(m_budget);
  }
  ExportCacheLimit(const ExportCacheLimit &) = delete;
  ExportCacheLimit &operator=(const ExportCacheLimit &) = delete;

private:
  qint64 m_budget;
  qint64 m_compressed;
};
} // namespace

QSize movieFrameSize(const QSize &camera, int shrink)
{
  shrink = std::max(1, shrink);
  return QSize(std::max(1, camera.width() / shrink), std::max(1, camera.height() / shrink));
}

QFont AnimaticFrames::labelFont(int frameHeight)
{
  QFont font;
  font.setPixelSize(std::max(1, int(frameHeight * 0.04)));
  font.setWeight(QFont::Bold);
  return font;
}

AnimaticFrames::Options AnimaticFrames::optionsFromPreferences()
{
  const Preferences &preferences = TApp::instance()->getPreferences();
  Options options;
  options.drawObjects = preferences.exportObject;
  options.labels.timeCode = preferences.exportTimeCode;
  options.labels.panelNumber = preferences.exportSceneNumbering;
  options.labels.episodeCode = preferences.exportEpisodeCode;
  options.labels.sceneTimeCode = preferences.exportSceneTimeCode;
  options.labels.position = preferences.animaticLabelPosition;
  return options;
}

AnimaticFrames::AnimaticFrames(StoryBoard *storyBoard, int firstPanel, int endPanel, const QSize &frameSize,
                               const Options &options)
    : m_frameSize(frameSize), m_options(options), m_font(labelFont(frameSize.height()))
{
  if (!storyBoard)
    return;
  m_fps = storyBoard->getFps();
  m_timeCodeOffset = storyBoard->getFrameCountOffset();
  m_episodeCode = storyBoard->getEpisodeCode();
  m_from = firstPanel > 0 ? storyBoard->getPanelEndFrame(firstPanel - 1) : 0;
  const qint64 canvasBytes = qint64(storyBoard->getCanvasSize().width()) * storyBoard->getCanvasSize().height() * 4;
  const StoryBoardHandle *handle = TApp::instance()->getStoryBoardHandle();
  for (int index = std::max(firstPanel, 0); index < endPanel; ++index) {
    Halvern::Panel *panel = storyBoard->getPanel(index);
    if (!panel || !panel->getSketch() || panel->getDuration() <= 0)
      continue;
    PanelRun run;
    run.panel = TSmartPointerT<Halvern::Panel>(panel);
    run.first = m_frameCount;
    run.duration = panel->getDuration();
    run.number = m_options.panelNumber ? m_options.panelNumber(panel) : handle->getPanelNumberString(panel);
    run.sceneStart = storyBoard->getSceneStartFrame(panel->getScene());
    const Sketch *sketch = panel->getSketch();
    int visible = 0;
    bool moving = panel->hasTransitions();
    for (int i = 0; i < sketch->getLayerCount(); ++i) {
      const Layer *layer = sketch->getLayer(i);
      visible += layer->hidden ? 0 : 1;
      moving = moving || (!layer->hidden && layer->isAnimated());
    }
    const QTransform camera = sketch->getCameraMatrixAt(0, frameSize);
    for (int f = 1; f < run.duration && !moving; ++f)
      moving = sketch->getCameraMatrixAt(f, frameSize) != camera;
    run.still = !moving;
    m_panelPictureBytes = std::max(m_panelPictureBytes, canvasBytes * visible);
    m_frameCount += run.duration;
    m_runs.append(run);
  }
  m_to = endPanel > 0 && storyBoard->getPanelCount() > 0
             ? storyBoard->getPanelEndFrame(std::min(endPanel, storyBoard->getPanelCount()) - 1)
             : 0;
}

const AnimaticFrames::PanelRun *AnimaticFrames::runOf(int n) const
{
  return panelRunAt(m_runs, n);
}

int AnimaticFrames::runEnd(int n, int maxFrames) const
{
  const PanelRun *run = runOf(n);
  return run ? std::min(run->first + run->duration, n + maxFrames) : std::min(n + 1, m_frameCount);
}

int AnimaticFrames::panelOf(int n) const
{
  const PanelRun *run = runOf(n);
  return run ? int(run - m_runs.constData()) : panelCount();
}

QList<Layer *> AnimaticFrames::panelLayers(int r) const
{
  QList<Layer *> layers;
  if (r < 0 || r >= panelCount())
    return layers;
  Halvern::Panel *panel = m_runs[r].panel.getPointer();
  QList<Halvern::Panel *> shown{panel};
  for (Transition *transition : {panel->getStartTransition(), panel->getEndTransition()})
    if (Halvern::Panel *side = transition ? transition->getOtherPanel(panel) : nullptr;
        side && side->getSketch() && !shown.contains(side))
      shown.append(side);
  for (Halvern::Panel *side : std::as_const(shown)) {
    const Sketch *sketch = side->getSketch();
    for (int i = 0; i < sketch->getLayerCount(); ++i) {
      Layer *layer = sketch->getLayer(i);
      if (!layer->hidden || i == 0)
        layers.append(layer);
    }
  }
  return layers;
}

QImage AnimaticFrames::render(int n, FrameComposer &composer) const
{
  QImage image;
  renderInto(image, n, composer);
  return image;
}

void AnimaticFrames::renderInto(QImage &image, int n, FrameComposer &composer) const
{
  composeInto(image, n, composer);
  labelInto(image, n);
}

void AnimaticFrames::composeInto(QImage &image, int n, FrameComposer &composer) const
{
  if (image.size() != m_frameSize || image.format() != QImage::Format_ARGB32_Premultiplied)
    image = QImage(m_frameSize, QImage::Format_ARGB32_Premultiplied);
  // Transparent black where no layer covers the camera: black in a movie.
  image.fill(3);
  const PanelRun *run = runOf(n);
  if (run)
    composer.compose(image, run->panel.getPointer(), n - run->first, m_frameSize, QTransform(),
                     m_options.drawObjects);
}

void AnimaticFrames::labelInto(QImage &image, int n) const
{
  const PanelRun *run = runOf(n);
  const Labels &labels = m_options.labels;
  if (run && labels.any()) {
    QPainter painter(&image);
    painter.setFont(m_font);
    const QString timeCode = TimeCode::toText(m_timeCodeOffset + n, m_fps, TimeCodeHoursMinutesSecondsFrames);
    const QString sceneTimeCode =
        labels.sceneTimeCode
            ? TimeCode::toText(m_from + n - run->sceneStart, m_fps, TimeCodeHoursMinutesSecondsFrames)
            : QString();
    drawAnimaticInfo(&painter, m_frameSize, labels.position, timeCode, run->number, m_episodeCode, sceneTimeCode,
                     labels.timeCode, labels.panelNumber, labels.episodeCode, labels.sceneTimeCode);
  }
}

TSoundTrackFormat AnimaticMovieRun::soundFormat(const SoundMixSnapshot &sound)
{
  for (const SoundMixTrack &track : sound.tracks)
    if (!track.clips.isEmpty())
      return SoundMix::mixFormat(track);
  return TSoundTrackFormat(0, 16, 1, true);
}

// Work for the export's workers: reading a layer's picture for the panels that wait for it, or rendering frames
// first .. end - 1 of one panel from its pictures.
struct AnimaticMovieRun::Job
{
  const Layer *layer = nullptr;
  std::shared_ptr<const HeldPictures> pictures;
  int first = 0;
  int end = 0;
};

// The pictures of a panel of the range: held from the first read queued until the writer is past its frames.
struct AnimaticMovieRun::Panel
{
  std::shared_ptr<HeldPictures> pictures;
  int reading = 0;
};

// What a worker renders with, kept for the next worker when it ends.
struct AnimaticMovieRun::Worker
{
  FrameComposer composer;
  QImage image;
  // The picture of the last still panel composed, without labels.
  QImage still;
  int stillPanel = -1;
  // The panel of the last frames rendered, whose pictures the composer may keep.
  int panel = -1;

  // Forgets the pictures kept for the last panel, the other side of its dissolve among them.
  void forgetPanel()
  {
    composer.clear();
    still = QImage();
    stillPanel = panel = -1;
  }
};

AnimaticMovieRun::AnimaticMovieRun(const AnimaticFrames &frames, TLevelWriter &writer, const SoundMixSnapshot &sound)
    : m_frames(frames), m_writer(writer), m_sound(sound)
{
}

AnimaticMovieRun::~AnimaticMovieRun()
{
  cancel();
  wait();
}

void AnimaticMovieRun::queueReads(int r)
{
  Panel &panel = m_panels[size_t(r)];
  panel.pictures = std::make_shared<HeldPictures>();
  const QList<Layer *> layers = m_frames.panelLayers(r);
  for (const Layer *layer : layers) {
    if (panel.pictures->contains(layer))
      continue;
    // The panels of a dissolve share their pictures: each is read once, for whichever panel asked first.
    QImage held;
    for (int other = r - 1; other >= 0 && held.isNull() && m_panels[size_t(other)].pictures; --other)
      held = m_panels[size_t(other)].pictures->value(layer);
    panel.pictures->insert(layer, held);
    if (!held.isNull())
      continue;
    ++panel.reading;
    std::vector<int> &waiting = m_reading[layer];
    waiting.push_back(r);
    if (waiting.size() == 1) {
      Job job;
      job.layer = layer;
      m_jobs.push_back(std::move(job));
    }
  }
}

void AnimaticMovieRun::startWorkers()
{
  for (; m_workers < m_maxWorkers && m_workers < int(m_jobs.size()); ++m_workers)
    TThreadPools::start(TThreadPools::loading(), [this] { work(); });
}

void AnimaticMovieRun::work()
{
  std::unique_ptr<Worker> worker;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_idle.empty()) {
      worker = std::move(m_idle.back());
      m_idle.pop_back();
    }
  }
  if (!worker)
    worker = std::make_unique<Worker>();
  for (;;) {
    Job job;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_jobs.empty() || m_cancelled) {
        m_idle.push_back(std::move(worker));
        --m_workers;
        m_ready.notify_all();
        return;
      }
      job = std::move(m_jobs.front());
      m_jobs.pop_front();
    }
    if (job.layer) {
      // The image cache's pixels, else those of the file, which the cache's equal whenever it may drop them:
      // read here, not through the layer, whose lock another thread's read of the same file may hold.
      QImage picture = TImageCache::instance()->get(job.layer->cacheId, false);
      if (picture.isNull())
        picture = Layer::readPicture(job.layer->imageFile, job.layer->isBackground, job.layer->canvasSize);
      std::lock_guard<std::mutex> lock(m_mutex);
      for (int r : m_reading[job.layer]) {
        Panel &panel = m_panels[size_t(r)];
        if (panel.pictures)
          panel.pictures->insert(job.layer, picture);
        --panel.reading;
      }
      m_reading.erase(job.layer);
      m_ready.notify_all();
      continue;
    }
    const HeldPictures::Use use(*job.pictures);
    const int panel = m_frames.panelOf(job.first);
    const bool still = m_frames.isStillPanel(panel);
    if (worker->panel != panel) {
      // What the worker kept for another panel is of no more use: a worker holds the pictures of one panel at
      // most, whatever the number of workers.
      worker->forgetPanel();
      worker->panel = panel;
    }
    for (int n = job.first; n < job.end && !m_cancelled; ++n) {
      if (still) {
        // A still panel is composed once by each worker, which then only copies it and labels each frame.
        if (worker->stillPanel != panel) {
          m_frames.composeInto(worker->still, n, worker->composer);
          worker->stillPanel = panel;
        }
        copyPixels(worker->still, worker->image);
        m_frames.labelInto(worker->image, n);
      } else {
        m_frames.renderInto(worker->image, n, worker->composer);
      }
      TMovieFrame frame = m_writer.prepareFrame(worker->image);
      std::lock_guard<std::mutex> lock(m_mutex);
      m_done[n] = std::move(frame);
      m_ready.notify_all();
    }
  }
}

void AnimaticMovieRun::write()
{
  const int count = m_frames.frameCount();
  const QSize size = m_frames.frameSize();
  const qint64 frameBytes = std::max<qint64>(1, qint64(size.width()) * size.height() * 3);
  m_maxWorkers = std::max(1, TThreadPools::loading()->maxThreadCount());
  const int ahead =
      int(std::clamp<qint64>(kAheadBytes / frameBytes, 2 * kBlockFrames, 2 * m_maxWorkers * kBlockFrames));

  QString error;
  std::optional<ExportCacheLimit> cacheLimit;
  cacheLimit.emplace(std::max(kLeastExportCacheBytes, kPanelsInFlight * m_frames.panelPictureBytes()));
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_panels.assign(size_t(m_frames.panelCount()), Panel());
  }
  int read = 0;      // the next panel whose pictures to read
  int submitted = 0; // the next frame to render
  const bool withSound = soundFormat(m_sound).sampleRate > 0;
  const int soundFrom = m_frames.storyboardFrom();
  const int soundTo = m_frames.storyboardTo();
  int soundMixed = soundFrom; // the storyboard frame up to which the sound went to the writer
  // The sound is mixed a chunk at a time a second ahead of the frames, so that the writer can put each second's
  // sound beside its frames without holding either for long.
  const auto writeSoundTo = [&](int frame) {
    for (frame = std::min(frame, soundTo); withSound && soundMixed < frame && error.isEmpty();) {
      const int chunkEnd = std::min(soundMixed + kSoundChunkFrames, soundTo);
      if (!m_writer.writeSound(SoundMix::mix(m_sound, soundMixed, chunkEnd)))
        error = m_writer.errorText();
      soundMixed = chunkEnd;
    }
  };
  const int soundAhead = std::max(1, int(std::ceil(m_writer.frameRate())));
  for (int n = 0; n < count && error.isEmpty(); ++n) {
    const int shown = m_frames.panelOf(n);
    TMovieFrame frame;
    bool panelDone = false;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      for (;;) {
        // The next panel's pictures are read while this one renders, so that its frames need not wait for them.
        while (read < m_frames.panelCount() && read < shown + kPanelsRead)
          queueReads(read++);
        while (submitted < std::min(count, n + ahead)) {
          const int r = m_frames.panelOf(submitted);
          if (r >= read || m_panels[size_t(r)].reading > 0)
            break;
          Job job;
          job.pictures = m_panels[size_t(r)].pictures;
          job.first = submitted;
          job.end = m_frames.runEnd(submitted, kBlockFrames);
          submitted = job.end;
          m_jobs.push_back(std::move(job));
        }
        startWorkers();
        if (m_cancelled || m_done.count(n) > 0)
          break;
        m_ready.wait(lock);
      }
      if (m_cancelled)
        break;
      auto found = m_done.find(n);
      frame = std::move(found->second);
      m_done.erase(found);
      // The writer is past the panel's last frame: its pictures go with the last job rendering it, and the
      // workers waiting for work forget what they kept for it.
      if (n + 1 == m_frames.panelFirstFrame(shown + 1) && shown < m_frames.panelCount()) {
        m_panels[size_t(shown)].pictures.reset();
        for (const std::unique_ptr<Worker> &idle : m_idle)
          if (idle->panel <= shown)
            idle->forgetPanel();
        panelDone = true;
      }
    }
    if (panelDone)
      returnFreedMemory();
    writeSoundTo(soundFrom + n + soundAhead);
    if (error.isEmpty() && !m_writer.writeFrame(m_writer.firstFrameNumber() + n, frame))
      error = m_writer.errorText();
    else
      frameWritten(n + 1);
  }
  // The workers see the cancel, or have nothing left to do; this thread is none of the pool's.
  if (!error.isEmpty())
    cancel();
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_ready.wait(lock, [this] { return m_workers == 0; });
    m_jobs.clear();
    m_done.clear();
    m_panels.clear();
    m_reading.clear();
    m_idle.clear();
  }
  cacheLimit.reset();

  const bool cancelled = m_cancelled && error.isEmpty();
  if (error.isEmpty() && !cancelled)
    writeSoundTo(soundTo);
  // A cancelled movie leaves the previous file, or keeps the frames written so far where there was none; a
  // failed one leaves the previous file.
  if (error.isEmpty() && !(cancelled ? m_writer.finishCancelled() : m_writer.finish()))
    error = m_writer.errorText();
  end(error, cancelled);
}

AnimaticMovieRun::Outcome exportAnimaticMovie(const QString &path, int firstPanel, int endPanel, int shrink,
                                              bool quickTime)
{
  StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  if (!storyBoard)
    return AnimaticMovieRun::Failed;
  if (storyBoard->getFrameCountOfPanels(firstPanel, endPanel) == 0) {
    MsgBox(WARNING, warningText("It is not possible to generate the animatic.\nThe storyboard duration is 0 frames."));
    return AnimaticMovieRun::Failed;
  }
  const QSize size = movieFrameSize(storyBoard->getCameraSize(), shrink);
  const AnimaticFrames frames(storyBoard, firstPanel, endPanel, size, AnimaticFrames::optionsFromPreferences());
  const SoundMixSnapshot sound = storyBoard->getSoundTracks()->getMixSnapshot(storyBoard->getFps());
  const TSoundTrackFormat soundFormat = AnimaticMovieRun::soundFormat(sound);

  const std::string format = quickTime ? "mov" : "avi";
  TLevelWriter writer(path, QString::fromStdString(format),
                      TApp::instance()->getOutputProperties()->getFileFormatProperties(format),
                      {size, double(storyBoard->getFps()), soundFormat.sampleRate, soundFormat.channelCount});
  if (!writer.isOpen()) {
    // Closing a player helps only where a player holds the file; the advice names the player of the movie's own
    // kind, since an AVI is no QuickTime movie. Any other failure is told with its reason alone.
    QString text = warningText("It is not possible to generate the movie.\n");
    if (writer.failedOnBusyFile())
      text = (quickTime ? warningText("It is not possible to generate the movie.\nTry to close the QuickTime player "
                                      "window, and to generate the movie again.")
                        : warningText("It is not possible to generate the movie.\nIf a player shows the movie, close "
                                      "it and generate the movie again.")) +
             QStringLiteral("\n\n");
    MsgBox(WARNING, text + writer.errorText());
    return AnimaticMovieRun::Failed;
  }

  MainWindowInterface *mainWindow = TApp::instance()->getMainWindow();
  QProgressDialog progress(quickTime ? QObject::tr("Generating QuickTime Animatic...")
                                     : QObject::tr("Generating AVI Animatic..."),
                           QObject::tr("Cancel"), 0, frames.frameCount(), mainWindow ? mainWindow->getWidget() : nullptr);
  AnimaticMovieRun run(frames, writer, sound);
  runExportBehindProgress(progress, run);
  progress.setValue(frames.frameCount());

  const AnimaticMovieRun::Outcome outcome = run.outcome();
  if (outcome == AnimaticMovieRun::Failed)
    MsgBox(WARNING, frameFailureText(storyBoard, frames.storyboardFrom(), frames.frameCount(), run.framesWritten(),
                                     run.errorText()));
  else if (outcome == AnimaticMovieRun::Written)
    showGeneratedDocument(path);
  return outcome;
}
