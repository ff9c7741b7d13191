#pragma once

#include <QColor>

// The four colour swatches of a colour chooser as the application object sees them; the choosers of the main
// window and of the exposure-sheet window implement it.
class ColorSwatches
{
public:
  virtual ~ColorSwatches() = default;

  // The swatch's colour; an invalid colour outside 0..3.
  virtual QColor getColor(int swatch) const = 0;
  // Sets a swatch and repaints; indices outside 0..3 are ignored.
  virtual void setColor(int swatch, const QColor &color) = 0;
  virtual QColor getCurrentColor() const = 0;
  // The index (0..3) of the current swatch.
  virtual int getCurrentIndex() const = 0;
};
