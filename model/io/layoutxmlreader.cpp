#include "layoutxmlreader.h"

#include "layoutitem.h"
#include "layoutpageview.h"
#include "layoutxmlwriter.h"
#include "printlayout.h"
#include "storyboardxmlvalues.h"
#include "timagereader.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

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

// The children of one "Item" as read, before the frame is made.
struct ItemValues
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

bool LayoutXmlReader::isBarePictureName(const QString &name)
{
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

bool LayoutXmlReader::read(QIODevice *device)
{
  const WaitCursor waitCursor;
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
      const QSizeF size(readRealAttribute(m_reader, QStringLiteral("pageWidth")),
                        readRealAttribute(m_reader, QStringLiteral("pageHeight")));
      finishAttributeElement(m_reader);
      m_layout->setPageGeometry(size, m_layout->getPaperSize(), m_layout->getPageTopLeft());
    } else if (name == QLatin1String("paperSize")) {
      const QSizeF size(readRealAttribute(m_reader, QStringLiteral("paperWidth")),
                        readRealAttribute(m_reader, QStringLiteral("paperHeight")));
      finishAttributeElement(m_reader);
      m_layout->setPageGeometry(m_layout->getPageSize(), size, m_layout->getPageTopLeft());
    } else if (name == QLatin1String("pageTopLeft")) {
      const QPointF topLeft(readRealAttribute(m_reader, QStringLiteral("x")),
                            readRealAttribute(m_reader, QStringLiteral("y")));
      finishAttributeElement(m_reader);
      m_layout->setPageGeometry(m_layout->getPageSize(), m_layout->getPaperSize(), topLeft);
    } else if (name == QLatin1String("Matrix")) {
      const QTransform matrix = readAttributeElement(m_reader, readMatrixAttributes);
      if (m_view)
        m_view->setViewMatrix(matrix);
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
      values.posX = readRealText(m_reader);
    else if (name == QLatin1String("PosY"))
      values.posY = readRealText(m_reader);
    else if (name == QLatin1String("Scale"))
      values.scale = readRealText(m_reader);
    else if (name == QLatin1String("Width"))
      values.width = readRealText(m_reader);
    else if (name == QLatin1String("Height"))
      values.height = readRealText(m_reader);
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
    if (isBarePictureName(values.pixmap)) {
      const QImage picture =
          TImageReader::load(LayoutXmlWriter::pictureFolder(m_file) + QLatin1Char('/') + values.pixmap);
      if (!picture.isNull())
        image->setPixmap(picture);
    }
    applySize(item, values, true);
    item->setScale(values.scale);
  } else if (type == StoryBoardItemType) {
    // A storyboard field without its kind names no frame.
    if (!values.stringType)
      return;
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
      return;
    auto *note = new NoteItem;
    item = note;
    note->setNumber(values.number);
    setPosition(item, values);
    item->setScale(values.scale);
    applySize(item, values, true);
    item->setText(values.text);
  }
  if (item)
    m_layout->addItem(item);
}
