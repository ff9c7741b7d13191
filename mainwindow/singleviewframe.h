#pragma once

#include "mainview.h"

#include <QString>

class CurrentTime;
class PanelView;
class QScrollBar;
class QToolBar;
class ThumbnailsView;
class TotalTime;

// Layout 0 of the main window: the current panel in one large panel view above a strip of panel thumbnails (the
// shared thumbnails scene in its row layout). The strip's scroll bar stands in the bottom tool bar with the
// layout actions and the time read-outs; the stepping actions scroll the strip without changing the current
// panel. A hidden frame ignores storyboard and panel changes and catches up when it is shown.
class SingleViewFrame : public MainView
{
  Q_OBJECT

public:
  explicit SingleViewFrame(QWidget *parent);

  void setVectorObjectsHidden(bool hidden) override;
  PanelView *getCurrentPanelView() override { return panelView; }
  void updateTotalTime() override {}

  ThumbnailsView *getThumbnailsView() const { return thumbnailsView; }
  QScrollBar *getStripScrollBar() const { return stripScrollBar; }
  QToolBar *getBottomToolBar() const { return bottomToolBar; }
  TotalTime *getTotalTime() const { return totalTime; }

  void backOnePanel();
  void forwardOnePanel();
  void backOnePage();
  void forwardOnePage();

public slots:
  void updatePanels() override;
  void resetPanels() override;
  void onPanelSwitched();
  void onCameraSizeChanged();
  void onSelectionChanged();
  void onItemTitleChanged(int index, const QString &title);
  void onMoveItem(int from, int to);

protected:
  void showEvent(QShowEvent *event) override;

private:
  PanelView *panelView = nullptr;
  ThumbnailsView *thumbnailsView = nullptr;
  QScrollBar *stripScrollBar = nullptr;
  CurrentTime *currentTime = nullptr;
  TotalTime *totalTime = nullptr;
  QToolBar *bottomToolBar = nullptr;
};
