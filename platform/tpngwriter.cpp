#include "tpngwriter.h"

#include "tdeflate.h"
#include "tpicturebuffers.h"
#include "tthreadpools.h"

#include <QThreadPool>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// The memory the encoding works in, mapped apart from the threads' heaps (TPictureBuffers says why); kept from
// one picture to the next only while a BufferReuse lives.
struct EncodingBuffers
{
  TPictureBuffers buffers;
  std::mutex lock;
  int reuses = 0;
};

EncodingBuffers &encodingBuffers()
{
  static EncodingBuffers encoding;
  return encoding;
}

// Working memory of at least size bytes; null when memory runs out.
std::shared_ptr<char> workingMemory(size_t size)
{
  return encodingBuffers().buffers.scratch(qsizetype(size), true);
}

// The conversion and the filters are simple loops over a row, which the compiler turns into vector code when it
// may optimise them fully; the rest of the file keeps the build's level.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("O3")
#endif

bool isOpaque(const QImage &image)
{
  // The alpha of every pixel of a row together, in one pass the compiler vectorises.
  const int width = image.width(), height = image.height();
  for (int y = 0; y < height; ++y) {
    const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    QRgb all = 0xffffffffu;
    for (int x = 0; x < width; ++x)
      all &= line[x];
    if (qAlpha(all) != 255)
      return false;
  }
  return true;
}

int signedSize(uchar byte)
{
  return std::abs(int(static_cast<signed char>(byte)));
}

// The sum of signedSize(a[i] - b[i]) for i below count.
unsigned sumOfDifferences(const uchar *a, const uchar *b, int count)
{
  unsigned sum = 0;
  int i = 0;
#ifdef __SSE2__
  // Sixteen bytes at a time: a byte's size read as signed is the smaller of it and its negation, and the sums of
  // absolute differences against zero add them up.
  const __m128i zero = _mm_setzero_si128();
  __m128i sums = zero;
  for (; i + 16 <= count; i += 16) {
    const __m128i difference = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i)),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i)));
    const __m128i size = _mm_min_epu8(difference, _mm_sub_epi8(zero, difference));
    sums = _mm_add_epi64(sums, _mm_sad_epu8(size, zero));
  }
  sum = unsigned(_mm_cvtsi128_si32(sums)) + unsigned(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
#endif
  for (; i < count; ++i)
    sum += unsigned(signedSize(uchar(a[i] - b[i])));
  return sum;
}

// A pixel as the file keeps it: red, green, blue and alpha, the colours no longer premultiplied.
void putUnpremultiplied(QRgb premultiplied, uchar *out)
{
  const uint alpha = qAlpha(premultiplied);
  const QRgb pixel = alpha == 255 ? premultiplied : alpha == 0 ? 0 : qUnpremultiply(premultiplied);
  out[0] = uchar(qRed(pixel));
  out[1] = uchar(qGreen(pixel));
  out[2] = uchar(qBlue(pixel));
  out[3] = uchar(alpha);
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
  int x = 0;
#ifdef __SSE2__
  // Four pixels at a time where each is empty or fully covered: red and blue swap places and an empty pixel is
  // all zeros. The others are taken one by one below.
  const __m128i alphaBits = _mm_set1_epi32(int(0xff000000u));
  const __m128i redAndBlue = _mm_set1_epi32(0x000000ff);
  const __m128i greenAndAlpha = _mm_set1_epi32(int(0xff00ff00u));
  for (; x + 4 <= width; x += 4) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + x));
    const __m128i alpha = _mm_and_si128(pixels, alphaBits);
    const __m128i empty = _mm_cmpeq_epi32(alpha, _mm_setzero_si128());
    const __m128i covered = _mm_cmpeq_epi32(alpha, alphaBits);
    if (_mm_movemask_epi8(_mm_or_si128(empty, covered)) != 0xffff) {
      for (int k = x; k < x + 4; ++k)
        putUnpremultiplied(line[k], out + 4 * k);
      continue;
    }
    const __m128i swapped = _mm_or_si128(_mm_and_si128(pixels, greenAndAlpha),
                                         _mm_or_si128(_mm_and_si128(_mm_srli_epi32(pixels, 16), redAndBlue),
                                                      _mm_slli_epi32(_mm_and_si128(pixels, redAndBlue), 16)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * x), _mm_andnot_si128(empty, swapped));
  }
#endif
  for (; x < width; ++x)
    putUnpremultiplied(line[x], out + 4 * x);
}

bool isBlankRow(const uchar *row, int bytes)
{
  return row[0] == 0 && std::memcmp(row, row + 1, size_t(bytes) - 1) == 0;
}

// The filtered row of a row equal to the one above, which filterRow would choose without reading it: no filter
// for a blank row, else Up, which leaves only zeros.
void filterRepeatedRow(const uchar *above, int bytes, uchar *out)
{
  out[0] = isBlankRow(above, bytes) ? 0 : 2;
  std::memset(out + 1, 0, size_t(bytes));
}

// The filtered row that deflates best by the usual measure, the smallest sum of the bytes read as signed, of the
// two filters that suit drawn layers and papers: Sub (the pixel to the left) and Up (the pixel above). On such
// pictures the choice among all five filters gives files no smaller, and the Paeth filter alone costs more than
// the rest of the encoding. Each filter's sum is taken in a loop of its own, and only the chosen filter is
// written. The first row is filtered against a row of zeros.
void filterRow(const uchar *row, const uchar *above, int bytes, int bpp, uchar *out)
{
  // Rows nobody drew on are common in drawn layers: they need no choice.
  if (isBlankRow(row, bytes)) {
    out[0] = 0;
    std::memset(out + 1, 0, size_t(bytes));
    return;
  }
  static const uchar nothing[4] = {};
  const unsigned sub = sumOfDifferences(row, nothing, bpp) + sumOfDifferences(row + bpp, row, bytes - bpp);
  const unsigned up = sumOfDifferences(row, above, bytes);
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
  const std::shared_ptr<char> filteredMemory = workingMemory(filteredSize);
  if (!filteredMemory)
    return QByteArray();
  auto *filtered = reinterpret_cast<uchar *>(filteredMemory.get());
  // The row above the first is a row of zeros.
  std::vector<uchar> current(rowBytes), previous(rowBytes, 0);
  for (int y = 0; y < height; ++y) {
    const uchar *line = image.constScanLine(y);
    uchar *out = filtered + (rowBytes + 1) * size_t(y);
    // A paper of one colour, or the empty part of a layer, is rows equal to the row above: they are neither
    // converted nor weighed again, and the row above stays what the next row is filtered against.
    if (y > 0 && std::memcmp(line, image.constScanLine(y - 1), size_t(width) * 4) == 0) {
      filterRepeatedRow(previous.data(), int(rowBytes), out);
      continue;
    }
    // PNG keeps colours apart from their alpha: the pixels are unpremultiplied as Qt's own writer does, so
    // that reading premultiplies them back to the same values.
    rowBytesOf(reinterpret_cast<const QRgb *>(line), width, opaque, current.data());
    filterRow(current.data(), previous.data(), int(rowBytes), bpp, out);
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
  const std::shared_ptr<char> compressedMemory = workingMemory(bound);
  if (!compressedMemory)
    return QByteArray();
  auto *compressed = reinterpret_cast<uchar *>(compressedMemory.get());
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

TPngWriter::BufferReuse::BufferReuse()
{
  EncodingBuffers &encoding = encodingBuffers();
  std::lock_guard locker(encoding.lock);
  // Each thread that encodes (the pool's, and one that shares their work) works in two buffers: spares are kept up
  // to two of a large canvas's size for each.
  constexpr qint64 largestKept = qint64(32) << 20;
  if (encoding.reuses++ == 0)
    encoding.buffers.setSpareLimit(2 * largestKept * (TThreadPools::encoding()->maxThreadCount() + 1));
}

TPngWriter::BufferReuse::~BufferReuse()
{
  EncodingBuffers &encoding = encodingBuffers();
  std::lock_guard locker(encoding.lock);
  if (--encoding.reuses == 0)
    encoding.buffers.setSpareLimit(0);
}

qint64 TPngWriter::keptBufferBytes()
{
  return encodingBuffers().buffers.getSpareBytes();
}
