/*
 * Turns clock readings into storyboard frames and drives picture and sound from them. Each timer
 * tick converts the elapsed time plus an offset into a frame, advance() moves the current frame,
 * panel and frame in panel there, and a repaint composes the result. Frames are global to the
 * storyboard, while the frame in panel counts from the panel's own start, so code that moves one
 * has to keep the other in step. init() has to set the range before playback. Jumps and loops
 * adjust the clock offset or restart the clock, and sound chunks are swapped by comparing their
 * frame ranges with the current frame.
 */
#include "animaticplayer.h"

#include "animaticinfo.h"
#include "audiostrip.h"
#include "layer.h"
#include "panel.h"
#include "panelhandle.h"
#include "panelselection.h"
#include "pictureprefetch.h"
#include "scene.h"
#include "selectionhandle.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "timagecache.h"
#include "timecodeformat.h"
#include "timeline.h"
#include "transition.h"
#include "tsoundoutputdevice.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

int PlayerTiming::safeFps(int fps)
{
  return std::max(1, fps);
}

// Floors rather than truncates, so a clock reading before the start gives a negative frame instead
// of 0. At 25 fps, 95 ms after starting at an offset of 400 ms gives 495 * 25 / 1000 = 12.375,
// hence frame 12.
int PlayerTiming::frameAt(qint64 elapsedMs, double offsetMs, int fps)
{
  // The small bias keeps a time that is a whole number of frames (an offset of frame x ms per frame) from
  // rounding down to the frame before.
  const double frames = (double(elapsedMs) + offsetMs) * safeFps(fps) / 1000.0;
  return int(std::floor(frames + 1e-6));
}

int PlayerTiming::chunkFrames(int fps)
{
  return 3 * safeFps(fps);
}

namespace
{
// One time base for all players that have no clock of their own. It starts on first use and is not
// restarted afterwards, because stored start times are readings of it.
QElapsedTimer &processClock()
{
  static QElapsedTimer timer;
  if (!timer.isValid())
    timer.start();
  return timer;
}
} // namespace

Previewer::Previewer(QWidget *parent) : QWidget(parent), mixFunction(SoundMix::mix)
{
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  overlayFont.setPixelSize(20);
  overlayFont.setWeight(QFont::Bold);
  timer = new QTimer(this);
  // The frame shown comes from the clock, not from counting ticks, so a late tick delays a frame
  // but adds no drift.
  timer->setTimerType(Qt::PreciseTimer);
  connect(timer, &QTimer::timeout, this, &Previewer::onTimeOut);
  // Runs on the mixing thread: only the hand-over of the chunk happens there.
  connect(&mixThread, &MixAudioThread::computedBuffer, this, &Previewer::onComputedBuffer, Qt::DirectConnection);
  connect(TApp::instance()->getStoryBoardHandle(), &StoryBoardHandle::storyBoardHasToDelete, this,
          &Previewer::forgetStoryBoard);
}

Previewer::~Previewer()
{
  // The threads end before anything they hand results to goes.
  mixThread.stopAndWait();
  loadThread.reset();
  if (soundDevice)
    soundDevice->close();
}

// Not to be changed during playback: clockStart is a reading of the clock in use when playing
// began, and readings of two clocks cannot be subtracted.
void Previewer::setClock(TStopWatch::Clock newClock)
{
  clock = std::move(newClock);
}

void Previewer::setMixFunction(MixAudioThread::MixFunction function)
{
  // The copy has to come before the move in the next line, which may leave the argument empty.
  mixFunction = function;
  mixThread.setMixFunction(std::move(function));
}

qint64 Previewer::now() const
{
  return clock ? clock() : processClock().elapsed();
}

StoryBoard *Previewer::currentStoryBoard() const
{
  return TApp::instance()->getStoryBoardHandle()->getStoryBoard();
}

void Previewer::clearNextChunk()
{
  std::lock_guard<std::mutex> locker(mixThread.handOverMutex());
  nextChunk = SoundChunk();
}

// Returns a copy made while the lock is still held, so the mixing thread can replace nextChunk
// right afterwards.
SoundChunk Previewer::getNextChunk()
{
  std::lock_guard<std::mutex> locker(mixThread.handOverMutex());
  return nextChunk;
}

// A panel's end frame is exclusive, so it is also the next panel's start: if panel 0 ends at 10,
// panel 1 starts at 10. Index 0, or no storyboard, gives 0.
int Previewer::panelStartFrame(int globalIndex) const
{
  return globalIndex > 0 && storyboard ? storyboard->getPanelEndFrame(globalIndex - 1) : 0;
}

// Sets the panel and the frame within it together from a global frame. A frame without a panel
// leaves the panel null, and paintEvent() then draws nothing.
void Previewer::showPanelAt(int frame)
{
  currentPanel = storyboard ? storyboard->getPanelAtFrame(frame) : nullptr;
  frameInPanel = currentPanel ? storyboard->getFrameInPanel(currentPanel, frame) : 0;
}

// Chooses one of three ranges: the whole storyboard, the selected panels, or the current panel
// alone when the selection mode is on with an empty list. Without a storyboard the range is left
// as it was.
void Previewer::init(bool resetFrame)
{
  storyboard = currentStoryBoard();
  if (storyboard) {
    // Every edit leaves the index current, and the check costs a walk without the rebuild's allocations.
    if (!storyboard->isPanelIndexCurrent())
      storyboard->rebuildPanelIndex();
    fps = PlayerTiming::safeFps(storyboard->getFps());
    // Kept as a fraction: at 24 fps a frame lasts 41.67 ms, and whole milliseconds would drift
    // from the frame count.
    msPerFrame = 1000.0 / fps;
    cameraSize = storyboard->getCameraSize();
    // Four percent of the camera height, so 1080 gives 43 pixels. The lower bound is there because
    // Qt accepts no pixel size of 0.
    overlayFont.setPixelSize(std::max(1, int(cameraSize.height() * 0.04)));
    rangeLength = storyboard->getFrameCount();
    if (!panelSelectionMode) {
      startFrame = 0;
      // An empty storyboard gives -1 here, an end before the start, which setPlaying() refuses to
      // play.
      endFrame = rangeLength - 1;
      if (resetFrame)
        currentFrame = 0;
      showPanelAt(currentFrame);
    } else if (!panelSelection.isEmpty()) {
      setRangeToSelection();
      if (resetFrame)
        currentFrame = startFrame;
      showPanelAt(currentFrame);
    } else {
      // The current panel alone, from its first frame whatever resetFrame says.
      currentPanel = TApp::instance()->getPanelHandle()->getPanel();
      // The panel handle is separate from the storyboard, so its panel counts only if this
      // storyboard contains it.
      if (currentPanel && storyboard->getPanels().contains(currentPanel)) {
        startFrame = currentFrame = panelStartFrame(currentPanel->getGlobalIndex());
        rangeLength = currentPanel->getDuration();
        endFrame = startFrame + rangeLength - 1;
      } else {
        currentPanel = nullptr;
        currentFrame = startFrame = endFrame = 0;
        rangeLength = 0;
      }
      clockOffset = currentFrame * msPerFrame;
      frameInPanel = 0;
    }
  }
  updateFitMatrix();
  update();
}

// Needs a storyboard and ascending indices, and drops indices that no longer have a panel. The
// length counts only selected frames, while start and end span the gaps too: panel 0 with frames 0
// to 9 and panel 3 with frames 40 to 51 give length 22, start 0 and end 51.
void Previewer::setRangeToSelection()
{
  QList<int> panels;
  for (int index : std::as_const(panelSelection))
    if (storyboard->getPanel(index))
      panels.append(index);
  panelSelection = panels;
  rangeLength = 0;
  if (panels.isEmpty()) {
    startFrame = 0;
    endFrame = -1;
    return;
  }
  for (int index : std::as_const(panels))
    rangeLength += storyboard->getPanel(index)->getDuration();
  startFrame = panelStartFrame(panels.first());
  const Halvern::Panel *last = storyboard->getPanel(panels.last());
  endFrame = panelStartFrame(panels.last()) + last->getDuration() - 1;
}

// Scales by the smaller ratio so the whole camera fits, and centres it along the other axis. A
// 1920 x 1080 camera in an 800 x 400 widget has ratios 0.417 and 0.370, so it is drawn about 711
// wide with bars of about 44 at the left and right.
void Previewer::updateFitMatrix()
{
  const QSize camera = storyboard ? storyboard->getCameraSize() : QSize(-1, -1);
  if (camera.width() <= 0 || camera.height() <= 0) {
    fitMatrix = QTransform();
    return;
  }
  const double sx = double(width()) / camera.width();
  const double sy = double(height()) / camera.height();
  if (sx > sy)
    fitMatrix = QTransform(sy, 0, 0, sy, (width() - camera.width() * sy) * 0.5, 0);
  else
    fitMatrix = QTransform(sx, 0, 0, sx, 0, (height() - camera.height() * sx) * 0.5);
}

void Previewer::setPanelSelection(const QList<int> &panels)
{
  // An empty list only leaves the selection mode; the range keeps its values until the next
  // init().
  if (panels.isEmpty()) {
    panelSelectionMode = false;
    return;
  }
  panelSelection = panels;
  // Range and jumps take the first entry as the earliest panel and the next entry as the one to
  // play next, so click order must not survive.
  std::sort(panelSelection.begin(), panelSelection.end());
  panelSelectionMode = true;
  init(true);
}

// Leaves the selection mode as it is: with it on, the emptied list makes init() take the current
// panel alone.
void Previewer::resetPanelSelection()
{
  panelSelection.clear();
  init(true);
}

// Called on each advance, so a selection changed during playback takes effect at once. An empty
// selection, or one of another kind, keeps the list and range already in use.
void Previewer::reloadPanelSelection()
{
  storyboard = currentStoryBoard();
  if (!storyboard || storyboard->getPanelCount() == 0) {
    currentPanel = nullptr;
    currentFrame = startFrame = endFrame = 0;
    return;
  }
  const auto *selection = dynamic_cast<const PanelSelection *>(TApp::instance()->getSelectionHandle()->getSelection());
  if (!selection || selection->isEmpty())
    return;
  const auto &indices = selection->getIndices();
  panelSelection = QList<int>(indices.begin(), indices.end());
  setRangeToSelection();
}

void Previewer::setPlaying(bool on)
{
  if (on == playing)
    return;
  if (on) {
    // Nothing to play: the hosts hear that playback is over rather than watch a clock run over no frames.
    if (!storyboard || rangeLength <= 0 || endFrame < startFrame) {
      emit playFinished();
      return;
    }
    playing = true;
    if (soundEnabled) {
      prepareSound();
      playSoundChunk();
    }
    readCurrentPictures();
    clockOffset = currentFrame * msPerFrame;
    // Read after the pictures are loaded, so that wait does not count as playing time and make the
    // first tick skip frames.
    clockStart = now();
    // Marks the panel as already requested, so readAhead() does not repeat the request made just
    // below.
    lastPreloadedPanel = currentPanel ? currentPanel->getGlobalIndex() : -1;
    ensureLoadThread();
    if (currentPanel)
      preloadAfter(currentPanel);
    // At 25 fps a frame lasts 40 ms, so about eight ticks fall on each frame and most return
    // without painting.
    timer->start(5);
    emit playStarted();
  } else {
    playing = false;
    timer->stop();
    if (soundEnabled && soundDevice) {
      soundDevice->close();
      currentChunk = SoundChunk();
      clearNextChunk();
    }
    emit playFinished();
  }
}

void Previewer::onTimeOut()
{
  if (!playing)
    return;
  const int frame = PlayerTiming::frameAt(now() - clockStart, clockOffset, fps);
  // The frame already shown, or a clock that went back: nothing to do.
  if (frame <= currentFrame)
    return;
  advance(frame - currentFrame);
  // advance() may have reached the end of the range and stopped, and then no new chunk may start.
  if (playing)
    switchSoundChunk();
  // Paints at once rather than queueing an update, which could merge with later ones.
  repaint();
}

void Previewer::advance(int frames)
{
  if (panelSelectionMode)
    reloadPanelSelection();
  // Reloading the selection can find the storyboard gone, so both are checked again before
  // anything moves.
  if (!playing || !storyboard)
    return;
  currentFrame += frames;
  if (currentFrame > endFrame) {
    endOfRange();
  } else if (panelSelectionMode) {
    if (currentPanel) {
      if (panelSelection.isEmpty()) {
        // The current panel alone: the range holds no other panel, so the frame within it just
        // counts on.
        frameInPanel += frames;
      } else if (frameInPanel + frames > currentPanel->getDuration() - 1) {
        // With ten frames in the panel, frame 9 plus 1 passes the last one, and playback goes to
        // the next selected panel's first frame, even if the tick was several frames late.
        if (jumpToNextSelectedPanel()) {
          // The sound follows the picture over the panels left out.
          if (soundEnabled) {
            prepareSound();
            playSoundChunk();
          }
        } else {
          // The last panel's end is caught by the endFrame test above; this is reached, for
          // instance, when the current panel has dropped out of the selection.
          endOfRange();
        }
      } else {
        frameInPanel = storyboard->getFrameInPanel(currentPanel, currentFrame);
      }
    }
  } else {
    showPanelAt(currentFrame);
  }
  // endOfRange() may have stopped playback in this same call.
  if (playing)
    readAhead();
  emit currentFrameChanged(currentFrame);
}

// Moves to the start before stopping or restarting, so listeners to playFinished already see the
// first frame and restart() takes its offset from there.
void Previewer::endOfRange()
{
  currentFrame = startFrame;
  currentPanel = storyboard ? storyboard->getPanelAtFrame(startFrame) : nullptr;
  frameInPanel = 0;
  if (loop)
    restart();
  else
    setPlaying(false);
}

// Sound comes first because its first chunk is mixed on this thread; the clock is read afterwards
// so that the mixing time is not counted as frames.
void Previewer::restart()
{
  if (soundEnabled) {
    prepareSound();
    playSoundChunk();
  }
  clockOffset = currentFrame * msPerFrame;
  clockStart = now();
}

// A position in the list, not a global index: panel 3 in the selection 0, 3 gives 1. Without a
// current panel, or with one not selected, it is -1.
int Previewer::indexInSelection() const
{
  return currentPanel ? int(panelSelection.indexOf(currentPanel->getGlobalIndex())) : -1;
}

// Changes nothing when it returns false, so callers can fall back to their own step.
bool Previewer::jumpToNextSelectedPanel()
{
  const int index = indexInSelection();
  if (index < 0 || index + 1 >= panelSelection.size())
    return false;
  Halvern::Panel *next = storyboard->getPanel(panelSelection[index + 1]);
  if (!next)
    return false;
  const int oldFrame = currentFrame;
  currentPanel = next;
  currentFrame = panelStartFrame(next->getGlobalIndex());
  frameInPanel = 0;
  // The clock jumps over the panels in between.
  clockOffset += (currentFrame - oldFrame) * msPerFrame;
  return true;
}

void Previewer::goToStartFrame()
{
  // While playing, the clock decides the frame and the next tick would override the step.
  if (playing || !storyboard)
    return;
  currentFrame = startFrame;
  currentPanel = storyboard->getPanelAtFrame(startFrame);
  frameInPanel = 0;
  readAhead();
  emit currentFrameChanged(currentFrame);
  repaint();
}

void Previewer::goToEndFrame()
{
  if (playing || !storyboard)
    return;
  currentFrame = endFrame;
  if (panelSelectionMode && !panelSelection.isEmpty())
    currentPanel = storyboard->getPanel(panelSelection.last());
  else
    currentPanel = storyboard->getPanelAtFrame(endFrame);
  // The range ends on a panel's last frame, so the frame within the panel follows from its
  // duration.
  if (currentPanel)
    frameInPanel = currentPanel->getDuration() - 1;
  readAhead();
  emit currentFrameChanged(currentFrame);
  repaint();
}

void Previewer::goToNextFrame()
{
  if (playing || !storyboard)
    return;
  if (currentFrame + 1 > endFrame) {
    currentFrame = endFrame;
  } else if (panelSelectionMode) {
    const bool atPanelEnd = currentPanel && frameInPanel + 1 > currentPanel->getDuration() - 1;
    // The jump is made inside the condition, and only at the panel's end. It also shifts the clock
    // offset, which setPlaying() computes afresh before playback.
    if (!atPanelEnd || !jumpToNextSelectedPanel()) {
      ++currentFrame;
      ++frameInPanel;
    }
  } else {
    showPanelAt(++currentFrame);
  }
  readAhead();
  emit currentFrameChanged(currentFrame);
  repaint();
}

void Previewer::goToPreviousFrame()
{
  if (playing || !storyboard)
    return;
  if (currentFrame - 1 < startFrame) {
    currentFrame = startFrame;
  } else if (panelSelectionMode) {
    const int index = indexInSelection();
    // From the first frame of a selected panel, goes to the last frame of the selected one before
    // it, passing over the gap.
    if (frameInPanel - 1 < 0 && index > 0) {
      Halvern::Panel *previous = storyboard->getPanel(panelSelection[index - 1]);
      currentPanel = previous;
      // The end frame is exclusive, so an end of 10 means last frame 9.
      currentFrame = storyboard->getPanelEndFrame(previous->getGlobalIndex()) - 1;
      frameInPanel = storyboard->getFrameInPanel(previous, currentFrame);
    } else if (frameInPanel - 1 < 0) {
      showPanelAt(--currentFrame);
    } else {
      --currentFrame;
      --frameInPanel;
    }
  } else {
    showPanelAt(--currentFrame);
  }
  readAhead();
  emit currentFrameChanged(currentFrame);
  repaint();
}

// Ignores a frame outside the range instead of clamping it. Emits no currentFrameChanged, so a
// host may connect that signal back to this slot without a loop.
void Previewer::setCurrentFrame(int frame)
{
  if (frame < startFrame || frame > endFrame)
    return;
  currentFrame = frame;
  if (storyboard) {
    showPanelAt(frame);
    readAhead();
  }
  // Playing, the clock and the sound go on from the frame moved to, rather than hold it until the clock gets there.
  if (playing)
    restart();
  update();
}

QString Previewer::timeCodeText(int frame) const
{
  if (frame < 0 || !storyboard)
    return QString();
  return TimeCode::toText(frame, fps, TimeCodeHoursMinutesSecondsFrames, TimeCode::Label);
}

// Works only when the direct parent is a top-level window. It uses the mapped camera area, so the
// bars beside the picture are left out of the new size.
void Previewer::fitDockToCamera()
{
  QWidget *window = parentWidget();
  if (!window || !window->isWindow() || !storyboard)
    return;
  const QRectF camera = fitMatrix.mapRect(QRectF(QPointF(0, 0), QSizeF(cameraSize)));
  window->resize(int(camera.width()), int(camera.height()) + 22);
}

void Previewer::forgetStoryBoard()
{
  // Comes before the pointers are cleared, so playback ends and its listeners run while the
  // storyboard is still set.
  setPlaying(false);
  storyboard = nullptr;
  currentPanel = nullptr;
  composer.clear();
  // Matches no panel, so the next storyboard's first panel is requested even if it has the same
  // index.
  lastPreloadedPanel = -1;
  if (loadThread)
    loadThread->requestPictures({});
}

void Previewer::ensureLoadThread()
{
  if (!loadThread)
    loadThread = std::make_unique<LoadPanelImagesThread>();
}

QList<PanelPictureRequest> Previewer::picturesToRead(Halvern::Panel *panel) const
{
  QList<PanelPictureRequest> requests;
  const Sketch *sketch = panel ? panel->getSketch() : nullptr;
  TImageCache *cache = TImageCache::instance();
  for (int i = 0; sketch && i < sketch->getLayerCount(); ++i) {
    Layer *layer = sketch->getLayer(i);
    // The order matters: decompressOrNeedsRead() may start decompressing, so it is asked only for
    // shown layers whose picture is not yet in memory.
    if (layer->hidden || !cache->peek(layer->cacheId).isNull() || !PicturePrefetch::decompressOrNeedsRead(layer))
      continue;
    requests.append({layer->cacheId, layer->imageFile, layer->isBackground, layer->canvasSize,
                     TSmartPointerT<Layer>(layer)});
  }
  return requests;
}

void Previewer::preloadAfter(Halvern::Panel *panel)
{
  if (!loadThread || !storyboard)
    return;
  // Every layer the frames show is read, the drawn ones above the background as well.
  QList<PanelPictureRequest> requests;
  // Recorded with the request, so readAhead() notices when loop is switched later.
  preloadedForLoop = loop;
  for (int index : panelsAfter(panel->getGlobalIndex()))
    requests += picturesToRead(storyboard->getPanel(index));
  loadThread->requestPictures(requests);
}

// For a range of panels 2 to 4 with loop on, index 4 gives 2 and 3; with loop off it gives 5 and
// 6, which need not exist. A looped range of one panel gives an empty list, since the panel itself
// is left out.
QList<int> Previewer::panelsAfter(int index) const
{
  const Halvern::Panel *first = storyboard->getPanelAtFrame(startFrame);
  const Halvern::Panel *last = storyboard->getPanelAtFrame(endFrame);
  QList<int> after;
  int next = index;
  for (int n = 0; n < 2; ++n) {
    ++next;
    if (loop && first && last && next > last->getGlobalIndex())
      next = first->getGlobalIndex();
    if (next != index && !after.contains(next))
      after.append(next);
  }
  return after;
}

void Previewer::readAhead()
{
  if (!currentPanel || !storyboard)
    return;
  const int index = currentPanel->getGlobalIndex();
  // Loop switched on or off since the last request changes what comes after the range's last panel.
  if (loadThread && index == lastPreloadedPanel && preloadedForLoop == loop)
    return;
  ensureLoadThread();
  preloadAfter(currentPanel);
  lastPreloadedPanel = index;
}

void Previewer::readCurrentPictures()
{
  if (!storyboard || !currentPanel)
    return;
  QList<PanelPictureRequest> requests = picturesToRead(currentPanel);
  if (const Transition *transition = currentPanel->getTransitionAt(frameInPanel))
    requests += picturesToRead(transition->getOtherPanel(currentPanel));
  LoadPanelImagesThread::readNow(requests);
  // readNow() covers the pictures read from files; this waits for the decompressions that
  // picturesToRead() started on the cache's threads.
  TImageCache::instance()->waitForPrefetches();
}

void Previewer::prepareSound()
{
  // Both chunks are dropped before the early return, so without tracks playSoundChunk() finds
  // nothing to play.
  currentChunk = SoundChunk();
  clearNextChunk();
  StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  if (!storyBoard || storyBoard->getSoundTracks()->getTrackCount() == 0)
    return;
  if (!soundDevice)
    soundDevice = std::make_unique<TSoundOutputDevice>();
  emit soundStarting();
  // Both chunks are mixed from this one snapshot, so they describe the same state of the tracks.
  const SoundMixSnapshot snapshot = soundSnapshot();
  soundFps = snapshot.fps;
  const int from = currentFrame;
  const int chunkLength = PlayerTiming::chunkFrames(fps);
  // Mixed here while the caller waits, because it is needed at once; the one after it goes to the
  // mixing thread. Ends are exclusive: from frame 100 at 25 fps the two cover 100 to 174 and 175
  // to 249.
  currentChunk = SoundChunk{mixFunction(snapshot, from, from + chunkLength), from, from + chunkLength};
  requestChunk(snapshot, from + chunkLength, from + 2 * chunkLength);
}

SoundMixSnapshot Previewer::soundSnapshot() const
{
  StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  return storyBoard ? storyBoard->getSoundTracks()->getMixSnapshot(storyBoard->getFps()) : SoundMixSnapshot();
}

void Previewer::requestChunk(const SoundMixSnapshot &snapshot, int from, int to)
{
  // Remembered so that switchSoundChunk() can tell whether the current frame is already on order.
  requestedChunkFrom = from;
  requestedChunkTo = to;
  mixThread.requestMix(snapshot, from, to);
}

void Previewer::playSoundChunk()
{
  if (!soundDevice || !currentChunk.track)
    return;
  const TSoundTrackP &track = currentChunk.track;
  const int rate = track->getSampleRate();
  // Sample k of a chunk lies at the storyboard's sample frameToSample(fromFrame) + k.
  const qint64 first =
      TSop::frameToSample(currentFrame, rate, soundFps) - TSop::frameToSample(currentChunk.fromFrame, rate, soundFps);
  // At 48000 Hz and 24 fps, entering a chunk ten frames after its start gives sample 20000. A
  // position outside the track has no sound to play.
  if (first < 0 || first >= track->getSampleCount())
    return;
  // A device that cannot play leaves the picture going on silently.
  soundDevice->play(track, first, track->getSampleCount() - 1, false, false);
}

// Runs after each advance and does nothing while the current chunk still covers the frame.
void Previewer::switchSoundChunk()
{
  if (!soundEnabled || !soundDevice || !currentChunk.track)
    return;
  if (currentFrame >= currentChunk.fromFrame && currentFrame < currentChunk.toFrame)
    return;
  SoundChunk next = getNextChunk();
  // A delivered chunk is taken only if it covers the current frame; one for frames already skipped
  // is passed over.
  if (next.track && next.fromFrame <= currentFrame && currentFrame < next.toFrame) {
    // Cleared before the next request: the mixing thread could otherwise deliver the new chunk
    // first and have it wiped here.
    clearNextChunk();
    currentChunk = next;
    // Takes a fresh snapshot, so edits made during playback are heard from this next chunk on.
    requestChunk(soundSnapshot(), next.toFrame, next.toFrame + PlayerTiming::chunkFrames(fps));
    playSoundChunk();
    return;
  }
  // The next chunk is late: the current one has ended, so silence until a chunk for the frames now playing
  // arrives. It is asked for once.
  if (soundDevice->isPlaying())
    soundDevice->stop();
  // With frames 75 to 149 on order, frame 80 just waits; frame 150 lies outside and orders a new
  // chunk starting there.
  if (currentFrame < requestedChunkFrom || currentFrame >= requestedChunkTo)
    requestChunk(soundSnapshot(), currentFrame, currentFrame + PlayerTiming::chunkFrames(fps));
}

// Runs on the mixing thread, so it must not touch the widget. The result is fetched before
// locking, and the lock covers only the assignment.
void Previewer::onComputedBuffer()
{
  const SoundChunk chunk = mixThread.getResult();
  std::lock_guard<std::mutex> locker(mixThread.handOverMutex());
  nextChunk = chunk;
}

void Previewer::resizeEvent(QResizeEvent *event)
{
  QWidget::resizeEvent(event);
  updateFitMatrix();
}

void Previewer::hideEvent(QHideEvent *event)
{
  setPlaying(false);
  QWidget::hideEvent(event);
}

void Previewer::paintEvent(QPaintEvent *)
{
  QPainter painter(this);
  if (!storyboard || !currentPanel)
    return;
  if (rangeLength != 0)
    paintFrame(painter);

  const Preferences &preferences = TApp::instance()->getPreferences();
  const StoryBoardHandle *handle = TApp::instance()->getStoryBoardHandle();
  const QString timeCode = timeCodeText(currentFrame + storyboard->getFrameCountOffset());
  const QString sceneTimeCode =
      preferences.exportSceneTimeCode
          ? timeCodeText(currentFrame - storyboard->getSceneStartFrame(currentPanel->getScene()))
          : QString();
  const QString panelNumber = preferences.exportSceneNumbering ? handle->getPanelNumberString(currentPanel) : QString();
  const QString episodeCode = preferences.exportEpisodeCode ? storyboard->getEpisodeCode() : QString();
  // Set only after paintFrame(), which draws in widget pixels; the labels are laid out in camera
  // coordinates.
  painter.setTransform(fitMatrix);
  painter.setClipRect(QRect(QPoint(0, 0), cameraSize));
  painter.setFont(overlayFont);
  // The player always shows the time code, whatever the export's preference says.
  drawAnimaticInfo(&painter, cameraSize, preferences.animaticLabelPosition, timeCode, panelNumber, episodeCode,
                   sceneTimeCode, true, preferences.exportSceneNumbering, preferences.exportEpisodeCode,
                   preferences.exportSceneTimeCode);
}

void Previewer::paintFrame(QPainter &painter)
{
  // The frame is composed in a picture of the camera's area on the widget, which clips it to the camera.
  const QRect cameraArea(QPoint(0, 0), cameraSize);
  // Rounded outwards to whole pixels, so no partly covered edge is lost, then limited to the
  // widget.
  const QRect target = fitMatrix.mapRect(QRectF(cameraArea)).toAlignedRect() & rect();
  if (target.isEmpty())
    return;
  if (frameImage.size() != target.size())
    frameImage = QImage(target.size(), QImage::Format_ARGB32_Premultiplied);
  // The image is reused, so the previous frame has to be covered before composing.
  frameImage.fill(palette().color(backgroundRole()));
  // Fits first, then shifts: a camera edge at 44.4 in the widget with target.left() 44 lands at
  // 0.4 in the image, keeping the fraction.
  const QTransform toFrame = fitMatrix * QTransform::fromTranslate(-target.left(), -target.top());
  const bool drawObjects = TApp::instance()->getPreferences().exportObject;
  composer.compose(frameImage, currentPanel, frameInPanel, cameraSize, toFrame, drawObjects);
  painter.drawImage(target.topLeft(), frameImage);
  lastToFrame = toFrame;
  lastFrameSize = frameImage.size();
  lastDrawObjects = drawObjects;
  // Several paints before the event loop runs again queue a single call.
  if (!partnersScheduled) {
    partnersScheduled = true;
    QTimer::singleShot(0, this, &Previewer::preparePartners);
  }
}

void Previewer::preparePartners()
{
  // Cleared before the test, so the next paint can schedule again even when nothing is prepared
  // now.
  partnersScheduled = false;
  // Events handled since the paint may have dropped the storyboard or deleted the panel, whose
  // QPointer then reads null.
  if (storyboard && currentPanel && !lastFrameSize.isEmpty())
    composer.prepareAhead(currentPanel, cameraSize, lastToFrame, lastFrameSize, lastDrawObjects);
}
