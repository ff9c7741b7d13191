#pragma once

// A frame dragged from the page-layout window's palette onto its page, as the drag's events reach the page.

#include "itemview.h"
#include "pageviewer.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPoint>
#include <QString>

#include <memory>

// Sends a palette drag of a code over the viewer and drops it at a viewport point; whether the move was accepted.
inline bool dropPaletteCode(PageViewer &viewer, const QString &code, const QPoint &point)
{
  const std::unique_ptr<QMimeData> data(ItemView::makeItemData(code));
  QDragEnterEvent enter(point, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewer.viewport(), &enter);
  QDragMoveEvent move(point, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewer.viewport(), &move);
  const bool accepted = move.isAccepted();
  QDropEvent drop(QPointF(point), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewer.viewport(), &drop);
  return accepted;
}
