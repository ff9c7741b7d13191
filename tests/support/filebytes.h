#pragma once

// A file's bytes read or written whole, for tests that check what a writer left at a path.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace FileBytes
{
// Empty when the file cannot be read.
inline QByteArray read(const QString &path)
{
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool write(const QString &path, const QByteArray &bytes)
{
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}
} // namespace FileBytes
