/*
 * Turns bytes, a device or a file into hexadecimal checksum text; a file is read through the
 * device path, so both share one block loop and one test for failure.
 */
#include "filechecksum.h"

#include "tsystem.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#ifndef Q_OS_WIN
#include <fcntl.h>
#endif

QByteArray FileChecksum::of(const QByteArray &bytes, QCryptographicHash::Algorithm algorithm)
{
  return QCryptographicHash::hash(bytes, algorithm).toHex();
}

QByteArray FileChecksum::ofDevice(QIODevice *device, QCryptographicHash::Algorithm algorithm)
{
  if (!device || !device->isReadable())
    return QByteArray();
  // Streamed in blocks: a file of any size costs one block of memory.
  QCryptographicHash hash(algorithm);
  QByteArray block(256 * 1024, Qt::Uninitialized);
  qint64 read = 0;
  while ((read = device->read(block.data(), block.size())) > 0)
    hash.addData(QByteArrayView(block.constData(), read));
  auto *file = qobject_cast<QFileDevice *>(device);
  // A read that stopped early must give nothing, since the checksum of a part looks as valid as
  // that of the whole. An empty file passes and gets the checksum of zero bytes.
  if (read < 0 || !device->atEnd() || (file && file->error() != QFileDevice::NoError))
    return QByteArray();
  return hash.result().toHex();
}

QByteArray FileChecksum::ofFile(const QString &path, QCryptographicHash::Algorithm algorithm)
{
  QFile file;
#ifndef Q_OS_WIN
  if (!TSystem::openRegularFile(file, TFilePath(path), O_RDONLY | O_NOFOLLOW, QIODevice::ReadOnly))
    return QByteArray();
#else
  if (QFileInfo(path).isSymLink() || !TSystem::openRegularFile(file, TFilePath(path)))
    return QByteArray();
#endif
  return ofDevice(&file, algorithm);
}

bool FileChecksum::isChecksumText(const QString &text)
{
  // Both algorithms named in the header give 32 bytes, two digits each, hence 64; upper-case
  // digits do not match.
  static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
  return pattern.match(text).hasMatch();
}
