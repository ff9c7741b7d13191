#pragma once

#include "sanitizedbuild.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// Runs this test program again with the given variable set in its environment, for a test whose program plays a
// whole program's ending instead of running the tests: its exit status, or -1 when it crashed or did not end
// within a minute.
inline int endingProgramStatus(const char *variable, const QString &testName)
{
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(variable), QStringLiteral("1"));
#if defined(THREAD_SANITIZED_BUILD)
  // ThreadSanitizer ends a program it reported on with a status of its own, in place of the one the ending gave;
  // its reports still come out with the program's error output. It reports the hand-off of a task to a pool's
  // thread, which Qt makes with locks inside its own library, out of the sanitizer's sight.
  const QString options = environment.value(QStringLiteral("TSAN_OPTIONS"));
  environment.insert(QStringLiteral("TSAN_OPTIONS"),
                     options + (options.isEmpty() ? QString() : QStringLiteral(":")) + QStringLiteral("exitcode=0"));
#endif
  program.setProcessEnvironment(environment);
  program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  program.start(QCoreApplication::applicationFilePath(), {testName});
  if (!program.waitForFinished(60000) || program.exitStatus() != QProcess::NormalExit)
    return -1;
  return program.exitCode();
}
