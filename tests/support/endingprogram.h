#pragma once

#include "timedwait.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// Runs this test program again with the given variable set in its environment, for a test whose program plays a
// whole program's ending instead of running the tests: its exit status, or -1 when it crashed or did not end
// within a minute (which fails the running test too).
inline int endingProgramStatus(const char *variable, const QString &testName)
{
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(variable), QStringLiteral("1"));
  program.setProcessEnvironment(environment);
  program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  program.start(QCoreApplication::applicationFilePath(), {testName});
  if (!TimedWait::finished(program, 60000) || program.exitStatus() != QProcess::NormalExit)
    return -1;
  return program.exitCode();
}
