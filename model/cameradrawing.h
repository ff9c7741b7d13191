#pragma once

#include <QRectF>

class QPainter;

// The parts of a camera under a point: the centre, corners, right-middle rotation handle, border and link icon
// of frame A (start) and frame B (end), and the path between them.
enum CameraHandle
{
  NoCameraHandle = -1,
  StartCenterHandle = 0,
  StartBottomLeftHandle = 1,
  StartTopLeftHandle = 2,
  StartTopRightHandle = 3,
  StartBottomRightHandle = 4,
  EndCenterHandle = 5,
  EndBottomLeftHandle = 6,
  EndTopLeftHandle = 7,
  EndTopRightHandle = 8,
  EndBottomRightHandle = 9,
  StartRotationHandle = 10,
  EndRotationHandle = 11,
  StartBorderHandle = 12,
  EndBorderHandle = 13,
  PathHandle = 14,
  StartLinkHandle = 15,
  EndLinkHandle = 16
};

// True when point lies within 5 / zoom of rect's border, inside or outside: the band in which a click picks
// a camera frame by its edge, as wide on the screen at every canvas zoom.
bool isNearRectBorder(const QPointF &point, const QRectF &rect, double zoom);

// Two rings in rect, interlocked when linked and opened towards each other when not; size is the handle size.
void drawLinkIcon(QPainter *painter, const QRectF &rect, double size, bool linked);

// A grey box with an arrow pointing right, filled with the painter's brush.
void drawDirectionMark(QPainter *painter, const QRectF &rect);
