/*
 * Treats a position and its thickness as one three-component vector, so sums, differences and
 * scaling carry thickness along with x and y.
 */
#pragma once

// A stroke sample: a position and a thickness that carries the pen pressure (0..255).
struct TThickPoint
{
  double x = 0.0;
  double y = 0.0;
  double thick = 0.0;

  TThickPoint() = default;
  TThickPoint(double x_, double y_, double thick_ = 0.0) : x(x_), y(y_), thick(thick_) {}

  // Thickness is not clamped: 200 + 100 gives 300, past the pressure range.
  TThickPoint operator+(const TThickPoint &o) const { return TThickPoint(x + o.x, y + o.y, thick + o.thick); }
  TThickPoint operator-(const TThickPoint &o) const { return TThickPoint(x - o.x, y - o.y, thick - o.thick); }
  TThickPoint operator*(double k) const { return TThickPoint(x * k, y * k, thick * k); }
  // Exact, with no tolerance: a coordinate computed as 0.1 + 0.2 differs from 0.3.
  bool operator==(const TThickPoint &o) const { return x == o.x && y == o.y && thick == o.thick; }
  bool operator!=(const TThickPoint &o) const { return !(*this == o); }
};

inline TThickPoint operator*(double k, const TThickPoint &p)
{
  return p * k;
}
