#pragma once

#include <QColor>
#include <QCursor>
#include <QImage>
#include <QPixmap>

// The pictures the stamp tools repeat along a stroke: square, side int(size), transparent around the brush.
// Built once when the tool becomes current or a property (the drawing colour included) changes.
namespace BrushStamp
{
// A solid antialiased disc in the colour with a one-pixel margin.
QImage paintBrush(double size, const QColor &colour);
// A soft disc whose alpha falls from 0.2 of the colour's at the centre to 0 at the rim, so that overlapping
// stamps build up the paint.
QImage airBrush(double size, const QColor &colour);
// White, fully opaque out to 0.6 of the radius and fading to transparent at the rim.
QImage eraser(double size);
} // namespace BrushStamp

// The on-screen outline of a raster tool's brush: a circle as wide as the brush at the current zoom, with its
// hot spot at the centre. The picture is rebuilt only when that width changes, so pointer moves reuse it.
class BrushCursor
{
public:
  enum class Kind
  {
    Brush,
    Eraser,
    Pencil
  };

  explicit BrushCursor(Kind kind);

  // Brings the picture up to date for a brush of size sketch units shown at zoom screen pixels per unit;
  // returns true when it had to be rebuilt.
  bool update(double size, double zoom);

  // The diameter the picture was built for; -1 before the first update.
  double diameter() const { return m_diameter; }
  const QPixmap &picture() const { return m_picture; }
  QCursor cursor() const { return QCursor(m_picture); }

  // The outline picture of side n: black circle, white circle inside it, black dot at the centre of a circle
  // of the given diameter with four white points around it.
  static QPixmap circlePicture(int side, double diameter);

private:
  double clampedDiameter(double size, double zoom) const;

  Kind m_kind;
  double m_diameter = -1.0;
  QPixmap m_picture;
};
