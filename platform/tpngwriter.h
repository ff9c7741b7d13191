#pragma once

#include <QByteArray>
#include <QImage>

// Encodes pictures as PNG files with libdeflate, which compresses several times faster than zlib at a like
// size. The file is a plain PNG that any reader takes (8 bits a channel, RGB when every pixel is opaque, RGBA
// otherwise, no interlacing); reading it gives back exactly the premultiplied pixels it was made from. Safe on
// any thread.
namespace TPngWriter
{
// libdeflate's levels: 1 is the fastest, 12 the smallest. The automatic level is the one tuned on drawn layers
// and papers: several times faster than Qt's own writer at its default, for files no larger.
constexpr int automaticLevel = 0;
constexpr int fastLevel = 2;
constexpr int defaultLevel = 6;

// The PNG file of the picture; empty for a null picture or when memory runs out.
QByteArray encode(const QImage &picture, int level = automaticLevel);
}
