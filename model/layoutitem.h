#pragma once

#include "tsmartobject.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>

class PrintLayout;
class QTextDocument;

// The type code of a page-layout frame: 0 a panel's picture, N >= 1 caption column N, negative codes the page's
// other frames.
enum LayoutItemType
{
  UnsetItemType = -10,
  SketchNoteItemType = -9,
  ImageItemType = -8,
  StoryBoardItemType = -7,
  TextItemType = -6,
  PageItemType = -5,
  PanelNumberItemType = -4,
  BarNote1ItemType = -3,
  BarNote2ItemType = -2,
  DurationItemType = -1,
  SketchItemType = 0
};

// One frame of a page layout, placed by its centre on the page in page units (the screen's logical pixels, y
// downward). Reference counted: the layout's list and the undo commands that keep a removed frame each hold one.
class LayoutItem : public TSmartObject
{
public:
  LayoutItem() = default;
  LayoutItem(const LayoutItem &) = delete;
  LayoutItem &operator=(const LayoutItem &) = delete;
  ~LayoutItem() override;

  // A deep copy with no layout and a count of 0, lying exactly on this frame.
  virtual LayoutItem *clone() const = 0;
  // width x height centred on center.
  virtual QRectF boundingRect() const;
  virtual QString getText() const { return text; }
  virtual void setText(const QString &value) { text = value; }
  virtual void setLayout(PrintLayout *value) { layout = value; }
  virtual void moveBy(const QPointF &delta) { center += delta; }
  virtual void setSize(const QSizeF &size);
  virtual void setScale(double value) { scale = value; }
  virtual double getScale() const { return scale; }
  virtual void setWidth(double value) { width = value; }
  virtual double getWidth() const { return width; }
  virtual void setHeight(double value) { height = value; }
  virtual double getHeight() const { return height; }
  virtual QTextDocument *getTextDocument() const { return nullptr; }

  PrintLayout *getLayout() const { return layout; }

  int type = UnsetItemType;
  QPointF center;
  double scale = 1.0;
  double width = 0;
  double height = 0;
  PrintLayout *layout = nullptr;
  QString text;

protected:
  // The geometry the clones of every class copy.
  void copyGeometryTo(LayoutItem *copy) const;
};

// The slot of a panel's picture. It has no height of its own: its width times its scale over the camera's aspect
// ratio gives the height shown.
class SketchItem : public LayoutItem
{
public:
  SketchItem();
  LayoutItem *clone() const override;
  QRectF boundingRect() const override;
  void setSize(const QSizeF &size) override { width = size.width(); }
  double getWidth() const override { return boundingRect().width(); }
  double getHeight() const override { return boundingRect().height(); }
};

// The slot of a panel's sketch note, shaped like a picture slot.
class SketchNoteItem : public LayoutItem
{
public:
  SketchNoteItem();
  LayoutItem *clone() const override;
  QRectF boundingRect() const override;
  void setSize(const QSizeF &size) override { width = size.width(); }
  double getWidth() const override { return boundingRect().width(); }
  double getHeight() const override { return boundingRect().height(); }
};

// The slot of one caption column of a panel; its label is the column's title.
class NoteItem : public LayoutItem
{
public:
  NoteItem();
  LayoutItem *clone() const override;
  QString getText() const override;

  // Sets the column (1-based) and the type code with it.
  void setNumber(int value);
  int getNumber() const { return number; }

private:
  int number = 0;
};

// A free rich text of the page.
class TextItem : public LayoutItem
{
public:
  TextItem();
  ~TextItem() override;
  LayoutItem *clone() const override;
  QString getText() const override;
  void setText(const QString &html) override;
  QTextDocument *getTextDocument() const override { return document.get(); }

private:
  std::unique_ptr<QTextDocument> document;
};
