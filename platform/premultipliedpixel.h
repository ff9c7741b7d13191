#pragma once

#include <QtGlobal>

// Channel arithmetic on premultiplied ARGB32 pixels (0xAARRGGBB) with the rounding of Qt's raster blending, two
// channels at a time in the spare bits of a 32-bit word, so that pixels blended here match those QPainter blends.
namespace PremultipliedPixel
{
// a/256 of x plus b/256 of y, channel by channel, truncated.
inline quint32 interpolate256(quint32 x, quint32 a, quint32 y, quint32 b)
{
  quint32 t = (x & 0xff00ff) * a + (y & 0xff00ff) * b;
  t = (t >> 8) & 0xff00ff;
  x = ((x >> 8) & 0xff00ff) * a + ((y >> 8) & 0xff00ff) * b;
  return (x & 0xff00ff00) | t;
}

// x times a/255, channel by channel, rounded.
inline quint32 byteMul(quint32 x, quint32 a)
{
  quint32 t = (x & 0xff00ff) * a;
  t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
  x = ((x >> 8) & 0xff00ff) * a;
  x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
  return x | t;
}

// source over destination. An opaque source leaves nothing of the destination and a transparent one all of it,
// as in Qt's blending, which tests for those two.
inline quint32 over(quint32 destination, quint32 source)
{
  return source + byteMul(destination, 255 - (source >> 24));
}
} // namespace PremultipliedPixel
