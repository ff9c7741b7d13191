#include "layoutxmlreader.h"

#include "layoutitem.h"
#include "layoutpageview.h"
#include "layoutxmlwriter.h"
#include "printlayout.h"
#include "storyboardxmlvalues.h"
#include "timagereader.h"
#include "tsystem.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace
{
// The wait cursor for the time of a read, where there is a screen to show it.
class WaitCursor
{
public:
  WaitCursor() : m_shown(qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr)
  {
    if (m_shown)
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~WaitCursor()
  {
    if (m_shown)
      QGuiApplication::restoreOverrideCursor();
  }

private:
  bool m_shown;
};

// A frame's scale only shapes picture slots; beyond these it would make them a dot or many pages wide.
constexpr double minimumItemScale = 0.01;
constexpr double maximumItemScale = 100;

bool isPictureSlot(const LayoutItem *item)
{
  return item->type == SketchItemType || item->type == SketchNoteItemType;
}

// A number as the file gives it, "inf" and "nan" kept as they are so that they are limited and counted like every
// other value beyond the page; text that does not parse is 0.
double numberOf(QStringView text)
{
  bool ok = false;
  const double value = text.toDouble(&ok);
  return ok ? value : 0.0;
}
}

// The children of one "Item" as read, before the frame is made.
struct LayoutXmlReader::ItemValues
{
  std::optional<int> type;
  std::optional<int> stringType;
  double posX = 0;
  double posY = 0;
  double scale = 1;
  double width = -1;
  double height = -1;
  int number = 0;
  QString text;
  QString oldText;
  QString pixmap;
};

namespace
{
using ItemValues = LayoutXmlReader::ItemValues;

void applySize(LayoutItem *item, const ItemValues &values, bool withHeight)
{
  // -1 is what a frame without a stored size says: it keeps its default.
  if (values.width != -1)
    item->setWidth(values.width);
  if (withHeight && values.height != -1)
    item->setHeight(values.height);
}

void setPosition(LayoutItem *item, const ItemValues &values)
{
  item->center = QPointF(values.posX, values.posY);
}
}

LayoutXmlReader::LayoutXmlReader(PrintLayout *layout, LayoutPageView *view, const QFileInfo &file)
    : m_layout(layout), m_view(view), m_file(file)
{
}

LayoutXmlReader::~LayoutXmlReader() = default;

bool LayoutXmlReader::isBarePictureName(const QString &name)
{
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QStringList LayoutXmlReader::readPictureNames(const QString &path)
{
  QFile file;
  if (!TSystem::openRegularFile(file, TFilePath(path)))
    return QStringList();
  QXmlStreamReader reader(&file);
  QStringList names;
  QStringList open;
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement()) {
      const bool isPicture = reader.name() == QLatin1String("Pixmap") &&
                             open == QStringList({QStringLiteral("Layout"), QStringLiteral("Item")});
      if (isPicture)
        names.append(reader.readElementText());
      else
        open.append(reader.name().toString());
    } else if (reader.isEndElement()) {
      open.removeLast();
    }
  }
  return reader.hasError() ? QStringList() : names;
}

double LayoutXmlReader::attributeNumber(const QString &name) const
{
  return numberOf(m_reader.attributes().value(name));
}

double LayoutXmlReader::limit(double value, double low, double high, double fallback)
{
  const double result = std::isnan(value) ? fallback : std::clamp(value, low, high);
  if (!(result == value))
    ++m_adjustedValues;
  return result;
}

bool LayoutXmlReader::read(QIODevice *device)
{
  const WaitCursor waitCursor;
  // A text-mode device would drop every 0x0D byte, which UTF-16 text holds in its line ends and in characters such
  // as "č"; the XML reader decodes UTF-8 and UTF-16 from the bytes themselves.
  device->setTextModeEnabled(false);
  m_reader.setDevice(device);
  while (!m_reader.atEnd()) {
    if (m_reader.readNext() != QXmlStreamReader::StartElement)
      continue;
    if (m_reader.name() == QLatin1String("Layout") &&
        m_reader.attributes().value(QLatin1String("version")) == QLatin1String("1.0"))
      readLayout();
    else
      m_reader.raiseError(QCoreApplication::translate("QObject", "The file is not an Layout version 1.0 file."));
  }
  finish();
  return !m_reader.hasError();
}

void LayoutXmlReader::readLayout()
{
  readChildElements(m_reader, [this](QStringView name) {
    if (name == QLatin1String("printer")) {
      LayoutPrinterSettings printer;
      printer.orientation = readIntAttribute(m_reader, QStringLiteral("orientation"));
      printer.resolution = readIntAttribute(m_reader, QStringLiteral("resolution"));
      printer.pageSize = readIntAttribute(m_reader, QStringLiteral("pageSize"));
      finishAttributeElement(m_reader);
      if (m_view)
        m_view->setPrinterSettings(printer);
    } else if (name == QLatin1String("pageSize")) {
      // The page and its corner are limited once the paper is known, in finish().
      const QSizeF size(attributeNumber(QStringLiteral("pageWidth")),
                        attributeNumber(QStringLiteral("pageHeight")));
      finishAttributeElement(m_reader);
      m_pageSizeRead = true;
      m_layout->setPageGeometry(size, m_layout->getPaperSize(), m_layout->getPageTopLeft());
    } else if (name == QLatin1String("paperSize")) {
      const double width = attributeNumber(QStringLiteral("paperWidth"));
      const double height = attributeNumber(QStringLiteral("paperHeight"));
      finishAttributeElement(m_reader);
      // -1 x -1 is the paper of a layout that never had a printer; any other paper without a positive size keeps
      // the paper the layout has.
      if (width == -1 && height == -1) {
        if (m_layout->getPaperSize().isEmpty())
          m_layout->setPageGeometry(m_layout->getPageSize(), QSizeF(width, height), m_layout->getPageTopLeft());
      } else if (width > 0 && height > 0) {
        const QSizeF size(limit(width, 1, maximumPaperExtent, 1), limit(height, 1, maximumPaperExtent, 1));
        m_layout->setPageGeometry(m_layout->getPageSize(), size, m_layout->getPageTopLeft());
      } else {
        ++m_adjustedValues;
      }
    } else if (name == QLatin1String("pageTopLeft")) {
      const QPointF topLeft(attributeNumber(QStringLiteral("x")),
                            attributeNumber(QStringLiteral("y")));
      finishAttributeElement(m_reader);
      m_pageTopLeftRead = true;
      m_layout->setPageGeometry(m_layout->getPageSize(), m_layout->getPaperSize(), topLeft);
    } else if (name == QLatin1String("Matrix")) {
      m_matrix = QTransform(attributeNumber(QStringLiteral("m11")), attributeNumber(QStringLiteral("m12")),
                            attributeNumber(QStringLiteral("m21")), attributeNumber(QStringLiteral("m22")),
                            attributeNumber(QStringLiteral("dx")), attributeNumber(QStringLiteral("dy")));
      finishAttributeElement(m_reader);
    } else if (name == QLatin1String("Item")) {
      readItem();
    } else {
      return false;
    }
    return true;
  });
}

void LayoutXmlReader::readItem()
{
  ItemValues values;
  readChildElements(m_reader, [&](QStringView name) {
    if (name == QLatin1String("Type"))
      values.type = readIntText(m_reader);
    else if (name == QLatin1String("PosX"))
      values.posX = numberOf(m_reader.readElementText());
    else if (name == QLatin1String("PosY"))
      values.posY = numberOf(m_reader.readElementText());
    else if (name == QLatin1String("Scale"))
      values.scale = numberOf(m_reader.readElementText());
    else if (name == QLatin1String("Width"))
      values.width = numberOf(m_reader.readElementText());
    else if (name == QLatin1String("Height"))
      values.height = numberOf(m_reader.readElementText());
    else if (name == QLatin1String("Number"))
      values.number = readIntText(m_reader);
    else if (name == QLatin1String("StringType"))
      values.stringType = readIntText(m_reader);
    else if (name == QLatin1String("Text"))
      values.text = m_reader.readElementText();
    else if (name == QLatin1String("OldText"))
      values.oldText = m_reader.readElementText();
    else if (name == QLatin1String("Pixmap"))
      values.pixmap = m_reader.readElementText();
    else
      return false;
    return true;
  });
  if (m_reader.hasError() || !values.type)
    return;
  m_items.push_back(std::move(values));
}

LayoutItem *LayoutXmlReader::makeItem(const ItemValues &read)
{
  // A number that is not one keeps the value an "Item" without it has.
  ItemValues values = read;
  values.posX = limit(values.posX, -HUGE_VAL, HUGE_VAL, 0);
  values.posY = limit(values.posY, -HUGE_VAL, HUGE_VAL, 0);
  values.scale = limit(values.scale, -HUGE_VAL, HUGE_VAL, 1);
  values.width = limit(values.width, -HUGE_VAL, HUGE_VAL, -1);
  values.height = limit(values.height, -HUGE_VAL, HUGE_VAL, -1);

  const int type = *values.type;
  LayoutItem *item = nullptr;
  if (type == SketchItemType || type == SketchNoteItemType) {
    item = type == SketchItemType ? static_cast<LayoutItem *>(new SketchItem) : new SketchNoteItem;
    setPosition(item, values);
    item->setScale(values.scale);
    applySize(item, values, false);
  } else if (type == ImageItemType) {
    auto *image = new ImageItem;
    item = image;
    setPosition(item, values);
    item->setText(values.text);
    // A name with a folder part would reach outside the layout's picture folder.
    const QImage picture =
        isBarePictureName(values.pixmap)
            ? TImageReader::load(LayoutXmlWriter::pictureFolder(m_file) + QLatin1Char('/') + values.pixmap)
            : QImage();
    if (!picture.isNull()) {
      image->setPixmap(picture);
    } else if (!values.pixmap.isEmpty()) {
      // The frame keeps the name, so that the picture is found again once its file is back.
      image->setMissingPicture(values.pixmap);
      m_missingPictures.append(values.pixmap);
    }
    applySize(item, values, true);
    item->setScale(values.scale);
  } else if (type == StoryBoardItemType) {
    // A storyboard field without its kind names no frame.
    if (!values.stringType)
      return nullptr;
    auto *field = new StoryBoardItem(*values.stringType);
    item = field;
    field->LayoutDocumentItem::setText(values.text);
    field->setOldText(values.oldText);
    setPosition(item, values);
    item->setScale(values.scale);
    applySize(item, values, true);
  } else if (type == TextItemType || type == PageItemType) {
    item = type == TextItemType ? static_cast<LayoutItem *>(new TextItem) : new PageItem;
    setPosition(item, values);
    item->setScale(values.scale);
    item->setText(values.text);
    applySize(item, values, true);
  } else if (type >= PanelNumberItemType && type <= DurationItemType) {
    auto *bar = new PanelBarItem(type);
    item = bar;
    setPosition(item, values);
    item->setScale(values.scale);
    bar->setOldText(values.oldText);
    item->setText(values.text);
    applySize(item, values, true);
  } else if (type >= 1) {
    // A caption column is counted from 1; anything less would be taken for another kind of frame.
    if (values.number < 1)
      return nullptr;
    auto *note = new NoteItem;
    item = note;
    note->setNumber(values.number);
    setPosition(item, values);
    item->setScale(values.scale);
    applySize(item, values, true);
    item->setText(values.text);
  }
  return item;
}

void LayoutXmlReader::limitItem(LayoutItem *item, double reach)
{
  // A picture slot's size is its width times its scale, its height following the camera's shape; printing renders
  // the panel at that size. Its height member is not used.
  const bool slot = isPictureSlot(item);
  const std::array<double, 5> before = {item->center.x(), item->center.y(), item->scale, item->width, item->height};
  item->center = QPointF(std::clamp(item->center.x(), -reach, reach), std::clamp(item->center.y(), -reach, reach));
  item->scale = std::clamp(item->scale, minimumItemScale, maximumItemScale);
  // No side below 0; a frame longer than the reach shrinks whole and keeps its shape. The first bound keeps the
  // sizes' products finite.
  const double largest = reach * maximumItemScale;
  item->width = std::clamp(item->width, 0.0, largest);
  if (!slot)
    item->height = std::clamp(item->height, 0.0, largest);
  const QRectF shown = item->boundingRect();
  const double longest = std::max(shown.width(), shown.height());
  if (longest > reach) {
    const double factor = reach / longest;
    item->width *= factor;
    if (!slot)
      item->height *= factor;
  }
  const std::array<double, 5> after = {item->center.x(), item->center.y(), item->scale, item->width, item->height};
  for (size_t i = 0; i < before.size(); ++i) {
    if (after[i] != before[i])
      ++m_adjustedValues;
  }
}

void LayoutXmlReader::limitMatrix(double reach)
{
  // The view only zooms and pans: no turn or shear, one zoom for both axes, within the view's limits.
  const QTransform &read = *m_matrix;
  const double zoom = limit(read.m11(), LayoutPageView::minimumZoom, LayoutPageView::maximumZoom, 1);
  limit(read.m12(), 0, 0, 0);
  limit(read.m21(), 0, 0, 0);
  limit(read.m22(), zoom, zoom, zoom);
  const double shift = reach * zoom;
  const double dx = limit(read.dx(), -shift, shift, 0);
  const double dy = limit(read.dy(), -shift, shift, 0);
  m_view->setViewMatrix(QTransform(zoom, 0, 0, zoom, dx, dy));
}

void LayoutXmlReader::finish()
{
  // Without a paper of its own (no view and none in the file) a layout is limited by the largest paper.
  const QSizeF paper = m_layout->getPaperSize();
  const double extent =
      paper.width() > 0 && paper.height() > 0 ? std::max(paper.width(), paper.height()) : maximumPaperExtent;
  const double reach = pageSpan * extent;
  if (m_pageSizeRead || m_pageTopLeftRead) {
    const QSizeF page = m_layout->getPageSize();
    const QPointF topLeft = m_layout->getPageTopLeft();
    const QSizeF limitedPage = m_pageSizeRead ? QSizeF(limit(page.width(), 0, reach, extent),
                                                       limit(page.height(), 0, reach, extent))
                                              : page;
    const QPointF limitedTopLeft = m_pageTopLeftRead ? QPointF(limit(topLeft.x(), -reach, reach, 0),
                                                                limit(topLeft.y(), -reach, reach, 0))
                                                     : topLeft;
    if (limitedPage != page || limitedTopLeft != topLeft)
      m_layout->setPageGeometry(limitedPage, paper, limitedTopLeft);
  }
  for (const ItemValues &values : m_items) {
    if (LayoutItem *item = makeItem(values)) {
      limitItem(item, reach);
      m_layout->addItem(item);
    }
  }
  m_items.clear();
  if (m_matrix && m_view)
    limitMatrix(reach);
}
