/*
 * Tests the export of storyboard panels to PNG pictures, from the file naming up to the messages
 * the user sees. Apart from the naming test, each test builds a Sketches fixture, which installs a
 * storyboard and a main window in the application-wide TApp and opens the dialog on a temporary
 * folder. The test then queues answers for the message boxes, fills in the dialog's fields,
 * triggers the export, and compares the files on disk and the recorded messages with what it
 * expects. TApp and its preferences outlive a single test, so the fixture's destructor puts back
 * what would otherwise leak into the next one.
 */
#include "exportimagepopup.h"
#include "fakemainwindow.h"
#include "filebytes.h"
#include "filesizelimit.h"
#include "intlineedit.h"
#include "layer.h"
#include "recordedmessages.h"
#include "sketch.h"
#include "sketchimageexport.h"
#include "storyboardbuilder.h"
#include "storyboardhandle.h"
#include "tapp.h"

#include <QFileSystemModel>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

namespace
{
// A storyboard of scenes of panels on a 320 x 240 canvas, every background painted a colour of its own, the
// Export Sketches dialog on it, and its message boxes recorded.
struct Sketches
{
  // Members are destroyed in reverse order, so the popup goes first, while the folder model and
  // the main window it was set up with still exist. Keep popup last when adding members.
  FakeMainWindow mainWindow;
  QFileSystemModel folders;
  QTemporaryDir dir;
  RecordedMessages messages;
  std::unique_ptr<ExportImagePopup> popup;

  explicit Sketches(const QList<int> &panelsPerScene)
  {
    TApp *app = TApp::instance();
    app->setMainWindow(&mainWindow);
    auto *board = new StoryBoard;
    // The camera is smaller than the canvas, so a picture of 320 x 240 shows that the whole canvas
    // was exported and not the camera's view.
    board->setCanvasSize(QSize(320, 240));
    board->setCameraSize(QSize(160, 120));
    app->getStoryBoardHandle()->setStoryBoard(board);
    StoryBoardBuilder builder(*board);
    for (int count : panelsPerScene)
      builder.addSceneOfPanels(count);
    builder.finish();
    // The index runs through the whole board from 0, across scene borders. With scenes of 12 and 3
    // panels, index 11 is the last panel of scene 1 and index 12 the first of scene 2.
    for (int i = 0; i < board->getPanelCount(); ++i) {
      QImage ground(320, 240, QImage::Format_ARGB32_Premultiplied);
      ground.fill(background(i));
      board->getPanel(i)->getSketch()->getLayer(0)->setRaster(ground);
    }
    folders.setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    folders.setRootPath(QDir::rootPath());
    // Must be set before the popup is built and reset: tests that click no folder expect their
    // pictures directly in dir.
    app->getPreferences().lastImageExportFolder = dir.path();
    popup = std::make_unique<ExportImagePopup>(&folders);
    popup->resetFields();
  }

  // Runs before the members are destroyed, so TApp lets go of the main window while it still
  // exists. The objects preference is reset here because objects() turns it on.
  ~Sketches()
  {
    TApp::instance()->getPreferences().exportObject = false;
    TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
    TApp::instance()->setMainWindow(nullptr);
  }

  // 47 and 360 share no factor, so hues repeat only after 360 panels. Panel 11 gets 517 % 360 =
  // 157 and panel 12 gets 564 % 360 = 204, which lets a test tell neighbouring panels apart by
  // colour alone.
  static QColor background(int panel) { return QColor::fromHsv((panel * 47) % 360, 255, 230); }

  // From and To are scene numbers counted from 1, passed as text as a user would type them. The
  // click handler is called directly, so the results can be examined as soon as this returns.
  void exportRange(const QString &from, const QString &to, const QString &name = QStringLiteral("Image"))
  {
    popup->findChild<QLineEdit *>(QStringLiteral("fileNameField"))->setText(name);
    popup->findChild<IntLineEdit *>(QStringLiteral("fromField"))->setText(from);
    popup->findChild<IntLineEdit *>(QStringLiteral("toField"))->setText(to);
    popup->onExportClicked();
  }

  QString path(const QString &name) const { return dir.filePath(name); }
  // Lists plain files only, sorted by name; a folder that stands in the way of a picture is not
  // counted.
  QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }
};

// Width and height of a picture as ImageMagick reads it.
QString identifySize(const QString &path)
{
  QProcess process;
  process.start(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w x %h"), path});
  // A tool that does not start, takes longer than a minute or reports an error gives an empty
  // string, which then fails the caller's comparison with a size.
  if (!process.waitForFinished(60000) || process.exitCode() != 0)
    return QString();
  return QString::fromLatin1(process.readAllStandardOutput()).trimmed();
}

// Whether every pixel of a picture has the colour.
bool allPixels(const QImage &image, const QColor &color)
{
  // One common format makes the pixel values comparable with QColor::rgba() whatever format the
  // file was loaded in. An image without pixels gives true, so a caller that must exclude a
  // picture that failed to load has to check its size first, as objects() does.
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < argb.height(); ++y)
    for (int x = 0; x < argb.width(); ++x)
      if (argb.pixel(x, y) != color.rgba())
        return false;
  return true;
}

// The question holds the bare file name, without its folder.
QString questionFor(const QString &name)
{
  return QStringLiteral("File %1 already exists.\nDo you want to replace it?").arg(name);
}
} // namespace

// Qt Test runs each private slot as a test, once for every row of the slot of the same name ending
// in _data, if there is one.
class TestSketchImages : public QObject
{
  Q_OBJECT

private slots:
  void fileName_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("scene");
    QTest::addColumn<int>("panel");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("second panel of the first scene") << "Image" << 1 << 2 << "Image_001_002.png";
    QTest::newRow("panel of two digits") << "Image" << 1 << 10 << "Image_001_010.png";
    QTest::newRow("three digits") << "Image" << 105 << 12 << "Image_105_012.png";
    // Three digits are a minimum width: 7 is padded to 007, while 1000 is neither cut nor wrapped.
    QTest::newRow("four digits kept whole") << "shot" << 1000 << 7 << "shot_1000_007.png";
    QTest::newRow("a name with a dot and blanks") << "my board.v2" << 3 << 4 << "my board.v2_003_004.png";
  }

  void fileName()
  {
    QFETCH(QString, name);
    QFETCH(int, scene);
    QFETCH(int, panel);
    QFETCH(QString, fileName);
    QCOMPARE(sketchImageName(name, scene, panel), fileName);
  }

  // Scenes 1 to 2 of 12 and 3 panels: one picture of the canvas size per panel, named by the positions, each of
  // its own panel; the dialog closes and remembers the folder.
  void pictures()
  {
    // Checked before the fixture is built, so a machine without the tool skips the test instead of
    // failing it.
    if (QStandardPaths::findExecutable(QStringLiteral("identify")).isEmpty())
      QSKIP("ImageMagick's identify is needed (./test.sh installs it)");
    // The third scene lies outside the exported range, so its two panels must not show up in the
    // exact file list below.
    Sketches sketches({12, 3, 2});
    QDir(sketches.path(QStringLiteral("sub"))).mkpath(QStringLiteral("."));
    sketches.popup->onIndexClicked(sketches.folders.index(sketches.path(QStringLiteral("sub"))));
    // Cleared after the folder was clicked, so the value compared at the end can only have been
    // stored by the export itself.
    TApp::instance()->getPreferences().lastImageExportFolder.clear();
    QSignalSpy accepted(sketches.popup.get(), &QDialog::accepted);
    sketches.exportRange(QStringLiteral("1"), QStringLiteral("2"));
    QCOMPARE(accepted.size(), 1);
    QCOMPARE(sketches.messages.requests.size(), 0);
    // 12 + 3 = 15 names. Zero padding makes the order by name equal to the panel order, so 010
    // follows 009 and the list can be compared as it stands.
    QStringList expected;
    for (int p = 1; p <= 12; ++p)
      expected << QStringLiteral("Image_001_%1.png").arg(p, 3, 10, QLatin1Char('0'));
    expected << "Image_002_001.png"
             << "Image_002_002.png"
             << "Image_002_003.png";
    const QDir sub(sketches.path(QStringLiteral("sub")));
    QCOMPARE(sub.entryList(QDir::Files, QDir::Name), expected);
    QCOMPARE(identifySize(sub.filePath(QStringLiteral("Image_001_012.png"))), QStringLiteral("320 x 240"));
    QCOMPARE(identifySize(sub.filePath(QStringLiteral("Image_002_003.png"))), QStringLiteral("320 x 240"));
    // File names count panels from 1 within a scene, background() from 0 over the board: panel 12
    // of scene 1 is index 11, panel 1 of scene 2 is index 12.
    QVERIFY(allPixels(QImage(sub.filePath(QStringLiteral("Image_001_012.png"))), Sketches::background(11)));
    QVERIFY(allPixels(QImage(sub.filePath(QStringLiteral("Image_002_001.png"))), Sketches::background(12)));
    QCOMPARE(TApp::instance()->getPreferences().lastImageExportFolder, sub.absolutePath());
  }

  void objects_data()
  {
    QTest::addColumn<bool>("exportObject");
    QTest::newRow("objects off") << false;
    QTest::newRow("objects on") << true;
  }

  // The camera frame is in the pictures only when the preferences ask for the drawn objects.
  void objects()
  {
    QFETCH(bool, exportObject);
    Sketches sketches({1});
    TApp::instance()->getPreferences().exportObject = exportObject;
    sketches.exportRange(QStringLiteral("1"), QStringLiteral("1"));
    const QImage picture(sketches.path(QStringLiteral("Image_001_001.png")));
    QCOMPARE(picture.size(), QSize(320, 240));
    // Anything drawn over the plain background breaks the single colour, so the picture is uniform
    // exactly when objects are off.
    QCOMPARE(allPixels(picture, Sketches::background(0)), !exportObject);
  }

  void replaceQuestion_data()
  {
    QTest::addColumn<QList<int>>("answers"); // 1 Yes, 2 Yes to All, 3 No, 4 No to All
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("firstReplaced");
    QTest::addColumn<bool>("secondReplaced");
    QTest::newRow("yes, then no") << QList<int>{1, 3} << 2 << true << false;
    QTest::newRow("no, then yes") << QList<int>{3, 1} << 2 << false << true;
    QTest::newRow("yes to all") << QList<int>{2} << 1 << true << true;
    QTest::newRow("no to all") << QList<int>{4} << 1 << false << false;
    // An answer of 0 stands for a box closed without a button; the row expects the same outcome as
    // No to All, one question and both files kept.
    QTest::newRow("closed without a choice") << QList<int>{0} << 1 << false << false;
  }

  // Two of three pictures exist: Yes and No answer for one file, Yes to All and No to All for the rest of the run;
  // a picture that does not exist is written without a question.
  void replaceQuestion()
  {
    QFETCH(QList<int>, answers);
    QFETCH(int, questions);
    QFETCH(bool, firstReplaced);
    QFETCH(bool, secondReplaced);
    Sketches sketches({3});
    // The seeded bytes are not a PNG, so any difference from them afterwards means that the file
    // was replaced.
    QVERIFY(FileBytes::write(sketches.path(QStringLiteral("Image_001_001.png")), "first"));
    QVERIFY(FileBytes::write(sketches.path(QStringLiteral("Image_001_002.png")), "second"));
    sketches.messages.answers = answers;
    sketches.exportRange(QStringLiteral("1"), QStringLiteral("1"));
    QCOMPARE(sketches.messages.requests.size(), questions);
    QCOMPARE(sketches.messages.requests.first().text, questionFor(QStringLiteral("Image_001_001.png")));
    QCOMPARE(sketches.messages.requests.first().buttons, (QStringList{"Yes", "Yes to All", "No", "No to All"}));
    QCOMPARE(sketches.messages.requests.first().defaultIndex, 0);
    if (questions > 1)
      QCOMPARE(sketches.messages.requests.at(1).text, questionFor(QStringLiteral("Image_001_002.png")));
    QCOMPARE(FileBytes::read(sketches.path(QStringLiteral("Image_001_001.png"))) != "first", firstReplaced);
    QCOMPARE(FileBytes::read(sketches.path(QStringLiteral("Image_001_002.png"))) != "second", secondReplaced);
    QVERIFY(allPixels(QImage(sketches.path(QStringLiteral("Image_001_003.png"))), Sketches::background(2)));
  }

  void failuresReported_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("blocker"); // a folder in the way of a picture, or none
    QTest::addColumn<int>("failed");
    QTest::addColumn<QString>("firstFailure");
    QTest::addColumn<int>("written");
    QTest::newRow("a name too long for the file system")
        << QString(250, QLatin1Char('n')) << "" << 4 << QString(250, QLatin1Char('n')) + "_001_001.png" << 0;
    QTest::newRow("a folder in the way") << "Image"
                                         << "Image_002_001.png" << 1 << "Image_002_001.png" << 3;
  }

  // Pictures that cannot be saved are skipped; one warning at the end counts them and names the first with the
  // system's reason.
  void failuresReported()
  {
    QFETCH(QString, name);
    QFETCH(QString, blocker);
    QFETCH(int, failed);
    QFETCH(QString, firstFailure);
    QFETCH(int, written);
    Sketches sketches({2, 2});
    if (!blocker.isEmpty())
      QVERIFY(QDir(sketches.dir.path()).mkdir(blocker));
    // Yes to All answers the question raised by the blocking folder, so the export goes on to the
    // write that fails. Without a blocker nothing exists yet, and the warning is the only message.
    sketches.messages.answers = {2};
    sketches.exportRange(QStringLiteral("1"), QStringLiteral("2"), name);
    QCOMPARE(sketches.files().size(), written);
    const QStringList texts = sketches.messages.texts();
    QCOMPARE(texts.size(), blocker.isEmpty() ? 1 : 2);
    const MsgBoxRequest &warning = sketches.messages.requests.last();
    QCOMPARE(warning.type, WARNING);
    const QString expectedStart =
        (failed == 1 ? QStringLiteral("1 picture could not be saved.")
                     : QStringLiteral("%1 pictures could not be saved.").arg(failed)) +
        QStringLiteral("\nCannot write file %1:\n").arg(QDir::toNativeSeparators(sketches.path(firstFailure)));
    // More than one further character is required, so a lone full stop does not pass for a reason.
    QVERIFY2(warning.text.startsWith(expectedStart), qPrintable(warning.text));
    // The system's reason follows.
    QVERIFY2(warning.text.size() > expectedStart.size() + 1, qPrintable(warning.text));
  }

  // Pictures replaced on a disk that fills at each one's final flush: the earlier pictures stay byte for byte and
  // the warning names the first three with the system's reason.
  void fullDiskKeepsThePictures()
  {
    Sketches sketches({2, 2});
    const QStringList names{"Image_001_001.png", "Image_001_002.png", "Image_002_001.png", "Image_002_002.png"};
    // Each file gets its own content, so a mix-up between files would be noticed as well as a
    // loss.
    for (const QString &name : names)
      QVERIFY(FileBytes::write(sketches.path(name), "earlier " + name.toLatin1()));
    sketches.messages.answers = {2};
    {
      // The inner block ends the limit before the files are read back and compared.
      FileSizeLimit limit(64);
      sketches.exportRange(QStringLiteral("1"), QStringLiteral("2"));
    }
    for (const QString &name : names)
      QCOMPARE(FileBytes::read(sketches.path(name)), "earlier " + name.toLatin1());
    // The names are already in sorted order; an exact match also shows that the failed writes left
    // no additional file in the listing.
    QCOMPARE(sketches.files(), names);
    const QString reason = QString::fromLocal8Bit(std::strerror(EFBIG));
    QStringList lines{QStringLiteral("4 pictures could not be saved.")};
    // Four failures give eight lines: the count, a path line and a reason line for each of the
    // first three, and one line for the remaining picture.
    for (int i = 0; i < 3; ++i)
      lines << QStringLiteral("Cannot write file %1:").arg(QDir::toNativeSeparators(sketches.path(names.at(i))))
            << reason + QLatin1Char('.');
    lines << QStringLiteral("... and 1 more.");
    QCOMPARE(sketches.messages.texts().last(), lines.join(QLatin1Char('\n')));
  }

  // From greater than To writes nothing and leaves the dialog open.
  void rangeReversed()
  {
    // Three scenes make both 3 and 1 existing scene numbers, so only their order can stop the
    // export.
    Sketches sketches({1, 1, 1});
    QSignalSpy accepted(sketches.popup.get(), &QDialog::accepted);
    sketches.exportRange(QStringLiteral("3"), QStringLiteral("1"));
    QCOMPARE(accepted.size(), 0);
    QCOMPARE(sketches.files(), QStringList());
  }
};

// The test class is declared in a .cpp file, so the moc output has to be included here to supply
// the meta-object through which Qt Test finds the slots.
QTEST_MAIN(TestSketchImages)
#include "tst_sketchimages.moc"
