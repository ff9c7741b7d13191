#include "tpsdparser.h"
#include "trop.h"

#include "timagereader.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>

namespace
{
// The format allows no more channels than this, in the document or in a layer.
constexpr int maxChannels = 56;
// Layer records may sit outside the document, but not so far that rectangle arithmetic could overflow.
constexpr qint64 maxCoordinate = qint64(1) << 28;
// The smallest layer record: rectangle, channel count, blend mode, opacity to filler, extra data length.
constexpr qint64 minLayerRecordSize = 16 + 2 + 8 + 4 + 4;

enum SectionType
{
  PlainLayer = 0,
  OpenFolder = 1,
  ClosedFolder = 2,
  GroupDivider = 3
};
enum Compression
{
  Raw = 0,
  PackBits = 1,
  Zip = 2,
  ZipWithPrediction = 3
};

bool isTagSignature(const char *signature)
{
  return std::memcmp(signature, "8BIM", 4) == 0 || std::memcmp(signature, "8B64", 4) == 0;
}

// Decodes one PackBits row; a row that does not fill exactly width bytes is damaged. Bytes left after a
// full row are tolerated, as some writers end rows with a no-op code.
bool unpackRow(const uchar *in, const uchar *end, uchar *out, int width)
{
  int filled = 0;
  while (in < end && filled < width) {
    const int code = static_cast<signed char>(*in++);
    if (code >= 0) {
      const int count = code + 1;
      if (count > end - in || count > width - filled)
        return false;
      std::memcpy(out + filled, in, count);
      in += count;
      filled += count;
    } else if (code != -128) {
      const int count = 1 - code;
      if (in >= end || count > width - filled)
        return false;
      std::memset(out + filled, *in++, count);
      filled += count;
    }
  }
  return filled == width;
}

// Writes one byte of a channel into the component of a Format_ARGB32 pixel that each shift selects.
void writeComponent(QImage &image, int y, int x0, const uchar *values, int count, const QVector<int> &shifts)
{
  QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y)) + x0;
  for (int shift : shifts) {
    const QRgb keep = ~(QRgb(0xff) << shift);
    for (int i = 0; i < count; ++i)
      line[i] = (line[i] & keep) | (QRgb(values[i]) << shift);
  }
}

QVector<int> componentShifts(int channelId, int colorMode)
{
  if (channelId == -1)
    return {24};
  if (colorMode == 1)
    return channelId == 0 ? QVector<int>{16, 8, 0} : QVector<int>();
  switch (channelId) {
  case 0:
    return {16};
  case 1:
    return {8};
  case 2:
    return {0};
  default:
    return {};
  }
}

QString unreadableCompression(const QString &file, int compression)
{
  QString name = QString::number(compression);
  if (compression == Zip)
    name = TPSDParser::tr("ZIP");
  else if (compression == ZipWithPrediction)
    name = TPSDParser::tr("ZIP with prediction");
  return TPSDParser::tr("%1 uses a compression that cannot be read (%2); only raw and RLE data can be read.")
      .arg(file, name);
}

QString decodePascalName(const QByteArray &bytes)
{
  // Photoshop writes the legacy name in a system code page and other writers in UTF-8; the Unicode name,
  // when present, replaces it anyway.
  const QString utf8 = QString::fromUtf8(bytes);
  return utf8.contains(QChar::ReplacementCharacter) ? QString::fromLatin1(bytes) : utf8;
}
}

// Reads big-endian values from the document; every read and seek is checked against the file's size, so a
// length taken from the file can never make us read, or allocate, past its end.
class TPSDParser::Reader
{
public:
  explicit Reader(const QString &path) : m_file(path) {}

  bool open()
  {
    if (!m_file.open(QIODevice::ReadOnly))
      return false;
    m_size = m_file.size();
    return true;
  }
  qint64 size() const { return m_size; }
  qint64 pos() const { return m_pos; }
  qint64 remaining() const { return m_size - m_pos; }

  bool seek(qint64 position)
  {
    if (position < 0 || position > m_size || !m_file.seek(position))
      return false;
    m_pos = position;
    return true;
  }
  bool skip(qint64 count) { return count >= 0 && count <= remaining() && seek(m_pos + count); }
  bool read(void *data, qint64 count)
  {
    if (count < 0 || count > remaining() || m_file.read(static_cast<char *>(data), count) != count)
      return false;
    m_pos += count;
    return true;
  }
  bool readBytes(QByteArray &bytes, qint64 count)
  {
    if (count < 0 || count > remaining())
      return false;
    bytes.resize(count);
    return read(bytes.data(), count);
  }
  bool u8(quint8 &value) { return read(&value, 1); }
  bool u16(quint16 &value) { return readBigEndian(value); }
  bool u32(quint32 &value) { return readBigEndian(value); }
  bool i16(qint16 &value) { return readBigEndian(value); }
  bool i32(qint32 &value) { return readBigEndian(value); }

private:
  template <typename T>
  bool readBigEndian(T &value)
  {
    uchar bytes[sizeof(T)];
    if (!read(bytes, sizeof(T)))
      return false;
    value = qFromBigEndian<T>(bytes);
    return true;
  }

  QFile m_file;
  qint64 m_size = 0;
  qint64 m_pos = 0;
};

namespace
{
// Where one channel's rows are in the file and where they go in the picture.
struct Plane
{
  int compression = Raw;
  QVector<quint16> rowLengths; // PackBits only
  qint64 dataStart = 0;
  qint64 dataEnd = 0;
  QRect rect;
  QVector<int> shifts; // the pixel components the channel fills
};

// True when the file holds enough bytes for the whole plane, checked before the picture is allocated. A
// PackBits packet gives at most 128 bytes for 2, which bounds what a short file can make us allocate.
bool planeFits(const Plane &plane)
{
  const qint64 width = plane.rect.width();
  const qint64 height = plane.rect.height();
  const qint64 available = plane.dataEnd - plane.dataStart;
  if (plane.compression == Raw)
    return width * height <= available;
  if (plane.rowLengths.size() != height)
    return false;
  const qint64 shortestRow = 2 * ((width + 127) / 128);
  qint64 total = 0;
  for (quint16 length : plane.rowLengths) {
    if (length < shortestRow)
      return false;
    total += length;
  }
  return total <= available;
}

// Reads the rows of a plane that fall inside the picture, whose top-left pixel lies at origin in the document;
// rows above and below it are passed over.
bool readPlane(TPSDParser::Reader &reader, const Plane &plane, QImage &image, QPoint origin)
{
  const QRect visible = plane.rect & QRect(origin, image.size());
  const QVector<int> &shifts = plane.shifts;
  if (visible.isEmpty() || shifts.isEmpty())
    return true;
  if (!planeFits(plane))
    return false;
  const int width = plane.rect.width();
  const int height = plane.rect.height();
  const int firstColumn = visible.left() - plane.rect.left();
  const int pictureColumn = visible.left() - origin.x();
  QByteArray row(width, '\0');
  uchar *rowData = reinterpret_cast<uchar *>(row.data());

  if (plane.compression == Raw) {
    const qint64 rowsSkipped = visible.top() - plane.rect.top();
    if (!reader.seek(plane.dataStart + rowsSkipped * width))
      return false;
    for (int y = visible.top(); y <= visible.bottom(); ++y) {
      if (!reader.read(rowData, width))
        return false;
      writeComponent(image, y - origin.y(), pictureColumn, rowData + firstColumn, visible.width(), shifts);
    }
    return true;
  }

  if (!reader.seek(plane.dataStart))
    return false;
  QByteArray packed;
  for (int y = 0; y < height; ++y) {
    const int documentY = plane.rect.top() + y;
    if (documentY > visible.bottom())
      break;
    const int length = plane.rowLengths.at(y);
    if (documentY < visible.top()) {
      if (!reader.skip(length))
        return false;
      continue;
    }
    if (!reader.readBytes(packed, length))
      return false;
    const uchar *in = reinterpret_cast<const uchar *>(packed.constData());
    if (!unpackRow(in, in + length, rowData, width))
      return false;
    writeComponent(image, documentY - origin.y(), pictureColumn, rowData + firstColumn, visible.width(), shifts);
  }
  return true;
}

bool readRowLengths(TPSDParser::Reader &reader, int count, QVector<quint16> &lengths)
{
  QByteArray table;
  if (!reader.readBytes(table, qint64(count) * 2))
    return false;
  lengths.resize(count);
  const uchar *data = reinterpret_cast<const uchar *>(table.constData());
  for (int i = 0; i < count; ++i)
    lengths[i] = qFromBigEndian<quint16>(data + 2 * i);
  return true;
}
}

TPSDParser::TPSDParser(const TFilePath &levelPath)
{
  open(levelPath);
  if (!isValid()) {
    m_documentSize = QSize();
    m_layers.clear();
    m_channels.clear();
    m_levels.clear();
    m_levelIsFolder.clear();
    m_groupFrames.clear();
  }
}

void TPSDParser::open(const TFilePath &levelPath)
{
  m_documentPath = levelPath;
  m_listMode = ListMode::Document;
  // A path that names a file is that document, whatever its name holds. Otherwise its "#" suffixes of layer ids
  // and "group" are taken off its end one by one, and the first name left that is a file is the document.
  if (!QFileInfo(levelPath.getQString()).isFile()) {
    QStringList parts = levelPath.getQBaseName().split(QLatin1Char('#'));
    bool group = false;
    while (parts.size() > 1) {
      const QString suffix = parts.takeLast();
      bool isNumber = false;
      suffix.toUInt(&isNumber);
      if (suffix == QLatin1String("group"))
        group = true;
      else if (!isNumber)
        break;
      const TFilePath document =
          levelPath.withName(parts.join(QLatin1Char('#')) + QString::fromStdString(levelPath.getDottedType()));
      if (QFileInfo(document.getQString()).isFile()) {
        m_documentPath = document;
        m_listMode = group ? ListMode::Groups : ListMode::Layers;
        break;
      }
    }
  }

  Reader reader(m_documentPath.getQString());
  if (!QFileInfo(m_documentPath.getQString()).isFile() || !reader.open()) {
    m_error = tr("Cannot open the Photoshop document %1.").arg(m_documentPath.getQString());
    return;
  }
  parse(reader);
}

bool TPSDParser::parse(Reader &reader)
{
  const QString file = m_documentPath.getQString();
  auto damaged = [&](const QString &where) {
    m_error = tr("The Photoshop document %1 is damaged or incomplete (%2).").arg(file, where);
    return false;
  };

  char signature[4];
  quint16 version = 0;
  if (!reader.read(signature, 4) || std::memcmp(signature, "8BPS", 4) != 0 || !reader.u16(version)) {
    m_error = tr("%1 is not a Photoshop document.").arg(file);
    return false;
  }
  if (version != 1) {
    m_error = tr("%1 is a Photoshop document of version %2; only version 1 documents can be read.")
                  .arg(file, QString::number(version));
    return false;
  }
  quint16 channels = 0, depth = 0, colorMode = 0;
  quint32 height = 0, width = 0;
  if (!reader.skip(6) || !reader.u16(channels) || !reader.u32(height) || !reader.u32(width) || !reader.u16(depth) ||
      !reader.u16(colorMode))
    return damaged(tr("header"));
  if (depth != 8) {
    m_error = tr("%1 has %2 bits per channel; only 8-bit documents can be read.").arg(file, QString::number(depth));
    return false;
  }
  if (colorMode != 1 && colorMode != 3) {
    m_error = tr("%1 uses colour mode %2; only RGB and grayscale documents can be read.")
                  .arg(file, QString::number(colorMode));
    return false;
  }
  const qint64 pixelLimit = qint64(TImageReader::allocationLimitMB) * 1024 * 1024 / 4;
  if (width < 1 || height < 1 || width > quint32(maxSide) || height > quint32(maxSide) ||
      qint64(width) * height > pixelLimit) {
    m_error = tr("%1 is %2 x %3 pixels, a size that cannot be read.")
                  .arg(file, QString::number(width), QString::number(height));
    return false;
  }
  m_colorMode = colorMode;
  if (channels < colorChannels() || channels > maxChannels)
    return damaged(tr("channel count %1").arg(channels));
  m_channelCount = channels;
  m_documentSize = QSize(int(width), int(height));

  quint32 colorDataLength = 0, resourcesLength = 0, layerAndMaskLength = 0;
  if (!reader.u32(colorDataLength) || !reader.skip(colorDataLength))
    return damaged(tr("colour mode data"));
  if (!reader.u32(resourcesLength) || !reader.skip(resourcesLength))
    return damaged(tr("image resources"));
  if (!reader.u32(layerAndMaskLength) || layerAndMaskLength > reader.remaining())
    return damaged(tr("layer and mask information"));
  const qint64 layerAndMaskEnd = reader.pos() + layerAndMaskLength;
  if (layerAndMaskLength >= 4) {
    quint32 layerInfoLength = 0;
    if (!reader.u32(layerInfoLength) || layerInfoLength > layerAndMaskEnd - reader.pos())
      return damaged(tr("layer information"));
    if (layerInfoLength >= 2 && !parseLayerRecords(reader, reader.pos() + layerInfoLength))
      return false;
  }
  m_imageDataOffset = layerAndMaskEnd;
  if (!canHoldMergedPicture(reader)) {
    m_error = tr("%1 claims a picture of %2 x %3 pixels, more than the file could hold.")
                  .arg(file, QString::number(width), QString::number(height));
    return false;
  }
  return true;
}

bool TPSDParser::canHoldMergedPicture(Reader &reader) const
{
  // Every document stores its merged picture after the layers. However a writer packs it, each colour row takes
  // at least its raw width, or its RLE length entry and one packet per 128 pixels; deflate packs at most 1032 to
  // 1 (a match of 258 bytes costs two bits at least). A header that claims more than that is damaged or hostile,
  // and is refused. What passes here may still be too short to fill a picture of the document's size: that
  // picture is made only once loadMerged has found the whole merged picture in data this reader reads.
  quint16 compression = 0;
  if (!reader.seek(m_imageDataOffset) || !reader.u16(compression))
    return false;
  const qint64 width = m_documentSize.width();
  const qint64 rows = qint64(colorChannels()) * m_documentSize.height();
  const qint64 least = compression == Raw || compression == PackBits ? rows * qMin(width, 2 + 2 * ((width + 127) / 128))
                                                                     : rows * width / 1032;
  return least <= reader.remaining();
}

bool TPSDParser::parseLayerRecords(Reader &reader, qint64 sectionEnd)
{
  const QString file = m_documentPath.getQString();
  qint16 signedCount = 0;
  if (!reader.i16(signedCount))
    return false;
  // A negative count says that the merged picture's first extra channel is its transparency.
  m_mergedHasTransparency = signedCount < 0;
  const int count = qAbs(int(signedCount));
  if (count * minLayerRecordSize > sectionEnd - reader.pos()) {
    m_error = tr("The Photoshop document %1 is damaged or incomplete (%2).").arg(file, tr("layer count %1").arg(count));
    return false;
  }

  QVector<int> sectionTypes;
  QVector<qint64> recordedIds;
  for (int i = 0; i < count; ++i) {
    TPSDLayerInfo info;
    QVector<Channel> channels;
    int sectionType = PlainLayer;
    qint64 recordedId = -1;
    if (!parseLayerRecord(reader, sectionEnd, info, channels, sectionType, recordedId)) {
      if (m_error.isEmpty())
        m_error =
            tr("The Photoshop document %1 is damaged or incomplete (%2).").arg(file, tr("layer record %1").arg(i + 1));
      return false;
    }
    info.isFolder = sectionType == OpenFolder || sectionType == ClosedFolder;
    info.isDivider = sectionType == GroupDivider;
    m_layers.append(info);
    m_channels.append(channels);
    sectionTypes.append(sectionType);
    recordedIds.append(recordedId);
  }

  // The channels' pixel data follow the records, layer after layer, channel after channel.
  qint64 cursor = reader.pos();
  for (int i = 0; i < m_channels.size(); ++i) {
    for (Channel &channel : m_channels[i]) {
      if (channel.length > sectionEnd - cursor) {
        m_error = tr("The Photoshop document %1 is damaged or incomplete (%2).")
                      .arg(file, tr("pixel data of layer %1").arg(i + 1));
        return false;
      }
      channel.offset = cursor;
      cursor += channel.length;
    }
  }

  assignIds(recordedIds);
  buildLevels(sectionTypes);
  return m_listMode == ListMode::Document || canReadLayerCompressions(reader);
}

bool TPSDParser::canReadLayerCompressions(Reader &reader)
{
  // A writer saves every layer with one compression: ZIP, which cannot be read, is reported once for the
  // document, before any of its layers is imported. Any other value is damage, found when the layer loads.
  const QRect document(QPoint(0, 0), m_documentSize);
  for (int i = 0; i < m_layers.size(); ++i) {
    const TPSDLayerInfo &info = m_layers.at(i);
    if (info.isFolder || info.isDivider || (info.rect & document).isEmpty())
      continue;
    for (const Channel &channel : m_channels.at(i)) {
      quint16 compression = Raw;
      if (componentShifts(channel.id, m_colorMode).isEmpty() || channel.length < 2 || !reader.seek(channel.offset) ||
          !reader.u16(compression) || (compression != Zip && compression != ZipWithPrediction))
        continue;
      m_error = unreadableCompression(m_documentPath.getQString(), compression);
      return false;
    }
  }
  return true;
}

bool TPSDParser::parseLayerRecord(Reader &reader, qint64 sectionEnd, TPSDLayerInfo &info, QVector<Channel> &channels,
                                  int &sectionType, qint64 &recordedId)
{
  qint32 top = 0, left = 0, bottom = 0, right = 0;
  quint16 channelCount = 0;
  if (!reader.i32(top) || !reader.i32(left) || !reader.i32(bottom) || !reader.i32(right) || !reader.u16(channelCount))
    return false;
  for (qint32 coordinate : {top, left, bottom, right})
    if (qAbs(qint64(coordinate)) > maxCoordinate)
      return false;
  const qint64 height = qint64(bottom) - top;
  const qint64 width = qint64(right) - left;
  if (height < 0 || width < 0 || height > maxSide || width > maxSide || channelCount > maxChannels)
    return false;
  info.rect = QRect(left, top, int(width), int(height));

  for (int c = 0; c < channelCount; ++c) {
    qint16 id = 0;
    quint32 length = 0;
    if (!reader.i16(id) || !reader.u32(length))
      return false;
    channels.append({id, 0, length});
  }

  char signature[4];
  QByteArray blendMode;
  quint8 opacity = 0, clipping = 0, flags = 0, filler = 0;
  quint32 extraLength = 0;
  if (!reader.read(signature, 4) || !isTagSignature(signature) || !reader.readBytes(blendMode, 4) ||
      !reader.u8(opacity) || !reader.u8(clipping) || !reader.u8(flags) || !reader.u8(filler) ||
      !reader.u32(extraLength) || extraLength > sectionEnd - reader.pos())
    return false;
  info.blendMode = blendMode;
  info.opacity = opacity;
  info.visible = (flags & 0x02) == 0;
  const qint64 extraEnd = reader.pos() + extraLength;

  quint32 maskLength = 0, blendingRangesLength = 0;
  quint8 nameLength = 0;
  QByteArray name;
  const auto inExtra = [&](qint64 count) { return count <= extraEnd - reader.pos(); };
  if (!reader.u32(maskLength) || !inExtra(maskLength) || !reader.skip(maskLength) ||
      !reader.u32(blendingRangesLength) || !inExtra(blendingRangesLength) || !reader.skip(blendingRangesLength))
    return false;
  const qint64 nameStart = reader.pos();
  if (!reader.u8(nameLength) || !inExtra(nameLength) || !reader.readBytes(name, nameLength))
    return false;
  info.name = decodePascalName(name);
  // The name is padded to a multiple of four bytes; the tagged blocks follow.
  if (!reader.seek(qMin(extraEnd, nameStart + ((1 + nameLength + 3) & ~3))))
    return false;

  // Tagged blocks are optional: an unknown or malformed one ends the reading of this record's blocks, and the
  // record's own length still tells where the next record starts.
  while (extraEnd - reader.pos() >= 12) {
    char blockSignature[4], key[4];
    quint32 length = 0;
    if (!reader.read(blockSignature, 4) || !reader.read(key, 4) || !reader.u32(length))
      return false;
    if (!isTagSignature(blockSignature) || length > extraEnd - reader.pos())
      break;
    const qint64 blockEnd = reader.pos() + length;
    if (std::memcmp(key, "luni", 4) == 0 && length >= 4) {
      quint32 characters = 0;
      QByteArray text;
      if (reader.u32(characters) && qint64(characters) * 2 <= blockEnd - reader.pos() &&
          reader.readBytes(text, qint64(characters) * 2)) {
        QString unicode;
        unicode.reserve(int(characters));
        for (quint32 i = 0; i < characters; ++i)
          unicode.append(QChar(qFromBigEndian<quint16>(text.constData() + 2 * i)));
        while (unicode.endsWith(QChar(0)))
          unicode.chop(1);
        info.name = unicode;
      }
    } else if (std::memcmp(key, "lyid", 4) == 0 && length >= 4) {
      quint32 id = 0;
      if (reader.u32(id))
        recordedId = id;
    } else if ((std::memcmp(key, "lsct", 4) == 0 || std::memcmp(key, "lsdk", 4) == 0) && length >= 4) {
      quint32 type = 0;
      if (reader.u32(type) && type <= GroupDivider)
        sectionType = int(type);
    }
    if (!reader.seek(blockEnd))
      return false;
  }
  return reader.seek(extraEnd);
}

void TPSDParser::assignIds(const QVector<qint64> &recordedIds)
{
  // The ids the document gives its layers are kept when they name every layer once; otherwise the layers are
  // numbered from 1 in record order, so that 0 stays the merged picture.
  QSet<qint64> seen;
  bool usable = true;
  for (qint64 id : recordedIds) {
    if (id < 1 || id > std::numeric_limits<int>::max() || seen.contains(id)) {
      usable = false;
      break;
    }
    seen.insert(id);
  }
  for (int i = 0; i < m_layers.size(); ++i)
    m_layers[i].id = usable ? int(recordedIds.at(i)) : i + 1;
}

void TPSDParser::buildLevels(const QVector<int> &sectionTypes)
{
  // Records run bottom first: a divider opens a group, the folder record that names it closes it.
  struct OpenGroup
  {
    QVector<int> entries;
    QVector<bool> entryIsFolder;
    QVector<int> pixelLayers;
  };
  QVector<OpenGroup> stack(1);
  QVector<int> allPixelLayers;
  for (int i = 0; i < m_layers.size(); ++i) {
    const int id = m_layers.at(i).id;
    const int type = sectionTypes.at(i);
    if (type == GroupDivider) {
      stack.append(OpenGroup());
    } else if (type == OpenFolder || type == ClosedFolder) {
      QVector<int> frames;
      if (stack.size() > 1)
        frames = stack.takeLast().pixelLayers;
      m_groupFrames.insert(id, frames);
      stack.last().entries.append(id);
      stack.last().entryIsFolder.append(true);
      stack.last().pixelLayers += frames;
    } else {
      stack.last().entries.append(id);
      stack.last().entryIsFolder.append(false);
      stack.last().pixelLayers.append(id);
      allPixelLayers.append(id);
    }
  }
  // A group left open by a damaged document gives its layers back to the level around it.
  while (stack.size() > 1) {
    const OpenGroup group = stack.takeLast();
    stack.last().entries += group.entries;
    stack.last().entryIsFolder += group.entryIsFolder;
    stack.last().pixelLayers += group.pixelLayers;
  }

  switch (m_listMode) {
  case ListMode::Document:
    m_levels = {0};
    m_levelIsFolder = {false};
    break;
  case ListMode::Layers:
    m_levels = allPixelLayers;
    m_levelIsFolder = QVector<bool>(allPixelLayers.size(), false);
    break;
  case ListMode::Groups:
    m_levels = stack.first().entries;
    m_levelIsFolder = stack.first().entryIsFolder;
    break;
  }
}

int TPSDParser::getLevelId(int position) const
{
  return position >= 0 && position < m_levels.size() ? m_levels.at(position) : -1;
}

int TPSDParser::getLevelIndexById(int levelId) const
{
  return m_levels.indexOf(levelId);
}

QString TPSDParser::getLevelName(int levelId) const
{
  if (levelId == 0 && isValid())
    return m_documentPath.getQBaseName();
  const TPSDLayerInfo *info = getLayerInfo(levelId);
  return info ? info->name : QString();
}

bool TPSDParser::isFolder(int position) const
{
  return position >= 0 && position < m_levelIsFolder.size() && m_levelIsFolder.at(position);
}

int TPSDParser::getFramesCount(int levelId) const
{
  const auto group = m_groupFrames.constFind(levelId);
  if (group != m_groupFrames.constEnd())
    return group->size();
  return (levelId == 0 && isValid()) || getLayerInfo(levelId) ? 1 : 0;
}

int TPSDParser::getFrameId(int levelId, int frameIndex) const
{
  const auto group = m_groupFrames.constFind(levelId);
  if (group != m_groupFrames.constEnd())
    return group->value(frameIndex, -1);
  return frameIndex == 0 && getFramesCount(levelId) == 1 ? levelId : -1;
}

const TPSDLayerInfo *TPSDParser::getLayerInfo(int layerId) const
{
  for (const TPSDLayerInfo &info : m_layers)
    if (info.id == layerId)
      return &info;
  return nullptr;
}

bool TPSDParser::load(QImage &image, int levelId, QString *errorText) const
{
  QImage placed;
  QPoint offset;
  if (!load(placed, offset, levelId, errorText)) {
    image = QImage();
    return false;
  }
  if (placed.size() == m_documentSize) {
    image = placed;
    return true;
  }
  // The document's size stands on its merged picture alone: a picture that large is made only where the file
  // holds a merged picture to fill it, however packed. ZIP data, which is not read, fills none.
  Reader reader(m_documentPath.getQString());
  QString error;
  bool filled = reader.open();
  if (!filled)
    error = tr("Cannot open the Photoshop document %1.").arg(m_documentPath.getQString());
  else
    filled = loadMerged(reader, nullptr, error);
  if (!filled) {
    if (errorText)
      *errorText = error;
    image = QImage();
    return false;
  }
  QImage picture(m_documentSize, QImage::Format_ARGB32_Premultiplied);
  if (picture.isNull()) {
    if (errorText)
      *errorText = tr("Not enough memory to read %1.").arg(m_documentPath.getQString());
    image = QImage();
    return false;
  }
  picture.fill(0);
  for (int y = 0; y < placed.height(); ++y)
    std::memcpy(picture.scanLine(offset.y() + y) + 4 * offset.x(), placed.constScanLine(y), 4 * placed.width());
  image = picture;
  return true;
}

bool TPSDParser::load(QImage &image, QPoint &offset, int levelId, QString *errorText) const
{
  QString error;
  bool loaded = false;
  const QString file = m_documentPath.getQString();
  int layerIndex = -1;
  for (int i = 0; i < m_layers.size() && layerIndex < 0; ++i)
    if (m_layers.at(i).id == levelId)
      layerIndex = i;

  Reader reader(file);
  offset = QPoint();
  if (!isValid())
    error = m_error;
  else if (levelId != 0 && layerIndex < 0)
    error = tr("%1 has no layer with id %2.").arg(file, QString::number(levelId));
  else if (levelId != 0 && (m_layers.at(layerIndex).isFolder || m_layers.at(layerIndex).isDivider))
    error = tr("Layer %1 of %2 is a layer group, which has no picture of its own.").arg(QString::number(levelId), file);
  else if (!reader.open())
    error = tr("Cannot open the Photoshop document %1.").arg(file);
  else if (levelId == 0)
    loaded = loadMerged(reader, &image, error);
  else
    loaded = loadLayer(reader, layerIndex, image, offset, error);

  if (!loaded) {
    image = QImage();
    offset = QPoint();
    if (errorText)
      *errorText = error;
  }
  return loaded;
}

bool TPSDParser::loadLayer(Reader &reader, int layerIndex, QImage &image, QPoint &offset, QString &error) const
{
  const TPSDLayerInfo &info = m_layers.at(layerIndex);
  const QString file = m_documentPath.getQString();
  const auto damaged = [&]() {
    error = tr("The Photoshop document %1 is damaged or incomplete (%2).")
                .arg(file, tr("pixel data of layer %1").arg(info.id));
    return false;
  };

  const QRect visible = info.rect & QRect(QPoint(0, 0), m_documentSize);
  const QVector<Channel> &channels = m_channels.at(layerIndex);
  QVector<Plane> planes;
  bool hasAlpha = false;
  for (const Channel &channel : channels) {
    Plane plane;
    plane.shifts = componentShifts(channel.id, m_colorMode);
    if (plane.shifts.isEmpty() || visible.isEmpty())
      continue;
    quint16 compression = 0;
    if (channel.length < 2 || !reader.seek(channel.offset) || !reader.u16(compression))
      return damaged();
    plane.compression = compression;
    plane.rect = info.rect;
    plane.dataEnd = channel.offset + channel.length;
    if (compression == PackBits) {
      if (qint64(info.rect.height()) * 2 > plane.dataEnd - reader.pos() ||
          !readRowLengths(reader, info.rect.height(), plane.rowLengths))
        return damaged();
    } else if (compression != Raw) {
      error = unreadableCompression(file, compression);
      return false;
    }
    plane.dataStart = reader.pos();
    if (!planeFits(plane))
      return damaged();
    hasAlpha = hasAlpha || channel.id == -1;
    planes.append(plane);
  }
  for (int needed = 0; needed < colorChannels() && !visible.isEmpty(); ++needed)
    if (std::none_of(channels.begin(), channels.end(), [&](const Channel &c) { return c.id == needed; }))
      return damaged();

  if (visible.isEmpty()) {
    image = QImage();
    offset = info.rect.topLeft();
    return true;
  }
  // Only the part of the layer inside the document is made, whatever the document's size.
  QImage picture(visible.size(), QImage::Format_ARGB32);
  if (picture.isNull()) {
    error = tr("Not enough memory to read %1.").arg(file);
    return false;
  }
  picture.fill(hasAlpha ? 0 : 0xff000000);
  for (const Plane &plane : planes)
    if (!readPlane(reader, plane, picture, visible.topLeft()))
      return damaged();
  if (hasAlpha)
    TRop::premultiply(picture);
  else
    picture.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
  image = picture;
  offset = visible.topLeft();
  return true;
}

bool TPSDParser::loadMerged(Reader &reader, QImage *image, QString &error) const
{
  const QString file = m_documentPath.getQString();
  const auto damaged = [&]() {
    error = tr("The Photoshop document %1 is damaged or incomplete (%2).").arg(file, tr("merged picture"));
    return false;
  };

  quint16 compression = 0;
  if (!reader.seek(m_imageDataOffset) || !reader.u16(compression))
    return damaged();
  if (compression != Raw && compression != PackBits) {
    error = unreadableCompression(file, compression);
    return false;
  }

  const int height = m_documentSize.height();
  const bool hasAlpha = m_mergedHasTransparency && m_channelCount > colorChannels();
  QVector<quint16> allRowLengths;
  if (compression == PackBits && !readRowLengths(reader, m_channelCount * height, allRowLengths))
    return damaged();
  // The channels follow one another: colour first, then the transparency when there is one.
  QVector<Plane> planes;
  qint64 dataStart = reader.pos();
  for (int c = 0; c < colorChannels() + (hasAlpha ? 1 : 0); ++c) {
    Plane plane;
    plane.compression = compression;
    plane.rect = QRect(QPoint(0, 0), m_documentSize);
    plane.shifts = componentShifts(c < colorChannels() ? c : -1, m_colorMode);
    plane.dataStart = dataStart;
    plane.dataEnd = reader.size();
    qint64 planeLength = qint64(m_documentSize.width()) * height;
    if (compression == PackBits) {
      plane.rowLengths = allRowLengths.mid(c * height, height);
      planeLength = std::accumulate(plane.rowLengths.begin(), plane.rowLengths.end(), qint64(0));
    }
    if (!planeFits(plane))
      return damaged();
    planes.append(plane);
    dataStart += planeLength;
  }
  if (!image)
    return true;

  QImage picture(m_documentSize, QImage::Format_ARGB32);
  if (picture.isNull()) {
    error = tr("Not enough memory to read %1.").arg(file);
    return false;
  }
  picture.fill(hasAlpha ? 0 : 0xff000000);
  for (const Plane &plane : planes)
    if (!readPlane(reader, plane, picture, QPoint(0, 0)))
      return damaged();
  if (hasAlpha)
    TRop::premultiply(picture);
  else
    picture.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
  *image = picture;
  return true;
}
