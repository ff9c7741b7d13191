#pragma once

class QImage;
class QTransform;

// Blends a brush stamp scaled down by the pressure (0 < scale < 1, no rotation) over a premultiplied ARGB32
// picture, source over, with exactly the pixels QPainter::drawImage gives for it with SmoothPixmapTransform on a
// raster painter without clip, opacity or antialiasing: the same covered pixels, the same fixed-point stepping and
// the same bilinear weights (8 bits, or 4 bits rounded where Qt reduces more than twofold in groups of eight
// pixels). It is faster because it only computes where the stamp's pixels differ: rows run through the stamp's
// transparent margin untouched and through its solid middle as a plain fill. matrix maps stamp pixels to the
// picture's. Returns false, having drawn nothing, for what Qt draws by another road (a matrix beyond Qt's
// fixed-point range, a rotation, enlargement, other formats); the caller then draws the stamp with QPainter.
bool blendScaledDab(QImage &target, const QImage &stamp, const QTransform &matrix);
