/*
 * Paints the text labels over an animatic frame: the time code large and centred, the scene time
 * code small at the left, the episode code and panel number small at the right. drawAnimaticInfo()
 * measures the texts with the painter's font and places them, and drawLabel() paints each one. It
 * ends the painter, so it has to be the last painting on the frame.
 */
#include "animaticinfo.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>

namespace
{
const QColor labelColor(100, 100, 100, 140);

// The text position is the left end of the baseline, not a corner of the box.
void drawLabel(QPainter *painter, const QRect &box, const QPointF &textPosition, const QString &text)
{
  painter->setPen(Qt::NoPen);
  painter->setBrush(QBrush(labelColor, Qt::SolidPattern));
  painter->drawRects(&box, 1);
  painter->setPen(Qt::white);
  painter->drawText(textPosition, text);
}
} // namespace

// The font must be set in pixels, since pixelSize() is -1 for one set in points. Position 0 puts
// the labels at the bottom, other values at the top.
void drawAnimaticInfo(QPainter *painter, QSize size, short position, const QString &timeCode,
                      const QString &panelNumber, const QString &episodeCode, const QString &sceneTimeCode,
                      bool showTimeCode, bool showPanelNumber, bool showEpisodeCode, bool showSceneTimeCode)
{
  const int width = size.width();
  const bool bottom = position == 0;
  const int base = bottom ? size.height() : 0;

  const QFontMetrics large = painter->fontMetrics();
  const int largeHeight = large.height();
  const int largeMargin = int(largeHeight * 0.2);
  if (showTimeCode) {
    const int textWidth = large.horizontalAdvance(timeCode);
    const int x = (width - textWidth) >> 1;
    const int top = bottom ? base - largeMargin - largeHeight : largeMargin;
    const int y = bottom ? base - 2 * largeMargin : largeHeight;
    drawLabel(painter, QRect(x - largeMargin, top, textWidth + 2 * largeMargin, largeHeight), QPointF(x, y), timeCode);
  }

  QFont smallFont = painter->font();
  // A pixel size below 1 is no size at all: the smallest frames keep one-pixel labels.
  smallFont.setPixelSize(std::max(1, int(smallFont.pixelSize() * 0.7)));
  // The time code is already drawn, so the font can change; the metrics must be read again after
  // it.
  painter->setFont(smallFont);
  const QFontMetrics small = painter->fontMetrics();
  const int h = small.height();
  const int g = int(h * 0.3);
  const int q = int(h * 0.25);
  const int top = bottom ? base - q - h : q;
  const int y = bottom ? base - 2 * q : h;
  const auto smallLabel = [&](int x, const QString &text) {
    const int textWidth = small.horizontalAdvance(text);
    drawLabel(painter, QRect(x - g, top, 2 * q + textWidth, h), QPointF(x, y), text);
  };

  // The panel number's width places the episode code even when the number itself is hidden.
  const int panelNumberWidth = small.horizontalAdvance(panelNumber);
  if (showPanelNumber)
    smallLabel(width - panelNumberWidth - h, panelNumber);
  // The offset makes the two boxes touch. With width 640, h 20 and a panel number 30 wide, both
  // meet at 584.
  if (showEpisodeCode && !episodeCode.isEmpty())
    smallLabel(width - 2 * q - panelNumberWidth - small.horizontalAdvance(episodeCode) - h, episodeCode);
  if (showSceneTimeCode)
    smallLabel(h, sceneTimeCode);
  painter->end();
}
