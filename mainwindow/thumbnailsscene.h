#pragma once

#include <QGraphicsScene>

// The scene of panel thumbnails shared by the single-panel strip and the thumbnails grid.
class ThumbnailsScene : public QGraphicsScene
{
  Q_OBJECT

public:
  explicit ThumbnailsScene(QObject *parent) : QGraphicsScene(parent) {}

public slots:
  // Refreshes the thumbnails after a change of the storyboard.
  void updatePanels() {}
  // Drops every thumbnail of the storyboard that was replaced.
  void resetPanels() {}
};
