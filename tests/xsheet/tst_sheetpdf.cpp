#include "exportxsheetpdfpopup.h"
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
  std::unique_ptr<ExportXSheetPDFPopup> popup(QFileSystemModel &folders, const QString &name, int from, int to)
  {
    TApp::instance()->getPreferences().lastQrvExportFolder = m_dir.path();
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
