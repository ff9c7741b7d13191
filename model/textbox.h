#pragma once

#include "vectorobject.h"

#include <QRectF>
#include <QString>

class QTextDocument;

// A rich-text box placed on a panel's drawing: a document drawn from the top-left corner of its box, whose
// size follows the document's size. The box owns its document.
class Text : public VectorObject
{
public:
  Text();
  ~Text() override;

  Text(const Text &) = delete;
  Text &operator=(const Text &) = delete;

  QTextDocument *getDocument() const { return m_document; }
  void setHtml(const QString &html);
  QString getHtml() const;
  // The box takes the document's size, after the document was edited in place.
  void updateSizeFromDocument();

  QRectF getRect() const { return m_rect; }
  void setRect(const QRectF &rect) { m_rect = rect; }

  void paint(QPainter *painter, bool forOutput) override;
  void drawHandles(QPainter *painter, double zoom) override;
  QRectF boundingRect() const override { return m_rect; }
  QPolygonF outline() const override;
  bool contains(const QPoint &point) const override;
  VectorObject *clone() const override;
  void translate(const QPointF &delta) override { m_rect.translate(delta); }

private:
  QTextDocument *m_document;
  QRectF m_rect;
};
