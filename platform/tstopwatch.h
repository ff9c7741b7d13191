#pragma once

#include <QElapsedTimer>

#include <functional>
#include <string>

// Measures elapsed time over one or more start/stop spans, in milliseconds.
class TStopWatch
{
public:
  // A clock returns monotonic milliseconds; tests hand in their own, the default is QElapsedTimer's.
  using Clock = std::function<qint64()>;

  explicit TStopWatch(const std::string &name = std::string(), Clock clock = Clock());

  // Starts measuring; with reset the total first goes back to zero. Starting a running watch with reset
  // restarts it from zero, without reset it does nothing.
  void start(bool reset = false);
  // Adds the running span to the total and stops.
  void stop();
  void reset();

  bool isRunning() const { return m_running; }
  // The total of the finished spans plus the running one.
  unsigned int getTotalTime() const;
  const std::string &getName() const { return m_name; }

private:
  qint64 now() const;

  std::string m_name;
  Clock m_clock;
  QElapsedTimer m_timer;
  qint64 m_total = 0;
  qint64 m_startTime = 0;
  bool m_running = false;
};
