/*
 * Shifts a move's timing by a step and keeps its four counts in order. StartOffset and EaseIn
 * count from the panel's start, EndOffset and EaseOut from its end, so a positive step raises the
 * first pair and lowers the second. Start and end store their count before calling the ease move,
 * which may call back.
 */
#include "motiontiming.h"

void MotionTiming::moveStart(int length, int step)
{
  const int n = StartOffset + step;
  if (n < 0 || n >= length - EndOffset)
    return;
  StartOffset = n;
  moveEaseIn(length, step);
}

void MotionTiming::moveEaseIn(int length, int step)
{
  const int n = EaseIn + step;
  if (StartOffset <= n && n < length - EaseOut) {
    EaseIn = n;
  } else if (n >= length - EaseOut && EaseOut - step >= EndOffset) {
    // With length 20, EaseIn 9, EaseOut 10, EndOffset 0 and step 1, EaseIn becomes 10 and pushes
    // EaseOut to 9.
    EaseIn = n;
    EaseOut -= step;
  } else if (n < StartOffset && EaseIn >= StartOffset) {
    // Only a timing in order pushes its start: a damaged one would recurse once per frame of the panel.
    moveStart(length, step);
  }
}

void MotionTiming::moveEaseOut(int length, int step)
{
  const int m = EaseOut - step;
  if (m >= EndOffset && length - m > EaseIn) {
    EaseOut = m;
  } else if (length - m <= EaseIn && EaseIn + step >= StartOffset) {
    EaseIn += step;
    EaseOut = m;
  } else if (m < EndOffset && EaseOut >= EndOffset) {
    moveEnd(length, step);
  }
}

void MotionTiming::moveEnd(int length, int step)
{
  const int m = EndOffset - step;
  if (m < 0 || m >= length || length - m <= StartOffset)
    return;
  EndOffset = m;
  moveEaseOut(length, step);
}

void MotionTiming::moveAll(int length, int step)
{
  const int n = StartOffset + step;
  const int m = EndOffset - step;
  if (n < 0 || n >= length - EndOffset || m < 0 || m >= length || length - m <= StartOffset)
    return;
  StartOffset = n;
  moveEaseIn(length, step);
  EndOffset = m;
  moveEaseOut(length, step);
}
