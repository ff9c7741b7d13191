#pragma once

#include "timelinestrip.h"

// The row of camera timing under the panels: one 15-pixel row with the panels' separators and the current
// frame, on which the camera moves of the panels are laid out.
class CameraStrip : public TimeLineStrip
{
  Q_OBJECT

public:
  CameraStrip(QWidget *parent, TimeLine *timeLine, const QString &name);

protected:
  void paintEvent(QPaintEvent *event) override;
};

// One row per layer number that some panel animates, stacked above the camera row, highest number on top.
class AnimationStrip : public TimeLineStrip
{
  Q_OBJECT

public:
  AnimationStrip(QWidget *parent, TimeLine *timeLine, int layerIndex, const QString &name);

  int getLayerIndex() const override { return layerIndex; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  int layerIndex;
};

// The background, separators and current frame shared by the timing rows.
void paintTimingRow(QPainter &painter, const QRect &exposed, const TimeLineStrip &strip);
