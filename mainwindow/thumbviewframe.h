#pragma once

#include "mainview.h"

class CurrentTime;
class QSpinBox;
class QToolBar;
class ThumbnailsView;
class TotalTime;

// Layout 3 of the main window: the panel thumbnails in a grid (the shared thumbnails scene in its grid layout),
// with a spin box for the thumbnails per row, kept in the preferences, and the time read-outs.
class ThumbViewFrame : public MainView
{
  Q_OBJECT

public:
  explicit ThumbViewFrame(QWidget *parent);

  int getPanelsPerRow() const { return panelsPerRow; }
  QSpinBox *getPanelsPerRowSpinBox() const { return panelsPerRowSpinBox; }
  ThumbnailsView *getThumbnailsView() const { return thumbnailsView; }
  TotalTime *getTotalTime() const { return totalTime; }

public slots:
  // The scene's work under way stops before the storyboard goes.
  void resetThumbnails();
  void onSpinBoxValueChanged(int value);

protected:
  void showEvent(QShowEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  int panelsPerRow = 6;
  ThumbnailsView *thumbnailsView = nullptr;
  QSpinBox *panelsPerRowSpinBox = nullptr;
  CurrentTime *currentTime = nullptr;
  TotalTime *totalTime = nullptr;
};
