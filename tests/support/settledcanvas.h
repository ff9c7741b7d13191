#pragma once

// What a canvas shows once the pictures its paints asked for have been read and reduced in the background.

#include "sketcharea.h"

#include <QImage>
#include <QTest>
#include <QWidget>

namespace SettledCanvas
{
// Whether area's paints wait for pictures read or layers composed in the background.
inline bool isWaiting(const SketchArea &area)
{
  return area.isLoadingPictures() || area.isComposing();
}

// Grabs widget (area or a window around it) until area's paints ask for nothing more, waiting 30 s at most for
// each round of background work; a null image when it did not end, or when the paints still asked for more after
// fifty rounds (a canvas that never settles).
inline QImage grab(QWidget &widget, SketchArea &area)
{
  for (int round = 0; round < 50; ++round) {
    const QImage shown = widget.grab().toImage();
    if (!isWaiting(area))
      return shown;
    if (!QTest::qWaitFor([&] { return !isWaiting(area); }, 30000))
      return QImage();
  }
  return QImage();
}

inline QImage grab(SketchArea &area)
{
  return grab(area, area);
}

// What a new canvas of area's size and settings shows of area's sketch once settled: what area should show.
inline QImage grabAfresh(const SketchArea &area)
{
  SketchArea fresh;
  fresh.vectorObjectsVisible = area.vectorObjectsVisible;
  fresh.heightFollowsWidth = area.heightFollowsWidth;
  fresh.resize(area.size());
  fresh.setSketch(area.getSketch());
  fresh.show();
  if (!QTest::qWaitForWindowExposed(&fresh, 30000))
    return QImage();
  return grab(fresh);
}
} // namespace SettledCanvas
