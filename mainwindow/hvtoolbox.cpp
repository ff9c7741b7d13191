/*
 * Stacks titled, collapsible items, captions in text editors and at most one sketch canvas, either
 * in one column or in columns of two. Each item is a title tab with its content placed right below
 * it, and the tab's index is its place in the list. Tabs turn mouse events into signals carrying
 * that index; the box answers them by expanding, renaming or starting a drag, and reports the
 * result to its owner through signals of its own. Inserting or removing an item renumbers the tabs
 * first and then moves the later items, because the place in the layouts is worked out from the
 * list.
 */
#include "hvtoolbox.h"

#include "hvicons.h"
#include "hvtextedit.h"
#include "sketcharea.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDrag>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTextCursor>

namespace
{
// Marks a drag as one of an item of this kind of box; drags without this format are ignored by the
// handlers below.
const QString captionIndexFormat = QStringLiteral("captionIndex");

// Text that is no number reads as 0, which is also the first item's index, so callers check for
// the format first.
int draggedIndex(const QMimeData *data)
{
  return data->data(captionIndexFormat).toInt(nullptr, 10);
}
} // namespace

HvToolBoxTab::HvToolBoxTab(const QString &tabTitle, QWidget *parent)
    : QWidget(parent), title(tabTitle), optionsIcon(createQIconClikOver("options", ".png")),
      arrowDownIcon(createQIconClikOver("arrowdown", ".png")),
      arrowRightIcon(createQIconClikOver("arrowright", ".png")), handlePixmap(QStringLiteral(":Resources/handle.svg"))
{
  setFixedHeight(20);
  // Move events are needed without a button held, for the hover look of the icons.
  setAttribute(Qt::WA_MouseTracking);
}

// The content becomes a sibling of the tab, not its child, so that the box's layout can place it
// underneath. Deleting the tab therefore leaves the content alive, and removeItem() disposes of
// both.
void HvToolBoxTab::setWidget(QWidget *content)
{
  widget = content;
  if (widget)
    widget->setParent(parentWidget());
}

// Emits nothing: telling the owner is left to HvToolBox::setExpandedAndNotify().
void HvToolBoxTab::setExpanded(bool on)
{
  expanded = on;
  if (widget)
    widget->setVisible(on);
}

// Painting also records where the handle and the label stand and which font the label has. The
// mouse handlers and the rename editor rely on these values, so they describe the tab as it was
// last painted.
void HvToolBoxTab::paintEvent(QPaintEvent *)
{
  QPainter painter(this);
  const int w = width();
  const int h = height();
  painter.fillRect(rect(), hasHandle ? QColor(226, 232, 163) : QColor(136, 188, 105));
  if (hasHandle) {
    // Centred in the tab: at a width of 200 and a height of 20 the 8 pixel square starts at (96,
    // 6).
    handleRect = QRect(QPoint(int(w * 0.5 - 4), int(h * 0.5 - 4)), QSize(8, 8));
    painter.drawPixmap(handleRect, handlePixmap);
  }
  const QIcon &arrow = expanded ? arrowDownIcon : arrowRightIcon;
  const int state = expanded ? arrowDownState : arrowRightState;
  painter.drawPixmap(5, 2, arrow.pixmap(QSize(15, 15), QIcon::Mode(state)));

  labelFont = font();
  QFont bold = labelFont;
  bold.setWeight(QFont::Bold);
  painter.setFont(bold);
  const QFontMetrics metrics(bold);
  // The 65 pixels are kept free of the title, so a tab 200 wide leaves it 135; a tab narrower than
  // 65 must not pass a negative width.
  const QString shown = metrics.elidedText(title, Qt::ElideRight, qMax(0, w - 65));
  painter.setPen(Qt::black);
  painter.drawText(30, 14, shown);
  // Slightly wider than the text, which starts at x = 30: a title 50 pixels long takes a click
  // from 27 to 86.
  labelRect = QRect(QPoint(27, 0), QPoint(metrics.horizontalAdvance(shown) + 36, h - 1));

  painter.drawPixmap(optionsHotSpot().topLeft(), optionsIcon.pixmap(QSize(21, 17), QIcon::Mode(optionsState)));
  if (dropHighlight) {
    painter.setPen(Qt::NoPen);
    painter.fillRect(rect(), QColor(0, 0, 0, 40));
  }
}

// The pressed look is set before the signal goes out, and lasts until the next move, release or
// leave sets the states anew.
void HvToolBoxTab::mousePressEvent(QMouseEvent *event)
{
  const QPoint position = event->position().toPoint();
  if (arrowHotSpot().contains(position)) {
    arrowState() = QIcon::Active;
    update();
    emit arrowClicked(index);
  } else if (optionsHotSpot().contains(position)) {
    optionsState = QIcon::Active;
    update();
    emit contextMenuButtonClicked(index, event->globalPosition().toPoint());
  } else if (hasHandle && handleRect.contains(position)) {
    emit handleClicked(index);
  }
}

void HvToolBoxTab::updateHoverStates(const QPoint &position)
{
  optionsState = optionsHotSpot().contains(position) ? QIcon::Selected : QIcon::Normal;
  arrowState() = arrowHotSpot().contains(position) ? QIcon::Selected : QIcon::Normal;
  update();
}

void HvToolBoxTab::mouseMoveEvent(QMouseEvent *event)
{
  updateHoverStates(event->position().toPoint());
}

void HvToolBoxTab::mouseReleaseEvent(QMouseEvent *event)
{
  updateHoverStates(event->position().toPoint());
}

void HvToolBoxTab::leaveEvent(QEvent *)
{
  // Both arrows are reset, not just the one on show, so that no hover look is left over when the
  // tab is expanded or collapsed later.
  optionsState = arrowDownState = arrowRightState = QIcon::Normal;
  update();
}

void HvToolBoxTab::mouseDoubleClickEvent(QMouseEvent *event)
{
  const QPoint position = event->position().toPoint();
  // Fast clicks on the arrow or the options icon must not start a rename or open the item alone.
  if (QRect(QPoint(5, 2), QPoint(15, 15)).contains(position) || optionsHotSpot().contains(position))
    return;
  // The label comes first: a double click on it renames, and anywhere else, or on a label that
  // can't be renamed, it counts as a double click on the tab.
  if (renamable && labelRect.contains(position))
    emit renameLabel(index);
  else if (doubleClickable)
    emit mouseDoubleClick(index);
}

HvToolBox::HvToolBox(QWidget *parent, bool oneColumnLayout) : QWidget(parent), oneColumn(oneColumnLayout)
{
  if (oneColumn) {
    mainLayout = new QVBoxLayout(this);
    mainLayout->setSpacing(0);
  } else {
    mainLayout = new QHBoxLayout(this);
    mainLayout->setSpacing(3);
  }
  mainLayout->setContentsMargins(0, 0, 0, 0);
  renameEditor = new QLineEdit;
  // The editor is a small window of its own laid over the label, hence the screen coordinates in
  // onRenameLabel(). It has no parent to delete it, so the destructor does.
  renameEditor->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  connect(renameEditor, &QLineEdit::editingFinished, this, &HvToolBox::updateLabelName);
  setFocusPolicy(Qt::ClickFocus);
  setAcceptDrops(true);
}

HvToolBox::~HvToolBox()
{
  delete renameEditor;
}

void HvToolBox::addItem(QWidget *widget, const QString &title, bool hasHandle, bool renamable, bool doubleClickable,
                        int index)
{
  auto *tab = new HvToolBoxTab(title, this);
  // An index that is negative or past the last item appends.
  const bool atEnd = index < 0 || index >= tabs.size();
  tab->index = atEnd ? tabs.size() : index;
  tab->setWidget(widget);
  tab->hasHandle = hasHandle;
  tab->renamable = renamable;
  tab->doubleClickable = doubleClickable;
  tabs.insert(tab->index, tab);
  // Has to come before the placing below, which expects each tab's index to match its place in the
  // list.
  renumber();

  if (doubleClickable)
    connect(tab, &HvToolBoxTab::mouseDoubleClick, this, &HvToolBox::onMouseDoubleClick);
  connect(tab, &HvToolBoxTab::arrowClicked, this, &HvToolBox::onArrowClicked);
  if (renamable)
    connect(tab, &HvToolBoxTab::renameLabel, this, &HvToolBox::onRenameLabel);
  connect(tab, &HvToolBoxTab::contextMenuButtonClicked, this, &HvToolBox::contextMenuButtonClicked);
  if (hasHandle)
    connect(tab, &HvToolBoxTab::handleClicked, this, &HvToolBox::onHandleClicked);
  if (auto *editor = qobject_cast<HvTextEdit *>(widget)) {
    connect(editor, &QTextEdit::textChanged, this, &HvToolBox::onTextChanged);
    connect(editor, &HvTextEdit::focusIn, this, &HvToolBox::focusIn);
  }

  // The tab and its content stand at the item's own place in the layouts, also when it goes before others.
  int position = 0;
  QBoxLayout *layout = layoutOfItem(tab->index, &position);
  layout->insertWidget(position, tab);
  if (widget)
    layout->insertWidget(position + 1, widget);
  // Items after the new one move one place on: the last item of a full column opens the next column.
  placeItemsFrom(tab->index + 1);
  // Giving the content a new parent hid it; applying the tab's own state shows it again if the
  // item is expanded.
  tab->setExpanded(tab->expanded);
  tab->show();
  mainLayout->update();
}

// Finds the layout an item belongs in and its position there, by counting the entries of the items
// before it: two for a tab with content, one for a bare tab. Those items must already be in place,
// while the item itself need not be. With two items to a column, item 3 belongs in column 1, at
// position 2 if item 2 has content.
QBoxLayout *HvToolBox::layoutOfItem(int index, int *position)
{
  if (oneColumn) {
    int entries = 0;
    for (int i = 0; i < index; ++i)
      entries += tabs.at(i)->getWidget() ? 2 : 1;
    *position = entries;
    return mainLayout;
  }
  const int column = index / itemsPerColumn;
  // Missing columns are made on the way, so asking for a place can change the layout.
  while (columns.size() <= column) {
    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignTop);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    mainLayout->addLayout(layout, 3);
    columns.append(layout);
  }
  int entries = 0;
  for (int i = column * itemsPerColumn; i < index; ++i)
    entries += tabs.at(i)->getWidget() ? 2 : 1;
  *position = entries;
  return columns.at(column);
}

// Goes upwards, so that the items before each one are settled when its position is counted. Put a
// new item before A, B and C, all with content: A stays in column 0, B moves to the head of column
// 1, and C, pushed to position 2 there, is already right.
void HvToolBox::placeItemsFrom(int first)
{
  if (oneColumn)
    return;
  for (int i = first; i < tabs.size(); ++i) {
    HvToolBoxTab *moved = tabs.at(i);
    int itemPosition = 0;
    QBoxLayout *target = layoutOfItem(i, &itemPosition);
    if (target->indexOf(moved) == itemPosition)
      continue;
    // The old column isn't known here; removing a widget from a layout that doesn't hold it does
    // nothing.
    for (QVBoxLayout *column : std::as_const(columns)) {
      column->removeWidget(moved);
      if (moved->getWidget())
        column->removeWidget(moved->getWidget());
    }
    target->insertWidget(itemPosition, moved);
    if (moved->getWidget())
      target->insertWidget(itemPosition + 1, moved->getWidget());
  }
}

void HvToolBox::appendTextItem(const QString &title)
{
  addItem(new HvTextEdit(this), title, true, true, true);
}

void HvToolBox::insertTextItem(const QString &title, int index)
{
  addItem(new HvTextEdit(this), title, true, true, true, index);
}

void HvToolBox::addSketchItem(SketchArea *canvas)
{
  // A second canvas is not taken over and stays with the caller.
  if (hasSketchItem)
    return;
  addItem(canvas, tr("Sketch"), false, false, false);
  hasSketchItem = true;
}

void HvToolBox::removeItem(int index)
{
  if (index < 0 || index >= tabs.size())
    return;
  HvToolBoxTab *tab = tabs.takeAt(index);
  QWidget *widget = tab->getWidget();
  if (oneColumn) {
    mainLayout->removeWidget(widget);
    mainLayout->removeWidget(tab);
  } else {
    for (QVBoxLayout *column : std::as_const(columns)) {
      column->removeWidget(widget);
      column->removeWidget(tab);
    }
  }
  renumber();
  // The items after it move one place back, so that item i stays in column i / 2.
  placeItemsFrom(index);
  if (!oneColumn) {
    // Items fill the columns from the front, so an empty one can only be at the end.
    while (!columns.isEmpty() && columns.last()->count() == 0) {
      QVBoxLayout *empty = columns.takeLast();
      mainLayout->removeItem(empty);
      delete empty;
    }
  }
  mainLayout->update();
  if (!qobject_cast<HvTextEdit *>(widget))
    hasSketchItem = false;
  if (renamingIndex == index) {
    // Cleared before hiding, so that the end of editing this causes finds no rename to finish and
    // reports no title.
    renamingIndex = -1;
    renameEditor->hide();
  }
  // The item may be removed from within its own tab's click (the options menu) or while its sketch-note canvas
  // holds a tool's stroke: both go once control returns to the event loop.
  if (widget) {
    widget->hide();
    widget->deleteLater();
  }
  // A tab waiting for deletion must not reach the box any more, as its index may now belong to
  // another item.
  tab->disconnect(this);
  tab->hide();
  tab->deleteLater();
}

void HvToolBox::removeEmptyColumns()
{
  if (oneColumn)
    return;
  // Half the number of items, rounded up: three items keep two columns, two keep one, none keeps
  // none.
  while (columns.size() > (tabs.size() + 1) / 2) {
    QVBoxLayout *last = columns.takeLast();
    mainLayout->removeItem(last);
    delete last;
  }
}

QWidget *HvToolBox::getItemWidget(int index) const
{
  HvToolBoxTab *tab = getTab(index);
  return tab ? tab->getWidget() : nullptr;
}

HvToolBoxTab *HvToolBox::getTab(int index) const
{
  return index >= 0 && index < tabs.size() ? tabs.at(index) : nullptr;
}

// Does nothing for an item that isn't a text editor, its title included.
void HvToolBox::setItem(int index, const QString &title, const QString &html)
{
  auto *editor = qobject_cast<HvTextEdit *>(getItemWidget(index));
  if (!editor)
    return;
  HvToolBoxTab *tab = tabs.at(index);
  if (tab->title != title) {
    tab->title = title;
    tab->update();
  }
  // Setting the same text again would reset the cursor and the undo history.
  if (editor->toHtml() == html)
    return;
  // Filling the editor is no edit of the user's: the panel must not be told.
  const QSignalBlocker blocker(editor);
  editor->setHtml(html);
}

bool HvToolBox::isTextItem(int index) const
{
  return qobject_cast<HvTextEdit *>(getItemWidget(index)) != nullptr;
}

bool HvToolBox::isItemExpanded(int index) const
{
  HvToolBoxTab *tab = getTab(index);
  return tab && tab->expanded;
}

void HvToolBox::setItemExpanded(int index, bool on)
{
  HvToolBoxTab *tab = getTab(index);
  if (!tab)
    return;
  tab->setExpanded(on);
  update();
}

// For changes the user makes by clicking; setItemExpanded() makes the same change without the
// signal.
void HvToolBox::setExpandedAndNotify(int index, bool on)
{
  setItemExpanded(index, on);
  emit itemStatusChanged(index, on);
}

int HvToolBox::captionItemCount() const
{
  return hasSketchItem ? tabs.size() - 1 : tabs.size();
}

// Expanding is free, but an item collapses only while another one is open: any other caption in
// one column, or the neighbour in the same column otherwise.
void HvToolBox::onArrowClicked(int index)
{
  HvToolBoxTab *tab = getTab(index);
  if (!tab)
    return;
  if (!tab->expanded) {
    setExpandedAndNotify(index, true);
    return;
  }
  bool otherOpen = false;
  if (oneColumn) {
    // Counting stops at the number of captions, so a sketch item in the last place doesn't count
    // as the other open one.
    for (int i = 0; i < captionItemCount(); ++i)
      if (i != index && tabs.at(i)->expanded)
        otherOpen = true;
  } else {
    // Pairs 0 with 1 and 2 with 3: for index 3 first is 2 and so is other, for index 2 other is 3.
    // If the neighbour doesn't exist it reads as collapsed, so an item alone in its column stays
    // open.
    const int first = index / 2 * 2;
    const int other = index == first ? first + 1 : first;
    otherOpen = isItemExpanded(other);
  }
  if (otherOpen)
    setExpandedAndNotify(index, false);
}

void HvToolBox::onMouseDoubleClick(int index)
{
  if (!oneColumn || !getTab(index))
    return;
  // Opens the item and closes the rest, the sketch included; the signal goes out for each item,
  // changed or not.
  for (int i = 0; i < tabs.size(); ++i)
    setExpandedAndNotify(i, i == index);
}

void HvToolBox::onRenameLabel(int index)
{
  HvToolBoxTab *tab = getTab(index);
  if (!tab)
    return;
  renamingIndex = index;
  renameEditor->setFont(tab->labelFont);
  renameEditor->setText(tab->title);
  // The place, size and font come from the tab's last painting.
  renameEditor->move(tab->mapToGlobal(tab->labelRect.topLeft()));
  renameEditor->resize(tab->labelRect.size());
  renameEditor->show();
  renameEditor->activateWindow();
  renameEditor->setFocus(Qt::ActiveWindowFocusReason);
  renameEditor->selectAll();
}

void HvToolBox::updateLabelName()
{
  // Editing ends once on Return or loss of focus and again through the hiding below; the second
  // call stops here, so the title is reported once.
  if (renamingIndex == -1)
    return;
  const int index = renamingIndex;
  // Cleared first: hiding the editor finishes its editing once more.
  renamingIndex = -1;
  const QString text = renameEditor->text();
  if (HvToolBoxTab *tab = getTab(index)) {
    tab->title = text;
    tab->update();
  }
  renameEditor->hide();
  emit itemTitleChanged(index, text);
}

void HvToolBox::onHandleClicked(int index)
{
  auto *data = new QMimeData;
  data->setData(captionIndexFormat, QByteArray::number(index, 10));
  auto *drag = new QDrag(this);
  drag->setMimeData(data);
  // Returns when the drag is over. The item isn't moved here: dropEvent() reports the move.
  drag->exec(Qt::MoveAction);
}

void HvToolBox::onTextChanged()
{
  // The sender is looked up in the list, so the index sent is the current one, and an editor whose
  // item was removed reports nothing. The cast holds because addItem() connects this slot to text
  // editors alone.
  for (HvToolBoxTab *tab : std::as_const(tabs))
    if (tab->getWidget() == sender()) {
      emit textChanged(tab->index, static_cast<HvTextEdit *>(tab->getWidget())->toHtml());
      return;
    }
}

void HvToolBox::focusInEvent(QFocusEvent *event)
{
  emit focusIn();
  QWidget::focusInEvent(event);
}

// Looks at the title tabs only; a point over an item's content gives -1.
int HvToolBox::itemIndexAt(const QPoint &point) const
{
  for (const HvToolBoxTab *tab : tabs)
    if (tab->geometry().contains(point))
      return tab->index;
  return -1;
}

int HvToolBox::getSelectedItemIndex() const
{
  for (const HvToolBoxTab *tab : tabs)
    if (auto *editor = qobject_cast<HvTextEdit *>(tab->getWidget()))
      if (editor->textCursor().hasSelection())
        return tab->index;
  return -1;
}

int HvToolBox::getSelectionStart(int index) const
{
  auto *editor = qobject_cast<HvTextEdit *>(getItemWidget(index));
  // Minus one means no selection, as a selection may well start at 0.
  if (!editor || !editor->textCursor().hasSelection())
    return -1;
  return editor->textCursor().selectionStart();
}

// Keeps each tab's index equal to its place in the list, which the tabs' signals depend on after
// an insertion or removal.
void HvToolBox::renumber()
{
  for (int i = 0; i < tabs.size(); ++i)
    tabs.at(i)->index = i;
}

// Changes the flags only; callers repaint the tabs afterwards.
void HvToolBox::clearDropHighlights()
{
  for (HvToolBoxTab *tab : std::as_const(tabs))
    tab->dropHighlight = false;
}

void HvToolBox::dragEnterEvent(QDragEnterEvent *event)
{
  if (event->mimeData()->hasFormat(captionIndexFormat))
    event->acceptProposedAction();
}

void HvToolBox::dragMoveEvent(QDragMoveEvent *event)
{
  if (!event->mimeData()->hasFormat(captionIndexFormat))
    return;
  const int from = draggedIndex(event->mimeData());
  const int to = itemIndexAt(event->position().toPoint());
  if (to == -1)
    clearDropHighlights();
  else if (from != to)
    tabs.at(to)->dropHighlight = true;
  event->acceptProposedAction();
  for (HvToolBoxTab *tab : std::as_const(tabs))
    tab->update();
}

void HvToolBox::dropEvent(QDropEvent *event)
{
  if (!event->mimeData()->hasFormat(captionIndexFormat))
    return;
  const int from = draggedIndex(event->mimeData());
  const int to = itemIndexAt(event->position().toPoint());
  // The box doesn't reorder its items: it passes on both indices and leaves the move to the
  // receiver. A drop on the item's own tab changes nothing.
  if (from != to)
    emit moveItem(from, to);
  event->acceptProposedAction();
  clearDropHighlights();
  for (HvToolBoxTab *tab : std::as_const(tabs))
    tab->update();
}

void HvToolBox::dragLeaveEvent(QDragLeaveEvent *)
{
  // No drop follows when the drag leaves, so the highlight has to go here.
  clearDropHighlights();
  for (HvToolBoxTab *tab : std::as_const(tabs))
    tab->update();
}
