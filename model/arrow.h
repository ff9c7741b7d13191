#pragma once

#include "vectorobject.h"

#include <QChar>
#include <QColor>
#include <QList>
#include <QString>

#include <array>

class QFontMetricsF;

// The arrow's handles under a point.
enum ArrowHandle
{
  NoArrowHandle = -1,
  ArrowStartHandle = 1,
  ArrowMidHandle = 2,
  ArrowEndHandle = 3,
  ArrowStartWidthHandle = 4,
  ArrowEndWidthHandle = 5,
  ArrowEdgeHandle = 6
};

// One character of an arrow's text, placed on the curve at its baseline origin and turned by angle degrees
// (the curve's angle, counter-clockwise in QPainterPath's sense).
struct ArrowGlyph
{
  QChar character;
  QPointF position;
  double angle = 0.0;
};

// A thick arrow along a quadratic curve from Start through Mid to End, with a head and a text written
// along the curve. Edge holds the head's length (x) and half-width (y), both negative.
class Arrow : public VectorObject
{
public:
  Arrow();
  Arrow(const QPointF &start, const QPointF &end);

  void setStart(const QPointF &point);
  void setMid(const QPointF &point);
  void setEnd(const QPointF &point);

  // The width and head handles were dragged to p.
  void setStartWidthAt(const QPointF &p);
  void setEndWidthAt(const QPointF &p);
  void setEdgeAt(const QPointF &p);

  // Setters for values read from a file, kept within the same limits as the handles.
  void setStartWidth(double width);
  void setEndWidth(double width);
  void setEdge(const QPointF &edge);

  ArrowHandle getHandleAt(const QPointF &point) const;

  QPointF getStart() const { return m_start; }
  QPointF getEnd() const { return m_end; }
  QPointF getMid() const { return m_mid; }
  double getStartWidth() const { return m_startWidth; }
  double getEndWidth() const { return m_endWidth; }
  QPointF getEdge() const { return m_edge; }
  QPointF getStartLeft() const { return m_startLeft; }
  QPointF getStartRight() const { return m_startRight; }
  QPointF getMidLeft() const { return m_midLeft; }
  QPointF getMidRight() const { return m_midRight; }
  QPointF getEndLeft() const { return m_endLeft; }
  QPointF getEndRight() const { return m_endRight; }
  QPointF getHeadLeft() const { return m_headLeft; }
  QPointF getHeadRight() const { return m_headRight; }
  // Where the head meets the shaft.
  QPointF getNeck() const;
  QString getText() const { return ArrowText; }
  QColor getFillColor() const { return m_fillColor; }
  double getHandleSize() const { return m_handleSize; }
  double getZoom() const { return m_zoom; }
  int getTextAngle() const { return m_textAngle; }
  // An arrow pointing to the left writes its text backwards and upside down so that it reads left to right.
  bool isTextReversed() const { return m_textAngle < 0; }
  // The characters of the text, elided to the curve's length, as paint() places them for these metrics.
  QList<ArrowGlyph> layoutText(const QFontMetricsF &metrics) const;
  // The text's pixel size: the narrower of the two widths.
  int getTextPixelSize() const;

  void paint(QPainter *painter, bool forOutput) override;
  void drawHandles(QPainter *painter, double zoom) override;
  QRectF boundingRect() const override;
  QPolygonF outline() const override { return m_outline; }
  bool contains(const QPoint &point) const override;
  VectorObject *clone() const override;
  void translate(const QPointF &delta) override;

  QString ArrowText = QStringLiteral("OUT");
  int BorderSize = 1;
  bool dragging = false;

private:
  // The centres of the handles in ArrowHandle order, from ArrowStartHandle on.
  std::array<QPointF, 6> handleCenters() const;
  void updateOutline();
  void updateTextAngle();
  void paintText(QPainter *painter) const;

  QPointF m_start;
  QPointF m_end;
  QPointF m_mid;
  QPolygonF m_outline;
  double m_startWidth = 10.0;
  double m_endWidth = 10.0;
  QPointF m_edge;
  QPointF m_startLeft, m_startRight, m_midLeft, m_midRight, m_endLeft, m_endRight, m_headLeft, m_headRight;
  QColor m_fillColor = QColor(255, 215, 0);
  double m_handleSize = 0.0;
  // Until the first handle drawing the handles are tested at the canvas's natural size.
  double m_zoom = 1.0;
  int m_textAngle = 0;
};
