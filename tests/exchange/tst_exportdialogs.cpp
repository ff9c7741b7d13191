/*
 * Drives the export dialogs as a user would and checks what lands on disk, which questions are
 * asked and what the next opening remembers. A test builds an Exports, which puts a small
 * storyboard into the shared TApp and catches message boxes and opened documents, then asks it for
 * one dialog by Kind. It calls resetFields() to stand for an opening, fills in widgets found by
 * object name, and triggers Export or Cancel. TApp outlives the single test, so the fixture sets
 * the folders and shrink factor again on construction, and cleanup() puts the AVI codec back.
 */
#include "exportanimaticpopup.h"
#include "exportcelactionpopup.h"
#include "exportfinalcutpopup.h"
#include "exportimagepopup.h"
#include "exportquarvpopup.h"
#include "exportxsheetpdfpopup.h"
#include "fakemainwindow.h"
#include "filebytes.h"
#include "intlineedit.h"
#include "linkedpath.h"
#include "movieprobe.h"
#include "msgbox.h"
#include "storyboardbuilder.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "tlevelwriter.h"
#include "toutputproperties.h"
#include "tproperty.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDirIterator>
#include <QFileSystemModel>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

namespace
{
// Data rows store these as int, which needs no metatype registration, and the tests turn them back
// with Kind(kind) before calling make().
enum Kind
{
  QuickTimeKind,
  AviKind,
  FlashKind,
  FinalCutKind,
  QuarvKind,
  ImageKind,
  CelActionKind,
  PdfKind
};

// Takes the documents the export opens instead of the desktop.
class OpenedDocuments : public QObject
{
  Q_OBJECT

public:
  // The handler is registered for the whole process and calls the slot by its name, so renaming
  // open() breaks it without a compile error.
  OpenedDocuments() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
  // Without this the desktop services would keep pointing at a destroyed object when a later
  // export opens a file.
  ~OpenedDocuments() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  QList<QUrl> urls;

public slots:
  void open(const QUrl &url) { urls.append(url); }
};

// A storyboard of scenes (each a list of panel durations) at 24 fps with a small camera, the shared folder model,
// the message boxes answered by the test, and two folders to export into.
struct Exports
{
  FakeMainWindow mainWindow;
  QFileSystemModel folders;
  QTemporaryDir dir;
  // Holds the questions and warnings, so a test can expect exactly one message, or none, even when
  // a successful export also reports the written file.
  QList<MsgBoxRequest> messages;
  // The information that a file was written, kept apart.
  QList<MsgBoxRequest> informed;
  // The button number handed back for each box, counted from 1 in the order of its buttons: 1 is
  // Yes, and 0 means closed without a choice. The hook reads it when a box appears, so a test may
  // change it after construction.
  int answer = 1;
  OpenedDocuments opened;

  // The default board has four scenes of 4, 6, 2 and 1 frames, 13 in all. Tests that expect a last
  // scene of 4 or a movie of 13 frames depend on these numbers.
  explicit Exports(const QList<QList<int>> &scenes = {{2, 2}, {3, 1, 2}, {2}, {1}})
  {
    TApp *app = TApp::instance();
    app->setMainWindow(&mainWindow);
    auto *board = new StoryBoard;
    board->setFps(24);
    board->setCanvasSize(QSize(64, 48));
    // The camera's width of 64 is what shrinkAndFolderCarryOver() halves to 32.
    board->setCameraSize(QSize(64, 48));
    app->getStoryBoardHandle()->setStoryBoard(board);
    StoryBoardBuilder builder(*board);
    for (const QList<int> &scene : scenes)
      builder.addScene(scene);
    builder.finish();
    // Only folders are listed, so the index of a file cannot be picked by accident.
    folders.setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    folders.setRootPath(QDir::rootPath());
    QDir(dir.path()).mkpath(QStringLiteral("outputs"));
    QDir(dir.path()).mkpath(QStringLiteral("other"));
    // Overwrites whatever folder an earlier test left in the shared preferences. The folder must
    // already exist here, as a missing one makes a dialog fall back to another.
    rememberEverywhere(path(QStringLiteral("outputs")));
    // The factor lives in TApp and would otherwise carry over from a test that exported with 2 or
    // set it to 0.
    app->setShrinkFactor(1);
    // The hook captures this object, so it must not outlive it; the destructor removes it.
    setMsgBoxAnswerHook([this](const MsgBoxRequest &request) {
      (request.type == INFORMATION ? informed : messages).append(request);
      return answer;
    });
  }

  // The body runs before the members are destroyed, so TApp lets go of the main window and the
  // hook while both are still valid.
  ~Exports()
  {
    setMsgBoxAnswerHook({});
    TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
    TApp::instance()->setMainWindow(nullptr);
  }

  // Takes a name relative to the temporary folder: "other/film.avi" becomes the full path of that
  // file below it.
  QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }

  // Makes folder the remembered one of every export.
  static void rememberEverywhere(const QString &folder)
  {
    // Walks over pointers to the preference members, so a new export with a folder of its own
    // needs one more entry here.
    for (QString Preferences::*remembered : {&Preferences::lastQrvExportFolder, &Preferences::lastImageExportFolder,
                                             &Preferences::lastMovieExportFolder, &Preferences::lastFinalCutExportFolder})
      TApp::instance()->getPreferences().*remembered = folder;
  }

  // The dialog gets a pointer to the folder model. Declare it after the Exports in a test, so that
  // it is destroyed first, while the model and the storyboard are still there.
  std::unique_ptr<ExportPopup> make(Kind kind)
  {
    switch (kind) {
    case QuickTimeKind:
      return std::make_unique<ExportAnimaticPopup>(&folders, ExportAnimaticPopup::QuickTime);
    case AviKind:
      return std::make_unique<ExportAnimaticPopup>(&folders, ExportAnimaticPopup::Avi);
    case FlashKind:
      return std::make_unique<ExportAnimaticPopup>(&folders, ExportAnimaticPopup::Flash);
    case FinalCutKind:
      return std::make_unique<ExportFinalCutPopup>(&folders);
    case QuarvKind:
      return std::make_unique<ExportQuarvPopup>(&folders);
    case ImageKind:
      return std::make_unique<ExportImagePopup>(&folders);
    case CelActionKind:
      return std::make_unique<ExportCelActionPopup>(&folders);
    // Leaves the switch for the return below it, which also serves any value outside the enum, so
    // each path returns a dialog.
    case PdfKind:
      break;
    }
    return std::make_unique<ExportXSheetPDFPopup>(nullptr, &folders);
  }

  // Calls the dialog's click handler directly with the model's index, so no tree view has to be
  // shown or laid out. A folder that does not exist gives an invalid index, the case
  // noFolderSaysSo() passes by hand.
  void click(ExportPopup &popup, const QString &folder)
  {
    popup.onIndexClicked(folders.index(path(folder), 0));
  }
};

// Searches the dialog's children at any depth by object name and type. The result is null when
// there is no such child, which reset() uses to tell that a row is absent; callers that use the
// widget directly must know that the dialog has it.
template <class T>
T *field(QWidget &popup, const char *name)
{
  return popup.findChild<T *>(QLatin1String(name));
}

// Reads the codec from the output settings rather than from the combo box, so codecChoice() can
// compare the two. It counts on the codec being the first AVI property, and gives an empty string
// if that property is not an enumeration.
QString aviCodec()
{
  auto *codec = dynamic_cast<TEnumProperty *>(
      TApp::instance()->getOutputProperties()->getFileFormatProperties("avi")->getProperty(0));
  return codec ? QString::fromStdWString(codec->getValue()) : QString();
}
} // namespace

// Qt Test calls a slot ending in _data once to fill the table, then runs the slot of the same name
// once for each row. Each run builds a fresh Exports, so rows share only what TApp and the
// preferences keep.
class TestExportDialogs : public QObject
{
  Q_OBJECT

private slots:
  // Qt Test runs this after each test and each data row, also when one fails halfway. Without it,
  // a failure in codecChoice() while FFV1 is chosen would leave that codec to the tests that
  // follow.
  void cleanup()
  {
    auto *codec = dynamic_cast<TEnumProperty *>(
        TApp::instance()->getOutputProperties()->getFileFormatProperties("avi")->getProperty(0));
    codec->setValue(L"Motion JPEG");
  }

  // The board has four scenes, so 1 to 4 is accepted. A refused value is not moved to the nearest
  // limit: 5 goes back to 1, the value from the opening, and not to 4.
  void rangeFieldKeepsItsValue_data()
  {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("kept");
    QTest::newRow("below the range") << "0" << "1" << 1;
    QTest::newRow("within the range") << "3" << "3" << 3;
    QTest::newRow("above the scene count") << "5" << "1" << 1;
    QTest::newRow("empty") << "" << "1" << 1;
  }

  // A range field given text the scene count refuses shows its last accepted value again when it loses focus.
  void rangeFieldKeepsItsValue()
  {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, kept);
    Exports exports;
    auto popup = exports.make(QuickTimeKind);
    popup->resetFields();
    popup->show();
    auto *from = field<IntLineEdit>(*popup, "fromField");
    QCOMPARE(from->getMaximum(), 4);
    from->setFocus();
    // setText() bypasses the line edit's validator, so the refused text really gets into the
    // field.
    from->setText(typed);
    field<QLineEdit>(*popup, "fileNameField")->setFocus();
    // In a window that is not active, moving the focus need not deliver an event, so one is sent
    // by hand to make the field check its text.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(from, &out);
    QCOMPARE(from->text(), shown);
    QCOMPARE(from->getKeptValue(), kept);
  }

  // Final Cut has the codec row as the AVI dialog does. Quarv names its field differently, and the
  // image export starts from its own name, hence the two columns for the name.
  void reset_data()
  {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("nameField");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("hasShrink");
    QTest::addColumn<bool>("hasCodec");
    QTest::newRow("quicktime") << int(QuickTimeKind) << "Export Animatic" << "fileNameField" << "Untitled" << true << false;
    QTest::newRow("avi") << int(AviKind) << "Export Animatic" << "fileNameField" << "Untitled" << true << true;
    QTest::newRow("flash") << int(FlashKind) << "Export Animatic" << "fileNameField" << "Untitled" << false << false;
    QTest::newRow("final cut") << int(FinalCutKind) << "Export Final Cut XML" << "fileNameField" << "Untitled" << true
                               << true;
    QTest::newRow("quarv") << int(QuarvKind) << "Export Quarv Project" << "projectNameField" << "Untitled" << false
                           << false;
    QTest::newRow("images") << int(ImageKind) << "Export Sketches" << "fileNameField" << "Image" << false << false;
    QTest::newRow("celaction") << int(CelActionKind) << "Export Cel Action" << "fileNameField" << "Untitled" << false
                               << false;
    QTest::newRow("pdf") << int(PdfKind) << "Print PDF" << "fileNameField" << "Untitled" << false << false;
  }

  // Every opening starts from the remembered folder, the names of a fresh opening, the whole scene range and the
  // last shrink factor; the rows each format has.
  void reset()
  {
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(QString, nameField);
    QFETCH(QString, name);
    QFETCH(bool, hasShrink);
    QFETCH(bool, hasCodec);
    Exports exports;
    // A stored factor of 0 must still show as 1 in the shrink field, which is checked below. It is
    // set after the Exports, whose constructor stores 1.
    TApp::instance()->setShrinkFactor(0);
    auto popup = exports.make(Kind(kind));
    QCOMPARE(popup->windowTitle(), title);
    // Leaves text behind as an earlier opening would, so the check below proves that resetFields()
    // replaces it.
    field<QLineEdit>(*popup, qPrintable(nameField))->setText(QStringLiteral("typed before"));
    popup->resetFields();
    QCOMPARE(field<QLineEdit>(*popup, qPrintable(nameField))->text(), name);
    QCOMPARE(field<QLineEdit>(*popup, "saveInField")->text(), QStringLiteral("outputs"));
    // The field shows just the folder's own name, so the full path is compared as well; another
    // folder called "outputs" would pass the check above.
    QCOMPARE(exports.folders.filePath(popup->getChosenFolder()), exports.path(QStringLiteral("outputs")));
    QCOMPARE(field<IntLineEdit>(*popup, "fromField")->text(), QStringLiteral("1"));
    QCOMPARE(field<IntLineEdit>(*popup, "toField")->text(), QStringLiteral("4"));
    // The row is recognised by whether its widget exists, not by whether it is visible.
    QCOMPARE(field<IntLineEdit>(*popup, "shrinkField") != nullptr, hasShrink);
    if (hasShrink)
      QCOMPARE(field<IntLineEdit>(*popup, "shrinkField")->text(), QStringLiteral("1"));
    QCOMPARE(field<QComboBox>(*popup, "codecCombo") != nullptr, hasCodec);
  }

  void cancelRemembersFolder_data()
  {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("remembers");
    QTest::newRow("quicktime") << int(QuickTimeKind) << true;
    QTest::newRow("avi") << int(AviKind) << true;
    QTest::newRow("flash") << int(FlashKind) << true;
    QTest::newRow("final cut") << int(FinalCutKind) << true;
    QTest::newRow("quarv") << int(QuarvKind) << true;
    QTest::newRow("images") << int(ImageKind) << true;
    QTest::newRow("celaction") << int(CelActionKind) << false;
    QTest::newRow("pdf") << int(PdfKind) << false;
  }

  // Cancel after clicking another folder makes it the one the dialog opens in next time, except in the CelAction
  // and PDF dialogs.
  void cancelRemembersFolder()
  {
    QFETCH(int, kind);
    QFETCH(bool, remembers);
    Exports exports;
    auto popup = exports.make(Kind(kind));
    popup->resetFields();
    exports.click(*popup, QStringLiteral("other"));
    // Makes sure that the click took effect first; otherwise the dialogs expected to forget the
    // folder would pass without having changed it.
    QCOMPARE(field<QLineEdit>(*popup, "saveInField")->text(), QStringLiteral("other"));
    field<QPushButton>(*popup, "cancelButton")->click();
    // Stands for the next opening: the folder is read again from the preferences, so what the
    // dialog itself still held does not count.
    popup->resetFields();
    QCOMPARE(field<QLineEdit>(*popup, "saveInField")->text(),
             remembers ? QStringLiteral("other") : QStringLiteral("outputs"));
  }

  // An empty second column means that nothing is written. The suffix is compared with its case, so
  // "film.MOV" is refused, and in "my.film" the part after the dot counts as a suffix.
  void fileNames_data()
  {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("no suffix") << "film" << "film.mov";
    QTest::newRow("the format's suffix") << "film.mov" << "film.mov";
    QTest::newRow("upper case suffix") << "film.MOV" << "";
    QTest::newRow("another format's suffix") << "film.avi" << "";
    QTest::newRow("another suffix") << "my.film" << "";
  }

  // The QuickTime dialog's name gets ".mov" when it has no suffix; any other suffix writes nothing and keeps the
  // dialog open.
  void fileNames()
  {
    QFETCH(QString, typed);
    QFETCH(QString, written);
    if (!MovieProbe::haveTools())
      QSKIP("ffprobe, ffmpeg and sox are needed (./test.sh installs them)");
    Exports exports;
    auto popup = exports.make(QuickTimeKind);
    popup->resetFields();
    // The accepted signal shows whether the dialog closed itself, which happens here only after a
    // successful export.
    QSignalSpy accepted(popup.get(), &QDialog::accepted);
    field<QLineEdit>(*popup, "fileNameField")->setText(typed);
    popup->onExportClicked();
    // Lists the whole folder instead of looking for one name, so a leftover or wrongly named file
    // fails the comparison too.
    const QStringList files = QDir(exports.path(QStringLiteral("outputs"))).entryList(QDir::Files);
    QCOMPARE(files, written.isEmpty() ? QStringList() : QStringList{written});
    QCOMPARE(accepted.size(), written.isEmpty() ? 0 : 1);
    if (!written.isEmpty())
      QCOMPARE(MovieProbe::stream(exports.path(QStringLiteral("outputs/") + written), QStringLiteral("video")).frames,
               qint64(13));
  }

  // No accepts the dialog although nothing is written, while Cancel and closing the box leave it
  // open. The folder is remembered only when the movie was written.
  void replaceQuestion_data()
  {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("remembered");
    QTest::newRow("yes") << 1 << true << true << true;
    QTest::newRow("no") << 2 << false << true << false;
    QTest::newRow("cancel") << 3 << false << false << false;
    QTest::newRow("closed without a choice") << 0 << false << false << false;
  }

  // An existing file is replaced only on Yes; No closes the dialog, Cancel keeps it open for another name.
  void replaceQuestion()
  {
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    QFETCH(bool, closed);
    QFETCH(bool, remembered);
    if (!MovieProbe::haveTools())
      QSKIP("ffprobe, ffmpeg and sox are needed (./test.sh installs them)");
    Exports exports;
    exports.answer = answer;
    // The known contents tell afterwards whether the file was replaced, since its name is the same
    // in both cases.
    QVERIFY(FileBytes::write(exports.path(QStringLiteral("other/film.avi")), "the previous movie"));
    auto popup = exports.make(AviKind);
    popup->resetFields();
    // Moves away from the remembered "outputs", so the last check can tell whether the export
    // stored the new folder.
    exports.click(*popup, QStringLiteral("other"));
    QSignalSpy accepted(popup.get(), &QDialog::accepted);
    field<QLineEdit>(*popup, "fileNameField")->setText(QStringLiteral("film"));
    popup->onExportClicked();
    QCOMPARE(exports.messages.size(), 1);
    QCOMPARE(exports.messages.first().text, QStringLiteral("File film.avi already exists.\nDo you want to replace it?"));
    QCOMPARE(exports.messages.first().buttons, (QStringList{"Yes", "No", "Cancel"}));
    QCOMPARE(FileBytes::read(exports.path(QStringLiteral("other/film.avi"))) != "the previous movie", replaced);
    QCOMPARE(accepted.size() > 0, closed);
    QCOMPARE(TApp::instance()->getLastMovieExportFolder() == exports.path(QStringLiteral("other")), remembered);
  }

  // The exposure-sheet export asks before it writes over a PDF; without a yes the PDF stays and the dialog open.
  void pdfOverwriteQuestion()
  {
    Exports exports;
    // This question has only Yes and Cancel, so 2 means Cancel here, where in the movie dialogs it
    // means No.
    exports.answer = 2;
    QVERIFY(FileBytes::write(exports.path(QStringLiteral("other/sheet.pdf")), "the previous sheet"));
    auto popup = exports.make(PdfKind);
    popup->resetFields();
    exports.click(*popup, QStringLiteral("other"));
    QSignalSpy accepted(popup.get(), &QDialog::accepted);
    field<QLineEdit>(*popup, "fileNameField")->setText(QStringLiteral("sheet"));
    popup->onExportClicked();
    QCOMPARE(exports.messages.size(), 1);
    QCOMPARE(exports.messages.first().text,
             QStringLiteral("File sheet.pdf already exists.\nDo you want to overwrite?"));
    QCOMPARE(exports.messages.first().buttons, (QStringList{"Yes", "Cancel"}));
    QCOMPARE(FileBytes::read(exports.path(QStringLiteral("other/sheet.pdf"))), QByteArray("the previous sheet"));
    QCOMPARE(accepted.size(), 0);
  }

  // A dangling link needs rows of its own because an ordinary existence check follows the link and
  // reports that no file is there.
  void linkAtTheMoviesPathIsAskedAbout_data()
  {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("dangling");
    QTest::newRow("avi, link to a file outside") << int(AviKind) << "film.avi" << false;
    QTest::newRow("avi, dangling link") << int(AviKind) << "film.avi" << true;
    QTest::newRow("quicktime, dangling link") << int(QuickTimeKind) << "film.mov" << true;
    QTest::newRow("swf, link to a file outside") << int(FlashKind) << "film.swf" << false;
    QTest::newRow("swf, dangling link") << int(FlashKind) << "film.swf" << true;
  }

  // A link where the movie goes, dangling or not, is a file that is there: the dialog asks before replacing it,
  // and Yes replaces the link itself, never what it points at outside the folder.
  void linkAtTheMoviesPathIsAskedAbout()
  {
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(bool, dangling);
    if (!MovieProbe::haveTools())
      QSKIP("ffprobe, ffmpeg and sox are needed (./test.sh installs them)");
    Exports exports;
    const LinkedPath linked(name, dangling, QStringLiteral("other"), exports.dir.path());
    QVERIFY(linked.isValid());
    auto popup = exports.make(Kind(kind));
    popup->resetFields();
    exports.click(*popup, QStringLiteral("other"));
    // Types the name without its suffix, "film" for "film.avi", so the dialog's own suffix has to
    // lead it to the link.
    field<QLineEdit>(*popup, "fileNameField")->setText(QFileInfo(name).completeBaseName());
    popup->onExportClicked();
    QCOMPARE(exports.messages.size(), 1);
    QCOMPARE(exports.messages.first().text,
             QStringLiteral("File %1 already exists.\nDo you want to replace it?").arg(name));
    // The fixture answers Yes by default, so the export goes ahead. Writing through the link would
    // change or create the file outside, which this check would catch.
    QVERIFY(linked.outsideUntouched());
    QVERIFY(linked.replacedByFile());
    QVERIFY(QFileInfo(linked.path()).size() > 0);
  }

  // The scenes last 4, 6, 2, 0 and 4 frames. Scenes 2 to 4 therefore give 6 + 2 + 0 = 8, and 3 to
  // 5 give 2 + 0 + 4 = 6. A reversed range, or one past scene 5, writes nothing and brings up no
  // message.
  void sceneRange_data()
  {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<qint64>("frames"); // -1: nothing written
    QTest::addColumn<bool>("zeroFramesWarning");
    QTest::newRow("every scene") << "1" << "5" << qint64(16) << false;
    QTest::newRow("scene 2 alone") << "2" << "2" << qint64(6) << false;
    QTest::newRow("scenes 2 to 3") << "2" << "3" << qint64(8) << false;
    QTest::newRow("range reversed") << "3" << "2" << qint64(-1) << false;
    QTest::newRow("beyond the scenes") << "2" << "7" << qint64(-1) << false;
    QTest::newRow("only a scene without panels") << "4" << "4" << qint64(-1) << true;
    QTest::newRow("starting on a scene without panels") << "4" << "5" << qint64(4) << false;
    QTest::newRow("ending on a scene without panels") << "2" << "4" << qint64(8) << false;
    QTest::newRow("a scene without panels inside") << "3" << "5" << qint64(6) << false;
  }

  // The range of scenes becomes the range from the first to the last panel of its scenes with frames; only a
  // range without any gives the warning that the storyboard's duration is 0 frames.
  void sceneRange()
  {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(qint64, frames);
    QFETCH(bool, zeroFramesWarning);
    if (!MovieProbe::haveTools())
      QSKIP("ffprobe, ffmpeg and sox are needed (./test.sh installs them)");
    // Scene 4 has no panels, so it has neither a first nor a last panel from which a range could
    // be taken.
    Exports exports({{2, 2}, {3, 1, 2}, {2}, {}, {4}});
    auto popup = exports.make(QuickTimeKind);
    popup->resetFields();
    field<IntLineEdit>(*popup, "fromField")->setText(from);
    field<IntLineEdit>(*popup, "toField")->setText(to);
    popup->onExportClicked();
    const QString path = exports.path(QStringLiteral("outputs/Untitled.mov"));
    QCOMPARE(QFileInfo::exists(path), frames >= 0);
    if (frames >= 0)
      QCOMPARE(MovieProbe::stream(path, QStringLiteral("video")).frames, frames);
    // Gathers the texts first, so one comparison covers both the number of messages and their
    // wording, and a failure prints them.
    QStringList warnings;
    for (const MsgBoxRequest &request : exports.messages)
      warnings << request.text;
    QCOMPARE(warnings, zeroFramesWarning ? QStringList{QStringLiteral("It is not possible to generate the animatic.\n"
                                                                      "The storyboard duration is 0 frames.")}
                                         : QStringList());
  }

  // The shrink factor used is the next opening's, and the storyboard's; the movie folder is shared by the
  // animatic dialogs.
  void shrinkAndFolderCarryOver()
  {
    if (!MovieProbe::haveTools())
      QSKIP("ffprobe, ffmpeg and sox are needed (./test.sh installs them)");
    Exports exports;
    auto quickTime = exports.make(QuickTimeKind);
    quickTime->resetFields();
    exports.click(*quickTime, QStringLiteral("other"));
    // A factor of 2 turns the camera's width of 64 into a movie 32 wide.
    field<IntLineEdit>(*quickTime, "shrinkField")->setText(QStringLiteral("2"));
    quickTime->onExportClicked();
    QCOMPARE(MovieProbe::stream(exports.path(QStringLiteral("other/Untitled.mov")), QStringLiteral("video")).width, 32);
    QCOMPARE(exports.opened.urls.size(), 1);
    QCOMPARE(TApp::instance()->getShrinkFactor(), 2);
    QCOMPARE(TApp::instance()->getStoryBoardHandle()->getStoryBoard()->getShrink(), 2);
    // A second dialog of another format shows that the values come from the shared state and not
    // from the first dialog's widgets.
    auto avi = exports.make(AviKind);
    avi->resetFields();
    QCOMPARE(field<IntLineEdit>(*avi, "shrinkField")->text(), QStringLiteral("2"));
    QCOMPARE(field<QLineEdit>(*avi, "saveInField")->text(), QStringLiteral("other"));
  }

  // Only the AVI and Final Cut dialogs have the codec list, as the table of reset() also states.
  void codecChoice_data()
  {
    QTest::addColumn<int>("kind");
    QTest::newRow("avi") << int(AviKind);
    QTest::newRow("final cut") << int(FinalCutKind);
  }

  // Picking a codec changes the AVI output settings at once, says what the codec restricts and lets only Motion
  // JPEG be configured; the list is the writer's.
  void codecChoice()
  {
    QFETCH(int, kind);
    Exports exports;
    auto popup = exports.make(Kind(kind));
    auto *combo = field<QComboBox>(*popup, "codecCombo");
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
      items << combo->itemText(i);
    // The comparison includes the order, so a list kept separately in the dialog would fail as
    // soon as the writer's changed.
    QCOMPARE(items, TMovieFormat::aviCodecNames());
    // Holds for the second row only because cleanup() restores Motion JPEG after the first.
    QCOMPARE(combo->currentText(), QStringLiteral("Motion JPEG"));
    QVERIFY(field<QLabel>(*popup, "restrictionsLabel")->text().isEmpty());
    combo->setCurrentText(QStringLiteral("FFV1"));
    // Export has not been pressed yet: the choice alone must already have reached the shared
    // settings.
    QCOMPARE(aviCodec(), QStringLiteral("FFV1"));
    QVERIFY(!field<QLabel>(*popup, "restrictionsLabel")->text().isEmpty());
    QVERIFY(!field<QPushButton>(*popup, "configureButton")->isEnabled());
    combo->setCurrentText(QStringLiteral("Motion JPEG"));
    QVERIFY(field<QPushButton>(*popup, "configureButton")->isEnabled());
    field<QPushButton>(*popup, "cancelButton")->click();
    QCOMPARE(aviCodec(), QStringLiteral("Motion JPEG"));
  }

  // A board whose last scene was just added, without panels, exports all its frames from the dialog as it opens.
  void lastSceneEmpty()
  {
    if (!MovieProbe::haveTools())
      QSKIP("ffprobe, ffmpeg and sox are needed (./test.sh installs them)");
    // The scenes last 100, 50 and 0 frames. The range still opens as 1 to 3, since the empty scene
    // is counted, and the movie must have all 150 frames.
    Exports exports({{50, 50}, {50}, {}});
    auto popup = exports.make(QuickTimeKind);
    popup->resetFields();
    QCOMPARE(field<IntLineEdit>(*popup, "toField")->text(), QStringLiteral("3"));
    popup->onExportClicked();
    QCOMPARE(exports.messages.size(), 0);
    QCOMPARE(MovieProbe::stream(exports.path(QStringLiteral("outputs/Untitled.mov")), QStringLiteral("video")).frames,
             qint64(150));
  }

  void missingFolderFallsBack_data()
  {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("withDocument");
    QTest::newRow("quicktime, a saved storyboard") << int(QuickTimeKind) << true;
    QTest::newRow("quicktime, an unsaved storyboard") << int(QuickTimeKind) << false;
    QTest::newRow("quarv, a saved storyboard") << int(QuarvKind) << true;
    QTest::newRow("celaction, an unsaved storyboard") << int(CelActionKind) << false;
    QTest::newRow("pdf, a saved storyboard") << int(PdfKind) << true;
  }

  // A remembered folder that is gone gives way to the open storyboard's folder, or to the documents folder for a
  // storyboard never saved.
  void missingFolderFallsBack()
  {
    QFETCH(int, kind);
    QFETCH(bool, withDocument);
    Exports exports;
    // The folder "gone" is never created. This replaces the existing folder that the fixture
    // stored, so it has to come after the constructor and before resetFields().
    exports.rememberEverywhere(exports.path(QStringLiteral("gone")));
    auto popup = exports.make(Kind(kind));
    if (withDocument)
      popup->setOpenDocument(exports.path(QStringLiteral("other/board.qsb")));
    popup->resetFields();
    // Expects the same order as the dialog on the machine at hand: the documents folder if it is
    // there, otherwise the home folder, as on a system without one.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString expected = withDocument                    ? exports.path(QStringLiteral("other"))
                             : QFileInfo(documents).isDir() ? documents
                                                             : QDir::homePath();
    QCOMPARE(exports.folders.filePath(popup->getChosenFolder()), expected);
    QCOMPARE(field<QLineEdit>(*popup, "saveInField")->text(), QFileInfo(expected).fileName());
  }

  // Export without a folder (the one chosen is gone) says so and keeps the dialog open.
  void noFolderSaysSo()
  {
    Exports exports;
    auto popup = exports.make(QuickTimeKind);
    popup->resetFields();
    // An invalid index stands for the vanished folder. It has to come after resetFields(), which
    // would choose a folder again.
    popup->onIndexClicked(QModelIndex());
    QSignalSpy accepted(popup.get(), &QDialog::accepted);
    popup->onExportClicked();
    QCOMPARE(accepted.size(), 0);
    QCOMPARE(exports.messages.size(), 1);
    QCOMPARE(exports.messages.first().type, WARNING);
    QVERIFY2(exports.messages.first().text.contains(QStringLiteral("No folder")),
             qPrintable(exports.messages.first().text));
  }

  // Seven name fields with four bad names each make 28 rows. The Quarv dialog appears twice
  // because its project name and scene name are checked separately.
  void namesRefused_data()
  {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("nameField");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("said"); // a part of the message
    struct NameField
    {
      const char *dialog;
      Kind kind;
      const char *field;
    };
    const NameField fields[] = {{"quicktime", QuickTimeKind, "fileNameField"},
                                {"final cut", FinalCutKind, "fileNameField"},
                                {"images", ImageKind, "fileNameField"},
                                {"celaction", CelActionKind, "fileNameField"},
                                {"pdf", PdfKind, "fileNameField"},
                                {"quarv project", QuarvKind, "projectNameField"},
                                {"quarv scene", QuarvKind, "sceneNameField"}};
    for (const NameField &named : fields) {
      // Builds row names such as "pdf, a/b", so a failure tells both the dialog and the name.
      const auto row = [&](const char *what) { return QByteArray(named.dialog) + ", " + what; };
      for (const QString &name : {QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral("..")})
        QTest::newRow(row(qPrintable(name)).constData())
            << int(named.kind) << named.field << name << name + QStringLiteral(" is not a single name");
      QTest::newRow(row("empty").constData()) << int(named.kind) << named.field << "" << "The name is empty";
    }
  }

  // A name typed into a dialog is one name in the chosen folder: a name with a folder in it, "..", or none at
  // all is refused with a message, nothing is written, and the dialog stays open.
  void namesRefused()
  {
    QFETCH(int, kind);
    QFETCH(QString, nameField);
    QFETCH(QString, name);
    QFETCH(QString, said);
    Exports exports;
    // With the folder "a" present, "a/b" could really be written, so its refusal must come from
    // the check of the name and not from a missing folder.
    QDir(exports.path(QStringLiteral("outputs"))).mkpath(QStringLiteral("a"));
    auto popup = exports.make(Kind(kind));
    popup->resetFields();
    // Only the field under test is spoiled; the others keep the valid names from the reset, so the
    // single message must be about this one.
    field<QLineEdit>(*popup, qPrintable(nameField))->setText(name);
    QSignalSpy accepted(popup.get(), &QDialog::accepted);
    popup->onExportClicked();
    QCOMPARE(accepted.size(), 0);
    QCOMPARE(exports.messages.size(), 1);
    QCOMPARE(exports.messages.first().type, WARNING);
    QVERIFY2(exports.messages.first().text.contains(said), qPrintable(exports.messages.first().text));
    QStringList written;
    // Searches from the temporary folder and not from "outputs", because "../x" would land one
    // level above it. Hidden files are included so that a name starting with a dot is seen too.
    QDirIterator files(exports.dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
      written << files.next();
    QCOMPARE(written, QStringList());
  }
};

// Creates the application object that the widgets need before it runs the tests. The moc include
// after it is required because classes with Q_OBJECT are defined in this source file.
QTEST_MAIN(TestExportDialogs)
#include "tst_exportdialogs.moc"
