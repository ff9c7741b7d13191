#pragma once

// Photoshop documents written byte by byte for the tests of the PSD reader and of the imports: layers of a known
// pattern, with ids, group records and names as a test needs them, raw or RLE.

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QString>
#include <QVector>
#include <QtEndian>

namespace PsdCraft
{
inline bool writeFile(const QString &path, const QByteArray &bytes)
{
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Every pixel of a crafted layer tells its own place in the layer, so a shifted or clipped copy shows.
inline QRgb patternPixel(int layer, int x, int y, int alpha)
{
  return qRgba(x * 16 + y, layer * 30, y * 16 + 5, alpha);
}

inline void appendU16(QByteArray &bytes, quint16 value)
{
  uchar data[2];
  qToBigEndian(value, data);
  bytes.append(reinterpret_cast<const char *>(data), 2);
}

inline void appendU32(QByteArray &bytes, quint32 value)
{
  uchar data[4];
  qToBigEndian(value, data);
  bytes.append(reinterpret_cast<const char *>(data), 4);
}

// One layer record of a crafted document: an RGB layer filled with patternPixel, or a group record.
struct CraftedLayer
{
  QString name;
  QRect rect;
  int alpha = 255;
  int opacity = 255;
  bool hidden = false;
  int section = -1; // the "lsct" type, none when negative
  qint64 id = -1;   // the "lyid" value, none when negative
  bool unicodeName = false;
  int zipCompression = 0; // 2 or 3: the channels say they are ZIP-compressed (their data stays raw or RLE)
};

inline QByteArray packRow(const QByteArray &row)
{
  // Literal packets only: the fixtures made by ImageMagick bring the repeat packets.
  QByteArray packed;
  for (int start = 0; start < row.size(); start += 128) {
    const QByteArray chunk = row.mid(start, 128);
    packed.append(char(chunk.size() - 1));
    packed.append(chunk);
  }
  return packed;
}

inline QByteArray channelData(const QVector<QByteArray> &rows, bool packBits)
{
  QByteArray data;
  appendU16(data, packBits ? 1 : 0);
  if (!packBits) {
    for (const QByteArray &row : rows)
      data.append(row);
    return data;
  }
  QByteArray packed;
  for (const QByteArray &row : rows) {
    const QByteArray packedRow = packRow(row);
    appendU16(data, quint16(packedRow.size()));
    packed.append(packedRow);
  }
  return data + packed;
}

// A version 1, 8-bit RGB document whose merged picture is the data given, under its compression field.
inline QByteArray craftDocument(QSize size, const QVector<CraftedLayer> &layers, bool packBits,
                                quint16 mergedCompression, const QByteArray &mergedData)
{
  QByteArray records, pixelData;
  for (int i = 0; i < layers.size(); ++i) {
    const CraftedLayer &layer = layers.at(i);
    QVector<QByteArray> channels;
    for (int component : {3, 0, 1, 2}) {
      QVector<QByteArray> rows;
      for (int y = 0; y < layer.rect.height(); ++y) {
        QByteArray row;
        for (int x = 0; x < layer.rect.width(); ++x) {
          const QRgb pixel = patternPixel(i, x, y, layer.alpha);
          row.append(char(component == 3   ? qAlpha(pixel)
                          : component == 0 ? qRed(pixel)
                          : component == 1 ? qGreen(pixel)
                                           : qBlue(pixel)));
        }
        rows.append(row);
      }
      channels.append(channelData(rows, packBits));
      if (layer.zipCompression)
        qToBigEndian(quint16(layer.zipCompression), channels.last().data());
    }
    appendU32(records, quint32(layer.rect.top()));
    appendU32(records, quint32(layer.rect.left()));
    appendU32(records, quint32(layer.rect.top() + layer.rect.height()));
    appendU32(records, quint32(layer.rect.left() + layer.rect.width()));
    appendU16(records, 4);
    const qint16 ids[] = {-1, 0, 1, 2};
    for (int c = 0; c < 4; ++c) {
      appendU16(records, quint16(ids[c]));
      appendU32(records, quint32(channels.at(c).size()));
      pixelData.append(channels.at(c));
    }
    records.append("8BIMnorm");
    records.append(char(layer.opacity)).append('\0').append(char(layer.hidden ? 0x02 : 0x00)).append('\0');

    QByteArray extra;
    appendU32(extra, 0);
    appendU32(extra, 0);
    const QByteArray legacyName = layer.unicodeName ? QByteArray("?") : layer.name.toUtf8();
    QByteArray pascal(1, char(legacyName.size()));
    pascal.append(legacyName);
    while (pascal.size() % 4)
      pascal.append('\0');
    extra.append(pascal);
    if (layer.unicodeName) {
      QByteArray block;
      appendU32(block, quint32(layer.name.size()));
      for (QChar c : layer.name)
        appendU16(block, c.unicode());
      extra.append("8BIMluni");
      appendU32(extra, quint32(block.size()));
      extra.append(block);
    }
    if (layer.id >= 0) {
      extra.append("8BIMlyid");
      appendU32(extra, 4);
      appendU32(extra, quint32(layer.id));
    }
    if (layer.section >= 0) {
      extra.append("8BIMlsct");
      appendU32(extra, 4);
      appendU32(extra, quint32(layer.section));
    }
    appendU32(records, quint32(extra.size()));
    records.append(extra);
  }

  QByteArray layerInfo;
  appendU16(layerInfo, quint16(layers.size()));
  layerInfo.append(records).append(pixelData);
  if (layerInfo.size() % 2)
    layerInfo.append('\0');
  QByteArray layerAndMask;
  appendU32(layerAndMask, quint32(layerInfo.size()));
  layerAndMask.append(layerInfo);
  appendU32(layerAndMask, 0);

  QByteArray document("8BPS");
  appendU16(document, 1);
  document.append(6, '\0');
  appendU16(document, 3);
  appendU32(document, quint32(size.height()));
  appendU32(document, quint32(size.width()));
  appendU16(document, 8);
  appendU16(document, 3);
  appendU32(document, 0);
  appendU32(document, 0);
  appendU32(document, quint32(layerAndMask.size()));
  document.append(layerAndMask);
  appendU16(document, mergedCompression);
  document.append(mergedData);
  return document;
}

// The same with an opaque white merged picture, raw.
inline QByteArray craftDocument(QSize size, const QVector<CraftedLayer> &layers, bool packBits)
{
  return craftDocument(size, layers, packBits, 0, QByteArray(3 * size.width() * size.height(), '\xff'));
}

inline QImage expectedPattern(QSize document, const QRect &rect, int layer, int alpha)
{
  QImage image(document, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  const QRect visible = rect & image.rect();
  for (int y = visible.top(); y <= visible.bottom(); ++y)
    for (int x = visible.left(); x <= visible.right(); ++x)
      image.setPixel(x, y, qPremultiply(patternPixel(layer, x - rect.left(), y - rect.top(), alpha)));
  return image;
}
}
