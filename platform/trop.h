#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

#include <functional>

// Raster operations on QImages in premultiplied ARGB32, the form of every picture below the widgets.
namespace TRop
{
// A transparent premultiplied ARGB32 picture of the size. Its memory comes zeroed from the system, so a large
// picture costs nothing until its pixels are touched; a null picture for an empty size or when memory is short.
QImage transparentImage(const QSize &size);
// The picture shrunk smoothly, keeping its proportions, until it fits size: to size's width when it is wider
// than high, else to its height; a picture that fits already comes back as it is.
QImage shrinkToFit(const QImage &image, const QSize &size);

// A new picture of rect's size holding src's pixels inside rect; parts of rect outside src are transparent.
// A null picture when rect is empty.
QImage copy(const QImage &src, const QRect &rect);

// Writes src's pixels inside srcRect into dst at dstPos, replacing what was there (no blending). The part
// outside either picture is skipped. dst must be premultiplied ARGB32; src is converted when it is not.
void copy(QImage &dst, const QPoint &dstPos, const QImage &src, const QRect &srcRect);

// Turns a picture whose colours are not yet multiplied by alpha into premultiplied ARGB32, in place: an ARGB32 or
// RGB32 picture keeps its memory.
void premultiply(QImage &image);

// The smallest rectangle holding every pixel whose alpha is not 0; an empty QRect (0, 0, -1, -1 as left,
// top, right, bottom) when every pixel is transparent or the picture is null. A picture without alpha
// channel is opaque everywhere.
QRect computeBBox(const QImage &image);
// For tests that watch which thread scans pictures for their box: called by computeBBox on its thread before it
// scans. Null removes it.
void setBBoxScanHook(std::function<void()> hook);

// Lays src over the rows top .. bottom - 1 of dst, source over, each pixel of src standing for the 2 x 2 pixels of
// dst at twice its position: a picture drawn at half a view's resolution, shown at full. Both premultiplied ARGB32;
// only dst's rows and columns within twice src's size are laid.
void enlargeTwiceOver(QImage &dst, const QImage &src, int top, int bottom);

// The size of src reduced by 2^level in each direction, a partial block at the right or bottom edge counting as a
// whole pixel.
QSize reducedSize(const QSize &size, int level);
// Writes into reduced (of reducedSize(src.size(), level)) the average of each block of 2^level x 2^level pixels of
// src that meets area (in src's pixels), a partial block at an edge averaged over the pixels it holds: a picture
// shown below 1:1 from these pixels keeps every line, however thin, as a fainter line. Both premultiplied ARGB32.
void reduce(QImage &reduced, const QImage &src, int level, const QRect &area);

// Turns the picture upside down in place (row j becomes row height - 1 - j).
void yMirror(QImage &image);
}
