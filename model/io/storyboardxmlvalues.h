#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTransform>
#include <QXmlStreamReader>

class QXmlStreamWriter;

// Encodings of single values in the storyboard file. A value is either the text of a child element or an
// attribute of an empty child element; readers take an absent or unreadable value as 0.

// Text elements.
void writeIntElement(QXmlStreamWriter &writer, const QString &name, int value);
void writeRealElement(QXmlStreamWriter &writer, const QString &name, double value);
void writeFlagElement(QXmlStreamWriter &writer, const QString &name, bool value);
// A string as the text of an element, without the characters that XML cannot hold.
void writeStringElement(QXmlStreamWriter &writer, const QString &name, const QString &text);
QString realToText(double value);
// The text without the characters that XML 1.0 cannot hold (control characters other than tab, line feed and
// carriage return, U+FFFE, U+FFFF and unpaired surrogates); the stream writer refuses the whole document
// when it meets one, so a stray character pasted into a note would make every save fail.
QString xmlSafeText(const QString &text);

// Each reads the text of the element the stream stands on and leaves the stream on its end tag.
int readIntText(QXmlStreamReader &reader);
double readRealText(QXmlStreamReader &reader);
bool readFlagText(QXmlStreamReader &reader);

// Attribute elements: one empty element carrying its value in attributes.
void writePointElement(QXmlStreamWriter &writer, const QString &name, const QPointF &point);
void writeRectElement(QXmlStreamWriter &writer, const QRectF &rect, const QString &name = QString());
void writeSizeElement(QXmlStreamWriter &writer, const QString &name, int width, int height);
void writeColorElement(QXmlStreamWriter &writer, const QString &name, const QColor &color);
void writeMatrixElement(QXmlStreamWriter &writer, const QString &name, const QTransform &matrix);

// Each reads only the attributes of the start tag the stream stands on and leaves the stream where it is.
int readIntAttribute(const QXmlStreamReader &reader, const QString &name);
double readRealAttribute(const QXmlStreamReader &reader, const QString &name);
QString readTextAttribute(const QXmlStreamReader &reader, const QString &name);
QPointF readPointAttributes(const QXmlStreamReader &reader);
QRectF readRectAttributes(const QXmlStreamReader &reader);
QSize readSizeAttributes(const QXmlStreamReader &reader);
QColor readColorAttributes(const QXmlStreamReader &reader);
QTransform readMatrixAttributes(const QXmlStreamReader &reader);

// Consumes the element whose start tag the stream stands on, with all its descendants, and returns with the
// stream on its end tag (or at the end of a broken stream). Works without recursion, so no nesting depth in a
// damaged file can exhaust the stack.
void skipUnknownElement(QXmlStreamReader &reader);

// Reads on to the end tag of the attribute element the stream stands on, skipping anything inside it.
void finishAttributeElement(QXmlStreamReader &reader);

// Reads an attribute element with one of the attribute readers above and leaves the stream on its end tag.
template <class ReadAttributes>
auto readAttributeElement(QXmlStreamReader &reader, ReadAttributes readAttributes)
{
  const auto value = readAttributes(reader);
  finishAttributeElement(reader);
  return value;
}

// Calls handleChild(name) on every child start tag of the element the stream stands on and returns on that
// element's end tag; handleChild must consume the child up to its end tag and return false when it did not
// know the child, which is then skipped whole.
template <class Handler>
void readChildElements(QXmlStreamReader &reader, Handler handleChild)
{
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::EndElement)
      return;
    if (token != QXmlStreamReader::StartElement)
      continue;
    if (!handleChild(reader.name()))
      skipUnknownElement(reader);
  }
}

// Calls readChild() on every child element of the given name, which must consume it up to its end tag; every
// other child is skipped whole.
template <class Reader>
void readChildrenNamed(QXmlStreamReader &reader, QLatin1String name, Reader readChild)
{
  readChildElements(reader, [&](QStringView child) {
    if (child != name)
      return false;
    readChild();
    return true;
  });
}

class Placement;
// The placement element: seven real attributes "posX", "posY", "scaleX", "scaleY", "angle", "centerX",
// "centerY"; an absent attribute reads as 0.
void writePlacementElement(QXmlStreamWriter &writer, const QString &name, const Placement &placement);
Placement readPlacementAttributes(const QXmlStreamReader &reader);
