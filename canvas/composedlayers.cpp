#include "composedlayers.h"

#include "tkeyedtasks.h"
#include "tthreadpools.h"

#include <QDataStream>
#include <QPainter>
#include <QPolygonF>
#include <QRegion>

ComposedLayers::ComposedLayers(const QColor &background, std::function<void()> arrived)
    : m_background(background), m_arrived(std::move(arrived)),
      m_tasks(std::make_unique<TKeyedTasks<int>>(TThreadPools::loading()))
{
}

// A composition not yet begun is not made; one under way is waited for, and its hand-back goes with the context.
ComposedLayers::~ComposedLayers()
{
  m_going = true;
  m_tasks.reset();
}

void ComposedLayers::clear()
{
  ++m_generation;
  m_kept = Composition();
}

void ComposedLayers::compose(Composition &composition, const ReducedLayers::Frame &frame, const QTransform &view,
                             const QSize &size, qreal ratio, const QColor &background)
{
  // A picture of the same size is painted over again: the memory of a new one costs more to touch the first time than
  // the whole composition takes to draw.
  QImage &image = composition.image;
  const QSize pixels = (QSizeF(size) * ratio).toSize();
  if (image.size() != pixels || !image.isDetached())
    image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
  composition.view = view;
  composition.content = frame.current ? frame.content : QByteArray();
  if (image.isNull())
    return;
  image.setDevicePixelRatio(ratio);
  image.fill(background);
  QPainter painter(&image);
  painter.setTransform(view);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  ReducedLayers::draw(painter, frame);
}

void ComposedLayers::paint(QPainter &painter, const ReducedLayers::Frame &frame, const QTransform &view,
                           const QSize &size, qreal ratio, bool picturesComing)
{
  QByteArray key = frame.shown;
  {
    QDataStream stream(&key, QIODevice::Append);
    stream << view << size << ratio;
  }
  if (key != m_kept.key || m_kept.image.isNull()) {
    const bool standsIn = !m_kept.image.isNull() && !m_kept.content.isEmpty() && m_kept.content == frame.content &&
                          (frame.current || picturesComing);
    if (standsIn) {
      standIn(painter, frame, view, size);
      // Composed from pictures that all show their layers as they are; one composition at a time.
      if (frame.current && !m_composing) {
        m_composing = true;
        const int generation = m_generation;
        const QColor background = m_background;
        Composition spare;
        spare.image = std::move(m_spare);
        // Each composition under a key of its own: the next may start before the pool lets go of this one's key.
        m_tasks->start(m_nextTask++, [=, composition = std::move(spare)]() mutable {
          if (m_going)
            return;
          compose(composition, frame, view, size, ratio, background);
          composition.key = key;
          composition.generation = generation;
          TThreadPools::handBack(&m_context, [this, composition = std::move(composition)]() mutable {
            arrive(std::move(composition));
          });
        });
      }
      return;
    }
    compose(m_kept, frame, view, size, ratio, m_background);
    m_kept.key = key;
    m_kept.generation = m_generation;
    ++m_count;
  }
  painter.drawImage(QPoint(0, 0), m_kept.image);
}

void ComposedLayers::standIn(QPainter &painter, const ReducedLayers::Frame &frame, const QTransform &view,
                             const QSize &size)
{
  const QTransform move = m_kept.view.inverted() * view;
  painter.save();
  painter.setTransform(move);
  painter.drawImage(QPoint(0, 0), m_kept.image);
  // A pixel along the moved picture's edge is only partly covered by it: the edge is drawn anew with the rest.
  const QSizeF kept = QSizeF(m_kept.image.size()) / m_kept.image.devicePixelRatio();
  const QPolygonF covered = move.map(QPolygonF(QRectF(QPointF(1, 1), kept - QSizeF(2, 2))));
  const QRegion uncovered = QRegion(QRect(QPoint(0, 0), size)) - QRegion(covered.toPolygon());
  if (!uncovered.isEmpty()) {
    painter.resetTransform();
    painter.setClipRegion(uncovered, Qt::IntersectClip);
    painter.setTransform(view);
    ReducedLayers::draw(painter, frame);
  }
  painter.restore();
}

void ComposedLayers::arrive(Composition composition)
{
  m_composing = false;
  // Taken while the kept composition still shows the same pixels: a paint since then that found other pixels
  // composed them itself.
  if (composition.generation == m_generation && !composition.image.isNull() && composition.content == m_kept.content) {
    // The picture shown until now serves the next composition made on the pool.
    m_spare = std::move(m_kept.image);
    m_kept = std::move(composition);
    ++m_count;
  }
  if (m_arrived)
    m_arrived();
}
