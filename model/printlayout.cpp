/*
 * Keeps the ordered list of frames on a page and answers questions about it by walking the list.
 * Each insertion takes a reference that removeItem, clear or the destructor gives back. Changing
 * the list does not announce anything: the code that edits calls setModified afterwards, which
 * sets the flag and emits the signal.
 */
#include "printlayout.h"

#include "layoutitem.h"
#include "modelcontext.h"

#include <QTextDocument>

#include <algorithm>

PrintLayout::~PrintLayout()
{
  for (LayoutItem *item : std::as_const(items))
    item->release();
}

void PrintLayout::destroy() const
{
  // The last reference may be dropped on another thread, but a QObject has to be deleted on the
  // one it lives in.
  deleteOnOwnThread(this);
}

LayoutItem *PrintLayout::getItem(int index) const
{
  return index >= 0 && index < items.size() ? items.at(index) : nullptr;
}

void PrintLayout::addItem(LayoutItem *item)
{
  insertItem(items.size(), item);
}

void PrintLayout::insertItem(int index, LayoutItem *item)
{
  if (!item || index < 0 || index > items.size())
    return;
  items.insert(index, item);
  item->setLayout(this);
  item->addRef();
}

void PrintLayout::removeItem(int index)
{
  if (index < 0 || index >= items.size())
    return;
  LayoutItem *item = items.takeAt(index);
  // The back pointer is cleared only if it still names this layout, and before the release, which
  // may delete the frame.
  if (item->getLayout() == this)
    item->setLayout(nullptr);
  item->release();
}

void PrintLayout::clear()
{
  for (LayoutItem *item : std::as_const(items)) {
    item->setLayout(nullptr);
    item->release();
  }
  items.clear();
  modified = false;
}

void PrintLayout::setModified()
{
  modified = true;
  emit layoutModified();
}

void PrintLayout::setSaved()
{
  modified = false;
  // A document counts typing that continues its last step as that step; from a clean state every edit is a step of
  // its own again, and so marks the layout modified.
  for (const LayoutItem *item : std::as_const(items)) {
    if (QTextDocument *document = item->getTextDocument())
      document->setModified(false);
  }
}

int PrintLayout::getItemNumber(const LayoutItem *item, int type) const
{
  // For a list of picture, caption, picture, the second picture gets number 2 among pictures.
  int number = 1;
  for (const LayoutItem *listed : items) {
    if (listed == item)
      return number;
    if (listed->type == type)
      ++number;
  }
  return -1;
}

LayoutItem *PrintLayout::getItemOfType(int n, int type) const
{
  if (n < 0)
    return nullptr;
  for (LayoutItem *listed : items) {
    // The count drops only at frames of the wanted type, because && skips n-- for the others.
    if (listed->type == type && n-- == 0)
      return listed;
  }
  return nullptr;
}

int PrintLayout::panelsPerPage() const
{
  // Picture slots and caption columns 1 to 6 take one panel each.
  int counts[7] = {};
  for (const LayoutItem *listed : items) {
    // The type is used as an index, so the upper limit keeps it inside the array.
    if (listed->type >= SketchItemType && listed->type <= 6)
      ++counts[listed->type];
  }
  // Three picture slots and two frames of column 1 give 3; a page without such frames gives 0.
  return *std::max_element(std::begin(counts), std::end(counts));
}

void PrintLayout::setPageGeometry(const QSizeF &newPageSize, const QSizeF &newPaperSize, const QPointF &topLeft)
{
  pageSize = newPageSize;
  paperSize = newPaperSize;
  pageTopLeft = topLeft;
  // Sent after all three values are stored, so a listener never reads a mix of old and new
  // geometry.
  emit pageGeometryChanged();
}

bool PrintLayout::containsItemRect(const LayoutItem *item) const
{
  const QRectF rect = item->boundingRect();
  for (const LayoutItem *listed : items) {
    // A frame that is already listed matches itself, so the question is meant for one not yet
    // inserted.
    if (listed->boundingRect() == rect)
      return true;
  }
  return false;
}
