/*
 * Turns single values into XML text or attributes and back. Each writer takes the stream writer
 * and an element name, and each compound reader uses the same attribute names as its writer, so a
 * change to one side must be made on the other. Reals pass through one formatter on the way out
 * and are checked for finiteness on the way in; flags travel as integers. Readers of element text
 * move the stream to the end tag, while attribute readers leave it on the start tag, so their
 * caller must then finish the element before reading on.
 */
#include "storyboardxmlvalues.h"

#include "placement.h"

#include <QXmlStreamWriter>

void writeIntElement(QXmlStreamWriter &writer, const QString &name, int value)
{
  writer.writeTextElement(name, QString::number(value));
}

QString realToText(double value)
{
  // Six significant digits, not six decimals, are kept: 1920.1234 becomes "1920.12" and 1234567.8
  // becomes "1.23457e+06". A value with more digits therefore comes back rounded.
  return QString::number(value, 'g', 6);
}

void writeRealElement(QXmlStreamWriter &writer, const QString &name, double value)
{
  writer.writeTextElement(name, realToText(value));
}

QString xmlSafeText(const QString &text)
{
  QString result;
  result.reserve(text.size());
  const int size = text.size();
  for (int i = 0; i < size; ++i) {
    const QChar c = text.at(i);
    // A valid pair is copied whole and the index moves past its low half. A high surrogate at the
    // very end, or without a low one after it, falls through to the test below and is dropped.
    if (c.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
      result.append(c).append(text.at(++i));
      continue;
    }
    const char16_t u = c.unicode();
    // From 0x20 up, only surrogates and the two noncharacters are refused; below it, only tab,
    // line feed and carriage return pass.
    const bool allowed = u >= 0x20 ? !c.isSurrogate() && u != 0xFFFE && u != 0xFFFF : u == 0x9 || u == 0xA || u == 0xD;
    if (allowed)
      result.append(c);
  }
  // Characters are only ever dropped, so equal sizes mean equal text. "a", U+0001, "b" has size 3
  // and leaves "ab" with size 2, so the filtered copy is returned.
  return result.size() == size ? text : result;
}

void writeStringElement(QXmlStreamWriter &writer, const QString &name, const QString &text)
{
  writer.writeTextElement(name, xmlSafeText(text));
}

void writeFlagElement(QXmlStreamWriter &writer, const QString &name, bool value)
{
  writeIntElement(writer, name, value ? 1 : 0);
}

int readIntText(QXmlStreamReader &reader)
{
  // Text that is not a whole number, such as "12.5", reads as 0. A child element inside the text
  // puts the reader into its error state.
  return reader.readElementText().toInt();
}

double readRealText(QXmlStreamReader &reader)
{
  // Text that does not parse, and "nan" or "inf" that would poison every later computation, read as 0.
  bool ok = false;
  const double value = reader.readElementText().toDouble(&ok);
  return ok && qIsFinite(value) ? value : 0.0;
}

bool readFlagText(QXmlStreamReader &reader)
{
  // Any nonzero number counts as set, but a word such as "true" does not parse and so reads as
  // false.
  return readIntText(reader) != 0;
}

void writePointElement(QXmlStreamWriter &writer, const QString &name, const QPointF &point)
{
  // The attributes must follow at once: the stream writer accepts them only until other content is
  // written.
  writer.writeEmptyElement(name);
  writer.writeAttribute(QStringLiteral("X"), realToText(point.x()));
  writer.writeAttribute(QStringLiteral("Y"), realToText(point.y()));
}

void writeRectElement(QXmlStreamWriter &writer, const QRectF &rect, const QString &name)
{
  writer.writeEmptyElement(name.isEmpty() ? QStringLiteral("Rect") : name);
  writer.writeAttribute(QStringLiteral("X"), realToText(rect.x()));
  writer.writeAttribute(QStringLiteral("Y"), realToText(rect.y()));
  writer.writeAttribute(QStringLiteral("W"), realToText(rect.width()));
  writer.writeAttribute(QStringLiteral("H"), realToText(rect.height()));
}

void writeSizeElement(QXmlStreamWriter &writer, const QString &name, int width, int height)
{
  writer.writeEmptyElement(name);
  writer.writeAttribute(QStringLiteral("width"), QString::number(width));
  writer.writeAttribute(QStringLiteral("height"), QString::number(height));
}

void writeColorElement(QXmlStreamWriter &writer, const QString &name, const QColor &color)
{
  // Alpha is not stored, so a translucent colour comes back opaque.
  writer.writeEmptyElement(name);
  writer.writeAttribute(QStringLiteral("R"), QString::number(color.red()));
  writer.writeAttribute(QStringLiteral("G"), QString::number(color.green()));
  writer.writeAttribute(QStringLiteral("B"), QString::number(color.blue()));
}

void writeMatrixElement(QXmlStreamWriter &writer, const QString &name, const QTransform &matrix)
{
  // Only the affine part is stored; the reader's six-argument constructor fills the projective
  // terms with 0, 0 and 1.
  writer.writeEmptyElement(name);
  writer.writeAttribute(QStringLiteral("m11"), realToText(matrix.m11()));
  writer.writeAttribute(QStringLiteral("m12"), realToText(matrix.m12()));
  writer.writeAttribute(QStringLiteral("m21"), realToText(matrix.m21()));
  writer.writeAttribute(QStringLiteral("m22"), realToText(matrix.m22()));
  writer.writeAttribute(QStringLiteral("dx"), realToText(matrix.dx()));
  writer.writeAttribute(QStringLiteral("dy"), realToText(matrix.dy()));
}

QString readTextAttribute(const QXmlStreamReader &reader, const QString &name)
{
  return reader.attributes().value(name).toString();
}

int readIntAttribute(const QXmlStreamReader &reader, const QString &name)
{
  return reader.attributes().value(name).toInt();
}

double readRealAttribute(const QXmlStreamReader &reader, const QString &name)
{
  bool ok = false;
  // An absent attribute fails to parse like malformed text, so both give 0.
  const double value = reader.attributes().value(name).toDouble(&ok);
  return ok && qIsFinite(value) ? value : 0.0;
}

QPointF readPointAttributes(const QXmlStreamReader &reader)
{
  return QPointF(readRealAttribute(reader, QStringLiteral("X")), readRealAttribute(reader, QStringLiteral("Y")));
}

QRectF readRectAttributes(const QXmlStreamReader &reader)
{
  return QRectF(readRealAttribute(reader, QStringLiteral("X")), readRealAttribute(reader, QStringLiteral("Y")),
                readRealAttribute(reader, QStringLiteral("W")), readRealAttribute(reader, QStringLiteral("H")));
}

QSize readSizeAttributes(const QXmlStreamReader &reader)
{
  // With both attributes absent this is a 0 by 0 size, which is null but not invalid as a default
  // QSize is.
  return QSize(readIntAttribute(reader, QStringLiteral("width")), readIntAttribute(reader, QStringLiteral("height")));
}

QColor readColorAttributes(const QXmlStreamReader &reader)
{
  QColor color;
  // Clamping keeps the colour valid, since QColor rejects components outside 0 to 255: 300 becomes
  // 255 and -5 becomes 0. Absent components give opaque black.
  color.setRgb(qBound(0, readIntAttribute(reader, QStringLiteral("R")), 255),
               qBound(0, readIntAttribute(reader, QStringLiteral("G")), 255),
               qBound(0, readIntAttribute(reader, QStringLiteral("B")), 255), 255);
  return color;
}

QTransform readMatrixAttributes(const QXmlStreamReader &reader)
{
  return QTransform(readRealAttribute(reader, QStringLiteral("m11")), readRealAttribute(reader, QStringLiteral("m12")),
                    readRealAttribute(reader, QStringLiteral("m21")), readRealAttribute(reader, QStringLiteral("m22")),
                    readRealAttribute(reader, QStringLiteral("dx")), readRealAttribute(reader, QStringLiteral("dy")));
}

void skipUnknownElement(QXmlStreamReader &reader)
{
  // The start tag already read counts as one level. For an element holding one empty child the
  // depth goes 1, 2, 1, 0, because an empty element also reports an end tag. A parse error makes
  // atEnd() true, which ends the loop.
  int depth = 1;
  while (depth > 0 && !reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::StartElement)
      ++depth;
    else if (token == QXmlStreamReader::EndElement)
      --depth;
  }
}

void finishAttributeElement(QXmlStreamReader &reader)
{
  // Needed even for an empty element: its end tag is still to come, and readChildElements would
  // take it for the parent's end and stop early.
  skipUnknownElement(reader);
}

void writePlacementElement(QXmlStreamWriter &writer, const QString &name, const Placement &placement)
{
  writer.writeEmptyElement(name);
  writer.writeAttribute(QStringLiteral("posX"), realToText(placement.posX));
  writer.writeAttribute(QStringLiteral("posY"), realToText(placement.posY));
  writer.writeAttribute(QStringLiteral("scaleX"), realToText(placement.scaleX));
  writer.writeAttribute(QStringLiteral("scaleY"), realToText(placement.scaleY));
  writer.writeAttribute(QStringLiteral("angle"), realToText(placement.angle));
  writer.writeAttribute(QStringLiteral("centerX"), realToText(placement.centerX));
  writer.writeAttribute(QStringLiteral("centerY"), realToText(placement.centerY));
}

Placement readPlacementAttributes(const QXmlStreamReader &reader)
{
  // The constructor takes the centre before the scale, unlike the order in which the attributes
  // are written. Lookup is by name, so only the argument order here matters.
  return Placement(
      readRealAttribute(reader, QStringLiteral("posX")), readRealAttribute(reader, QStringLiteral("posY")),
      readRealAttribute(reader, QStringLiteral("centerX")), readRealAttribute(reader, QStringLiteral("centerY")),
      readRealAttribute(reader, QStringLiteral("scaleX")), readRealAttribute(reader, QStringLiteral("scaleY")),
      readRealAttribute(reader, QStringLiteral("angle")));
}
