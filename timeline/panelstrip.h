#pragma once

#include "timelinestrip.h"

class Transition;

// The row of panels: every panel a block as long as its duration with its number and thumbnail, the bands of
// its transitions on top, and the current frame. A click selects a panel (making it current and moving the
// current frame to its start) or, in the top band, a transition; a double click plays the panel or, with Ctrl,
// its scene. Hovering tells the panel's number and duration, or a transition's length.
class PanelStrip : public TimeLineStrip
{
  Q_OBJECT

public:
  // Height of the band at the top where transitions are drawn and picked.
  static constexpr int TransitionBand = 12;

  PanelStrip(QWidget *parent, TimeLine *timeLine, const QString &name);

  void selectPanel(int index) override { selectedPanel = index; }
  int getSelectedPanel() const { return selectedPanel; }
  int getHoverPanel() const { return hoverPanel; }
  int getBoundaryIndex() const { return boundaryIndex; }
  bool isBoundaryHover() const { return boundaryHover; }
  bool isStartHandleHover() const { return startHandleHover; }
  bool isEndHandleHover() const { return endHandleHover; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;

private:
  void paintPanel(QPainter &painter, int panel, int scrollValue);
  void paintStartTransition(QPainter &painter, const Transition *transition, double x0);
  void paintEndTransition(QPainter &painter, const Transition *transition, double x0, double width);
  void outlineTransition(QPainter &painter, const Transition *transition, int left, int width);
  void hover(const QPoint &pos);
  // The transition of a panel whose part of the top band holds a content x; null when none does.
  Transition *transitionAt(int panel, int contentX) const;
  // The length of a transition as its tool tip writes it.
  QString transitionText(const Transition *transition, bool asStart) const;

  bool boundaryHover = false;
  bool startHandleHover = false;
  bool endHandleHover = false;
  int button = 0;
  int boundaryIndex = -1;
  int hoverPanel = -1;
  int lastX = 0;
  int selectedPanel = -1;
};
