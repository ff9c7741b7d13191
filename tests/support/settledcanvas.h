#pragma once

// What a canvas shows once the pictures its paints asked for have been read and reduced in the background.

#include "sketcharea.h"

#include <QImage>
#include <QTest>
#include <QWidget>

namespace SettledCanvas
{
// Grabs widget (area or a window around it) until area's paints ask for nothing more, waiting 30 s at most for
// each round of background work; a null image when it did not end.
inline QImage grab(QWidget &widget, SketchArea &area)
{
  for (;;) {
    const QImage shown = widget.grab().toImage();
    if (!area.isLoadingPictures())
      return shown;
    if (!QTest::qWaitFor([&] { return !area.isLoadingPictures(); }, 30000))
      return QImage();
  }
}

inline QImage grab(SketchArea &area)
{
  return grab(area, area);
}
} // namespace SettledCanvas
