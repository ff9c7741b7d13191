#include "tpngwriter.h"

#include "tdeflate.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace
{
using TDeflate::compressorFor;

void putBigEndian(uchar *at, quint32 value)
{
  at[0] = uchar(value >> 24);
  at[1] = uchar(value >> 16);
  at[2] = uchar(value >> 8);
  at[3] = uchar(value);
}

void appendChunk(QByteArray &file, const char type[4], const uchar *data, size_t size)
{
  uchar head[8];
  putBigEndian(head, quint32(size));
  std::memcpy(head + 4, type, 4);
  file.append(reinterpret_cast<const char *>(head), 8);
  if (size)
    file.append(reinterpret_cast<const char *>(data), qsizetype(size));
  quint32 crc = libdeflate_crc32(0, head + 4, 4);
  // libdeflate's CRC of a null buffer is not its start value but 0: an empty chunk adds nothing.
  if (size)
    crc = libdeflate_crc32(crc, data, size);
  uchar tail[4];
  putBigEndian(tail, crc);
  file.append(reinterpret_cast<const char *>(tail), 4);
}

// A buffer a thread keeps from one picture to the next: memory fresh from the system costs a page fault on every
// page first written, which costs more than filtering or compressing the page.
struct ThreadBuffer
{
  std::unique_ptr<uchar[]> bytes;
  size_t size = 0;
};
thread_local ThreadBuffer filteredScratch, compressedScratch;

// The thread's buffer, grown to size when needed; a picture far larger than a canvas gets a buffer of its own
// (in own), which goes with it. Null when memory runs out.
uchar *threadBuffer(ThreadBuffer &buffer, size_t size, std::unique_ptr<uchar[]> &own)
{
  constexpr size_t largestKept = size_t(32) << 20;
  if (size > largestKept) {
    own.reset(new (std::nothrow) uchar[size]);
    return own.get();
  }
  if (buffer.size < size) {
    buffer.bytes.reset(new (std::nothrow) uchar[size]);
    buffer.size = buffer.bytes ? size : 0;
  }
  return buffer.bytes.get();
}

bool isOpaque(const QImage &image)
{
  for (int y = 0; y < image.height(); ++y) {
    const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(line[x]) != 255)
        return false;
  }
  return true;
}

// The conversion and the filters are simple loops over a row, which the compiler turns into vector code when it
// may optimise them fully; the rest of the file keeps the build's level.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("O3")
#endif

int signedSize(uchar byte)
{
  return std::abs(int(static_cast<signed char>(byte)));
}

// A row of pixels as the file keeps it: red, green, blue and, unless every pixel is opaque, alpha.
void rowBytesOf(const QRgb *line, int width, bool opaque, uchar *out)
{
  if (opaque) {
    for (int x = 0; x < width; ++x) {
      out[3 * x] = uchar(qRed(line[x]));
      out[3 * x + 1] = uchar(qGreen(line[x]));
      out[3 * x + 2] = uchar(qBlue(line[x]));
    }
    return;
  }
  // Most pixels of a drawn layer are empty or fully covered, which need no division.
  for (int x = 0; x < width; ++x) {
    const uint alpha = qAlpha(line[x]);
    const QRgb pixel = alpha == 255 ? line[x] : alpha == 0 ? 0 : qUnpremultiply(line[x]);
    out[4 * x] = uchar(qRed(pixel));
    out[4 * x + 1] = uchar(qGreen(pixel));
    out[4 * x + 2] = uchar(qBlue(pixel));
    out[4 * x + 3] = uchar(alpha);
  }
}

// The filtered row that deflates best by the usual measure, the smallest sum of the bytes read as signed, of the
// two filters that suit drawn layers and papers: Sub (the pixel to the left) and Up (the pixel above). On such
// pictures the choice among all five filters gives files no smaller, and the Paeth filter alone costs more than
// the rest of the encoding. Each filter's sum is taken in a loop of its own, and only the chosen filter is
// written. The first row is filtered against a row of zeros.
void filterRow(const uchar *row, const uchar *above, int bytes, int bpp, uchar *out)
{
  // Rows nobody drew on are common in drawn layers: they need no choice.
  if (row[0] == 0 && std::memcmp(row, row + 1, size_t(bytes) - 1) == 0) {
    out[0] = 0;
    std::memset(out + 1, 0, size_t(bytes));
    return;
  }
  long sub = 0, up = 0;
  for (int i = 0; i < bpp; ++i) {
    sub += signedSize(row[i]);
    up += signedSize(uchar(row[i] - above[i]));
  }
  for (int i = bpp; i < bytes; ++i)
    sub += signedSize(uchar(row[i] - row[i - bpp]));
  for (int i = bpp; i < bytes; ++i)
    up += signedSize(uchar(row[i] - above[i]));
  uchar *o = out + 1;
  if (sub < up) {
    out[0] = 1;
    std::memcpy(o, row, size_t(bpp));
    for (int i = bpp; i < bytes; ++i)
      o[i] = uchar(row[i] - row[i - bpp]);
  } else {
    out[0] = 2;
    for (int i = 0; i < bytes; ++i)
      o[i] = uchar(row[i] - above[i]);
  }
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif
}

QByteArray TPngWriter::encode(const QImage &picture, int level)
{
  if (picture.isNull())
    return QByteArray();
  QImage image = picture;
  if (image.format() != QImage::Format_ARGB32_Premultiplied)
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int width = image.width(), height = image.height();
  const bool opaque = isOpaque(image);
  const int bpp = opaque ? 3 : 4;
  const size_t rowBytes = size_t(width) * bpp;
  // Every byte is written before it is read.
  const size_t filteredSize = (rowBytes + 1) * size_t(height);
  std::unique_ptr<uchar[]> filteredOwn;
  uchar *filtered = threadBuffer(filteredScratch, filteredSize, filteredOwn);
  if (!filtered)
    return QByteArray();
  // The row above the first is a row of zeros.
  std::vector<uchar> current(rowBytes), previous(rowBytes, 0);
  for (int y = 0; y < height; ++y) {
    // PNG keeps colours apart from their alpha: the pixels are unpremultiplied as Qt's own writer does, so
    // that reading premultiplies them back to the same values.
    rowBytesOf(reinterpret_cast<const QRgb *>(image.constScanLine(y)), width, opaque, current.data());
    filterRow(current.data(), previous.data(), int(rowBytes), bpp, filtered + (rowBytes + 1) * size_t(y));
    std::swap(current, previous);
  }

  // Opaque pictures (papers) hold smooth tones that deflate much smaller for a little more effort; layers with
  // transparency are mostly strokes on nothing, which the faster level packs as well.
  if (level == automaticLevel)
    level = opaque ? 6 : 3;
  libdeflate_compressor *compressor = compressorFor(level);
  if (!compressor)
    return QByteArray();
  const size_t bound = libdeflate_zlib_compress_bound(compressor, filteredSize);
  std::unique_ptr<uchar[]> compressedOwn;
  uchar *compressed = threadBuffer(compressedScratch, bound, compressedOwn);
  if (!compressed)
    return QByteArray();
  const size_t compressedSize = libdeflate_zlib_compress(compressor, filtered, filteredSize, compressed, bound);
  if (compressedSize == 0)
    return QByteArray();

  QByteArray file;
  file.reserve(qsizetype(compressedSize) + 64);
  static const char signature[8] = {char(0x89), 'P', 'N', 'G', '\r', '\n', char(0x1a), '\n'};
  file.append(signature, 8);
  uchar header[13];
  putBigEndian(header, quint32(width));
  putBigEndian(header + 4, quint32(height));
  header[8] = 8;                  // bits a channel
  header[9] = opaque ? 2 : 6;     // RGB or RGBA
  header[10] = header[11] = header[12] = 0; // deflate, adaptive filters, no interlacing
  appendChunk(file, "IHDR", header, sizeof header);
  appendChunk(file, "IDAT", compressed, compressedSize);
  appendChunk(file, "IEND", nullptr, 0);
  return file;
}
