#include "trop.h"

#include "premultipliedpixel.h"
#include "tpicturebuffers.h"
#include "tworkerhook.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace
{
constexpr QImage::Format premultipliedFormat = QImage::Format_ARGB32_Premultiplied;

// Both 32-bit halves of a 64-bit word hold a native 0xAARRGGBB pixel, whatever the byte order.
constexpr uint64_t alphaMask2 = 0xFF000000FF000000ull;
constexpr int blockPixels = 8;

inline uint64_t load64(const uchar *p)
{
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline bool pixelHasAlpha(const uchar *row, int x)
{
  uint32_t v;
  std::memcpy(&v, row + 4 * x, sizeof v);
  return (v & 0xFF000000u) != 0;
}

// True when the eight pixels from x on hold a pixel with alpha.
inline bool blockHasAlpha(const uchar *row, int x)
{
  const uchar *p = row + 4 * x;
  return ((load64(p) | load64(p + 8) | load64(p + 16) | load64(p + 24)) & alphaMask2) != 0;
}

// True when any pixel of the row has alpha. Whole rows are the bulk of the work on a sparse drawing, so the
// row is read in wide blocks whose words are OR-ed together, which the compiler turns into vector code.
bool rowHasAlpha(const uchar *row, int width)
{
  constexpr int chunkPixels = 128;
  int x = 0;
  for (; x + chunkPixels <= width; x += chunkPixels) {
    uint64_t acc = 0;
    const uchar *p = row + 4 * x;
    for (int i = 0; i < chunkPixels / 2; ++i)
      acc |= load64(p + 8 * i);
    if (acc & alphaMask2)
      return true;
  }
  for (; x < width; ++x)
    if (pixelHasAlpha(row, x))
      return true;
  return false;
}

// The first pixel with alpha in [from, to), or to when there is none.
int firstAlpha(const uchar *row, int from, int to)
{
  int x = from;
  for (; x + blockPixels <= to; x += blockPixels)
    if (blockHasAlpha(row, x))
      break;
  for (; x < to; ++x)
    if (pixelHasAlpha(row, x))
      return x;
  return to;
}

// The last pixel with alpha in [from, to), or from - 1 when there is none.
int lastAlpha(const uchar *row, int from, int to)
{
  int x = to;
  for (; x - blockPixels >= from; x -= blockPixels)
    if (blockHasAlpha(row, x - blockPixels))
      break;
  for (--x; x >= from; --x)
    if (pixelHasAlpha(row, x))
      return x;
  return from - 1;
}

QImage premultiplied(const QImage &image)
{
  return image.format() == premultipliedFormat ? image : image.convertToFormat(premultipliedFormat);
}

void freeBlock(void *memory)
{
  std::free(memory);
}

// A large block goes back to the system as a whole, which takes long enough to keep off the GUI thread.
void freeBlockOffGuiThread(void *memory)
{
  TPictureBuffers::releaseOffGuiThread([memory] { std::free(memory); });
}

TWorkerHook &bboxScanHook()
{
  static TWorkerHook hook;
  return hook;
}
}

namespace TRop
{
QImage copy(const QImage &src, const QRect &rect)
{
  if (rect.isEmpty())
    return QImage();
  QImage result(rect.size(), premultipliedFormat);
  if (result.isNull())
    return result;
  const QRect inside = rect & src.rect();
  if (inside != rect)
    result.fill(Qt::transparent);
  if (!inside.isEmpty())
    copy(result, inside.topLeft() - rect.topLeft(), src, inside);
  return result;
}

void copy(QImage &dst, const QPoint &dstPos, const QImage &src, const QRect &srcRect)
{
  if (dst.isNull() || src.isNull() || dst.format() != premultipliedFormat)
    return;
  QRect from = srcRect & src.rect();
  QRect to = from.translated(dstPos - srcRect.topLeft()) & dst.rect();
  if (to.isEmpty())
    return;
  from = to.translated(srcRect.topLeft() - dstPos);
  const QImage source = src.format() == premultipliedFormat ? src : src.copy(from).convertToFormat(premultipliedFormat);
  const QPoint origin = src.format() == premultipliedFormat ? from.topLeft() : QPoint(0, 0);
  const size_t rowBytes = size_t(to.width()) * 4;
  // Rows go bottom-up when a picture is copied onto itself further down, so no row is read after it was
  // overwritten.
  const bool upwards = &dst == &src && to.top() > from.top();
  for (int i = 0; i < to.height(); ++i) {
    const int y = upwards ? to.height() - 1 - i : i;
    std::memmove(dst.scanLine(to.top() + y) + 4 * to.left(), source.constScanLine(origin.y() + y) + 4 * origin.x(),
                 rowBytes);
  }
}

namespace
{
QRgb premultipliedPixel(QRgb pixel)
{
  const uint alpha = qAlpha(pixel);
  return alpha == 0 ? 0 : alpha == 255 ? pixel : qPremultiply(pixel);
}
} // namespace

void premultiply(QImage &image)
{
  if (image.isNull() || image.format() == premultipliedFormat)
    return;
  const bool opaque = image.format() == QImage::Format_RGB32;
  if (!opaque && image.format() != QImage::Format_ARGB32) {
    image.convertTo(premultipliedFormat);
    return;
  }
  // Qt converts a picture whose memory it does not own (one over a spare buffer of the image cache) into new
  // memory: these two forms are turned where they lie instead. Drawn layers are mostly clear or opaque pixels,
  // which need no arithmetic.
  const int width = image.width(), height = image.height();
  for (int y = 0; y < height; ++y) {
    auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
    if (opaque) {
      for (int x = 0; x < width; ++x)
        line[x] |= 0xff000000u;
      continue;
    }
    int x = 0;
#ifdef __SSE2__
    // Four pixels at a time where each is clear (made all zeros) or opaque (left as it is).
    const __m128i alphaBits = _mm_set1_epi32(int(0xff000000u));
    for (; x + 4 <= width; x += 4) {
      auto *at = reinterpret_cast<__m128i *>(line + x);
      const __m128i pixels = _mm_loadu_si128(at);
      const __m128i alpha = _mm_and_si128(pixels, alphaBits);
      const __m128i clear = _mm_cmpeq_epi32(alpha, _mm_setzero_si128());
      if (_mm_movemask_epi8(_mm_or_si128(clear, _mm_cmpeq_epi32(alpha, alphaBits))) == 0xffff) {
        _mm_storeu_si128(at, _mm_andnot_si128(clear, pixels));
        continue;
      }
      for (int k = x; k < x + 4; ++k)
        line[k] = premultipliedPixel(line[k]);
    }
#endif
    for (; x < width; ++x)
      line[x] = premultipliedPixel(line[x]);
  }
  image.reinterpretAsFormat(premultipliedFormat);
}

QRect computeBBox(const QImage &image)
{
  if (image.isNull())
    return QRect();
  if (!image.hasAlphaChannel())
    return image.rect();
  if (image.format() != premultipliedFormat && image.format() != QImage::Format_ARGB32)
    return computeBBox(premultiplied(image));
  bboxScanHook()();

  const int width = image.width();
  const int height = image.height();
  int top = 0;
  while (top < height && !rowHasAlpha(image.constScanLine(top), width))
    ++top;
  if (top == height)
    return QRect();
  int bottom = height - 1;
  while (bottom > top && !rowHasAlpha(image.constScanLine(bottom), width))
    --bottom;

  // Each further row only needs to be read outside the columns already known to hold ink.
  int left = width;
  int right = -1;
  for (int y = top; y <= bottom; ++y) {
    const uchar *row = image.constScanLine(y);
    left = firstAlpha(row, 0, left);
    right = lastAlpha(row, right + 1, width);
    if (left == 0 && right == width - 1)
      break;
  }
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

void setBBoxScanHook(std::function<void()> hook)
{
  bboxScanHook().set(std::move(hook));
}

void yMirror(QImage &image)
{
  if (image.isNull())
    return;
  const int height = image.height();
  const size_t rowBytes = size_t(image.bytesPerLine());
  for (int y = 0; y < height / 2; ++y) {
    uchar *a = image.scanLine(y);
    uchar *b = image.scanLine(height - 1 - y);
    std::swap_ranges(a, a + rowBytes, b);
  }
}
}

QImage TRop::shrinkToFit(const QImage &image, const QSize &size)
{
  if (image.width() <= size.width() && image.height() <= size.height())
    return image;
  return image.width() > image.height() ? image.scaledToWidth(size.width(), Qt::SmoothTransformation)
                                        : image.scaledToHeight(size.height(), Qt::SmoothTransformation);
}

QImage TRop::transparentImage(const QSize &size)
{
  if (size.isEmpty() || size.width() > (1 << 20))
    return QImage();
  const qsizetype bytesPerLine = qsizetype(size.width()) * 4;
  if (qsizetype(size.height()) > std::numeric_limits<qsizetype>::max() / 4 / bytesPerLine)
    return QImage();
  // Transparent premultiplied pixels are all zero bytes: calloc hands out large blocks as fresh pages that the
  // system zeroes only when first written, which is what makes an unpainted canvas cheap.
  const size_t bytes = size_t(bytesPerLine) * size_t(size.height());
  void *bits = std::calloc(bytes, 1);
  if (!bits)
    return QImage();
  return QImage(static_cast<uchar *>(bits), size.width(), size.height(), bytesPerLine, premultipliedFormat,
                bytes >= size_t(TPictureBuffers::largeBuffer) ? freeBlockOffGuiThread : freeBlock, bits);
}

void TRop::enlargeTwiceOver(QImage &dst, const QImage &src, int top, int bottom)
{
  Q_ASSERT(dst.format() == premultipliedFormat && src.format() == premultipliedFormat);
  const int width = std::min(dst.width(), 2 * src.width());
  bottom = std::min({bottom, dst.height(), 2 * src.height()});
  for (int y = std::max(top, 0); y < bottom; ++y) {
    const auto *from = reinterpret_cast<const uint32_t *>(src.constScanLine(y / 2));
    auto *to = reinterpret_cast<uint32_t *>(dst.scanLine(y));
    int x = 0;
#ifdef __SSE2__
    // Four source pixels at a time, stored twice each when all four are opaque and skipped when all are clear.
    const __m128i alpha = _mm_set1_epi32(int(0xff000000u));
    for (; x + 8 <= width; x += 8) {
      const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + x / 2));
      const __m128i alphas = _mm_and_si128(four, alpha);
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, alpha)) == 0xffff) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + x), _mm_unpacklo_epi32(four, four));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + x + 4), _mm_unpackhi_epi32(four, four));
      } else if (_mm_movemask_epi8(_mm_cmpeq_epi32(four, _mm_setzero_si128())) != 0xffff) {
        for (int i = x; i < x + 8; ++i)
          to[i] = PremultipliedPixel::over(to[i], from[i / 2]);
      }
    }
#endif
    for (; x < width; ++x)
      to[x] = PremultipliedPixel::over(to[x], from[x / 2]);
  }
}

QSize TRop::reducedSize(const QSize &size, int level)
{
  const int step = 1 << level;
  return QSize((size.width() + step - 1) >> level, (size.height() + step - 1) >> level);
}

void TRop::reduce(QImage &reduced, const QImage &src, int level, const QRect &area)
{
  Q_ASSERT(reduced.format() == premultipliedFormat && src.format() == premultipliedFormat);
  Q_ASSERT(level >= 0 && level <= 12 && reduced.size() == reducedSize(src.size(), level));
  const QRect inside = area & src.rect();
  if (inside.isEmpty())
    return;
  const int step = 1 << level;
  const int firstColumn = inside.left() >> level;
  const int lastColumn = inside.right() >> level;
  const int columns = lastColumn - firstColumn + 1;
  // Sums of the four channels of each block of a reduced row; 2^24 pixels of 255 still fit 32 bits.
  std::vector<uint32_t> sums(size_t(columns) * 4);
  for (int row = inside.top() >> level; row <= inside.bottom() >> level; ++row) {
    const int top = row * step;
    const int bottom = std::min(top + step, src.height());
    std::fill(sums.begin(), sums.end(), 0u);
    for (int y = top; y < bottom; ++y) {
      const auto *line = reinterpret_cast<const uint32_t *>(src.constScanLine(y));
      uint32_t *sum = sums.data();
      for (int column = firstColumn; column <= lastColumn; ++column, sum += 4) {
        const int right = std::min((column + 1) * step, src.width());
        uint32_t b = 0, g = 0, r = 0, a = 0;
        for (int x = column * step; x < right; ++x) {
          const uint32_t p = line[x];
          b += p & 0xff;
          g += (p >> 8) & 0xff;
          r += (p >> 16) & 0xff;
          a += p >> 24;
        }
        sum[0] += b;
        sum[1] += g;
        sum[2] += r;
        sum[3] += a;
      }
    }
    auto *out = reinterpret_cast<uint32_t *>(reduced.scanLine(row));
    const uint32_t *sum = sums.data();
    for (int column = firstColumn; column <= lastColumn; ++column, sum += 4) {
      const uint32_t count = uint32_t(bottom - top) * uint32_t(std::min((column + 1) * step, src.width()) - column * step);
      const uint32_t half = count / 2;
      out[column] = ((sum[3] + half) / count) << 24 | ((sum[2] + half) / count) << 16 | ((sum[1] + half) / count) << 8 |
                    ((sum[0] + half) / count);
    }
  }
}
