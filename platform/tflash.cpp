#include "tflash.h"
#include "tsystem.h"
#include "wholefile.h"

#include "tdeflate.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
enum SwfTag
{
  EndTag = 0,
  ShowFrameTag = 1,
  DefineShapeTag = 2,
  SetBackgroundColorTag = 9,
  SoundStreamBlockTag = 19,
  DefineBitsLosslessTag = 20,
  PlaceObject2Tag = 26,
  SoundStreamHead2Tag = 45,
  FileAttributesTag = 69
};

const int kTwips = 20;
// The header up to the stage rectangle: "FWS", version and file length.
const int kLengthOffset = 4;

// Bits packed most significant first, as the format's records are.
class BitWriter
{
public:
  void put(quint32 value, int bits)
  {
    for (int i = bits - 1; i >= 0; --i) {
      m_byte = quint8((m_byte << 1) | ((value >> i) & 1));
      if (++m_used == 8)
        flushByte();
    }
  }
  void putSigned(qint32 value, int bits) { put(quint32(value) & (bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1), bits); }
  // Ends the record at a byte boundary.
  QByteArray take()
  {
    if (m_used > 0) {
      m_byte = quint8(m_byte << (8 - m_used));
      flushByte();
    }
    QByteArray result = m_bytes;
    m_bytes.clear();
    return result;
  }

  // The signed field size that holds every value given.
  static int signedBits(std::initializer_list<qint32> values)
  {
    int bits = 1;
    for (qint32 v : values) {
      const quint32 magnitude = v < 0 ? quint32(~v) : quint32(v);
      int needed = 1;
      while (needed < 32 && (magnitude >> (needed - 1)) != 0)
        ++needed;
      bits = std::max(bits, needed);
    }
    return bits;
  }

private:
  void flushByte()
  {
    m_bytes.append(char(m_byte));
    m_byte = 0;
    m_used = 0;
  }
  QByteArray m_bytes;
  quint8 m_byte = 0;
  int m_used = 0;
};

void appendU16(QByteArray &out, int value)
{
  out.append(char(value & 0xFF));
  out.append(char((value >> 8) & 0xFF));
}

void appendU32(QByteArray &out, quint32 value)
{
  for (int i = 0; i < 4; ++i)
    out.append(char((value >> (8 * i)) & 0xFF));
}

void putRect(BitWriter &bits, qint32 x0, qint32 x1, qint32 y0, qint32 y1)
{
  const int n = BitWriter::signedBits({x0, x1, y0, y1});
  bits.put(quint32(n), 5);
  for (qint32 v : {x0, x1, y0, y1})
    bits.putSigned(v, n);
}

qint32 fixed16(double value)
{
  return qint32(std::lround(std::clamp(value, -32767.0, 32767.0) * 65536.0));
}

// The MATRIX record of an affine map of twips to twips.
void putMatrix(BitWriter &bits, const QTransform &m)
{
  const qint32 sx = fixed16(m.m11()), sy = fixed16(m.m22());
  bits.put(1, 1);
  const int scaleBits = BitWriter::signedBits({sx, sy});
  bits.put(quint32(scaleBits), 5);
  bits.putSigned(sx, scaleBits);
  bits.putSigned(sy, scaleBits);
  // x' = x ScaleX + y RotateSkew1 + TranslateX, y' = x RotateSkew0 + y ScaleY + TranslateY.
  const qint32 r0 = fixed16(m.m12()), r1 = fixed16(m.m21());
  const bool rotates = r0 != 0 || r1 != 0;
  bits.put(rotates ? 1 : 0, 1);
  if (rotates) {
    const int rotateBits = BitWriter::signedBits({r0, r1});
    bits.put(quint32(rotateBits), 5);
    bits.putSigned(r0, rotateBits);
    bits.putSigned(r1, rotateBits);
  }
  const qint32 tx = qint32(std::lround(std::clamp(m.dx(), -1.0e9, 1.0e9)));
  const qint32 ty = qint32(std::lround(std::clamp(m.dy(), -1.0e9, 1.0e9)));
  const int translateBits = BitWriter::signedBits({tx, ty});
  bits.put(quint32(translateBits), 5);
  bits.putSigned(tx, translateBits);
  bits.putSigned(ty, translateBits);
}

void putStraightEdge(BitWriter &bits, qint32 dx, qint32 dy)
{
  const int n = std::max(2, BitWriter::signedBits({dx, dy}));
  bits.put(1, 1); // edge
  bits.put(1, 1); // straight
  bits.put(quint32(n - 2), 4);
  if (dx != 0 && dy != 0) {
    bits.put(1, 1);
    bits.putSigned(dx, n);
    bits.putSigned(dy, n);
  } else {
    bits.put(0, 1);
    bits.put(dx == 0 ? 1 : 0, 1);
    bits.putSigned(dx == 0 ? dy : dx, n);
  }
}

int soundRateCode(int rate)
{
  switch (rate) {
  case 5512:
    return 0;
  case 11025:
    return 1;
  case 22050:
    return 2;
  case 44100:
    return 3;
  default:
    return -1;
  }
}
} // namespace

struct TFlash::Private
{
  QString path;
  Settings settings;
  // Made whole beside the path and put there (over a link too) only when the movie is complete.
  WholeFile whole;
  QFileDevice &file;
  qint64 frameCountOffset = 0;
  int frames = 0;
  int pictures = 0;
  int placed = 0; // the character on the stage
  bool open = false;
  QString error;

  explicit Private(const QString &target) : path(target), whole(target), file(*whole.device()) {}

  bool fail(const QString &reason)
  {
    error = cannotWriteFileText(QDir::toNativeSeparators(path), reason);
    open = false;
    whole.cancel();
    return false;
  }

  bool writeBytes(const QByteArray &bytes)
  {
    if (file.pos() + bytes.size() > qint64(std::numeric_limits<quint32>::max()))
      return fail(TFlash::tr("A Flash movie cannot be larger than 4 GB."));
    // A short write is retried: the system says why only when a write takes nothing at all.
    for (qsizetype done = 0; done < bytes.size();) {
      const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
      if (written <= 0)
        return fail(file.errorString());
      done += qsizetype(written);
    }
    return true;
  }

  bool writeTag(int code, const QByteArray &body, bool forceLong = false)
  {
    QByteArray tag;
    if (body.size() < 0x3F && !forceLong) {
      appendU16(tag, (code << 6) | int(body.size()));
    } else {
      appendU16(tag, (code << 6) | 0x3F);
      appendU32(tag, quint32(body.size()));
    }
    return writeBytes(tag) && writeBytes(body);
  }

  bool writeHeader();
};

bool TFlash::Private::writeHeader()
{
  QByteArray header("FWS");
  header.append(char(8));
  appendU32(header, 0); // the file length, patched by finish()
  BitWriter bits;
  putRect(bits, 0, settings.stage.width() * kTwips, 0, settings.stage.height() * kTwips);
  header.append(bits.take());
  const int rate = int(std::lround(std::clamp(settings.frameRate, 0.0, 255.0) * 256));
  appendU16(header, rate);
  frameCountOffset = header.size();
  appendU16(header, settings.frameCount);
  if (!writeBytes(header))
    return false;
  QByteArray attributes;
  appendU32(attributes, 0);
  if (!writeTag(FileAttributesTag, attributes))
    return false;
  const QColor background = settings.background;
  QByteArray color;
  color.append(char(background.red())).append(char(background.green())).append(char(background.blue()));
  if (!writeTag(SetBackgroundColorTag, color))
    return false;
  if (settings.soundRate > 0) {
    const int code = soundRateCode(settings.soundRate);
    const int stereo = settings.soundChannels == 2 ? 1 : 0;
    QByteArray head;
    // Playback and stream: rate, 16-bit, mono or stereo; the stream's samples uncompressed little-endian.
    head.append(char((code << 2) | (1 << 1) | stereo));
    head.append(char((3 << 4) | (code << 2) | (1 << 1) | stereo));
    const double perFrame = settings.frameRate > 0 ? settings.soundRate / settings.frameRate : 0;
    appendU16(head, int(std::clamp(perFrame, 0.0, 65535.0)));
    if (!writeTag(SoundStreamHead2Tag, head))
      return false;
  }
  return true;
}

TFlash::TFlash(const QString &path, const Settings &settings) : d(std::make_unique<Private>(path))
{
  d->settings = settings;
  if (settings.stage.isEmpty() || settings.stage.width() * qint64(kTwips) > 0x3FFFFFFF ||
      settings.stage.height() * qint64(kTwips) > 0x3FFFFFFF) {
    d->fail(tr("The stage size %1 x %2 cannot be written.").arg(settings.stage.width()).arg(settings.stage.height()));
    return;
  }
  if (settings.frameCount < 0 || settings.frameCount > maxFrameCount) {
    d->fail(tr("A Flash movie holds at most %1 frames; this one has %2.").arg(maxFrameCount).arg(settings.frameCount));
    return;
  }
  if (settings.frameRate <= 0 || settings.frameRate >= 256) {
    d->fail(tr("The frame rate %1 cannot be written.").arg(settings.frameRate));
    return;
  }
  if (settings.soundRate != 0 &&
      (soundRateCode(settings.soundRate) < 0 || settings.soundChannels < 1 || settings.soundChannels > 2)) {
    d->fail(tr("The sound of %1 Hz, %2 channels cannot be written.").arg(settings.soundRate).arg(settings.soundChannels));
    return;
  }
  // Unbuffered, so that a write the disk refuses fails there, with the system's reason.
  if (!d->whole.open(QIODevice::Unbuffered)) {
    d->fail(d->whole.errorReason());
    return;
  }
  d->open = true;
  d->writeHeader();
}

TFlash::~TFlash() = default;

bool TFlash::isOpen() const
{
  return d->open;
}

QString TFlash::errorText() const
{
  return d->error;
}

int TFlash::framesWritten() const
{
  return d->frames;
}

int TFlash::picturesDefined() const
{
  return d->pictures;
}

TFlashPicture TFlash::preparePicture(const QImage &picture)
{
  TFlashPicture result;
  if (picture.isNull())
    return result;
  const QImage pixels = picture.format() == QImage::Format_ARGB32_Premultiplied || picture.format() == QImage::Format_RGB32
                            ? picture
                            : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int width = pixels.width();
  // The buffers of a thread serve its next pictures too: large blocks freed and taken again on every picture
  // would make the memory of the process grow with the pictures.
  thread_local std::vector<uchar> raw;
  thread_local std::vector<uchar> compressed;
  raw.resize(size_t(width) * size_t(pixels.height()) * 4);
  // Each pixel as a zero byte then red, green and blue: premultiplied, so a translucent pixel shows as over black,
  // as in a movie; rows of 4 bytes a pixel need no padding.
  uchar *out = raw.data();
  for (int y = 0; y < pixels.height(); ++y) {
    const QRgb *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
    for (int x = 0; x < width; ++x, out += 4) {
      out[0] = 0;
      out[1] = uchar(qRed(line[x]));
      out[2] = uchar(qGreen(line[x]));
      out[3] = uchar(qBlue(line[x]));
    }
  }
  libdeflate_compressor *compressor = TDeflate::compressorFor(1);
  compressed.resize(libdeflate_zlib_compress_bound(compressor, raw.size()));
  const size_t size = libdeflate_zlib_compress(compressor, raw.data(), raw.size(), compressed.data(), compressed.size());
  if (size == 0)
    return result;
  result.compressed = QByteArray(reinterpret_cast<const char *>(compressed.data()), qsizetype(size));
  result.size = pixels.size();
  QCryptographicHash digest(QCryptographicHash::Sha1);
  const qint32 dimensions[2] = {pixels.width(), pixels.height()};
  digest.addData(QByteArrayView(reinterpret_cast<const char *>(dimensions), sizeof dimensions));
  digest.addData(result.compressed);
  result.digest = digest.result();
  return result;
}

int TFlash::definePicture(const TFlashPicture &picture)
{
  if (!d->open)
    return 0;
  if (picture.isNull() || picture.size.width() > 0xFFFF || picture.size.height() > 0xFFFF) {
    d->fail(tr("A picture of %1 x %2 pixels cannot be written.").arg(picture.size.width()).arg(picture.size.height()));
    return 0;
  }
  if (d->pictures >= maxPictureCount) {
    d->fail(tr("A Flash movie holds at most %1 different pictures.").arg(maxPictureCount));
    return 0;
  }
  const int bitmapId = 2 * d->pictures + 1;
  const int shapeId = bitmapId + 1;

  QByteArray bitmap;
  appendU16(bitmap, bitmapId);
  bitmap.append(char(5)); // 32-bit pixels without alpha
  appendU16(bitmap, picture.size.width());
  appendU16(bitmap, picture.size.height());
  bitmap.append(picture.compressed);
  if (!d->writeTag(DefineBitsLosslessTag, bitmap, true))
    return 0;

  // The picture's pixels centred on the shape's origin, one pixel a twip square of 20.
  const qint32 w = picture.size.width() * kTwips, h = picture.size.height() * kTwips;
  const qint32 left = -(w / 2), top = -(h / 2);
  QByteArray shape;
  appendU16(shape, shapeId);
  BitWriter bits;
  putRect(bits, left, left + w, top, top + h);
  shape.append(bits.take());
  shape.append(char(1)); // one fill style
  shape.append(char(0x41)); // clipped bitmap fill
  appendU16(shape, bitmapId);
  putMatrix(bits, QTransform(kTwips, 0, 0, kTwips, left, top));
  shape.append(bits.take());
  shape.append(char(0)); // no line style
  bits.put(1, 4); // fill index bits
  bits.put(0, 4); // line index bits
  // Move to the top-left corner with fill style 1 on the right of the edges, then round clockwise.
  bits.put(0, 1);
  bits.put(0b00101, 5);
  const int moveBits = BitWriter::signedBits({left, top});
  bits.put(quint32(moveBits), 5);
  bits.putSigned(left, moveBits);
  bits.putSigned(top, moveBits);
  bits.put(1, 1);
  putStraightEdge(bits, w, 0);
  putStraightEdge(bits, 0, h);
  putStraightEdge(bits, -w, 0);
  putStraightEdge(bits, 0, -h);
  bits.put(0, 6); // end of shape
  shape.append(bits.take());
  if (!d->writeTag(DefineShapeTag, shape))
    return 0;
  ++d->pictures;
  return shapeId;
}

bool TFlash::writeFrame(int picture, const QTransform &placement, const TSoundTrackP &soundBlock)
{
  if (!d->open)
    return false;
  if (picture <= 0 || picture > 2 * d->pictures || picture % 2 != 0)
    return d->fail(tr("Frame %1 shows a picture that was not defined.").arg(d->frames));
  if (d->frames >= maxFrameCount)
    return d->fail(tr("A Flash movie holds at most %1 frames.").arg(maxFrameCount));
  if (d->settings.soundRate > 0) {
    const TSoundTrackFormat format(d->settings.soundRate, 16, d->settings.soundChannels, true);
    QByteArray block;
    if (soundBlock) {
      if (soundBlock->getFormat() != format)
        return d->fail(tr("The sound of frame %1 is not in the movie's format.").arg(d->frames));
      block = QByteArray(reinterpret_cast<const char *>(soundBlock->rawData()),
                         qsizetype(soundBlock->getSampleCount() * soundBlock->getSampleSize()));
    } else {
      // Silence as long as the frame, so that the sound stays in step with the pictures.
      const auto sampleAt = [&](qint64 frame) {
        return qint64(std::floor(double(frame) * d->settings.soundRate / d->settings.frameRate));
      };
      block = QByteArray(qsizetype((sampleAt(d->frames + 1) - sampleAt(d->frames)) * format.sampleSize()), '\0');
    }
    if (!block.isEmpty() && !d->writeTag(SoundStreamBlockTag, block))
      return false;
  }
  // Picture pixels to stage twips: the placement, measured in pixels, between two changes of unit.
  const QTransform toTwips = QTransform::fromScale(1.0 / kTwips, 1.0 / kTwips) * placement *
                             QTransform::fromScale(kTwips, kTwips);
  QByteArray place;
  const bool replace = d->placed != 0;
  const bool newCharacter = d->placed != picture;
  place.append(char((newCharacter ? 0x02 : 0) | 0x04 | (replace ? 0x01 : 0)));
  appendU16(place, 1); // depth
  if (newCharacter)
    appendU16(place, picture);
  BitWriter bits;
  putMatrix(bits, toTwips);
  place.append(bits.take());
  if (!d->writeTag(PlaceObject2Tag, place) || !d->writeTag(ShowFrameTag, QByteArray()))
    return false;
  d->placed = picture;
  ++d->frames;
  return true;
}

bool TFlash::finishCancelled()
{
  if (!d->open)
    return false;
  if (!TSystem::isNameTaken(TFilePath(d->path)))
    return finish();
  d->whole.cancel();
  d->open = false;
  return true;
}

bool TFlash::finish()
{
  if (!d->open)
    return false;
  if (!d->writeTag(EndTag, QByteArray()))
    return false;
  QByteArray length;
  appendU32(length, quint32(d->file.pos()));
  QByteArray frames;
  appendU16(frames, d->frames);
  if (!d->file.seek(kLengthOffset) || d->file.write(length) != length.size() ||
      !d->file.seek(d->frameCountOffset) || d->file.write(frames) != frames.size())
    return d->fail(d->file.errorString());
  if (!d->whole.commit())
    return d->fail(d->whole.errorReason());
  d->open = false;
  return true;
}
