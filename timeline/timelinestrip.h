#pragma once

#include <QString>
#include <QWidget>

class QPainter;
class TimeLine;

// What a row of the timeline shows.
enum StripKind
{
  PanelStripKind = 0,
  CameraStripKind = 1,
  AudioStripKind = 2,
  AnimationStripKind = 3
};

// Base of the timeline's rows. A strip draws in the timeline's content coordinates (tenths of a frame times
// the timeline's scale, shifted by its scroll value) and reads every piece of geometry through the timeline.
// The timeline keeps audio strips by a counted reference when they are also TSmartObjects (the audio tracks are
// model objects saved with the storyboard) and owns every other strip in its list outright.
class TimeLineStrip : public QWidget
{
  Q_OBJECT

public:
  TimeLineStrip(QWidget *parent, TimeLine *timeLine, const QString &name);

  TimeLine *getTimeLine() const { return timeLine; }
  QString getName() const { return name; }
  void setName(const QString &text) { name = text; }
  StripKind getKind() const { return kind; }

  // The layer number an animation strip shows; 0 for every other strip.
  virtual int getLayerIndex() const { return 0; }
  // The panel strip remembers the panel as its selected one; the other strips ignore it.
  virtual void selectPanel(int) {}

  // Painting helpers shared by the strips.
  // The range of panels [first, last) that meet an exposed rectangle of the strip; empty without panels.
  void exposedPanels(const QRect &exposed, int &first, int &last) const;
  // The black separator at the start of every panel but the first, over the strip's height minus one.
  void paintPanelSeparator(QPainter &painter, int startTenths) const;
  // The white line of the current frame between two dark ones, in content coordinates.
  void paintCurrentFrameMarker(QPainter &painter) const;
  // The painter shifted by the scroll value, so that content coordinates land where they are seen.
  void translateToContent(QPainter &painter) const;

protected:
  TimeLine *timeLine;
  QString name;
  StripKind kind = PanelStripKind;
};
