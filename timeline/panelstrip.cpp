/*
 * Draws the panel row and turns pointer input on it into selections, panel length changes and
 * transition length changes. Mouse moves without a button run the hover test, which stores what
 * lies under the pointer; a press acts on that stored result, and later moves apply whole-frame
 * steps to the timeline, moves, sounds or transition at once. The release turns the summed steps
 * into undo commands, or puts the press state back when a boundary ends up where it began. Panel
 * ends are held in tenths of a frame, while transitions, timings and drag steps count whole
 * frames, hence the factors 10 and 0.1.
 */
#include "panelstrip.h"

#include "camera.h"
#include "cameracommands.h"
#include "layer.h"
#include "layercommands.h"
#include "panel.h"
#include "panelcommands.h"
#include "panelhandle.h"
#include "panelselection.h"
#include "sketch.h"
#include "soundcommands.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "timecodeformat.h"
#include "timeline.h"
#include "transition.h"
#include "transitioncommands.h"
#include "transitionselection.h"
#include "undo.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>

namespace
{
const QColor panelColor(222, 226, 174);
const QColor numberColor(107, 109, 89);
const QColor bandColor(210, 218, 80);
const QColor lineColor(60, 60, 60);

// Frames a transition takes inside a panel where it opens (asStart) or closes it.
int innerLength(const Transition *transition, bool asStart)
{
  // For a dissolve or wipe this is just the share on one side of the boundary, not its total
  // length.
  return asStart ? transition->getLengthAsStart() : transition->getLengthAsEnd();
}

QString secondsFrames(int frames)
{
  return TApp::instance()->getStoryBoardHandle()->frameToTimeCode(frames, TimeCodeSecondsFrames);
}

bool isAudioLinked()
{
  return TApp::instance()->getPreferences().audioLinked;
}

// StartOffset and EaseIn count from the panel's start, EndOffset and EaseOut from its end, so
// moving one end changes only the pair measured from it. If the panel's end moves 5 frames later,
// EndOffset 3 becomes 8 and the move still ends at the same time. Values stop at 0, so a shift
// can't always be reversed by its opposite.
void shiftTiming(MotionTiming &timing, int length, int delta, bool startSide)
{
  if (startSide) {
    timing.StartOffset = std::max(timing.StartOffset + delta, 0);
    timing.EaseIn = std::max(timing.EaseIn + delta, 0);
    // With both values at 0 the move is pressed against the panel's start, and the pair counted
    // from the other end must still fit the new length. With length 6 an EndOffset of 9 is cut to
    // 4.
    if (timing.StartOffset == 0 && timing.EaseIn == 0) {
      timing.EaseOut = std::min(timing.EaseOut, length - 2);
      timing.EndOffset = std::min(timing.EndOffset, length - 2);
    }
  } else {
    timing.EndOffset = std::max(timing.EndOffset + delta, 0);
    timing.EaseOut = std::max(timing.EaseOut + delta, 0);
    // The same cut for the other end, with a limit one frame larger: length 5 cuts a StartOffset
    // of 7 to 4.
    if (timing.EndOffset == 0 && timing.EaseOut == 0) {
      timing.EaseIn = std::min(timing.EaseIn, length - 1);
      timing.StartOffset = std::min(timing.StartOffset, length - 1);
    }
  }
}

// The camera's and every animated layer's timing of a panel, as a boundary press finds them.
PanelTimings saveTimings(Halvern::Panel *panel)
{
  // A missing panel or sketch gives an empty record with cameraSaved false, which recordTimings
  // and restoreTimings then pass over. The last panel's missing neighbour relies on this.
  PanelTimings saved;
  Sketch *sketch = panel ? panel->getSketch() : nullptr;
  if (!sketch)
    return saved;
  // A camera without timing is saved as well: the drag gives it one when its panel's end moves.
  if (Camera *camera = sketch->getCamera()) {
    saved.camera = camera->motionTiming();
    saved.cameraSaved = true;
  }
  // Animated layers are numbered from 1 but the list from 0, so entry k belongs to layer k + 1
  // wherever the record is read back.
  for (int n = 1; n <= sketch->getAnimatedLayerCount(); ++n)
    saved.layers.append(sketch->getAnimatedLayer(n)->motionTiming());
  return saved;
}

// Records the timings changed since they were saved, as steps that undo to the saved values.
void recordTimings(Halvern::Panel *panel, const PanelTimings &saved)
{
  Sketch *sketch = panel ? panel->getSketch() : nullptr;
  if (!sketch)
    return;
  Camera *camera = sketch->getCamera();
  const MotionTiming &c = saved.camera;
  // The camera already holds the new values from the live drag, so the command is handed the old
  // ones. Unchanged timings add no step.
  if (saved.cameraSaved && camera && camera->motionTiming() != c)
    setCameraAnimationParams(sketch, camera, c.StartOffset, c.EndOffset, c.EaseIn, c.EaseOut);
  for (int k = 0; k < saved.layers.size(); ++k) {
    Layer *layer = sketch->getAnimatedLayer(k + 1);
    const MotionTiming &l = saved.layers[k];
    if (layer && layer->motionTiming() != l)
      setLayerAnimationParams(sketch, layer, l.StartOffset, l.EndOffset, l.EaseIn, l.EaseOut);
  }
}

// Puts the saved timings back without a step.
void restoreTimings(Halvern::Panel *panel, const PanelTimings &saved)
{
  // Writes back the saved numbers instead of shifting the other way, because the limits in
  // shiftTiming may have cut values during the drag.
  Sketch *sketch = panel ? panel->getSketch() : nullptr;
  if (!sketch)
    return;
  if (saved.cameraSaved && sketch->getCamera())
    sketch->getCamera()->setMotionTiming(saved.camera);
  for (int k = 0; k < saved.layers.size(); ++k)
    if (Layer *layer = sketch->getAnimatedLayer(k + 1))
      layer->setMotionTiming(saved.layers[k]);
}
}

// Changes the camera in place and records nothing; the boundary release compares it with the saved
// timing later. The length is the panel's length after the change.
void PanelStrip::shiftCameraTiming(Camera *camera, int length, int delta, bool startSide)
{
  if (camera)
    shiftTiming(*camera, length, delta, startSide);
}

void PanelStrip::shiftLayerTiming(Sketch *sketch, int length, int delta, bool startSide)
{
  if (!sketch)
    return;
  // Layers are counted from 1 up to and including the count.
  for (int n = 1; n <= sketch->getAnimatedLayerCount(); ++n)
    shiftTiming(*sketch->getAnimatedLayer(n), length, delta, startSide);
}

PanelStrip::PanelStrip(QWidget *parent, TimeLine *timeLine, const QString &name) : TimeLineStrip(parent, timeLine, name)
{
  kind = PanelStripKind;
  setFixedHeight(51);
}

void PanelStrip::paintEvent(QPaintEvent *event)
{
  const int H = height();
  QPainter painter(this);
  painter.setClipRect(event->rect());
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(lineColor);
  // Drawn in widget coordinates, before the move to content coordinates, so it spans the visible
  // width. At height 51 it lies on row 49, which the panel fills (rows 0 to 49) cover again, so it
  // shows only where there is no panel.
  painter.drawLine(0, H - 2, width(), H - 2);

  translateToContent(painter);
  if (currentStoryBoard()) {
    const int scrollValue = timeLine->getScrollValue();
    int first = 0, last = 0;
    // The range is half open: last itself is not painted. Going upwards matters, because a
    // dissolve or wipe is painted with the later panel and reaches back over the earlier one,
    // which must be filled by then.
    exposedPanels(event->rect(), first, last);
    for (int i = first; i < last; ++i)
      paintPanel(painter, i, scrollValue);
  }
  // Painted last so that it stays on top of the panels, and also painted when there is no
  // storyboard.
  paintCurrentFrameMarker(painter);
}

void PanelStrip::paintPanel(QPainter &painter, int i, int scrollValue)
{
  const int H = height();
  const double scale = timeLine->getScale();
  // Panel 0 asks for the end of panel -1, so getPanelEnd must answer that index with the start of
  // the row. Both values are in tenths of a frame: a panel of 24 frames has L = 240 and is 120
  // pixels wide at scale 0.5.
  const int S = timeLine->getPanelEnd(i - 1);
  const int L = timeLine->getPanelEnd(i) - S;
  const double x0 = S * scale;
  const double width = L * scale;

  // The selected index outlives the highlight: when a transition becomes the current selection,
  // the panel goes back to its normal colour although selectedPanel is unchanged.
  const bool highlighted =
      i == selectedPanel && TApp::instance()->getPanelSelection()->isCurrent() && !timeLine->isPlaying();
  painter.fillRect(QRectF(x0, 0, width, H - 1), highlighted ? QColor(Qt::white) : panelColor);
  paintPanelSeparator(painter, S);

  Halvern::Panel *panel = TApp::instance()->getStoryBoardHandle()->getPanel(i);
  QFont font = painter.font();
  font.setPointSize(8);
  painter.setFont(font);
  const QString number = painter.fontMetrics().elidedText(
      TApp::instance()->getStoryBoardHandle()->getPanelNumberString(panel), Qt::ElideRight, int(width));
  // Even the shortened text can be too wide for a very narrow panel; the number is then left out.
  if (painter.fontMetrics().horizontalAdvance(number) < int(width)) {
    painter.save();
    // The text is placed in widget coordinates, so the scroll value is subtracted by hand below.
    // The gap of 4 is scaled too, making 8 pixels at scale 2. The restore brings back the content
    // transform that the thumbnail and the transitions need.
    painter.resetTransform();
    painter.setPen(numberColor);
    painter.drawText(int((S - scrollValue + 4) * scale), H - 5, number);
    painter.restore();
  }

  // Narrower panels don't ask for a thumbnail at all. At scale 0.5 a panel needs more than 16
  // frames to get one.
  if (width > 80) {
    const QImage thumbnail = timeLine->panelThumbnail(i);
    if (!thumbnail.isNull()) {
      const int w = thumbnail.width();
      const int h = thumbnail.height();
      const int x = int(x0 + (int(width) - w) / 2);
      const int y = (H - 1 - h) / 2;
      painter.drawImage(x, y, thumbnail);
      painter.setPen(QColor(150, 150, 150));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(x, y - 1, w, h);
    }
  }

  if (Transition *start = timeLine->getStartTransition(i))
    paintStartTransition(painter, start, x0);
  Transition *end = timeLine->getEndTransition(i);
  // A closing dissolve or wipe is skipped because the following panel paints the whole band as its
  // opening transition; other types lie wholly inside this panel.
  if (end && !end->isDissolveOrWipe())
    paintEndTransition(painter, end, x0, width);
}

void PanelStrip::paintStartTransition(QPainter &painter, const Transition *transition, double x0)
{
  const double scale = timeLine->getScale();
  const int band = TransitionBand;
  const int type = transition->getType();
  if (transition->isDissolveOrWipe()) {
    // A dissolve or wipe straddles the boundary: its start side lies in the panel before.
    const double total = (transition->getStartDuration() + transition->getEndDuration()) * 10 * scale;
    // With x0 = 200, scale 0.5, 4 frames before the boundary and 6 after it, the band is 50 pixels
    // wide and runs from 180 to 230.
    const double left = x0 - transition->getStartDuration() * 10 * scale;
    const double right = left + total;
    const int D = int(left);
    const int width = int(total);
    painter.fillRect(D, 0, width, band, bandColor);
    painter.setPen(numberColor);
    // A dissolve gets a rising diagonal, a wipe an arrow with its head at the right end, and the
    // remaining two-sided type an arrow with its head at the left end.
    if (type == DissolveType) {
      painter.drawLine(D, band, int(right), 0);
    } else {
      painter.drawLine(D, band / 2, int(right), band / 2);
      if (type == WipeType) {
        painter.drawLine(int(right - 8), 0, int(right), band / 2);
        painter.drawLine(int(right - 8), band, int(right), band / 2);
      } else {
        painter.drawLine(D, band / 2, int(left + 8), 0);
        painter.drawLine(D, band / 2, int(left + 8), band);
      }
    }
    outlineTransition(painter, transition, D, width);
    return;
  }
  const double w = transition->getDuration() * 10 * scale;
  const int X = int(x0);
  // The colour fills the band first, then a triangle covers its lower right half. The colour is
  // thus full height at the panel's start and shrinks to nothing at the inner end.
  painter.fillRect(X, 0, int(w), band, transition->getColor());
  painter.setPen(Qt::NoPen);
  painter.setBrush(bandColor);
  painter.drawPolygon(QPolygon({QPoint(X, band), QPoint(int(x0 + w), band), QPoint(int(x0 + w), 0)}));
  outlineTransition(painter, transition, X, int(w));
}

void PanelStrip::paintEndTransition(QPainter &painter, const Transition *transition, double x0, double width)
{
  const double w = transition->getDuration() * 10 * timeLine->getScale();
  const int band = TransitionBand;
  // The band is measured back from the panel's right edge: x0 = 100, width 240 and w = 60 give
  // 280. Its triangle covers the lower left half, so the colour grows towards the panel's end.
  const int B = int(x0 + width - w);
  painter.fillRect(B, 0, int(w), band, transition->getColor());
  painter.setPen(Qt::NoPen);
  painter.setBrush(bandColor);
  painter.drawPolygon(QPolygon({QPoint(B, 0), QPoint(B, band), QPoint(int(B + w), band)}));
  outlineTransition(painter, transition, B, int(w));
}

void PanelStrip::outlineTransition(QPainter &painter, const Transition *transition, int left, int width)
{
  const bool selected = timeLine->getTransitionSelection()->getTransition() == transition;
  painter.setBrush(Qt::NoBrush);
  painter.setPen(selected ? Qt::white : Qt::black);
  // drawRect with a one-pixel pen covers one pixel more than the given size, so both sizes are
  // reduced by 1 to keep the outline inside the band.
  painter.drawRect(left, 0, width - 1, TransitionBand - 1);
}

QString PanelStrip::transitionText(const Transition *transition, bool asStart) const
{
  StoryBoardHandle *handle = TApp::instance()->getStoryBoardHandle();
  if (!transition->isDissolveOrWipe())
    return tr("Transition: %1").arg(handle->frameToTimeCode(transition->getDuration(), TimeCodeSecondsFrames));
  // Two-sided transitions show the part inside the hovered panel and then the total: 4 frames
  // before and 6 after the boundary read as 6 / 10 from the later panel and 4 / 10 from the
  // earlier one.
  const int total = transition->getStartDuration() + transition->getEndDuration();
  return tr("Transition: %1 / %2")
      .arg(handle->frameToTimeCode(innerLength(transition, asStart), TimeCodeSecondsFrames),
           handle->frameToTimeCode(total, TimeCodeSecondsFrames));
}

void PanelStrip::hover(const QPoint &pos)
{
  const int x = timeLine->toContentX(pos.x());
  // Everything is cleared first, since the early returns below would otherwise leave an old hit
  // for the next press to act on.
  boundaryHover = startHandleHover = endHandleHover = false;
  boundaryIndex = -1;
  // The search starts 3 pixels to the left so that an end the pointer has just passed is still
  // found; the next test drops ends more than 3 pixels to the right. At x = 100 an end at 98 or
  // 103 counts, one at 104 doesn't.
  const int near = timeLine->panelEndingAfterX(x - 3, true);
  if (near >= 0 && timeLine->frameToX(timeLine->getPanelEndFrame(near)) <= x + 3) {
    boundaryIndex = near;
    boundaryHover = true;
  }
  setCursor(boundaryHover ? Qt::SizeHorCursor : Qt::ArrowCursor);

  hoverPanel = x > 0 ? timeLine->panelEndingAfterX(x, false) : -1;
  if (hoverPanel < 0)
    return;
  StoryBoardHandle *handle = TApp::instance()->getStoryBoardHandle();
  Halvern::Panel *panel = handle->getPanel(hoverPanel);
  setToolTip(handle->getPanelNumberString(panel) + QStringLiteral(" - ") + handle->getPanelTimeCode(panel));
  // Transition handles exist only in the top band, while a boundary can be grabbed at the full
  // height of the row.
  if (pos.y() > TransitionBand)
    return;

  const int startFrame = timeLine->getPanelStartFrame(hoverPanel);
  const int endFrame = timeLine->getPanelEndFrame(hoverPanel);
  if (Transition *start = timeLine->getStartTransition(hoverPanel)) {
    const int handleX = timeLine->frameToX(startFrame + innerLength(start, true));
    startHandleHover = qAbs(x - handleX) <= 3;
    setCursor(startHandleHover ? Qt::SizeHorCursor : Qt::ArrowCursor);
    if (timeLine->frameToX(startFrame) <= x && x <= handleX)
      setToolTip(transitionText(start, true));
  }
  // Where both handles lie within reach of the pointer, the opening transition's handle wins.
  if (startHandleHover)
    return;
  if (Transition *end = timeLine->getEndTransition(hoverPanel)) {
    const int handleX = timeLine->frameToX(endFrame - innerLength(end, false));
    endHandleHover = qAbs(x - handleX) <= 3;
    setCursor(endHandleHover ? Qt::SizeHorCursor : Qt::ArrowCursor);
    if (handleX <= x && x <= timeLine->frameToX(endFrame))
      setToolTip(transitionText(end, false));
  }
}

// Where the two transitions of a panel meet at one x, the opening one is returned because it is
// tested first.
Transition *PanelStrip::transitionAt(int panel, int contentX) const
{
  const int startFrame = timeLine->getPanelStartFrame(panel);
  const int endFrame = timeLine->getPanelEndFrame(panel);
  Transition *start = timeLine->getStartTransition(panel);
  if (start && timeLine->frameToX(startFrame) <= contentX &&
      contentX <= timeLine->frameToX(startFrame + innerLength(start, true)))
    return start;
  Transition *end = timeLine->getEndTransition(panel);
  if (end && timeLine->frameToX(endFrame - innerLength(end, false)) <= contentX &&
      contentX <= timeLine->frameToX(endFrame))
    return end;
  return nullptr;
}

void PanelStrip::mouseMoveEvent(QMouseEvent *event)
{
  // Hovering is tested only while no button is down, so hoverPanel and boundaryIndex keep naming
  // what was pressed for the whole drag.
  if (event->buttons() == Qt::NoButton) {
    if (!timeLine->isPlaying() && currentStoryBoard())
      hover(event->position().toPoint());
    return;
  }
  // The middle button scrolls the timeline when held beyond its edges.
  const QPoint pos = event->position().toPoint();
  if (event->buttons() & (Qt::LeftButton | Qt::MiddleButton))
    timeLine->autoScrollAt(mapTo(timeLine, pos));
  if (!(event->buttons() & Qt::LeftButton) || !(boundaryDrag || startHandleDrag || endHandleDrag))
    return;
  const int x = timeLine->toContentX(pos.x());
  // Both positions are converted to frames before subtracting, so small moves lose no fractions:
  // the steps always add up to the frame under the pointer minus the frame at the press. Content
  // coordinates also keep this right while the timeline scrolls.
  const int step = timeLine->xToFrame(x) - timeLine->xToFrame(lastX);
  // Moves on even if the step is refused below; a refused step is dropped, not tried again.
  lastX = x;
  if (step == 0)
    return;
  dragDelta += step;
  bool accepted = false;
  if (startHandleDrag)
    accepted = dragStartHandle(step, pos);
  else if (endHandleDrag)
    accepted = dragEndHandle(step, pos);
  else
    accepted = dragBoundary(step, pos, event->modifiers() & Qt::ControlModifier);
  // The delta stays the sum of the accepted steps.
  if (!accepted)
    dragDelta -= step;
}

bool PanelStrip::dragStartHandle(int step, const QPoint &pos)
{
  Transition *transition = hoverPanel >= 0 ? timeLine->getStartTransition(hoverPanel) : nullptr;
  if (!transition)
    return false;
  const bool twoSided = transition->isDissolveOrWipe();
  // The handle moves with the length: each frame to the right makes the opening part a frame
  // longer. The tool tip shows this value even if the limits then refuse it.
  const int value = transition->getLengthAsStart() + step;
  timeLine->showToolTip(QPoint(pos.x(), mapToParent(QPoint(0, 0)).y()),
                        twoSided ? secondsFrames(value) + QStringLiteral(" / ") +
                                       secondsFrames(transition->getStartDuration() + value)
                                 : secondsFrames(value));
  // The transition never reaches into the part of the panel that its closing transition takes.
  const Transition *end = timeLine->getEndTransition(hoverPanel);
  const int room = timeLine->getPanelEndFrame(hoverPanel) - (end ? end->getLengthAsEnd() : 0);
  // One side of a dissolve or wipe may shrink to 0, other types keep 2 frames. In a panel from
  // frame 100 to 148 whose closing transition takes 8, room is 140 and the value may reach 40.
  if (value < (twoSided ? 0 : 2) || timeLine->getPanelStartFrame(hoverPanel) + value > room)
    return false;
  if (twoSided)
    transition->setEndDuration(value);
  else
    transition->setDuration(value);
  update();
  return true;
}

bool PanelStrip::dragEndHandle(int step, const QPoint &pos)
{
  Transition *transition = hoverPanel >= 0 ? timeLine->getEndTransition(hoverPanel) : nullptr;
  if (!transition)
    return false;
  const bool twoSided = transition->isDissolveOrWipe();
  // The closing handle lies at the inner end, so moving it right shortens the transition, hence
  // the minus.
  const int value = transition->getLengthAsEnd() - step;
  timeLine->showToolTip(QPoint(pos.x(), mapToParent(QPoint(0, 0)).y()),
                        twoSided ? secondsFrames(value) + QStringLiteral(" / ") +
                                       secondsFrames(value + transition->getEndDuration())
                                 : secondsFrames(value));
  const Transition *start = timeLine->getStartTransition(hoverPanel);
  const int room = timeLine->getPanelEndFrame(hoverPanel) - timeLine->getPanelStartFrame(hoverPanel) -
                   (start ? start->getLengthAsStart() : 0);
  // In a panel of 48 frames with an opening transition of 12, the closing part may take up to 36.
  if (value < (twoSided ? 0 : 2) || value > room)
    return false;
  if (twoSided)
    transition->setStartDuration(value);
  else
    transition->setDuration(value);
  update();
  return true;
}

bool PanelStrip::dragBoundary(int step, const QPoint &pos, bool keepNextEnd)
{
  if (boundaryIndex < 0)
    return false;
  const int length = timeLine->getPanelEnd(boundaryIndex) - timeLine->getPanelEnd(boundaryIndex - 1);
  // Panel ends are in tenths of a frame: 24 frames are 240, so a step of -23 leaves 10 and is
  // allowed, while -24 is refused.
  const int d = step * 10;
  timeLine->showToolTip(QPoint(pos.x(), mapToParent(QPoint(0, 40)).y()), secondsFrames(int(length * 0.1 + step)));
  // The panel keeps at least one frame.
  if (length + d < 10)
    return false;
  timeLine->shiftPanelEnds(boundaryIndex, d);

  if (keepNextEnd) {
    const int next = timeLine->getPanelEnd(boundaryIndex + 1) - timeLine->getPanelEnd(boundaryIndex);
    // The next panel gives up the frames while it keeps at least two; then the following panels move again.
    if (next - d > 10) {
      // Cancels the first shift from the next panel's end onwards. Ends 240, 480, 720 with a step
      // of 3 become 270, 510, 750 and then 270, 480, 720.
      timeLine->shiftPanelEnds(boundaryIndex + 1, -d);
      // Counted apart from dragDelta, because the next panel may be too short to give up frames
      // although the boundary itself has moved. The release shortens it by this sum only.
      nextPanelDelta += step;
      if (nextPanel) {
        // Its moves stay where they are in time, the move's end at least a frame inside the shorter panel.
        const int nextLength = int((next - d) * 0.1) + 1;
        Sketch *sketch = nextPanel->getSketch();
        shiftCameraTiming(sketch ? sketch->getCamera() : nullptr, nextLength, -step, true);
        shiftLayerTiming(sketch, nextLength, -step, true);
      }
    }
  }
  if (pressedPanel) {
    const int frames = int((timeLine->getPanelEnd(boundaryIndex) - timeLine->getPanelEnd(boundaryIndex - 1)) * 0.1);
    Sketch *sketch = pressedPanel->getSketch();
    shiftCameraTiming(sketch ? sketch->getCamera() : nullptr, frames, step, false);
    shiftLayerTiming(sketch, frames, step, false);
    // With Ctrl held the sounds stay put, as the panels after the next one are meant to keep their
    // places.
    if (isAudioLinked() && !keepNextEnd)
      moveLinkedSounds(step);
  }
  return true;
}

void PanelStrip::mousePressEvent(QMouseEvent *event)
{
  button = event->button();
  if (button != Qt::LeftButton || timeLine->isPlaying())
    return;
  StoryBoard *storyBoard = currentStoryBoard();
  if (!storyBoard)
    return;
  lastX = timeLine->toContentX(event->position().toPoint().x());
  TApp *app = TApp::instance();

  // Relies on the flags of the last hover test. A press on a handle or boundary starts a drag and
  // leaves the selection alone.
  if (boundaryHover || startHandleHover || endHandleHover) {
    startDrag(lastX);
  } else {
    selectedPanel = timeLine->panelEndingAfterX(lastX, true);
    if (selectedPanel >= 0) {
      Transition *transition = event->position().y() <= TransitionBand ? transitionAt(selectedPanel, lastX) : nullptr;
      if (transition) {
        TransitionSelection *selection = timeLine->getTransitionSelection();
        selection->setTransition(transition);
        selection->makeCurrent();
        update();
      } else {
        PanelSelection *selection = app->getPanelSelection();
        // Emptied before selecting, so a click leaves just this one panel selected.
        selection->selectNone(false);
        selection->select(selectedPanel, true);
        selection->makeCurrent();
        app->getPanelHandle()->setPanel(storyBoard->getPanel(selectedPanel));
        timeLine->viewport()->update();
        timeLine->setCurrentFrame(timeLine->getPanelStartFrame(selectedPanel), true);
      }
    }
  }
  // The panel row's index equals the number of audio rows: with two of them at 0 and 1 it is 2.
  // This is set for drags as well as clicks.
  timeLine->setCurrentStrip(timeLine->countStrips(AudioStripKind), true);
}

void PanelStrip::startDrag(int pressX)
{
  dragDelta = 0;
  nextPanelDelta = 0;
  // The caller makes sure one of the three hover flags is set, so without a boundary or start
  // handle it must be the end handle. A boundary takes precedence over both. Handle drags touch
  // only the transition, so no timings or sounds are saved for them.
  if (!boundaryHover) {
    startHandleDrag = startHandleHover;
    endHandleDrag = !startHandleHover;
    return;
  }
  boundaryDrag = true;
  if (isAudioLinked())
    collectLinkedSounds(timeLine->xToFrame(pressX));
  StoryBoard *storyBoard = currentStoryBoard();
  pressedPanel = storyBoard->getPanel(boundaryIndex);
  nextPanel = storyBoard->getPanel(boundaryIndex + 1);
  // Must happen before the first step, as the drag overwrites the timings in place.
  pressedTimings = saveTimings(pressedPanel.getPointer());
  nextTimings = saveTimings(nextPanel.getPointer());
}

void PanelStrip::mouseReleaseEvent(QMouseEvent *event)
{
  if (timeLine->isPlaying())
    return;
  const bool dragging = boundaryDrag || startHandleDrag || endHandleDrag;
  // Another button let go during a drag leaves the drag to the left button's release.
  if (dragging && event->button() != Qt::LeftButton)
    return;
  if (button == Qt::LeftButton) {
    if (boundaryDrag)
      releaseBoundary();
    else if (startHandleDrag)
      releaseHandle(true);
    else if (endHandleDrag)
      releaseHandle(false);
  }
  // Comes after the release methods, which still need the saved timings, panels and sounds.
  clearDrag();
  timeLine->setAutoScroll(0);
  button = 0;
}

void PanelStrip::releaseBoundary()
{
  boundaryDrag = false;
  if (boundaryIndex == -1 || dragDelta == 0 || !pressedPanel) {
    // A net move of 0 can still leave timings changed: with EndOffset 2, dragging 5 frames in and
    // 5 out gives 0 and then 5. Hence the saved values are put back.
    undoLiveBoundaryDrag();
    return;
  }
  {
    // Joins the commands below into one undo step, which is closed when the block ends, before the
    // frame signal is sent.
    const UndoMacro macro(tr("Set Panel Time"));
    // The timings go first: a duration that no longer holds a move clears it in a later step, whose undo then
    // comes before the one that puts the saved timing back.
    recordTimings(pressedPanel.getPointer(), pressedTimings);
    recordTimings(nextPanel.getPointer(), nextTimings);
    // The live drag moved only the timeline's panel ends, so getDuration still gives the length at
    // the press: 48 frames and a delta of 5 make 53.
    setPanelDuration(pressedPanel.getPointer(), pressedPanel->getDuration() + dragDelta);
    StoryBoard *storyBoard = currentStoryBoard();
    Halvern::Panel *next = storyBoard ? storyBoard->getPanel(boundaryIndex + 1) : nullptr;
    if (nextPanelDelta != 0 && next)
      setPanelDuration(next, next->getDuration() - nextPanelDelta);
    if (isAudioLinked()) {
      // The clips go back to their places at the press first, because the move commands apply the
      // full delta again.
      restoreLinkedSounds();
      commitLinkedSounds(dragDelta > 0);
      clearLinkedSounds();
    }
  }
  emit timeLine->currentFrameChanged(timeLine->getCurrentFrame());
}

void PanelStrip::undoLiveBoundaryDrag()
{
  restoreLinkedSounds();
  restoreTimings(pressedPanel.getPointer(), pressedTimings);
  restoreTimings(nextPanel.getPointer(), nextTimings);
  // The panels' durations were never touched, so refreshing the timeline from them undoes the
  // shifted ends.
  timeLine->updatePanelData(false);
  timeLine->updateFrameCount();
}

void PanelStrip::releaseHandle(bool startSide)
{
  startHandleDrag = endHandleDrag = false;
  Transition *transition =
      hoverPanel >= 0 ? (startSide ? timeLine->getStartTransition(hoverPanel) : timeLine->getEndTransition(hoverPanel))
                      : nullptr;
  // Nothing needs restoring at a net delta of 0: accepted handle steps are added uncut and refused
  // ones change nothing, so the length is back at its old value.
  if (!transition || dragDelta == 0)
    return;
  // The handle of a closing transition moves against its length.
  const int delta = startSide ? dragDelta : -dragDelta;
  if (transition->isDissolveOrWipe())
    changeDissolveDuration(transition, delta, !startSide);
  else
    changeFadeDuration(transition, delta);
}

void PanelStrip::clearDrag()
{
  boundaryDrag = startHandleDrag = endHandleDrag = false;
  clearLinkedSounds();
  pressedTimings = nextTimings = PanelTimings();
  // Lets go of the panels, which the smart pointers hold for the length of the drag.
  pressedPanel = nullptr;
  nextPanel = nullptr;
}

void PanelStrip::collectLinkedSounds(int frame)
{
  clearLinkedSounds();
  const int count = timeLine->countStrips(AudioStripKind);
  const int last = timeLine->getLastSoundEnd();
  if (count == 0 || last <= frame)
    return;
  for (int t = 0; t < count; ++t) {
    auto *strip = qobject_cast<AudioStrip *>(timeLine->getAudioStrip(t));
    SoundTrack *track = strip ? strip->getTrack() : nullptr;
    if (!track)
      continue;
    // The range begins one frame before the boundary so that a clip running across it comes up
    // first and can be taken out.
    QList<SoundSequence *> clips = track->sequencesInRange(frame - 1, last);
    // A clip running under the boundary stays where it is.
    if (!clips.isEmpty() && track->sequenceAt(frame - 1) == clips.first())
      clips.removeFirst();
    // Added from the last clip to the first, an order commitLinkedSounds depends on. Clips at 100
    // and 200 are stored as 200, 100: moving later takes the list from its front, moving earlier
    // from its back.
    for (auto it = clips.crbegin(); it != clips.crend(); ++it)
      linkedSounds.append(LinkedSound{SoundPointer(*it), SoundTrackP(track), 0});
  }
}

void PanelStrip::moveLinkedSounds(int step)
{
  for (LinkedSound &sound : linkedSounds) {
    sound.clip->setStartFrame(sound.clip->getStartFrame() + step);
    // Remembers the sum of the steps, from which the clip's place at the press can be worked out
    // again.
    sound.delta += step;
  }
  timeLine->viewport()->update();
}

void PanelStrip::restoreLinkedSounds()
{
  // The delta is kept because commitLinkedSounds still needs it. A second call would therefore
  // move the clips again, so the list has to be cleared before it is reused.
  for (const LinkedSound &sound : linkedSounds)
    sound.clip->setStartFrame(sound.clip->getStartFrame() - sound.delta);
}

void PanelStrip::commitLinkedSounds(bool forward)
{
  // On each track the clip farthest in the direction of the move goes first, so no clip runs into one that
  // has yet to move.
  const int count = linkedSounds.size();
  for (int i = 0; i < count; ++i) {
    const LinkedSound &sound = linkedSounds[forward ? i : count - 1 - i];
    // Clips that didn't move, as after a Ctrl drag, or that are no longer on their track get no
    // command.
    if (sound.track && sound.delta != 0 && sound.track->indexOfSequence(sound.clip.getPointer()) >= 0)
      SoundCmd::moveSound(sound.track.getPointer(), sound.clip.getPointer(), sound.delta);
  }
}

void PanelStrip::clearLinkedSounds()
{
  linkedSounds.clear();
}

// Qt sends the second press of a double click here instead of to mousePressEvent, so it starts no
// drag; selectedPanel comes from the first press.
void PanelStrip::mouseDoubleClickEvent(QMouseEvent *event)
{
  if (timeLine->isPlaying() || selectedPanel == -1)
    return;
  if (event->modifiers() & Qt::ControlModifier)
    emit timeLine->playSingleScene(selectedPanel);
  else
    emit timeLine->playSinglePanel(selectedPanel);
}

void PanelStrip::enterEvent(QEnterEvent *event)
{
  TimeLineStrip::enterEvent(event);
  // Repaints only if a preview was in fact showing, so plain pointer entries cost nothing.
  if (timeLine->isDropPreview()) {
    timeLine->setDropPreview(false);
    timeLine->viewport()->update();
  }
}

void PanelStrip::leaveEvent(QEvent *event)
{
  button = 0;
  boundaryHover = startHandleHover = endHandleHover = false;
  boundaryDrag = startHandleDrag = endHandleDrag = false;
  TimeLineStrip::leaveEvent(event);
}
