#pragma once

#include "motiontiming.h"
#include "timelinestrip.h"

#include <QColor>

class Camera;
class Layer;

// A row that lays out one timed move per panel (a camera's or a layer's) as a bar from the move's start to its
// end with its eases shaded, and lets the user drag the start, the end, the ease-in end, the ease-out start or
// the whole move. The drag changes the timing live; the release records it as one undoable step.
class TimingStrip : public TimeLineStrip
{
  Q_OBJECT

public:
  // What the pointer holds of a move.
  enum TimingHandle
  {
    NoHandle = 0,
    StartHandle = 1,
    EndHandle = 2,
    EaseInHandle = 3,
    EaseOutHandle = 4,
    AllHandle = 5
  };

  int getHandle() const { return handle; }
  int getPanelIndex() const { return panelIndex; }

protected:
  TimingStrip(QWidget *parent, TimeLine *timeLine, const QString &name);

  // The timing this row shows for a panel; null when the panel has nothing to show here.
  virtual MotionTiming *timingOf(int panel) const = 0;
  // Records the change made since the press, whose timing was `saved`, as one step.
  virtual void recordTiming(int panel, const MotionTiming &saved) = 0;
  // This row's place in the timeline's current-strip order.
  virtual int currentStripIndex() const = 0;
  virtual QColor barColor() const = 0;
  virtual QColor handleColor() const = 0;
  virtual QColor centreColor() const = 0;

  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  // Where a panel and its move lie, in frames.
  struct Geometry
  {
    int panelStart = 0;
    int panelEnd = 0;
    int moveStart = 0;
    int moveEnd = 0;
    int easeInEnd = 0;
    int easeOutStart = 0;
  };
  Geometry moveGeometry(int panel, const MotionTiming &timing) const;
  void paintMove(QPainter &painter, int panel, const MotionTiming &timing);
  void hover(const QPoint &pos);
  void drag(const QPoint &pos);

  int handle = NoHandle;
  int button = 0;
  int panelIndex = -1;
  int lastX = 0;
  bool dragging = false;
  MotionTiming savedTiming;
};

// The row of the panels' camera moves, right above the panels.
class CameraStrip : public TimingStrip
{
  Q_OBJECT

public:
  CameraStrip(QWidget *parent, TimeLine *timeLine, const QString &name);

protected:
  MotionTiming *timingOf(int panel) const override;
  void recordTiming(int panel, const MotionTiming &saved) override;
  int currentStripIndex() const override;
  QColor barColor() const override { return QColor(237, 209, 209); }
  QColor handleColor() const override { return QColor(205, 50, 42); }
  QColor centreColor() const override { return QColor(205, 216, 0); }
};

// One row per layer number that some panel animates, stacked above the camera row, highest number on top: the
// moves of the panels' n-th animated layers.
class AnimationStrip : public TimingStrip
{
  Q_OBJECT

public:
  AnimationStrip(QWidget *parent, TimeLine *timeLine, int layerIndex, const QString &name);

  int getLayerIndex() const override { return layerIndex; }

protected:
  MotionTiming *timingOf(int panel) const override;
  void recordTiming(int panel, const MotionTiming &saved) override;
  int currentStripIndex() const override;
  QColor barColor() const override { return QColor(192, 204, 214); }
  QColor handleColor() const override { return QColor(0, 85, 255); }
  QColor centreColor() const override { return QColor(0, 156, 255); }

private:
  int layerIndex;
};
