/*
 * Loads a movie's bytes whole and walks its tags in file order, filling one Movie with the
 * header's values, the bitmaps and shapes by id, and a snapshot for each frame shown. Bits takes
 * the fields packed in bits, u16 and u32 the little-endian ones that start on a byte. stagePoint
 * then chains a shape's fill with a frame's matrix. Look at ok before the rest, since a read that
 * ends early still returns what it had gathered.
 */
#pragma once

// Reads an uncompressed Flash movie ("FWS") the way a player starts it: the header, then the tags that the
// animatic writes (bitmaps, shapes with their bitmap fill, placements with their matrices, frames and sound
// blocks). Written from the format's description, for the tests' own checks beside ffprobe's.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMap>
#include <QRect>
#include <QSize>
#include <QTransform>

#include <cmath>

namespace SwfProbe
{
struct Frame
{
  int character = 0; // on depth 1
  QTransform matrix; // twips to twips
  int soundBytes = 0;
};

struct Shape
{
  int bitmap = 0;
  QTransform fill; // bitmap pixels to shape twips
  QRect bounds; // twips
};

struct Movie
{
  bool ok = false;
  QByteArray signature;
  int version = 0;
  quint32 fileLength = 0;
  QRect stage; // twips
  double frameRate = 0;
  int frameCount = 0;
  int soundHead = -1; // the stream's format byte, -1 without SoundStreamHead2
  int soundSamplesPerFrame = 0;
  QMap<int, QSize> bitmaps;
  QMap<int, Shape> shapes;
  QList<Frame> frames;
  // Counts tags, not ids: an id defined twice adds 2 here but has one entry in bitmaps.
  int bitmapTags = 0;
};

class Bits
{
public:
  Bits(const QByteArray &data, qsizetype at) : m_data(data), m_byte(at) {}
  quint32 get(int n)
  {
    quint32 v = 0;
    for (int i = 0; i < n; ++i) {
      const int bit = (uchar(m_data.at(m_byte)) >> (7 - m_bit)) & 1;
      v = (v << 1) | quint32(bit);
      if (++m_bit == 8) {
        m_bit = 0;
        ++m_byte;
      }
    }
    return v;
  }
  qint32 getSigned(int n)
  {
    const quint32 v = get(n);
    // Copies the sign bit into all higher bits: with n = 5, 11110 reads as 30 and becomes -2. A
    // width of 0 gives 0 and must not reach the shift by n - 1.
    return n > 0 && (v >> (n - 1)) & 1 ? qint32(v | (~0u << (n - 1))) : qint32(v);
  }
  qsizetype alignedEnd() const { return m_bit ? m_byte + 1 : m_byte; }
  QRect rect()
  {
    const int n = int(get(5));
    const int x0 = getSigned(n), x1 = getSigned(n), y0 = getSigned(n), y1 = getSigned(n);
    // QRect's second corner is inclusive, hence the - 1: edges 0 and 11000 give a width of 11000
    // twips, which is 550 pixels.
    return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
  }
  QTransform matrix()
  {
    double sx = 1, sy = 1, r0 = 0, r1 = 0;
    if (get(1)) {
      const int n = int(get(5));
      sx = getSigned(n) / 65536.0;
      sy = getSigned(n) / 65536.0;
    }
    if (get(1)) {
      const int n = int(get(5));
      r0 = getSigned(n) / 65536.0;
      r1 = getSigned(n) / 65536.0;
    }
    const int n = int(get(5));
    const double tx = getSigned(n), ty = getSigned(n);
    return QTransform(sx, r0, r1, sy, tx, ty);
  }

private:
  const QByteArray &m_data;
  qsizetype m_byte;
  int m_bit = 0;
};

inline int u16(const QByteArray &d, qsizetype at)
{
  return uchar(d.at(at)) | (uchar(d.at(at + 1)) << 8);
}

inline quint32 u32(const QByteArray &d, qsizetype at)
{
  return quint32(u16(d, at)) | (quint32(u16(d, at + 2)) << 16);
}

inline Movie read(const QString &path)
{
  Movie movie;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return movie;
  const QByteArray d = file.readAll();
  if (d.size() < 21)
    return movie;
  movie.signature = d.left(3);
  movie.version = uchar(d.at(3));
  movie.fileLength = u32(d, 4);
  Bits header(d, 8);
  movie.stage = header.rect();
  qsizetype at = header.alignedEnd();
  // 8.8 fixed point: 0x1800 is 6144, and 6144 / 256 gives 24 frames a second.
  movie.frameRate = u16(d, at) / 256.0;
  movie.frameCount = u16(d, at + 2);
  at += 4;
  // Lives across the whole loop because a placement stays on stage until changed: a frame without
  // a new one repeats the last character and matrix. Only the sound count starts again at each
  // frame.
  Frame frame;
  while (at + 2 <= d.size()) {
    const int code = u16(d, at) >> 6;
    qsizetype length = u16(d, at) & 0x3F;
    at += 2;
    if (length == 0x3F) {
      length = qsizetype(u32(d, at));
      at += 4;
    }
    if (at + length > d.size())
      return movie;
    const qsizetype body = at;
    // Steps past the body before the switch, so that a tag not handled, or read only in part,
    // cannot shift where the next one starts.
    at += length;
    switch (code) {
    case 0:
      movie.ok = true;
      return movie;
    case 1:
      movie.frames.append(frame);
      frame.soundBytes = 0;
      break;
    case 2: {
      Shape shape;
      const int id = u16(d, body);
      Bits bits(d, body + 2);
      shape.bounds = bits.rect();
      qsizetype p = bits.alignedEnd();
      if (uchar(d.at(p)) >= 1 && (uchar(d.at(p + 1)) & 0x40)) {
        shape.bitmap = u16(d, p + 2);
        Bits fill(d, p + 4);
        shape.fill = fill.matrix();
      }
      movie.shapes.insert(id, shape);
      break;
    }
    case 19:
      frame.soundBytes += int(length);
      break;
    case 20:
      ++movie.bitmapTags;
      movie.bitmaps.insert(u16(d, body), QSize(u16(d, body + 3), u16(d, body + 5)));
      break;
    case 26: {
      const int flags = uchar(d.at(body));
      // Skips the flags byte and the two bytes of depth.
      qsizetype p = body + 3;
      if (flags & 0x02) {
        frame.character = u16(d, p);
        p += 2;
      }
      if (flags & 0x04) {
        Bits bits(d, p);
        frame.matrix = bits.matrix();
      }
      break;
    }
    case 45:
      movie.soundHead = uchar(d.at(body + 1));
      movie.soundSamplesPerFrame = u16(d, body + 2);
      break;
    default:
      break;
    }
  }
  return movie;
}

// Where a pixel of the bitmap that frame shows lands on the stage, in pixels.
inline QPointF stagePoint(const Movie &movie, const Frame &frame, const QPointF &bitmapPixel)
{
  const Shape shape = movie.shapes.value(frame.character);
  // With a fill that scales by 20 and an identity matrix, pixel (10, 5) becomes (200, 100) twips
  // and comes back as (10, 5).
  return frame.matrix.map(shape.fill.map(bitmapPixel)) / 20.0;
}
} // namespace SwfProbe
