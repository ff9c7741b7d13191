#pragma once

// The blend weight at frame t of a motion that starts at frame t0, accelerates evenly until t1, moves at a
// constant speed until t2, slows down evenly and stops at t3. The result rises from 0 at t0 to 1 at t3;
// it is 0 before t0 and 1 from t3 on (when t3 <= t0 it jumps from 0 to 1 at t3). t1 and t2 outside
// [t0, t3] or out of order are clamped, so that an ease-in frame before the start or an ease-out frame after
// the end means no easing on that side.
double easeInOut(double t, double t0, double t1, double t2, double t3);
