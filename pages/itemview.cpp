/*
 * Fills a list with draggable frame kinds and carries the chosen kind's code through a drag.
 * updateItems builds the entries, whose labels are drawn into their icons while the item text
 * stays empty. startDrag takes the code from Qt::UserRole and packs it with makeItemData;
 * itemCodeOf is the matching reader for the receiving side, so the two have to change together.
 */
#include "itemview.h"

#include "modelcontext.h"
#include "storyboard.h"

#include <QDataStream>
#include <QDrag>
#include <QFontMetricsF>
#include <QIODevice>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>

namespace
{
const QSize entryIconSize(180, 34);
}

ItemView::ItemView(QWidget *parent) : QListWidget(parent), m_parent(parent)
{
  setStyleSheet(QStringLiteral("border: none;"));
  QPalette colors = palette();
  colors.setColor(QPalette::All, QPalette::Base, QColor(102, 102, 102));
  setPalette(colors);
  verticalScrollBar()->setSingleStep(20);
  horizontalScrollBar()->setSingleStep(20);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setViewMode(QListView::IconMode);
  setDragEnabled(true);
  setDropIndicatorShown(true);
  setFlow(QListView::TopToBottom);
  setWrapping(false);
  setIconSize(entryIconSize);
  setSpacing(0);
  setMaximumWidth(205);
  setCursor(Qt::OpenHandCursor);
  updateItems();
}

void ItemView::updateItems()
{
  // Without a current storyboard the caption entries are left out and the fixed ones remain.
  const StoryBoard *storyBoard = ModelContext::instance()->getCurrentStoryBoard();
  const QStringList captionTitles = storyBoard ? storyBoard->getCaptionTitles() : QStringList();
  // clear deletes the items, so pointers to entries do not survive a rebuild.
  clear();
  clearSelection();
  // Has to be made before the first addSeparator, which uses this shared icon.
  m_separatorIcon = makeSeparatorIcon(179);

  addEntry(tr("Sketch"), QStringLiteral("SK"), tr("Sketch Frame"));
  addSeparator();
  addEntry(tr("Sketch Note"), QStringLiteral("SN"), tr("Sketch Note Frame"));
  // A caption's code comes from its position, counted from 1: the first title gets N1, the third
  // N3. Renaming a column keeps its code, reordering changes it.
  for (int i = 0; i < captionTitles.size(); ++i)
    addEntry(captionTitles.at(i), QLatin1Char('N') + QString::number(i + 1), captionTitles.at(i));
  addSeparator();
  addEntry(tr("Panel Number"), QStringLiteral("PN"), tr("Panel Number Frame"));
  addEntry(tr("Note 1"), QStringLiteral("BarNote1"), tr("Note 1 Frame"));
  addEntry(tr("Note 2"), QStringLiteral("BarNote2"), tr("Note 2 Frame"));
  addEntry(tr("Duration"), QStringLiteral("TC"), tr("Duration Frame"));
  addSeparator();
  addEntry(tr("Page Number"), QStringLiteral("PG"), tr("Page Frame"));
  addEntry(tr("Partial Duration"), QStringLiteral("PT"), tr("Partial Duration"));
  addEntry(tr("Total Duration"), QStringLiteral("TOT"), tr("Total Duration"));
  addEntry(tr("Production"), QStringLiteral("PR"), tr("Production Frame"));
  addEntry(tr("Title"), QStringLiteral("TT"), tr("Title Frame"));
  addEntry(tr("Episode"), QStringLiteral("EP"), tr("Episode Frame"));
  addEntry(tr("Episode Code"), QStringLiteral("EPC"), tr("Episode Code Frame"));
  addSeparator();
  addEntry(tr("Text"), QStringLiteral("Text"), tr("Text Frame"));
  addEntry(tr("Image"), QStringLiteral("Image"), tr("Image Frame"));
}

void ItemView::addEntry(const QString &label, const QString &code, const QString &toolTip)
{
  // Passing the list as parent appends the entry and makes the list its owner.
  auto *entry = new QListWidgetItem(makeItemIcon(label, entryIconSize, Qt::white, 15, 55), QString(), this);
  entry->setData(Qt::UserRole, code);
  entry->setToolTip(toolTip);
  entry->setTextAlignment(Qt::AlignHCenter);
  entry->setFlags(Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled);
}

void ItemView::addSeparator()
{
  auto *entry = new QListWidgetItem(m_separatorIcon, QString(), this);
  // Without the selectable and drag flags a separator cannot be picked; startDrag tests the drag
  // flag and ignores it.
  entry->setFlags(Qt::ItemIsEnabled);
}

QIcon ItemView::makeItemIcon(const QString &label, const QSize &size, const QColor &color, int pixelSize, int margin)
{
  QPixmap pixmap(size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  // The margin is split between both sides: a 180 by 34 icon with margin 55 gets a box at x 27,
  // 125 wide and 27 high.
  const QRectF box(margin / 2, 6, size.width() - margin, size.height() - 7);
  painter.setPen(QPen(QColor(184, 184, 184), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(box);
  painter.setPen(QPen(Qt::black, 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
  painter.setBrush(color);
  // Drawn over the grey outline but one unit smaller each way, which leaves the outline's right
  // and bottom edges showing.
  painter.drawRect(QRectF(box.x(), box.y(), box.width() - 1, box.height() - 1));
  QFont font = painter.font();
  font.setPixelSize(pixelSize);
  painter.setFont(font);
  // The metrics describe the font as it is now, so the pixel size must be set before; otherwise
  // the cut and the centring would use the wrong widths.
  const QFontMetricsF metrics(font);
  const QString shown = metrics.elidedText(label, Qt::ElideRight, box.width());
  const double textWidth = metrics.horizontalAdvance(shown);
  // This drawText overload takes the left end of the baseline, not a corner. A text 60 wide in the
  // box from 27 to 152 starts at 59.5, and the baseline sits a quarter of the font height below
  // the middle.
  painter.drawText(QPointF(box.x() + box.width() / 2 - textWidth / 2, box.y() + box.height() / 2 + metrics.height() / 4),
                   shown);
  return QIcon(pixmap);
}

QIcon ItemView::makeSeparatorIcon(int width)
{
  QPixmap pixmap(width, 8);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setPen(QColor(60, 60, 60));
  painter.drawLine(0, 3, width - 1, 3);
  painter.setPen(QColor(210, 210, 210));
  painter.drawLine(0, 4, width - 1, 4);
  return QIcon(pixmap);
}

QMimeData *ItemView::makeItemData(const QString &code)
{
  QByteArray bytes;
  // Neither this stream nor the one in itemCodeOf sets a version, so both use the default; setting
  // it on one side alone could break reading.
  QDataStream stream(&bytes, QIODevice::WriteOnly);
  stream << code;
  auto *data = new QMimeData;
  data->setData(mimeType(), bytes);
  return data;
}

QString ItemView::itemCodeOf(const QMimeData *data)
{
  if (!data || !data->hasFormat(mimeType()))
    return QString();
  QDataStream stream(data->data(mimeType()));
  QString code;
  stream >> code;
  // Data that ends too early sets the stream's status, so a partly read code is not passed on.
  return stream.status() == QDataStream::Ok ? code : QString();
}

void ItemView::startDrag(Qt::DropActions)
{
  const QListWidgetItem *entry = currentItem();
  if (!entry || !(entry->flags() & Qt::ItemIsDragEnabled))
    return;
  auto *drag = new QDrag(this);
  // The drag takes ownership of the mime data.
  drag->setMimeData(makeItemData(entry->data(Qt::UserRole).toString()));
  // The icon is shrunk to fit the requested square in its own proportions, so the hot spot is
  // taken from the pixmap actually returned.
  const QPixmap pixmap = entry->icon().pixmap(QSize(100, 100), QIcon::Normal, QIcon::Off);
  drag->setPixmap(pixmap);
  drag->setHotSpot(QPoint(pixmap.width() / 2, pixmap.height() / 2));
  drag->exec(Qt::CopyAction);
}
