/*
 * Shows the move of a camera or an animated layer as one bar per panel and lets the mouse shift
 * its ends, its eases or all of it. The base class does the painting and the mouse handling, while
 * the derived strips supply the timing of a panel, the command that records a change and the
 * strip's number. Hovering picks the panel and the handle, a press on that handle saves the old
 * timing, and moves then edit the live timing in place. The release passes the saved values on to
 * be recorded, so this order has to hold.
 */
#include "camerastrip.h"

#include "camera.h"
#include "cameracommands.h"
#include "layer.h"
#include "layercommands.h"
#include "panel.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "timecodeformat.h"
#include "timeline.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygonF>

namespace
{
QString timeCode(int frames, int format)
{
  return TApp::instance()->getStoryBoardHandle()->frameToTimeCode(frames, format);
}
}

TimingStrip::TimingStrip(QWidget *parent, TimeLine *timeLine, const QString &name)
    : TimeLineStrip(parent, timeLine, name)
{
  setFixedHeight(15);
}

// Both eases are measured from the panel's edges, not from the ends of the move. For a panel from
// 100 to 148 with offsets 6 and 4 and eases 10 and 12, the move runs from 106 to 144, its ease in
// ends at 110 and its ease out starts at 136.
TimingStrip::Geometry TimingStrip::moveGeometry(int panel, const MotionTiming &timing) const
{
  Geometry g;
  g.panelStart = timeLine->getPanelStartFrame(panel);
  g.panelEnd = timeLine->getPanelEndFrame(panel);
  g.moveStart = g.panelStart + timing.StartOffset;
  g.moveEnd = g.panelEnd - timing.EndOffset;
  g.easeInEnd = g.panelStart + timing.EaseIn;
  g.easeOutStart = g.panelEnd - timing.EaseOut;
  return g;
}

void TimingStrip::paintEvent(QPaintEvent *event)
{
  const int g = height() - 1;
  QPainter painter(this);
  painter.setClipRect(event->rect());
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillRect(0, 0, width() - 1, g, QColor(120, 120, 120));
  painter.setPen(Qt::black);
  painter.drawLine(0, g, width(), g);
  translateToContent(painter);
  if (currentStoryBoard()) {
    int first = 0, last = 0;
    exposedPanels(event->rect(), first, last);
    for (int i = first; i < last; ++i) {
      // The end of the panel before serves as this panel's start, also for panel 0, where the
      // index is -1.
      paintPanelSeparator(painter, timeLine->getPanelEnd(i - 1));
      if (const MotionTiming *timing = timingOf(i))
        paintMove(painter, i, *timing);
    }
  }
  paintCurrentFrameMarker(painter);
}

void TimingStrip::paintMove(QPainter &painter, int panel, const MotionTiming &timing)
{
  const int g = height() - 1;
  const int w = int(g * 0.5 - 1);
  const double scale = timeLine->getScale();
  // S and L are in content units, ten to a frame, and are scaled to pixels only when a coordinate
  // is formed.
  const int S = timeLine->getPanelEnd(panel - 1);
  const int L = timeLine->getPanelEnd(panel) - S;
  const int SO = timing.StartOffset, EO = timing.EndOffset, EI = timing.EaseIn, EOut = timing.EaseOut;

  // Without timing of its own the move fills the whole panel. The + 1 keeps the bar off the
  // separator at the panel's start.
  const bool timed = timing.hasTiming();
  const double xA = (timed ? S + SO * 10 + 1 : S + 1) * scale;
  const double xB = (timed ? S + L - EO * 10 : S + L) * scale;
  const int C = int(xA);
  const int D = int(xB);
  // A bar too short for both chamfers is drawn square.
  const int c = C + 6 > D - 6 ? 0 : 6;
  painter.setPen(Qt::NoPen);
  painter.setBrush(barColor());
  painter.drawPolygon(
      QPolygon({QPoint(C, g), QPoint(C, w), QPoint(C + c, 0), QPoint(D - c, 0), QPoint(D, w), QPoint(D, g)}));

  // An ease marker that stands on the end of the move means there is no ease on that side.
  const bool noIn = EI == SO;
  const bool noOut = EO == EOut;
  int x1 = int((S + EI * 10 + (noIn ? 1 : 0)) * scale);
  if (x1 < 2)
    x1 += 1;
  const int x2 = int((S + L - (noOut ? 1 : 0) - EOut * 10) * scale);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(handleColor());
  // A marker is a centre line between two handle lines. Without an ease the outer line is left out
  // and the others start at 5, below the bar's sloped corner.
  if (!noIn)
    painter.drawLine(x1 - 1, g - 1, x1 - 1, 0);
  painter.drawLine(x2 - 1, g - 1, x2 - 1, noOut ? 5 : 0);
  painter.drawLine(x1 + 1, g - 1, x1 + 1, noIn ? 5 : 0);
  if (!noOut)
    painter.drawLine(x2 + 1, g - 1, x2 + 1, 0);
  painter.setPen(centreColor());
  painter.drawLine(x1, noIn ? 5 : 0, x1, g - 1);
  painter.drawLine(x2, noOut ? 5 : 0, x2, g - 1);

  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(210, 210, 210));
  // The stretch between the bar's end and the marker is painted over in light grey, which sets the
  // ease apart from the steady part.
  if (!noIn)
    painter.drawPolygon(
        QPolygonF({QPointF(xA, g), QPointF(xA, w), QPointF(xA + c, 0), QPointF(x1 - 1, 0), QPointF(x1 - 1, g)}));
  if (!noOut)
    painter.drawPolygon(
        QPolygonF({QPointF(x2 + 2, g), QPointF(x2 + 2, 0), QPointF(xB - c, 0), QPointF(xB, w), QPointF(xB, g)}));
  painter.setBrush(Qt::NoBrush);
}

void TimingStrip::hover(const QPoint &pos)
{
  const int x = timeLine->toContentX(pos.x());
  const int half = height() / 2;
  handle = NoHandle;
  panelIndex = -1;
  Geometry found;
  MotionTiming timing;
  // Without a storyboard the timeline's per-panel lists may still name the objects of the one that went.
  const int count = currentStoryBoard() ? timeLine->getPanelCount() : 0;
  // The panels whose span holds x, both edges included, are the run from the first one ending at or after x to
  // the last one starting at or before it. They are tried in order until one gives a handle; when none does, the
  // last of them with a move is the one hovered.
  const int first = count > 0 ? timeLine->panelEndingAfterX(x, true) : -1;
  for (int i = first; i >= 0 && i < count && handle == NoHandle; ++i) {
    // Panels follow one another, so once one starts after x no later one can hold it.
    if (x < timeLine->frameToX(timeLine->getPanelStartFrame(i)))
      break;
    const MotionTiming *t = timingOf(i);
    if (!t)
      continue;
    const Geometry g = moveGeometry(i, *t);
    // Set before a handle is known, so that the tooltip has a panel to describe even where nothing
    // can be grabbed.
    panelIndex = i;
    found = g;
    timing = *t;
    const int easeIn = timeLine->frameToX(g.easeInEnd);
    const int easeOut = timeLine->frameToX(g.easeOutStart);
    const int a = timeLine->frameToX(g.moveStart);
    const int b = timeLine->frameToX(g.moveEnd);
    // Where an ease marker stands on the move's end, its lower half grabs the ease and the upper half the end.
    if (qAbs(x - easeIn) <= 8 && (g.easeInEnd != g.moveStart || pos.y() >= half))
      handle = EaseInHandle;
    else if (qAbs(x - easeOut) <= 8 && (g.easeOutStart != g.moveEnd || pos.y() >= half))
      handle = EaseOutHandle;
    else if (a <= x && x <= a + 8)
      handle = StartHandle;
    else if (b - 8 <= x && x <= b)
      handle = EndHandle;
    else if (easeIn <= x && x <= easeOut)
      handle = AllHandle;
  }

  QString tip;
  if (panelIndex >= 0) {
    const int format = TApp::instance()->getTimeCodeFormat();
    const int a = timeLine->frameToX(found.moveStart);
    const int t = timeLine->frameToX(found.easeInEnd);
    const int v = timeLine->frameToX(found.easeOutStart);
    const int b = timeLine->frameToX(found.moveEnd);
    // The tip gives the length of the section under the pointer, from the lead before the move to
    // the rest after it. An ease in of 10 with a start offset of 6 reads as 4 frames.
    if (x <= a)
      tip = timeCode(timing.StartOffset, format);
    else if (x <= t)
      tip = timeCode(timing.EaseIn - timing.StartOffset, format);
    else if (x <= v)
      tip = timeCode(found.easeOutStart - found.easeInEnd, format);
    else if (x <= b)
      tip = timeCode(timing.EaseOut - timing.EndOffset, format);
    else if (x <= timeLine->frameToX(found.panelEnd))
      tip = timeCode(timing.EndOffset, format);
  }
  setToolTip(tip);

  if (handle == StartHandle || handle == EndHandle)
    setCursor(Qt::SizeHorCursor);
  else if (handle == EaseInHandle || handle == EaseOutHandle)
    setCursor(Qt::SplitHCursor);
  else
    setCursor(Qt::ArrowCursor);
}

void TimingStrip::mouseMoveEvent(QMouseEvent *event)
{
  const QPoint pos = event->position().toPoint();
  // Hovering is skipped while a button is held, so the handle and the panel stay fixed for the
  // whole drag.
  if (event->buttons() == Qt::NoButton) {
    if (!timeLine->isPlaying())
      hover(pos);
    return;
  }
  if (event->buttons() & (Qt::LeftButton | Qt::MiddleButton))
    timeLine->autoScrollAt(mapTo(timeLine, pos));
  // Only a drag that a press on a handle started moves anything: a press while the animatic played did not.
  if ((event->buttons() & Qt::LeftButton) && dragging)
    drag(pos);
}

void TimingStrip::drag(const QPoint &pos)
{
  const int x = timeLine->toContentX(pos.x());
  // The step is the difference of two whole frames, so small movements are not lost: they add up
  // in lastX until a frame border is crossed.
  const int step = timeLine->xToFrame(x) - timeLine->xToFrame(lastX);
  lastX = x;
  // Fetched again on every move, because the panel's move may no longer be there. The pointer
  // leads to the live object, so the edit shows at the next repaint.
  MotionTiming *timing = panelIndex >= 0 ? timingOf(panelIndex) : nullptr;
  if (!timing || step == 0)
    return;
  // Panel length in frames, the limit handed to the timing's own methods: 480 content units give
  // 48.
  const int frames = int((timeLine->getPanelEnd(panelIndex) - timeLine->getPanelEnd(panelIndex - 1)) * 0.1);
  QString tip;
  switch (handle) {
  case StartHandle:
    timing->moveStart(frames, step);
    tip = timeCode(timing->StartOffset, TimeCodeSecondsFrames);
    break;
  case EndHandle:
    timing->moveEnd(frames, step);
    tip = timeCode(timing->EndOffset, TimeCodeSecondsFrames);
    break;
  case EaseInHandle:
    timing->moveEaseIn(frames, step);
    tip = timeCode(timing->EaseIn - timing->StartOffset, TimeCodeSecondsFrames);
    break;
  case EaseOutHandle:
    timing->moveEaseOut(frames, step);
    tip = timeCode(timing->EaseOut - timing->EndOffset, TimeCodeSecondsFrames);
    break;
  case AllHandle:
    // Moving the whole bar leaves the tip empty.
    timing->moveAll(frames, step);
    break;
  default:
    return;
  }
  // The tip is placed by a point 7 pixels above the strip, since 15 - 22 is -7, while its x
  // follows the pointer.
  timeLine->showToolTip(QPoint(pos.x(), mapToParent(QPoint(0, height() - 22)).y()), tip);
  update();
}

void TimingStrip::mousePressEvent(QMouseEvent *event)
{
  button = event->button();
  if (button != Qt::LeftButton || timeLine->isPlaying())
    return;
  lastX = timeLine->toContentX(event->position().toPoint().x());
  // The handle is the one found by the last hover; the press does not look for it again.
  if (handle != NoHandle) {
    const MotionTiming *timing = panelIndex >= 0 ? timingOf(panelIndex) : nullptr;
    dragging = timing != nullptr;
    // A copy by value, because the drag overwrites the object that timingOf() points to.
    if (timing)
      savedTiming = *timing;
  }
  const int index = currentStripIndex();
  if (index >= 0)
    timeLine->setCurrentStrip(index, true);
}

void TimingStrip::mouseReleaseEvent(QMouseEvent *)
{
  if (timeLine->isPlaying())
    return;
  if (button == Qt::LeftButton && dragging) {
    dragging = false;
    StoryBoard *storyBoard = currentStoryBoard();
    // The panel may have gone since the press, and recordTiming() looks it up without checking.
    if (storyBoard && storyBoard->getPanel(panelIndex))
      recordTiming(panelIndex, savedTiming);
  }
  timeLine->setAutoScroll(0);
  button = 0;
}

CameraStrip::CameraStrip(QWidget *parent, TimeLine *timeLine, const QString &name) : TimingStrip(parent, timeLine, name)
{
  kind = CameraStripKind;
}

// The camera itself is returned as its timing, so a drag changes the camera directly. Null means
// that the panel shows no bar and offers no handle.
MotionTiming *CameraStrip::timingOf(int panel) const
{
  // A camera has a move to show only once both of its frames were placed.
  Camera *camera = timeLine->getPanelCamera(panel);
  return camera && camera->startPlaced && camera->endPlaced ? camera : nullptr;
}

// Expects a storyboard and a valid panel, which the release has checked. The command gets the old
// values, as the camera already holds the new ones.
void CameraStrip::recordTiming(int panel, const MotionTiming &saved)
{
  Sketch *sketch = currentStoryBoard()->getPanel(panel)->getSketch();
  if (sketch)
    setCameraAnimationParams(sketch, sketch->getCamera(), saved.StartOffset, saved.EndOffset, saved.EaseIn,
                             saved.EaseOut);
}

int CameraStrip::currentStripIndex() const
{
  // The number comes after those of the audio strips: with two of them it is 3.
  return timeLine->countStrips(AudioStripKind) + 1;
}

AnimationStrip::AnimationStrip(QWidget *parent, TimeLine *timeLine, int layerIndex, const QString &name)
    : TimingStrip(parent, timeLine, name), layerIndex(layerIndex)
{
  kind = AnimationStripKind;
}

MotionTiming *AnimationStrip::timingOf(int panel) const
{
  Layer *layer = timeLine->getAnimatedLayer(panel, layerIndex);
  // A layer that is not animated counts as having no move, just like a missing one.
  return layer && layer->isAnimated() ? layer : nullptr;
}

void AnimationStrip::recordTiming(int panel, const MotionTiming &saved)
{
  Sketch *sketch = currentStoryBoard()->getPanel(panel)->getSketch();
  // The layer is taken from the sketch by the strip's index at the moment of recording, not
  // remembered from the press.
  if (sketch)
    setLayerAnimationParams(sketch, sketch->getAnimatedLayer(layerIndex), saved.StartOffset, saved.EndOffset,
                            saved.EaseIn, saved.EaseOut);
}

int AnimationStrip::currentStripIndex() const
{
  const int index = timeLine->indexOfStrip(this);
  // A strip the timeline does not know gives -1, and the press then leaves the current strip as it
  // is.
  return index >= 0 ? index + 2 : -1;
}
