// The painting of one exposure sheet: header, columns, frame rows, dialogue, the stop mark, the page drawing with its
// objects and the camera column. The same functions paint on screen (under the view matrix) and on paper.
#include "xsheetviewer.h"

#include "camera.h"
#include "dialogue.h"
#include "layer.h"
#include "panel.h"
#include "scene.h"
#include "selectionhandle.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "transition.h"
#include "vectorobject.h"
#include "xsheetpage.h"
#include "xsheetthumb.h"

#include <QFontMetrics>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace
{
// One font for every sheet; its pixel size changes in the course of a sheet.
QFont &sheetFont()
{
  // All callers share this one object and change its size in place. Set the pixel size before
  // measuring or drawing, because whatever size was used last is still in it.
  static QFont font(QStringLiteral("Helvetica"), 50);
  return font;
}

int textWidth(const QFont &font, const QString &text)
{
  return QFontMetrics(font).horizontalAdvance(text);
}

// x of a text centred in a box of width box starting at left.
int centredIn(const QFont &font, const QString &text, double box, double left)
{
  // A text 20 wide in a box of 60 starting at 100 begins at (60 - 20) / 2 + 100 = 120. A text
  // wider than the box sticks out evenly on both sides.
  return int((box - textWidth(font, text)) * 0.5 + left);
}

void drawDialogueEntry(QPainter &painter, int x, int y, const Dialogue::Entry &entry, const QFont &phonemeFont,
                       const QFont &commentFont)
{
  // y is the bottom line of the frame's row. The two baselines lie 6 apart, so that both texts can
  // stand in the same row.
  if (!entry.first.isEmpty()) {
    painter.setFont(phonemeFont);
    painter.drawText(x, y - 1, entry.first);
  }
  if (!entry.second.isEmpty()) {
    painter.setFont(commentFont);
    painter.drawText(x, y - 7, entry.second);
  }
}
} // namespace

// Paints from back to front in sheet coordinates: white page, sheet, drawing, objects, camera
// column, and last the printable frame. An invalid area is replaced by the full page, also in the
// caller's variable. The painter must already carry the view matrix.
void XSheetViewer::drawPage(QPainter &painter, QRect &area, bool printableFrame, bool pageBorder)
{
  if (!area.isValid())
    area = QRectF(0, 0, PageWidth, PageHeight).toRect();
  painter.setPen(pageBorder ? QPen(Qt::black) : QPen(Qt::NoPen));
  painter.setBrush(QBrush(Qt::white, Qt::SolidPattern));
  painter.drawRect(QRectF(0, 0, PageWidth, PageHeight));
  drawSheet(painter, area);
  if (m_sketch)
    painter.drawImage(QPoint(int(m_sketchOffset.dx()), int(m_sketchOffset.dy())), m_sketch->getCurrentLayerImage());
  if (m_page) {
    painter.save();
    // Qt applies the left matrix first, so sketch coordinates are shifted onto the sheet and then
    // go through the view. The surrounding save and restore give the camera column plain sheet
    // coordinates again.
    painter.setTransform(m_sketchOffset * painter.transform());
    paintObjects(painter, m_page, false);
    painter.restore();
    drawCameraColumn(painter, m_page->getScene(), area);
  }
  if (printableFrame) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QColor(0, 128, 255));
    painter.drawRect(QRectF(Margin, Margin, PrintableWidth, PrintableHeight));
  }
}

void XSheetViewer::paintObjects(QPainter &painter, const XSheetPage *page, bool forPrint)
{
  // Paper gets no selection handles: -1 matches no index. Thumbnails are left out of the print
  // pass too, because printPage() paints them separately with paintForPrint().
  const int selected = forPrint ? -1 : getSelectedObjectIndex();
  for (int i = 0; i < page->getThumbCount(); ++i) {
    VectorObject *object = page->getThumb(i);
    if (!object || (forPrint && object->getType() == XSheetThumbType))
      continue;
    object->paint(&painter, false);
    // m11 is the horizontal scale of the painter, handed on so that the handles can take the zoom
    // into account.
    if (i == selected)
      object->drawHandles(&painter, painter.transform().m11());
  }
}

void XSheetViewer::drawSheet(QPainter &painter, const QRect &area)
{
  // An invalid area means the whole sheet, which is how printing calls this. A valid one limits
  // the rows and columns to what has to be repainted.
  const bool hasArea = area.isValid();
  const int RH = m_rowHeight;
  const int CX = m_columnBase;
  // T is the top of the title row, one row high. The row of frame i (from 0) runs from T + (i + 1)
  // * RH to T + (i + 2) * RH, so B is the bottom of the last frame row. drawDialogue() and
  // drawCameraColumn() work out the same positions themselves and have to follow a change here.
  const int T = int(HeaderHeight + Margin) - 2 * RH;
  const int B = T + (FramesPerPage + 1) * RH;
  const int L = int(Margin + 1);
  const int R = int(int(PageWidth) + 1 - Margin);
  const int right = hasArea ? area.right() : int(PrintableWidth + Margin);
  const int bottom = hasArea ? std::min(B, area.bottom()) : B;
  // A row partly inside the area is drawn whole.
  const int firstRow = hasArea ? std::max(0, (area.top() - int(HeaderHeight + Margin)) / RH) : 0;
  // endRow is exclusive, and the cap keeps it on the sheet even when the area reaches below the
  // last row.
  const int endRow = hasArea ? std::min(FramesPerPage, (area.bottom() - HeaderHeight) / RH + 1) : FramesPerPage;
  const int frames = m_endFrame - m_firstFrame;
  // Column edges continue above the title row as slanted lines, 120 up and 60 to the right.
  const auto slant = [&painter, T](int x) { painter.drawLine(x, T, x + 60, T - 120); };

  // Inner edges of the dialogue tracks.
  painter.setPen(m_gridPen);
  // The dialogue box runs from CX + 25 to CX + 145; these edges split it into three tracks of 40.
  // They start below the title row, so the word DIALOGUE isn't cut.
  for (int x : {CX + 65, CX + 105}) {
    painter.drawLine(x, T + RH, x, bottom);
    slant(x);
  }

  // The cap at frames keeps dialogue off rows after the scene's end. The call leaves its own pen
  // set, so the grid pen is chosen again below.
  drawDialogue(painter, firstRow, std::min(endRow, frames), right);

  // Eight blank columns of 40, then four of 30; their last edges are drawn with the column edges below.
  painter.setPen(m_gridPen);
  // 145 + 8 * 40 = 465 and 465 + 4 * 30 = 585, which are the edges drawn in black at the end. New
  // counts or widths must still meet those numbers.
  int x = CX + 145;
  for (const auto &[count, width] : {std::pair<int, int>(8, 40), std::pair<int, int>(4, 30)}) {
    for (int k = 0; k < count; ++k) {
      const int next = x + width;
      if (next > right)
        break;
      if (k < count - 1) {
        slant(next);
        painter.drawLine(next, T, next, bottom);
      }
      x = next;
    }
  }

  painter.setPen(m_sheetPen);
  painter.drawLine(L, T, R, T);
  painter.drawLine(L, T + RH, R, T + RH);
  painter.drawRect(int(Margin + 10), int(Margin + 10), int(PrintableWidth - 20), 70);

  QFont &font = sheetFont();
  // The painter keeps a copy of the font, so each new size has to be handed over again with
  // setFont().
  font.setPixelSize(10);
  painter.setFont(font);
  const QString action = tr("ACTION");
  const QString dialogue = tr("DIALOGUE");
  const QString camera = tr("CAMERA");
  painter.drawText(centredIn(font, action, CX, Margin), T + RH - 2, action);
  painter.drawText(centredIn(font, dialogue, 120, CX + 25), T + RH - 2, dialogue);
  painter.drawText(centredIn(font, camera, 120, CX + 610), T + RH - 2, camera);

  // The header cells step 80 to the left from AW - 70: page in a square, scene in a circle,
  // episode in a triangle. The triangle is 80 wide, but its middle, AW - 200, is also that of the
  // 60 wide text box at AW - 230.
  const double AW = PrintableWidth;
  const double MY = Margin;
  painter.drawLine(int(AW - 255), int(MY + 80), int(AW - 255), int(MY + 10));
  painter.drawLine(int(AW - 555), int(MY + 80), int(AW - 555), int(MY + 10));
  painter.drawLine(int(AW - 555), int(MY + 45), int(AW - 255), int(MY + 45));
  painter.drawRect(int(AW - 70), int(MY + 15), 60, 60);
  painter.drawEllipse(int(AW - 150), int(MY + 15), 60, 60);
  painter.drawLine(int(AW - 240), int(MY + 75), int(AW - 160), int(MY + 75));
  painter.drawLine(int(AW - 240), int(MY + 75), int(AW - 200), int(MY + 15));
  painter.drawLine(int(AW - 160), int(MY + 75), int(AW - 200), int(MY + 15));

  font.setPixelSize(18);
  painter.setFont(font);
  // These texts come from the viewer's fields, so setPageState() must have run for the page being
  // drawn.
  const QString pages = QStringLiteral("%1 / %2").arg(m_pageNumber).arg(m_pageCount);
  painter.drawText(centredIn(font, pages, 60, AW - 70), int(MY + 50), pages);
  painter.drawText(centredIn(font, m_sceneText, 60, AW - 150), int(MY + 50), m_sceneText);
  font.setPixelSize(14);
  painter.setFont(font);
  painter.drawText(centredIn(font, m_episodeText, 60, AW - 230), int(MY + 50), m_episodeText);
  const StoryBoard *storyBoard = currentStoryBoard();
  const QString fields[3][2] = {
      {tr("Production:"), storyBoard ? storyBoard->getProduction() : QString()},
      {tr("Title:"), storyBoard ? storyBoard->getTitle() : QString()},
      {tr("Episode:"), storyBoard ? storyBoard->getEpisode() : QString()},
  };
  // The baselines at MY + 30, 50 and 70 stay inside the header frame. Without a storyboard the
  // labels stand there with empty values.
  for (int i = 0; i < 3; ++i) {
    painter.drawText(50, int(MY + 30 + 20 * i), fields[i][0]);
    painter.drawText(130, int(MY + 30 + 20 * i), fields[i][1]);
  }

  font.setPixelSize(8);
  painter.setFont(font);
  const QString boxTitles[3] = {tr("PAGE"), tr("SCENE"), tr("EPISODE")};
  for (int i = 0; i < 3; ++i)
    painter.drawText(centredIn(font, boxTitles[i], 60, AW - 70 - 80 * i), int(MY + 70), boxTitles[i]);

  // Used as a divisor for each row, so the interval must not be 0.
  const int K = m_markerInterval;
  for (int i = firstRow; i < endRow; ++i) {
    const int r = i + 1;
    const int y = T + (r + 1) * RH;
    if (r <= frames) {
      // Within the scene each K-th line is black. With an interval of 8, row 8 gets a black line
      // and the digit 0, and row 9 starts again with 1.
      painter.setPen(r % K == 0 ? m_sheetPen : m_gridPen);
      painter.drawLine(L, y, R, y);
      // The digits are drawn with the pen left here: black for frames of the scene, grey in the
      // rows after its end.
      painter.setPen(m_sheetPen);
    } else {
      painter.setPen(m_gridPen);
      painter.drawLine(L, y, R, y);
    }
    if (CX <= right) {
      const QString digit = QString::number(r % K);
      painter.drawText(CX + int((25 - textWidth(font, digit)) * 0.5), y - 3, digit);
    }
    if (CX + 585 <= right) {
      // m_firstFrame counts the frames before this sheet. If 72 frames precede it, the first row
      // reads 73.
      const QString frame = QString::number(m_firstFrame + r);
      painter.drawText(CX + 585 + int((25 - textWidth(font, frame)) * 0.5), y - 3, frame);
    }
  }

  // The mark lies on the bottom line of the last frame: with 5 frames that is T + 6 * RH. A sheet
  // filled to its last row gets none.
  if (frames < FramesPerPage) {
    painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const int y = T + (frames + 1) * RH;
    painter.drawLine(L, y, R, y);
    painter.drawText(R - 25, y + 10, tr("STOP"));
  }

  painter.setPen(m_sheetPen);
  // These lines join the upper ends of the slants, hence the 60 added to each column edge. The gap
  // from CX + 60 to CX + 85 lies above the digit column.
  painter.drawLine(int(Margin + 60), T - 120, CX + 60, T - 120);
  painter.drawLine(CX + 85, T - 120, CX + 645, T - 120);
  // Sorted from left to right, because the loop stops at the first edge beyond the exposed area.
  // The flag tells whether the edge also gets a slant.
  const std::pair<int, bool> edges[] = {{int(Margin), true}, {CX, true},        {CX + 25, true},  {CX + 145, true},
                                        {CX + 465, true},    {CX + 585, true},  {CX + 610, false}, {R, false}};
  for (const auto &[edge, slanted] : edges) {
    if (edge > right)
      break;
    painter.drawLine(edge, T, edge, bottom);
    if (slanted)
      slant(edge);
  }
}

void XSheetViewer::drawDialogue(QPainter &painter, int firstRow, int endRow, int right)
{
  const StoryBoard *storyBoard = currentStoryBoard();
  const Dialogue *tracks[3] = {};
  bool any = false;
  // The tracks are looked up once, so that the row loop needs just a null test and a sheet without
  // dialogue costs nothing more.
  for (int t = 0; t < 3 && storyBoard; ++t) {
    const Dialogue *track = storyBoard->getDialogue(t);
    if (track && !track->isEmpty()) {
      tracks[t] = track;
      any = true;
    }
  }
  if (!any)
    return;
  // Copies, so the small sizes don't change the shared font that drawSheet() goes on using.
  QFont phonemeFont = sheetFont();
  phonemeFont.setPixelSize(6);
  QFont commentFont = sheetFont();
  commentFont.setPixelSize(5);
  painter.setPen(m_sheetPen);
  const int T = int(HeaderHeight + Margin) - 2 * m_rowHeight;
  for (int i = firstRow; i < endRow; ++i) {
    // Entries are keyed by the frame number in the whole storyboard, counted from 1. With a scene
    // start of 100 and 72 frames on earlier sheets, the first row reads entry 100 + 72 + 0 + 1 =
    // 173.
    const int key = m_sceneStart + m_firstFrame + i + 1;
    const int y = T + (i + 2) * m_rowHeight;
    for (int t = 0; t < 3; ++t) {
      const int x = m_columnBase + 27 + 40 * t;
      if (tracks[t] && x <= right)
        drawDialogueEntry(painter, x, y, tracks[t]->getEntry(key), phonemeFont, commentFont);
    }
  }
}

// Draws a vertical line per panel, a wave where the camera moves, with dots, labels and transition
// wedges. It works with the font and pen drawSheet() leaves in the painter, so it has to come
// after it. Panels carry just a duration, so their start is summed up from the first one, even for
// those on earlier sheets.
void XSheetViewer::drawCameraColumn(QPainter &painter, const Halvern::Scene *scene, const QRect &area)
{
  const bool hasArea = area.isValid();
  const int CX = m_columnBase;
  const int RH = m_rowHeight;
  if (!scene || (hasArea && area.right() < CX + 610))
    return;
  const int Y0 = int(HeaderHeight + Margin - RH);
  const int Yb = hasArea ? std::min(Y0 + RH * FramesPerPage, area.bottom()) : Y0 + RH * FramesPerPage;
  const int fh = painter.fontMetrics().height();
  const int x = CX + 670;
  const int first = m_firstFrame;
  int s = 0;
  for (int p = 0; p < scene->getPanelCount(); ++p) {
    const Halvern::Panel *panel = scene->getPanel(p);
    const int start = s;
    const int end = start + (panel ? panel->getDuration() : 0);
    s = end;
    // The panel ends before this sheet begins.
    if (end <= first)
      continue;
    if (start > m_endFrame)
      break;
    const Sketch *sketch = panel ? panel->getSketch() : nullptr;
    if (!sketch)
      continue;
    const Camera *camera = sketch->getCamera();
    // A panel running over a sheet border is cut to the visible part. With 10 per row and 72
    // frames before the sheet, a panel from 60 to 80 is drawn from Y0 to Y0 + 80.
    const int ys = std::max(Y0, Y0 + RH * (start - first));
    const int ye = std::min(Yb, Y0 + RH * (end - first));
    if (ys >= ye)
      continue;
    const bool moving = camera && camera->endPlaced;
    if (moving) {
      // The camera stands still for StartOffset frames and again for the last EndOffset frames.
      // Those parts are straight, and the wave covers the time between.
      const int cs = std::max(Y0, Y0 + RH * (start + camera->StartOffset - first));
      int ce = std::min(Yb, Y0 + RH * (end - first - camera->EndOffset));
      // The move begins below the drawn part, so just the still part before it is seen.
      if (ce < cs && ce == Yb) {
        painter.drawLine(x, ys, x, Yb);
      } else {
        painter.setBrush(Qt::NoBrush);
        QPainterPath wave(QPointF(x, cs));
        int y = cs;
        int h = 10;
        // Each half wave takes two rows and h swaps its side. From 100 to 150 with rows of 10
        // there are two, ending at 140, and a straight line closes the rest.
        while (y + 2 * RH <= ce) {
          wave.quadTo(x + h, y + RH, x, y + 2 * RH);
          y += 2 * RH;
          h = -h;
        }
        if (y != ye)
          wave.lineTo(x, ye);
        if (ys != cs)
          painter.drawLine(x, ys, x, cs);
        painter.drawPath(wave);
        ce = std::max(ce, Y0);
      }
      if (ye != ce)
        painter.drawLine(x, ye, x, ce);
    } else {
      painter.drawLine(x, ys, x, ye);
    }
    painter.setBrush(QBrush(Qt::black, Qt::SolidPattern));
    // Dot and label mark a real start. A panel continued from an earlier sheet gets neither.
    if (start >= first) {
      painter.drawEllipse(x - 3, ys - 3, 6, 6);
      if (camera)
        painter.drawText(CX + 677, ys + fh, camera->StartLabel);
    }
    // A line cut off by the exposed area doesn't end there, so no dot is put at that point.
    if (end <= m_endFrame && !(hasArea && ye == area.bottom())) {
      painter.drawEllipse(x - 3, ye - 3, 6, 6);
      if (moving)
        painter.drawText(CX + 677, ye + fh - RH, camera->EndLabel);
    }
    // The panel can't be null here, because a null one has no sketch and was passed over above.
    if (!panel->hasTransitions())
      continue;
    if (const Transition *in = panel->getStartTransition(); in && start >= first) {
      const double y0 = Y0 + RH * (start - first);
      const double h = RH * in->getDuration();
      // The wedge opens downward from the panel's start for a fade-in or dissolve and closes for a
      // fade-out; its height is the transition's length in rows. At the panel's end the dissolve
      // goes with the fade-out instead.
      if (in->getType() == FadeInType || in->getType() == DissolveType) {
        painter.drawLine(QLineF(x, y0, x - 17, y0 + h));
        painter.drawLine(QLineF(x, y0, x + 17, y0 + h));
      } else if (in->getType() == FadeOutType) {
        painter.drawLine(QLineF(x - 17, y0, x, y0 + h));
        painter.drawLine(QLineF(x + 17, y0, x, y0 + h));
      }
    }
    if (const Transition *out = panel->getEndTransition(); out && end <= m_endFrame) {
      const double y1 = Y0 + RH * (end - first);
      const double h = RH * out->getDuration();
      if (out->getType() == FadeInType) {
        painter.drawLine(QLineF(x - 17, y1, x, y1 - h));
        painter.drawLine(QLineF(x + 17, y1, x, y1 - h));
      } else if (out->getType() == FadeOutType || out->getType() == DissolveType) {
        painter.drawLine(QLineF(x, y1, x - 17, y1 - h));
        painter.drawLine(QLineF(x, y1, x + 17, y1 - h));
      }
    }
  }
  // The dots leave a black brush behind, which would fill shapes drawn later.
  painter.setBrush(Qt::NoBrush);
}

void XSheetViewer::printPage(QPainter *painter, XSheetPage *page, double scale)
{
  if (!painter || !page)
    return;
  // Has to come first: drawSheet() and drawCameraColumn() take page number and frame range from
  // the viewer's fields, not from the page.
  setPageState(page);
  painter->setPen(QPen(Qt::black));
  painter->setBrush(QBrush(Qt::white, Qt::SolidPattern));
  // Scaled by hand, before the painter is, so that the scale doesn't widen the outline.
  painter->drawRect(QTransform::fromScale(scale, scale).mapRect(QRectF(0, 0, PageWidth, PageHeight)));
  painter->save();
  painter->scale(scale, scale);
  drawSheet(*painter, QRect());
  if (Sketch *sketch = page->getSketch())
    painter->drawImage(QPoint(int(m_sketchOffset.dx()), int(m_sketchOffset.dy())), sketch->getCurrentLayerImage());
  drawCameraColumn(*painter, page->getScene(), QRect());
  // From here on the painter is in sketch coordinates, which is why the camera column is drawn
  // before.
  painter->setTransform(m_sketchOffset * painter->transform());
  paintObjects(*painter, page, true);
  painter->restore();
  painter->save();
  // The painter is unscaled again at this point; paintForPrint() receives scale and offset as
  // arguments instead.
  for (int i = 0; i < page->getThumbCount(); ++i)
    if (VectorObject *object = page->getThumb(i); object && object->getType() == XSheetThumbType)
      static_cast<XSheetThumb *>(object)->paintForPrint(painter, scale, m_sketchOffset.dx(), m_sketchOffset.dy());
  painter->restore();
}
