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
  if (path.isEmpty() || !TSystem::openRegularFile(file, TFilePath(path)))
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

QImage load(QIODevice *device, const QString &path, QString *errorText)
{
  auto fail = [errorText](const QString &text) {
    if (errorText)
      *errorText = text;
    return QImage();
  };
  QImageReader reader(device);
  reader.setAllocationLimit(allocationLimitMB);
  if (!reader.canRead())
    return fail(reader.errorString());
  // The header's size is checked here too, since the allocation limit does not cover the conversion below.
  const QSize size = reader.size();
  if (size.isValid() && qint64(size.width()) * size.height() * 4 > qint64(allocationLimitMB) * 1024 * 1024)
    return fail(QCoreApplication::translate("TImageReader", "The picture is too large (%1 x %2 pixels).")
                    .arg(size.width())
                    .arg(size.height()));
  // Pictures of 32 bits a pixel are read into memory of the image cache's spare buffers and made premultiplied
  // where they lie: the pictures read to be shown then reuse the memory of those the cache let go.
  const QImage::Format format = reader.imageFormat();
  QImage image;
  if (size.isValid() && (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
                         format == QImage::Format_ARGB32_Premultiplied))
    image = TImageCache::instance()->newPicture(size, format);
  callDecodeHook(path);
  if (!reader.read(&image) || image.isNull())
    return fail(reader.errorString());
  TRop::premultiply(image);
  if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied)
    return fail(QCoreApplication::translate("TImageReader", "Not enough memory to convert the picture."));
  return image;
}

QImage load(const TFilePath &path, QString *errorText)
{
  return load(path.getQString(), errorText);
}
}
