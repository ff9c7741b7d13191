#pragma once

#include <QPointF>

// The timing of a move within a panel, which a layer and a camera share: the frames it waits after the panel
// starts and stops before the panel ends, the frames it eases in and out, and its path (straight, or a curve
// through the control point). Layer and Camera are MotionTimings; the file code reads and writes this value.
struct MotionTiming
{
  int StartOffset = 0;
  int EndOffset = 0;
  int EaseIn = 0;
  int EaseOut = 0;
  QPointF curveControlPoint;
  bool hasLinearPath = true;

  // Whether any of the four frame counts is set.
  bool hasTiming() const { return StartOffset || EndOffset || EaseIn || EaseOut; }
  // Sets the four frame counts; the path stays.
  void setFrames(int startOffset, int endOffset, int easeIn, int easeOut)
  {
    StartOffset = startOffset;
    EndOffset = endOffset;
    EaseIn = easeIn;
    EaseOut = easeOut;
  }
  // Clears the four frame counts and returns the timing as it was; the path stays.
  MotionTiming clearFrames()
  {
    const MotionTiming before = *this;
    setFrames(0, 0, 0, 0);
    return before;
  }
  const MotionTiming &motionTiming() const { return *this; }

  // The five timing moves of a panel of `length` frames by `step` frames, as the timeline's handles drag them:
  // the start, the end, the ease-in end, the ease-out start, and the whole move. A handle pushes its neighbour
  // along where the order start <= ease-in end, ease-out start >= end would break; a move that cannot keep that
  // order within the panel changes nothing.
  void moveStart(int length, int step);
  void moveEnd(int length, int step);
  void moveEaseIn(int length, int step);
  void moveEaseOut(int length, int step);
  void moveAll(int length, int step);
  void setMotionTiming(const MotionTiming &timing) { *this = timing; }

  bool operator==(const MotionTiming &other) const
  {
    return StartOffset == other.StartOffset && EndOffset == other.EndOffset && EaseIn == other.EaseIn &&
           EaseOut == other.EaseOut && curveControlPoint == other.curveControlPoint &&
           hasLinearPath == other.hasLinearPath;
  }
  bool operator!=(const MotionTiming &other) const { return !(*this == other); }
};
