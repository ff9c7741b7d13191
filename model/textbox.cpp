/*
 * Keeps a rich-text document and a box whose size is taken from it. Changing the text through
 * setHtml() measures the document again, while painting, hit testing and the outline work from the
 * box.
 */
#include "textbox.h"

#include <QFont>
#include <QPainter>
#include <QTextDocument>

namespace
{
const int defaultPointSize = 30;
}

Text::Text() : VectorObject(TextType), m_document(new QTextDocument())
{
  QFont font = m_document->defaultFont();
  font.setPointSize(defaultPointSize);
  // Set before the first measurement, so that even an empty box has the height of this font.
  m_document->setDefaultFont(font);
  m_document->setHtml(QString());
  updateSizeFromDocument();
}

Text::~Text()
{
  delete m_document;
}

void Text::setHtml(const QString &html)
{
  m_document->setHtml(html);
  updateSizeFromDocument();
}

QString Text::getHtml() const
{
  return m_document->toHtml();
}

void Text::updateSizeFromDocument()
{
  m_rect.setSize(m_document->size());
}

void Text::paint(QPainter *painter, bool forOutput)
{
  Q_UNUSED(forOutput);
  painter->save();
  // The document draws from its own origin, so the painter is moved to the box's corner.
  painter->translate(m_rect.topLeft());
  m_document->drawContents(painter, QRectF());
  painter->restore();
}

void Text::drawHandles(QPainter *painter, double zoom)
{
  Q_UNUSED(zoom);
  painter->setPen(Qt::black);
  painter->setBrush(Qt::NoBrush);
  painter->drawRect(m_rect);
}

QPolygonF Text::outline() const
{
  return QPolygonF(m_rect);
}

bool Text::contains(const QPoint &point) const
{
  return m_rect.contains(point);
}

VectorObject *Text::clone() const
{
  auto *copy = new Text();
  // Copied first for its position; setHtml() then renews only the size.
  copy->m_rect = m_rect;
  copy->setHtml(getHtml());
  return copy;
}
