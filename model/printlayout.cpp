#include "printlayout.h"

#include "layoutitem.h"
#include "modelcontext.h"

PrintLayout::~PrintLayout()
{
  for (LayoutItem *item : std::as_const(items))
    item->release();
}

void PrintLayout::destroy() const
{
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

bool PrintLayout::containsItemRect(const LayoutItem *item) const
{
  const QRectF rect = item->boundingRect();
  for (const LayoutItem *listed : items) {
    if (listed->boundingRect() == rect)
      return true;
  }
  return false;
}
