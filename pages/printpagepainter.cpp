/*
 * Paints one page of a print layout by pairing the storyboard's panels with the layout's slots.
 * drawPrintPage picks the panels of the page and hands each with its slot number to drawPanel,
 * then goes through the layout's own items. Text is drawn by drawDocumentIn under a scaled
 * painter, while outlines and panel pictures use rectangles already multiplied by s, so the two
 * must not be mixed. Frames that hold a placeholder are rewritten for the moment of drawing, so
 * painting touches the layout's documents and has to undo each swap.
 */
#include "printpagepainter.h"

#include "layoutitem.h"
#include "panel.h"
#include "printlayout.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"

#include <QPainter>
#include <QTextDocument>

namespace
{
// Page number and partial duration stand as a "#" alone between two tags of the frame's HTML.
const QString fieldPlaceholder = QStringLiteral(">#<");

// The placeholder takes in the closing bracket of one tag and the opening bracket of the next, so
// the value has to bring both back, or the HTML would lose them.
QString fieldValue(const QString &value)
{
  return QLatin1Char('>') + value.toHtmlEscaped() + QLatin1Char('<');
}

// Draws a document into a frame's rectangle r (page units) at the print scale, cut to the frame.
void drawDocumentIn(QPainter *painter, QTextDocument *document, const QRectF &rect, double s)
{
  painter->save();
  painter->scale(s, s);
  // After the scale the offset counts in page units: a frame at (100, 50) with s = 2 starts at
  // device point (200, 100). The clip that follows is relative to that corner, and its sides lose
  // their fractions, 120.7 becoming 120.
  painter->translate(rect.topLeft());
  painter->setClipRect(QRect(0, 0, int(rect.width()), int(rect.height())));
  // A frame read from a file and printed before the page view ever showed it has no text width yet.
  document->setTextWidth(rect.width());
  document->drawContents(painter);
  painter->restore();
}

// Gives rectangles for an unscaled painter, so that s does not thicken the outline's pen. With s =
// 4, a frame at (10, 20) of 30 x 40 becomes (40, 80) of 120 x 160.
QRectF scaled(const QRectF &rect, double s)
{
  return QRectF(rect.x() * s, rect.y() * s, rect.width() * s, rect.height() * s);
}

// Draws a frame's document with its placeholder replaced by a value, and gives the document its HTML back.
void drawWithValue(QPainter *painter, LayoutItem *item, const QString &placeholder, const QString &value, double s)
{
  QTextDocument *document = item->getTextDocument();
  if (!document)
    return;
  const QString html = document->toHtml();
  // replace works in place, so it runs on a copy; html itself is needed unchanged after the
  // drawing.
  document->setHtml(QString(html).replace(placeholder, value));
  drawDocumentIn(painter, document, item->boundingRect(), s);
  document->setHtml(html);
}

// The panel bar's fields: an outline, then the document with the panel's value.
void drawPanelBarText(QPainter *painter, LayoutItem *item, const QString &placeholder, const QString &value, double s)
{
  painter->setPen(Qt::black);
  painter->setBrush(Qt::NoBrush);
  painter->drawRect(scaled(item->boundingRect(), s));
  // These placeholders carry no tag brackets, so the value is escaped without fieldValue, which
  // would add stray ones.
  drawWithValue(painter, item, placeholder, value.toHtmlEscaped(), s);
}

// A panel's picture (or sketch note) rendered at the size that fits the slot, centred on it and cut to it.
void drawPictureSlot(QPainter *painter, Sketch *sketch, const LayoutItem *item, double s)
{
  const QRectF rect = scaled(item->boundingRect(), s);
  const StoryBoardHandle *handle = TApp::instance()->getStoryBoardHandle();
  const QSize canvas = handle->getCanvasSize();
  // An empty canvas would make the division below divide by zero. In that case, or without a
  // sketch, the slot still gets its outline.
  if (sketch && !canvas.isEmpty() && !rect.isEmpty()) {
    // The fit setting names the side that must match. For a 1920 x 1080 canvas and a 960 x 600
    // slot, fitting the width gives f = 0.5 and a height of 540, with 30 free above and below;
    // fitting the height gives about 0.56 and a width near 1067, whose sides the clip cuts off.
    const double f = handle->isCameraVerticalFit() ? rect.height() / canvas.height() : rect.width() / canvas.width();
    const QImage picture = sketch->render(true, true, Qt::white, f, true);
    painter->save();
    painter->setClipRect(rect);
    painter->drawImage(QPoint(int((rect.width() - picture.width()) * 0.5 + rect.x()),
                              int((rect.height() - picture.height()) * 0.5 + rect.y())),
                       picture);
    painter->restore();
  }
  painter->setPen(Qt::black);
  painter->setBrush(Qt::NoBrush);
  painter->drawRect(rect);
}

void drawPanel(QPainter *painter, PrintLayout *layout, QTextDocument *captionDocument, Halvern::Panel *panel, int d,
               double s)
{
  const StoryBoardHandle *handle = TApp::instance()->getStoryBoardHandle();
  if (LayoutItem *item = layout->getItemOfType(d, SketchItemType))
    drawPictureSlot(painter, panel->getSketch(), item, s);
  if (panel->hasSketchNote()) {
    if (LayoutItem *item = layout->getItemOfType(d, SketchNoteItemType))
      drawPictureSlot(painter, panel->getSketchNote(), item, s);
  }
  if (LayoutItem *item = layout->getItemOfType(d, PanelNumberItemType))
    drawPanelBarText(painter, item, QStringLiteral("P#"), handle->getPanelNumberString(panel), s);
  if (LayoutItem *item = layout->getItemOfType(d, BarNote1ItemType))
    drawPanelBarText(painter, item, QStringLiteral("N1"), panel->getNote1(), s);
  if (LayoutItem *item = layout->getItemOfType(d, BarNote2ItemType))
    drawPanelBarText(painter, item, QStringLiteral("N2"), panel->getNote2(), s);
  if (LayoutItem *item = layout->getItemOfType(d, DurationItemType))
    drawPanelBarText(painter, item, handle->getTimeCodePlaceholder(), handle->getPanelTimeCode(panel), s);
  // The numbers 1 to 5 serve as the item types of the caption frames, while the panel counts its
  // captions from 0. A frame whose caption is missing is outlined and left blank.
  for (int column = 1; column <= 5; ++column) {
    LayoutItem *item = layout->getItemOfType(d, column);
    if (!item)
      continue;
    const PanelCaption *caption = panel->getCaption(column - 1);
    const QRectF rect = item->boundingRect();
    painter->setPen(Qt::black);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(scaled(rect, s));
    if (caption) {
      captionDocument->setHtml(caption->text);
      drawDocumentIn(painter, captionDocument, rect, s);
    }
  }
}
}

void drawPrintPage(QPainter *painter, PrintLayout *layout, QTextDocument *captionDocument, int n, double s)
{
  if (!layout)
    return;
  const StoryBoardHandle *handle = TApp::instance()->getStoryBoardHandle();
  const StoryBoard *storyBoard = handle->getStoryBoard();
  const int perPage = layout->panelsPerPage();
  painter->setPen(QPen(Qt::black, 1, Qt::SolidLine));
  painter->setBrush(Qt::black);

  const Halvern::Panel *lastPanel = nullptr;
  if (storyBoard) {
    // With 3 panels to a page, page n = 2 asks for panels 6 to 8, and panel 7 goes into slot 1.
    // Numbers past the storyboard's end give no panel, so the last page may keep blank slots.
    for (int i = n * perPage; i < n * perPage + perPage; ++i) {
      Halvern::Panel *panel = storyBoard->getPanel(i);
      if (!panel)
        continue;
      lastPanel = panel;
      drawPanel(painter, layout, captionDocument, panel, i - n * perPage, s);
    }
  }

  QString partialDuration;
  if (lastPanel) {
    // The time reached at the end of this page's last panel: with an offset of 0, 240 frames
    // before that panel and 48 of its own, it is 288 frames. lastPanel is set just where
    // storyBoard exists, so no second null test is needed.
    const int frames = storyBoard->getFrameCountOffset() +
                       storyBoard->getFrameCountOfPanels(0, lastPanel->getGlobalIndex()) + lastPanel->getDuration();
    partialDuration = handle->frameToTimeCode(frames, 0);
  }

  for (int i = 0; i < layout->getItemCount(); ++i) {
    LayoutItem *item = layout->getItem(i);
    if (item->type == TextItemType) {
      if (QTextDocument *document = item->getTextDocument())
        drawDocumentIn(painter, document, item->boundingRect(), s);
    } else if (auto *field = dynamic_cast<StoryBoardItem *>(item); field && item->type == StoryBoardItemType) {
      // On a page without panels there is no time to show, so the field is drawn like the others.
      if (field->getStringType() == PartialDurationString && lastPanel) {
        drawWithValue(painter, field, fieldPlaceholder, fieldValue(partialDuration), s);
      } else {
        // The storyboard's fields may have changed since the page view last showed the frame.
        field->refreshText();
        drawDocumentIn(painter, field->getTextDocument(), item->boundingRect(), s);
      }
    } else if (auto *image = dynamic_cast<ImageItem *>(item); image && item->type == ImageItemType) {
      const QRectF rect = item->boundingRect();
      painter->save();
      painter->scale(s, s);
      painter->translate(rect.topLeft());
      // The painter already stands at the frame's corner, so the box starts at 0. The picture is
      // stretched to fill it, whatever its own proportions.
      const QRect box(0, 0, int(rect.width()), int(rect.height()));
      painter->setClipRect(box);
      painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
      const QImage picture = image->getPixmap();
      if (!picture.isNull())
        painter->drawImage(box, picture);
      painter->restore();
    }
  }

  if (LayoutItem *page = layout->getPageItem())
    drawWithValue(painter, page, fieldPlaceholder, fieldValue(QString::number(n + 1)), s);
}
