/*
 * Shows the storyboard's panels as thumbnails, lets clicks and drags select and move them, and has
 * their pictures drawn by workers. updatePanels() matches items to panels in global order, sizes
 * and places them, then calls preloadBGImages(), which collects the items in sight that lack a
 * fresh picture and starts one job of snapshots. Results return through onBGImagePreloaded(),
 * which passes a picture to its item unless the item is gone or a newer picture was asked for. An
 * edited drawing joins the same path through updateImage() and requestRender(). Selection and
 * current panel live in the application's handles, and items read them when painting.
 */
#include "thumbnailsscene.h"

#include "mainwindow.h"
#include "panel.h"
#include "panelcommands.h"
#include "panelhandle.h"
#include "panelselection.h"
#include "panelview.h"
#include "pictureloads.h"
#include "scene.h"
#include "selectionhandle.h"
#include "sketch.h"
#include "sketchcommands.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "tthreadpools.h"
#include "tworkerhook.h"
#include "undo.h"
#include "vectorobject.h"

#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QGraphicsRectItem>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QGraphicsTextItem>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace
{
const QColor sceneBackground(90, 90, 90);
const QColor currentBrush(168, 180, 37);
const QColor otherBrush(180, 180, 180);
const QColor headerColor(230, 230, 230);
const QColor pictureBackground(190, 190, 190);
const double headerHeight = 16;
// An item narrower than this hides its duration. A grid 600 wide with 6 per row gives cells of 95
// and items of 90, so the label is hidden; the strip's items of 130 show it.
const double timeLabelMinimumWidth = 110;

TApp *theApp()
{
  return TApp::instance();
}

// Null when there is no main window or it is of another class, so callers test the result before
// asking for the layout.
MainWindow *mainWindow()
{
  return dynamic_cast<MainWindow *>(theApp()->getMainWindow());
}

// One hook for the whole process, built on first use. Since C++11 that construction is
// thread-safe, which matters because workers reach it too.
TWorkerHook &thumbnailWorkerHook()
{
  static TWorkerHook hook;
  return hook;
}

PanelSelection *panelSelection()
{
  return theApp()->getPanelSelection();
}

// The suffix is what follows the last dot, and case counts: "a.png" passes, "a.PNG" does not. An
// empty path has no suffix and is refused.
bool isPictureFile(const QString &path)
{
  static const QStringList suffixes = {QStringLiteral("gif"),  QStringLiteral("png"), QStringLiteral("bmp"),
                                       QStringLiteral("tiff"), QStringLiteral("tif"), QStringLiteral("jpg")};
  return suffixes.contains(QFileInfo(path).suffix(), Qt::CaseSensitive);
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------

PanelItem::PanelItem(double width, double height, ThumbnailsScene *scene)
    : width(width), height(height), thumbnailsScene(scene)
{
  // Both labels are children of the item, so they move with it and are deleted with it.
  numberLabel = new QGraphicsTextItem(this);
  timeLabel = new QGraphicsTextItem(this);
  numberLabel->setPos(0.1 * width, 4);
  // The label is still empty here. placeTimeLabel() aligns it again once it has text.
  timeLabel->setPos(0.9 * width - timeLabel->boundingRect().width(), 4);
  headerRect = QRectF(0.1 * width, 4, 0.8 * width, headerHeight);
  setZValue(5);
  setAcceptHoverEvents(true);
  setFlag(QGraphicsItem::ItemIsSelectable);
  setAcceptDrops(true);
}

// Called for each item on each layout, so an unchanged panel costs just a refresh of the texts.
// For another panel the old panel and its sketch are disconnected first; otherwise their edits
// would go on refreshing an item that shows something else.
void PanelItem::setPanel(Halvern::Panel *newPanel)
{
  if (newPanel == panel) {
    updatePanel();
    return;
  }
  if (panel) {
    disconnect(panel, nullptr, this, nullptr);
    if (Sketch *sketch = panel->getSketch())
      disconnect(sketch, nullptr, this, nullptr);
  }
  panel = newPanel;
  if (panel) {
    connect(panel, &Halvern::Panel::propertiesChanged, this, &PanelItem::updatePanel);
    if (Sketch *sketch = panel->getSketch())
      connect(sketch, &Sketch::sketchModified, this, &PanelItem::updateImage);
  }
  updatePanel();
  // An item without a picture needs no request here: needsRender() is already true for it, and
  // preloadBGImages() picks it up when it is in sight.
  if (!image.isNull())
    updateImage();
}

void PanelItem::setSize(double w, double h)
{
  if (w != width || h != height) {
    // Must come before width and height change, because boundingRect() is computed from them and
    // the scene has to learn of the old area first.
    prepareGeometryChange();
    width = w;
    height = h;
    numberLabel->setPos(0.1 * w, 4);
    headerRect = QRectF(0.1 * w, 4, 0.8 * w, headerHeight);
    // buildShape() compares just the panel's position in its scene, so a new size has to be
    // announced through this flag or the old outline would be returned.
    shapeDirty = true;
    outline = buildShape();
    rescaleImage();
  }
  if (w < timeLabelMinimumWidth)
    timeLabel->hide();
  else if (!timeLabel->isVisible())
    timeLabel->show();
}

// Aligns the label's right edge at 90% of the item's width: a label 40 wide on an item of 130
// stands at x = 77. It depends on both the text and the width, so it has to run after either
// changes. The tolerance skips moves that would change nothing.
void PanelItem::placeTimeLabel()
{
  const QPointF wanted(0.9 * width - timeLabel->boundingRect().width(), 4);
  const QPointF now = timeLabel->pos();
  if (std::abs(now.x() - wanted.x()) > 1e-12 || std::abs(now.y() - wanted.y()) > 1e-12)
    timeLabel->setPos(wanted);
}

void PanelItem::rescaleImage()
{
  // Compared with the size the picture was fitted into, not its own width: a picture bound by its height is
  // narrower than the target and would otherwise be scaled again on every call.
  const QSize target(int(width - 0.2 * width), int(height - 30));
  // An empty scaledImage forces the scaling even when the target is the same, which
  // setRenderedImage() relies on. An item of 130 by 110 gives a target of 104 by 80.
  if (!panel || image.isNull() || (!scaledImage.isNull() && scaledFor == target))
    return;
  scaledImage = image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  scaledFor = target;
  update();
}

// Returns a cached eight-point outline, rebuilt when the panel's place in its scene or the item's
// size has changed. A side without a neighbour in the scene gets cut corners; a side with one is
// square, and on the right it reaches 4 units past the item to meet the next thumbnail. At 130 by
// 110 a cut corner takes 13 units across and 13.75 down. An item without a panel is drawn as an
// only panel.
QPolygonF PanelItem::buildShape()
{
  const int kind = panel ? panel->getPositionInScene() : OnlyPanel;
  if (kind == shapeKind && !shapeDirty)
    return outline;
  shapeKind = kind;
  shapeDirty = false;
  const double a = 0.1 * width;
  const double b = 0.125 * height;
  const double w = width;
  const double h = height;
  const bool predecessor = kind == LastPanel || kind == MiddlePanel;
  const bool successor = kind == FirstPanel || kind == MiddlePanel;
  QPolygonF polygon;
  polygon << (predecessor ? QPointF(0, 0) : QPointF(a, 0)) << (successor ? QPointF(w + 4, 0) : QPointF(w - a, 0))
          << (successor ? QPointF(w + 4, b) : QPointF(w, b)) << (successor ? QPointF(w + 4, h - b) : QPointF(w, h - b))
          << (successor ? QPointF(w + 4, h) : QPointF(w - a, h)) << (predecessor ? QPointF(0, h) : QPointF(a, h))
          << QPointF(0, h - b) << QPointF(0, b);
  outline = polygon;
  return outline;
}

// In item coordinates. With a spacing of 5 the bar is 4 wide and leaves 0.5 on each side of the
// gap. Before a scene's first panel it fills the gap, from -4.5 to -0.5; before another panel it
// is centred on the item's left edge, from -2 to 2. DropAfter mirrors this: in the gap after a
// last panel, otherwise centred on the next item's left edge at width + 5.
QRectF PanelItem::dropIndicatorRect() const
{
  const double s = thumbnailsScene->getSpacing();
  const double t = 0.8 * s;
  const double u = (s - t) / 2;
  const double top = 0.125 * height;
  const double indicatorHeight = height - 2 * 0.125 * height;
  const Halvern::Scene *scene = panel ? panel->getScene() : nullptr;
  switch (dropZone) {
  case DropBefore:
    return QRectF(scene && scene->isFirstPanel(panel) ? u - s : -t / 2, top, t, indicatorHeight);
  case DropInsideStart:
    return QRectF(0, top, 0.1 * width, indicatorHeight);
  case DropInsideEnd:
    return QRectF(width - 0.1 * width, top, 0.1 * width, indicatorHeight);
  case DropAfter:
    return QRectF(scene && scene->isLastPanel(panel) ? width + u : width + s - t / 2, top, t, indicatorHeight);
  default:
    return QRectF(0, 0, 0, 0);
  }
}

// Panel indices left in the selection do not count while another kind of selection is current, so
// the white outline disappears then.
bool PanelItem::isSelected() const
{
  PanelSelection *selection = panelSelection();
  return panel && selection->isCurrent() && selection->isSelected(panel->getGlobalIndex());
}

bool PanelItem::isCurrent() const
{
  return panel && theApp()->getPanelHandle()->getPanel() == panel;
}

// The left third drops in front, the right third behind, and the middle third takes nothing. On a
// scene's first or last panel the outermost 5% means outside the scene and the rest of the third
// means inside it. For a first panel 130 wide, x from 0 to 5 gives DropBefore, 6 to 43 gives
// DropInsideStart and 44 to 86 gives no zone unless it is also dropped on from further right.
int PanelItem::dropZoneAt(double position) const
{
  const Halvern::Scene *scene = panel ? panel->getScene() : nullptr;
  if (!scene)
    return NoDropZone;
  const int x = int(position);
  const double w = width;
  const int m = int(0.05 * w);
  int zone = NoDropZone;
  if (w / 3 > x)
    zone = scene->isFirstPanel(panel) ? (x < m ? DropBefore : DropInsideStart) : DropBefore;
  else if (x > 2 * w / 3)
    zone = scene->isLastPanel(panel) ? (x > w - m ? DropAfter : DropInsideEnd) : DropAfter;
  // A selected target takes the group only at its own outer side: before the lowest selected panel or after
  // the highest one.
  PanelSelection *selection = panelSelection();
  const int index = panel->getGlobalIndex();
  if (zone != NoDropZone && selection->isSelected(index)) {
    const auto &indices = selection->getIndices();
    const bool lowest = index == *indices.begin();
    const bool highest = index == *indices.rbegin();
    const bool front = zone == DropBefore || zone == DropInsideStart;
    if (!((lowest && front) || (highest && !front)))
      zone = NoDropZone;
  }
  return zone;
}

QRectF PanelItem::boundingRect() const
{
  return QRectF(-3, -3, width + 6, height + 6);
}

// Centres the picture across the item and, vertically, in the space under the header. A picture of
// 104 by 58 in an item of 130 by 110 starts at 13, 34.
QPoint PanelItem::imagePosition() const
{
  return QPoint(int((width - scaledImage.width()) / 2), int((height - scaledImage.height() + headerHeight) / 2));
}

// Two independent marks: the white outline shows that the panel is selected, the fill colour that
// it is current. The header and the picture come after the polygon because its fill would cover
// them.
void PanelItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
  if (isSelected())
    painter->setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  else
    painter->setPen(Qt::NoPen);
  painter->setBrush(isCurrent() ? currentBrush : otherBrush);
  painter->drawPolygon(buildShape());
  painter->fillRect(headerRect, headerColor);
  if (!scaledImage.isNull())
    painter->drawImage(imagePosition(), scaledImage);
}

// Refreshes what can change without a new drawing: the outline, the number, the duration and the
// tooltip.
void PanelItem::updatePanel()
{
  if (!panel)
    return;
  outline = buildShape();
  StoryBoardHandle *handle = theApp()->getStoryBoardHandle();
  timeLabel->setPlainText(handle->getPanelTimeCode(panel));
  // The new text may be wider or narrower, so the right alignment is worked out again.
  placeTimeLabel();
  numberLabel->setHtml(QStringLiteral("<b>") + handle->getPanelNumberString(panel) + QStringLiteral("</b>"));
  if (const Halvern::Scene *scene = panel->getScene())
    setToolTip(QObject::tr("Scene duration: ") + handle->frameToTimeCode(scene->getDuration(), 0));
  update();
}

void PanelItem::updateImage()
{
  if (!panel)
    return;
  // Raised before anything else, so that a picture already under way for the older drawing is
  // refused by onBGImagePreloaded(), even when no view is active.
  ++renderSerial;
  if (!thumbnailsScene->getActiveView()) {
    // Nothing shows the thumbnails: the picture is made again when a view shows them.
    image = QImage();
    // An empty scaledImage makes needsRender() true by itself, so clearing imageStale does not
    // lose the request.
    scaledImage = QImage();
    imageStale = false;
    update();
    return;
  }
  // The old picture stays on screen until the new one arrives. An item out of sight keeps the flag
  // and gets its picture when preloadBGImages() next finds it in the view.
  imageStale = true;
  thumbnailsScene->requestRender();
}

void PanelItem::setRenderedImage(const QImage &layers)
{
  image = layers;
  Sketch *sketch = panel ? panel->getSketch() : nullptr;
  if (sketch && sketch->getObjectCount() > 0 && !image.isNull()) {
    // The symbols are few and small at this scale; they are drawn where the model lives.
    QPainter painter(&image);
    painter.scale(ThumbnailsScene::thumbnailScale, ThumbnailsScene::thumbnailScale);
    // Combined in front of the scale: a point goes through viewMatrix first and is then reduced.
    // What the matrix puts at 1000, 500 lands at 300, 150 in the picture.
    painter.setWorldTransform(sketch->viewMatrix, true);
    for (int i = 0; i < sketch->getObjectCount(); ++i) {
      // Each object may change the painter's state; saving and restoring keeps that from reaching
      // the next one.
      painter.save();
      sketch->getObject(i)->paint(&painter, true);
      painter.restore();
    }
  }
  imageStale = false;
  // Cleared so that rescaleImage() does not keep the scaled copy of the previous picture when the
  // target size is unchanged.
  scaledImage = QImage();
  rescaleImage();
  update();
}

// A plain press selects one panel, Control toggles it, and Shift extends the selection over a
// range. The panel selection becomes the current one in each case, but just a plain press changes
// the current panel.
void PanelItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
  QGraphicsItem::mousePressEvent(event);
  // Accepted whatever follows, so that the item receives the moves of a drag.
  event->accept();
  if (!panel)
    return;
  const int k = panel->getGlobalIndex();
  const bool control = event->modifiers() & Qt::ControlModifier;
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  PanelSelection *selection = panelSelection();
  const bool selected = selection->isCurrent() && selection->isSelected(k);
  // Indices left from an earlier panel selection are dropped when another kind of selection was
  // current, so they do not join the new one.
  if (!selection->isCurrent())
    selection->selectNone(false);
  bool range = false;
  // Without Control, a press on a selected panel leaves the selection alone, so that a whole group
  // can be dragged by one of its members.
  if (selected) {
    if (control)
      selection->select(k, false);
  } else if (!control && !shift) {
    selection->selectNone(false);
    selection->select(k, true);
  } else if (!shift || selection->isEmpty()) {
    selection->select(k, true);
  } else {
    // The range runs between the pressed panel and the highest selected index, read before the
    // loop adds to the set. With 2 and 4 selected, Shift on 7 adds 5 to 7, and Shift on 1 instead
    // adds 1 and 3.
    const int last = *selection->getIndices().rbegin();
    for (int i = std::min(k, last); i <= std::max(k, last); ++i)
      selection->select(i, true);
    range = true;
  }
  selection->makeCurrent();
  if (!shift && !control) {
    theApp()->getPanelHandle()->setPanel(panel);
    // The previously current thumbnail and those just deselected change their look too, so the
    // whole scene is repainted.
    thumbnailsScene->update();
  } else if (range) {
    thumbnailsScene->update();
  } else {
    update();
  }
}

// Adds the panels of the pressed panel's scene to the selection; what was selected elsewhere stays
// selected.
void PanelItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
  QGraphicsItem::mouseDoubleClickEvent(event);
  Halvern::Scene *scene = panel ? panel->getScene() : nullptr;
  if (!scene)
    return;
  PanelSelection *selection = panelSelection();
  for (int i = 0; i < scene->getPanelCount(); ++i)
    selection->select(scene->getPanel(i)->getGlobalIndex(), true);
  selection->makeCurrent();
  thumbnailsScene->update();
}

void PanelItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
  QGraphicsItem::mouseMoveEvent(event);
  if (!panel || !(event->buttons() & Qt::LeftButton))
    return;
  const QPoint moved = event->screenPos() - event->buttonDownScreenPos(Qt::LeftButton);
  if (moved.manhattanLength() < QApplication::startDragDistance())
    return;
  auto *data = new QMimeData;
  // Carries the index of the dragged panel, while the drop moves the whole selection:
  // dropSelectedPanels() reads the selection and not this data.
  data->setData(PanelIndexData::format(), PanelIndexData::encode(panel->getGlobalIndex()));
  auto *drag = new QDrag(event->widget());
  drag->setMimeData(data);
  // Runs until the drag ends, so a drop on a thumbnail is handled inside this call. Nothing of the
  // item is used afterwards, and Qt disposes of the drag object and its data.
  drag->exec(Qt::MoveAction);
}

// Takes either dragged panels or a picture file. With several files the first decides, and it is
// also the one dropEvent() loads.
void PanelItem::dragEnterEvent(QGraphicsSceneDragDropEvent *event)
{
  const QMimeData *data = event->mimeData();
  bool accepted = data->hasFormat(PanelIndexData::format());
  if (!accepted && data->hasUrls() && !data->urls().isEmpty())
    accepted = isPictureFile(data->urls().first().toLocalFile());
  event->setAccepted(accepted);
  if (accepted)
    event->acceptProposedAction();
}

void PanelItem::dragMoveEvent(QGraphicsSceneDragDropEvent *event)
{
  if (!event->mimeData()->hasFormat(PanelIndexData::format()))
    return;
  // Kept in the item until the drop or the leave: dropEvent() uses this zone and does not work it
  // out again.
  dropZone = dropZoneAt(event->pos().x());
  if (dropZone != NoDropZone)
    thumbnailsScene->showDropIndicator(dropIndicatorRect(), pos());
  else
    thumbnailsScene->hideDropIndicator();
  event->accept();
}

// Besides clearing the zone, this removes the bar so that the next thumbnail creates its own at
// the right place; showDropIndicator() depends on that.
void PanelItem::dragLeaveEvent(QGraphicsSceneDragDropEvent *)
{
  dropZone = NoDropZone;
  thumbnailsScene->hideDropIndicator();
}

void PanelItem::dropEvent(QGraphicsSceneDragDropEvent *event)
{
  const QMimeData *data = event->mimeData();
  if (data->hasFormat(PanelIndexData::format())) {
    thumbnailsScene->dropSelectedPanels(this, dropZone);
  } else if (data->hasUrls() && !data->urls().isEmpty() && panel && panel->getSketch()) {
    const QImage picture = theApp()->getStoryBoardHandle()->loadImage(data->urls().first().toLocalFile());
    // A null picture means that the file could not be loaded. The sketch is left as it is and the
    // drop is refused.
    if (!picture.isNull()) {
      pushUndo(
          new PanelCmd::UndoImportImage(panel->getSketch(), picture, theApp()->getStoryBoardHandle()->getCanvasSize()));
      event->acceptProposedAction();
      event->accept();
    } else {
      event->ignore();
    }
  }
  thumbnailsScene->updateView();
  dropZone = NoDropZone;
  thumbnailsScene->hideDropIndicator();
}

// ---------------------------------------------------------------------------------------------------------------

ThumbnailsScene::ThumbnailsScene(QObject *parent) : QGraphicsScene(parent)
{
  setBackgroundBrush(sceneBackground);
  // Without an index the scene keeps no search tree up to date while a layout moves many items;
  // queries go through the items one by one.
  setItemIndexMethod(QGraphicsScene::NoIndex);
  SelectionHandle *selectionHandle = theApp()->getSelectionHandle();
  StoryBoardHandle *storyBoardHandle = theApp()->getStoryBoardHandle();
  // Which kind of selection is current decides whether the thumbnails show as selected, so a
  // switch needs a repaint but no new layout.
  connect(selectionHandle, &SelectionHandle::selectionSwitched, this, &ThumbnailsScene::updateView);
  connect(storyBoardHandle, &StoryBoardHandle::timeCodeChanged, this, &ThumbnailsScene::updatePanels);
  connect(storyBoardHandle, &StoryBoardHandle::sceneNumberingChanged, this, &ThumbnailsScene::updatePanels);
  connect(preloads.watcher(), &QFutureWatcherBase::resultReadyAt, this, &ThumbnailsScene::onBGImagePreloaded);
  PictureLoads::instance()->watch(preloads.watcher());
}

ThumbnailsScene::~ThumbnailsScene()
{
  // The views' scroll bars still reach this scene until QObject's destructor: the scene's own destructor detaches
  // the views, whose scroll bars then move and would ask the half-destroyed scene for pictures.
  for (QGraphicsView *view : views())
    for (QScrollBar *bar : {view->horizontalScrollBar(), view->verticalScrollBar()})
      disconnect(bar, nullptr, this, nullptr);
  stopPreloading();
}

void ThumbnailsScene::setWorkerHook(std::function<void()> hook)
{
  thumbnailWorkerHook().set(std::move(hook));
}

bool ThumbnailsScene::thumbnailsUnused()
{
  const MainWindow *window = mainWindow();
  if (!window)
    return true;
  const int current = window->getCurrentLayout();
  return current == MainWindow::ColumnsLayout || current == MainWindow::RowsLayout;
}

// Depends on the order in which the views were attached to the scene: the strip first, the grid
// second. value() gives null when that view does not exist yet.
QGraphicsView *ThumbnailsScene::getActiveView() const
{
  const MainWindow *window = mainWindow();
  if (!window)
    return nullptr;
  const QList<QGraphicsView *> shown = views();
  switch (window->getCurrentLayout()) {
  case MainWindow::SingleLayout:
    return shown.value(0);
  case MainWindow::ThumbnailsLayout:
    return shown.value(1);
  default:
    return nullptr;
  }
}

PanelItem *ThumbnailsScene::getItem(int index) const
{
  return index >= 0 && index < int(items.size()) ? items[size_t(index)] : nullptr;
}

void ThumbnailsScene::setPanelsPerRow(int count)
{
  panelsPerRow = std::clamp(count, 2, 10);
}

// The layout is remembered even when no view is active, but placing the items waits for a later
// updatePanels().
void ThumbnailsScene::setLayout(int newLayout)
{
  layout = newLayout;
  QGraphicsView *view = getActiveView();
  if (!view)
    return;
  if (layout == GridThumbnailLayout) {
    // This can run many times for the same view. A unique connection keeps one scroll step from
    // starting preloadBGImages() more than once.
    for (QScrollBar *bar : {view->horizontalScrollBar(), view->verticalScrollBar()})
      connect(bar, &QScrollBar::valueChanged, this, &ThumbnailsScene::preloadBGImages, Qt::UniqueConnection);
  } else if (QGraphicsView *grid = views().value(1)) {
    for (QScrollBar *bar : {grid->horizontalScrollBar(), grid->verticalScrollBar()})
      disconnect(bar, nullptr, this, nullptr);
  }
  view->horizontalScrollBar()->setValue(0);
  view->verticalScrollBar()->setValue(0);
  updatePanels();
}

// Item i shows panel i, so after an edit the items are re-pointed rather than rebuilt; missing
// ones are added and surplus ones removed at the end. In layouts without thumbnails nothing is
// done and the items keep their former state.
void ThumbnailsScene::updatePanels()
{
  StoryBoardHandle *handle = theApp()->getStoryBoardHandle();
  if (thumbnailsUnused() || !handle->getStoryBoard())
    return;
  const int n = handle->getPanelCount();
  // Setting the scene's size may show or hide a scroll bar, which changes the width being laid out for.
  const QScopedValueRollback<bool> busy(layingOut, true);
  // These values give a width of 0 when there is no grid view. The cell then falls back to 6 and
  // the margin to 0.
  int x1 = 0;
  int x2 = -1;
  if (QGraphicsView *grid = views().value(1)) {
    const QRect viewport = grid->viewport()->geometry();
    x1 = viewport.left();
    x2 = viewport.right();
  }
  laidOutWidth = x2 - x1 + 1;
  // The grid cell follows the grid view's width; a view too narrow for the row still gets cells one unit wider
  // than the gap, so that no size or margin comes from a division by zero.
  const int fullWidth = x2 - x1 + 1;
  // A cell includes the gap to its neighbour. A viewport 800 wide with 6 per row and a gap of 5
  // gives (800 - 30) / 6 = 128, so items are 123 wide.
  const int cellWidth = std::max((fullWidth - panelsPerRow * spacing) / panelsPerRow, spacing + 1);
  // Height follows width by a fixed difference of 20, not by a ratio: a cell 128 wide is 108 high.
  // It turns negative for very narrow cells, hence the lower bound of 1 where the size is set.
  const int cellHeight = int(cellWidth - itemWidth + itemHeight);
  // Half of what the cells leave over goes to the left: 795 % 128 = 27 gives a margin of 13.
  const int margin = std::max(0, int(((fullWidth - spacing) % cellWidth) * 0.5));
  int column = 0;
  int row = 0;
  for (int i = 0; i < n; ++i) {
    if (i >= int(items.size())) {
      auto *item = new PanelItem(itemWidth, itemHeight, this);
      items.push_back(item);
      addItem(item);
    }
    PanelItem *item = items[size_t(i)];
    item->setPanel(handle->getPanel(i));
    QPointF position;
    if (layout == RowThumbnailLayout) {
      item->setSize(itemWidth, itemHeight);
      position = QPointF((spacing + itemWidth) * i + spacing, spacing);
    } else {
      item->setSize(cellWidth - spacing, std::max(cellHeight - spacing, 1));
      position = QPointF(column * cellWidth + margin, row * cellHeight + spacing);
      if ((i + 1) % panelsPerRow == 0) {
        ++row;
        column = 0;
      } else {
        ++column;
      }
    }
    // setPanel() placed the label for the old width and setSize() moves the number label alone, so
    // the duration is aligned here, after both.
    item->placeTimeLabel();
    const QPointF now = item->pos();
    if (std::abs(now.x() - position.x()) > 1e-12 || std::abs(now.y() - position.y()) > 1e-12)
      item->setPos(position);
  }
  if (int(items.size()) > n) {
    // The surplus items go, and no picture under way may land on them: the current job is cancelled first and
    // its results are looked up by guarded pointer.
    preloads.cancel();
    while (int(items.size()) > n) {
      PanelItem *item = items.back();
      // Taken out of the list before it is deleted, so the list holds no pointer to a deleted
      // item. removeItem() gives the ownership back from the scene, which makes the delete ours.
      items.pop_back();
      removeItem(item);
      delete item;
    }
  }
  preloadBGImages();
  // Set explicitly because a scene rectangle that Qt works out itself grows but does not shrink
  // when panels go. It comes before the scrolling below, which is limited to this rectangle.
  setSceneRect(itemsBoundingRect());
  ensureCurrentPanelVisible();
}

// Lays the grid out at once for a change from outside, and later for a change that the layout
// itself caused, since updatePanels() must not be entered again while it is placing items.
void ThumbnailsScene::onGridWidthChanged(int width)
{
  if (width == laidOutWidth || layout != GridThumbnailLayout)
    return;
  if (!layingOut) {
    // A change from outside starts a fresh count of rounds.
    settleRounds = 0;
    updatePanels();
    return;
  }
  // A scroll bar came or went with the layout under way: laid out again once it has finished, but a scroll bar
  // that comes and goes with each layout gets two more rounds, not an endless series.
  if (settleRounds >= 2)
    return;
  ++settleRounds;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Looked up again because the view, its width or the layout may have changed before this
        // queued call runs.
        QGraphicsView *grid = views().value(1);
        if (grid && grid->viewport()->width() != laidOutWidth && layout == GridThumbnailLayout)
          updatePanels();
      },
      Qt::QueuedConnection);
}

void ThumbnailsScene::resetPanels()
{
  // The workers are finished before the items go and before the caller goes on to replace the
  // storyboard.
  stopPreloading();
  preloadList.clear();
  clearSelection();
  hideDropIndicator();
  for (PanelItem *item : items) {
    removeItem(item);
    delete item;
  }
  items.clear();
  resetScrollBars();
  update();
}

void ThumbnailsScene::requestRender()
{
  if (renderRequested)
    return;
  renderRequested = true;
  // Several drawings changed by one edit are asked for in one job.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the work starts, so that a request made from here on queues another
        // round.
        renderRequested = false;
        preloadBGImages();
      },
      Qt::QueuedConnection);
}

// Runs on a worker and touches nothing but its job: the snapshot and the matrix were taken on the
// GUI thread. The slot travels along so that the result can be matched with its item.
ThumbnailsScene::RenderResult ThumbnailsScene::renderThumbnail(const RenderJob &job)
{
  thumbnailWorkerHook()();
  return RenderResult{job.slot, job.snapshot.renderView(job.viewMatrix, thumbnailScale, pictureBackground)};
}

void ThumbnailsScene::preloadBGImages()
{
  QGraphicsView *view = getActiveView();
  if (!view)
    return;
  // Cancelling loses no request: an item stays in need of a picture until one arrives, so those
  // still in sight are collected again below.
  preloads.cancel();
  preloadList.clear();
  const QRect area = layout == RowThumbnailLayout ? view->viewport()->geometry() : view->geometry();
  // Asked of the scene with a rectangle and bounding rectangles (the outlines stand inside them): the view's own
  // query intersects every item's path with a polygon, which costs more than a scroll step's paint.
  const QRectF sceneArea = view->mapToScene(area).boundingRect();
  const QList<QGraphicsItem *> shown =
      QGraphicsScene::items(sceneArea, Qt::IntersectsItemBoundingRect, Qt::AscendingOrder);
  QList<RenderJob> jobs;
  for (auto it = shown.crbegin(); it != shown.crend(); ++it) {
    // The query also returns the text labels and the drop indicator, which must not be cast to
    // PanelItem.
    if ((*it)->type() != PanelItem::Type)
      continue;
    auto *item = static_cast<PanelItem *>(*it);
    // The picture is still good, but the item may have another size than when it was last scaled.
    if (!item->needsRender()) {
      item->rescaleImage();
      continue;
    }
    Halvern::Panel *panel = item->getPanel();
    Sketch *sketch = panel ? panel->getSketch() : nullptr;
    if (!sketch)
      continue;
    // The slot is the place the item takes in preloadList on the next line, so the two lines must
    // stay together and in this order. Items without a sketch are skipped before either list
    // grows.
    jobs.append(RenderJob{int(preloadList.size()), ThumbnailSnapshot::take(sketch), sketch->viewMatrix});
    preloadList.append(Pending{item, item->renderSerial});
  }
  // An empty job still replaces the watched one, so that no late result of a cancelled job arrives.
  preloads.start(TThreadPools::loading(), jobs, &ThumbnailsScene::renderThumbnail);
}

void ThumbnailsScene::onBGImagePreloaded(int index)
{
  const RenderResult result = preloads.takeResult(index);
  // value() gives an entry without an item when the slot is not in the list, and the test below
  // then drops the result.
  const Pending pending = preloadList.value(result.slot);
  // The item may be gone, or a newer picture asked for, since the job started.
  if (!pending.item || pending.item->renderSerial != pending.serial)
    return;
  pending.item->setRenderedImage(result.image);
}

void ThumbnailsScene::stopPreloading()
{
  preloads.cancel();
  preloads.waitForFinished();
}

void ThumbnailsScene::resetScrollBars()
{
  for (QGraphicsView *view : views()) {
    for (QScrollBar *bar : {view->horizontalScrollBar(), view->verticalScrollBar()}) {
      bar->setValue(0);
      bar->setRange(0, 0);
    }
  }
}

void ThumbnailsScene::ensureCurrentPanelVisible()
{
  if (thumbnailsUnused())
    return;
  const Halvern::Panel *panel = theApp()->getPanelHandle()->getPanel();
  if (!panel)
    return;
  // The storyboard can have more panels than there are items until the next updatePanels(), so the
  // index is checked against the items.
  const int index = panel->getGlobalIndex();
  if (index != -1 && index < int(items.size()))
    ensureItemVisible(items[size_t(index)]);
}

void ThumbnailsScene::updateView()
{
  if (thumbnailsUnused())
    return;
  if (QGraphicsView *view = getActiveView())
    view->viewport()->update();
}

void ThumbnailsScene::ensureItemVisible(PanelItem *item)
{
  QGraphicsView *view = thumbnailsUnused() ? nullptr : getActiveView();
  if (!view || !item)
    return;
  view->ensureVisible(item, 5, 5);
  if (layout == RowThumbnailLayout && view->horizontalScrollBar()->isVisible()) {
    // The strip keeps its thumbnails centred above the scroll bar: one offset, set, never added up.
    const QRect bar = view->horizontalScrollBar()->geometry();
    // QRect's bottom is one less than top plus height, hence the 1: a bar 16 high gives an offset
    // of 8.
    const double offset = (bar.bottom() - bar.top() + 1) / 2.0;
    if (view->transform() != QTransform::fromTranslate(0, offset))
      view->setTransform(QTransform::fromTranslate(0, offset));
  }
  view->viewport()->update();
}

void ThumbnailsScene::ensureItemAtVisible(const QPointF &scenePoint)
{
  // Labels or the drop indicator may lie above the thumbnail at this point, so the hits are
  // searched until a PanelItem turns up.
  const QList<QGraphicsItem *> found = QGraphicsScene::items(scenePoint);
  for (QGraphicsItem *item : found) {
    if (item->type() == PanelItem::Type) {
      ensureItemVisible(static_cast<PanelItem *>(item));
      return;
    }
  }
}

// The rectangle is in item coordinates and the item's position is applied at creation alone. Later
// calls change just the rectangle, so the bar has to be hidden before another thumbnail shows it.
void ThumbnailsScene::showDropIndicator(const QRectF &r, const QPointF &itemPosition)
{
  if (!dropIndicator) {
    dropIndicator = new QGraphicsRectItem(r.x() + 2, r.y() + 2, r.width() - 3, r.height() - 3);
    dropIndicator->setBrush(Qt::yellow);
    dropIndicator->setPen(Qt::NoPen);
    // Above the thumbnails, which stand at 5.
    dropIndicator->setZValue(10);
    dropIndicator->moveBy(itemPosition.x(), itemPosition.y());
    addItem(dropIndicator);
    ensureItemAtVisible(itemPosition);
    return;
  }
  dropIndicator->setRect(r.x() + 1, r.y() + 1, r.width() - 2, r.height() - 2);
}

void ThumbnailsScene::hideDropIndicator()
{
  if (!dropIndicator)
    return;
  removeItem(dropIndicator);
  delete dropIndicator;
  // A null pointer is what tells showDropIndicator() to create the bar anew.
  dropIndicator = nullptr;
}

// Moves the panels named by the selection, whichever of them was dragged. Without a target scene,
// a storyboard, a zone or a selected panel it returns with everything unchanged.
void ThumbnailsScene::dropSelectedPanels(PanelItem *target, int zone)
{
  Halvern::Panel *panel = target ? target->getPanel() : nullptr;
  Halvern::Scene *scene = panel ? panel->getScene() : nullptr;
  StoryBoard *storyBoard = theApp()->getStoryBoardHandle()->getStoryBoard();
  PanelSelection *selection = panelSelection();
  if (!scene || !storyBoard || zone == NoDropZone || selection->isEmpty())
    return;
  // A copy, so that the moves work on fixed indices even if the selection changes meanwhile.
  const PanelIndexSet indices(selection->getIndices().begin(), selection->getIndices().end());
  // Remembered as panels because their indices change with the move; guarded in case a panel is
  // gone afterwards.
  QList<QPointer<Halvern::Panel>> moved;
  for (int index : indices)
    if (Halvern::Panel *selected = storyBoard->getPanel(index))
      moved.append(selected);
  const int j = scene->getPanelIndex(panel);
  const int g = panel->getGlobalIndex();
  // At a scene's outer edge the place is given as a global index, otherwise as the target's scene
  // and an index within it. Behind the target means one more: after a last panel with global index
  // 6, the group goes to 7.
  switch (zone) {
  case DropBefore:
    if (scene->isFirstPanel(panel))
      moveSelectedPanelsTo(*theApp()->getPanelSelection(), indices, g);
    else
      moveSelectedPanels(storyBoard, indices, scene, j);
    break;
  case DropInsideStart:
    moveSelectedPanels(storyBoard, indices, scene, j);
    break;
  case DropInsideEnd:
    moveSelectedPanels(storyBoard, indices, scene, j + 1);
    break;
  case DropAfter:
    if (scene->isLastPanel(panel))
      moveSelectedPanelsTo(*theApp()->getPanelSelection(), indices, g + 1);
    else
      moveSelectedPanels(storyBoard, indices, scene, j + 1);
    break;
  default:
    return;
  }
  // The old indices may name other panels now: the selection is emptied before the moved panels are selected
  // at their new places.
  selection->selectNone(false);
  for (const QPointer<Halvern::Panel> &selected : std::as_const(moved))
    if (selected)
      selection->select(selected->getGlobalIndex(), true);
}

void ThumbnailsScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  // A plain press beside the thumbnails clears the selection; with Control or Shift held it is
  // kept, so a missed click does not lose a group being built.
  if (!(modifiers & (Qt::ControlModifier | Qt::ShiftModifier)) && !itemAt(event->scenePos(), QTransform())) {
    panelSelection()->selectNone(false);
    updateView();
  }
  QGraphicsScene::mousePressEvent(event);
}

void ThumbnailsScene::wheelEvent(QGraphicsSceneWheelEvent *event)
{
  const MainWindow *window = mainWindow();
  const int current = window ? window->getCurrentLayout() : -1;
  // Accepting the event keeps the view from scrolling itself, so the wheel does not move the
  // strip. In the grid the normal handling goes on to scroll.
  if (current == MainWindow::SingleLayout)
    event->accept();
  else if (current == MainWindow::ThumbnailsLayout)
    QGraphicsScene::wheelEvent(event);
}

// ---------------------------------------------------------------------------------------------------------------

ThumbnailsView::ThumbnailsView(QGraphicsScene *scene, QWidget *parent) : QGraphicsView(scene, parent) {}

// Left and Right step by one panel, Up and Down by a row and in the grid alone. With 6 per row,
// Down on panel 8 goes to 14 if it exists, and Up on panel 3 stays put. Other keys are dropped
// here while a panel is current and are not passed on to QGraphicsView.
void ThumbnailsView::keyPressEvent(QKeyEvent *event)
{
  auto *thumbnails = qobject_cast<ThumbnailsScene *>(scene());
  if (!thumbnails)
    return;
  StoryBoardHandle *handle = theApp()->getStoryBoardHandle();
  PanelHandle *panels = theApp()->getPanelHandle();
  const Halvern::Panel *panel = panels->getPanel();
  const int key = event->key();
  const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
  if (panel && !arrow)
    return;
  if (panel) {
    const int k = panel->getGlobalIndex();
    const int n = handle->getPanelCount();
    const int r = thumbnails->getPanelsPerRow();
    const MainWindow *window = mainWindow();
    const bool grid = window && window->getCurrentLayout() == MainWindow::ThumbnailsLayout;
    int target = -1;
    if (key == Qt::Key_Left && k >= 1)
      target = k - 1;
    else if (key == Qt::Key_Right && k < n - 1)
      target = k + 1;
    else if (key == Qt::Key_Up && grid && k - r >= 0)
      target = k - r;
    else if (key == Qt::Key_Down && grid && k + r < n)
      target = k + r;
    if (target >= 0)
      if (Halvern::Panel *next = handle->getPanel(target))
        panels->setPanel(next);
  }
  // Reached even when the current panel did not change, so an arrow key at either end still
  // scrolls that panel back into sight.
  viewport()->update();
  thumbnails->ensureCurrentPanelVisible();
}

bool ThumbnailsView::viewportEvent(QEvent *event)
{
  // The base class handles the event first, so that the view has dealt with its new size before
  // the grid is laid out for it.
  const bool handled = QGraphicsView::viewportEvent(event);
  auto *thumbnails = qobject_cast<ThumbnailsScene *>(scene());
  if (event->type() == QEvent::Resize && thumbnails && thumbnails->views().value(1) == this &&
      thumbnails->getActiveView() == this)
    thumbnails->onGridWidthChanged(viewport()->width());
  return handled;
}

// Does nothing for a null view or for a view that shows another kind of scene.
void ensureCurrentThumbnailVisible(QGraphicsView *view)
{
  if (auto *thumbnails = view ? qobject_cast<ThumbnailsScene *>(view->scene()) : nullptr)
    thumbnails->ensureCurrentPanelVisible();
}
