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

// While one lives, each picture encoded, on any thread, works in memory that earlier pictures left, as a save
// encodes picture after picture: memory fresh from the system costs a page fault on every page first written,
// more than filtering or compressing the page. When the last one goes, that memory goes back to the system.
class BufferReuse
{
public:
  BufferReuse();
  ~BufferReuse();

  BufferReuse(const BufferReuse &) = delete;
  BufferReuse &operator=(const BufferReuse &) = delete;
};

// Bytes of memory kept for the encoding of the next pictures.
qint64 keptBufferBytes();
}
