#pragma once

#include "layer.h"
#include "motiontiming.h"
#include "panel.h"
#include "placement.h"
#include "sketch.h"

#include <QCoreApplication>
#include <QList>
#include <QMouseEvent>
#include <QWidget>

// Helpers of the strip drag tests: timings as lists, animated layers, and pointer events sent to a strip.
namespace StripDrag
{
using Timing = QList<int>; // StartOffset, EndOffset, EaseIn, EaseOut

inline Timing timingOf(const MotionTiming &timing)
{
  return {timing.StartOffset, timing.EndOffset, timing.EaseIn, timing.EaseOut};
}

inline void setTiming(MotionTiming &timing, const Timing &values)
{
  timing.setFrames(values[0], values[1], values[2], values[3]);
}

// A layer whose end placement differs from its start, on top of the panel's layers.
inline Layer *addAnimatedLayer(Halvern::Panel *panel)
{
  auto *layer = new Layer(QSize(10, 10), false);
  Placement end;
  end.posX = 40;
  layer->setPlacement(end, EndMatrix);
  panel->getSketch()->addLayer(layer);
  return layer;
}

inline void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &pos, Qt::MouseButton button,
                      Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
  QMouseEvent event(type, QPointF(pos), widget->mapToGlobal(QPointF(pos)), button, buttons, modifiers);
  QCoreApplication::sendEvent(widget, &event);
}

// Hovers at the start point, presses the left button, moves through the x positions and releases at the last.
inline void drag(QWidget *strip, const QPoint &from, const QList<int> &xs,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
  sendMouse(strip, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
  sendMouse(strip, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
  QPoint at = from;
  for (int x : xs) {
    at.setX(x);
    sendMouse(strip, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton, modifiers);
  }
  sendMouse(strip, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, modifiers);
}
}
