#include "tpdffile.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>

QString TPdfFile::whyNotWritable(const QString &path)
{
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
    return file.errorString();
  return QString();
}

QString TPdfFile::whyIncomplete(const QString &path)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return file.errorString();
  const qint64 size = file.size();
  file.seek(std::max<qint64>(0, size - 64));
  if (size == 0 || !file.read(64).contains("%%EOF"))
    return QCoreApplication::translate("TPdfFile", "the file was not written to its end");
  return QString();
}
