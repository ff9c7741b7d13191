#pragma once

// What the poppler tools read from a PDF: its information, its page count and the text of a page. Header-only.

#include "timedwait.h"

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace PopplerText
{
// The output of a poppler tool, or an empty text when it fails; one that runs past a minute also fails the
// running test.
inline QString run(const QString &program, const QStringList &arguments)
{
  QProcess process;
  process.start(program, arguments);
  if (!TimedWait::finished(process, 60000) || process.exitCode() != 0)
    return QString();
  return QString::fromUtf8(process.readAllStandardOutput());
}

inline QString info(const QString &pdf)
{
  return run(QStringLiteral("pdfinfo"), {pdf});
}

inline QString pageText(const QString &pdf, int page)
{
  return run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                           QString::number(page), QStringLiteral("-layout"), pdf,
                                           QStringLiteral("-")});
}

// -1 when pdfinfo cannot read the file.
inline int pageCount(const QString &pdf)
{
  const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info(pdf));
  return match.hasMatch() ? match.captured(1).toInt() : -1;
}
} // namespace PopplerText
