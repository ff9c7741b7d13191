#include "boldcentredtext.h"
#include "layoutitem.h"
#include "layoutpageview.h"
#include "layoutxmlreader.h"
#include "layoutxmlwriter.h"
#include "printlayout.h"
#include "storyboard.h"
#include "testmodelcontext.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

namespace
{
// The page viewer as the file sees it. Taking the printer settings recomputes the page geometry, which the file's
// geometry elements then override.
class FakePageView : public LayoutPageView
{
public:
  explicit FakePageView(PrintLayout *layout) : layout(layout) {}
  QTransform getViewMatrix() const override { return matrix; }
  void setViewMatrix(const QTransform &value) override { matrix = value; }
  LayoutPrinterSettings getPrinterSettings() const override { return printer; }
  void setPrinterSettings(const LayoutPrinterSettings &value) override
  {
    printer = value;
    layout->setPageGeometry(QSizeF(1, 1), QSizeF(2, 2), QPointF(3, 3));
  }

  PrintLayout *layout;
  QTransform matrix;
  LayoutPrinterSettings printer;
};

QImage picture(int width, int height, QColor color)
{
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(color);
  QPainter painter(&image);
  painter.fillRect(0, 0, width / 2, height / 3, Qt::black);
  return image;
}


QString itemTypes(const PrintLayout &layout)
{
  QStringList list;
  for (int i = 0; i < layout.getItemCount(); ++i)
    list << QString::number(layout.getItem(i)->type);
  return list.join(QLatin1Char(','));
}

QByteArray readAll(const QString &path)
{
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// A layout file around the given items, as the writer lays it out.
QByteArray layoutText(const QByteArray &items, const QByteArray &version = "1.0")
{
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Layout version=\"" + version +
         "\">\n<pageTopLeft x=\"10\" y=\"20\"/>\n" + items + "</Layout>\n";
}

QByteArray item(int type, const QByteArray &children = QByteArray())
{
  return "<Item><Type>" + QByteArray::number(type) + "</Type><PosX>5</PosX><PosY>6</PosY>" + children + "</Item>\n";
}
}

// The page-layout file: what is written, what reads back, what a damaged file gives, and how its pictures are kept.
class TestLayoutFile : public QObject
{
  Q_OBJECT

private slots:
  void init();
  void cleanup();
  void everyKindReadsBack();
  void checkedByXmllint();
  void numbersKeepSixDigits();
  void sketchWidthWithoutHeight();
  void tolerantReading_data();
  void tolerantReading();
  void wrongVersionOrRoot_data();
  void wrongVersionOrRoot();
  void malformedKeepsWhatWasRead();
  void storedPictureSizeWins();
  void savingAgainNumbersOn();
  void sharedPictureFolder();
  void aNewRunNeverOverwritesPictures();
  void pictureNamesMustBeBare_data();
  void pictureNamesMustBeBare();
  void failedSaveKeepsThePreviousFile();
  void noLayoutWritesNothing();
  void readFieldSwapsInTheCurrentValue();

private:
  // Saves the layout as a file of the temporary folder; the written file's path.
  QString save(PrintLayout *layout, const QString &name, const FakePageView *view = nullptr);
  // Reads a file into the layout.
  bool read(PrintLayout *layout, const QString &path, FakePageView *view = nullptr, QString *error = nullptr);
  // A layout with one frame of each kind and two pictures.
  void fillWithEveryKind(PrintLayout *layout);

  std::unique_ptr<QTemporaryDir> m_dir;
  std::unique_ptr<TestModelContext> m_context;
  std::unique_ptr<StoryBoard> m_storyBoard;
};

void TestLayoutFile::init()
{
  m_dir = std::make_unique<QTemporaryDir>();
  QVERIFY(m_dir->isValid());
  m_context = std::make_unique<TestModelContext>();
  m_storyBoard = std::make_unique<StoryBoard>();
  m_storyBoard->clearCaptionTitles();
  for (const char *title : {"Dialogue", "Action", "Sound", "Camera"})
    m_storyBoard->insertCaptionTitle(m_storyBoard->getCaptionTitleCount(), QString::fromLatin1(title));
  m_storyBoard->setProduction(QStringLiteral("Harbour Lights"));
  m_storyBoard->setCameraSize(QSize(1920, 1080));
  m_context->currentStoryBoard = m_storyBoard.get();
  // Every test saves as if it were the first of a run.
  LayoutXmlWriter::resetPictureCounter();
}

void TestLayoutFile::cleanup()
{
  m_context.reset();
  m_storyBoard.reset();
  m_dir.reset();
}

QString TestLayoutFile::save(PrintLayout *layout, const QString &name, const FakePageView *view)
{
  const QString path = m_dir->filePath(name);
  LayoutXmlWriter writer(layout, view, QFileInfo(path));
  if (!writer.save())
    qWarning() << writer.errorString();
  return path;
}

bool TestLayoutFile::read(PrintLayout *layout, const QString &path, FakePageView *view, QString *error)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    return false;
  LayoutXmlReader reader(layout, view, QFileInfo(path));
  const bool ok = reader.read(&file);
  if (error)
    *error = reader.errorString();
  return ok;
}

void TestLayoutFile::fillWithEveryKind(PrintLayout *layout)
{
  int i = 0;
  for (const char *code : {"SK", "SN", "N4", "PN", "BarNote1", "BarNote2", "TC", "PG", "PT", "TOT", "PR", "TT", "EP",
                           "EPC", "Text", "Image", "Image"}) {
    LayoutItem *frame = makeLayoutItem(QString::fromLatin1(code));
    frame->center = QPointF(100 + 10 * i, 200 - 7 * i);
    ++i;
    if (!frame->getTextDocument() && frame->type != SketchItemType && frame->type != SketchNoteItemType)
      frame->setSize(QSizeF(120 + i, 40 + i));
    layout->addItem(frame);
  }
  auto *text = static_cast<TextItem *>(layout->getItemOfType(0, TextItemType));
  text->setText(QStringLiteral("<p>Scene <b>notes</b> &amp; <i>more</i></p>"));
  makeBoldAndCentred(layout->getItemOfType(0, StoryBoardItemType)->getTextDocument());
  static_cast<ImageItem *>(layout->getItemOfType(0, ImageItemType))->setPixmap(picture(64, 48, Qt::red));
  static_cast<ImageItem *>(layout->getItemOfType(1, ImageItemType))->setPixmap(picture(30, 20, Qt::green));
  layout->getItem(0)->setScale(0.75);
  layout->getItem(0)->center = QPointF(123.456789, -0.000123456789);
}

void TestLayoutFile::everyKindReadsBack()
{
  PrintLayout layout;
  fillWithEveryKind(&layout);
  layout.setPageGeometry(QSizeF(700.5, 1000.25), QSizeF(794, 1123), QPointF(47, 62));
  FakePageView view(&layout);
  view.matrix = QTransform(0.5, 0, 0, 0.5, 30, -12.25);
  view.printer = {1, 600, 8};
  const QString path = save(&layout, QStringLiteral("sheet.qly"), &view);

  const QString pictures = m_dir->filePath(QStringLiteral("sheet"));
  QCOMPARE(QDir(pictures).entryList(QDir::Files), QStringList({"sheet0.png", "sheet1.png"}));

  PrintLayout copy;
  FakePageView copyView(&copy);
  QVERIFY(read(&copy, path, &copyView));
  QVERIFY(!copy.isModified());
  QCOMPARE(copyView.matrix, view.matrix);
  QCOMPARE(copyView.printer.orientation, 1);
  QCOMPARE(copyView.printer.resolution, 600);
  QCOMPARE(copyView.printer.pageSize, 8);
  QCOMPARE(copy.getPageSize(), QSizeF(700.5, 1000.25));
  QCOMPARE(copy.getPaperSize(), QSizeF(794, 1123));
  QCOMPARE(copy.getPageTopLeft(), QPointF(47, 62));
  QCOMPARE(itemTypes(copy), itemTypes(layout));
  for (int i = 0; i < layout.getItemCount(); ++i) {
    const LayoutItem *saved = layout.getItem(i);
    const LayoutItem *loaded = copy.getItem(i);
    QCOMPARE(typeid(*loaded), typeid(*saved));
    QCOMPARE(loaded->getLayout(), &copy);
    if (i > 0)
      QCOMPARE(loaded->boundingRect(), saved->boundingRect());
    QCOMPARE(loaded->getScale(), saved->getScale());
    if (const QTextDocument *document = saved->getTextDocument()) {
      QCOMPARE(loaded->getTextDocument()->toPlainText(), document->toPlainText());
      QCOMPARE(isBoldAndCentred(loaded->getTextDocument()), isBoldAndCentred(document));
    }
    if (const auto *field = dynamic_cast<const LayoutFieldItem *>(saved))
      QCOMPARE(static_cast<const LayoutFieldItem *>(loaded)->getOldText(), field->getOldText());
    if (const auto *image = dynamic_cast<const ImageItem *>(saved))
      QCOMPARE(static_cast<const ImageItem *>(loaded)->getPixmap(), image->getPixmap());
    if (const auto *note = dynamic_cast<const NoteItem *>(saved))
      QCOMPARE(static_cast<const NoteItem *>(loaded)->getNumber(), note->getNumber());
    if (const auto *field = dynamic_cast<const StoryBoardItem *>(saved))
      QCOMPARE(static_cast<const StoryBoardItem *>(loaded)->getStringType(), field->getStringType());
  }
  const QTextDocument *text = copy.getItemOfType(0, TextItemType)->getTextDocument();
  QCOMPARE(text->toPlainText(), QStringLiteral("Scene notes & more"));
  QVERIFY(isBoldAndCentred(copy.getItemOfType(0, StoryBoardItemType)->getTextDocument()));

  const QByteArray file = readAll(path);
  QVERIFY(file.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Layout version=\"1.0\">\n    <Matrix"));
  // A caption frame keeps its column and, for the reader's eyes, the column's title.
  QVERIFY(file.contains("<Type>4</Type>"));
  QVERIFY(file.contains("<Text>Camera</Text>\n        <Number>4</Number>"));
  QVERIFY(file.contains("<Pixmap>sheet0.png</Pixmap>"));
  QVERIFY(file.contains("<Pixmap>sheet1.png</Pixmap>"));
}

void TestLayoutFile::checkedByXmllint()
{
  const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
  if (xmllint.isEmpty())
    QSKIP("xmllint is missing (package libxml2-utils, which ./test.sh installs)");
  PrintLayout layout;
  fillWithEveryKind(&layout);
  const QString path = save(&layout, QStringLiteral("sheet.qly"));

  QProcess lint;
  lint.start(xmllint, {QStringLiteral("--noout"), path});
  QVERIFY(lint.waitForFinished());
  QCOMPARE(lint.readAllStandardError(), QByteArray());
  QCOMPARE(lint.exitCode(), 0);
  lint.start(xmllint, {QStringLiteral("--xpath"), QStringLiteral("count(//Item)"), path});
  QVERIFY(lint.waitForFinished());
  QCOMPARE(lint.exitCode(), 0);
  QCOMPARE(lint.readAllStandardOutput().trimmed(), QByteArray::number(layout.getItemCount()));
}

void TestLayoutFile::numbersKeepSixDigits()
{
  PrintLayout layout;
  fillWithEveryKind(&layout);
  const QString path = save(&layout, QStringLiteral("sheet.qly"));
  QVERIFY(readAll(path).contains("<PosX>123.457</PosX>\n        <PosY>-0.000123457</PosY>"));
  PrintLayout copy;
  QVERIFY(read(&copy, path));
  QCOMPARE(copy.getItem(0)->center, QPointF(123.457, -0.000123457));
  QCOMPARE(copy.getItem(0)->getScale(), 0.75);
}

void TestLayoutFile::sketchWidthWithoutHeight()
{
  PrintLayout layout;
  layout.addItem(new SketchItem);
  const QByteArray file = readAll(save(&layout, QStringLiteral("one.qly")));
  QVERIFY(file.contains("<Scale>1</Scale>\n        <Width>200</Width>\n    </Item>"));
  QVERIFY(!file.contains("<Height>"));
}

void TestLayoutFile::tolerantReading_data()
{
  QTest::addColumn<QByteArray>("items");
  QTest::addColumn<QString>("types");
  QTest::newRow("unknown child with children of its own")
      << item(-6, "<Extra><Width>900</Width><Deep><Type>0</Type></Deep></Extra><Width>80</Width>") << "-6";
  QTest::newRow("unknown element among the items")
      << item(0) + "<Group>" + item(-6) + "<Item/></Group>\n" + item(-5) << "0,-5";
  QTest::newRow("unset and unknown types") << item(-10) + item(-11) + item(0) << "0";
  QTest::newRow("item without a type") << "<Item><PosX>4</PosX></Item>\n" + item(-9) << "-9";
  QTest::newRow("caption without a number") << item(3) + item(-1) << "-1";
  QTest::newRow("caption of number 0") << item(3, "<Number>0</Number>") + item(-2) << "-2";
  QTest::newRow("caption of a negative number") << item(1, "<Number>-3</Number>") << "";
  QTest::newRow("caption of an overflowing number") << item(1, "<Number>99999999999</Number>") << "";
  QTest::newRow("caption by its number") << item(3, "<Number>7</Number>") << "7";
  QTest::newRow("storyboard field without its kind") << item(-7) + item(-7, "<StringType>2</StringType>") << "-7";
  QTest::newRow("repeated child overrides") << item(-6, "<Type>-5</Type>") << "-5";
}

void TestLayoutFile::tolerantReading()
{
  QFETCH(QByteArray, items);
  QFETCH(QString, types);
  const QString path = m_dir->filePath(QStringLiteral("damaged.qly"));
  writeFile(path, layoutText(items));
  PrintLayout layout;
  QString error;
  QVERIFY2(read(&layout, path, nullptr, &error), qPrintable(error));
  QCOMPARE(itemTypes(layout), types);
  QCOMPARE(layout.getPageTopLeft(), QPointF(10, 20));
  if (types == QLatin1String("-6"))
    QCOMPARE(layout.getItem(0)->getWidth(), 80.0);
}

void TestLayoutFile::wrongVersionOrRoot_data()
{
  QTest::addColumn<QByteArray>("text");
  QTest::newRow("version 2.0") << layoutText(item(0), "2.0");
  QTest::newRow("no version") << QByteArray("<Layout>" + item(0) + "</Layout>");
  QTest::newRow("another root") << QByteArray("<Storyboard version=\"1.0\">" + item(0) + "</Storyboard>");
}

void TestLayoutFile::wrongVersionOrRoot()
{
  QFETCH(QByteArray, text);
  const QString path = m_dir->filePath(QStringLiteral("other.qly"));
  writeFile(path, text);
  PrintLayout layout;
  QString error;
  QVERIFY(!read(&layout, path, nullptr, &error));
  QCOMPARE(error, QStringLiteral("The file is not an Layout version 1.0 file."));
  QCOMPARE(layout.getItemCount(), 0);
}

void TestLayoutFile::malformedKeepsWhatWasRead()
{
  const QString path = m_dir->filePath(QStringLiteral("broken.qly"));
  QByteArray text = layoutText(item(0) + item(-6) + "<Item><Type>-5</Typ></Item>");
  writeFile(path, text);
  PrintLayout layout;
  QString error;
  QVERIFY(!read(&layout, path, nullptr, &error));
  QVERIFY(!error.isEmpty());
  QCOMPARE(itemTypes(layout), QStringLiteral("0,-6"));
}

void TestLayoutFile::storedPictureSizeWins()
{
  PrintLayout layout;
  auto *image = new ImageItem;
  image->setPixmap(picture(640, 480, Qt::yellow));
  image->setSize(QSizeF(320, 240));
  layout.addItem(image);
  auto *empty = new ImageItem;
  empty->setSize(QSizeF(50, 60));
  layout.addItem(empty);
  const QString path = save(&layout, QStringLiteral("pictures.qly"));
  PrintLayout copy;
  QVERIFY(read(&copy, path));
  const auto *loaded = static_cast<ImageItem *>(copy.getItem(0));
  QCOMPARE(loaded->boundingRect().size(), QSizeF(320, 240));
  QCOMPARE(loaded->getPixmap().size(), QSize(640, 480));
  // A frame without a picture has none saved, and keeps its size.
  const auto *loadedEmpty = static_cast<ImageItem *>(copy.getItem(1));
  QVERIFY(loadedEmpty->getPixmap().isNull());
  QCOMPARE(loadedEmpty->boundingRect().size(), QSizeF(50, 60));
  QCOMPARE(QDir(m_dir->filePath(QStringLiteral("pictures"))).entryList(QDir::Files).size(), 1);
}

void TestLayoutFile::savingAgainNumbersOn()
{
  PrintLayout layout;
  fillWithEveryKind(&layout);
  save(&layout, QStringLiteral("sheet.qly"));
  const QString path = save(&layout, QStringLiteral("sheet.qly"));
  const QByteArray file = readAll(path);
  QVERIFY(file.contains("<Pixmap>sheet2.png</Pixmap>"));
  QVERIFY(file.contains("<Pixmap>sheet3.png</Pixmap>"));
  QCOMPARE(QDir(m_dir->filePath(QStringLiteral("sheet"))).entryList(QDir::Files).size(), 4);
}

void TestLayoutFile::sharedPictureFolder()
{
  PrintLayout first;
  first.addItem(new ImageItem);
  static_cast<ImageItem *>(first.getItem(0))->setPixmap(picture(10, 10, Qt::red));
  save(&first, QStringLiteral("a.qly"));
  save(&first, QStringLiteral("a.b.qly"));
  QCOMPARE(QDir(m_dir->filePath(QStringLiteral("a"))).entryList(QDir::Files), QStringList({"a0.png", "a1.png"}));
}

void TestLayoutFile::aNewRunNeverOverwritesPictures()
{
  PrintLayout first;
  first.addItem(new ImageItem);
  first.addItem(new ImageItem);
  static_cast<ImageItem *>(first.getItem(0))->setPixmap(picture(10, 10, Qt::red));
  static_cast<ImageItem *>(first.getItem(1))->setPixmap(picture(12, 10, Qt::blue));
  const QString firstPath = save(&first, QStringLiteral("a.qly"));

  // Another run saves another layout into the same picture folder.
  LayoutXmlWriter::resetPictureCounter();
  PrintLayout second;
  second.addItem(new ImageItem);
  static_cast<ImageItem *>(second.getItem(0))->setPixmap(picture(20, 20, Qt::green));
  QVERIFY(readAll(save(&second, QStringLiteral("a.b.qly"))).contains("<Pixmap>a2.png</Pixmap>"));

  PrintLayout copy;
  QVERIFY(read(&copy, firstPath));
  QCOMPARE(static_cast<ImageItem *>(copy.getItem(0))->getPixmap(), picture(10, 10, Qt::red));
  QCOMPARE(static_cast<ImageItem *>(copy.getItem(1))->getPixmap(), picture(12, 10, Qt::blue));
}

void TestLayoutFile::pictureNamesMustBeBare_data()
{
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("loads");
  QTest::newRow("bare name") << "x.png" << true;
  QTest::newRow("parent folder") << "../x.png" << false;
  QTest::newRow("absolute path") << "ABSOLUTE" << false;
  QTest::newRow("sub-folder") << "sub/x.png" << false;
  QTest::newRow("backslash") << "..\\x.png" << false;
  QTest::newRow("dot dot") << ".." << false;
  QTest::newRow("empty") << "" << false;
}

void TestLayoutFile::pictureNamesMustBeBare()
{
  QFETCH(QString, name);
  QFETCH(bool, loads);
  // The same picture wherever a name could lead.
  QDir(m_dir->path()).mkpath(QStringLiteral("board/sub"));
  const QImage image = picture(40, 30, Qt::cyan);
  for (const QString &place : {QStringLiteral("x.png"), QStringLiteral("board/x.png"), QStringLiteral("board/sub/x.png")})
    QVERIFY(image.save(m_dir->filePath(place)));
  if (name == QLatin1String("ABSOLUTE"))
    name = m_dir->filePath(QStringLiteral("x.png"));

  const QString path = m_dir->filePath(QStringLiteral("board.qly"));
  writeFile(path, layoutText(item(-8, "<Width>-1</Width><Pixmap>" + name.toUtf8() + "</Pixmap>")));
  PrintLayout layout;
  QVERIFY(read(&layout, path));
  const auto *frame = static_cast<ImageItem *>(layout.getItem(0));
  QCOMPARE(!frame->getPixmap().isNull(), loads);
  QCOMPARE(frame->boundingRect().size(), loads ? QSizeF(40, 30) : QSizeF(100, 100));
}

void TestLayoutFile::failedSaveKeepsThePreviousFile()
{
  // A file where the picture folder should be: no picture can be saved there.
  writeFile(m_dir->filePath(QStringLiteral("board")), "not a folder");
  PrintLayout layout;
  layout.addItem(new TextItem);
  const QString path = save(&layout, QStringLiteral("board.qly"));
  const QByteArray previous = readAll(path);
  QVERIFY(previous.contains("<Type>-6</Type>"));

  fillWithEveryKind(&layout);
  LayoutXmlWriter writer(&layout, nullptr, QFileInfo(path));
  QVERIFY(!writer.save());
  const QString picturePath = QDir::toNativeSeparators(m_dir->filePath(QStringLiteral("board/board0.png")));
  QVERIFY2(writer.errorString().startsWith(QStringLiteral("Cannot write file %1:\n").arg(picturePath)),
           qPrintable(writer.errorString()));
  QVERIFY(writer.errorString().endsWith(QLatin1Char('.')));
  QCOMPARE(readAll(path), previous);
  QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList({"board", "board.qly"}));
}

void TestLayoutFile::noLayoutWritesNothing()
{
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  LayoutXmlWriter writer(nullptr, nullptr, QFileInfo(m_dir->filePath(QStringLiteral("none.qly"))));
  QVERIFY(!writer.write(&buffer));
  QVERIFY(buffer.data().isEmpty());
}

void TestLayoutFile::readFieldSwapsInTheCurrentValue()
{
  PrintLayout layout;
  auto *production = new StoryBoardItem(ProductionString);
  makeBoldAndCentred(production->getTextDocument());
  layout.addItem(production);
  const QString path = save(&layout, QStringLiteral("title.qly"));

  m_storyBoard->setProduction(QStringLiteral("Winter Tide"));
  PrintLayout copy;
  QVERIFY(read(&copy, path));
  auto *loaded = static_cast<StoryBoardItem *>(copy.getItem(0));
  QCOMPARE(loaded->getOldText(), QStringLiteral("Harbour Lights"));
  QCOMPARE(loaded->getTextDocument()->toPlainText(), QStringLiteral("Harbour Lights"));
  QImage page(200, 200, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&page);
  loaded->paint(&painter);
  QCOMPARE(loaded->getTextDocument()->toPlainText(), QStringLiteral("Winter Tide"));
  QVERIFY(isBoldAndCentred(loaded->getTextDocument()));
}

QTEST_MAIN(TestLayoutFile)
#include "tst_layoutfile.moc"
