#include "panelstrip.h"

#include "panel.h"
#include "panelhandle.h"
#include "panelselection.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "timecodeformat.h"
#include "timeline.h"
#include "transition.h"
#include "transitionselection.h"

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

StoryBoard *currentStoryBoard()
{
  return TApp::instance()->getStoryBoardHandle()->getStoryBoard();
}

// Frames a transition takes inside a panel where it opens (asStart) or closes it.
int innerLength(const Transition *transition, bool asStart)
{
  return asStart ? transition->getLengthAsStart() : transition->getLengthAsEnd();
}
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
  painter.drawLine(0, H - 2, width(), H - 2);

  translateToContent(painter);
  if (currentStoryBoard()) {
    const int scrollValue = timeLine->getScrollValue();
    int first = 0, last = 0;
    exposedPanels(event->rect(), first, last);
    for (int i = first; i < last; ++i)
      paintPanel(painter, i, scrollValue);
  }
  paintCurrentFrameMarker(painter);
}

void PanelStrip::paintPanel(QPainter &painter, int i, int scrollValue)
{
  const int H = height();
  const double scale = timeLine->getScale();
  const int S = timeLine->getPanelEnd(i - 1);
  const int L = timeLine->getPanelEnd(i) - S;
  const double x0 = S * scale;
  const double width = L * scale;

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
  if (painter.fontMetrics().horizontalAdvance(number) < int(width)) {
    painter.save();
    painter.resetTransform();
    painter.setPen(numberColor);
    painter.drawText(int((S - scrollValue + 4) * scale), H - 5, number);
    painter.restore();
  }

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
    const double left = x0 - transition->getStartDuration() * 10 * scale;
    const double right = left + total;
    const int D = int(left);
    const int width = int(total);
    painter.fillRect(D, 0, width, band, bandColor);
    painter.setPen(numberColor);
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
  painter.drawRect(left, 0, width - 1, TransitionBand - 1);
}

QString PanelStrip::transitionText(const Transition *transition, bool asStart) const
{
  StoryBoardHandle *handle = TApp::instance()->getStoryBoardHandle();
  if (!transition->isDissolveOrWipe())
    return tr("Transition: %1").arg(handle->frameToTimeCode(transition->getDuration(), TimeCodeSecondsFrames));
  const int total = transition->getStartDuration() + transition->getEndDuration();
  return tr("Transition: %1 / %2")
      .arg(handle->frameToTimeCode(innerLength(transition, asStart), TimeCodeSecondsFrames),
           handle->frameToTimeCode(total, TimeCodeSecondsFrames));
}

void PanelStrip::hover(const QPoint &pos)
{
  const int x = timeLine->toContentX(pos.x());
  boundaryHover = startHandleHover = endHandleHover = false;
  boundaryIndex = -1;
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
  if (event->buttons() == Qt::NoButton) {
    if (!timeLine->isPlaying() && currentStoryBoard())
      hover(event->position().toPoint());
    return;
  }
  // The middle button scrolls the timeline when held beyond its edges.
  if (event->buttons() & (Qt::LeftButton | Qt::MiddleButton))
    timeLine->autoScrollAt(mapTo(timeLine, event->position().toPoint()));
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

  if (!boundaryHover && !startHandleHover && !endHandleHover) {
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
        selection->selectNone(false);
        selection->select(selectedPanel, true);
        selection->makeCurrent();
        app->getPanelHandle()->setPanel(storyBoard->getPanel(selectedPanel));
        timeLine->viewport()->update();
        timeLine->setCurrentFrame(timeLine->getPanelStartFrame(selectedPanel), true);
      }
    }
  }
  timeLine->setCurrentStrip(timeLine->countStrips(AudioStripKind), true);
}

void PanelStrip::mouseReleaseEvent(QMouseEvent *)
{
  if (timeLine->isPlaying())
    return;
  timeLine->setAutoScroll(0);
  button = 0;
}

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
  if (timeLine->isDropPreview()) {
    timeLine->setDropPreview(false);
    timeLine->viewport()->update();
  }
}

void PanelStrip::leaveEvent(QEvent *event)
{
  button = 0;
  boundaryHover = startHandleHover = endHandleHover = false;
  TimeLineStrip::leaveEvent(event);
}
