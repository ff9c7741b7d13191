#pragma once

#include "colorswatches.h"

#include <QColor>
#include <QRect>
#include <QVector>
#include <QWidget>

class QPen;

// The strip of four drawing-colour swatches beside the tools. A click makes a swatch current and hands its
// colour to the owning window, a double click edits the swatch's colour in a colour dialog and hands the chosen
// colour over. The window connects drawingColorChosen to its drawing-colour setter (the main window's or the
// exposure-sheet window's); the swatch itself changes only through setColor, which the undoable colour step of
// TApp calls.
class ColorChooser : public QWidget, public ColorSwatches
{
  Q_OBJECT

public:
  explicit ColorChooser(QWidget *parent = nullptr);

  void setCurrentIndex(int index);
  int getCurrentIndex() const override { return currentIndex; }
  QColor getColor(int index) const override;
  QColor getCurrentColor() const override;
  void setColor(int index, const QColor &color) override;

  // Set by the exposure-sheet window on its own chooser.
  bool ownedByXSheetWindow = false;

  // Swatch i as painted and hit by the mouse.
  QRect swatchRect(int index) const;

  // The 2-pixel frame around the current swatch, shared with the preset chooser.
  static const QPen &framePen();

signals:
  // A colour for the window's drawing colour: the current swatch's on a click, the dialog's choice on a double
  // click.
  void drawingColorChosen(const QColor &color);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;

  // Asks the user for a colour starting from initial; an invalid colour means cancelled. Tests answer here.
  virtual QColor askForColor(const QColor &initial);

private:
  int swatchAt(const QPoint &pos) const;
  void pickAt(const QPoint &pos);

  int swatchPitch = 20;
  QRect swatchRects[4];
  int currentIndex = 0;
  QVector<QColor> colors;
};
