#pragma once

#include "tthickpoint.h"

#include <QImage>
#include <QRect>

class QPainter;

// The functions below paint one piece of a stroke with a painter the tool has prepared (target image, matrix
// from sketch to layer pixels, render hints, pen) and store in *touched the rectangle of sketch coordinates that
// the piece may have changed, so that the caller composites and repaints only that rectangle.

// A line from a towards b whose width is the painter's pen width scaled by the pressure. The bit after the last
// whole step is left to the next piece, which starts at b. The painter's pen is left as it was.
void paintPenSegment(QPainter *painter, const TThickPoint &a, const TThickPoint &b, QRect *touched);

// The same along the quadratic curve from a to b with control point c.
void paintPenCurve(QPainter *painter, const TThickPoint &a, const TThickPoint &c, const TThickPoint &b, QRect *touched);

// One stamp centred at q; with scaleByPressure it is scaled by q.thick / 255.
void paintStamp(QPainter *painter, const QImage &stamp, const TThickPoint &q, QRect *touched, bool scaleByPressure);

// Stamps 0.2 stamp diameters apart from a to b, b included.
void paintStampSegment(QPainter *painter, const QImage &stamp, const TThickPoint &a, const TThickPoint &b,
                       QRect *touched, bool scaleByPressure);

// Stamps 0.1 stamp diameters apart (along the control polygon) on the quadratic curve from a to b with control
// point c, b included.
void paintStampCurve(QPainter *painter, const QImage &stamp, const TThickPoint &a, const TThickPoint &c,
                     const TThickPoint &b, QRect *touched, bool scaleByPressure);

// Dabs drawn straight into a raster picture's pixels: full-size ones under a matrix that only moves are blended at
// whole pixels, unfiltered, and dabs scaled by the pressure on a plain raster picture are resampled with Qt's own
// arithmetic, each with the same pixels as a transformed, smooth draw. Off, every dab is a transformed draw of the
// stamp through QPainter: the reference the benchmark and the tests compare with.
void setDirectDabsEnabled(bool enabled);
