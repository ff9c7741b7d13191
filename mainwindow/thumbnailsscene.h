#pragma once

#include "panel.h"
#include "thumbnailsnapshot.h"
#include "tmappedtasks.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QPolygonF>
#include <QTransform>

#include <functional>
#include <vector>

class QGraphicsRectItem;
class QGraphicsTextItem;
class ThumbnailsScene;

// How the thumbnails stand: in one row (the strip under the single panel) or in a grid.
enum ThumbnailLayout
{
  RowThumbnailLayout = 0,
  GridThumbnailLayout = 2
};

// Where a group of panels dragged onto a thumbnail would land.
enum DropZone
{
  NoDropZone = 0,
  DropBefore = 1,      // a new scene in front of the target's scene when it is its first panel, else in front of it
  DropInsideStart = 2, // into the target's scene in front of the target, its first panel
  DropInsideEnd = 3,   // into the target's scene behind the target, its last panel
  DropAfter = 4        // a new scene after the target's scene when it is its last panel, else behind it
};

// The thumbnail of one panel: its picture under a light strip with the panel's number and duration, inside an
// outline that joins the thumbnails of one scene into one band. Clicks select panels and make one current, a
// drag moves the selected panels, and a picture file dropped on it goes into the panel's current layer.
class PanelItem : public QObject, public QGraphicsItem
{
  Q_OBJECT
  Q_INTERFACES(QGraphicsItem)

public:
  enum
  {
    Type = QGraphicsItem::UserType + 1
  };

  PanelItem(double width, double height, ThumbnailsScene *scene);

  void setPanel(Halvern::Panel *panel);
  Halvern::Panel *getPanel() const { return panel; }
  void setSize(double w, double h);
  QSizeF getSize() const { return QSizeF(width, height); }
  void placeTimeLabel();
  void rescaleImage();
  QPolygonF buildShape();
  QRectF dropIndicatorRect() const;
  // Whether the panel is in the current panel selection (not the graphics item's own selection).
  bool isSelected() const;
  bool isCurrent() const;

  // The zone under a horizontal position in the item while panels are dragged over it.
  int dropZoneAt(double x) const;
  int getDropZone() const { return dropZone; }

  QGraphicsTextItem *getNumberLabel() const { return numberLabel; }
  QGraphicsTextItem *getTimeLabel() const { return timeLabel; }
  QImage getImage() const { return image; }
  QImage getScaledImage() const { return scaledImage; }
  // A picture is wanted: none was made yet, or the drawing changed since.
  bool needsRender() const { return scaledImage.isNull() || imageStale; }

  int type() const override { return Type; }
  QRectF boundingRect() const override;
  void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

public slots:
  void updatePanel();
  // Asks for a new picture of the panel; it is drawn off the GUI thread and arrives through the scene.
  void updateImage();

protected:
  void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
  void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
  void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
  void dragEnterEvent(QGraphicsSceneDragDropEvent *event) override;
  void dragMoveEvent(QGraphicsSceneDragDropEvent *event) override;
  void dragLeaveEvent(QGraphicsSceneDragDropEvent *event) override;
  void dropEvent(QGraphicsSceneDragDropEvent *event) override;

private:
  friend class ThumbnailsScene;
  // The picture drawn by a worker, with the panel's overlaying symbols added here.
  void setRenderedImage(const QImage &layers);
  QPoint imagePosition() const;

  double width;
  double height;
  bool shapeDirty = true;
  ThumbnailsScene *thumbnailsScene;
  // Guarded: an edit may delete the panel before the next update re-points the item.
  QPointer<Halvern::Panel> panel;
  QGraphicsTextItem *numberLabel;
  QGraphicsTextItem *timeLabel;
  int dropZone = NoDropZone;
  QRectF headerRect;
  QPolygonF outline;
  int shapeKind = 3;
  QImage image;
  QImage scaledImage;
  QSize scaledFor;
  bool imageStale = false;
  // Counts the pictures asked for: a worker's picture is taken only when no newer one was asked for since.
  quint64 renderSerial = 0;
};

// The panels of the current storyboard as thumbnails in global panel order, shared by the strip of the
// single-panel view (view 0) and the grid of the thumbnails view (view 1). Pictures are made only for the
// thumbnails in sight, on Qt's thread pool: the GUI thread takes a snapshot of each drawing (its layers held by
// reference, their placements copied), a worker reads the layers' pixels and draws them, and the picture comes
// back to the GUI thread, which only adds the overlaying symbols and scales it into the thumbnail.
class ThumbnailsScene : public QGraphicsScene
{
  Q_OBJECT

public:
  static constexpr double thumbnailScale = 0.3;

  explicit ThumbnailsScene(QObject *parent);
  ~ThumbnailsScene() override;

  // The view showing the scene in the current layout: the strip in the single-panel layout, the grid in the
  // thumbnails layout, none otherwise.
  QGraphicsView *getActiveView() const;
  int getLayout() const { return layout; }
  void setLayout(int newLayout);
  int getPanelsPerRow() const { return panelsPerRow; }
  // Kept within 2 .. 10.
  void setPanelsPerRow(int count);
  int getSpacing() const { return spacing; }
  int getItemCount() const { return int(items.size()); }
  PanelItem *getItem(int index) const;

  void ensureItemVisible(PanelItem *item);
  void ensureItemAtVisible(const QPointF &scenePoint);
  void showDropIndicator(const QRectF &rect, const QPointF &itemPosition);
  void hideDropIndicator();
  QGraphicsRectItem *getDropIndicator() const { return dropIndicator; }
  // Cancels the pictures under way and waits for the workers, those of cancelled jobs too: before the storyboard
  // goes.
  void stopPreloading();
  bool isPreloading() const { return preloads.isRunning(); }
  void resetScrollBars();
  // Moves the selected panels to a zone of a target thumbnail as one step and selects them again.
  void dropSelectedPanels(PanelItem *target, int zone);
  // A new picture is wanted for a thumbnail; the scene asks the workers once the current event is handled.
  void requestRender();
  // The grid view's viewport has another width than the grid was laid out for.
  void onGridWidthChanged(int width);

  // Called by a worker before each picture it draws (tests hold a worker with it); empty by default.
  static void setWorkerHook(std::function<void()> hook);

public slots:
  void updatePanels();
  void resetPanels();
  void preloadBGImages();
  void onBGImagePreloaded(int index);
  void ensureCurrentPanelVisible();
  void updateView();

protected:
  void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
  void wheelEvent(QGraphicsSceneWheelEvent *event) override;

private:
  struct RenderJob
  {
    int slot = -1;
    ThumbnailSnapshot snapshot;
    QTransform viewMatrix;
  };
  struct RenderResult
  {
    int slot = -1;
    QImage image;
  };
  struct Pending
  {
    QPointer<PanelItem> item;
    quint64 serial = 0;
  };
  static RenderResult renderThumbnail(const RenderJob &job);
  // Whether the main window shows a layout without thumbnails (or there is no main window).
  static bool thumbnailsUnused();

  int layout = GridThumbnailLayout;
  std::vector<PanelItem *> items;
  int spacing = 5;
  int panelsPerRow = 6;
  double itemWidth = 130;
  double itemHeight = 110;
  QGraphicsRectItem *dropIndicator = nullptr;
  TMappedTasks<RenderResult> preloads;
  QList<Pending> preloadList;
  bool renderRequested = false;
  bool layingOut = false;
  int laidOutWidth = -1;
  int settleRounds = 0;
};

// The view of the thumbnails: the arrow keys step the current panel.
class ThumbnailsView : public QGraphicsView
{
  Q_OBJECT

public:
  ThumbnailsView(QGraphicsScene *scene, QWidget *parent);

protected:
  void keyPressEvent(QKeyEvent *event) override;
  // A viewport that changes its width (a scroll bar coming or going, the frame resized) lays the grid out again.
  bool viewportEvent(QEvent *event) override;
};

// Scrolls the current panel's thumbnail into a view of the thumbnails scene.
void ensureCurrentThumbnailVisible(QGraphicsView *view);
