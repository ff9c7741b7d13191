#pragma once

#include "layoutitem.h"
#include "tsmartobject.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QSizeF>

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
  // The layout was saved or read: not modified, and the frames' documents count their edits from here.
  void setSaved();

  // 1 plus the number of frames of a type listed before the frame; -1 when the frame is not listed.
  int getItemNumber(const LayoutItem *item, int type) const;
  // The n-th frame (from 0) of a type in list order; null when there are fewer.
  LayoutItem *getItemOfType(int n, int type) const;
  // The first page-number frame; null when there is none.
  LayoutItem *getPageItem() const { return getItemOfType(0, PageItemType); }
  bool hasItemOfType(int type) const { return getItemOfType(0, type) != nullptr; }
  bool hasPageItem() const { return hasItemOfType(PageItemType); }
  // How many panels one printed page shows: the largest count of frames of one panel-slot type (the picture
  // slot and caption columns 1 to 6).
  int panelsPerPage() const;

  // Whether a listed frame has exactly the rectangle of the given frame.
  bool containsItemRect(const LayoutItem *item) const;

  // The page geometry, in page units: the printable area's size, the paper's size and the printable area's
  // top-left corner on the paper. Setting it announces pageGeometryChanged().
  void setPageGeometry(const QSizeF &pageSize, const QSizeF &paperSize, const QPointF &pageTopLeft);
  QSizeF getPageSize() const { return pageSize; }
  QSizeF getPaperSize() const { return paperSize; }
  QPointF getPageTopLeft() const { return pageTopLeft; }

signals:
  // A frame was added, removed or changed by an edit; also the viewer's cue to repaint.
  void layoutModified();
  void pageGeometryChanged();

protected:
  void destroy() const override;

private:
  QList<LayoutItem *> items;
  QSizeF pageSize = QSizeF(-1, -1);
  QSizeF paperSize = QSizeF(-1, -1);
  QPointF pageTopLeft;
  bool modified = false;
};
