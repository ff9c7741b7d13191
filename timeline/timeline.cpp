/*
 * Keeps a scrolling stack of strips in step with the current storyboard. refresh() copies panel
 * ends, cameras and transitions into flat lists, while signals from the sound track list insert,
 * remove and move audio strips. Pointer, key and zoom input change the current frame and the
 * scale, from which content width, scroll range and repaints follow. Thumbnails are requested on
 * the GUI thread, drawn on a pool thread, handed back and matched to their panel. Much of the
 * index arithmetic rests on one rule: in the strip list, audio strips come first and animation
 * strips follow.
 */
#include "timeline.h"

#include "camerastrip.h"
#include "panel.h"
#include "panelselection.h"
#include "panelstrip.h"
#include "pictureloads.h"
#include "sketch.h"
#include "soundsequence.h"
#include "soundtrack.h"
#include "soundselection.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "thumbnailsnapshot.h"
#include "timelinerulerheader.h"
#include "toolcursor.h"
#include "transitionselection.h"
#include "tthreadpools.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

TimeLine::TimeLine(QWidget *parent) : QAbstractScrollArea(parent)
{
  setAttribute(Qt::WA_MouseTracking);
  setStyleSheet(QStringLiteral("border: 0px;"));
  setFocusPolicy(Qt::StrongFocus);
  PictureLoads::instance()->watch(thumbnailTasks.watcher());

  contentWidget = new QWidget(this);
  transitionSelection = new TransitionSelection(*TApp::instance()->getSelectionHandle());

  auto *outerLayout = new QVBoxLayout;
  outerLayout->setContentsMargins(0, 0, 0, 0);
  outerLayout->setSpacing(0);
  cameraStrip = new CameraStrip(contentWidget, this, tr("Camera"));
  panelStrip = new PanelStrip(contentWidget, this, tr("Panels"));
  ruler = new TimeLineRulerHeader(contentWidget, this);
  outerLayout->addWidget(ruler);
  stripLayout = new QVBoxLayout;
  stripLayout->setContentsMargins(0, 0, 0, 0);
  stripLayout->setSpacing(0);

  // Needs the camera and panel strips created above, since it puts both into the layout between
  // the animation and audio strips.
  relayoutStrips();
  updateStripsHeight();
  updateAnimationStrips();

  outerLayout->addLayout(stripLayout);
  outerLayout->addStretch();
  contentWidget->setLayout(outerLayout);
  // The content widget becomes the viewport, so viewport()->update() repaints it and the mouse
  // handlers get positions from it.
  setViewport(contentWidget);

  StoryBoardHandle *storyBoardHandle = TApp::instance()->getStoryBoardHandle();
  connect(storyBoardHandle, &StoryBoardHandle::timeCodeChanged, this, &TimeLine::onTimeCodeChanged);
  connect(storyBoardHandle, &StoryBoardHandle::FPSChanged, this, &TimeLine::onFPSChanged);
  // The signals connected above only report later changes, so the present rate and time code
  // format are read once here.
  if (StoryBoard *storyBoard = currentStoryBoard())
    fps = storyBoard->getFps();
  timeCodeFormat = TApp::instance()->getTimeCodeFormat();

  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  horizontalScrollBar()->setSingleStep(10);
  updateStripsHeight();

  soundSelection = new SoundSelection(*TApp::instance()->getSelectionHandle(), this);
  connect(storyBoardHandle, &StoryBoardHandle::storyBoardHasToDelete, this, &TimeLine::detachSoundTracks);
  connect(storyBoardHandle, &StoryBoardHandle::storyBoardSwitched, this, &TimeLine::attachSoundTracks);
  // Covers a storyboard that is already current; later ones arrive through storyBoardSwitched,
  // after storyBoardHasToDelete has let go of the old tracks.
  attachSoundTracks();
}

TimeLine::~TimeLine()
{
  // Going away: the strips go without announcements to views that may be gone already.
  if (soundTracks)
    disconnect(soundTracks, nullptr, this, nullptr);
  qDeleteAll(strips);
  strips.clear();
  // The selection handle must point at another selection before this one is deleted.
  if (soundSelection->isCurrent())
    TApp::instance()->getPanelSelection()->makeCurrent();
  delete soundSelection;
  thumbnailTasks.cancel();
  // Cancelling doesn't stop a task that already runs, and tasks capture this object, so
  // destruction has to wait for them.
  thumbnailTasks.waitForFinished();
  // The selection handle never goes back to no selection: it must not keep pointing at this one.
  if (transitionSelection->isCurrent())
    TApp::instance()->getPanelSelection()->makeCurrent();
  delete transitionSelection;
}

int TimeLine::getScrollValue() const
{
  return horizontalScrollBar()->value();
}

void TimeLine::setPlaying(bool on)
{
  playing = on;
  viewport()->update();
}

// --- current frame, zoom, scrolling ---

void TimeLine::setCurrentFrame(int frame, bool emitSignal)
{
  if (frame == currentFrame || frame < 0)
    return;
  currentFrame = frame;
  // The frame is stored before the signal, so a listener that sets the same frame again returns at
  // once instead of looping.
  if (emitSignal)
    emit currentFrameChanged(frame);
  cursorTenths = frame * 10;
  ensureFrameVisible(frame * 10);
  updateContentWidth(true);
  viewport()->update();
}

void TimeLine::setZoomFactor(int zoom, int centreFrame)
{
  // Zoom 0 gives scale 1.0, zoom 25 gives 3.0. The scale is stored before the tracks get it, so a
  // timeLineScaleChanged they send back finds an equal value in setScaleFactor() and ends there.
  scale = zoom * 0.08 + 1.0;
  if (soundTracks)
    soundTracks->setTimeLineScale(scale);
  updateContentWidth(true);
  const int centre = (centreFrame == -1 ? currentFrame : centreFrame) * 10;
  // Scroll values are tenths, so half the visible width is divided by the scale: 800 pixels at
  // scale 2 put the left edge 200 tenths before the centre. The range must be renewed first, as
  // the scroll bar clamps the value to it.
  horizontalScrollBar()->setValue(centre - int(visibleArea().width() * 0.5 / scale));
  viewport()->update();
}

void TimeLine::setScaleFactor(double factor)
{
  if (factor == scale || factor <= 0)
    return;
  scale = factor;
  if (soundTracks)
    soundTracks->setTimeLineScale(scale);
  emit scaleFactorChanged(scale);
}

void TimeLine::setCurrentStrip(int index, bool emitSignal)
{
  if (index == currentStripIndex)
    return;
  currentStripIndex = index;
  if (emitSignal)
    emit currentStripChanged(index);
}

void TimeLine::selectPanel(int panel)
{
  panelStrip->selectPanel(panel);
  // The end of the previous panel is this panel's start; for panel 0, getPanelEnd(-1) gives 0.
  setCurrentFrame(int(getPanelEnd(panel - 1) * 0.1), true);
}

QRect TimeLine::visibleArea() const
{
  const QRect visible = visibleRegion().boundingRect();
  return visible.isEmpty() ? rect() : visible;
}

void TimeLine::ensureFrameVisible(int tenths)
{
  const QRect r = visibleArea();
  const int v = getScrollValue();
  // Pixels become tenths through the scale before the scroll value, already in tenths, is added.
  const int left = int(r.left() / scale + v);
  const int right = int(r.right() / scale + v);
  if (tenths < left)
    scrollBy(tenths - left);
  else if (tenths > right)
    // A page forward with the position on the left edge; a whole width would put it one pixel out of view.
    scrollBy(int((width() - 1) / scale + (tenths - right)));
}

void TimeLine::scrollBy(int tenths)
{
  QScrollBar *bar = horizontalScrollBar();
  int value = bar->value() + tenths;
  // Only the upper end is limited here; going left, QScrollBar::setValue() stops at the minimum
  // itself.
  if (tenths > 0)
    value = std::min(value, bar->maximum());
  bar->setValue(value);
  viewport()->update();
}

void TimeLine::updateContentWidth(bool setRange)
{
  // The current frame counts too, so moving the cursor past the last panel and the last sound
  // widens the content.
  const int last = std::max({getLastSoundEnd(), frameCount, currentFrame});
  const int e = frameToX(last);
  const int wanted = std::max(e + 30, width());
  // With an unchanged width the scroll range is left alone as well.
  if (contentWidget->width() == wanted && contentWidget->minimumWidth() == wanted)
    return;
  contentWidget->setFixedWidth(wanted);
  if (setRange) {
    QScrollBar *bar = horizontalScrollBar();
    // The maximum is in tenths: with the end at x 2000, a width of 800 and scale 2 it is 600 + 20
    // = 620, which leaves the end 40 pixels inside the right edge. A negative maximum is raised to
    // 0 by Qt.
    bar->setRange(0, int((e - width()) / scale) + 20);
    bar->setPageStep(int(width() / scale));
  }
}

void TimeLine::updateStripsHeight()
{
  int height = 102;
  for (TimeLineStrip *strip : std::as_const(strips)) {
    if (!isStripShown(strip))
      continue;
    // Two shown audio strips and one shown animation strip give 102 + 2 * 51 + 15 = 219.
    height += strip->getKind() == AudioStripKind ? 51 : 15;
  }
  stripsHeight = height;
  setFixedHeight(height);
}

void TimeLine::resizeEvent(QResizeEvent *event)
{
  QAbstractScrollArea::resizeEvent(event);
  updateContentWidth(true);
}

void TimeLine::scrollContentsBy(int, int)
{
  // Nothing is shifted by the scroll distance; the whole viewport is painted again from the new
  // scroll value.
  viewport()->update();
}

// --- storyboard data ---

void TimeLine::refresh(bool force)
{
  if (!currentStoryBoard())
    return;
  // The order matters: the frame count feeds the content width, and the animation strips must
  // exist before their heights are added up.
  updatePanelData(force);
  updateFrameCount();
  updateAnimationStrips();
  updateStripsHeight();
  updateContentWidth(true);
}

void TimeLine::updatePanelData(bool force)
{
  StoryBoard *storyBoard = currentStoryBoard();
  if (!storyBoard)
    return;
  const int count = storyBoard->getPanelCount();
  const int total = storyBoard->getFrameCount();
  // Read before the ends are rebuilt below; together with panelCount it still describes the
  // previous refresh.
  const int oldTotal = panelEnds.isEmpty() ? 0 : int(panelEnds.last() * 0.1);
  // A list emptied by clearThumbnails() is always refilled, or the panels would never get thumbnails again.
  const bool keepThumbnails = count == panelCount && total == oldTotal && !force && thumbnails.size() == count;
  if (!keepThumbnails) {
    thumbnails.clear();
    thumbnailPanels.clear();
    pendingThumbnails.clear();
  }

  panelCount = count;
  panelEnds.clear();
  panelCameras.clear();
  panelStartTransitions.clear();
  panelEndTransitions.clear();
  QList<const Halvern::Panel *> panels;
  int sum = 0;
  for (int i = 0; i < count; ++i) {
    Halvern::Panel *panel = storyBoard->getPanel(i);
    panels.append(panel);
    if (!keepThumbnails) {
      thumbnails.append(QImage());
      thumbnailPanels.append(panel);
    }
    Sketch *sketch = panel->getSketch();
    panelCameras.append(sketch ? sketch->getCamera() : nullptr);
    panelStartTransitions.append(panel->getStartTransition());
    panelEndTransitions.append(panel->getEndTransition());
    // Ends accumulate in tenths: durations of 24 and 12 frames give 240 and 360. Each end is also
    // the next panel's start.
    sum += panel->getDuration() * 10;
    panelEnds.append(sum);
  }
  if (keepThumbnails)
    dropStaleThumbnails(panels);

  // A selected transition that no panel holds any more may be deleted: never compare with it again.
  Transition *selected = transitionSelection->getTransition();
  if (selected && !panelStartTransitions.contains(selected) && !panelEndTransitions.contains(selected))
    transitionSelection->selectNone(false);
}

void TimeLine::dropStaleThumbnails(const QList<const Halvern::Panel *> &panels)
{
  // Panels moved without changing the count or the total keep the list's length; a thumbnail only stays with
  // the panel it was made for.
  for (int i = 0; i < panels.size(); ++i) {
    if (thumbnailPanels.value(i) == panels[i])
      continue;
    thumbnails[i] = QImage();
    thumbnailPanels[i] = panels[i];
    // No longer pending, so the next panelThumbnail() call can start this index again for its new
    // panel.
    pendingThumbnails.removeAll(i);
  }
}

void TimeLine::updateFrameCount()
{
  if (StoryBoard *storyBoard = currentStoryBoard())
    frameCount = storyBoard->getFrameCount();
  updateContentWidth(true);
  viewport()->update();
}

void TimeLine::updateAnimationStrips()
{
  StoryBoard *storyBoard = currentStoryBoard();
  if (!storyBoard)
    return;
  const int m = storyBoard->getMaxAnimatedLayerCount();
  const int a = countStrips(AnimationStripKind);
  if (a < m) {
    for (int i = 1; i <= m; ++i) {
      // Strips that exist already are kept; only the missing numbers up to the maximum are made.
      if (getAnimationStrip(i - 1))
        continue;
      auto *strip = new AnimationStrip(contentWidget, this, i, tr("Animation ") + QString::number(i));
      // Stays hidden until relayoutStrips() applies the application's visibility setting for its
      // number.
      strip->hide();
      strips.append(strip);
    }
  } else {
    for (int i = m; i < a; ++i) {
      // Taking from the end removes animation strips only, because they follow the audio strips in
      // the list. With equal counts the loop doesn't run.
      TimeLineStrip *strip = strips.takeLast();
      stripLayout->removeWidget(strip);
      delete strip;
    }
  }
  relayoutStrips();
}

void TimeLine::relayoutStrips()
{
  // Deleting a layout item leaves its widget alive, so the strips can be added again in their new
  // order.
  while (stripLayout->count() > 0)
    delete stripLayout->takeAt(stripLayout->count() - 1);
  const int animationCount = countStrips(AnimationStripKind);
  int number = animationCount - 1;
  // Walked backwards, so the highest animation strip comes out on top; with three strips the
  // numbers run 2, 1, 0 downwards. Camera, panels and the audio strips in list order follow below.
  for (int i = strips.size() - 1; i >= 0; --i) {
    TimeLineStrip *strip = strips[i];
    if (strip->getKind() != AnimationStripKind)
      continue;
    stripLayout->addWidget(strip);
    strip->setVisible(TApp::instance()->isAnimationStripVisible(number--));
  }
  stripLayout->addWidget(cameraStrip);
  stripLayout->addWidget(panelStrip);
  for (TimeLineStrip *strip : std::as_const(strips)) {
    if (strip->getKind() == AudioStripKind)
      stripLayout->addWidget(strip);
  }
}

int TimeLine::getPanelEnd(int panel) const
{
  // An index out of range gives 0, which lets callers ask for panel - 1 to get the start of the
  // first panel.
  return panel >= 0 && panel < panelEnds.size() ? panelEnds[panel] : 0;
}

Camera *TimeLine::getPanelCamera(int panel) const
{
  return panelCameras.value(panel, nullptr);
}

Transition *TimeLine::getStartTransition(int panel) const
{
  return panelStartTransitions.value(panel, nullptr);
}

Transition *TimeLine::getEndTransition(int panel) const
{
  return panelEndTransitions.value(panel, nullptr);
}

int TimeLine::panelEndingAfterX(int contentX, bool orEqual) const
{
  // The end x of every panel rises with its index, so the first one past x is found by halving.
  const auto beyond = [this, orEqual](int end, int x) {
    const int endX = frameToX(int(end * 0.1));
    return orEqual ? endX < x : endX <= x;
  };
  const auto it = std::lower_bound(panelEnds.begin(), panelEnds.end(), contentX, beyond);
  return it == panelEnds.end() ? -1 : int(it - panelEnds.begin());
}

int TimeLine::panelEndingAfterTenths(int tenths) const
{
  // A position exactly on an end belongs to the next panel: with ends 240 and 360, 240 gives 1 and
  // 360 gives 2, the count.
  return int(std::upper_bound(panelEnds.begin(), panelEnds.end(), tenths) - panelEnds.begin());
}

void TimeLine::shiftPanelEnds(int firstPanel, int deltaTenths)
{
  if (firstPanel < 0 || firstPanel >= panelEnds.size())
    return;
  // Changes only the copied ends, not the storyboard. If the storyboard has taken the same change
  // by the next updatePanelData(), the totals match and thumbnails can be kept.
  for (int i = firstPanel; i < panelEnds.size(); ++i)
    panelEnds[i] += deltaTenths;
  frameCount = int(deltaTenths * 0.1 + frameCount);
  // When panels get shorter the scroll range is kept, so the scroll bar's value isn't clamped by
  // this call.
  updateContentWidth(deltaTenths > 0);
  viewport()->update();
}

Layer *TimeLine::getAnimatedLayer(int panel, int n) const
{
  StoryBoard *storyBoard = currentStoryBoard();
  Halvern::Panel *p = storyBoard ? storyBoard->getPanel(panel) : nullptr;
  Sketch *sketch = p ? p->getSketch() : nullptr;
  return sketch ? sketch->getAnimatedLayer(n) : nullptr;
}

void TimeLine::onTimeCodeChanged()
{
  timeCodeFormat = TApp::instance()->getTimeCodeFormat();
}

void TimeLine::onFPSChanged()
{
  StoryBoard *storyBoard = currentStoryBoard();
  if (!storyBoard)
    return;
  // The storyboard's sound tracks measured their clips at the new rate when it was set.
  fps = storyBoard->getFps();
}

// --- thumbnails ---

QImage TimeLine::panelThumbnail(int panel)
{
  if (panel < 0 || panel >= thumbnails.size())
    return QImage();
  if (!thumbnails[panel].isNull())
    return thumbnails[panel];
  // Already under way: the null image returned here tells the caller to do without until
  // setThumbnail() repaints the panel strip.
  if (pendingThumbnails.contains(panel))
    return thumbnails[panel];
  startThumbnail(panel);
  return QImage();
}

void TimeLine::startThumbnail(int panel)
{
  // One request at a time: a new panel replaces the pending one, which still has no picture and is
  // started again when it is next asked for.
  pendingThumbnails.clear();
  pendingThumbnails.append(panel);

  // The sketch may be edited or deleted while the task runs: the task draws a snapshot taken here, which holds
  // the layers it reads, and gives its picture back to the GUI thread with the panel it was made for.
  Halvern::Panel *source = TApp::instance()->getStoryBoardHandle()->getPanel(panel);
  const ThumbnailSnapshot snapshot = ThumbnailSnapshot::take(source ? source->getSketch() : nullptr);
  // Without a sketch nothing is handed back and the index stays pending, so repeated calls for
  // this panel don't start a task each time.
  const bool hasSketch = source && source->getSketch();
  // The snapshot is captured by value; the panel pointer serves only as an identity to compare
  // later and is not dereferenced, since the panel may be gone by then.
  auto task = [this, source, snapshot, hasSketch](int index) {
    if (hasSketch) {
      const QImage image = makeTimeLineThumbnail(snapshot);
      TThreadPools::handBack(this, [this, index, source, image] { onThumbnailReady(index, source, image); });
    }
    return index;
  };
  thumbnailTasks.start(TThreadPools::loading(), pendingThumbnails, task);
}

void TimeLine::onThumbnailReady(int panel, const Halvern::Panel *source, const QImage &image)
{
  // Dropped from the pending list before the check, so a panel whose picture is refused can be
  // requested anew.
  pendingThumbnails.removeAll(panel);
  // The panels may have been rebuilt while the task ran: the picture only goes to the panel it shows.
  if (thumbnailPanels.value(panel) != source)
    return;
  setThumbnail(panel, image);
}

void TimeLine::setThumbnail(int panel, const QImage &image)
{
  // A panel outside the list is ignored, as happens when the list was emptied in the meantime.
  if (panel >= 0 && panel < thumbnails.size())
    thumbnails[panel] = image;
  panelStrip->update();
}

void TimeLine::clearThumbnails()
{
  // Until updatePanelData() refills the lists, panelThumbnail() finds every index out of range and
  // starts nothing, and a late picture is refused because no panel is recorded for it.
  thumbnails.clear();
  thumbnailPanels.clear();
  pendingThumbnails.clear();
  panelStrip->update();
}

void TimeLine::waitForThumbnails()
{
  thumbnailTasks.waitForFinished();
  // The finished tasks have only queued their pictures; running the queue here stores them before
  // returning.
  TThreadPools::runHandBacks();
}

// --- strips ---

bool TimeLine::isStripShown(const TimeLineStrip *strip)
{
  // A strip just put into the shown content is still hidden until Qt shows it; only a strip the user hid counts.
  return !(strip->isHidden() && strip->testAttribute(Qt::WA_WState_ExplicitShowHide));
}

int TimeLine::countStrips(int kind) const
{
  return int(std::count_if(strips.begin(), strips.end(),
                           [kind](const TimeLineStrip *strip) { return strip->getKind() == kind; }));
}

TimeLineStrip *TimeLine::getStrip(int index) const
{
  return strips.value(index, nullptr);
}

int TimeLine::indexOfStrip(const TimeLineStrip *strip) const
{
  return strips.indexOf(const_cast<TimeLineStrip *>(strip));
}

TimeLineStrip *TimeLine::getAudioStrip(int n) const
{
  // Audio strips lead the list, so the audio index is the list index as well.
  return n >= 0 && n < countStrips(AudioStripKind) ? strips[n] : nullptr;
}

int TimeLine::indexOfAudioStrip(const TimeLineStrip *strip) const
{
  const int index = indexOfStrip(strip);
  return index >= 0 && strip->getKind() == AudioStripKind ? index : -1;
}

AnimationStrip *TimeLine::getAnimationStrip(int n) const
{
  const int audioCount = countStrips(AudioStripKind);
  if (n < 0 || n >= countStrips(AnimationStripKind))
    return nullptr;
  // Animation strips start after the audio strips: with two of those, animation strip 1 is at
  // index 3.
  return static_cast<AnimationStrip *>(strips[audioCount + n]);
}

bool TimeLine::isFirstAudioStrip(const TimeLineStrip *strip) const
{
  return !strips.isEmpty() && strips.first() == strip;
}

bool TimeLine::isLastAudioStrip(const TimeLineStrip *strip) const
{
  const int n = countStrips(AudioStripKind);
  if (n == 0)
    return indexOfStrip(strip) < 0;
  return strips[n - 1] == strip;
}

bool TimeLine::areAllStripsVisible() const
{
  return std::all_of(strips.begin(), strips.end(), [](const TimeLineStrip *strip) { return isStripShown(strip); });
}

int TimeLine::indexOfAudioTrack(const SoundTrack *track) const
{
  // A null track ends the loop at once and gives -1.
  for (int i = 0; track && i < countStrips(AudioStripKind); ++i)
    if (static_cast<AudioStrip *>(strips[i])->getTrack() == track)
      return i;
  return -1;
}

void TimeLine::attachSoundTracks()
{
  // Dropping the old connections and strips first means that a repeated call doesn't double either
  // of them.
  detachSoundTracks();
  StoryBoard *storyBoard = currentStoryBoard();
  if (!storyBoard)
    return;
  soundTracks = storyBoard->getSoundTracks();
  connect(soundTracks, &SoundTrackList::trackInserted, this, &TimeLine::insertAudioStrip);
  connect(soundTracks, &SoundTrackList::trackRemoved, this,
          [this](SoundTrack *, int index) { removeAudioStrip(index); });
  connect(soundTracks, &SoundTrackList::trackMoved, this, &TimeLine::moveAudioStrip);
  connect(soundTracks, &SoundTrackList::timeLineScaleChanged, this, &TimeLine::setScaleFactor);
  // A storyboard read from a file brings its scale; a new one takes the timeline's.
  if (soundTracks->getTimeLineScale() > 0)
    setScaleFactor(soundTracks->getTimeLineScale());
  else
    soundTracks->setTimeLineScale(scale);
  // Tracks that exist already take the same path as ones inserted later, in ascending order, so
  // each index fits the strips made so far.
  for (int i = 0; i < soundTracks->getTrackCount(); ++i)
    insertAudioStrip(i);
}

void TimeLine::detachSoundTracks()
{
  if (soundTracks)
    disconnect(soundTracks, nullptr, this, nullptr);
  // Cleared before the strips go, so a listener to stripRemoved finds no tracks; setScaleFactor()
  // and getLastSoundEnd() cope with null.
  soundTracks = nullptr;
  removeAllAudioStrips();
}

void TimeLine::insertAudioStrip(int index)
{
  SoundTrack *track = soundTracks ? soundTracks->getTrack(index) : nullptr;
  // An index past the audio strips would land among the animation strips and break the list's
  // order; one equal to their count goes right before the first animation strip.
  if (!track || index > countStrips(AudioStripKind))
    return;
  auto *strip = new AudioStrip(contentWidget, this, track);
  strip->setVisible(track->isVisible());
  strips.insert(index, strip);
  relayoutStrips();
  updateStripsHeight();
  emit stripAdded(index);
}

void TimeLine::removeAudioStrip(int index)
{
  if (index < 0 || index >= countStrips(AudioStripKind))
    return;
  TimeLineStrip *strip = strips[index];
  // The strip before the removed one becomes current, or -1 when the first goes, whichever was
  // current before. This is announced while the strip is still in the list.
  setCurrentStrip(index - 1, true);
  strips.removeAt(index);
  stripLayout->removeWidget(strip);
  strip->hide();
  delete strip;
  relayoutStrips();
  updateStripsHeight();
  emit stripRemoved(index);
}

void TimeLine::moveAudioStrip(int from, int to)
{
  const int n = countStrips(AudioStripKind);
  if (from < 0 || from >= n || to < 0 || to >= n || from == to)
    return;
  strips.move(from, to);
  // Announced once the list has the new order, but before the layout follows.
  emit audioMoved(from, to);
  relayoutStrips();
}

void TimeLine::removeAllAudioStrips()
{
  // From the back, so the remaining indexes stay valid; every removal sends its own signals.
  for (int i = countStrips(AudioStripKind) - 1; i >= 0; --i)
    removeAudioStrip(i);
}

int TimeLine::getLastSoundEnd() const
{
  return soundTracks ? soundTracks->getLastSoundEnd(fps) : 0;
}

void TimeLine::showToolTip(const QPoint &point, const QString &text)
{
  QToolTip::showText(mapToGlobal(point), text, this);
}

// --- pointer, wheel, keys, auto-scroll ---

bool TimeLine::moveCursorTo(int x)
{
  // Snaps the cursor to the start of a frame: scroll value 25, x 40 and scale 2 give 45 tenths,
  // rounded down to 40. The frame computed below from content x 90 is 4, the same one.
  cursorTenths = int(std::floor((getScrollValue() + x / scale) * 0.1) * 10);
  pointerContentX = toContentX(x);
  const int frame = xToFrame(pointerContentX);
  if (frame == currentFrame)
    return false;
  currentFrame = frame;
  return true;
}

void TimeLine::mousePressEvent(QMouseEvent *event)
{
  pressedButton = event->button();
  const QPoint pos = event->position().toPoint();
  // A press outside this band is remembered as a button but starts no ruler drag, so
  // mouseMoveEvent() ignores the moves that follow.
  if (pos.y() < 1 || pos.y() > 24)
    return;
  rulerDrag = true;
  if (moveCursorTo(pos.x())) {
    emit currentFrameChanged(currentFrame);
    viewport()->update();
  }
}

void TimeLine::mouseMoveEvent(QMouseEvent *event)
{
  if (pressedButton != Qt::LeftButton || !rulerDrag)
    return;
  const QPoint pos = event->position().toPoint();
  // A pointer left of the widget counts as x 0; going further back is left to the auto-scroll,
  // which gets the unlimited position.
  const bool changed = moveCursorTo(std::max(0, pos.x()));
  // Runs before the repaint and scrolling, because a frame dragged beyond the end needs wider
  // content and a larger scroll range.
  updateContentWidth(true);
  if (changed) {
    emit currentFrameChanged(currentFrame);
    autoScrollAt(pos);
    viewport()->update();
  }
}

void TimeLine::mouseReleaseEvent(QMouseEvent *)
{
  pressedButton = 0;
  setAutoScroll(0);
  rulerDrag = false;
}

void TimeLine::wheelEvent(QWheelEvent *event)
{
  // The scale isn't changed here: the signal carries the wheel delta and the frame under the
  // pointer, which setZoomFactor() can take as its centre.
  emit zoomWheel(event->angleDelta().y(), xToFrame(toContentX(int(event->position().x()))));
}

void TimeLine::keyPressEvent(QKeyEvent *event)
{
  if (event->key() == Qt::Key_Left) {
    if (currentFrame > 0)
      setCurrentFrame(currentFrame - 1, true);
  } else if (event->key() == Qt::Key_Right) {
    // No upper limit: setCurrentFrame() widens the content when the frame passes the end.
    setCurrentFrame(currentFrame + 1, true);
  } else if (event->key() == Qt::Key_Alt) {
    if (TimeLineStrip *strip = getCurrentAudioStrip()) {
      ToolCursor::setCursor(strip, ToolCursorId::SelectMulti);
      altDown = true;
      viewport()->update();
    }
  }
  // Ignored even when handled, so the key also reaches the parent widget.
  event->ignore();
}

void TimeLine::keyReleaseEvent(QKeyEvent *event)
{
  if (event->key() == Qt::Key_Alt) {
    // The flag and the cursor change only while the current strip is an audio strip, the same
    // condition as on the press.
    if (TimeLineStrip *strip = getCurrentAudioStrip()) {
      ToolCursor::setCursor(strip, ToolCursorId::Select);
      altDown = false;
      viewport()->update();
    }
  }
  event->ignore();
}

int TimeLine::autoScrollSpeed(int distance)
{
  // About 0.4 tenths per pixel in integer arithmetic: distance 1 gives 0, 2 gives 1, 100 gives 40,
  // and from 250 on the limit of 100 holds.
  return std::min((distance * 40 + 39) / 100, 100);
}

void TimeLine::autoScrollAt(const QPoint &point)
{
  QRect band = visibleArea();
  band.setLeft(band.left() + 180);
  band.setRight(band.right() - 150);
  // Inside the margins scrolling stops. The test includes y, so a point above or below the band,
  // but between its sides, gets past it with step 0 and leaves a running scroll as it is.
  if (band.contains(point)) {
    setAutoScroll(0);
    return;
  }
  int step = 0;
  if (point.x() < band.left())
    step = -autoScrollSpeed(band.left() - point.x());
  else if (point.x() > band.right())
    step = autoScrollSpeed(point.x() - band.right());
  if (step != 0)
    setAutoScroll(step);
}

void TimeLine::setAutoScroll(int step)
{
  autoScrollStep = step;
  // A new step while the timer runs only changes the speed; the timer isn't restarted, so frequent
  // pointer moves don't delay the next tick.
  if (step != 0 && autoScrollTimerId == 0) {
    autoScrollTimerId = startTimer(40);
  } else if (step == 0 && autoScrollTimerId != 0) {
    killTimer(autoScrollTimerId);
    autoScrollTimerId = 0;
  }
}

void TimeLine::timerEvent(QTimerEvent *event)
{
  if (event->timerId() != autoScrollTimerId) {
    QAbstractScrollArea::timerEvent(event);
    return;
  }
  if (autoScrollStep != 0)
    scrollBy(autoScrollStep);
}
