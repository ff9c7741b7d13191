#pragma once

#include <QWidget>

class QHBoxLayout;
class QSlider;

// Layout 4 of the main window: the animatic player above the shared timeline, with the timeline's zoom slider
// in the bottom tool bar. The timeline and its header column are single widgets: the frame holds them in its
// layout while it is shown and keeps them in step with the storyboard then.
class TimeLineViewFrame : public QWidget
{
  Q_OBJECT

public:
  explicit TimeLineViewFrame(QWidget *parent);

  QSlider *getZoomSlider() const { return zoomSlider; }
  int getCurrentStripIndex() const { return currentStripIndex; }

public slots:
  // While shown: the timeline re-reads the storyboard; forced, it also makes its thumbnails again.
  void updatePanels(bool force = false);
  // The storyboard was replaced: no audio tracks, no thumbnails, the cursor on frame 0.
  void resetPanels();
  void onScaleFactorChanged(qreal scale);
  void onZoomWheel(int delta, int frame);
  void setCurrentStripIndex(int index);

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  QSlider *zoomSlider;
  int currentStripIndex = -1;
  QHBoxLayout *timelineLayout;
};
