/*
 * Adds up the milliseconds between start() and stop(), read from a given clock or else from a
 * timer started at construction.
 */
#include "tstopwatch.h"

TStopWatch::TStopWatch(const std::string &name, Clock clock) : m_name(name), m_clock(std::move(clock))
{
  if (!m_clock)
    m_timer.start();
}

qint64 TStopWatch::now() const
{
  return m_clock ? m_clock() : m_timer.elapsed();
}

void TStopWatch::start(bool reset)
{
  if (reset)
    this->reset();
  if (m_running)
    return;
  m_startTime = now();
  m_running = true;
}

void TStopWatch::stop()
{
  if (!m_running)
    return;
  m_total += now() - m_startTime;
  m_running = false;
}

void TStopWatch::reset()
{
  m_total = 0;
  m_running = false;
}

unsigned int TStopWatch::getTotalTime() const
{
  // A span from 100 to 250 and one running since 400, read at 430, give 150 + 30 = 180.
  const qint64 total = m_running ? m_total + now() - m_startTime : m_total;
  return total > 0 ? static_cast<unsigned int>(total) : 0u;
}
