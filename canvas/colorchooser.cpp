/*
 * Shows four colour swatches in a row, with a frame around the current one, and reports the chosen
 * drawing colour through drawingColorChosen. The current index and the four colours are its state;
 * mouse presses and setCurrentIndex change the index, setColor changes a colour. A double click
 * sends out a colour from the dialog without storing it, so the swatch itself changes only through
 * setColor.
 */
#include "colorchooser.h"

#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>

namespace
{
bool isSwatchIndex(int index)
{
  return index >= 0 && index < 4;
}
} // namespace

ColorChooser::ColorChooser(QWidget *parent) : QWidget(parent)
{
  setFixedSize(90, 30);
  setMouseTracking(true);
  // A QRect built from two points includes both, so each swatch covers 19 by 19 pixels.
  for (int i = 0; i < 4; ++i)
    swatchRects[i] = QRect(QPoint(5 + swatchPitch * i, 5), QPoint(23 + swatchPitch * i, 23));
  colors = {QColor(Qt::black), QColor(Qt::red), QColor(68, 64, 240), QColor(36, 218, 0)};
}

const QPen &ColorChooser::framePen()
{
  static const QPen pen(QBrush(QColor(168, 180, 37)), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  return pen;
}

QRect ColorChooser::swatchRect(int index) const
{
  return isSwatchIndex(index) ? swatchRects[index] : QRect();
}

// Emits even if the index is already current; an index outside 0 to 3 is ignored.
void ColorChooser::setCurrentIndex(int index)
{
  if (!isSwatchIndex(index))
    return;
  currentIndex = index;
  emit drawingColorChosen(getCurrentColor());
  update();
}

QColor ColorChooser::getColor(int index) const
{
  return isSwatchIndex(index) ? colors.at(index) : QColor();
}

QColor ColorChooser::getCurrentColor() const
{
  return colors.at(currentIndex);
}

// Repaints without emitting, even for the current swatch.
void ColorChooser::setColor(int index, const QColor &color)
{
  if (!isSwatchIndex(index))
    return;
  colors[index] = color;
  update();
}

int ColorChooser::swatchAt(const QPoint &pos) const
{
  for (int i = 0; i < 4; ++i)
    if (swatchRects[i].contains(pos))
      return i;
  return -1;
}

void ColorChooser::pickAt(const QPoint &pos)
{
  const int index = swatchAt(pos);
  if (index >= 0)
    currentIndex = index;
}

void ColorChooser::paintEvent(QPaintEvent *)
{
  QPainter painter(this);
  for (int i = 0; i < 4; ++i) {
    const QRect &r = swatchRects[i];
    painter.fillRect(r, colors.at(i));
    painter.setPen(Qt::black);
    // drawRect reaches one pixel past its rectangle, so the black line falls on the swatch's own
    // edge and the white one just inside.
    painter.drawRect(QRect(r.topLeft(), r.bottomRight() - QPoint(1, 1)));
    painter.setPen(Qt::white);
    painter.drawRect(QRect(r.topLeft() + QPoint(1, 1), r.bottomRight() - QPoint(2, 2)));
  }
  painter.setPen(framePen());
  painter.setBrush(Qt::NoBrush);
  // Must use the same offset and pitch as the swatches in the constructor, or the frame would
  // drift off them.
  const int x = 5 + swatchPitch * currentIndex;
  painter.drawRect(QRect(QPoint(x, 5), QPoint(x + 19, 24)));
}

// A press between swatches keeps the index but still emits the current colour.
void ColorChooser::mousePressEvent(QMouseEvent *event)
{
  pickAt(event->position().toPoint());
  emit drawingColorChosen(getCurrentColor());
  update();
}

void ColorChooser::mouseDoubleClickEvent(QMouseEvent *event)
{
  pickAt(event->position().toPoint());
  update();
  const QColor chosen = askForColor(getCurrentColor());
  // Cancelling the dialog gives an invalid colour, and nothing is emitted.
  if (chosen.isValid())
    emit drawingColorChosen(chosen);
}

QColor ColorChooser::askForColor(const QColor &initial)
{
  return QColorDialog::getColor(initial, this);
}

void ColorChooser::mouseMoveEvent(QMouseEvent *event)
{
  const int index = swatchAt(event->position().toPoint());
  // Between swatches the last tooltip stays set.
  if (index < 0)
    return;
  static const char *const tips[4] = {QT_TR_NOOP("Color 1 (Ctrl+1)"), QT_TR_NOOP("Color 2 (Ctrl+2)"),
                                      QT_TR_NOOP("Color 3 (Ctrl+3)"), QT_TR_NOOP("Color 4 (Ctrl+4)")};
  setToolTip(tr(tips[index]));
}
