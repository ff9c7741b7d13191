#pragma once

#include <QString>

// How a long storyboard load or save reports its progress: begin() once the number of steps is known, setValue()
// after each step, end() when the work is over, failed or not. The window that asked for the work shows it; the
// file code runs without one in tests and tools. While the work waits for a thread of its own, with the model as it
// stands, waiting() is called every few milliseconds, so that the window goes on answering meanwhile.
class FileProgress
{
public:
  virtual ~FileProgress() = default;

  virtual void begin(const QString &label, int maximum) = 0;
  virtual void setValue(int value) = 0;
  virtual void end() = 0;
  virtual void waiting() {}
};
