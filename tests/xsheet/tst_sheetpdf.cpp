#include "exportxsheetpdfpopup.h"
#include "filebytes.h"
#include "filesizelimit.h"
#include "linkedpath.h"
#include "pipeunblocker.h"
#include "popplertext.h"
#include "scene.h"
#include "xsheetfixture.h"
#include "xsheetpage.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>

using PopplerText::info;
using PopplerText::pageCount;
using PopplerText::pageText;

// Takes the documents the export opens instead of the desktop.
class OpenedPdfs : public QObject
{
  Q_OBJECT

public:
  OpenedPdfs() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
  ~OpenedPdfs() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  QStringList files;

public slots:
  void open(const QUrl &url) { files << url.toLocalFile(); }
};

class TestSheetPdf : public QObject
{
  Q_OBJECT

  QTemporaryDir m_dir;

  // The PDF dialog of the window over the folder, with the name and the scene range filled in.
  std::unique_ptr<ExportXSheetPDFPopup> popup(QFileSystemModel &folders, const QString &name, int from, int to,
                                              const QString &folder = QString())
  {
    TApp::instance()->getPreferences().lastQrvExportFolder = folder.isEmpty() ? m_dir.path() : folder;
    auto dialog = std::make_unique<ExportXSheetPDFPopup>(nullptr, &folders);
    dialog->resetFields();
    dialog->findChild<QLineEdit *>(QStringLiteral("fileNameField"))->setText(name);
    dialog->findChild<QLineEdit *>(QStringLiteral("fromField"))->setText(QString::number(from));
    dialog->findChild<QLineEdit *>(QStringLiteral("toField"))->setText(QString::number(to));
    return dialog;
  }

private slots:
  void initTestCase() { QVERIFY(m_dir.isValid()); }

  // Scenes of 250 and 80 frames print as 3 + 1 A3 pages; the last page of the first scene ends with STOP; the
  // page shown in the window stays as it was.
  void printsScenesAsA3Pages()
  {
    XSheetFixture fixture;
    fixture.install({{100, 150}, {80}});
    fixture.window->show();
    QCOMPARE(fixture.viewer()->getPageNumber(), 1);
    QFileSystemModel folders;
    auto dialog = popup(folders, QStringLiteral("sheets"), 1, 2);
    OpenedPdfs opened;
    QObject::connect(fixture.window.get(), &XSheetWindow::printToPdfRequested, dialog.get(),
                     &ExportXSheetPDFPopup::onPrintClicked);
    fixture.window->printToPDF();
    const QString pdf = m_dir.filePath(QStringLiteral("sheets.pdf"));
    QVERIFY(QFileInfo::exists(pdf));
    QCOMPARE(opened.files, QStringList{pdf});
    QCOMPARE(pageCount(pdf), 4);
    QVERIFY2(info(pdf).contains(QStringLiteral("842 x 1191 pts")), qPrintable(info(pdf)));
    const QString third = pageText(pdf, 3);
    QVERIFY2(third.contains(QStringLiteral("STOP")), qPrintable(third));
    QVERIFY2(third.contains(QRegularExpression(QStringLiteral("\\b3 ?/ ?3\\b"))), qPrintable(third));
    QVERIFY2(third.contains(QStringLiteral("250")), qPrintable(third));
    QVERIFY(!pageText(pdf, 1).contains(QStringLiteral("STOP")));
    QVERIFY2(pageText(pdf, 4).contains(QRegularExpression(QStringLiteral("\\b1 ?/ ?1\\b"))), qPrintable(pageText(pdf, 4)));
    QCOMPARE(fixture.viewer()->getPageNumber(), 1);
    QCOMPARE(fixture.viewer()->getPageCount(), 3);
    QCOMPARE(fixture.viewer()->getSceneText(), QStringLiteral("1"));
    QVERIFY(fixture.messages.isEmpty());
  }

  void fileName_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");
    QTest::newRow("no suffix") << "plain" << "plain.pdf";
    QTest::newRow("upper case suffix") << "upper.PDF" << "upper.PDF";
    QTest::newRow("other suffix") << "other.txt" << "other.txt";
  }

  // The one scene of the range gives its pages and no empty page after them.
  void fileName()
  {
    QFETCH(QString, name);
    QFETCH(QString, written);
    XSheetFixture fixture;
    fixture.install({{120}, {30}});
    QFileSystemModel folders;
    OpenedPdfs opened;
    auto dialog = popup(folders, name, 2, 2);
    dialog->onPrintClicked();
    const QString pdf = m_dir.filePath(written);
    QCOMPARE(opened.files, QStringList{pdf});
    QCOMPARE(pageCount(pdf), 1);
  }

  // A file that cannot be written is named with the reason, and nothing is opened.
  void unwritableFileIsReported()
  {
    XSheetFixture fixture;
    fixture.install({{120}});
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("taken.pdf")));
    QFileSystemModel folders;
    OpenedPdfs opened;
    auto dialog = popup(folders, QStringLiteral("taken.pdf"), 1, 1);
    dialog->onPrintClicked();
    QVERIFY(opened.files.isEmpty());
    QCOMPARE(fixture.messages.size(), 2);
    QVERIFY2(fixture.messages.last().contains(QStringLiteral("taken.pdf")), qPrintable(fixture.messages.last()));
    QVERIFY2(fixture.messages.last().contains(QStringLiteral("Cannot write")), qPrintable(fixture.messages.last()));
  }

  void linkAtThePathIsReplaced_data()
  {
    LinkedPath::addRows();
  }

  // A link where the PDF goes, dangling or not, is a file that is there: the dialog asks, and Yes replaces the
  // link itself with the PDF, never what it points at outside the folder.
  void linkAtThePathIsReplaced()
  {
    QFETCH(bool, dangling);
    XSheetFixture fixture;
    const StoryBoard &board = fixture.install({{120}});
    const LinkedPath linked(QStringLiteral("linked.pdf"), dangling);
    QVERIFY(linked.isValid());
    QFileSystemModel folders;
    OpenedPdfs opened;
    auto dialog = popup(folders, QStringLiteral("linked.pdf"), 1, 1, linked.folder());
    dialog->onPrintClicked();
    QCOMPARE(fixture.messages.size(), 1);
    QVERIFY2(fixture.messages.first().startsWith(QStringLiteral("File linked.pdf already exists.")),
             qPrintable(fixture.messages.first()));
    QVERIFY(linked.outsideUntouched());
    QVERIFY(linked.replacedByFile());
    QCOMPARE(opened.files, QStringList{linked.path()});
    QCOMPARE(pageCount(linked.path()), board.getScene(0)->getXSheetPageCount());
  }

  // A disk that refuses the new PDF midway (a file size limit) leaves the earlier PDF byte for byte and nothing
  // beside it; the message names the file with the system's reason.
  void failedPdfKeepsTheEarlierOne()
  {
    XSheetFixture fixture;
    fixture.install({{250}, {80}});
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("sheets.pdf"));
    QFileSystemModel folders;
    OpenedPdfs opened;
    popup(folders, QStringLiteral("sheets.pdf"), 1, 1, dir.path())->onPrintClicked();
    const QByteArray earlier = FileBytes::read(pdf);
    QVERIFY(earlier.size() > 2048);
    {
      FileSizeLimit limit(2048);
      popup(folders, QStringLiteral("sheets.pdf"), 1, 2, dir.path())->onPrintClicked();
    }
    QCOMPARE(fixture.messages.size(), 2);
    const QString warning = fixture.messages.last();
    QVERIFY2(warning.contains(QDir::toNativeSeparators(pdf)), qPrintable(warning));
    QVERIFY2(warning.contains(QStringLiteral("File too large")), qPrintable(warning));
    QCOMPARE(FileBytes::read(pdf), earlier);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("sheets.pdf")});
    QCOMPARE(opened.files, QStringList{pdf});
  }

  // A pipe where the PDF goes is refused with the program's reason, without opening it: nothing waits on it.
  void pipeAtThePathIsRefused()
  {
    XSheetFixture fixture;
    fixture.install({{120}});
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe.pdf"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QFileSystemModel folders;
    OpenedPdfs opened;
    {
      const PipeDrain drain(pipe);
      popup(folders, QStringLiteral("pipe.pdf"), 1, 1, dir.path())->onPrintClicked();
      QVERIFY(!drain.written());
    }
    QVERIFY(opened.files.isEmpty());
    QCOMPARE(fixture.messages.size(), 2);
    QCOMPARE(fixture.messages.last(),
             QStringLiteral("Cannot write file %1:\nIt is not a plain file.").arg(QDir::toNativeSeparators(pipe)));
    QVERIFY(QFileInfo(pipe).exists() && !QFileInfo(pipe).isFile());
  }

  // Each page's state while it is painted: its number, the scene's page count and, on the last, the frames left.
  void pageState()
  {
    XSheetFixture fixture;
    StoryBoard &board = fixture.install({{250}, {80}});
    XSheetViewer *viewer = fixture.viewer();
    QImage image(200, 300, QImage::Format_ARGB32);
    QPainter painter(&image);
    const Halvern::Scene *first = board.getScene(0);
    QCOMPARE(first->getXSheetPageCount(), 3);
    viewer->printPage(&painter, first->getXSheetPage(2), 0.1);
    QCOMPARE(viewer->getPageNumber(), 3);
    QCOMPARE(viewer->getPageCount(), 3);
    viewer->printPage(&painter, board.getScene(1)->getXSheetPage(0), 0.1);
    QCOMPARE(viewer->getPageNumber(), 1);
    QCOMPARE(viewer->getPageCount(), 1);
    QCOMPARE(viewer->getSceneText(), QStringLiteral("2"));
    viewer->printPage(&painter, nullptr, 0.1);
    QCOMPARE(viewer->getSceneText(), QStringLiteral("2"));
  }
};

QTEST_MAIN(TestSheetPdf)
#include "tst_sheetpdf.moc"
