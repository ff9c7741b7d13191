#include "timagereader.h"

#include "tfilepath.h"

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
  QImage image = reader.read();
  if (image.isNull())
    return fail(reader.errorString());
  if (image.format() != QImage::Format_ARGB32_Premultiplied) {
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
      return fail(QCoreApplication::translate("TImageReader", "Not enough memory to convert the picture."));
  }
  return image;
}

QImage load(const TFilePath &path, QString *errorText)
{
  return load(path.getQString(), errorText);
}
}
