#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

class QIODevice;
class TFilePath;

// Reading pictures from disk, which is outside input: sizes are checked before any pixels are allocated.
namespace TImageReader
{
// The largest picture we agree to decode, in megabytes of decoded pixels.
constexpr int allocationLimitMB = 512;

// The picture's size from its header, without decoding its pixels; an invalid size when the file cannot be
// read as a picture.
QSize getSize(const QString &path);
QSize getSize(const TFilePath &path);

// The picture in premultiplied ARGB32 (8- and 24-bit BMP, JPEG, PNG, TIFF, GIF and what else the Qt plugins
// read); a null QImage on failure, with the reason in errorText when given. A picture larger than
// allocationLimitMB is refused. Its memory is one of the image cache's spare buffers when one fits.
QImage load(const QString &path, QString *errorText = nullptr);
QImage load(const TFilePath &path, QString *errorText = nullptr);
// The same from an open device (the bytes of the file at path, read already), from where it stands.
QImage load(QIODevice *device, const QString &path, QString *errorText = nullptr);

// For tests that hold a read under way: called by load() on its thread with the path once the picture's header
// is read and its memory taken, before its pixels are decoded. Null removes it.
void setDecodeHook(const std::function<void(const QString &path)> &hook);
}
