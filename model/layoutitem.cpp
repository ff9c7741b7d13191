#include "layoutitem.h"

#include "modelcontext.h"
#include "storyboard.h"

#include <QTextDocument>

namespace
{
// A picture slot shows the camera's shape: its width times its scale, over the camera's aspect ratio.
QRectF pictureSlotRect(const QPointF &center, double width, double scale)
{
  const double shownWidth = width * scale;
  const double shownHeight = shownWidth / ModelContext::instance()->getCameraAspectRatio();
  return QRectF(center.x() - shownWidth / 2, center.y() - shownHeight / 2, shownWidth, shownHeight);
}
}

LayoutItem::~LayoutItem() = default;

QRectF LayoutItem::boundingRect() const
{
  return QRectF(center.x() - width / 2, center.y() - height / 2, width, height);
}

void LayoutItem::setSize(const QSizeF &size)
{
  width = size.width();
  height = size.height();
}

void LayoutItem::copyGeometryTo(LayoutItem *copy) const
{
  copy->center = center;
  copy->scale = scale;
  copy->width = width;
  copy->height = height;
}

SketchItem::SketchItem()
{
  type = SketchItemType;
  width = 200;
  text = QStringLiteral("Sketch");
}

LayoutItem *SketchItem::clone() const
{
  auto *copy = new SketchItem;
  copyGeometryTo(copy);
  return copy;
}

QRectF SketchItem::boundingRect() const
{
  return pictureSlotRect(center, width, scale);
}

SketchNoteItem::SketchNoteItem()
{
  type = SketchNoteItemType;
  text = QStringLiteral("Sketch Note");
}

LayoutItem *SketchNoteItem::clone() const
{
  auto *copy = new SketchNoteItem;
  copyGeometryTo(copy);
  return copy;
}

QRectF SketchNoteItem::boundingRect() const
{
  return pictureSlotRect(center, width, scale);
}

NoteItem::NoteItem()
{
  width = 200;
  height = 100;
}

LayoutItem *NoteItem::clone() const
{
  auto *copy = new NoteItem;
  copy->setNumber(number);
  copyGeometryTo(copy);
  copy->text = text;
  return copy;
}

QString NoteItem::getText() const
{
  const StoryBoard *storyBoard = ModelContext::instance()->getCurrentStoryBoard();
  return storyBoard ? storyBoard->getCaptionTitle(number - 1) : QString();
}

void NoteItem::setNumber(int value)
{
  number = value;
  type = value;
}

TextItem::TextItem() : document(new QTextDocument)
{
  type = TextItemType;
  width = 100;
  height = 50;
}

TextItem::~TextItem() = default;

LayoutItem *TextItem::clone() const
{
  auto *copy = new TextItem;
  copyGeometryTo(copy);
  copy->type = type;
  copy->text = text;
  copy->setText(getText());
  return copy;
}

QString TextItem::getText() const
{
  return document->toHtml();
}

void TextItem::setText(const QString &html)
{
  document->setHtml(html);
}
