#pragma once

#include "tsmartobject.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>

class PrintLayout;
class QPainter;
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

// The storyboard field a storyboard-field frame shows.
enum LayoutStringType
{
  ProductionString = 0,
  TitleString = 1,
  EpisodeString = 2,
  PartialDurationString = 3,
  TotalDurationString = 4,
  EpisodeCodeString = 5
};

// What hitTest() finds under a point: a corner, a side handle, or nothing.
enum LayoutItemHandle
{
  NoHandle = -1,
  BottomLeftHandle = 1,
  TopLeftHandle = 2,
  TopRightHandle = 3,
  BottomRightHandle = 4,
  LeftSideHandle = 5,
  TopSideHandle = 6,
  RightSideHandle = 7,
  BottomSideHandle = 8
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

  // Draws the frame as an editable placeholder on the page view; the painter carries the view matrix, whose
  // horizontal scale the frame keeps for its handles.
  virtual void paint(QPainter *painter) = 0;
  // Outlines the frame with its corner squares and, where it has them, the side squares that hitTest() answers.
  virtual void drawSelection(QPainter *painter);
  // The handle under a page point, as last drawn by drawSelection().
  virtual int hitTest(const QPointF &point) const;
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
  // Replaces every occurrence of a text in the frame's document by another, as typed, keeping the formats around
  // it; the number of occurrences replaced. Frames without a document have nothing to replace.
  virtual int replaceDocumentText(const QString &, const QString &) { return 0; }

  PrintLayout *getLayout() const { return layout; }
  double getZoom() const { return zoom; }
  double getHandleSize() const { return handleSize; }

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
  // Sketch and sketch-note frames have only their corners.
  virtual bool hasSideHandles() const { return true; }
  // The white frame every placeholder starts with; remembers the view's zoom.
  QRectF drawBox(QPainter *painter);
  // The frame's ordinal number among its layout's frames of its type, in blue inside the top-right corner.
  void drawItemNumber(QPainter *painter, const QRectF &rect) const;
  // A label centred on the frame, cut at its end to the frame's width.
  void drawLabel(QPainter *painter, const QString &label, const QRectF &rect) const;

  double zoom = 1.0;
  double handleSize = 6;
  QRectF leftHandle;
  QRectF topHandle;
  QRectF rightHandle;
  QRectF bottomHandle;
};

// The slot of a panel's picture. It has no height of its own: its width times its scale over the camera's aspect
// ratio gives the height shown.
class SketchItem : public LayoutItem
{
public:
  SketchItem();
  void paint(QPainter *painter) override;
  LayoutItem *clone() const override;
  QRectF boundingRect() const override;
  void setSize(const QSizeF &size) override { width = size.width(); }
  double getWidth() const override { return boundingRect().width(); }
  double getHeight() const override { return boundingRect().height(); }

protected:
  bool hasSideHandles() const override { return false; }
};

// The slot of a panel's sketch note, shaped like a picture slot.
class SketchNoteItem : public LayoutItem
{
public:
  SketchNoteItem();
  void paint(QPainter *painter) override;
  LayoutItem *clone() const override;
  QRectF boundingRect() const override;
  void setSize(const QSizeF &size) override { width = size.width(); }
  double getWidth() const override { return boundingRect().width(); }
  double getHeight() const override { return boundingRect().height(); }

protected:
  bool hasSideHandles() const override { return false; }
};

// The slot of one caption column of a panel; its label is the column's title.
class NoteItem : public LayoutItem
{
public:
  NoteItem();
  void paint(QPainter *painter) override;
  LayoutItem *clone() const override;
  QString getText() const override;

  // Sets the column (1-based) and the type code with it.
  void setNumber(int value);
  int getNumber() const { return number; }

private:
  int number = 0;
};

// A frame whose content is a rich-text document of its own. Typing into the document or formatting it while the
// frame is listed marks the layout modified; the frame's own changes of its document (its HTML set, a field value
// swapped in) do not.
class LayoutDocumentItem : public LayoutItem
{
public:
  LayoutDocumentItem();
  ~LayoutDocumentItem() override;
  void paint(QPainter *painter) override;
  QString getText() const override;
  void setText(const QString &html) override;
  QTextDocument *getTextDocument() const override { return document.get(); }
  int replaceDocumentText(const QString &from, const QString &to) override;

protected:
  // Called at every painting before the document is drawn.
  virtual void refreshText() {}
  // Copies the document and the geometry into a clone; with the type when asked.
  void copyDocumentTo(LayoutDocumentItem *copy, bool withType) const;
  // The document as plain text, without the formatting the frame had.
  void setPlainText(const QString &value);

private:
  std::unique_ptr<QTextDocument> document;
  // Set while the frame itself changes its document.
  bool changingDocument = false;
};

// A frame that shows a value it takes from elsewhere. The value is swapped into the document as text, so that the
// formatting the user gave it (font, size, alignment, colour) survives every change of the value.
class LayoutFieldItem : public LayoutDocumentItem
{
public:
  // The value last put into the document; saved with the layout to find it again.
  QString getOldText() const { return oldText; }
  void setOldText(const QString &value) { oldText = value; }

protected:
  // Nothing when the value did not change. Otherwise every occurrence of the previous value in the document's
  // text becomes the new one; a document that held no value yet becomes the value alone, as plain text.
  void applyValue(const QString &value);

  QString oldText;
};

// The page number of a printed page.
class PageItem : public LayoutDocumentItem
{
public:
  PageItem();
  LayoutItem *clone() const override;
};

// One field of the current storyboard: its production, title, episode, episode code, total duration, or the
// duration up to the page's last panel.
class StoryBoardItem : public LayoutFieldItem
{
public:
  explicit StoryBoardItem(int stringType);
  LayoutItem *clone() const override;
  // Swaps a value into the document as the field's value.
  void setText(const QString &value) override { applyValue(value); }
  int getStringType() const { return stringType; }
  // Puts the field's current value into the document.
  void refreshText() override;

private:
  int stringType;
};

// One field of a panel's bar: its number, its two notes or its duration. On the page view the field shows a
// placeholder that printing replaces with each panel's value.
class PanelBarItem : public LayoutFieldItem
{
public:
  explicit PanelBarItem(int type);
  void paint(QPainter *painter) override;
  LayoutItem *clone() const override;
  // Puts the field's placeholder into the document.
  void refreshText() override;
};

// A free rich text of the page.
class TextItem : public LayoutDocumentItem
{
public:
  TextItem();
  LayoutItem *clone() const override;
};

// A free picture of the page, drawn scaled into the frame.
class ImageItem : public LayoutItem
{
public:
  ImageItem();
  void paint(QPainter *painter) override;
  LayoutItem *clone() const override;

  QImage getPixmap() const { return pixmap; }
  // Takes the picture and its size in pixels as the frame's size, and forgets a missing picture's name; marks the
  // layout modified when the frame is listed in one.
  void setPixmap(const QImage &picture);

  // The file name of a picture that a layout file named but that could not be read: the frame shows it as missing
  // and the next save names it again, so the picture is found once its file is back. Empty when none.
  QString getMissingPicture() const { return missingPicture; }
  void setMissingPicture(const QString &name) { missingPicture = name; }

private:
  QImage pixmap;
  QString missingPicture;
};

// The frame that a palette code stands for, with a count of 0; null for a code that names no frame. A caption
// code is "N" and the column's number, from 1, in decimal digits alone.
LayoutItem *makeLayoutItem(const QString &code);
// The caption column of a caption code; 0 for any other text.
int captionNumberOfCode(const QString &code);
