#pragma once

// What a canvas shows once the pictures its paints asked for have been read and reduced in the background.

#include "sanitizedbuild.h"
#include "sketcharea.h"
#include "timedwait.h"

#include <QImage>
#include <QList>
#include <QTest>
#include <QWidget>

namespace SettledCanvas
{
// Whether area's paints wait for pictures read or layers composed in the background.
inline bool isWaiting(const SketchArea &area)
{
  return area.isLoadingPictures() || area.isComposing();
}

// How long a round of background work may last: instrumented builds run it several times slower.
#ifdef SANITIZED_BUILD
constexpr int roundLimitMs = 120000;
#else
constexpr int roundLimitMs = 30000;
#endif

// Grabs widget (a window around the areas) until the areas' paints ask for nothing more, waiting for each round of
// background work. A round that does not end within limitMs, and paints that still ask for more after fifty rounds
// (a canvas that never settles), fail the running test with that reason and give a null image.
inline QImage grab(QWidget &widget, const QList<SketchArea *> &areas, int limitMs = roundLimitMs)
{
  const auto anyWaiting = [&areas] {
    for (const SketchArea *area : areas)
      if (isWaiting(*area))
        return true;
    return false;
  };
  for (int round = 0; round < 50; ++round) {
    const QImage shown = widget.grab().toImage();
    if (!anyWaiting())
      return shown;
    if (!QTest::qWaitFor([&] { return !anyWaiting(); }, limitMs)) {
      TimedWait::gaveUp(QStringLiteral("the canvas did not settle: its background work of round %1 went on past %2 s")
                            .arg(round + 1)
                            .arg(limitMs / 1000.0));
      return QImage();
    }
  }
  TimedWait::gaveUp(QStringLiteral("the canvas did not settle: its paints still asked for more after 50 rounds"));
  return QImage();
}

// Grabs widget (area or a window around it) until area's paints ask for nothing more, as above.
inline QImage grab(QWidget &widget, SketchArea &area, int limitMs = roundLimitMs)
{
  return grab(widget, QList<SketchArea *>{&area}, limitMs);
}

inline QImage grab(SketchArea &area, int limitMs = roundLimitMs)
{
  return grab(area, area, limitMs);
}

// What a new canvas of area's size and settings shows of area's sketch once settled: what area should show. A
// canvas not shown in time fails the running test, as a grab does.
inline QImage grabAfresh(const SketchArea &area)
{
  SketchArea fresh;
  fresh.vectorObjectsVisible = area.vectorObjectsVisible;
  fresh.heightFollowsWidth = area.heightFollowsWidth;
  fresh.resize(area.size());
  fresh.setSketch(area.getSketch());
  fresh.show();
  if (!QTest::qWaitForWindowExposed(&fresh, 30000)) {
    TimedWait::gaveUp(QStringLiteral("a fresh canvas was not shown within 30 s"));
    return QImage();
  }
  return grab(fresh);
}
} // namespace SettledCanvas
