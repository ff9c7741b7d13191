#include "timagereader.h"

#include "tfilepath.h"
#include "timagecache.h"
#include "trop.h"
#include "tsystem.h"

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QMutex>

#include <atomic>

namespace
{
QMutex decodeHookMutex;
std::function<void(const QString &)> decodeHook;
// Read without the lock on every picture, so that reads pay for the hook only while a test has one.
std::atomic<bool> hasDecodeHook{false};

void callDecodeHook(const QString &path)
{
  if (!hasDecodeHook.load(std::memory_order_acquire))
    return;
  std::function<void(const QString &)> hook;
  {
    QMutexLocker locker(&decodeHookMutex);
    hook = decodeHook;
  }
  if (hook)
    hook(path);
}

// The reason a file of that many bytes is no picture we take; empty where it may be one.
QString tooLargeFile(const QIODevice &device)
{
  if (device.isSequential() || device.size() <= qint64(TImageReader::fileLimitMB) * 1024 * 1024)
    return QString();
  return QCoreApplication::translate("TImageReader", "The file is too large to be a picture (%1 MB).")
      .arg(device.size() / (1024 * 1024));
}

// What the reader says went wrong; never empty, since an empty reason stands for none.
QString readerError(const QImageReader &reader)
{
  const QString error = reader.errorString();
  return !error.isEmpty() ? error : QCoreApplication::translate("TImageReader", "The picture cannot be read.");
}
}

namespace TImageReader
{
void setDecodeHook(const std::function<void(const QString &)> &hook)
{
  QMutexLocker locker(&decodeHookMutex);
  decodeHook = hook;
  hasDecodeHook.store(bool(hook), std::memory_order_release);
}

QSize getSize(const QString &path)
{
  // Only a plain file is read: a pipe in a picture's place would block the reader for ever.
  QFile file;
  if (path.isEmpty() || !TSystem::openRegularFile(file, TFilePath(path)) || !tooLargeFile(file).isEmpty())
    return QSize();
  QImageReader reader(&file);
  if (!reader.canRead())
    return QSize();
  return reader.size();
}

QSize getSize(const TFilePath &path)
{
  return getSize(path.getQString());
}

QImage load(const QString &path, QString *errorText)
{
  if (path.isEmpty()) {
    if (errorText)
      *errorText = QCoreApplication::translate("TImageReader", "No file name");
    return QImage();
  }
  QFile file;
  QString openError;
  if (!TSystem::openRegularFile(file, TFilePath(path), &openError)) {
    if (errorText)
      *errorText = openError;
    return QImage();
  }
  return load(&file, path, errorText);
}

Reading::Reading(QIODevice *device, const QString &path) : m_reader(device), m_path(path)
{
  m_reader.setAllocationLimit(allocationLimitMB);
  // A file larger than any picture we take is not read at all, not even its header.
  if (device)
    m_error = tooLargeFile(*device);
  if (!m_error.isEmpty())
    return;
  if (!m_reader.canRead()) {
    m_error = readerError(m_reader);
    return;
  }
  // The header's size is checked here too, since the allocation limit does not cover the conversion below.
  m_size = m_reader.size();
  if (m_size.isValid() && qint64(m_size.width()) * m_size.height() * 4 > qint64(allocationLimitMB) * 1024 * 1024)
    m_error = QCoreApplication::translate("TImageReader", "The picture is too large (%1 x %2 pixels).")
                  .arg(m_size.width())
                  .arg(m_size.height());
}

QImage Reading::decode()
{
  if (!isTaken())
    return QImage();
  // Pictures of 32 bits a pixel are read into memory of the image cache's spare buffers and made premultiplied
  // where they lie: the pictures read to be shown then reuse the memory of those the cache let go.
  const QImage::Format format = m_reader.imageFormat();
  QImage image;
  if (m_size.isValid() && (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
                           format == QImage::Format_ARGB32_Premultiplied))
    image = TImageCache::instance()->newPicture(m_size, format);
  callDecodeHook(m_path);
  if (!m_reader.read(&image) || image.isNull()) {
    m_error = readerError(m_reader);
    return QImage();
  }
  TRop::premultiply(image);
  if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied) {
    m_error = QCoreApplication::translate("TImageReader", "Not enough memory to convert the picture.");
    return QImage();
  }
  return image;
}

QImage load(QIODevice *device, const QString &path, QString *errorText)
{
  Reading reading(device, path);
  const QImage image = reading.decode();
  if (image.isNull() && errorText)
    *errorText = reading.errorString();
  return image;
}

QImage load(const TFilePath &path, QString *errorText)
{
  return load(path.getQString(), errorText);
}
}
