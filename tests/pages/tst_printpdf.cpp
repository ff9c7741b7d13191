#include "filebytes.h"
#include "filesizelimit.h"
#include "layoutdialogs.h"
#include "layoutitem.h"
#include "layoutprinting.h"
#include "msgbox.h"
#include "pageviewer.h"
#include "linkedpath.h"
#include "panelstoryboard.h"
#include "pipeunblocker.h"
#include "popplertext.h"
#include "printlayout.h"
#include "printpreview.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "windowprogram.h"

#include <QDir>
#include <QFile>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/resource.h>
#include <sys/stat.h>

namespace
{
using PopplerText::pageCount;
using PopplerText::pageText;
using PopplerText::run;

// The pages at 50 dots per inch, each as the bytes of its picture file.
QList<QByteArray> pageImages(const QString &pdf, const QString &prefix)
{
  run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("50"), pdf, prefix});
  QList<QByteArray> images;
  const QFileInfo info(prefix);
  const QStringList files = QDir(info.absolutePath())
                                .entryList({info.fileName() + QStringLiteral("-*.ppm")}, QDir::Files, QDir::Name);
  for (const QString &name : files) {
    QFile file(info.absolutePath() + QLatin1Char('/') + name);
    if (file.open(QIODevice::ReadOnly))
      images << file.readAll();
  }
  return images;
}

// Whether a line of the text is exactly the value, blanks aside.
bool hasLine(const QString &text, const QString &value)
{
  for (const QString &line : text.split(QLatin1Char('\n'))) {
    for (const QString &word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      if (word == value)
        return true;
    }
  }
  return false;
}

LayoutItem *placed(LayoutItem *item, const QPointF &center)
{
  item->center = center;
  return item;
}

// The process's peak resident memory so far, in bytes.
qint64 peakMemory()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return qint64(usage.ru_maxrss) * 1024;
}
}

// The storyboard printed through a page layout into PDF files, checked with poppler's tools: pages, their size,
// their text and their pictures; the printer that prints takes what the print dialog chose; outputs that cannot be
// written are reported and not opened.
class TestPrintPdf : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();
  void sevenPanelsOnThreePages();
  void printingTwiceGivesTheSamePages();
  void printCopiesTheChosenPrinter_data();
  void printCopiesTheChosenPrinter();
  void printWritesTheChosenFileAndRange();
  void unwritablePdfIsReported_data();
  void unwritablePdfIsReported();
  void pdfNameGetsItsSuffix_data();
  void pdfNameGetsItsSuffix();
  void pdfProposesTheStoryName_data();
  void pdfProposesTheStoryName();
  void hostileLayoutPrintsWithinMemory_data();
  void hostileLayoutPrintsWithinMemory();
  void pdfReplacesALinkAtItsPath_data();
  void pdfReplacesALinkAtItsPath();
  void failedPdfKeepsTheEarlierOne();
  void pipeAtThePathIsRefused();

private:
  QString printToPdf(const QString &name);
  void printToPath(const QString &path);

  std::unique_ptr<PrintPreview> m_window;
  std::unique_ptr<QTemporaryDir> m_folder;
  QStringList m_opened;
  QStringList m_warnings;
  // The information that the PDF was written.
  QStringList m_informed;
};

void TestPrintPdf::initTestCase()
{
  setUpWindowProgram(QStringLiteral("HalvernTest"), QStringLiteral("PrintPdfTest"));
  for (const char *tool : {"pdfinfo", "pdftotext", "pdftoppm"}) {
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
      QSKIP("poppler-utils (pdfinfo, pdftotext, pdftoppm) is not installed");
  }
}

void TestPrintPdf::init()
{
  QSettings().clear();
  m_folder = std::make_unique<QTemporaryDir>();
  m_opened.clear();
  m_warnings.clear();
  m_informed.clear();
  LayoutDialogs::setDocumentOpener([this](const QString &path) {
    m_opened << path;
    return true;
  });
  setMsgBoxAnswerHook([this](const MsgBoxRequest &request) {
    (request.type == INFORMATION ? m_informed : m_warnings) << request.text;
    return 1;
  });
  PanelStoryBoard::build({4, 3}, QSize(160, 120));
  m_window = std::make_unique<PrintPreview>(nullptr);
  PageViewer *viewer = m_window->getViewer();
  viewer->getPrinter().setPageSize(QPageSize(QPageSize::A4));
  viewer->getPrinter().setPageOrientation(QPageLayout::Portrait);
  viewer->updatePageGeometry();
  // Three picture slots with the first caption column beside the first, and the page number at the bottom.
  PrintLayout *layout = viewer->getLayout();
  for (int k = 0; k < 3; ++k)
    layout->addItem(placed(new SketchItem, QPointF(200, 150 + 300 * k)));
  auto *caption = new NoteItem;
  caption->setNumber(1);
  caption->setSize(QSizeF(300, 100));
  layout->addItem(placed(caption, QPointF(550, 150)));
  layout->addItem(placed(new PageItem, QPointF(400, 1050)));
}

void TestPrintPdf::cleanup()
{
  m_window->getViewer()->getLayout()->clear();
  m_window.reset();
  LayoutDialogs::setDocumentOpener({});
  LayoutDialogs::setFileDialogHook({});
  LayoutDialogs::setPrintDialogHook({});
  setMsgBoxAnswerHook(MsgBoxAnswerHook());
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
  m_folder.reset();
}

QString TestPrintPdf::printToPdf(const QString &name)
{
  const QString path = m_folder->filePath(name);
  printToPath(path);
  return path;
}

void TestPrintPdf::printToPath(const QString &path)
{
  LayoutDialogs::setFileDialogHook([path](bool save, const QString &, const QString &, const QString &) {
    return save ? path : QString();
  });
  m_window->printToPDF();
}

void TestPrintPdf::sevenPanelsOnThreePages()
{
  const QString pdf = printToPdf(QStringLiteral("board.pdf"));
  QCOMPARE(m_warnings, QStringList());
  // Written and opened, the PDF is named with its folder.
  QCOMPARE(m_informed.size(), 1);
  QVERIFY2(m_informed.first().contains(QStringLiteral("board.pdf")) &&
               m_informed.first().contains(QDir::toNativeSeparators(m_folder->path())),
           qPrintable(m_informed.first()));
  QCOMPARE(m_opened, QStringList({pdf}));
  QCOMPARE(pageCount(pdf), 3);
  QVERIFY(run(QStringLiteral("pdfinfo"), {pdf}).contains(QStringLiteral("(A4)")));

  // Page 3 holds the seventh panel (index 6) alone, with its caption and the page's number.
  const QString third = pageText(pdf, 3);
  QVERIFY2(third.contains(PanelStoryBoard::captionText(6, 0)), qPrintable(third));
  QVERIFY(hasLine(third, QStringLiteral("3")));
  QVERIFY(!third.contains(PanelStoryBoard::captionText(3, 0)));
  const QString second = pageText(pdf, 2);
  QVERIFY2(second.contains(PanelStoryBoard::captionText(3, 0)), qPrintable(second));
  QVERIFY(hasLine(second, QStringLiteral("2")));
  QVERIFY(!second.contains(PanelStoryBoard::captionText(6, 0)));
  // The page number frame keeps its placeholder for the next printing.
  QVERIFY(m_window->getViewer()->getLayout()->getPageItem()->getText().contains(QStringLiteral(">#<")));
}

void TestPrintPdf::printingTwiceGivesTheSamePages()
{
  const QString first = printToPdf(QStringLiteral("first.pdf"));
  const QString second = printToPdf(QStringLiteral("second.pdf"));
  for (int page = 1; page <= 3; ++page)
    QCOMPARE(pageText(second, page), pageText(first, page));
  const QList<QByteArray> firstImages = pageImages(first, m_folder->filePath(QStringLiteral("a")));
  const QList<QByteArray> secondImages = pageImages(second, m_folder->filePath(QStringLiteral("b")));
  QCOMPARE(firstImages.size(), 3);
  QVERIFY(firstImages == secondImages);
  // The pictures carry the panels: a page is not blank paper.
  QImage page;
  QVERIFY(page.loadFromData(firstImages.first(), "PPM"));
  const QColor panelColor = PanelStoryBoard::backgroundColor(0);
  bool found = false;
  for (int y = 0; y < page.height() && !found; ++y) {
    for (int x = 0; x < page.width() && !found; ++x) {
      const QColor pixel = page.pixelColor(x, y);
      found = std::abs(pixel.red() - panelColor.red()) < 8 && std::abs(pixel.green() - panelColor.green()) < 8 &&
              std::abs(pixel.blue() - panelColor.blue()) < 8;
    }
  }
  QVERIFY(found);
}

void TestPrintPdf::printCopiesTheChosenPrinter_data()
{
  QTest::addColumn<QString>("setting");
  QTest::newRow("output file") << "file";
  QTest::newRow("copies") << "copies";
  QTest::newRow("duplex") << "duplex";
  QTest::newRow("colour mode") << "color";
  QTest::newRow("page size and orientation") << "page";
}

void TestPrintPdf::printCopiesTheChosenPrinter()
{
  QFETCH(QString, setting);
  QPrinter chosen(QPrinter::ScreenResolution);
  const QString path = m_folder->filePath(QStringLiteral("chosen.pdf"));
  // A PDF printer has no duplex; the system's printer may.
  if (setting != QLatin1String("duplex"))
    chosen.setOutputFileName(path);
  chosen.setCopyCount(3);
  chosen.setDuplex(QPrinter::DuplexLongSide);
  if (setting == QLatin1String("duplex") && chosen.duplex() != QPrinter::DuplexLongSide)
    QSKIP("no printer of this system prints on both sides");
  chosen.setColorMode(QPrinter::GrayScale);
  chosen.setPageSize(QPageSize(QPageSize::A3));
  chosen.setPageOrientation(QPageLayout::Landscape);
  for (bool highResolution : {false, true}) {
    const std::unique_ptr<QPrinter> printer = LayoutPrinting::makeOutputPrinter(chosen, highResolution);
    QCOMPARE(printer->fullPage(), true);
    QCOMPARE(printer->resolution() > 600, highResolution);
    if (setting == QLatin1String("file")) {
      QCOMPARE(printer->outputFileName(), path);
      QCOMPARE(printer->outputFormat(), QPrinter::PdfFormat);
    } else if (setting == QLatin1String("copies")) {
      QCOMPARE(printer->copyCount(), 3);
    } else if (setting == QLatin1String("duplex")) {
      QCOMPARE(printer->duplex(), QPrinter::DuplexLongSide);
    } else if (setting == QLatin1String("color")) {
      QCOMPARE(printer->colorMode(), QPrinter::GrayScale);
    } else {
      QCOMPARE(printer->pageLayout().pageSize().id(), QPageSize::A3);
      QCOMPARE(printer->pageLayout().orientation(), QPageLayout::Landscape);
    }
  }
}

void TestPrintPdf::printWritesTheChosenFileAndRange()
{
  const QString path = m_folder->filePath(QStringLiteral("printed.pdf"));
  int offered = 0;
  LayoutDialogs::setPrintDialogHook([&](QPrinter &printer, int pages) {
    offered = pages;
    printer.setOutputFileName(path);
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(2, 3);
    return true;
  });
  m_window->print();
  QCOMPARE(offered, 3);
  QCOMPARE(m_warnings, QStringList());
  QCOMPARE(pageCount(path), 2);
  // The first sheet is page 2: panels 3 to 5, numbered 2; the second page 3.
  const QString first = pageText(path, 1);
  QVERIFY2(first.contains(PanelStoryBoard::captionText(3, 0)), qPrintable(first));
  QVERIFY(hasLine(first, QStringLiteral("2")));
  QVERIFY(pageText(path, 2).contains(PanelStoryBoard::captionText(6, 0)));
  // Printing opens nothing.
  QCOMPARE(m_opened, QStringList());
}

void TestPrintPdf::unwritablePdfIsReported_data()
{
  QTest::addColumn<QString>("name");
  QTest::newRow("missing folder") << "missing/board.pdf";
  QTest::newRow("under a file") << "plain.txt/board.pdf";
  QTest::newRow("a folder") << "folder.pdf";
}

void TestPrintPdf::unwritablePdfIsReported()
{
  QFETCH(QString, name);
  QFile plain(m_folder->filePath(QStringLiteral("plain.txt")));
  QVERIFY(plain.open(QIODevice::WriteOnly));
  plain.close();
  QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("folder.pdf")));
  const QString pdf = printToPdf(name);
  QCOMPARE(m_opened, QStringList());
  QCOMPARE(m_informed, QStringList());
  QCOMPARE(m_warnings.size(), 1);
  QVERIFY2(m_warnings.first().contains(QDir::toNativeSeparators(pdf)), qPrintable(m_warnings.first()));
  // The reason follows the file's name.
  QVERIFY(m_warnings.first().section(QLatin1Char('\n'), 1).size() > 2);
}

void TestPrintPdf::pdfNameGetsItsSuffix_data()
{
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("written");
  QTest::addColumn<bool>("taken");
  QTest::newRow("no suffix") << "board" << "board.pdf" << false;
  QTest::newRow("no suffix, the name with it taken") << "board" << "board.pdf" << true;
  QTest::newRow("upper case suffix") << "board.PDF" << "board.PDF" << false;
  QTest::newRow("other suffix") << "board.out" << "board.out" << false;
}

// The suffix is added to a name typed without one; when that makes the name of a file there, which the file dialog
// did not see, the question is asked after it.
void TestPrintPdf::pdfNameGetsItsSuffix()
{
  QFETCH(QString, typed);
  QFETCH(QString, written);
  QFETCH(bool, taken);
  if (taken)
    QVERIFY(FileBytes::write(m_folder->filePath(written), "an earlier file"));
  printToPdf(typed);
  QCOMPARE(m_warnings, taken ? QStringList{QStringLiteral("File %1 already exists.\nDo you want to replace it?").arg(written)}
                             : QStringList());
  QCOMPARE(m_opened, QStringList({m_folder->filePath(written)}));
  QCOMPARE(pageCount(m_folder->filePath(written)), 3);
}

void TestPrintPdf::pdfProposesTheStoryName_data()
{
  QTest::addColumn<QString>("story");
  QTest::addColumn<QString>("proposed");
  QTest::newRow("a storyboard never saved") << "" << "Untitled.pdf";
  QTest::newRow("a saved storyboard") << "harbour.qsb" << "harbour.pdf";
}

void TestPrintPdf::pdfProposesTheStoryName()
{
  QFETCH(QString, story);
  QFETCH(QString, proposed);
  TApp::instance()->setStoryFile(story.isEmpty() ? QString() : m_folder->filePath(story));
  QString proposal;
  LayoutDialogs::setFileDialogHook([&proposal](bool, const QString &, const QString &folder, const QString &) {
    proposal = folder;
    return QString();
  });
  m_window->printToPDF();
  TApp::instance()->setStoryFile(QString());
  // Beside the storyboard, or where the user keeps documents, never in the program's own data folder.
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  const QString folder = !story.isEmpty()                ? m_folder->path()
                         : QFileInfo(documents).isDir() ? documents
                                                         : QDir::homePath();
  QCOMPARE(proposal, folder + QLatin1Char('/') + proposed);
  QCOMPARE(m_opened, QStringList());
}

void TestPrintPdf::hostileLayoutPrintsWithinMemory_data()
{
  QTest::addColumn<QByteArray>("width");
  QTest::newRow("picture slot 16000 wide") << QByteArray("16000");
  QTest::newRow("picture slot 1e6 wide") << QByteArray("1e6");
}

void TestPrintPdf::hostileLayoutPrintsWithinMemory()
{
  QFETCH(QByteArray, width);
  const QString layoutPath = m_folder->filePath(QStringLiteral("hostile.qly"));
  QFile file(layoutPath);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("<?xml version=\"1.0\"?>\n<Layout version=\"1.0\">\n"
             "<Matrix m11=\"0.01\" m12=\"0\" m21=\"0\" m22=\"0.01\" dx=\"0\" dy=\"0\"/>\n"
             "<pageSize pageWidth=\"1e308\" pageHeight=\"1e308\"/>\n"
             "<Item><Type>0</Type><PosX>400</PosX><PosY>500</PosY><Scale>1</Scale><Width>" +
             width +
             "</Width></Item>\n"
             "<Item><Type>-6</Type><PosX>100</PosX><PosY>100</PosY><Text>Notes</Text><Scale>1</Scale>"
             "<Width>-inf</Width><Height>40</Height></Item>\n"
             "<Item><Type>-5</Type><PosX>400</PosX><PosY>1050</PosY><Text>#</Text><Scale>1</Scale>"
             "<Width>70</Width><Height>30</Height></Item>\n</Layout>\n");
  file.close();
  QVERIFY(m_window->loadLayout(layoutPath));
  // One message at open; the layout within a few sizes of its A4 paper, the view within its zoom.
  QCOMPARE(m_warnings.size(), 1);
  PageViewer *viewer = m_window->getViewer();
  const PrintLayout *layout = viewer->getLayout();
  const double reach = 3 * std::max(layout->getPaperSize().width(), layout->getPaperSize().height());
  QVERIFY(reach < 4000);
  QCOMPARE(layout->getPageSize(), QSizeF(reach, reach));
  QCOMPARE(layout->getItem(0)->getWidth(), reach);
  QCOMPARE(layout->getItem(1)->getWidth(), 0.0);
  QCOMPARE(viewer->getViewMatrix().m11(), PageViewer::minimumZoom);

  const qint64 before = peakMemory();
  const QString pdf = printToPdf(QStringLiteral("hostile.pdf"));
  const qint64 growth = peakMemory() - before;
  QCOMPARE(m_warnings.size(), 1);
  QCOMPARE(m_opened, QStringList({pdf}));
  QCOMPARE(pageCount(pdf), 7);
  QVERIFY2(growth < 300 * 1024 * 1024, qPrintable(QStringLiteral("printing grew the peak memory by %1 MB")
                                                     .arg(growth / (1024 * 1024))));
}


void TestPrintPdf::pdfReplacesALinkAtItsPath_data()
{
  LinkedPath::addRows();
}

// A link where the PDF goes is replaced by the PDF: what it points at outside the folder stays as it was, and a
// dangling link makes nothing there. The file dialog asks about a link to a file; a dangling one, which the
// dialog takes for a free name, is asked about after it.
void TestPrintPdf::pdfReplacesALinkAtItsPath()
{
  QFETCH(bool, dangling);
  const LinkedPath linked(QStringLiteral("board.pdf"), dangling);
  QVERIFY(linked.isValid());
  printToPath(linked.path());
  QCOMPARE(m_warnings, dangling ? QStringList{QStringLiteral("File board.pdf already exists.\nDo you want to replace it?")}
                                : QStringList());
  QVERIFY(linked.outsideUntouched());
  QVERIFY(linked.replacedByFile());
  QCOMPARE(pageCount(linked.path()), 3);
}

// A disk that refuses the new PDF midway (a file size limit) leaves the earlier PDF byte for byte and nothing
// beside it; the message names the file with the system's reason, and nothing is opened.
void TestPrintPdf::failedPdfKeepsTheEarlierOne()
{
  const QString pdf = printToPdf(QStringLiteral("board.pdf"));
  const QByteArray earlier = FileBytes::read(pdf);
  QVERIFY(earlier.size() > 2048);
  m_opened.clear();
  {
    FileSizeLimit limit(2048);
    printToPath(pdf);
  }
  QCOMPARE(m_warnings.size(), 1);
  QVERIFY2(m_warnings.first().contains(QDir::toNativeSeparators(pdf)), qPrintable(m_warnings.first()));
  QVERIFY2(m_warnings.first().contains(QStringLiteral("File too large")), qPrintable(m_warnings.first()));
  QCOMPARE(FileBytes::read(pdf), earlier);
  QCOMPARE(QDir(m_folder->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
           QStringList{QStringLiteral("board.pdf")});
  QCOMPARE(m_opened, QStringList());
}

// A pipe where the PDF goes is refused with the program's reason, without opening it: nothing waits on it.
void TestPrintPdf::pipeAtThePathIsRefused()
{
  const QString pipe = m_folder->filePath(QStringLiteral("pipe.pdf"));
  QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  {
    const PipeDrain drain(pipe);
    printToPath(pipe);
    QVERIFY(!drain.written());
  }
  QCOMPARE(m_warnings,
           QStringList{QStringLiteral("Cannot write file %1:\nIt is not a plain file.").arg(QDir::toNativeSeparators(pipe))});
  QCOMPARE(m_opened, QStringList());
  QVERIFY(QFileInfo(pipe).exists() && !QFileInfo(pipe).isFile());
}

QTEST_MAIN(TestPrintPdf)
#include "tst_printpdf.moc"
