#include "timagereader.h"

#include "tfilepath.h"
#include "timagecache.h"
#include "trop.h"

#include <QCoreApplication>
#include <QImageReader>

namespace TImageReader
{
QSize getSize(const QString &path)
{
  if (path.isEmpty())
    return QSize();
  QImageReader reader(path);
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
  auto fail = [errorText](const QString &text) {
    if (errorText)
      *errorText = text;
    return QImage();
  };
  if (path.isEmpty())
    return fail(QCoreApplication::translate("TImageReader", "No file name"));
  QImageReader reader(path);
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
