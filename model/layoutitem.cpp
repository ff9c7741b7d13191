/*
 * Builds, draws, hit-tests and copies the frames that make up a page layout. makeLayoutItem turns
 * a short code into an item; painting it draws its box and records the painter's zoom, from which
 * drawSelection sizes the handles that hitTest then looks at, so the calls are needed in that
 * order. Items holding a rich text document bring their value up to date on each paint: applyValue
 * swaps the old value for the new one inside the document, which keeps the user's own text and
 * formatting around it.
 */
#include "layoutitem.h"

#include "modelcontext.h"
#include "printlayout.h"
#include "storyboard.h"
#include "timecodeformat.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QScopedValueRollback>
#include <QTextCursor>
#include <QTextDocument>

namespace
{
// A picture slot shows the camera's shape: its width times its scale, over the camera's aspect ratio.
QRectF pictureSlotRect(const QPointF &center, double width, double scale)
{
  // The item's stored height plays no part: a width of 200 at scale 1 and an aspect ratio of 1.6
  // gives a slot 125 high.
  const double shownWidth = width * scale;
  const double shownHeight = shownWidth / ModelContext::instance()->getCameraAspectRatio();
  return QRectF(center.x() - shownWidth / 2, center.y() - shownHeight / 2, shownWidth, shownHeight);
}

// A square of a side centred on a point.
QRectF squareAround(const QPointF &point, double side)
{
  return QRectF(point.x() - side / 2, point.y() - side / 2, side, side);
}

// Containment with the edges included, as the handles are hit.
bool containsWithEdges(const QRectF &rect, const QPointF &point)
{
  // Without this test a handle that was not laid out, an empty rectangle at (0, 0), would catch a
  // point at the origin, since edges count as inside.
  if (rect.isEmpty())
    return false;
  return point.x() >= rect.left() && point.x() <= rect.right() && point.y() >= rect.top() &&
         point.y() <= rect.bottom();
}

// May be null; both callers check it and fall back to an empty text.
const StoryBoard *currentStoryBoard()
{
  return ModelContext::instance()->getCurrentStoryBoard();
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

// Hands over place and size only. The layout, the zoom and the handle rectangles are left as the
// copy's constructor made them.
void LayoutItem::copyGeometryTo(LayoutItem *copy) const
{
  copy->center = center;
  copy->scale = scale;
  copy->width = width;
  copy->height = height;
}

QRectF LayoutItem::drawBox(QPainter *painter)
{
  const QRectF rect = boundingRect();
  painter->setPen(Qt::black);
  painter->setBrush(Qt::white);
  painter->drawRect(rect);
  // The horizontal scale is kept for drawSelection, which divides by it, so an item has to be
  // painted before its selection is drawn.
  zoom = painter->worldTransform().m11();
  return rect;
}

void LayoutItem::drawItemNumber(QPainter *painter, const QRectF &rect) const
{
  // An item outside a layout shows -1.
  const int number = layout ? layout->getItemNumber(this, type) : -1;
  QFont font = painter->font();
  font.setPixelSize(20);
  painter->setFont(font);
  const QPen pen = painter->pen();
  painter->setPen(Qt::blue);
  const QString label = QString::number(number);
  const QFontMetricsF metrics(font);
  // The width includes a space on either side but the label is drawn without them, so it ends two
  // spaces short of the right edge.
  const double labelWidth = metrics.horizontalAdvance(QLatin1Char(' ') + label + QLatin1Char(' '));
  painter->drawText(QPointF(rect.right() - labelWidth, rect.top() + metrics.height()), label);
  // The pen is put back but the 20 pixel font stays set, so a drawLabel call that follows measures
  // and draws with it.
  painter->setPen(pen);
}

void LayoutItem::drawLabel(QPainter *painter, const QString &label, const QRectF &rect) const
{
  const QFontMetricsF metrics(painter->font());
  // Text too wide for the frame is cut with an ellipsis on the right, so the centred label stays
  // within the frame's width.
  const QString shown = metrics.elidedText(label, Qt::ElideRight, int(rect.width()));
  const double textWidth = metrics.horizontalAdvance(shown);
  // drawText takes the baseline, so a quarter of the line height below the centre puts the text
  // roughly in the middle.
  painter->drawText(QPointF(center.x() - textWidth / 2, center.y() + metrics.height() / 4), shown);
}

void LayoutItem::drawSelection(QPainter *painter)
{
  painter->setRenderHint(QPainter::Antialiasing, true);
  // Dividing by the zoom keeps handles about 6 device pixels wide: at zoom 2 they are 3 layout
  // units.
  handleSize = 6 / zoom;
  const int side = int(handleSize);
  const QRectF rect = boundingRect();
  if (hasSideHandles()) {
    // Side handles are centred on the edges and stick out by half, while the corner squares drawn
    // below lie wholly inside the frame.
    rightHandle = squareAround(QPointF(rect.right(), rect.center().y()), side);
    leftHandle = squareAround(QPointF(rect.left(), rect.center().y()), side);
    topHandle = squareAround(QPointF(rect.center().x(), rect.top()), side);
    bottomHandle = squareAround(QPointF(rect.center().x(), rect.bottom()), side);
  }
  painter->save();
  painter->setPen(Qt::green);
  painter->setBrush(Qt::NoBrush);
  painter->drawRect(rect);
  painter->setBrush(Qt::white);
  if (hasSideHandles()) {
    for (const QRectF &handle : {rightHandle, leftHandle, topHandle, bottomHandle})
      painter->drawRect(handle);
  }
  // Above a zoom of 6 the side truncates to 0, as 6 / 8 = 0.75 does, and no corner squares are
  // drawn.
  if (side != 0) {
    painter->drawRect(QRectF(rect.left(), rect.top(), side, side));
    painter->drawRect(QRectF(rect.right() - side, rect.top(), side, side));
    painter->drawRect(QRectF(rect.left(), rect.bottom() - side, side, side));
    painter->drawRect(QRectF(rect.right() - side, rect.bottom() - side, side, side));
  }
  painter->restore();
  painter->setRenderHint(QPainter::Antialiasing, false);
}

// Corners are tried before sides, so where they overlap on a small frame the corner wins. A point
// inside the frame but on no handle gives NoHandle.
int LayoutItem::hitTest(const QPointF &point) const
{
  const QRectF rect = boundingRect();
  const double h = handleSize;
  if (containsWithEdges(QRectF(rect.left(), rect.bottom() - h, h, h), point))
    return BottomLeftHandle;
  if (containsWithEdges(QRectF(rect.left(), rect.top(), h, h), point))
    return TopLeftHandle;
  if (containsWithEdges(QRectF(rect.right() - h, rect.top(), h, h), point))
    return TopRightHandle;
  if (containsWithEdges(QRectF(rect.right() - h, rect.bottom() - h, h, h), point))
    return BottomRightHandle;
  if (!hasSideHandles())
    return NoHandle;
  if (containsWithEdges(leftHandle, point))
    return LeftSideHandle;
  if (containsWithEdges(topHandle, point))
    return TopSideHandle;
  if (containsWithEdges(rightHandle, point))
    return RightSideHandle;
  if (containsWithEdges(bottomHandle, point))
    return BottomSideHandle;
  return NoHandle;
}

SketchItem::SketchItem()
{
  type = SketchItemType;
  width = 200;
  text = QStringLiteral("Sketch");
}

void SketchItem::paint(QPainter *painter)
{
  const QRectF rect = drawBox(painter);
  // Comes before the label because it leaves its larger font on the painter.
  drawItemNumber(painter, rect);
  painter->setBrush(Qt::NoBrush);
  drawLabel(painter, getText(), rect);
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
  width = 200;
  text = QStringLiteral("Sketch Note");
}

void SketchNoteItem::paint(QPainter *painter)
{
  const QRectF rect = drawBox(painter);
  drawItemNumber(painter, rect);
  painter->setBrush(Qt::NoBrush);
  drawLabel(painter, getText(), rect);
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

void NoteItem::paint(QPainter *painter)
{
  const QRectF rect = drawBox(painter);
  drawItemNumber(painter, rect);
  painter->setBrush(Qt::NoBrush);
  drawLabel(painter, getText(), rect);
}

LayoutItem *NoteItem::clone() const
{
  auto *copy = new NoteItem;
  // Also sets the copy's type, which the constructor leaves alone.
  copy->setNumber(number);
  copyGeometryTo(copy);
  copy->text = text;
  return copy;
}

QString NoteItem::getText() const
{
  const StoryBoard *storyBoard = currentStoryBoard();
  // Captions are numbered from 1 but looked up from 0, so note 3 shows the title at index 2.
  return storyBoard ? storyBoard->getCaptionTitle(number - 1) : QString();
}

void NoteItem::setNumber(int value)
{
  number = value;
  // The caption number doubles as the item type, so drawItemNumber asks the layout about notes of
  // different captions under different types.
  type = value;
}

LayoutDocumentItem::LayoutDocumentItem() : document(new QTextDocument)
{
  // Every step the user takes in the document (typing, formatting) is recorded by the document; the frame's own
  // changes are not, or are made while changingDocument is set.
  QObject::connect(document.get(), &QTextDocument::undoCommandAdded, document.get(), [this] {
    if (!changingDocument && layout)
      layout->setModified();
  });
}

LayoutDocumentItem::~LayoutDocumentItem() = default;

void LayoutDocumentItem::paint(QPainter *painter)
{
  const QRectF rect = drawBox(painter);
  painter->setBrush(Qt::NoBrush);
  painter->save();
  painter->translate(rect.topLeft());
  // One unit less each way keeps the text off the right and bottom border lines: a 70 by 30 frame
  // clips to 69 by 29.
  painter->setClipRect(QRect(0, 0, int(rect.width()) - 1, int(rect.height()) - 1));
  // Has to come before the drawing, so that the page shows the current values and the text is laid
  // out with them.
  refreshText();
  document->setTextWidth(rect.width());
  document->drawContents(painter);
  painter->restore();
}

QString LayoutDocumentItem::getText() const
{
  return document->toHtml();
}

void LayoutDocumentItem::setText(const QString &html)
{
  document->setHtml(html);
}

void LayoutDocumentItem::setPlainText(const QString &value)
{
  // Replaces the whole content and, as setHtml does, resets the document's undo history.
  document->setPlainText(value);
}

int LayoutDocumentItem::replaceDocumentText(const QString &from, const QString &to)
{
  // An empty string is found at every position, so the loop below would not end.
  if (from.isEmpty())
    return 0;
  // insertText adds undo steps, which would otherwise mark the layout modified just because a
  // field was refreshed during painting.
  const QScopedValueRollback<bool> guard(changingDocument, true);
  // The plain text has one character for every position of the document, a line break between paragraphs, so a
  // value of several lines is found again as it was put in.
  int count = 0;
  int index = document->toPlainText().indexOf(from);
  while (index >= 0) {
    QTextCursor cursor(document.get());
    // The replacement takes the format of the text it replaces, so a bold or coloured value stays so.
    cursor.setPosition(index + 1);
    // A cursor reports the format of the character before it, hence index + 1 to read the first
    // character of the match.
    const QTextCharFormat format = cursor.charFormat();
    cursor.setPosition(index);
    cursor.setPosition(index + int(from.size()), QTextCursor::KeepAnchor);
    cursor.insertText(to, format);
    ++count;
    // The search goes on behind the inserted text, so a new value that contains the old one, such
    // as "N12" for "N1", is not replaced again. The plain text is fetched anew because the
    // insertion shifted the positions.
    index = document->toPlainText().indexOf(from, index + int(to.size()));
  }
  return count;
}

void LayoutDocumentItem::copyDocumentTo(LayoutDocumentItem *copy, bool withType) const
{
  copyGeometryTo(copy);
  if (withType)
    copy->type = type;
  copy->text = text;
  copy->setText(getText());
}

void LayoutFieldItem::applyValue(const QString &value)
{
  // Painting refreshes the field each time, so an unchanged value must leave the document
  // untouched.
  if (value == oldText)
    return;
  if (oldText.isEmpty())
    setPlainText(value);
  else
    replaceDocumentText(oldText, value);
  oldText = value;
}

PageItem::PageItem()
{
  type = PageItemType;
  width = 70;
  height = 30;
  setText(QStringLiteral("<center>#</center>"));
}

LayoutItem *PageItem::clone() const
{
  auto *copy = new PageItem;
  copyDocumentTo(copy, true);
  return copy;
}

StoryBoardItem::StoryBoardItem(int stringType) : stringType(stringType)
{
  type = StoryBoardItemType;
  width = 70;
  height = 30;
  // The qualified name makes this run the document's own setText. For PartialDurationString the
  // "#" stays, as refreshText returns at once.
  LayoutDocumentItem::setText(QStringLiteral("<center>#</center>"));
  refreshText();
}

LayoutItem *StoryBoardItem::clone() const
{
  auto *copy = new StoryBoardItem(stringType);
  copyGeometryTo(copy);
  copy->type = type;
  copy->text = text;
  copy->LayoutDocumentItem::setText(getText());
  return copy;
}

void StoryBoardItem::refreshText()
{
  // The duration up to a page's last panel is known only when the page is printed.
  if (stringType == PartialDurationString)
    return;
  const StoryBoard *storyBoard = currentStoryBoard();
  // Stays empty without a current storyboard or for a string type not listed, which takes the old
  // value out of the document.
  QString value;
  if (storyBoard) {
    switch (stringType) {
    case ProductionString:
      value = storyBoard->getProduction();
      break;
    case TitleString:
      value = storyBoard->getTitle();
      break;
    case EpisodeString:
      value = storyBoard->getEpisode();
      break;
    case TotalDurationString:
      value = TimeCode::toText(storyBoard->getFrameCount(), storyBoard->getFps(), TimeCodeHoursMinutesSecondsFrames);
      break;
    case EpisodeCodeString:
      value = storyBoard->getEpisodeCode();
      break;
    default:
      break;
    }
  }
  applyValue(value);
}

PanelBarItem::PanelBarItem(int type)
{
  this->type = type;
  width = 70;
  height = 30;
  refreshText();
}

void PanelBarItem::paint(QPainter *painter)
{
  LayoutDocumentItem::paint(painter);
  // Drawn after the document, outside its clip, so that the number lies on top of the text.
  drawItemNumber(painter, boundingRect());
}

LayoutItem *PanelBarItem::clone() const
{
  auto *copy = new PanelBarItem(type);
  // The type was already given to the constructor, whose refreshText also recorded the placeholder
  // as oldText; later refreshes look for it in the text copied here.
  copyDocumentTo(copy, false);
  return copy;
}

void PanelBarItem::refreshText()
{
  QString value;
  switch (type) {
  case PanelNumberItemType:
    value = QStringLiteral("P#");
    break;
  case BarNote1ItemType:
    value = QStringLiteral("N1");
    break;
  case BarNote2ItemType:
    value = QStringLiteral("N2");
    break;
  case DurationItemType:
    // Follows the current time code format: after a change of format, the next paint swaps the old
    // placeholder for the new one in place.
    value = TimeCode::placeholder(ModelContext::instance()->getTimeCodeFormat());
    break;
  default:
    break;
  }
  applyValue(value);
}

TextItem::TextItem()
{
  type = TextItemType;
  width = 100;
  height = 50;
}

LayoutItem *TextItem::clone() const
{
  auto *copy = new TextItem;
  copyDocumentTo(copy, true);
  return copy;
}

ImageItem::ImageItem()
{
  type = ImageItemType;
  width = 100;
  height = 100;
}

void ImageItem::paint(QPainter *painter)
{
  const QRectF rect = boundingRect();
  painter->setPen(Qt::black);
  painter->setBrush(Qt::white);
  painter->drawRect(rect);
  if (pixmap.isNull() && !missingPicture.isEmpty())
    drawLabel(painter, QCoreApplication::translate("ImageItem", "Missing: %1").arg(missingPicture), rect);
  else if (pixmap.isNull())
    drawLabel(painter, QStringLiteral("Image"), rect);
  else
    painter->drawImage(rect.toRect(), pixmap);
  zoom = painter->worldTransform().m11();
}

LayoutItem *ImageItem::clone() const
{
  auto *copy = new ImageItem;
  copyGeometryTo(copy);
  copy->type = type;
  // Assigned directly, since setPixmap would reset the copied size to the picture's own. QImage
  // shares its pixels, so this is cheap.
  copy->pixmap = pixmap;
  copy->missingPicture = missingPicture;
  return copy;
}

void ImageItem::setPixmap(const QImage &picture)
{
  pixmap = picture;
  missingPicture.clear();
  // The frame takes the picture's pixel size around an unchanged centre: a 640 by 480 picture
  // gives a frame 640 wide and 480 high, a null one gives 0 by 0.
  width = picture.width();
  height = picture.height();
  if (layout)
    layout->setModified();
}

int captionNumberOfCode(const QString &code)
{
  if (code.size() < 2 || code.at(0) != QLatin1Char('N'))
    return 0;
  // toInt would accept a sign or surrounding spaces, so "N+3" has to be refused here.
  for (int i = 1; i < code.size(); ++i) {
    if (code.at(i) < QLatin1Char('0') || code.at(i) > QLatin1Char('9'))
      return 0;
  }
  bool ok = false;
  const int number = QStringView(code).mid(1).toInt(&ok);
  // "N3" gives 3 and "N007" gives 7, while "N0" and a number too large for an int give 0, the
  // value for no caption.
  return ok && number >= 1 ? number : 0;
}

// The caller owns the new item. Codes are matched exactly, case included, and an unknown one gives
// nullptr.
LayoutItem *makeLayoutItem(const QString &code)
{
  if (code == QLatin1String("SK"))
    return new SketchItem;
  if (code == QLatin1String("SN"))
    return new SketchNoteItem;
  // Takes every code that begins with N, so a new code with that initial has to be tested above
  // this line or it ends in nullptr.
  if (code.startsWith(QLatin1Char('N'))) {
    const int number = captionNumberOfCode(code);
    if (number < 1)
      return nullptr;
    auto *note = new NoteItem;
    note->setNumber(number);
    return note;
  }
  if (code == QLatin1String("PG"))
    return new PageItem;
  if (code == QLatin1String("PT"))
    return new StoryBoardItem(PartialDurationString);
  if (code == QLatin1String("TOT"))
    return new StoryBoardItem(TotalDurationString);
  if (code == QLatin1String("Text"))
    return new TextItem;
  if (code == QLatin1String("PN"))
    return new PanelBarItem(PanelNumberItemType);
  if (code == QLatin1String("BarNote1"))
    return new PanelBarItem(BarNote1ItemType);
  if (code == QLatin1String("BarNote2"))
    return new PanelBarItem(BarNote2ItemType);
  if (code == QLatin1String("TC"))
    return new PanelBarItem(DurationItemType);
  if (code == QLatin1String("PR"))
    return new StoryBoardItem(ProductionString);
  if (code == QLatin1String("TT"))
    return new StoryBoardItem(TitleString);
  if (code == QLatin1String("EP"))
    return new StoryBoardItem(EpisodeString);
  if (code == QLatin1String("EPC"))
    return new StoryBoardItem(EpisodeCodeString);
  if (code == QLatin1String("Image"))
    return new ImageItem;
  return nullptr;
}
