#pragma once

#include "audiostrip.h"
#include "motiontiming.h"
#include "panel.h"
#include "soundsequence.h"
#include "timelinestrip.h"
#include "tsmartobject.h"

#include <QList>
#include <QPointer>

class Camera;
class Sketch;
class Transition;

// The timings of a panel's camera and animated layers as a boundary press found them.
struct PanelTimings
{
  MotionTiming camera;
  bool cameraSaved = false;
  QList<MotionTiming> layers;
};

// A sound clip that follows a dragged panel boundary, with its track and the frames it has moved so far.
struct LinkedSound
{
  SoundPointer clip;
  SoundTrackP track;
  int delta = 0;
};

// The row of panels: every panel a block as long as its duration with its number and thumbnail, the bands of
// its transitions on top, and the current frame. A click selects a panel (making it current and moving the
// current frame to its start) or, in the top band, a transition; a double click plays the panel or, with Ctrl,
// its scene. Hovering tells the panel's number and duration, or a transition's length.
//
// Dragging a panel's end changes its duration (with Ctrl the next panel gives up the frames, keeping its end),
// and dragging the inner end of a transition changes its length. A drag changes the timeline, the transitions,
// the timings and the linked sound clips live; the release records the net change as undoable steps.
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

  // The sound clips after a boundary at a frame, which then follow the boundary (AudioLinked).
  void collectLinkedSounds(int frame);
  void moveLinkedSounds(int step);
  void restoreLinkedSounds();
  void commitLinkedSounds(bool forward);
  void clearLinkedSounds();
  const QList<LinkedSound> &getLinkedSounds() const { return linkedSounds; }

  // Keep a camera's or the sketch's animated layers' moves where they are in time while one end of their panel
  // of `length` frames moves by delta frames.
  static void shiftCameraTiming(Camera *camera, int length, int delta, bool startSide);
  static void shiftLayerTiming(Sketch *sketch, int length, int delta, bool startSide);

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
  void startDrag(int pressX);
  // One drag step of a frame count; false when the step was refused.
  bool dragStartHandle(int step, const QPoint &pos);
  bool dragEndHandle(int step, const QPoint &pos);
  bool dragBoundary(int step, const QPoint &pos, bool keepNextEnd);
  void releaseBoundary();
  void releaseHandle(bool startSide);
  // Puts back what a boundary drag changed live when it records nothing.
  void undoLiveBoundaryDrag();
  void clearDrag();

  bool boundaryHover = false;
  bool startHandleHover = false;
  bool endHandleHover = false;
  int button = 0;
  int boundaryIndex = -1;
  int hoverPanel = -1;
  int lastX = 0;
  int selectedPanel = -1;
  bool boundaryDrag = false;
  bool startHandleDrag = false;
  bool endHandleDrag = false;
  int dragDelta = 0;
  int nextPanelDelta = 0;
  // The timings of the pressed panel and of the panel after it at the press, the states their steps undo to.
  PanelTimings pressedTimings;
  TSmartPointerT<Halvern::Panel> pressedPanel;
  PanelTimings nextTimings;
  TSmartPointerT<Halvern::Panel> nextPanel;
  QList<LinkedSound> linkedSounds;
};
