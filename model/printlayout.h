#pragma once

#include "tsmartobject.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QSizeF>

class LayoutItem;

// The document of the page-layout window: the frames of one page in list order (painted in it, numbered by it),
// the page geometry they are placed in, and whether it changed since it was last saved. The list holds one
// reference on each frame.
class PrintLayout : public QObject, public TSmartObject
{
  Q_OBJECT

public:
  PrintLayout() = default;
  ~PrintLayout() override;

  int getItemCount() const { return items.size(); }
  // Null outside the list.
  LayoutItem *getItem(int index) const;
  // Appends a frame without marking the layout modified (the file reader's way).
  void addItem(LayoutItem *item);
  // Inserts a frame at an index, sets its layout and takes a reference.
  void insertItem(int index, LayoutItem *item);
  // Takes the frame at an index out of the list and releases it; an index outside the list changes nothing.
  void removeItem(int index);
  // Releases every frame and clears the modified flag, without a signal.
  void clear();

  bool isModified() const { return modified; }
  // Marks the layout modified and announces layoutModified(), every time.
  void setModified();
  void setSaved() { modified = false; }

  // Whether a listed frame has exactly the rectangle of the given frame.
  bool containsItemRect(const LayoutItem *item) const;

  QSizeF pageSize = QSizeF(-1, -1);
  QSizeF paperSize = QSizeF(-1, -1);
  QPointF pageTopLeft;

signals:
  void layoutModified();

protected:
  void destroy() const override;

private:
  QList<LayoutItem *> items;
  bool modified = false;
};
