/*
 * Reads the style sheet anew at each call, trying the relative path before the resource, and
 * decodes it as UTF-8.
 */
#include "programstylesheet.h"

#include <QFile>

QString readProgramStyleSheet()
{
  QFile file(QStringLiteral("sbqss/sbstyle.qss"));
  if (!file.open(QIODevice::ReadOnly)) {
    file.setFileName(QStringLiteral(":/sbqss/sbstyle.qss"));
    if (!file.open(QIODevice::ReadOnly))
      return QString();
  }
  return QString::fromUtf8(file.readAll());
}
