#include "easeinout.h"

#include <algorithm>
#include <cmath>

double easeInOut(double t, double t0, double t1, double t2, double t3)
{
  if (std::isnan(t) || std::isnan(t0) || std::isnan(t3))
    return 0.0;
  if (t3 <= t0)
    return t >= t3 ? 1.0 : 0.0;
  if (t <= t0)
    return 0.0;
  if (t >= t3)
    return 1.0;
  t1 = std::isnan(t1) ? t0 : std::clamp(t1, t0, t3);
  t2 = std::isnan(t2) ? t3 : std::clamp(t2, t1, t3);

  // The speed v of the middle part makes the three parts cover exactly 1: the ramps cover half of what the
  // same time at speed v would.
  const double accelTime = t1 - t0;
  const double cruiseTime = t2 - t1;
  const double decelTime = t3 - t2;
  const double v = 1.0 / (0.5 * accelTime + cruiseTime + 0.5 * decelTime);

  double s;
  if (t < t1) {
    const double dt = t - t0;
    s = 0.5 * v * dt * dt / accelTime;
  } else if (t <= t2) {
    s = v * (0.5 * accelTime + (t - t1));
  } else {
    const double remaining = t3 - t;
    s = 1.0 - 0.5 * v * remaining * remaining / decelTime;
  }
  return std::clamp(s, 0.0, 1.0);
}
