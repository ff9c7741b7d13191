/*
 * Round-trip and damage tests for saving a PrintLayout as XML with a folder of PNG pictures beside
 * it. A test builds a layout, saves it through LayoutXmlWriter, and reads it into a second layout
 * through LayoutXmlReader; other tests hand the reader XML written by hand. Both classes find the
 * picture folder from the path of the layout file. The writer numbers pictures from a counter that
 * outlives each save, so init() resets it, and resetting it again inside a test plays the part of
 * a new program run. init() also sets up the storyboard whose titles and production name the
 * fields show.
 */
#include "boldcentredtext.h"
#include "filesizelimit.h"
#include "layoutitem.h"
#include "layoutpageview.h"
#include "layoutxmlreader.h"
#include "layoutxmlwriter.h"
#include "pipeunblocker.h"
#include "printlayout.h"
#include "storyboard.h"
#include "testmodelcontext.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>
#include <functional>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The page viewer as the file sees it. Taking the printer settings recomputes the page geometry, which the file's
// geometry elements then override.
class FakePageView : public LayoutPageView
{
public:
  // The layout is not owned and is used without a null check when printer settings are taken, so
  // it must exist for as long as settings may arrive.
  explicit FakePageView(PrintLayout *layout) : layout(layout) {}
  QTransform getViewMatrix() const override { return matrix; }
  void setViewMatrix(const QTransform &value) override { matrix = value; }
  LayoutPrinterSettings getPrinterSettings() const override { return printer; }
  void setPrinterSettings(const LayoutPrinterSettings &value) override
  {
    printer = value;
    // These odd sizes match none of the tests' page geometry. If the reader applied the printer
    // settings after the geometry elements, everyKindReadsBack() would find 1 x 1 instead of 700.5
    // x 1000.25.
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
  // The black block fills the left half of the top third, for example 32 x 16 pixels of a 64 x 48
  // picture. It makes the picture lopsided, so a flipped or shifted copy does not compare equal.
  painter.fillRect(0, 0, width / 2, height / 3, Qt::black);
  return image;
}


// Gives the type numbers in item order, such as "0,-6", so one comparison checks the count, the
// kinds and the order. An empty layout gives an empty string.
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
  // A file that cannot be opened reads as empty bytes. Two such reads would compare equal, so a
  // test that compares before and after does well to check first that the earlier bytes hold
  // something.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
  QFile file(path);
  // A failing QVERIFY returns from this helper alone: the test is marked as failed, but its own
  // function carries on. Opening with WriteOnly empties an existing file first.
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// A layout file around the given items, as the writer lays it out.
QByteArray layoutText(const QByteArray &items, const QByteArray &version = "1.0")
{
  // The page corner (10, 20) comes before the items, so a test can check that it was taken even
  // when the items after it are damaged.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Layout version=\"" + version +
         "\">\n<pageTopLeft x=\"10\" y=\"20\"/>\n" + items + "</Layout>\n";
}

QByteArray item(int type, const QByteArray &children = QByteArray())
{
  // The children come after the type and position, so a second Type or PosX among them arrives
  // later and overrides the first. Several data rows rely on this.
  return "<Item><Type>" + QByteArray::number(type) + "</Type><PosX>5</PosX><PosY>6</PosY>" + children + "</Item>\n";
}

// The picture names a written layout file gives, in file order.
QStringList pixmapNames(const QString &path)
{
  QStringList names;
  const QString text = QString::fromUtf8(readAll(path));
  // The pattern also matches an empty element, so a frame saved without a picture adds an empty
  // string to the list and the positions still follow the frames.
  const QRegularExpression pixmap(QStringLiteral("<Pixmap>([^<]*)</Pixmap>"));
  for (auto match = pixmap.globalMatch(text); match.hasNext();)
    names << match.next().captured(1);
  return names;
}

QStringList filesIn(const QString &folder)
{
  // QDir::System also lists entries that are not regular files, such as dangling links. A folder
  // that does not exist gives the same empty list as an empty one.
  return QDir(folder).entryList(QDir::Files | QDir::System, QDir::Name);
}

// The file's values, one of which lies beyond what a page can hold, on an A4 paper seen at 96 dots per inch.
QByteArray onA4(const QByteArray &elements)
{
  // The paper size comes before the elements under test, so it is already known when they are
  // read, and a row with a paperSize of its own comes later and replaces it.
  return layoutText("<paperSize paperWidth=\"794\" paperHeight=\"1123\"/>\n" + elements);
}

// Frames and the page may reach three times the A4 paper's longer side.
constexpr double a4Reach = 3 * 1123;
}

// The page-layout file: what is written, what reads back, what a damaged file gives, and how its pictures are kept.
class TestLayoutFile : public QObject
{
  Q_OBJECT

private slots:
  // Qt Test calls init() and cleanup() around each test function, and around each row of a test
  // that has data rows.
  void init();
  void cleanup();
  void everyKindReadsBack();
  void checkedByXmllint();
  void numbersKeepSixDigits();
  void sketchWidthWithoutHeight();
  // Qt Test does not run a slot ending in _data as a test: it calls it to fill the table of rows
  // for the slot of the same name without the ending.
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
  void pictureTheDiskRefusesLeavesNoPart();
  void linkedPictureFolderIsRefused();
  void noLayoutWritesNothing();
  void readFieldSwapsInTheCurrentValue();
  void fifoPictureIsMissingAtOnce();
  void missingPictureKeepsItsName();
  void savesKeepThePictureFolderTidy();
  void valuesBeyondThePageAreLimited_data();
  void valuesBeyondThePageAreLimited();
  void utf16ReadsExactly_data();
  void utf16ReadsExactly();

private:
  // Saves the layout as a file of the temporary folder; the written file's path.
  QString save(PrintLayout *layout, const QString &name, const FakePageView *view = nullptr);
  // Reads a file into the layout; the reader's missing pictures and count of changed values when asked.
  bool read(PrintLayout *layout, const QString &path, FakePageView *view = nullptr, QString *error = nullptr,
            QStringList *missing = nullptr, int *adjusted = nullptr);
  // A layout with one frame of each kind and two pictures.
  void fillWithEveryKind(PrintLayout *layout);

  // Removes the folder with all its content when it is reset, so no file passes from one test to
  // the next.
  std::unique_ptr<QTemporaryDir> m_dir;
  // Points to the storyboard held by m_storyBoard, which has to stay alive as long as the context
  // does.
  std::unique_ptr<TestModelContext> m_context;
  std::unique_ptr<StoryBoard> m_storyBoard;
};

void TestLayoutFile::init()
{
  m_dir = std::make_unique<QTemporaryDir>();
  // When a check fails in init(), Qt Test skips the test function itself, so the tests can count
  // on a usable folder.
  QVERIFY(m_dir->isValid());
  m_context = std::make_unique<TestModelContext>();
  m_storyBoard = std::make_unique<StoryBoard>();
  m_storyBoard->clearCaptionTitles();
  // Inserting at the current count appends, so after the clearing above the columns are 1
  // Dialogue, 2 Action, 3 Sound and 4 Camera. everyKindReadsBack() looks for Camera under the
  // number 4.
  for (const char *title : {"Dialogue", "Action", "Sound", "Camera"})
    m_storyBoard->insertCaptionTitle(m_storyBoard->getCaptionTitleCount(), QString::fromLatin1(title));
  // readFieldSwapsInTheCurrentValue() expects this name as the saved text after the production has
  // been renamed.
  m_storyBoard->setProduction(QStringLiteral("Harbour Lights"));
  m_storyBoard->setCameraSize(QSize(1920, 1080));
  m_context->currentStoryBoard = m_storyBoard.get();
  // Every test saves as if it were the first of a run.
  LayoutXmlWriter::resetPictureCounter();
}

void TestLayoutFile::cleanup()
{
  // The context goes before the storyboard it points to; the other way round it would hold a
  // dangling pointer for a moment.
  m_context.reset();
  m_storyBoard.reset();
  m_dir.reset();
}

// A failed save only prints a warning and the path is returned all the same, so the caller notices
// it by what the file holds. Tests that expect a failure create their own writer to see the result
// of save() and its message.
QString TestLayoutFile::save(PrintLayout *layout, const QString &name, const FakePageView *view)
{
  const QString path = m_dir->filePath(name);
  LayoutXmlWriter writer(layout, view, QFileInfo(path));
  if (!writer.save())
    qWarning() << writer.errorString();
  return path;
}

bool TestLayoutFile::read(PrintLayout *layout, const QString &path, FakePageView *view, QString *error,
                          QStringList *missing, int *adjusted)
{
  QFile file(path);
  // Text mode translates line ends on the raw bytes, without knowing the encoding. In UTF-16 a
  // 0x0D byte can be half of a letter, which utf16ReadsExactly() checks through this same open
  // mode. On the early return below, the caller's output variables stay untouched.
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    return false;
  LayoutXmlReader reader(layout, view, QFileInfo(path));
  const bool ok = reader.read(&file);
  // The results are handed over whether or not the read succeeded, since a failed read is the very
  // case in which a test wants the message.
  if (error)
    *error = reader.errorString();
  if (missing)
    *missing = reader.getMissingPictures();
  if (adjusted)
    *adjusted = reader.getAdjustedValueCount();
  return ok;
}

// Adds 17 frames to whatever the layout already holds. The changes after the loop go to the first
// frames of their type in the whole layout, so on a layout that already has a text frame, that
// older frame gets the new text.
void TestLayoutFile::fillWithEveryKind(PrintLayout *layout)
{
  int i = 0;
  for (const char *code : {"SK", "SN", "N4", "PN", "BarNote1", "BarNote2", "TC", "PG", "PT", "TOT", "PR", "TT", "EP",
                           "EPC", "Text", "Image", "Image"}) {
    LayoutItem *frame = makeLayoutItem(QString::fromLatin1(code));
    // Each frame gets a centre of its own, from (100, 200) and (110, 193) onwards, so frames that
    // change places or swapped coordinates show up in the comparison.
    frame->center = QPointF(100 + 10 * i, 200 - 7 * i);
    ++i;
    // Frames with a text document and the two sketch kinds keep their own size. The counter is
    // already one ahead here, so a frame at index 0 would get 121 x 41 and one at index 15 gets
    // 136 x 56.
    if (!frame->getTextDocument() && frame->type != SketchItemType && frame->type != SketchNoteItemType)
      frame->setSize(QSizeF(120 + i, 40 + i));
    layout->addItem(frame);
  }
  auto *text = static_cast<TextItem *>(layout->getItemOfType(0, TextItemType));
  // The markup and the escaped ampersand have to survive being stored inside XML.
  // everyKindReadsBack() expects the plain text "Scene notes & more" from it.
  text->setText(QStringLiteral("<p>Scene <b>notes</b> &amp; <i>more</i></p>"));
  makeBoldAndCentred(layout->getItemOfType(0, StoryBoardItemType)->getTextDocument());
  static_cast<ImageItem *>(layout->getItemOfType(0, ImageItemType))->setPixmap(picture(64, 48, Qt::red));
  static_cast<ImageItem *>(layout->getItemOfType(1, ImageItemType))->setPixmap(picture(30, 20, Qt::green));
  layout->getItem(0)->setScale(0.75);
  // Replaces the centre given in the loop with values of more than six significant digits, which
  // do not read back exactly. This is why everyKindReadsBack() leaves out the rectangle of item 0
  // and numbersKeepSixDigits() looks at it instead.
  layout->getItem(0)->center = QPointF(123.456789, -0.000123456789);
}

void TestLayoutFile::everyKindReadsBack()
{
  PrintLayout layout;
  fillWithEveryKind(&layout);
  layout.setPageGeometry(QSizeF(700.5, 1000.25), QSizeF(794, 1123), QPointF(47, 62));
  FakePageView view(&layout);
  // These numbers have few digits and are exact in binary, so the matrix can be compared as equal
  // after its trip through text.
  view.matrix = QTransform(0.5, 0, 0, 0.5, 30, -12.25);
  // In the order orientation, resolution, page size, as the comparisons after the reading show.
  view.printer = {1, 600, 8};
  const QString path = save(&layout, QStringLiteral("sheet.qly"), &view);

  const QString pictures = m_dir->filePath(QStringLiteral("sheet"));
  // The folder takes the file's base name, and the numbers start at 0 because init() has reset the
  // counter.
  QCOMPARE(QDir(pictures).entryList(QDir::Files), QStringList({"sheet0.png", "sheet1.png"}));

  PrintLayout copy;
  FakePageView copyView(&copy);
  QVERIFY(read(&copy, path, &copyView));
  // Reading adds frames and sets the geometry, yet a layout just opened must not count as changed.
  QVERIFY(!copy.isModified());
  QCOMPARE(copyView.matrix, view.matrix);
  QCOMPARE(copyView.printer.orientation, 1);
  QCOMPARE(copyView.printer.resolution, 600);
  QCOMPARE(copyView.printer.pageSize, 8);
  // The view's setPrinterSettings() has put 1 x 1, 2 x 2 and (3, 3) into the copy, so these three
  // values can be right only if the geometry was applied after the printer settings.
  QCOMPARE(copy.getPageSize(), QSizeF(700.5, 1000.25));
  QCOMPARE(copy.getPaperSize(), QSizeF(794, 1123));
  QCOMPARE(copy.getPageTopLeft(), QPointF(47, 62));
  QCOMPARE(itemTypes(copy), itemTypes(layout));
  for (int i = 0; i < layout.getItemCount(); ++i) {
    const LayoutItem *saved = layout.getItem(i);
    const LayoutItem *loaded = copy.getItem(i);
    // Both sides are dereferenced, so typeid compares the real classes of the frames and not their
    // common base. A mismatch ends the test here, which is what makes the static_casts further
    // down valid.
    QCOMPARE(typeid(*loaded), typeid(*saved));
    QCOMPARE(loaded->getLayout(), &copy);
    // Item 0 is left out because its centre is rounded to six digits in the file.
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
  // Fixes the start of the file to the byte: the XML declaration, the version and the indentation
  // of four spaces.
  QVERIFY(file.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Layout version=\"1.0\">\n    <Matrix"));
  // A caption frame keeps its column and, for the reader's eyes, the column's title.
  QVERIFY(file.contains("<Type>4</Type>"));
  QVERIFY(file.contains("<Text>Camera</Text>\n        <Number>4</Number>"));
  QVERIFY(file.contains("<Pixmap>sheet0.png</Pixmap>"));
  QVERIFY(file.contains("<Pixmap>sheet1.png</Pixmap>"));
}

// An outside parser judges the file, so a mistake that the writer and the reader share cannot
// hide.
void TestLayoutFile::checkedByXmllint()
{
  const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
  if (xmllint.isEmpty())
    QSKIP("xmllint is missing (package libxml2-utils, which ./test.sh installs)");
  PrintLayout layout;
  fillWithEveryKind(&layout);
  const QString path = save(&layout, QStringLiteral("sheet.qly"));

  QProcess lint;
  // With --noout xmllint does not print the document, so a well-formed file leaves standard error
  // empty and the exit code 0.
  lint.start(xmllint, {QStringLiteral("--noout"), path});
  QVERIFY(lint.waitForFinished());
  QCOMPARE(lint.readAllStandardError(), QByteArray());
  QCOMPARE(lint.exitCode(), 0);
  // The same QProcess may start again because the first run has finished. XPath counts the Item
  // elements independently of LayoutXmlReader, and the count has to match the frames in memory.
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
  // Six significant digits, not six decimals: 123.456789 becomes 123.457, while -0.000123456789
  // keeps its leading zeros and becomes -0.000123457.
  QVERIFY(readAll(path).contains("<PosX>123.457</PosX>\n        <PosY>-0.000123457</PosY>"));
  PrintLayout copy;
  QVERIFY(read(&copy, path));
  // The rounding happens on writing, so the copy holds the rounded numbers. The scale 0.75 fits
  // into six digits and comes back unchanged.
  QCOMPARE(copy.getItem(0)->center, QPointF(123.457, -0.000123457));
  QCOMPARE(copy.getItem(0)->getScale(), 0.75);
}

void TestLayoutFile::sketchWidthWithoutHeight()
{
  PrintLayout layout;
  layout.addItem(new SketchItem);
  const QByteArray file = readAll(save(&layout, QStringLiteral("one.qly")));
  // A new sketch frame has the scale 1 and the width 200. The closing tag right behind the width
  // shows that nothing follows it.
  QVERIFY(file.contains("<Scale>1</Scale>\n        <Width>200</Width>\n    </Item>"));
  QVERIFY(!file.contains("<Height>"));
}

void TestLayoutFile::tolerantReading_data()
{
  QTest::addColumn<QByteArray>("items");
  QTest::addColumn<QString>("types");
  // The width 900 and the type 0 inside Extra must be skipped together with it. The later width 80
  // belongs to the item itself, and the test checks that it was taken.
  QTest::newRow("unknown child with children of its own")
      << item(-6, "<Extra><Width>900</Width><Deep><Type>0</Type></Deep></Extra><Width>80</Width>") << "-6";
  // The unknown Group goes with all it holds, even a valid item: the result is "0,-5" and not
  // "0,-6,-5". Reading then goes on with the next item.
  QTest::newRow("unknown element among the items")
      << item(0) + "<Group>" + item(-6) + "<Item/></Group>\n" + item(-5) << "0,-5";
  QTest::newRow("unset and unknown types") << item(-10) + item(-11) + item(0) << "0";
  QTest::newRow("item without a type") << "<Item><PosX>4</PosX></Item>\n" + item(-9) << "-9";
  // Type 3 marks a caption, which needs a Number. Without one the frame is dropped, and the item
  // after it is still read.
  QTest::newRow("caption without a number") << item(3) + item(-1) << "-1";
  QTest::newRow("caption of number 0") << item(3, "<Number>0</Number>") + item(-2) << "-2";
  QTest::newRow("caption of a negative number") << item(1, "<Number>-3</Number>") << "";
  // 99999999999 is beyond the largest 32-bit int, 2147483647. The frame is dropped and not given a
  // wrapped number.
  QTest::newRow("caption of an overflowing number") << item(1, "<Number>99999999999</Number>") << "";
  // The Number decides and not the Type: type 3 with the number 7 becomes a frame of type 7,
  // although the storyboard has four caption columns.
  QTest::newRow("caption by its number") << item(3, "<Number>7</Number>") << "7";
  // Two items of type -7 go in, and the one without a StringType is dropped, so a single -7 is
  // left.
  QTest::newRow("storyboard field without its kind") << item(-7) + item(-7, "<StringType>2</StringType>") << "-7";
  // The helper item() writes the type -6 first; the later -5 wins.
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
  // Dropped items are no error: the read succeeds for all these rows.
  QVERIFY2(read(&layout, path, nullptr, &error), qPrintable(error));
  QCOMPARE(itemTypes(layout), types);
  QCOMPARE(layout.getPageTopLeft(), QPointF(10, 20));
  // Of all the rows only the first gives exactly "-6", so this looks at its width and at no other
  // row's.
  if (types == QLatin1String("-6"))
    QCOMPARE(layout.getItem(0)->getWidth(), 80.0);
}

// Each text holds an item that would be valid in a proper file, so the count of 0 in the test
// shows that version and root are checked before any item is taken.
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
  // The third item closes Type with the wrong tag, so the XML breaks off inside it. The two
  // finished items stay in the layout and the unfinished one is not added.
  QByteArray text = layoutText(item(0) + item(-6) + "<Item><Type>-5</Typ></Item>");
  writeFile(path, text);
  PrintLayout layout;
  QString error;
  QVERIFY(!read(&layout, path, nullptr, &error));
  // The message comes from the XML parser's side and its wording may vary, so the test asks only
  // that there is one.
  QVERIFY(!error.isEmpty());
  QCOMPARE(itemTypes(layout), QStringLiteral("0,-6"));
}

void TestLayoutFile::storedPictureSizeWins()
{
  PrintLayout layout;
  auto *image = new ImageItem;
  image->setPixmap(picture(640, 480, Qt::yellow));
  // Set after the picture, so the frame is 320 x 240 while the picture keeps its 640 x 480 pixels.
  // Both sizes have to come back, each in its own place.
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
  // Two frames but one file: the empty frame writes no picture.
  QCOMPARE(QDir(m_dir->filePath(QStringLiteral("pictures"))).entryList(QDir::Files).size(), 1);
}

void TestLayoutFile::savingAgainNumbersOn()
{
  PrintLayout layout;
  fillWithEveryKind(&layout);
  save(&layout, QStringLiteral("sheet.qly"));
  // The counter goes on within a run: the first save used 0 and 1, so the second writes 2 and 3
  // and never writes over a picture that the file on disk still names.
  const QString path = save(&layout, QStringLiteral("sheet.qly"));
  const QByteArray file = readAll(path);
  QVERIFY(file.contains("<Pixmap>sheet2.png</Pixmap>"));
  QVERIFY(file.contains("<Pixmap>sheet3.png</Pixmap>"));
  // The pictures of the first save are named no more.
  QCOMPARE(QDir(m_dir->filePath(QStringLiteral("sheet"))).entryList(QDir::Files),
           QStringList({"sheet2.png", "sheet3.png"}));
}

void TestLayoutFile::sharedPictureFolder()
{
  PrintLayout first;
  first.addItem(new ImageItem);
  static_cast<ImageItem *>(first.getItem(0))->setPixmap(picture(10, 10, Qt::red));
  save(&first, QStringLiteral("a.qly"));
  save(&first, QStringLiteral("a.b.qly"));
  // The folder name ends at the first dot, so a.qly and a.b.qly both keep their pictures in the
  // folder a. The second save must not take a0.png for one of its own leftovers.
  QCOMPARE(QDir(m_dir->filePath(QStringLiteral("a"))).entryList(QDir::Files), QStringList({"a0.png", "a1.png"}));
  // A copy of a.qly names its pictures too: saving a.qly again leaves them to the copy.
  QVERIFY(QFile::copy(m_dir->filePath(QStringLiteral("a.qly")), m_dir->filePath(QStringLiteral("a.copy.qly"))));
  save(&first, QStringLiteral("a.qly"));
  // Saving a.qly again writes a2.png. It no longer names a0.png, but a.copy.qly does, so that file
  // stays, as does a1.png, which a.b.qly names.
  QCOMPARE(QDir(m_dir->filePath(QStringLiteral("a"))).entryList(QDir::Files),
           QStringList({"a0.png", "a1.png", "a2.png"}));
  PrintLayout copy;
  QVERIFY(read(&copy, m_dir->filePath(QStringLiteral("a.copy.qly"))));
  QCOMPARE(static_cast<ImageItem *>(copy.getItem(0))->getPixmap(), picture(10, 10, Qt::red));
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
  // The counter starts at 0 again, but a0.png and a1.png are already in the folder, so the writer
  // passes over them to 2.
  QVERIFY(readAll(save(&second, QStringLiteral("a.b.qly"))).contains("<Pixmap>a2.png</Pixmap>"));

  PrintLayout copy;
  QVERIFY(read(&copy, firstPath));
  // The two pictures differ in colour and width, so a picture written over or a pair swapped would
  // both show.
  QCOMPARE(static_cast<ImageItem *>(copy.getItem(0))->getPixmap(), picture(10, 10, Qt::red));
  QCOMPARE(static_cast<ImageItem *>(copy.getItem(1))->getPixmap(), picture(12, 10, Qt::blue));
}

void TestLayoutFile::pictureNamesMustBeBare_data()
{
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("loads");
  QTest::newRow("bare name") << "x.png" << true;
  QTest::newRow("parent folder") << "../x.png" << false;
  // A placeholder: the temporary folder is made anew for each row, so the test puts in the real
  // path itself.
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
  // The picture lies beside the layout file, in its picture folder and in a sub-folder. A name
  // that leads out of the folder would therefore find a real picture, and an empty frame means
  // that the name was refused, not that the file was absent.
  for (const QString &place : {QStringLiteral("x.png"), QStringLiteral("board/x.png"), QStringLiteral("board/sub/x.png")})
    QVERIFY(image.save(m_dir->filePath(place)));
  if (name == QLatin1String("ABSOLUTE"))
    name = m_dir->filePath(QStringLiteral("x.png"));

  const QString path = m_dir->filePath(QStringLiteral("board.qly"));
  // The width -1 is no usable size, so the frame takes the size of its picture, 40 x 30. Without a
  // picture it ends up at 100 x 100, which gives a second sign of whether the picture was loaded.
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
  // This save works although the name of the folder is taken, because a layout without pictures
  // needs no folder.
  const QString path = save(&layout, QStringLiteral("board.qly"));
  const QByteArray previous = readAll(path);
  // Makes sure that the earlier file holds a real layout, so that the comparison after the failure
  // means something.
  QVERIFY(previous.contains("<Type>-6</Type>"));

  fillWithEveryKind(&layout);
  LayoutXmlWriter writer(&layout, nullptr, QFileInfo(path));
  QVERIFY(!writer.save());
  const QString picturePath = QDir::toNativeSeparators(m_dir->filePath(QStringLiteral("board/board0.png")));
  // The message has to name the picture that could not be written, here the first one, numbered 0.
  QVERIFY2(writer.errorString().startsWith(QStringLiteral("Cannot write file %1:\n").arg(picturePath)),
           qPrintable(writer.errorString()));
  QVERIFY(writer.errorString().endsWith(QLatin1Char('.')));
  QCOMPARE(readAll(path), previous);
  // The two files from before are the only ones: the failed save leaves no half-written layout
  // file behind.
  QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList({"board", "board.qly"}));
}

// A picture that the disk stops taking midway (a file size limit, as on a full disk) fails the save with the
// system's reason, and no part of it stays in the picture folder.
void TestLayoutFile::pictureTheDiskRefusesLeavesNoPart()
{
  PrintLayout layout;
  layout.addItem(new TextItem);
  const QString path = save(&layout, QStringLiteral("full.qly"));
  const QByteArray previous = readAll(path);
  QVERIFY(previous.contains("<Type>-6</Type>"));

  // Noise does not compress: its file is far larger than the limit.
  QImage noise(256, 256, QImage::Format_ARGB32_Premultiplied);
  // A fixed seed gives the same noise on each run.
  QRandomGenerator random(60);
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x)
      noise.setPixel(x, y, random.generate() | 0xff000000u);
  auto *frame = static_cast<ImageItem *>(makeLayoutItem(QStringLiteral("Image")));
  frame->setPixmap(noise);
  layout.addItem(frame);
  LayoutXmlWriter writer(&layout, nullptr, QFileInfo(path));
  bool saved = true;
  {
    // The limit lives in this inner scope, so it covers the save alone and not the reading and
    // reporting that follow.
    const FileSizeLimit limit(16 * 1024);
    saved = writer.save();
  }
  QVERIFY(!saved);
  const QString picturePath = QDir::toNativeSeparators(m_dir->filePath(QStringLiteral("full/full0.png")));
  QVERIFY2(writer.errorString().startsWith(QStringLiteral("Cannot write file %1:\n").arg(picturePath)),
           qPrintable(writer.errorString()));
  // EFBIG is the system's error for a file that grows past its size limit. The message has to
  // carry that reason and not just say that the write failed.
  QVERIFY2(writer.errorString().contains(QString::fromLocal8Bit(strerror(EFBIG))), qPrintable(writer.errorString()));
  QCOMPARE(readAll(path), previous);
  QCOMPARE(filesIn(m_dir->filePath(QStringLiteral("full"))), QStringList());
  // An empty list above could also come from an empty folder. This one shows that the folder
  // itself is gone and that no hidden temporary file is left.
  QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
           QStringList{QStringLiteral("full.qly")});
}

// A link in place of the picture folder, dangling or not, is never written through: the save fails naming the
// folder, and the previous file stays.
void TestLayoutFile::linkedPictureFolderIsRefused()
{
  PrintLayout layout;
  layout.addItem(new TextItem);
  // Saved without a picture, so no folder is created and its name is free for the link.
  const QString path = save(&layout, QStringLiteral("linked.qly"));
  const QByteArray previous = readAll(path);
  const QString folder = m_dir->filePath(QStringLiteral("linked"));
  const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere"));
  QVERIFY(QDir().mkpath(elsewhere));
  // QFile::link() takes the target first and the name of the link second.
  QVERIFY(QFile::link(elsewhere, folder));
  auto *image = new ImageItem;
  image->setPixmap(picture(8, 8, Qt::blue));
  layout.addItem(image);
  LayoutXmlWriter writer(&layout, nullptr, QFileInfo(path));
  QVERIFY(!writer.save());
  QVERIFY2(writer.errorString().startsWith(
               QStringLiteral("Cannot create the folder %1:\n").arg(QDir::toNativeSeparators(folder))),
           qPrintable(writer.errorString()));
  QCOMPARE(readAll(path), previous);
  // Nothing may reach the folder behind the link, not even a hidden temporary file.
  QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
  QVERIFY(QFileInfo(folder).isSymLink());
}

void TestLayoutFile::noLayoutWritesNothing()
{
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  LayoutXmlWriter writer(nullptr, nullptr, QFileInfo(m_dir->filePath(QStringLiteral("none.qly"))));
  // Without a layout, write() returns false before it puts out even the XML declaration.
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

  // The production changes between saving and reading, so the text in the file and the current
  // value differ.
  m_storyBoard->setProduction(QStringLiteral("Winter Tide"));
  PrintLayout copy;
  QVERIFY(read(&copy, path));
  auto *loaded = static_cast<StoryBoardItem *>(copy.getItem(0));
  QCOMPARE(loaded->getOldText(), QStringLiteral("Harbour Lights"));
  // Reading alone leaves the saved text in place; the current name comes in when the frame is
  // painted.
  QCOMPARE(loaded->getTextDocument()->toPlainText(), QStringLiteral("Harbour Lights"));
  QImage page(200, 200, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&page);
  // The image is needed only to have something to paint on, and its pixels are never looked at.
  // What counts is that painting swaps the text and keeps it bold and centred.
  loaded->paint(&painter);
  QCOMPARE(loaded->getTextDocument()->toPlainText(), QStringLiteral("Winter Tide"));
  QVERIFY(isBoldAndCentred(loaded->getTextDocument()));
}

void TestLayoutFile::fifoPictureIsMissingAtOnce()
{
  const QString folder = m_dir->filePath(QStringLiteral("board"));
  QVERIFY(QDir().mkpath(folder));
  const QByteArray fifo = QFile::encodeName(folder + QStringLiteral("/board0.png"));
  // Opening a FIFO for reading normally blocks until someone opens it for writing. A reader that
  // tried to load this as a picture would hang.
  QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
  const QString path = m_dir->filePath(QStringLiteral("board.qly"));
  // A second item follows the picture to show that reading goes on after it.
  writeFile(path, layoutText(item(-8, "<Pixmap>board0.png</Pixmap>") + item(-6)));

  PrintLayout layout;
  QStringList missing;
  bool ok = false;
  bool waited = false;
  {
    // Keeps a wrong reader from hanging the test: released() tells whether the read had to be
    // freed from the pipe. It is asked inside the scope, while the helper still exists.
    const PipeUnblocker unblocker(QFile::decodeName(fifo));
    ok = read(&layout, path, nullptr, nullptr, &missing);
    waited = unblocker.released();
  }
  QVERIFY(ok);
  QVERIFY2(!waited, "the read waited on the pipe");
  QCOMPARE(itemTypes(layout), QStringLiteral("-8,-6"));
  const auto *frame = static_cast<ImageItem *>(layout.getItem(0));
  QVERIFY(frame->getPixmap().isNull());
  QCOMPARE(frame->getMissingPicture(), QStringLiteral("board0.png"));
  QCOMPARE(missing, QStringList({"board0.png"}));
}

void TestLayoutFile::missingPictureKeepsItsName()
{
  PrintLayout layout;
  auto *image = new ImageItem;
  image->setPixmap(picture(40, 30, Qt::magenta));
  layout.addItem(image);
  const QString path = save(&layout, QStringLiteral("board.qly"));
  const QString folder = m_dir->filePath(QStringLiteral("board"));
  const QString away = m_dir->filePath(QStringLiteral("away"));
  // Moves the whole picture folder away, so the file names a picture that cannot be found.
  QVERIFY(QDir().rename(folder, away));

  // Another run opens the layout while its picture folder is away.
  LayoutXmlWriter::resetPictureCounter();
  PrintLayout opened;
  QStringList missing;
  QVERIFY(read(&opened, path, nullptr, nullptr, &missing));
  QCOMPARE(missing, QStringList({"board0.png"}));
  auto *frame = static_cast<ImageItem *>(opened.getItem(0));
  QVERIFY(frame->getPixmap().isNull());
  QCOMPARE(frame->getMissingPicture(), QStringLiteral("board0.png"));
  // The size comes from the layout file, so the frame keeps its place on the page without the
  // picture.
  QCOMPARE(frame->boundingRect().size(), QSizeF(40, 30));
  // The clone belongs to the caller. It has to carry the missing name too, or a copied frame would
  // lose its picture for good.
  std::unique_ptr<LayoutItem> copy(frame->clone());
  QCOMPARE(static_cast<ImageItem *>(copy.get())->getMissingPicture(), QStringLiteral("board0.png"));
  // It shows otherwise than a frame that never had a picture.
  ImageItem plain;
  // Both frames get the same place and size and are painted on the same grey, so a difference
  // between the images comes from the missing picture alone.
  for (LayoutItem *item : {copy.get(), static_cast<LayoutItem *>(&plain)}) {
    item->center = QPointF(200, 50);
    item->setSize(QSizeF(360, 80));
  }
  QImage shown(400, 100, QImage::Format_ARGB32_Premultiplied);
  QImage plainShown(400, 100, QImage::Format_ARGB32_Premultiplied);
  for (auto [item, image] : {std::pair<LayoutItem *, QImage *>(copy.get(), &shown), {&plain, &plainShown}}) {
    image->fill(Qt::gray);
    QPainter painter(image);
    item->paint(&painter);
  }
  QVERIFY(shown != plainShown);

  // A picture given meanwhile gets a name of its own; the missing one is named again.
  auto *added = new ImageItem;
  added->setPixmap(picture(20, 10, Qt::blue));
  opened.addItem(added);
  save(&opened, QStringLiteral("board.qly"));
  // The counter stands at 0 again and the folder is away, so no file shows that board0.png is
  // taken. The writer has to heed the name the frame still carries and gives the new picture the
  // number 1.
  QCOMPARE(pixmapNames(path), QStringList({"board0.png", "board1.png"}));

  // The picture comes back and is found again.
  QVERIFY(QFile::rename(away + QStringLiteral("/board0.png"), folder + QStringLiteral("/board0.png")));
  PrintLayout reopened;
  QVERIFY(read(&reopened, path, nullptr, nullptr, &missing));
  // The variable still held board0.png from the first read; each read replaces the list.
  QCOMPARE(missing, QStringList());
  QCOMPARE(static_cast<ImageItem *>(reopened.getItem(0))->getPixmap(), picture(40, 30, Qt::magenta));
  QCOMPARE(static_cast<ImageItem *>(reopened.getItem(0))->getMissingPicture(), QString());
  QCOMPARE(static_cast<ImageItem *>(reopened.getItem(1))->getPixmap(), picture(20, 10, Qt::blue));
}

void TestLayoutFile::savesKeepThePictureFolderTidy()
{
  const QString folder = m_dir->filePath(QStringLiteral("sheet"));
  PrintLayout layout;
  layout.addItem(new TextItem);
  layout.addItem(new ImageItem);
  const QString path = save(&layout, QStringLiteral("sheet.qly"));
  QVERIFY(QFile::exists(path));
  // A frame without a picture is not enough to create a folder.
  QVERIFY(!QFileInfo::exists(folder));

  // Saved three times, the two pictures leave only the last save's files.
  for (QColor color : {Qt::red, Qt::green}) {
    auto *image = new ImageItem;
    image->setPixmap(picture(16, 12, color));
    layout.addItem(image);
  }
  for (int i = 0; i < 3; ++i)
    save(&layout, QStringLiteral("sheet.qly"));
  // The three saves use the numbers 0 and 1, 2 and 3, 4 and 5. The empty name at the front belongs
  // to the image frame that has no picture.
  QCOMPARE(pixmapNames(path), QStringList({"", "sheet4.png", "sheet5.png"}));
  QCOMPARE(filesIn(folder), QStringList({"sheet4.png", "sheet5.png"}));

  // Without pictures the folder goes with the last of them.
  layout.removeItem(3);
  // The higher index was removed first, so index 2 still means the other picture here.
  layout.removeItem(2);
  save(&layout, QStringLiteral("sheet.qly"));
  QVERIFY(!QFileInfo::exists(folder));

  // Files that are not this layout's pictures stay: other names, a number it never named, a link in place of one.
  static_cast<ImageItem *>(layout.getItem(1))->setPixmap(picture(8, 8, Qt::blue));
  save(&layout, QStringLiteral("sheet.qly"));
  // The numbering goes on from 5 although the folder was gone in between.
  QCOMPARE(pixmapNames(path), QStringList({"sheet6.png"}));
  writeFile(folder + QStringLiteral("/notes.txt"), "notes");
  writeFile(folder + QStringLiteral("/sheet99.png"), "not named");
  writeFile(folder + QStringLiteral("/sheet.png"), "no number");
  const QString outside = m_dir->filePath(QStringLiteral("outside.png"));
  writeFile(outside, "someone else's");
  QVERIFY(QFile::remove(folder + QStringLiteral("/sheet6.png")));
  // Puts a link under the very name that the layout file gives, so the name alone would mark it
  // for removal.
  QVERIFY(QFile::link(outside, folder + QStringLiteral("/sheet6.png")));
  layout.removeItem(1);
  // The layout now has no pictures, so sheet6.png is named no more. The link stays because it is
  // not a regular file that the writer made, and the folder stays because it is not empty.
  save(&layout, QStringLiteral("sheet.qly"));
  QCOMPARE(filesIn(folder), QStringList({"notes.txt", "sheet.png", "sheet6.png", "sheet99.png"}));
  QCOMPARE(readAll(outside), QByteArray("someone else's"));

  // A link in place of the picture folder leads to someone else's pictures: none of them goes.
  auto *image = new ImageItem;
  image->setPixmap(picture(8, 8, Qt::blue));
  layout.addItem(image);
  save(&layout, QStringLiteral("sheet.qly"));
  const QStringList named = pixmapNames(path);
  QCOMPARE(named.size(), 1);
  const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere"));
  QVERIFY(QDir().mkpath(elsewhere));
  // The file behind the link bears exactly the name that the next save stops using, so a clean-up
  // that followed the link would delete it.
  writeFile(elsewhere + QLatin1Char('/') + named.last(), "someone else's picture");
  QVERIFY(QDir(folder).removeRecursively());
  QVERIFY(QFile::link(elsewhere, folder));
  layout.removeItem(1);
  save(&layout, QStringLiteral("sheet.qly"));
  QCOMPARE(readAll(elsewhere + QLatin1Char('/') + named.last()), QByteArray("someone else's picture"));
}

void TestLayoutFile::valuesBeyondThePageAreLimited_data()
{
  QTest::addColumn<QByteArray>("elements");
  QTest::addColumn<QString>("value");
  QTest::addColumn<double>("expected");
  QTest::addColumn<int>("adjusted");
  // The reach is 3 x 1123 = 3369, so the width 1e6 comes back as 3369. The last column is the
  // number of values the reader reports as changed.
  QTest::newRow("picture slot 1e6 wide") << item(0, "<Width>1e6</Width>") << "width" << a4Reach << 1;
  QTest::newRow("picture slot of scale inf") << item(0, "<Scale>inf</Scale>") << "scale" << 100.0 << 2;
  QTest::newRow("text of width -inf") << item(-6, "<Width>-inf</Width>") << "width" << 0.0 << 1;
  QTest::newRow("text of height 1e308") << item(-6, "<Height>1e308</Height>") << "height" << a4Reach << 2;
  // The width 6000 shrinks to 3369 and the height by the same factor: 3369 x 4000 / 6000 = 2246.
  // Both values change, hence the count of 2.
  QTest::newRow("picture longer than the reach keeps its shape")
      << item(-8, "<Width>6000</Width><Height>4000</Height>") << "height" << a4Reach * 4000 / 6000 << 2;
  QTest::newRow("caption far left") << item(2, "<Number>2</Number><PosX>-1e9</PosX>") << "x" << -a4Reach << 1;
  // A number that is not one has no nearest limit, so the position becomes 0.
  QTest::newRow("position not a number") << item(-5, "<PosX>nan</PosX>") << "x" << 0.0 << 1;
  QTest::newRow("page 1e308") << QByteArray("<pageSize pageWidth=\"1e308\" pageHeight=\"900\"/>") << "page width"
                              << a4Reach << 1;
  QTest::newRow("page corner -inf") << QByteArray("<pageTopLeft x=\"-inf\" y=\"2\"/>") << "page left"
                                    << -a4Reach << 1;
  // The reach is derived from the paper, so the paper itself needs a fixed limit of its own.
  QTest::newRow("paper 1e308") << QByteArray("<paperSize paperWidth=\"1e308\" paperHeight=\"900\"/>")
                               << "paper width" << LayoutXmlReader::maximumPaperExtent << 1;
  QTest::newRow("paper not a number") << QByteArray("<paperSize paperWidth=\"nan\" paperHeight=\"900\"/>")
                                      << "paper width" << 794.0 << 1;
  // The zoom is held between 0.2 and 2.5. It stands in both m11 and m22, so correcting it counts
  // as two changes.
  QTest::newRow("view of scale 0.01")
      << QByteArray("<Matrix m11=\"0.01\" m12=\"0\" m21=\"0\" m22=\"0.01\" dx=\"3\" dy=\"4\"/>") << "zoom" << 0.2
      << 2;
  QTest::newRow("view of scale inf")
      << QByteArray("<Matrix m11=\"inf\" m12=\"0\" m21=\"0\" m22=\"inf\" dx=\"3\" dy=\"4\"/>") << "zoom" << 2.5
      << 2;
  QTest::newRow("view turned")
      << QByteArray("<Matrix m11=\"1\" m12=\"1\" m21=\"-1\" m22=\"1\" dx=\"3\" dy=\"4\"/>") << "turn" << 0.0 << 2;
  // The permitted shift grows with the zoom: at zoom 2 it is 2 x 3369 = 6738.
  QTest::newRow("view far away")
      << QByteArray("<Matrix m11=\"2\" m12=\"0\" m21=\"0\" m22=\"2\" dx=\"1e12\" dy=\"4\"/>") << "shift"
      << 2 * a4Reach << 1;
  // The counterpart to the rows above: reasonable values pass unchanged and the count stays 0.
  QTest::newRow("a layout within its page")
      << QByteArray("<Matrix m11=\"0.5\" m12=\"0\" m21=\"0\" m22=\"0.5\" dx=\"-30\" dy=\"4\"/>") +
             item(0, "<Width>700</Width>") << "width" << 700.0 << 0;
}

void TestLayoutFile::valuesBeyondThePageAreLimited()
{
  QFETCH(QByteArray, elements);
  QFETCH(QString, value);
  QFETCH(double, expected);
  QFETCH(int, adjusted);
  const QString path = m_dir->filePath(QStringLiteral("hostile.qly"));
  writeFile(path, onA4(elements));
  PrintLayout layout;
  FakePageView view(&layout);
  view.matrix = QTransform::fromScale(1.5, 1.5);
  // No row expects -1, so a count that was never filled in cannot pass by chance.
  int changed = -1;
  QVERIFY(read(&layout, path, &view, nullptr, nullptr, &changed));
  QCOMPARE(changed, adjusted);

  const LayoutItem *frame = layout.getItem(0);
  // The entries are functions, so a row calls just the one it names. Rows about the page or the
  // view have no item and never touch the frame pointer. A row with a name that is not listed here
  // would call an empty function, which throws.
  const QMap<QString, std::function<double()>> values = {
      {QStringLiteral("width"), [frame] { return frame->getWidth(); }},
      {QStringLiteral("height"), [frame] { return frame->getHeight(); }},
      {QStringLiteral("scale"), [frame] { return frame->getScale(); }},
      {QStringLiteral("x"), [frame] { return frame->center.x(); }},
      {QStringLiteral("page width"), [&layout] { return layout.getPageSize().width(); }},
      {QStringLiteral("page left"), [&layout] { return layout.getPageTopLeft().x(); }},
      {QStringLiteral("paper width"), [&layout] { return layout.getPaperSize().width(); }},
      {QStringLiteral("zoom"), [&view] { return view.matrix.m11(); }},
      {QStringLiteral("turn"), [&view] { return view.matrix.m12() + view.matrix.m21(); }},
      {QStringLiteral("shift"), [&view] { return view.matrix.dx(); }},
  };
  QCOMPARE(values.value(value)(), expected);
  // Whatever was changed, every number of the layout is finite and the view's zoom is a zoom it can have.
  for (int i = 0; i < layout.getItemCount(); ++i) {
    const QRectF rect = layout.getItem(i)->boundingRect();
    QVERIFY(std::isfinite(rect.width()) && std::isfinite(rect.height()) && std::isfinite(rect.x()) &&
            std::isfinite(rect.y()));
    // Checked for all rows, so a limit that holds for the width or the height alone is caught too.
    QVERIFY(rect.width() <= a4Reach && rect.height() <= a4Reach);
  }
  QVERIFY(view.matrix.m11() >= LayoutPageView::minimumZoom && view.matrix.m11() <= LayoutPageView::maximumZoom);
  // The page is never stretched: both directions have the same zoom.
  QCOMPARE(view.matrix.m22(), view.matrix.m11());
}

void TestLayoutFile::utf16ReadsExactly_data()
{
  QTest::addColumn<int>("encoding");
  QTest::addColumn<QString>("lineEnd");
  QTest::newRow("UTF-16 LE, LF") << int(QStringConverter::Utf16LE) << "\n";
  // In UTF-16 LE a line end of CRLF is the bytes 0D 00 0A 00, so the two characters are not
  // neighbouring bytes as they are in UTF-8.
  QTest::newRow("UTF-16 LE, CRLF") << int(QStringConverter::Utf16LE) << "\r\n";
  QTest::newRow("UTF-16 BE, LF") << int(QStringConverter::Utf16BE) << "\n";
  QTest::newRow("UTF-16 BE, CRLF") << int(QStringConverter::Utf16BE) << "\r\n";
}

void TestLayoutFile::utf16ReadsExactly()
{
  QFETCH(int, encoding);
  QFETCH(QString, lineEnd);
  // "č" is U+010D, whose UTF-16 bytes hold a carriage return's 0x0D.
  const QString czech = QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy, čtyři");
  QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<Layout version=\"1.0\">\n"
                                "<pageTopLeft x=\"10\" y=\"20\"/>\n<Item>\n<Type>-4</Type>\n<Text>%1</Text>\n"
                                "<OldText>%1</OldText>\n<Width>90</Width>\n</Item>\n</Layout>\n")
                     .arg(czech);
  // Done after the Czech text is in place, which has no line break of its own, so only the line
  // ends of the XML change.
  text.replace(QStringLiteral("\n"), lineEnd);
  // The byte order mark at the start tells the two byte orders apart, since the XML declaration
  // says just UTF-16.
  QStringEncoder encoder(QStringConverter::Encoding(encoding), QStringConverter::Flag::WriteBom);
  const QString path = m_dir->filePath(QStringLiteral("czech.qly"));
  writeFile(path, encoder.encode(text));

  PrintLayout layout;
  QString error;
  QVERIFY2(read(&layout, path, nullptr, &error), qPrintable(error));
  QCOMPARE(itemTypes(layout), QStringLiteral("-4"));
  const auto *field = static_cast<const PanelBarItem *>(layout.getItem(0));
  // Text and OldText both hold the Czech words, so a single lost or shifted byte would show in
  // either of them.
  QCOMPARE(field->getOldText(), czech);
  QCOMPARE(field->getTextDocument()->toPlainText(), czech);
  QCOMPARE(field->getWidth(), 90.0);
  QCOMPARE(layout.getPageTopLeft(), QPointF(10, 20));
}

// Provides main() with an application object that suits the linked Qt modules. The moc file is
// included below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestLayoutFile)
#include "tst_layoutfile.moc"
