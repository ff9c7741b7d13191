/*
 * Shows one panel and turns what the user does to it into edits, selection changes and drags.
 * setPanel is the way in: it empties the view, refreshes it lightly or rebuilds it through
 * updatePanel, which fills the outline, canvas, tabs, captions and info bar in turn. In the other
 * direction, signals of the child widgets reach the on... slots, which change the panel or call
 * the layer and panel commands. Which panel is current or selected is not stored here but asked of
 * the application's handles at each paint, so a change of either needs only a repaint.
 */
#include "panelview.h"

#include "hvtabbar.h"
#include "hvtoolbox.h"
#include "layer.h"
#include "layercommands.h"
#include "layerselection.h"
#include "layertabs.h"
#include "mainview.h"
#include "mainwindow.h"
#include "panelcommands.h"
#include "panelinfobar.h"
#include "panelhandle.h"
#include "panelselection.h"
#include "scene.h"
#include "selectionhandle.h"
#include "sketch.h"
#include "sketcharea.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "timewidget.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDataStream>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFrame>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

namespace
{
TApp *app()
{
  return TApp::instance();
}
} // namespace

QByteArray PanelIndexData::encode(int globalIndex)
{
  // QDataStream writes the high byte first: index 258 becomes the bytes 0, 0, 1, 2.
  QByteArray bytes;
  QDataStream stream(&bytes, QIODevice::WriteOnly);
  stream << qint32(globalIndex);
  return bytes;
}

int PanelIndexData::decode(const QByteArray &bytes)
{
  QDataStream stream(bytes);
  qint32 index = -1;
  stream >> index;
  // The status has to be checked, because a failed read sets index to 0, which would pass for the
  // first panel.
  return stream.status() == QDataStream::Ok ? index : -1;
}

// The frame pointer stays null under a parent that is not a MainView, so each use of it is
// guarded.
PanelView::PanelView(QWidget *parent, bool isVertical, bool isSingleView, Halvern::Panel *shownPanel)
    : QWidget(parent), handlePixmap(QStringLiteral(":Resources/handle.svg")), singleView(isSingleView),
      vertical(isVertical), frame(qobject_cast<MainView *>(parent))
{
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);

  bar = new Bar(this);
  bar->hide();
  connect(bar->timeWidget, &TimeWidget::timeChanged, this, &PanelView::onTimeChanged);
  StoryBoardHandle *storyBoardHandle = app()->getStoryBoardHandle();
  connect(storyBoardHandle, &StoryBoardHandle::timeCodeChanged, this, &PanelView::onTimeCodeChanged);
  connect(storyBoardHandle, &StoryBoardHandle::FPSChanged, this, &PanelView::onFPSChanged);
  connect(bar, &Bar::focusIn, this, &PanelView::onFocusIn);
  // The signal reports later changes only, so the current format is fetched once by hand. The bar
  // must exist before this call.
  onTimeCodeChanged();

  layerTabs = new HvTabBar(this);
  connect(layerTabs, &HvTabBar::currentIndexChanged, this, &PanelView::onCurrentLayerChanged);
  connect(layerTabs, &HvTabBar::lockChanged, this, &PanelView::onLayerLockChanged);
  connect(layerTabs, &HvTabBar::hideChanged, this, &PanelView::onLayerHideChanged);
  connect(layerTabs, &HvTabBar::tabMoved, this, &PanelView::onLayerMoved);
  connect(layerTabs, &HvTabBar::tabTextChanged, this, &PanelView::onLayerNameChanged);
  connect(layerTabs, &HvTabBar::tabSelectionChanged, this, &PanelView::onLayerSelectionChanged);
  connect(layerTabs, &HvTabBar::addLayer, this, &PanelView::onAddLayer);

  canvas = new SketchArea(this);
  canvas->hide();
  // Only the column form ties the canvas height to its width.
  canvas->heightFollowsWidth = vertical && !singleView;
  connect(canvas, &SketchArea::focusIn, this, &PanelView::onFocusIn);

  captionBox = new HvToolBox(this, vertical);
  if (const StoryBoard *storyBoard = storyBoardHandle->getStoryBoard())
    for (const QString &title : storyBoard->getCaptionTitles())
      captionBox->appendTextItem(title);
  captionBox->hide();
  connect(captionBox, &HvToolBox::contextMenuButtonClicked, this, &PanelView::onToolBoxContextMenu);
  connect(captionBox, &HvToolBox::textChanged, this, &PanelView::onToolBoxTextChanged);
  connect(captionBox, &HvToolBox::focusIn, this, &PanelView::onFocusIn);

  auto *centerBox = new QFrame(this);
  centerBox->setObjectName(QStringLiteral("centerBox"));
  centerBox->setFrameStyle(QFrame::StyledPanel);
  auto *inner = new QVBoxLayout(centerBox);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->setSpacing(0);
  const bool rowForm = !vertical && !singleView;
  if (!rowForm)
    inner->setAlignment(Qt::AlignTop);
  inner->addWidget(bar);
  inner->addSpacing(5);
  inner->addWidget(layerTabs);
  inner->addWidget(canvas);
  if (!rowForm)
    inner->addSpacing(5);

  QBoxLayout *outer = nullptr;
  // In the column and row forms the first 20 pixels, above or left of the box, stay free of child
  // widgets. The drag handle is painted there, 8 pixels in, and presses on it reach this view.
  if (vertical && !singleView) {
    outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignTop);
    outer->setContentsMargins(10, 0, 10, 0);
    outer->setSpacing(0);
    outer->addSpacing(20);
    outer->addWidget(centerBox);
    outer->addWidget(captionBox, 1);
    outer->addSpacing(20);
  } else {
    outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 10, 0, 10);
    outer->setSpacing(0);
    outer->addSpacing(20);
    outer->addWidget(centerBox);
    outer->addSpacing(5);
    outer->addWidget(captionBox, 1);
    outer->addSpacing(20);
  }

  // Comes last because setPanel touches the bar, tabs, canvas and caption box, even for a null
  // panel.
  setPanel(shownPanel, false);
}

void PanelView::stopListening()
{
  // Drops every connection from the old panel to this view, so it must run before panel is
  // reassigned. If the panel was deleted, the guarded pointer is null and Qt has already removed
  // the connections.
  if (panel)
    disconnect(panel, nullptr, this, nullptr);
}

void PanelView::setCanvasSketch(SketchArea *area, Sketch *sketch)
{
  // An unchanged sketch is neither set again nor repainted, so a caller that needs a repaint in
  // that case asks for it itself, as updatePanel does.
  if (area->getSketch() == sketch)
    return;
  area->setSketch(sketch);
  area->update();
}

void PanelView::setPanel(Halvern::Panel *newPanel, bool waitForBackground)
{
  if (!newPanel) {
    stopListening();
    panel = nullptr;
    setCanvasSketch(canvas, nullptr);
    bar->hide();
    layerTabs->hide();
    canvas->hide();
    captionBox->hide();
    shown = false;
    if (SketchArea *note = getSketchNoteCanvas())
      setCanvasSketch(note, nullptr);
    update();
    return;
  }
  // The same panel at the same place in its scene needs no rebuild. The frame takes this path when
  // it gives the panel again after loading its background: the canvas is still empty, the layer is
  // now loaded, and the sketch goes in. Properties are left out here because propertiesChanged
  // already keeps them up to date. A changed place in the scene alters the outline and so takes
  // the full path below.
  if (newPanel == panel && shown && newPanel->getPositionInScene() == position) {
    Sketch *sketch = newPanel->getSketch();
    const Layer *background = sketch ? sketch->getLayer(0) : nullptr;
    const bool loaded = background && background->imageState != ImageInFile;
    // A canvas that still shows a drawing the panel has since replaced takes the panel's own.
    if ((!canvas->getSketch() && loaded) || (canvas->getSketch() && canvas->getSketch() != sketch))
      setCanvasSketch(canvas, sketch);
    updateToolBox();
    updateLayerTabs();
    return;
  }
  // Also runs when the same panel comes back at another position. Without it the connection below
  // would be made twice and updateProperties would run twice per change.
  stopListening();
  panel = newPanel;
  connect(newPanel, &Halvern::Panel::propertiesChanged, this, &PanelView::updateProperties);
  updatePanel(waitForBackground);
}

void PanelView::updatePanel(bool waitForBackground)
{
  if (!panel)
    return;
  shown = true;
  // Must be set before buildOutline, which takes the outline's shape from it; setPanel later
  // compares against it.
  position = panel->getPositionInScene();
  buildOutline();

  bar->show();
  canvas->show();
  Sketch *sketch = panel->getSketch();
  const Layer *background = sketch ? sketch->getLayer(0) : nullptr;
  const bool unloaded = background && background->imageState == ImageInFile;
  // Only a caller that waits gets an empty canvas, and only while the background is still in its
  // file. Otherwise the sketch is set whatever its state.
  setCanvasSketch(canvas, waitForBackground && unloaded ? nullptr : sketch);
  // Asked for separately, since setCanvasSketch does nothing when the sketch is the same.
  canvas->update();

  layerTabs->show();
  updateLayerTabs();
  updateToolBox();
  updateProperties();

  if (const Halvern::Scene *scene = panel->getScene())
    bar->timeWidget->setToolTip(tr("Scene duration: ") +
                                app()->getStoryBoardHandle()->frameToTimeCode(scene->getDuration(), 0));
}

void PanelView::updateProperties()
{
  if (!panel)
    return;
  bar->updateNumber();
  bar->setNote1Text(panel->getNote1());
  bar->setNote2Text(panel->getNote2());
  bar->timeWidget->setTime(panel->getDuration());
  if (frame)
    frame->updateTotalTime();
}

// Brings the caption box in line with the storyboard's columns while reusing its items. The order
// kept is n text items first, at the indices of their captions, then the sketch note, if there is
// one, as the last item. getSketchNoteCanvas relies on that order.
void PanelView::updateToolBox()
{
  captionBox->show();
  const StoryBoard *storyBoard = app()->getStoryBoardHandle()->getStoryBoard();
  const int n = storyBoard ? storyBoard->getCaptionTitleCount() : 0;
  if (panel) {
    for (int j = 0; j < n; ++j) {
      const PanelCaption *caption = panel->getCaption(j);
      const QString title = caption ? caption->title : storyBoard->getCaptionTitle(j);
      // A note standing where a caption belongs is pushed back by the insertion. Going from two
      // captions to three with the note at index 2, a text item is inserted at 2 and the note
      // moves to 3.
      if (j >= captionBox->count() || !captionBox->isTextItem(j))
        captionBox->insertTextItem(title, j);
      captionBox->setItem(j, title, caption ? caption->text : QString());
    }
  }
  const bool hasNote = panel && panel->hasSketchNote();
  // Walks from the back so that a removal does not shift the indices still to be visited. With n =
  // 2 and three captions plus a note, index 3 is kept as the note, index 2 is removed, and the
  // note ends at 2. Without a note on this panel, everything from n on goes.
  for (int i = captionBox->count() - 1; i >= n; --i)
    if (!hasNote || captionBox->isTextItem(i))
      captionBox->removeItem(i);
  if (hasNote) {
    if (SketchArea *note = getSketchNoteCanvas()) {
      setCanvasSketch(note, panel->getSketchNote());
    } else {
      auto *noteCanvas = new SketchArea(this);
      noteCanvas->vectorObjectsVisible = false;
      noteCanvas->setSketch(panel->getSketchNote());
      connect(noteCanvas, &SketchArea::focusIn, this, &PanelView::onFocusIn);
      captionBox->addSketchItem(noteCanvas);
    }
  }
  bool anyOpen = false;
  for (int i = 0; i < captionBox->count(); ++i)
    anyOpen = anyOpen || captionBox->isItemExpanded(i);
  // At least one item stays open; if all are closed, the last one is opened.
  if (!anyOpen && captionBox->count() > 0)
    captionBox->setItemExpanded(captionBox->count() - 1, true);
  captionBox->removeEmptyColumns();
}

SketchArea *PanelView::getSketchNoteCanvas() const
{
  if (!captionBox->hasSketch())
    return nullptr;
  // The note is the last item, as updateToolBox arranges.
  return qobject_cast<SketchArea *>(captionBox->getItemWidget(captionBox->count() - 1));
}

void PanelView::updateLayerTabs()
{
  if (!layerTabs || !panel)
    return;
  LayerTabs::fill(layerTabs, panel->getSketch());
  updateLayerTabSelection();
}

void PanelView::updateLayerTabSelection()
{
  if (!layerTabs || !panel)
    return;
  // The selection is shared by the whole application, so old marks are cleared first and new ones
  // are set only if it is a layer selection on this panel's sketch. Any other selection leaves the
  // tabs unmarked.
  layerTabs->clearSelection();
  auto *selection = dynamic_cast<LayerSelection *>(app()->getSelectionHandle()->getSelection());
  if (selection && selection->getSketch() == panel->getSketch())
    for (int index : selection->getIndices())
      layerTabs->selectTab(index);
  layerTabs->update();
}

void PanelView::setVectorObjectsHidden(bool hidden)
{
  canvas->vectorObjectsVisible = !hidden;
  canvas->update();
}

void PanelView::fitCanvas()
{
  // Resizing a widget to the size it already has sends no event, so one is sent by hand to make
  // the canvas work out its fit again. sendEvent returns after delivery, so the event can live on
  // the stack.
  QResizeEvent event(canvas->size(), canvas->size());
  QCoreApplication::sendEvent(canvas, &event);
}

bool PanelView::isCurrentPanel() const
{
  return panel && app()->getPanelHandle()->getPanel() == panel;
}

bool PanelView::isSelectedPanel() const
{
  if (!panel)
    return false;
  auto *selection = dynamic_cast<PanelSelection *>(app()->getSelectionHandle()->getSelection());
  return selection && selection->isSelected(panel->getGlobalIndex());
}

QRect PanelView::handleRect() const
{
  // The handle's left or top edge, not its centre, sits at the middle of the view: in a column
  // view 300 pixels wide it starts at (150, 8).
  const QSize size = handlePixmap.size();
  if (vertical)
    return QRect(QPoint(int(QWidget::width() * 0.5), 8), size);
  return QRect(QPoint(8, int(QWidget::height() * 0.5)), size);
}

void PanelView::buildOutline()
{
  const int w = QWidget::width();
  const int h = QWidget::height();
  // Corners are cut where the scene begins or ends and run flat to the edge where a neighbour of
  // the same scene follows, so the outlines of one scene look joined.
  const bool after = position == FirstPanel || position == MiddlePanel;
  const bool before = position == LastPanel || position == MiddlePanel;
  QPolygon points;
  if (vertical) {
    // The first panel of a scene, in a view 200 wide, gets a = 3, b = 20, c = 1 and d = 0: its top
    // edge runs from (23, 3) to (199, 3), with the left corners cut and the right side straight.
    const int a = before ? 0 : 3;
    const int b = before ? 0 : 20;
    const int c = after ? 1 : 3;
    const int d = after ? 0 : 20;
    points << QPoint(a, 26) << QPoint(a + b, 3) << QPoint(w - c - d, 3) << QPoint(w - c, 26) << QPoint(w - c, h - 26)
           << QPoint(w - c - d, h - 3) << QPoint(a + b, h - 3) << QPoint(a, h - 26);
  } else {
    // The same idea from top to bottom. The last panel of a scene, in a view 200 high, gets a flat
    // top at 0 and cut lower corners, whose slant runs from y = 174 to 197.
    const int t = before ? 0 : 26;
    const int u = after ? 0 : 26;
    const int t1 = t != 0 ? 3 : 0;
    const int u1 = u != 0 ? u : 1;
    const int u2 = u != 0 ? 3 : 1;
    points << QPoint(23, t1) << QPoint(3, t) << QPoint(3, h - u1) << QPoint(23, h - u2) << QPoint(w - 23, h - u2)
           << QPoint(w - 3, h - u1) << QPoint(w - 3, t) << QPoint(w - 23, t1);
  }
  outline = QPolygonF(points);
}

void PanelView::resizeEvent(QResizeEvent *event)
{
  QWidget::resizeEvent(event);
  // The points are absolute pixels, so they hold for one size only.
  buildOutline();
}

void PanelView::paintEvent(QPaintEvent *event)
{
  if (!shown)
    return;
  QPainter painter(this);
  painter.setClipRect(event->rect());
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill(180, 180, 180);
  // Being current wins over being hovered: a drag over the current panel does not change its
  // colour.
  if (isCurrentPanel())
    fill = QColor(168, 180, 37);
  else if (dragHover)
    fill = QColor(230, 230, 0);
  painter.setBrush(fill);
  if (!singleView && isSelectedPanel())
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  else
    painter.setPen(Qt::NoPen);
  painter.drawPolygon(outline, Qt::OddEvenFill);
  painter.setRenderHint(QPainter::Antialiasing, false);
  if (showHandle)
    painter.drawPixmap(handleRect().topLeft(), handlePixmap);
}

void PanelView::mousePressEvent(QMouseEvent *event)
{
  if (panel) {
    PanelSelection *selection = app()->getPanelSelection();
    PanelHandle *panelHandle = app()->getPanelHandle();
    // The panel selection becomes the application's selection before it is changed.
    selection->makeCurrent();
    const int i = panel->getGlobalIndex();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // The modifiers are compared for equality, so Control and Shift together count as a plain
    // click, as does either key while no panel is current.
    if (modifiers == Qt::ControlModifier && panelHandle->getPanel()) {
      selection->select(i, !selection->isSelected(i));
    } else if (modifiers == Qt::ShiftModifier && panelHandle->getPanel()) {
      if (!selection->isEmpty()) {
        // Shift extends from the last index of the selection and takes nothing away: with 5 last,
        // a click on 2 selects 2 to 5. The bound is copied first because the loop changes the
        // selection. With an empty selection nothing happens.
        const int m = *selection->getIndices().rbegin();
        for (int k = std::min(i, m); k <= std::max(i, m); ++k)
          selection->select(k, true);
      }
    } else {
      panelHandle->setPanel(panel);
      selection->selectNone(false);
      selection->select(i, true);
    }
  }
  // Kept for mouseMoveEvent, which measures the drag from here.
  pressPos = event->position().toPoint();
  QWidget::mousePressEvent(event);
}

void PanelView::mouseDoubleClickEvent(QMouseEvent *event)
{
  if (panel && panel->getScene()) {
    // The press that began the double click has been handled already; the panels of the whole
    // scene are now added to what it left selected.
    PanelSelection *selection = app()->getPanelSelection();
    for (const Halvern::Panel *member : panel->getScene()->getPanels())
      selection->select(member->getGlobalIndex(), true);
    if (frame)
      frame->update();
  }
  // Not handed on: the base handler would take the double click for a press, which selects this panel alone.
  event->accept();
}

void PanelView::mouseMoveEvent(QMouseEvent *event)
{
  if (!(event->buttons() & Qt::LeftButton) || !panel)
    return;
  // The press, not the present position, must lie on the handle, so the pointer may leave it
  // before the drag starts. The distance is the sum of both axes: with a threshold of 10, a move
  // of (6, 3) counts 9 and starts nothing.
  if ((event->position().toPoint() - pressPos).manhattanLength() < QApplication::startDragDistance() ||
      !handleRect().contains(pressPos))
    return;
  auto *data = new QMimeData;
  data->setData(PanelIndexData::format(), PanelIndexData::encode(panel->getGlobalIndex()));
  // The drag takes ownership of the data, and Qt deletes the drag itself afterwards. exec returns
  // only when the drag is over.
  auto *drag = new QDrag(this);
  drag->setMimeData(data);
  drag->exec(Qt::MoveAction);
}

void PanelView::dragEnterEvent(QDragEnterEvent *event)
{
  // An enter event left unaccepted means that the drop is not offered to this view.
  if (!event->mimeData()->hasFormat(PanelIndexData::format()))
    return;
  dragHover = true;
  update();
  event->acceptProposedAction();
}

void PanelView::dragLeaveEvent(QDragLeaveEvent *)
{
  dragHover = false;
  update();
}

void PanelView::dropEvent(QDropEvent *event)
{
  if (!event->mimeData()->hasFormat(PanelIndexData::format()) || !panel)
    return;
  const int from = PanelIndexData::decode(event->mimeData()->data(PanelIndexData::format()));
  const int to = panel->getGlobalIndex();
  event->acceptProposedAction();
  dragHover = false;
  update();
  if (from >= 0)
    movePanelTo(from, from < to ? to + 1 : to);
}

void PanelView::movePanelTo(int from, int position)
{
  // The dragged panel takes the place of the panel it was dropped on, as a scene of its own.
  moveSelectedPanelsTo(*app()->getPanelSelection(), PanelIndexSet{from}, position);
}

void PanelView::setDurationFromBar()
{
  // The bar and the view both handle the field's edit: the second call finds the duration unchanged.
  if (panel && bar->timeWidget->frames != panel->getDuration())
    setPanelDuration(panel, bar->timeWidget->frames);
}

void PanelView::onToolBoxTextChanged(int index, const QString &html)
{
  if (!panel)
    return;
  PanelCaption *caption = panel->getCaption(index);
  // Text equal to the caption's own is no edit, so an echo from filling the box does not mark the
  // storyboard as modified.
  if (!caption || caption->text == html)
    return;
  caption->text = html;
  // Typed text takes effect at once, without an undo step; it is still a change to save.
  app()->getStoryBoardHandle()->setModified(true);
  update();
}

void PanelView::onToolBoxContextMenu(int index, const QPoint &globalPosition)
{
  auto *window = dynamic_cast<MainWindow *>(app()->getMainWindow());
  if (!window)
    return;
  // Set before the menu is fetched, because getCaptionContextMenu chooses between the caption menu
  // and the sketch-note menu by this index. It returns null without a storyboard.
  window->setCurrentCaptionIndex(index);
  if (QMenu *menu = window->getCaptionContextMenu())
    menu->exec(globalPosition);
}

void PanelView::onTimeCodeChanged()
{
  bar->timeWidget->setTimeCode(app()->getTimeCodeFormat());
}

void PanelView::onTimeChanged()
{
  setDurationFromBar();
}

void PanelView::onFPSChanged()
{
  if (const StoryBoard *storyBoard = app()->getStoryBoardHandle()->getStoryBoard())
    bar->timeWidget->setFPS(storyBoard->getFps());
}

void PanelView::onFocusIn()
{
  // Focus in the bar, the canvas, a caption or the note makes the panel current but, unlike a
  // click on the view, leaves the selection alone.
  if (panel)
    app()->getPanelHandle()->setPanel(panel);
}

void PanelView::onAddLayer()
{
  if (panel)
    addLayer(panel, tr("Layer"), QImage());
}

void PanelView::onCurrentLayerChanged(int index)
{
  if (panel && panel->getSketch())
    panel->getSketch()->setCurrentLayerIndex(index);
}

void PanelView::onLayerHideChanged(int index)
{
  // The last argument picks the flag: true here for hiding, false in onLayerLockChanged for the
  // lock. The canvas is repainted only if the call reports success.
  if (LayerTabs::toggleFlag(panel, index, true))
    canvas->update();
}

void PanelView::onLayerLockChanged(int index)
{
  if (LayerTabs::toggleFlag(panel, index, false))
    canvas->update();
}

void PanelView::onLayerMoved(int from, int to)
{
  if (panel)
    moveLayer(panel, from, to);
}

void PanelView::onLayerNameChanged(int index, const QString &name)
{
  if (panel)
    renameLayer(panel, index, name);
}

void PanelView::onLayerSelectionChanged()
{
  // Carries the marks on the tabs over to the selection, the reverse of updateLayerTabSelection.
  LayerTabs::selectMarkedLayers(panel, layerTabs);
}
