#pragma once

#include "reducedlayers.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QObject>
#include <QTransform>

#include <atomic>
#include <functional>
#include <memory>

template <typename Key>
class TKeyedTasks;

class QPainter;

// A canvas's layers composed over its whole widget, kept between paints while what they show and the view stay.
// Composing them again draws every layer over the whole widget, which for many large layers takes longer than a
// paint may hold the GUI thread. When only the view changed, the composition is made on the loading pool while the
// last one, moved to the new view, stands in for it (the edges it does not cover drawn directly): it may, since it
// shows the same pixels. A wheel flick then paints the old composition a few times and composes the layers once.
class ComposedLayers
{
public:
  // background fills what the layers leave uncovered; arrived is called on the GUI thread whenever a composition
  // made on the loading pool arrives.
  ComposedLayers(const QColor &background, std::function<void()> arrived);
  ~ComposedLayers();
  ComposedLayers(const ComposedLayers &) = delete;
  ComposedLayers &operator=(const ComposedLayers &) = delete;

  // Paints the frame over a widget of size and device pixel ratio under view, with the painter's matrix reset. When
  // what the frame shows is not what the kept composition shows, it is composed again: on the loading pool when the
  // kept one can stand in for it meanwhile, here otherwise. A frame with pictures standing in for others that are
  // coming is composed once they have come.
  void paint(QPainter &painter, const ReducedLayers::Frame &frame, const QTransform &view, const QSize &size,
             qreal ratio, bool picturesComing);
  // A composition is being made on the loading pool.
  bool isComposing() const { return m_composing; }
  // How many times the layers were composed so far, for tests.
  int count() const { return m_count; }
  // Forgets the kept composition and the one being made.
  void clear();

private:
  struct Composition
  {
    QImage image;
    // What it shows, in what view, at what size: a paint with the same draws it as it is.
    QByteArray key;
    // The pixels and placements of the layers it shows, when it showed them all as they were: only then may it
    // stand in for a composition of the same layers in another view.
    QByteArray content;
    QTransform view;
    int generation = 0;
  };
  // Composes the frame into composition, painting over its picture when it has one of the size to itself.
  static void compose(Composition &composition, const ReducedLayers::Frame &frame, const QTransform &view,
                      const QSize &size, qreal ratio, const QColor &background);
  // Draws the kept composition moved to view, and the frame directly where it does not reach.
  void standIn(QPainter &painter, const ReducedLayers::Frame &frame, const QTransform &view, const QSize &size);
  void arrive(Composition composition);

  QColor m_background;
  std::function<void()> m_arrived;
  Composition m_kept;
  // A picture of the last size no longer shown, for the next composition made on the pool.
  QImage m_spare;
  int m_count = 0;
  int m_generation = 0;
  bool m_composing = false;
  // The composition made on the pool comes back through this object, and is no longer wanted once it goes.
  QObject m_context;
  std::atomic<bool> m_going{false};
  int m_nextTask = 0;
  std::unique_ptr<TKeyedTasks<int>> m_tasks;
};
