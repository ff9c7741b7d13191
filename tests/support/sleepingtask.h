#pragma once

// What the system tells of a thread of this process: whether it sleeps in a call to the system, which call, and with
// what arguments. A test sees through it, as a state, that code waits (its thread asleep in a wait) or blocks (asleep
// in the open of a pipe), rather than judging by how long something took.
//   SleepingTask::waits(task)  // task sleeps in a wait for a lock or a condition, with no time limit

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace SleepingTask
{
// The calling thread's task number, as /proc/self/task names it.
inline long current()
{
  return long(::syscall(SYS_gettid));
}

// Every thread of this process.
inline QList<long> all()
{
  QList<long> tasks;
  for (const QString &name : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    tasks << name.toLong();
  return tasks;
}

// The first thread of this process that bears name (the system keeps the first 15 bytes of a thread's name); 0 for
// none.
inline long named(const QByteArray &name)
{
  for (const long task : all()) {
    QFile file(QStringLiteral("/proc/self/task/%1/comm").arg(task));
    if (file.open(QIODevice::ReadOnly) && file.readAll().trimmed() == name.left(15))
      return task;
  }
  return 0;
}

struct Call
{
  // The call's number (SYS_futex, SYS_openat, ...); -1 while the task runs, is in no call, has ended or cannot be
  // read.
  long number = -1;
  std::array<unsigned long long, 6> arguments{};
};

// The call in which task sleeps. The system names it only while the task sleeps: a task woken is "running" at once.
inline Call in(long task)
{
  Call call;
  QFile file(QStringLiteral("/proc/self/task/%1/syscall").arg(task));
  if (!file.open(QIODevice::ReadOnly))
    return call;
  const QList<QByteArray> fields = file.readLine().trimmed().split(' ');
  bool ok = false;
  const long number = fields.value(0).toLong(&ok);
  if (!ok || number < 0 || fields.size() < 7)
    return call;
  for (int i = 0; i < 6; ++i) {
    call.arguments[size_t(i)] = fields.at(i + 1).toULongLong(&ok, 0);
    if (!ok)
      return call;
  }
  call.number = number;
  return call;
}

// Whether task sleeps in a wait for a lock or a condition (a mutex, a condition variable, a thread's end) that has no
// time limit: one that gives up after a while is no wait for what it waits for.
inline bool waits(long task)
{
  const Call call = in(task);
  return call.number == SYS_futex && call.arguments[3] == 0;
}

// Waits, without handling events, until task sleeps in a wait or done() holds, looking every millisecond; false
// when neither came within limitMs.
inline bool untilWaitingOr(long task, const std::function<bool()> &done, int limitMs = 30000)
{
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done() && !waits(task)) {
    if (std::chrono::steady_clock::now() > limit)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Waits, without handling events, until task sleeps in one of the calls, looking every millisecond; false when it
// was not seen so within limitMs.
inline bool untilSleepingIn(long task, const QList<long> &calls, int limitMs = 30000)
{
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!calls.contains(in(task).number)) {
    if (std::chrono::steady_clock::now() > limit)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Runs call on this thread while another lets a held worker go (release) once this thread sleeps in a wait: whether
// call was still under way then, that is whether it waited for the worker. A call that does not wait for the worker
// returns with it still held; the worker is let go then. A thread not seen waiting within limitMs is let go all the
// same, so that a call that waits in some other way ends; false then, with reason telling so.
inline bool waitsForRelease(const std::function<void()> &call, const std::function<void()> &release,
                            QString *reason = nullptr, int limitMs = 30000)
{
  const long caller = current();
  std::atomic<bool> returned{false};
  std::atomic<bool> released{false};
  std::atomic<bool> seen{false};
  std::thread releaser([&] {
    seen = untilWaitingOr(caller, [&] { return returned.load(); }, limitMs);
    if (!returned) {
      released = true;
      release();
    }
  });
  call();
  // Read before the releaser may go on: a call that returned first is told apart from one the release ended.
  const bool waited = released.load();
  returned = true;
  releaser.join();
  if (!released)
    release();
  if (reason)
    *reason = !seen ? QStringLiteral("the call was not seen waiting within %1 s").arg(limitMs / 1000.0)
              : waited ? QString()
                       : QStringLiteral("the call returned with the worker still held");
  return waited && seen;
}
} // namespace SleepingTask
