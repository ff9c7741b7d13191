/*
 * Keeps a row-wrapped strip of layer tabs in m_tabs, paints it by hand and turns mouse input on it
 * into signals. Painting, hit testing, the bar's height and the rename editor all take their
 * positions from itemRect, so what is drawn and what is clicked agree. A mouse press changes
 * marks, switches or the current tab here before the signal goes out, whereas a finished drag only
 * emits tabMoved and leaves the order of m_tabs alone. Calls from the owner, such as addTab,
 * selectTab and clear, change the same state without a signal.
 */
#include "hvtabbar.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

namespace
{
const int tabHeight = 22;
const int switchSize = 12;
const int padding = 4;
const int minimumNameWidth = 40;
const int addButtonWidth = 22;
} // namespace

HvTabBar::HvTabBar(QWidget *parent) : QWidget(parent)
{
  setFixedHeight(tabHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  m_renameEditor = new QLineEdit(this);
  m_renameEditor->hide();
  // QLineEdit reports editingFinished both on Return and on losing the focus, so clicking
  // elsewhere can commit a rename too.
  connect(m_renameEditor, &QLineEdit::editingFinished, this, &HvTabBar::onRenameFinished);
}

void HvTabBar::clear()
{
  m_tabs.clear();
  currentIndex = -1;
  m_anchorIndex = -1;
  m_pressIndex = -1;
  m_dragging = false;
  // Reset before the editor is hidden: hiding it can take its focus and so report editingFinished,
  // and onRenameFinished then returns at once on -1.
  m_renameIndex = -1;
  m_renameEditor->hide();
  updateRows();
  updateGeometry();
  update();
}

void HvTabBar::addTab(const QString &name, bool hidden, bool locked, bool selected)
{
  m_tabs.append(Tab{name, hidden, locked, selected});
  updateRows();
  updateGeometry();
  update();
}

QString HvTabBar::tabText(int index) const
{
  return index >= 0 && index < m_tabs.size() ? m_tabs.at(index).name : QString();
}

bool HvTabBar::isTabHidden(int index) const
{
  return index >= 0 && index < m_tabs.size() && m_tabs.at(index).hidden;
}

bool HvTabBar::isTabLocked(int index) const
{
  return index >= 0 && index < m_tabs.size() && m_tabs.at(index).locked;
}

// Adds the tab to the marked ones and leaves the others marked; neither the current tab nor the
// anchor for Shift+click moves.
void HvTabBar::selectTab(int index)
{
  if (index < 0 || index >= m_tabs.size())
    return;
  m_tabs[index].selected = true;
  update();
}

void HvTabBar::clearSelection()
{
  for (Tab &tab : m_tabs)
    tab.selected = false;
  update();
}

QList<int> HvTabBar::getSelectedTab() const
{
  QList<int> selected;
  for (int i = 0; i < m_tabs.size(); ++i)
    if (m_tabs.at(i).selected)
      selected.append(i);
  return selected;
}

int HvTabBar::tabWidth(int index) const
{
  // Short names still get 40 pixels, so the narrowest tab is 4 + 12 + 4 + 12 + 4 + 40 + 4 = 80
  // wide.
  const int nameWidth = qMax(minimumNameWidth, fontMetrics().horizontalAdvance(m_tabs.at(index).name));
  return padding + switchSize + padding + switchSize + padding + nameWidth + padding;
}

// Walks the items from the first one, as each position depends on the widths before it. The loop
// ends only on reaching index, which must therefore not be negative. With three tabs of 80 in a
// width of 200, the third would end at 240, so it goes to x 0 of row 1, and the "+" follows at x
// 80.
QRect HvTabBar::itemRect(int index, int width) const
{
  // Tabs, then the "+", left to right; one that would reach past the width starts a new row, so that every
  // tab stays in reach however many layers there are.
  int x = 0, row = 0;
  for (int i = 0;; ++i) {
    const int w = i < m_tabs.size() ? tabWidth(i) : addButtonWidth;
    // The test for x > 0 keeps an item wider than the whole bar at the start of its row instead of
    // leaving an empty row before it.
    if (x > 0 && x + w > width) {
      x = 0;
      ++row;
    }
    if (i == index)
      return QRect(x, row * tabHeight, w, tabHeight);
    x += w;
  }
}

int HvTabBar::rowCount(int width) const
{
  // The "+" is the last item, so its row is the last row. QRect::bottom() is top + height - 1: in
  // row 1 that is 22 + 22 - 1 = 43, and 43 / 22 + 1 gives 2 rows.
  return addButtonRectAt(width).bottom() / tabHeight + 1;
}

QRect HvTabBar::addButtonRectAt(int width) const
{
  return itemRect(int(m_tabs.size()), width);
}

void HvTabBar::updateRows()
{
  const int height = rowCount(width()) * tabHeight;
  // Setting the height can bring another resizeEvent and so another call here. The rows depend on
  // the width alone, so that call finds the height already right and stops.
  if (height != this->height() || minimumHeight() != height)
    setFixedHeight(height);
}

void HvTabBar::resizeEvent(QResizeEvent *event)
{
  QWidget::resizeEvent(event);
  updateRows();
}

QRect HvTabBar::tabRect(int index) const
{
  // A null rectangle marks an index out of range; hideRect and lockRect test for it and pass it
  // on.
  if (index < 0 || index >= m_tabs.size())
    return QRect();
  return itemRect(index, width());
}

QRect HvTabBar::hideRect(int index) const
{
  const QRect tab = tabRect(index);
  if (tab.isNull())
    return QRect();
  return QRect(tab.left() + padding, tab.top() + (tabHeight - switchSize) / 2, switchSize, switchSize);
}

QRect HvTabBar::lockRect(int index) const
{
  const QRect hide = hideRect(index);
  if (hide.isNull())
    return QRect();
  return hide.translated(switchSize + padding, 0);
}

QRect HvTabBar::addButtonRect() const
{
  return addButtonRectAt(width());
}

int HvTabBar::tabAt(const QPoint &pos) const
{
  for (int i = 0; i < m_tabs.size(); ++i)
    if (tabRect(i).contains(pos))
      return i;
  return -1;
}

QSize HvTabBar::sizeHint() const
{
  // Measured at the largest width a widget can have, so that the tabs stand in a single row and
  // the hint is the width needed to avoid wrapping.
  return QSize(addButtonRectAt(QWIDGETSIZE_MAX).right() + 1, tabHeight);
}

QSize HvTabBar::minimumSizeHint() const
{
  return QSize(addButtonWidth, tabHeight);
}

void HvTabBar::paintEvent(QPaintEvent *)
{
  QPainter painter(this);
  // A disabled bar is drawn faded, so that its "+" does not look as if it added a layer.
  if (!isEnabled())
    painter.setOpacity(0.4);
  const QColor text = darkBackground ? QColor(230, 230, 230) : QColor(20, 20, 20);
  const QColor frame = darkBackground ? QColor(150, 150, 150) : QColor(110, 110, 110);
  const QColor face = darkBackground ? QColor(70, 70, 70) : QColor(205, 205, 205);
  const QColor currentFace = darkBackground ? QColor(110, 110, 110) : QColor(245, 245, 245);
  const QColor selectedFace(168, 180, 37);

  for (int i = 0; i < m_tabs.size(); ++i) {
    const Tab &tab = m_tabs.at(i);
    // An outline drawn with a one pixel pen reaches one pixel past its rectangle to the right and
    // below, so the rectangle is shrunk to keep the frame inside the tab.
    const QRect r = tabRect(i).adjusted(0, 0, -1, -1);
    painter.setPen(frame);
    painter.setBrush(i == currentIndex ? currentFace : face);
    painter.drawRect(r);
    // The mark is a strip three pixels high just inside the lower frame, so a tab can show as
    // marked and as current at once.
    if (tab.selected)
      painter.fillRect(r.adjusted(1, r.height() - 3, 0, 0), selectedFace);

    // Hide switch: an eye, open when the layer shows.
    const QRect eye = hideRect(i);
    painter.setPen(text);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(eye.adjusted(0, 3, 0, -3));
    if (tab.hidden)
      painter.drawLine(eye.bottomLeft(), eye.topRight());
    else
      painter.drawEllipse(eye.center(), 2, 2);

    // Lock switch: a padlock, filled when the layer is locked.
    const QRect lock = lockRect(i);
    const QRect body(lock.left() + 1, lock.top() + lock.height() / 2, lock.width() - 2, lock.height() / 2);
    // QPainter counts angles in sixteenths of a degree, so 180 * 16 is the upper half of the
    // ellipse, the shackle.
    painter.drawArc(QRect(lock.left() + 3, lock.top(), lock.width() - 6, lock.height() / 2 + 4), 0, 180 * 16);
    if (tab.locked)
      painter.fillRect(body, text);
    else
      painter.drawRect(body);

    const QRect nameRect(lock.right() + padding, r.top(), r.right() - lock.right() - padding, tabHeight);
    painter.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft, tab.name);
  }

  const QRect add = addButtonRect().adjusted(0, 0, -1, -1);
  painter.setPen(frame);
  painter.setBrush(face);
  painter.drawRect(add);
  painter.setPen(text);
  painter.drawText(add, Qt::AlignCenter, QStringLiteral("+"));
}

// Ctrl and plain clicks move the anchor, Shift+click keeps it, so a range can be stretched again:
// with the anchor at 1, Shift+click on 3 marks 1 to 3, and then on 0 marks 0 to 1. Shift without a
// valid anchor acts as a plain click, which leaves the marks as they are.
void HvTabBar::clickTab(int index, Qt::KeyboardModifiers modifiers)
{
  if (modifiers & Qt::ControlModifier) {
    m_tabs[index].selected = !m_tabs.at(index).selected;
    m_anchorIndex = index;
    update();
    emit tabSelectionChanged();
    return;
  }
  if ((modifiers & Qt::ShiftModifier) && m_anchorIndex >= 0 && m_anchorIndex < m_tabs.size()) {
    const int first = qMin(m_anchorIndex, index);
    const int last = qMax(m_anchorIndex, index);
    for (int i = 0; i < m_tabs.size(); ++i)
      m_tabs[i].selected = i >= first && i <= last;
    update();
    emit tabSelectionChanged();
    return;
  }
  m_anchorIndex = index;
  if (index != currentIndex) {
    currentIndex = index;
    update();
    emit currentIndexChanged(index);
  }
}

void HvTabBar::mousePressEvent(QMouseEvent *event)
{
  if (event->button() != Qt::LeftButton)
    return;
  const QPoint pos = event->position().toPoint();
  m_pressIndex = -1;
  m_dragging = false;
  // The "+" and the two switches return before m_pressIndex is set, so a press on them can't begin
  // a drag.
  if (addButtonRect().contains(pos)) {
    emit addLayer();
    return;
  }
  const int index = tabAt(pos);
  if (index < 0)
    return;
  if (hideRect(index).contains(pos)) {
    m_tabs[index].hidden = !m_tabs.at(index).hidden;
    update();
    emit hideChanged(index);
    return;
  }
  if (lockRect(index).contains(pos)) {
    m_tabs[index].locked = !m_tabs.at(index).locked;
    update();
    emit lockChanged(index);
    return;
  }
  // Stored before clickTab emits its signals: if a receiver calls clear(), the index is reset to
  // -1 and stays so, and no drag goes on with a tab that has gone.
  m_pressIndex = index;
  m_pressPos = pos;
  clickTab(index, event->modifiers());
}

void HvTabBar::mouseMoveEvent(QMouseEvent *event)
{
  if (m_pressIndex < 0 || !(event->buttons() & Qt::LeftButton))
    return;
  // Once the pointer has gone far enough the press stays a drag, even if it comes back; smaller
  // movements count as a click.
  if ((event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance())
    m_dragging = true;
}

void HvTabBar::mouseReleaseEvent(QMouseEvent *event)
{
  if (m_dragging && m_pressIndex >= 0) {
    const QPoint pos = event->position().toPoint();
    int target = tabAt(pos);
    // Dropping past either end moves the tab to that end.
    if (target < 0 && !m_tabs.isEmpty())
      target = pos.x() < 0 ? 0 : m_tabs.size() - 1;
    if (target >= 0 && target != m_pressIndex)
      emit tabMoved(m_pressIndex, target);
  }
  m_pressIndex = -1;
  m_dragging = false;
}

void HvTabBar::mouseDoubleClickEvent(QMouseEvent *event)
{
  const QPoint pos = event->position().toPoint();
  const int index = tabAt(pos);
  if (index < 0 || hideRect(index).contains(pos) || lockRect(index).contains(pos))
    return;
  startRename(index);
}

HvTabBar::~HvTabBar()
{
  // The rename editor dies with the QWidget part of the bar and reports editingFinished as it loses the focus;
  // by then this object is no longer a tab bar.
  m_renameEditor->disconnect(this);
}

void HvTabBar::startRename(int index)
{
  m_renameIndex = index;
  const QRect lock = lockRect(index);
  const QRect tab = tabRect(index);
  m_renameEditor->setGeometry(lock.right() + padding, tab.top() + 1,
                              qMax(minimumNameWidth, tab.right() - lock.right() - padding), tabHeight - 2);
  m_renameEditor->setText(m_tabs.at(index).name);
  m_renameEditor->selectAll();
  m_renameEditor->show();
  m_renameEditor->setFocus();
}

void HvTabBar::onRenameFinished()
{
  // Taken and reset before hide(), which may report editingFinished a second time; that nested
  // call finds -1 and does nothing.
  const int index = m_renameIndex;
  m_renameIndex = -1;
  m_renameEditor->hide();
  if (index < 0 || index >= m_tabs.size())
    return;
  const QString text = m_renameEditor->text().trimmed();
  // An empty or unchanged name ends the edit with the old name kept and no signal.
  if (text.isEmpty() || text == m_tabs.at(index).name)
    return;
  m_tabs[index].name = text;
  updateGeometry();
  update();
  emit tabTextChanged(index, text);
}
