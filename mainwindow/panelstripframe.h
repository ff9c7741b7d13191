#pragma once

#include "mainview.h"

#include <QList>
#include <QString>

class BackgroundPreload;
class CurrentTime;
class PanelView;
class QScrollBar;
class QToolBar;
class TotalTime;

namespace Halvern
{
class Panel;
}

// Three consecutive panels of the storyboard in panel views, side by side (columns) or one above the other
// (rows). A scroll bar picks the first one shown, the frame keeps the current panel among the three, and a
// worker loads the backgrounds of the shown panels so that a panel shows at once and its sketch follows. A
// bottom tool bar carries the layout actions, the panel and page stepping buttons and the time read-outs.
// A hidden frame ignores storyboard and panel changes and catches up when it is shown.
class PanelStripFrame : public MainView
{
  Q_OBJECT

public:
  static constexpr int viewCount = 3;

  int getFirstPanelIndex() const { return firstPanelIndex; }
  void setFirstPanelIndex(int index, bool moveScrollBar);
  PanelView *getPanelView(int k) const { return k >= 0 && k < viewCount ? panelViews[k] : nullptr; }
  QScrollBar *getScrollBar() const { return scrollBar; }
  QToolBar *getBottomToolBar() const { return bottomToolBar; }
  BackgroundPreload *getPreload() const { return preload; }
  CurrentTime *getCurrentTime() const { return currentTime; }
  TotalTime *getTotalTime() const { return totalTime; }

  void setVectorObjectsHidden(bool hidden) override;
  PanelView *getCurrentPanelView() override;
  void updateTotalTime() override;

public slots:
  void updatePanels() override;
  void resetPanels() override;
  void onScrollBarValueChanged(int value);
  void onPanelSwitched();
  void onBGImagePreloaded(Halvern::Panel *panel);
  void onItemTitleChanged(int index, const QString &title);
  void onMoveItem(int from, int to);
  void onItemStatusChanged(int index, bool open);
  void onSelectionChanged();
  void onCameraSizeChanged();

protected:
  // vertical: the columns form, panels side by side with their captions under them.
  PanelStripFrame(QWidget *parent, bool vertical);
  ~PanelStripFrame() override;

  void showEvent(QShowEvent *event) override;

private:
  void updateScrollRange();
  QToolBar *makeBottomToolBar(bool vertical);

  PanelView *panelViews[viewCount] = {};
  QScrollBar *scrollBar = nullptr;
  CurrentTime *currentTime = nullptr;
  TotalTime *totalTime = nullptr;
  QToolBar *bottomToolBar = nullptr;
  int firstPanelIndex = 0;
  BackgroundPreload *preload = nullptr;
};
