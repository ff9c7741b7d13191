#pragma once

// Test helpers that wait, and give up after a time, say so: the running test fails with the reason where the
// helper gave up, rather than reading what it hands back then (a null picture, no output, false) as an answer.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTest>
#include <QtGlobal>

namespace TimedWait
{
// Fails the running test with the reason, at the place the helper gave up; outside a test (a benchmark) the reason
// goes to the standard error.
inline void gaveUp(const QString &reason, const char *file = __builtin_FILE(), int line = __builtin_LINE())
{
  const QByteArray text = reason.toLocal8Bit();
  if (QTest::runningTest())
    QTest::qFail(text.constData(), file, line);
  else
    qWarning("%s (%s:%d)", text.constData(), file, line);
}

// Waits timeoutMs at most for process to end. A program still running then is killed, and the running test fails
// saying so; false then, and for a program that did not start.
inline bool finished(QProcess &process, int timeoutMs, const char *file = __builtin_FILE(), int line = __builtin_LINE())
{
  if (process.waitForFinished(timeoutMs))
    return true;
  if (process.state() == QProcess::NotRunning)
    return false;
  gaveUp(QStringLiteral("%1 did not end within %2 s").arg(process.program()).arg(timeoutMs / 1000.0), file, line);
  process.kill();
  process.waitForFinished(10000);
  return false;
}
} // namespace TimedWait
