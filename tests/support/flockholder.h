#pragma once

// Another program's hold of a lock file, as a process of its own: flock(1) holds the lock until this goes. The
// lock counts as held only once flock says so on its output, never from a probe that locks the file itself (a
// probe's own lock would remove the file it made, and flock would then hold a file that has no name).

#include "timedwait.h"

#include <QProcess>
#include <QString>

class FlockHolder
{
public:
  explicit FlockHolder(const QString &lockPath)
  {
    m_process.start(QStringLiteral("flock"), {lockPath, QStringLiteral("sh"), QStringLiteral("-c"),
                                              QStringLiteral("echo held; exec cat")});
    if (!m_process.waitForStarted(60000)) {
      TimedWait::gaveUp(QStringLiteral("flock did not start"));
      return;
    }
    while (!m_process.canReadLine()) {
      if (!m_process.waitForReadyRead(60000)) {
        TimedWait::gaveUp(QStringLiteral("flock did not say within a minute that it holds %1").arg(lockPath));
        return;
      }
    }
    m_held = m_process.readLine() == "held\n";
    if (!m_held)
      TimedWait::gaveUp(QStringLiteral("flock did not take %1").arg(lockPath));
  }
  // Lets go of the lock as a program ends by itself.
  ~FlockHolder()
  {
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(60000))
      m_process.kill();
    m_process.waitForFinished(10000);
  }
  FlockHolder(const FlockHolder &) = delete;
  FlockHolder &operator=(const FlockHolder &) = delete;

  bool isHolding() const { return m_held; }

  // Whether another program could take the lock at lockPath now: flock tries it once without waiting, in a process
  // of its own, and lets go at once (where no file was, it leaves an empty one, a lock that nobody holds).
  static bool canTake(const QString &lockPath)
  {
    QProcess probe;
    probe.start(QStringLiteral("flock"), {QStringLiteral("--nonblock"), QStringLiteral("--conflict-exit-code"),
                                          QStringLiteral("3"), lockPath, QStringLiteral("true")});
    if (!probe.waitForStarted(60000)) {
      TimedWait::gaveUp(QStringLiteral("flock did not start"));
      return false;
    }
    if (!TimedWait::finished(probe, 60000))
      return false;
    if (probe.exitStatus() != QProcess::NormalExit || (probe.exitCode() != 0 && probe.exitCode() != 3))
      TimedWait::gaveUp(QStringLiteral("flock could not try %1: %2").arg(lockPath, probe.readAllStandardError()));
    return probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
  }

private:
  QProcess m_process;
  bool m_held = false;
};
