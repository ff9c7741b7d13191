#pragma once

// A file's bytes read or written whole, for tests that check what a writer left at a path.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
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

// Every entry below a folder, links not followed: a file with its bytes, a folder, a link with its target; for
// tests that check that nothing there changed.
inline QMap<QString, QByteArray> below(const QString &folder)
{
  QMap<QString, QByteArray> entries;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo entry(it.next());
    if (entry.isSymLink())
      entries[entry.filePath()] = "link to " + entry.symLinkTarget().toUtf8();
    else
      entries[entry.filePath()] = entry.isDir() ? QByteArray("folder") : read(entry.filePath());
  }
  return entries;
}
} // namespace FileBytes
