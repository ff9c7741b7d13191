#pragma once

// What libxml2's xmllint says of an XML file: whether it is well formed, and the values of XPath expressions.
// Tests that need it skip when it is missing (./test.sh installs it).

#include "timedwait.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace XmlLint
{
inline bool haveTool()
{
  return !QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty();
}

// Whether xmllint accepts the file; its complaints go to errors.
inline bool wellFormed(const QString &path, QString *errors = nullptr)
{
  QProcess process;
  process.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
  const bool finished = TimedWait::finished(process, 60000);
  if (errors)
    *errors = QString::fromLocal8Bit(process.readAllStandardError());
  return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The value of an XPath expression over the file as xmllint prints it (use string() or count() for a plain
// value); empty when the expression selects nothing or xmllint fails.
inline QString xpath(const QString &path, const QString &expression)
{
  QProcess process;
  process.start(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), expression, path});
  if (!TimedWait::finished(process, 60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return QString();
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}
} // namespace XmlLint
