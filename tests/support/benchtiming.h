#pragma once

#include <QFile>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

// Timing and memory helpers shared by the benchmarks.
namespace BenchTiming
{
// The process's peak resident memory so far, in megabytes; -1 where the system does not tell.
inline double peakMemoryMb()
{
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
    return -1;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  return -1;
}

// The middle one of a set of timings (the upper middle for an even count).
inline double median(std::vector<double> times)
{
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  return times[times.size() / 2];
}

// Runs the work once to warm caches, then `runs` times; the median wall time in milliseconds.
inline double medianMs(const std::function<void()> &work, int runs)
{
  work();
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return median(std::move(times));
}
} // namespace BenchTiming
