#pragma once

#include <QImage>
#include <QImageReader>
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
// The largest picture file we agree to read, in megabytes. A picture within the allocation limit holds fewer bytes in
// its file, even uncompressed at 16 bits a channel, but for what a file carries beside its pixels.
constexpr int fileLimitMB = 2 * allocationLimitMB;

// A picture read from an open device in two steps: its header as it is made, which tells whether the reader takes
// it (a picture of a format it reads, within the limits), then its pixels. Nothing past the header is read of a file
// that it does not take.
class Reading
{
public:
  // path names the picture in the decode hook.
  Reading(QIODevice *device, const QString &path);
  Reading(const Reading &) = delete;
  Reading &operator=(const Reading &) = delete;

  // Whether the header tells a picture the reader takes; errorString() says why not.
  bool isTaken() const { return m_error.isEmpty(); }
  QString errorString() const { return m_error; }
  // The picture in premultiplied ARGB32, read once; null on failure, with the reason in errorString().
  QImage decode();

private:
  QImageReader m_reader;
  QString m_path;
  QString m_error;
  QSize m_size;
};

// The picture's size from its header, without decoding its pixels; an invalid size when the file cannot be
// read as a picture, or is larger than any picture file we read.
QSize getSize(const QString &path);
QSize getSize(const TFilePath &path);

// The picture in premultiplied ARGB32 (8- and 24-bit BMP, JPEG, PNG, TIFF, GIF and what else the Qt plugins
// read); a null QImage on failure, with the reason in errorText when given. A picture larger than
// allocationLimitMB is refused. Its memory is one of the image cache's spare buffers when one fits.
QImage load(const QString &path, QString *errorText = nullptr);
QImage load(const TFilePath &path, QString *errorText = nullptr);
// The same from an open device (the file at path, opened already), from where it stands.
QImage load(QIODevice *device, const QString &path, QString *errorText = nullptr);

// For tests that hold a read under way: called by load() on its thread with the path once the picture's header
// is read and its memory taken, before its pixels are decoded. Null removes it.
void setDecodeHook(const std::function<void(const QString &path)> &hook);
}
