#include "scaleddab.h"

#include "premultipliedpixel.h"

#include <QImage>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace
{

// Qt's smooth sampling steps through the source in 16.16 fixed point.
constexpr int kFixedScale = 1 << 16;
constexpr int kHalfPoint = 1 << 15;
// Spans this long or longer are split by Qt into pieces sampled from their own starts.
constexpr int kLongestSpan = 1024;

using PremultipliedPixel::interpolate256;

inline void blendOver(quint32 &destination, quint32 source)
{
  destination = PremultipliedPixel::over(destination, source);
}

// Rows first, then columns, with 8-bit weights: how Qt samples a picture reduced at most twofold, and the pixels
// it does not reach in groups when reducing more.
inline quint32 sample8(const quint32 *top, const quint32 *bottom, int left, int right, quint32 distX, quint32 distY)
{
  const quint32 l = interpolate256(top[left], 256 - distY, bottom[left], distY);
  const quint32 r = interpolate256(top[right], 256 - distY, bottom[right], distY);
  return interpolate256(l, 256 - distX, r, distX);
}

// The four pixels weighed at once with 4-bit weights rounded from the 8-bit ones: how Qt samples the pixels of a
// picture reduced more than twofold that it takes in groups.
inline quint32 sample4(const quint32 *top, const quint32 *bottom, int left, int right, quint32 distX, quint32 distY)
{
  const quint32 dx = (distX + 8) >> 4, dy = (distY + 8) >> 4;
  const quint32 tl = (16 - dx) * (16 - dy), tr = dx * (16 - dy), bl = (16 - dx) * dy, br = dx * dy;
  const quint32 rb = (((top[left] & 0xff00ff) * tl + (top[right] & 0xff00ff) * tr + (bottom[left] & 0xff00ff) * bl +
                       (bottom[right] & 0xff00ff) * br) >>
                      8) &
                     0xff00ff;
  const quint32 ag = (((top[left] >> 8) & 0xff00ff) * tl + ((top[right] >> 8) & 0xff00ff) * tr +
                      ((bottom[left] >> 8) & 0xff00ff) * bl + ((bottom[right] >> 8) & 0xff00ff) * br) &
                     0xff00ff00;
  return rb | ag;
}

// The build does not vectorise loops by itself, and a dab's solid middle is most of its pixels.
inline void fillPixels(quint32 *from, quint32 *to, quint32 value)
{
#ifdef __SSE2__
  const __m128i four = _mm_set1_epi32(int(value));
  for (; to - from >= 16; from += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(from), four);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(from + 4), four);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(from + 8), four);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(from + 12), four);
  }
  for (; to - from >= 4; from += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i *>(from), four);
#endif
  std::fill(from, to, value);
}

// Columns of a stamp row, or of two neighbouring rows taken together: those that are not transparent in either row,
// and a run that holds the stamp's middle pixel in both.
struct RowRuns
{
  int paintedFirst, paintedLast, solidFirst, solidLast;
};

// The runs of every row of a stamp and of every pair of neighbouring rows, so that the sampling of a dab's row can
// skip what stays transparent and fill what stays solid.
struct StampRows
{
  qint64 key = 0;
  quint32 solid = 0;
  std::vector<RowRuns> single, pair;

  void analyse(const QImage &stamp)
  {
    key = stamp.cacheKey();
    const int w = stamp.width(), h = stamp.height();
    solid = reinterpret_cast<const quint32 *>(stamp.constScanLine(h / 2))[w / 2];
    single.assign(h, RowRuns{w, -1, 0, -1});
    for (int y = 0; y < h; ++y) {
      const quint32 *row = reinterpret_cast<const quint32 *>(stamp.constScanLine(y));
      RowRuns &runs = single[y];
      int runStart = 0;
      for (int x = 0; x < w; ++x) {
        if (row[x]) {
          runs.paintedFirst = std::min(runs.paintedFirst, x);
          runs.paintedLast = x;
        }
        if (row[x] != solid) {
          runStart = x + 1;
        } else if (x - runStart > runs.solidLast - runs.solidFirst) {
          runs.solidFirst = runStart;
          runs.solidLast = x;
        }
      }
    }
    pair.resize(std::max(h - 1, 0));
    for (int y = 0; y + 1 < h; ++y) {
      const RowRuns &top = single[y], &bottom = single[y + 1];
      pair[y] = RowRuns{std::min(top.paintedFirst, bottom.paintedFirst), std::max(top.paintedLast, bottom.paintedLast),
                        std::max(top.solidFirst, bottom.solidFirst), std::min(top.solidLast, bottom.solidLast)};
    }
  }
};

const StampRows &rowsOf(const QImage &stamp)
{
  thread_local StampRows rows;
  if (rows.key != stamp.cacheKey() || int(rows.single.size()) != stamp.height())
    rows.analyse(stamp);
  return rows;
}

// Without rotation every row of a dab steps through the same columns: for each pixel of a row its left column and
// fraction, and for each column c of the stamp the first pixel whose left column is c or beyond.
struct DabColumns
{
  std::vector<int> column, firstAt;
  std::vector<quint32> fraction;
#ifdef __SSE2__
  // The weights of a pixel's left and right columns, four 16-bit lanes each: 8-bit ones, and the 4-bit ones of
  // the pixels Qt takes in groups.
  struct Lanes
  {
    __m128i lanes;
  };
  std::vector<Lanes> weights8, weights4;
#endif
  // Pixels in [insideStart, insideEnd) sample two neighbouring columns; the others, left of column 0 or right of
  // the last column, sample that edge column twice.
  int insideStart = 0, insideEnd = 0;
  // Reducing more than twofold, Qt weighs with 4 bits the pixels it takes eight at a time: from the first pixel
  // whose columns need no clamping, in whole groups up to the last that stays left of the last column.
  int groupStart = 0, groupEnd = 0;

  void set(int fx, int fdx, int count, int width)
  {
    column.resize(count);
    fraction.resize(count);
    firstAt.resize(width);
    for (int i = 0, c = 0; i <= count; ++i) {
      const int at = i < count ? int(fx + qint64(i) * fdx) : 0;
      const int left = i < count ? at >> 16 : width;
      if (i < count) {
        column[i] = left;
        fraction[i] = (at & 0xffff) >> 8;
      }
      for (; c < width && c <= left; ++c)
        firstAt[c] = i;
    }
    insideStart = firstAt[0];
    insideEnd = std::max(firstAt[width - 1], insideStart);
    groupStart = groupEnd = count;
    if (fdx > 2 * kFixedScale && insideStart < insideEnd) {
      groupStart = insideStart;
      const qint64 fxAtStart = fx + qint64(groupStart) * fdx;
      const int bounded =
          int(std::min<qint64>(count, groupStart + (qint64(width - 1) * kFixedScale - fxAtStart) / fdx));
      groupEnd = groupStart + (bounded - groupStart) / 8 * 8;
    }
#ifdef __SSE2__
    weights8.resize(count);
    weights4.resize(count);
    for (int i = 0; i < count; ++i) {
      const int dx8 = int(fraction[i]), dx4 = (dx8 + 8) >> 4;
      weights8[i].lanes = _mm_unpacklo_epi64(_mm_set1_epi16(short(256 - dx8)), _mm_set1_epi16(short(dx8)));
      weights4[i].lanes = _mm_unpacklo_epi64(_mm_set1_epi16(short(16 - dx4)), _mm_set1_epi16(short(dx4)));
    }
#endif
  }
};

#ifdef __SSE2__
// What the lanes of a row share: the weights of its two stamp rows (8-bit, and 4-bit for Qt's groups) and the
// constants of the blend.
struct RowLanes
{
  __m128i zero, round, full, upWeight, downWeight, upWeight4, downWeight4;

  explicit RowLanes(quint32 distY)
      : zero(_mm_setzero_si128()), round(_mm_set1_epi16(0x80)), full(_mm_set1_epi16(255)),
        upWeight(_mm_set1_epi16(short(256 - distY))), downWeight(_mm_set1_epi16(short(distY))),
        upWeight4(_mm_set1_epi16(short(16 - ((distY + 8) >> 4)))), downWeight4(_mm_set1_epi16(short((distY + 8) >> 4)))
  {
  }
};
#endif

// One row of a dab: the two stamp rows it samples, with the weight of the lower one, and the target pixels from the
// dab's left edge.
struct DabRow
{
  quint32 *line;
  const quint32 *top, *bottom;
  quint32 distY;
#ifdef __SSE2__
  RowLanes lanes;
#endif
};

#ifdef __SSE2__
// A pixel's left and right columns in both rows, weighed and summed, in the low four lanes.
template <bool FourBits>
Q_ALWAYS_INLINE __m128i samplePixel(const DabRow &row, const RowLanes &lanes, const int *column,
                                    const DabColumns::Lanes *weights, int at)
{
  const int left = column[at];
  const __m128i up = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(row.top + left)), lanes.zero);
  const __m128i down =
      _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(row.bottom + left)), lanes.zero);
  __m128i sum;
  if (FourBits) {
    sum = _mm_add_epi16(_mm_mullo_epi16(up, _mm_mullo_epi16(weights[at].lanes, lanes.upWeight4)),
                        _mm_mullo_epi16(down, _mm_mullo_epi16(weights[at].lanes, lanes.downWeight4)));
  } else {
    const __m128i vertical =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(up, lanes.upWeight), _mm_mullo_epi16(down, lanes.downWeight)), 8);
    sum = _mm_mullo_epi16(vertical, weights[at].lanes);
  }
  return _mm_srli_epi16(_mm_add_epi16(sum, _mm_srli_si128(sum, 8)), 8);
}

// Source over, channel by channel, of up to two sampled pixels on the destination's.
Q_ALWAYS_INLINE __m128i blendLanes(const RowLanes &lanes, __m128i source, __m128i destination)
{
  destination = _mm_unpacklo_epi8(destination, lanes.zero);
  const __m128i keep = _mm_sub_epi16(
      lanes.full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(source, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3)));
  const __m128i kept = _mm_mullo_epi16(destination, keep);
  const __m128i scaled = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(kept, _mm_srli_epi16(kept, 8)), lanes.round), 8);
  const __m128i result = _mm_add_epi16(source, scaled);
  return _mm_packus_epi16(result, result);
}
#endif

// The pixels from to to of a row whose two columns lie inside the stamp, sampled as sample8 (or sample4) does and
// blended over the row.
template <bool FourBits>
Q_ALWAYS_INLINE void sampleInside(const DabRow &row, const DabColumns &columns, int from, int to)
{
  int i = from;
#ifdef __SSE2__
  // Two pixels at a time, each channel in a 16-bit lane: every product and sum of the scalar arithmetic fits in
  // 16 bits, so the lanes give the scalar results exactly.
  if (i < to) {
    const RowLanes &lanes = row.lanes;
    const int *column = columns.column.data();
    const DabColumns::Lanes *weights = FourBits ? columns.weights4.data() : columns.weights8.data();
    for (; to - i >= 2; i += 2) {
      const __m128i source = _mm_unpacklo_epi64(samplePixel<FourBits>(row, lanes, column, weights, i),
                                                samplePixel<FourBits>(row, lanes, column, weights, i + 1));
      const __m128i destination = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row.line + i));
      _mm_storel_epi64(reinterpret_cast<__m128i *>(row.line + i), blendLanes(lanes, source, destination));
    }
    if (i < to) {
      const __m128i destination = _mm_cvtsi32_si128(int(row.line[i]));
      row.line[i] = quint32(
          _mm_cvtsi128_si32(blendLanes(lanes, samplePixel<FourBits>(row, lanes, column, weights, i), destination)));
      ++i;
    }
  }
#endif
  for (; i < to; ++i) {
    const int left = columns.column[i];
    blendOver(row.line[i], FourBits ? sample4(row.top, row.bottom, left, left + 1, columns.fraction[i], row.distY)
                                    : sample8(row.top, row.bottom, left, left + 1, columns.fraction[i], row.distY));
  }
}

// The pixels from to to of a row, whichever columns they sample.
void sampleRange(const DabRow &row, const DabColumns &columns, int width, int from, int to)
{
  if (from >= to)
    return;
  const int insideFrom = std::clamp(columns.insideStart, from, to);
  const int insideTo = std::clamp(columns.insideEnd, insideFrom, to);
  const auto atEdge = [&](int first, int last) {
    for (int i = first; i < last; ++i) {
      const int column = std::clamp(columns.column[i], 0, width - 1);
      blendOver(row.line[i], sample8(row.top, row.bottom, column, column, columns.fraction[i], row.distY));
    }
  };
  atEdge(from, insideFrom);
  const int groupFrom = std::clamp(columns.groupStart, insideFrom, insideTo);
  const int groupTo = std::clamp(columns.groupEnd, groupFrom, insideTo);
  if (insideFrom < groupFrom)
    sampleInside<false>(row, columns, insideFrom, groupFrom);
  if (groupFrom < groupTo)
    sampleInside<true>(row, columns, groupFrom, groupTo);
  if (groupTo < insideTo)
    sampleInside<false>(row, columns, groupTo, insideTo);
  atEdge(insideTo, to);
}

// Qt's rounding of an edge of the covered area to a pixel boundary.
int pixelEdge(double coordinate)
{
  return int(std::floor(coordinate + 0.5));
}

} // namespace

bool blendScaledDab(QImage &target, const QImage &stamp, const QTransform &matrix)
{
  if (target.format() != QImage::Format_ARGB32_Premultiplied || stamp.format() != QImage::Format_ARGB32_Premultiplied ||
      target.devicePixelRatio() != 1.0 || stamp.devicePixelRatio() != 1.0 || stamp.isNull() ||
      matrix.type() != QTransform::TxScale || matrix.m11() != matrix.m22() ||
      !(matrix.m11() > 0.0 && matrix.m11() < 1.0))
    return false;
  const int w = stamp.width(), h = stamp.height();

  // The inverse matrix as Qt sets it up, nudged by 1/65536 so that its rounding comes out right, and the limits
  // inside which Qt samples in fixed point.
  QTransform nudge;
  nudge.translate(1.0 / 65536, 1.0 / 65536);
  const QTransform inverse = (nudge * matrix).inverted();
  const double f1 = inverse.m11() * inverse.m11() + inverse.m21() * inverse.m21();
  const double f2 = inverse.m12() * inverse.m12() + inverse.m22() * inverse.m22();
  if (!(f1 < 1e4 && f2 < 1e4 && f1 > 1.0 / 65536 && f2 > 1.0 / 65536 && std::abs(inverse.dx()) < 1e4 &&
        std::abs(inverse.dy()) < 1e4))
    return false;

  const QRectF covered = matrix.mapRect(QRectF(0, 0, w, h));
  const int x0 = std::max(pixelEdge(covered.left()), 0);
  const int x1 = std::min(pixelEdge(covered.right()), target.width());
  const int y0 = std::max(pixelEdge(covered.top()), 0);
  const int y1 = std::min(pixelEdge(covered.bottom()), target.height());
  const int count = x1 - x0;
  if (count <= 0 || y1 <= y0)
    return true;
  if (count >= kLongestSpan)
    return false;

  const int fdx = int(inverse.m11() * kFixedScale);
  const double cx = x0 + 0.5;
  const auto fixedX = [&](double cy) { return (inverse.m21() * cy + inverse.m11() * cx + inverse.dx()) * kFixedScale; };
  const auto fixedY = [&](double cy) { return (inverse.m22() * cy + inverse.m12() * cx + inverse.dy()) * kFixedScale; };
  // Qt samples a span in fixed point only when every step of it stays inside the int range.
  for (const double cy : {y0 + 0.5, y1 - 0.5}) {
    const double startX = fixedX(cy), startY = fixedY(cy);
    const double endX = startX + std::trunc(inverse.m11() * kFixedScale) * count;
    const double endY = startY + std::trunc(inverse.m12() * kFixedScale) * count;
    const double low = std::min({startX, startY, endX, endY}), high = std::max({startX, startY, endX, endY});
    if (low < std::numeric_limits<int>::min() || high > std::numeric_limits<int>::max())
      return false;
  }

  const StampRows &rows = rowsOf(stamp);
  const quint32 solid = rows.solid;
  thread_local DabColumns columns;
  columns.set(int(fixedX(y0 + 0.5)) - kHalfPoint, fdx, count, w);
  const int *firstAt = columns.firstAt.data();

  const uchar *stampBits = stamp.constBits();
  const qsizetype stampStride = stamp.bytesPerLine();
  uchar *targetBits = target.bits();
  const qsizetype targetStride = target.bytesPerLine();
  for (int y = y0; y < y1; ++y) {
    const int fy = int(fixedY(y + 0.5)) - kHalfPoint;
    int top = fy >> 16, bottom;
    const RowRuns *runs;
    if (top < 0) {
      top = bottom = 0;
      runs = &rows.single[0];
    } else if (top >= h - 1) {
      top = bottom = h - 1;
      runs = &rows.single[h - 1];
    } else {
      bottom = top + 1;
      runs = &rows.pair[top];
    }
    const int paintedFirst = runs->paintedFirst, paintedLast = runs->paintedLast;
    if (paintedFirst > paintedLast)
      continue;
    const quint32 distY = quint32(fy & 0xffff) >> 8;
    const DabRow row{reinterpret_cast<quint32 *>(targetBits + y * targetStride) + x0,
                     reinterpret_cast<const quint32 *>(stampBits + top * stampStride),
                     reinterpret_cast<const quint32 *>(stampBits + bottom * stampStride), distY
#ifdef __SSE2__
                     ,
                     RowLanes(distY)
#endif
    };

    // Pixels before start and from end on only sample transparent columns.
    const int start = paintedFirst >= 1 ? firstAt[paintedFirst - 1] : 0;
    const int end = paintedLast < w - 1 ? firstAt[paintedLast + 1] : count;
    // Pixels in [solidStart, solidEnd) sample two columns inside the solid run of both rows.
    const int solidFirst = runs->solidFirst, solidLast = runs->solidLast;
    int solidStart = end, solidEnd = end;
    if (solidLast - solidFirst >= 1) {
      solidStart = std::clamp(firstAt[solidFirst], start, end);
      solidEnd = std::clamp(firstAt[solidLast], solidStart, end);
    }

    // Most rows sample inside the stamp on both sides, away from Qt's groups.
    const bool inside = start >= columns.insideStart && end <= columns.insideEnd &&
                        (end <= columns.groupStart || start >= columns.groupEnd);
    if (inside)
      sampleInside<false>(row, columns, start, solidStart);
    else
      sampleRange(row, columns, w, start, solidStart);
    if (solid >= 0xff000000) {
      fillPixels(row.line + solidStart, row.line + solidEnd, solid);
    } else if (solid) {
      for (int i = solidStart; i < solidEnd; ++i)
        blendOver(row.line[i], solid);
    }
    if (inside)
      sampleInside<false>(row, columns, solidEnd, end);
    else
      sampleRange(row, columns, w, solidEnd, end);
  }
  return true;
}
