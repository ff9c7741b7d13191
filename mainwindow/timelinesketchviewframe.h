#pragma once

#include "timelineframe.h"

#include <QPointer>

class HvTabBar;
class SketchArea;

namespace Halvern
{
class Panel;
}

// Layout 5 of the main window: a drawing canvas with its layer tabs above the shared timeline. The canvas
// shows the panel under the timeline's cursor, not the current panel, so that the user scrubs along the
// timeline and draws on the panel that is there. It never holds a panel that left the storyboard.
class TimeLineSketchViewFrame : public TimeLineFrame
{
  Q_OBJECT

public:
  TimeLineSketchViewFrame(QWidget *parent, TimeLine *timeLine, TimeLineHeader *header);

  SketchArea *getSketchArea() const { return sketchArea; }
  HvTabBar *getLayerTabBar() const { return layerTabBar; }
  Halvern::Panel *getCurrentPanel() const { return currentPanel; }
  void setVectorObjectsHidden(bool hidden) override;

  using TimeLineFrame::updatePanels;

public slots:
  void updatePanels(bool force) override;
  void resetPanels() override;
  void onCurrentFrameChanged(int frame) override;
  void showPanelAtFrame(int frame);
  void updateLayerTabs();
  void onCurrentLayerChanged(int index);
  void onLayerHideChanged(int index);
  void onLayerLockChanged(int index);
  void onLayerMoved(int from, int to);
  void onLayerNameChanged(int index, const QString &name);
  void onAddLayer();
  void onLayerSelectionChanged();

protected:
  void afterCursorPlaced() override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void showCanvas(bool shown);
  // The canvas takes the largest size of the camera's shape that fits under the tabs.
  void fitCanvas();

  SketchArea *sketchArea;
  QWidget *canvasContainer;
  HvTabBar *layerTabBar;
  QPointer<Halvern::Panel> currentPanel;
};
