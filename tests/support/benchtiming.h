#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QString>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <vector>

// Timing and memory helpers shared by the benchmarks.
namespace BenchTiming
{
// A memory figure of the process's status ("VmHWM:", "VmRSS:"), in megabytes; -1 where the system does not tell.
inline double statusMemoryMb(const QByteArray &key)
{
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
    return -1;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith(key))
      return line.mid(key.size()).trimmed().split(' ').first().toDouble() / 1024.0;
  return -1;
}

// The process's peak resident memory so far, in megabytes; -1 where the system does not tell.
inline double peakMemoryMb()
{
  return statusMemoryMb("VmHWM:");
}

// The calling thread's own processor time so far, in milliseconds.
inline double threadCpuMs()
{
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The process's resident memory now, in megabytes.
inline double residentMemoryMb()
{
  return statusMemoryMb("VmRSS:");
}

// Starts the peak memory anew from what the process holds now, where the system allows it.
inline void resetPeakMemory()
{
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly))
    clear.write("5");
}

// The system's load average over 1, 5 and 15 minutes, as /proc/loadavg says it; empty where it does not.
inline QString loadAverage()
{
  QFile load(QStringLiteral("/proc/loadavg"));
  return load.open(QIODevice::ReadOnly) ? QString::fromLatin1(load.readAll()).section(QLatin1Char(' '), 0, 2)
                                        : QString();
}

// Runs this program again with the arguments and gives the numbers of the last line it printed, for figures a
// fresh process must measure (its peak memory).
inline QList<double> childFigures(const QStringList &arguments)
{
  QProcess child;
  child.start(QCoreApplication::applicationFilePath(), arguments);
  child.waitForFinished(-1);
  QList<double> figures;
  for (const QByteArray &field : child.readAllStandardOutput().trimmed().split('\n').last().split(' '))
    figures << field.toDouble();
  return figures;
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
