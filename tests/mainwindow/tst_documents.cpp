#include "actionlookup.h"
#include "activewindow.h"
#include "basictools.h"
#include "filebytes.h"
#include "windowprogram.h"
#include "fullscreenviewframe.h"
#include "hvtabbar.h"
#include "layer.h"
#include "layerselection.h"
#include "mainwindow.h"
#include "modalanswer.h"
#include "msgbox.h"
#include "panel.h"
#include "panelcommands.h"
#include "panelhandle.h"
#include "panelselection.h"
#include "scene.h"
#include "sketch.h"
#include "sidefolderjournal.h"
#include "sketcharea.h"
#include "storyboard.h"
#include "storyboardclipboard.h"
#include "storyboardhandle.h"
#include "storyboardsettingspopup.h"
#include "storyboardxmlreader.h"
#include "tapp.h"
#include "arrow.h"
#include "camera.h"
#include "dialogue.h"
#include "paintwarnings.h"
#include "textbox.h"
#include "transition.h"
#include "xsheetpage.h"
#include "xsheetthumb.h"
#include "textedit.h"
#include "texttool.h"
#include "toolhandle.h"
#include "pipeunblocker.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTextCursor>
#include <QTextDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <functional>

#include <sys/stat.h>

// The document commands driven as a user drives them: the window's actions and shortcuts, the settings dialog
// filled and accepted, strokes dragged on the full-screen canvas, and the file dialogs and message boxes
// answered through their hooks.
class TestDocuments : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();

  void settingsDialogCanvasSizeRange();
  void settingsDialogForCurrentStoryboard();
  void newGivesOneSceneAsUndoableStep();
  void newCancelledKeepsNoStoryboard();
  void drawSaveAndLoadRoundTrip();
  void saveAsAppendsSuffixOnlyWithoutOne();
  void backupNameStripsFinalSuffixOnly();
  void failedSaveKeepsDocumentAndModifiedFlag();
  void sharedSideFolderWarnsFirst();
  void recentFilesKeepFiveNewestFirst();
  void saveQuestionGuardsEveryWayOut_data();
  void saveQuestionGuardsEveryWayOut();
  void saveInMidStrokeKeepsTheWholeStroke();
  void undoDuringStrokeKeepsHistoryExact();
  void hidingLayerInTabsAsksBeforeClosing();
  void fullScreenFollowsPanelsAndLayers();
  void unreadableFileLeavesNewStoryboard();
  void pipeAsTheDocumentOpensAsMissing_data();
  void pipeAsTheDocumentOpensAsMissing();
  void openedFileIsSavedWholeByTheWindow();
  void itemToolsAndRichTextThroughSaveAndLoad();
  void retypedTextBoxIsOneStepAndAskedAbout();
  void failedReadWarnsOnceAndLeavesAnEmptyStoryboard();
  void replacedDocumentTakesTheClipboardAlong_data();
  void replacedDocumentTakesTheClipboardAlong();
  void strangeSaveJournalIsLeftAloneWithAWarning();
  void pictureNotReadAtOpenIsToldAndKept_data();
  void pictureNotReadAtOpenIsToldAndKept();
  void setAsideFileWithoutItsRecordIsKeptAndTold_data();
  void setAsideFileWithoutItsRecordIsKeptAndTold();
  void pictureRewrittenWhileOpenIsTheLayersOwn_data();
  void pictureRewrittenWhileOpenIsTheLayersOwn();

private:
  StoryBoardHandle *handle() const { return TApp::instance()->getStoryBoardHandle(); }
  StoryBoard *storyBoard() const { return handle()->getStoryBoard(); }
  // Runs New through its shortcut with the settings dialog filled and accepted (or cancelled); false when no
  // dialog came.
  bool newStoryBoard(const QSize &canvas = QSize(160, 120), bool accept = true);
  // Answers the next message boxes in order; every question asked is recorded.
  void installAnswerHook();
  void answerMessages(const QList<int> &answers);
  // Answers the file dialogs with a path.
  void answerFileDialogs(const QString &path);
  FullScreenViewFrame *fullScreenFrame() const { return m_window->findChild<FullScreenViewFrame *>(); }
  // Presses a key of the window's shortcuts once the window is active: false, with the test failed, when it is not
  // within 30 s.
  bool pressShortcut(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  void enterFullScreen();
  void dragStroke(SketchArea *area, const QList<QPoint> &points, bool release = true);
  QImage backgroundPixels() const;
  void drawStrokeAndSave(const QString &path);

  MainWindow *m_window = nullptr;
  QTemporaryDir *m_folder = nullptr;
  QStringList m_questions;
  QList<int> m_answers;
};

void TestDocuments::initTestCase()
{
  PaintWarnings::failOnThem();
  setUpWindowProgram(QStringLiteral("HalvernTest"), QStringLiteral("tst_mainwindow_documents"));
  installAnswerHook();
}

void TestDocuments::installAnswerHook()
{
  setMsgBoxAnswerHook([this](const MsgBoxRequest &request) {
    m_questions << request.text;
    return m_answers.isEmpty() ? 0 : m_answers.takeFirst();
  });
}

void TestDocuments::init()
{
  QSettings().clear();
  m_questions.clear();
  m_answers.clear();
  m_folder = new QTemporaryDir;
  m_window = new MainWindow;
  m_window->show();
  QApplication::setActiveWindow(m_window);
  QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void TestDocuments::cleanup()
{
  // The window goes without its question, whatever a test left behind.
  handle()->setModified(false);
  delete m_window;
  m_window = nullptr;
  handle()->setStoryBoard(nullptr);
  FileMenuCommands::setFileDialogHook(FileMenuCommands::FileDialogHook());
  delete m_folder;
}

void TestDocuments::answerMessages(const QList<int> &answers)
{
  m_answers = answers;
  m_questions.clear();
}

void TestDocuments::answerFileDialogs(const QString &path)
{
  FileMenuCommands::setFileDialogHook([path](bool, const QString &, const QString &, const QString &) { return path; });
}

bool TestDocuments::newStoryBoard(const QSize &canvas, bool accept)
{
  const ModalAnswer<StoryboardSettingsPopup> answer([&](StoryboardSettingsPopup *dialog) {
    dialog->findChild<QLineEdit *>(QStringLiteral("titleField"))->setText(QStringLiteral("Pilot"));
    dialog->findChild<QSpinBox *>(QStringLiteral("frameRateField"))->setValue(24);
    dialog->findChild<QLineEdit *>(QStringLiteral("widthField"))->setText(QString::number(canvas.width()));
    dialog->findChild<QLineEdit *>(QStringLiteral("heightField"))->setText(QString::number(canvas.height()));
    const QString button = accept ? QStringLiteral("okButton") : QStringLiteral("cancelButton");
    QTest::mouseClick(dialog->findChild<QPushButton *>(button), Qt::LeftButton);
  });
  if (!pressShortcut(Qt::Key_N, Qt::ControlModifier))
    return false;
  // The window manager gives the window back its activation when the dialog closes; offscreen the test does.
  QApplication::setActiveWindow(m_window);
  return QTest::qWaitForWindowActive(m_window) && answer.seen();
}

bool TestDocuments::pressShortcut(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
  // A save's or an opening's progress, which shows once the work has lasted half a second (on a loaded machine too),
  // takes the activation, which the window gets back through the event loop after the progress has gone.
  if (!ActiveWindow::waitFor(m_window))
    return false;
  QTest::keyClick(m_window, key, modifiers);
  return true;
}

void TestDocuments::enterFullScreen()
{
  QVERIFY(pressShortcut(Qt::Key_F));
  auto *stack = m_window->findChild<QStackedWidget *>();
  QCOMPARE(stack->currentWidget(), fullScreenFrame());
  QVERIFY(static_cast<QWidget *>(m_window)->isFullScreen());
  QVERIFY(QTest::qWaitForWindowExposed(m_window, 30000));
}

void TestDocuments::dragStroke(SketchArea *area, const QList<QPoint> &points, bool release)
{
  QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, points.first());
  for (const QPoint &point : points.mid(1))
    QTest::mouseMove(area, point);
  if (release)
    QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, points.last());
}

QImage TestDocuments::backgroundPixels() const
{
  Halvern::Panel *panel = storyBoard() ? storyBoard()->getPanel(0) : nullptr;
  return panel ? panel->getSketch()->getLayer(0)->getImage().convertToFormat(QImage::Format_ARGB32_Premultiplied)
               : QImage();
}

void TestDocuments::drawStrokeAndSave(const QString &path)
{
  QVERIFY(newStoryBoard());
  enterFullScreen();
  SketchArea *area = fullScreenFrame()->getSketchArea();
  const QPoint centre = area->rect().center();
  dragStroke(area, {centre - QPoint(60, 30), centre, centre + QPoint(60, 30)});
  answerFileDialogs(path);
  QVERIFY(m_window->files().saveAs());
  // New and Load are off in full screen.
  QVERIFY(pressShortcut(Qt::Key_F));
  QVERIFY(!static_cast<QWidget *>(m_window)->isFullScreen());
}

void TestDocuments::settingsDialogCanvasSizeRange()
{
  StoryboardSettingsPopup dialog(true);
  auto *width = dialog.findChild<QLineEdit *>(QStringLiteral("widthField"));
  auto *height = dialog.findChild<QLineEdit *>(QStringLiteral("heightField"));
  auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("okButton"));
  height->setText(QStringLiteral("480"));
  const QList<QPair<QString, bool>> cases = {
      {QString(), false}, {QStringLiteral("0"), false}, {QStringLiteral("1"), true}, {QStringLiteral("5000"), true}};
  for (const auto &entry : cases) {
    width->setText(entry.first);
    QCOMPARE(ok->isEnabled(), entry.second);
  }
  // Beyond 5000 nothing is accepted: a fifth digit cannot be typed and four digits above 5000 keep OK off.
  width->clear();
  QTest::keyClicks(width, QStringLiteral("6000"));
  QVERIFY(!ok->isEnabled());
  QTest::keyClicks(width, QStringLiteral("1"));
  QCOMPARE(width->text(), QStringLiteral("6000"));
  width->clear();
  QTest::keyClicks(width, QStringLiteral("4999"));
  QVERIFY(ok->isEnabled());
  QCOMPARE(dialog.getCanvasSize(), QSize(4999, 480));
}

void TestDocuments::settingsDialogForCurrentStoryboard()
{
  QVERIFY(newStoryBoard(QSize(320, 240)));
  StoryboardSettingsPopup dialog(false);
  dialog.resetFields(false);
  auto *width = dialog.findChild<QLineEdit *>(QStringLiteral("widthField"));
  QVERIFY(!width->isEnabled());
  QCOMPARE(width->text(), QStringLiteral("320"));
  QCOMPARE(dialog.getTitle(), QStringLiteral("Pilot"));
  dialog.findChild<QSpinBox *>(QStringLiteral("frameRateField"))->setValue(30);
  width->setText(QStringLiteral("999"));
  handle()->setModified(false);
  dialog.findChild<QPushButton *>(QStringLiteral("okButton"))->click();
  QCOMPARE(dialog.result(), int(QDialog::Accepted));
  QCOMPARE(storyBoard()->getFps(), 30);
  QCOMPARE(TApp::instance()->getPreferences().fps, 30);
  QCOMPARE(storyBoard()->getCanvasSize(), QSize(320, 240));
  QCOMPARE(TApp::instance()->getPreferences().canvasSize, QSize(320, 240));
  QVERIFY(handle()->isModified());

  // The New instance keeps what was typed for the previous storyboard, starts the offset at 0 and takes the
  // current storyboard's frame rate; Cancel writes nothing.
  StoryboardSettingsPopup forNew(true);
  forNew.findChild<QLineEdit *>(QStringLiteral("titleField"))->setText(QStringLiteral("Typed"));
  storyBoard()->setFrameCountOffset(48);
  forNew.resetFields(true);
  QCOMPARE(forNew.getTitle(), QStringLiteral("Typed"));
  QCOMPARE(forNew.getTimecodeOffset(), 0);
  QCOMPARE(forNew.getFrameRate(), 30);
  QCOMPARE(forNew.getCanvasSize(), QSize(320, 240));
  forNew.findChild<QSpinBox *>(QStringLiteral("frameRateField"))->setValue(12);
  forNew.findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
  QCOMPARE(storyBoard()->getTitle(), QStringLiteral("Pilot"));
  QCOMPARE(storyBoard()->getFps(), 30);
  QCOMPARE(TApp::instance()->getPreferences().fps, 30);
}

void TestDocuments::newGivesOneSceneAsUndoableStep()
{
  QCOMPARE(storyBoard(), nullptr);
  m_window->setNotesHtml(QStringLiteral("<p>Notes of the storyboard before</p>"));
  QVERIFY(newStoryBoard(QSize(160, 120)));
  QVERIFY(storyBoard());
  QVERIFY(m_window->getNotesHtml().isEmpty());
  QCOMPARE(storyBoard()->getSceneCount(), 1);
  QCOMPARE(storyBoard()->getScene(0)->getPanelCount(), 1);
  QCOMPARE(storyBoard()->getCanvasSize(), QSize(160, 120));
  QCOMPARE(storyBoard()->getTitle(), QStringLiteral("Pilot"));
  QCOMPARE(storyBoard()->getFps(), 24);
  QUndoStack *stack = m_window->getUndoStack();
  QCOMPARE(stack->count(), 1);
  QCOMPARE(stack->undoText(), QStringLiteral("Add Scene"));
  QVERIFY(handle()->isModified());
  QCOMPARE(TApp::instance()->getPanelHandle()->getPanel(), storyBoard()->getPanel(0));
  QCOMPARE(m_window->windowTitle(), TApp::instance()->getAppName());
  QVERIFY(m_window->files().getCurrentFile().isEmpty());
}

void TestDocuments::newCancelledKeepsNoStoryboard()
{
  QVERIFY(newStoryBoard(QSize(160, 120), false));
  // The empty storyboard the dialog read its defaults from stays, without a scene and unmodified.
  QVERIFY(storyBoard());
  QCOMPARE(storyBoard()->getSceneCount(), 0);
  QVERIFY(!handle()->isModified());
  QCOMPARE(m_window->getUndoStack()->count(), 0);
}

void TestDocuments::drawSaveAndLoadRoundTrip()
{
  QVERIFY(newStoryBoard(QSize(640, 480)));
  enterFullScreen();
  SketchArea *area = fullScreenFrame()->getSketchArea();
  QCOMPARE(area->getSketch(), storyBoard()->getPanel(0)->getSketch());
  const QImage blank = backgroundPixels();
  const QPoint centre = area->rect().center();
  QList<QPoint> zigzag;
  for (int i = 0; i <= 16; ++i)
    zigzag << centre + QPoint(-240 + 30 * i, i % 2 ? -120 : 120);
  dragStroke(area, zigzag);
  const QImage drawn = backgroundPixels();
  QVERIFY(drawn != blank);
  QCOMPARE(m_window->getUndoStack()->count(), 2);

  QVERIFY(pressShortcut(Qt::Key_Z, Qt::ControlModifier));
  QCOMPARE(backgroundPixels(), blank);
  QVERIFY(pressShortcut(Qt::Key_Y, Qt::ControlModifier));
  QCOMPARE(backgroundPixels(), drawn);

  const QString typed = m_folder->filePath(QStringLiteral("film"));
  const QString file = typed + QStringLiteral(".qsb");
  answerFileDialogs(typed);
  QVERIFY(pressShortcut(Qt::Key_S, Qt::ControlModifier));
  QVERIFY(QFileInfo(file).isFile());
  const QDir side(m_folder->filePath(QStringLiteral("film")));
  QVERIFY(side.exists());
  QVERIFY(!side.entryList({QStringLiteral("*.png")}, QDir::Files).isEmpty());
  QVERIFY(!handle()->isModified());
  QCOMPARE(m_window->files().getCurrentFile(), file);
  QCOMPARE(m_window->windowTitle(), QStringLiteral("film.qsb - ") + TApp::instance()->getAppName());
  QCOMPARE(TApp::instance()->getStoryName(), QStringLiteral("film"));
  QVERIFY(!QFileInfo::exists(m_folder->filePath(QStringLiteral("film.bak"))));

  // A second save backs the first version up once; a third leaves that backup as it was.
  QFile first(file);
  QVERIFY(first.open(QIODevice::ReadOnly));
  const QByteArray firstContent = first.readAll();
  first.close();
  storyBoard()->setTitle(QStringLiteral("Second"));
  QVERIFY(m_window->files().save());
  QFile backup(m_folder->filePath(QStringLiteral("film.bak")));
  QVERIFY(backup.open(QIODevice::ReadOnly));
  QCOMPARE(backup.readAll(), firstContent);
  backup.close();
  storyBoard()->setTitle(QStringLiteral("Third"));
  QVERIFY(m_window->files().save());
  QVERIFY(backup.open(QIODevice::ReadOnly));
  QCOMPARE(backup.readAll(), firstContent);
  backup.close();

  // Save As under another name takes every picture into the new side folder; the window now edits the copy.
  const QStringList pictures = side.entryList({QStringLiteral("*.png")}, QDir::Files);
  answerFileDialogs(m_folder->filePath(QStringLiteral("copy")));
  QVERIFY(m_window->files().saveAs());
  QCOMPARE(QDir(m_folder->filePath(QStringLiteral("copy"))).entryList({QStringLiteral("*.png")}, QDir::Files).size(),
           pictures.size());
  QVERIFY(m_window->files().saveFile(file));

  // Load through the dialog: the same pixels come back, the first panel current, nothing to undo.
  QVERIFY(pressShortcut(Qt::Key_F));
  QVERIFY(!static_cast<QWidget *>(m_window)->isFullScreen());
  // A title in memory only, unmarked, shows whether the file was read again.
  storyBoard()->setTitle(QStringLiteral("Memory only"));
  answerFileDialogs(file);
  QVERIFY(pressShortcut(Qt::Key_L, Qt::ControlModifier));
  QCOMPARE(m_questions.size(), 0);
  QCOMPARE(storyBoard()->getPanelCount(), 1);
  QCOMPARE(storyBoard()->getTitle(), QStringLiteral("Third"));
  QCOMPARE(backgroundPixels(), drawn);
  QCOMPARE(TApp::instance()->getPanelHandle()->getPanel(), storyBoard()->getPanel(0));
  QCOMPARE(m_window->getUndoStack()->count(), 0);
  QVERIFY(!handle()->isModified());

  // A look at the window with the drawn panel, left in the build folder.
  m_window->resize(1024, 700);
  QVERIFY(m_window->grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/documents_window.png")));
  enterFullScreen();
  QVERIFY(m_window->grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/documents_fullscreen.png")));
}

void TestDocuments::saveAsAppendsSuffixOnlyWithoutOne()
{
  QVERIFY(newStoryBoard());
  answerFileDialogs(m_folder->filePath(QStringLiteral("film.txt")));
  QVERIFY(m_window->files().saveAs());
  QVERIFY(QFileInfo::exists(m_folder->filePath(QStringLiteral("film.txt"))));
  QVERIFY(!QFileInfo::exists(m_folder->filePath(QStringLiteral("film.txt.qsb"))));
  // A cancelled dialog saves nothing and keeps the flag.
  handle()->setModified(true);
  answerFileDialogs(QString());
  QVERIFY(!m_window->files().saveAs());
  QVERIFY(handle()->isModified());
}

void TestDocuments::backupNameStripsFinalSuffixOnly()
{
  QVERIFY(newStoryBoard());
  QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("takes.qsb.d")));
  const QString upper = m_folder->filePath(QStringLiteral("takes.qsb.d/Film.QSB"));
  QVERIFY(m_window->files().saveFile(upper));
  QVERIFY(m_window->files().saveFile(upper));
  QVERIFY(QFileInfo::exists(m_folder->filePath(QStringLiteral("takes.qsb.d/Film.bak"))));
  QCOMPARE(QDir(m_folder->filePath(QStringLiteral("takes.qsb.d"))).entryList({QStringLiteral("*.bak")}).size(), 1);
}

void TestDocuments::failedSaveKeepsDocumentAndModifiedFlag()
{
  const QString file = m_folder->filePath(QStringLiteral("film.qsb"));
  drawStrokeAndSave(file);
  QFile saved(file);
  QVERIFY(saved.open(QIODevice::ReadOnly));
  const QByteArray content = saved.readAll();
  saved.close();

  // A file standing where the side folder must be makes the save fail before anything is replaced.
  QVERIFY(QDir(m_folder->filePath(QStringLiteral("film"))).removeRecursively());
  QFile blocker(m_folder->filePath(QStringLiteral("film")));
  QVERIFY(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  storyBoard()->setTitle(QStringLiteral("Changed"));
  handle()->setModified(true);
  answerMessages({1});
  QVERIFY(!m_window->files().saveFile(file));
  QCOMPARE(m_questions.size(), 1);
  QVERIFY(handle()->isModified());
  QVERIFY(saved.open(QIODevice::ReadOnly));
  QCOMPARE(saved.readAll(), content);
  saved.close();

  // A path the system cannot write reports its reason in the file error text.
  QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("taken.qsb")));
  answerMessages({1});
  QVERIFY(!m_window->files().saveFile(m_folder->filePath(QStringLiteral("taken.qsb"))));
  QCOMPARE(m_questions.size(), 1);
  const QString taken = m_folder->filePath(QStringLiteral("taken.qsb"));
  const QString expectedStart = QStringLiteral("Cannot write file %1:\n").arg(taken);
  QVERIFY2(m_questions.first().startsWith(expectedStart), qPrintable(m_questions.first()));
  QCOMPARE(m_window->files().getCurrentFile(), file);
}

void TestDocuments::sharedSideFolderWarnsFirst()
{
  QVERIFY(newStoryBoard());
  const QString film = m_folder->filePath(QStringLiteral("film.qsb"));
  QVERIFY(m_window->files().saveFile(film));
  QVERIFY(m_questions.isEmpty());

  // "film.v2.qsb" would keep its pictures in the side folder "film" too.
  QVERIFY(newStoryBoard());
  const QString take = m_folder->filePath(QStringLiteral("film.v2.qsb"));
  answerMessages({2});
  QVERIFY(!m_window->files().saveFile(take));
  QCOMPARE(m_questions.size(), 1);
  QVERIFY(m_questions.first().contains(QStringLiteral("film.qsb")));
  // The question says what sharing means for the other document.
  QVERIFY2(m_questions.first().contains(QStringLiteral("under the same file names")) &&
               m_questions.first().contains(QStringLiteral("is refused, so that film.qsb stays whole")),
           qPrintable(m_questions.first()));
  QVERIFY(!QFileInfo::exists(take));

  answerMessages({1});
  QVERIFY(m_window->files().saveFile(take));
  QCOMPARE(m_questions.size(), 1);
  QVERIFY(QFileInfo::exists(take));

  // Saving again over its own file asks nothing more.
  answerMessages({});
  QVERIFY(m_window->files().saveFile(take));
  QVERIFY(m_questions.isEmpty());
}

void TestDocuments::recentFilesKeepFiveNewestFirst()
{
  QVERIFY(newStoryBoard());
  QStringList paths;
  for (const char *name : {"a", "b", "c", "d", "e", "f"}) {
    paths << m_folder->filePath(QString::fromLatin1(name) + QStringLiteral(".qsb"));
    QVERIFY(m_window->files().saveFile(paths.last()));
  }
  const QStringList expected = {paths[5], paths[4], paths[3], paths[2], paths[1]};
  QCOMPARE(QSettings().value(QStringLiteral("recentFileList")).toStringList(), expected);
  QAction *firstEntry = findAction(m_window, QStringLiteral("&1 f.qsb"));
  QVERIFY(firstEntry && firstEntry->isVisible());
  QVERIFY(findAction(m_window, QStringLiteral("&5 b.qsb")));
  QVERIFY(!findAction(m_window, QStringLiteral("&6 a.qsb")));

  // Opening an entry already listed moves it to the top without a duplicate.
  handle()->setModified(false);
  TRIGGER_ACTION(m_window, QStringLiteral("&4 c.qsb"));
  QCOMPARE(m_window->files().getCurrentFile(), paths[2]);
  const QStringList reordered = {paths[2], paths[5], paths[4], paths[3], paths[1]};
  QCOMPARE(QSettings().value(QStringLiteral("recentFileList")).toStringList(), reordered);
  QVERIFY(findAction(m_window, QStringLiteral("&1 c.qsb")));

  // An entry whose file is gone fails like Load and stays listed.
  QVERIFY(QFile::remove(paths[1]));
  answerMessages({1});
  TRIGGER_ACTION(m_window, QStringLiteral("&5 b.qsb"));
  QCOMPARE(m_questions.size(), 1);
  QVERIFY(m_questions.first().startsWith(QStringLiteral("Cannot read file ")));
  QCOMPARE(m_window->files().getCurrentFile(), paths[2]);
  QCOMPARE(QSettings().value(QStringLiteral("recentFileList")).toStringList(), reordered);
}

void TestDocuments::saveQuestionGuardsEveryWayOut_data()
{
  QTest::addColumn<QString>("wayOut");
  QTest::addColumn<int>("answer");
  for (const char *wayOut : {"close", "new", "load", "recent"}) {
    QTest::addRow("%s, Cancel", wayOut) << QString::fromLatin1(wayOut) << 3;
    QTest::addRow("%s, No", wayOut) << QString::fromLatin1(wayOut) << 2;
    QTest::addRow("%s, Yes", wayOut) << QString::fromLatin1(wayOut) << 1;
    // Escape or the close button of the box: closed without a choice.
    QTest::addRow("%s, closed", wayOut) << QString::fromLatin1(wayOut) << 0;
  }
}

void TestDocuments::saveQuestionGuardsEveryWayOut()
{
  QFETCH(QString, wayOut);
  QFETCH(int, answer);
  const QString file = m_folder->filePath(QStringLiteral("film.qsb"));
  const QString other = m_folder->filePath(QStringLiteral("other.qsb"));
  drawStrokeAndSave(other);
  QVERIFY(m_window->files().saveFile(file));
  storyBoard()->setTitle(QStringLiteral("Unsaved"));
  handle()->setModified(true);
  StoryBoard *before = storyBoard();

  answerMessages({answer});
  bool closed = false;
  if (wayOut == QLatin1String("close")) {
    closed = m_window->close();
  } else if (wayOut == QLatin1String("new")) {
    QCOMPARE(newStoryBoard(QSize(160, 120)), answer == 1 || answer == 2);
  } else if (wayOut == QLatin1String("load")) {
    answerFileDialogs(other);
    QVERIFY(pressShortcut(Qt::Key_L, Qt::ControlModifier));
  } else {
    TRIGGER_ACTION(m_window, QStringLiteral("&2 other.qsb"));
  }

  QCOMPARE(m_questions.size(), 1);
  QCOMPARE(m_questions.first(), QStringLiteral("You modified the current storyboard.\nDo you want to save changes?"));
  const bool goesOn = answer == 1 || answer == 2;
  QCOMPARE(closed, wayOut == QLatin1String("close") && goesOn);
  if (!goesOn) {
    QCOMPARE(storyBoard(), before);
    QCOMPARE(storyBoard()->getTitle(), QStringLiteral("Unsaved"));
    QVERIFY(handle()->isModified());
  } else if (wayOut != QLatin1String("close")) {
    // The change is gone from the window: New made a fresh storyboard, Load read the other file.
    QVERIFY(storyBoard()->getTitle() != QStringLiteral("Unsaved"));
  }
  // Yes saved the change into the current file first; No and Cancel left the file as it was.
  QFile saved(file);
  QVERIFY(saved.open(QIODevice::ReadOnly));
  QCOMPARE(saved.readAll().contains("Unsaved"), answer == 1);
  if (wayOut == QLatin1String("load") || wayOut == QLatin1String("recent")) {
    if (goesOn)
      QCOMPARE(m_window->files().getCurrentFile(), other);
  }
}

// Ctrl+S pressed with the button still held: the save waits for the release, and the document, the file and the
// undo history get the whole stroke as one step, the same as without the save. Nothing waits in the meantime: the
// rest of the stroke is drawn through the event loop as always.
void TestDocuments::saveInMidStrokeKeepsTheWholeStroke()
{
  const QString file = m_folder->filePath(QStringLiteral("film.qsb"));
  drawStrokeAndSave(file);
  SketchArea *area = fullScreenFrame()->getSketchArea();
  QUndoStack *stack = m_window->getUndoStack();
  const int steps = stack->count();
  const QImage before = backgroundPixels();
  const QPoint centre = area->rect().center();
  const QList<QPoint> firstHalf = {centre + QPoint(-60, 40), centre + QPoint(-20, 50), centre};
  const QList<QPoint> secondHalf = {centre + QPoint(30, -40), centre + QPoint(60, 40)};
  dragStroke(area, firstHalf + secondHalf);
  const QImage whole = backgroundPixels();
  QVERIFY(whole != before);
  stack->undo();
  QCOMPARE(backgroundPixels(), before);

  dragStroke(area, firstHalf, false);
  QVERIFY(pressShortcut(Qt::Key_S, Qt::ControlModifier));
  // The save waits in a queue that looks for the release every few milliseconds. A timer of the test's, started
  // after it and due later than the queue's first look, fires after that look (due timers fire in the order of their
  // times): by then the queue has seen the button held at least once.
  QTimer afterTheQueueLooked;
  afterTheQueueLooked.setSingleShot(true);
  QSignalSpy looked(&afterTheQueueLooked, &QTimer::timeout);
  afterTheQueueLooked.start(100);
  QVERIFY(looked.wait());
  QVERIFY2(handle()->isModified(), "saved before the stroke ended");
  for (const QPoint &point : secondHalf)
    QTest::mouseMove(area, point);
  QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, secondHalf.last());
  QTRY_VERIFY(!handle()->isModified());
  QCOMPARE(stack->count(), steps + 1);
  QVERIFY(!handle()->isModified());
  QCOMPARE(backgroundPixels(), whole);
  stack->undo();
  QCOMPARE(backgroundPixels(), before);
  stack->redo();
  QCOMPARE(backgroundPixels(), whole);
  QVERIFY(m_window->files().loadFile(file));
  QCOMPARE(backgroundPixels(), whole);
}

void TestDocuments::undoDuringStrokeKeepsHistoryExact()
{
  QVERIFY(newStoryBoard(QSize(640, 480)));
  enterFullScreen();
  SketchArea *area = fullScreenFrame()->getSketchArea();
  const QImage blank = backgroundPixels();
  const QPoint centre = area->rect().center();
  dragStroke(area, {centre - QPoint(100, 0), centre, centre + QPoint(100, 0)});
  const QImage first = backgroundPixels();
  QUndoStack *stack = m_window->getUndoStack();
  QCOMPARE(stack->index(), 2);

  // Undo pressed with the button still down, over the first stroke, then the drag goes on.
  dragStroke(area, {centre - QPoint(0, 60), centre, centre + QPoint(0, 20)}, false);
  QVERIFY(pressShortcut(Qt::Key_Z, Qt::ControlModifier));
  QTest::mouseMove(area, centre + QPoint(0, 60));
  QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, centre + QPoint(0, 60));
  QCOMPARE(backgroundPixels(), first);
  QCOMPARE(stack->index(), 2);

  // Every step back gives exactly the pixels that were there before it.
  QVERIFY(pressShortcut(Qt::Key_Z, Qt::ControlModifier));
  QCOMPARE(backgroundPixels(), blank);
  QVERIFY(pressShortcut(Qt::Key_Y, Qt::ControlModifier));
  QCOMPARE(backgroundPixels(), first);
}

void TestDocuments::hidingLayerInTabsAsksBeforeClosing()
{
  const QString file = m_folder->filePath(QStringLiteral("film.qsb"));
  drawStrokeAndSave(file);
  HvTabBar *tabs = fullScreenFrame()->getLayerTabBar();
  QCOMPARE(tabs->count(), 1);
  QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->hideRect(0).center());
  QVERIFY(storyBoard()->getPanel(0)->getSketch()->getLayer(0)->hidden);
  QVERIFY(handle()->isModified());
  answerMessages({3});
  QVERIFY(!m_window->close());
  QCOMPARE(m_questions.size(), 1);
}

void TestDocuments::unreadableFileLeavesNewStoryboard()
{
  const QString file = m_folder->filePath(QStringLiteral("film.qsb"));
  drawStrokeAndSave(file);
  const QString damaged = m_folder->filePath(QStringLiteral("damaged.qsb"));
  QFile junk(damaged);
  QVERIFY(junk.open(QIODevice::WriteOnly));
  junk.write("<NotAStoryboard version=\"3.4\"><broken");
  junk.close();
  answerMessages({1});
  QVERIFY(!m_window->files().loadFile(damaged));
  QCOMPARE(m_questions.size(), 1);
  QVERIFY(storyBoard());
  // A blank storyboard of one scene to go on with.
  QCOMPARE(storyBoard()->getSceneCount(), 1);
  QVERIFY(m_window->files().getCurrentFile().isEmpty());
  QCOMPARE(m_window->windowTitle(), TApp::instance()->getAppName());
  QCOMPARE(m_window->getUndoStack()->count(), 0);
  // Save now asks for a name instead of writing over the file open before.
  bool asked = false;
  FileMenuCommands::setFileDialogHook([&asked](bool save, const QString &, const QString &, const QString &) {
    asked = save;
    return QString();
  });
  QVERIFY(!m_window->files().save());
  QVERIFY(asked);
}

void TestDocuments::pipeAsTheDocumentOpensAsMissing_data()
{
  QTest::addColumn<bool>("pipe");
  QTest::addColumn<QString>("reason");
  QTest::newRow("missing file") << false << "No such file or directory";
  QTest::newRow("pipe") << true << "It is not a plain file";
}

void TestDocuments::pipeAsTheDocumentOpensAsMissing()
{
  QFETCH(bool, pipe);
  QFETCH(QString, reason);
  const QString film = m_folder->filePath(QStringLiteral("film.qsb"));
  drawStrokeAndSave(film);
  const StoryBoard *open = storyBoard();
  const QString other = m_folder->filePath(QStringLiteral("other.qsb"));
  if (pipe)
    QCOMPARE(::mkfifo(QFile::encodeName(other).constData(), 0600), 0);
  answerMessages({});
  answerFileDialogs(other);
  {
    const PipeUnblocker unblocker(other);
    m_window->files().load();
    QVERIFY(!unblocker.released());
  }
  QCOMPARE(m_questions, QStringList{QStringLiteral("Cannot read file %1:\n%2.").arg(other, reason)});
  // Nothing was read: the document open before stays, with its file.
  QCOMPARE(storyBoard(), open);
  QCOMPARE(m_window->files().getCurrentFile(), film);
}

void TestDocuments::failedReadWarnsOnceAndLeavesAnEmptyStoryboard()
{
  // A document that breaks off after its animation rows: the rows it set and the ones set before are dropped.
  QFile source(QStringLiteral(TAVORIN_TEST_DATA "/io/version-3.4a.qsb"));
  QVERIFY(source.open(QIODevice::ReadOnly));
  QByteArray bytes = source.readAll();
  bytes.replace("</Storyboard>", "<Scene><Panel></Storyboard>");
  const QString broken = m_folder->filePath(QStringLiteral("broken.qsb"));
  QFile file(broken);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  file.close();
  QString readerError;
  {
    StoryBoard scratch;
    StoryboardXmlReader reader(&scratch, QFileInfo(broken));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!reader.readStoryboard(&file));
    file.close();
    readerError = reader.errorString();
  }
  QVERIFY(!readerError.isEmpty());

  TApp *app = TApp::instance();
  app->setAnimationStripVisible(0, true);
  QList<MsgBoxRequest> shown;
  setMsgBoxAnswerHook([&](const MsgBoxRequest &request) {
    shown << request;
    return 1;
  });
  const bool read = m_window->files().loadFile(broken);
  installAnswerHook();
  QVERIFY(!read);
  QCOMPARE(shown.size(), 1);
  QCOMPARE(shown[0].type, WARNING);
  // The file and the reader's finding.
  QVERIFY(shown[0].text.startsWith(QStringLiteral("Cannot read file %1:\n").arg(QDir::toNativeSeparators(broken))));
  readerError.chop(1);
  QVERIFY2(shown[0].text.contains(readerError), qPrintable(shown[0].text));
  StoryBoard *replacement = storyBoard();
  QVERIFY(replacement);
  QCOMPARE(replacement->getSceneCount(), 1);
  QVERIFY(!app->isAnimationStripVisible(0));
  QVERIFY(!app->isAnimationStripVisible(2));
}

void TestDocuments::fullScreenFollowsPanelsAndLayers()
{
  // An empty storyboard: full screen shows an empty canvas and the tabs do nothing.
  QVERIFY(newStoryBoard(QSize(160, 120), false));
  enterFullScreen();
  FullScreenViewFrame *frame = fullScreenFrame();
  QCOMPARE(frame->getSketchArea()->getSketch(), nullptr);
  QCOMPARE(frame->getLayerTabBar()->count(), 0);
  frame->onLayerHideChanged(0);
  QVERIFY(!handle()->isModified());
  QVERIFY(pressShortcut(Qt::Key_F));

  QVERIFY(newStoryBoard());
  Sketch *first = storyBoard()->getPanel(0)->getSketch();
  first->addLayer(new Layer(false));
  first->addLayer(new Layer(false));
  enterFullScreen();
  HvTabBar *tabs = frame->getLayerTabBar();
  QCOMPARE(tabs->count(), 3);

  // Ctrl+click marks tabs: the layer selection becomes current with those layers of the shown sketch.
  QTest::mouseClick(tabs, Qt::LeftButton, Qt::ControlModifier, tabs->tabRect(0).center());
  QTest::mouseClick(tabs, Qt::LeftButton, Qt::ControlModifier, tabs->tabRect(2).center());
  LayerSelection *selection = TApp::instance()->getLayerSelection();
  QVERIFY(selection->isCurrent());
  QCOMPARE(selection->getSketch(), first);
  QCOMPARE(selection->getIndices(), IndexSelection::IndexSet({0, 2}));

  // A click makes a layer current.
  QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
  QCOMPARE(first->getCurrentLayerIndex(), 1);

  // "+" adds a blank layer as one step; undo takes it away again.
  QUndoStack *stack = m_window->getUndoStack();
  QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->addButtonRect().center());
  QCOMPARE(stack->undoText(), QStringLiteral("Add Layer"));
  QCOMPARE(tabs->count(), 4);
  QCOMPARE(tabs->tabText(3), QStringLiteral("Layer"));
  QVERIFY(pressShortcut(Qt::Key_Z, Qt::ControlModifier));
  QCOMPARE(tabs->count(), 3);

  // Dragging tab 2 onto tab 1 swaps the two layers in one step "Move Layer".
  Layer *second = first->getLayer(2);
  QTest::mousePress(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(2).center());
  QTest::mouseMove(tabs, tabs->tabRect(1).center());
  QTest::mouseRelease(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
  QCOMPARE(stack->undoText(), QStringLiteral("Move Layer"));
  QCOMPARE(first->getLayer(1), second);
  QCOMPARE(tabs->currentIndex, 1);

  // A new current panel (here the one a new scene brings) is shown with its own layers.
  Halvern::Scene *scene = addScene(*TApp::instance()->getPanelSelection(), 1);
  QCOMPARE(TApp::instance()->getPanelHandle()->getPanel(), scene->getPanel(0));
  QCOMPARE(frame->getSketchArea()->getSketch(), scene->getPanel(0)->getSketch());
  QCOMPARE(tabs->count(), 1);

  // The canvas lets go of the sketch before its storyboard is deleted.
  m_window->files().resetStoryBoard();
  QCOMPARE(frame->getSketchArea()->getSketch(), nullptr);
  QCOMPARE(tabs->count(), 0);
}

void TestDocuments::itemToolsAndRichTextThroughSaveAndLoad()
{
  QVERIFY(newStoryBoard(QSize(640, 480)));
  enterFullScreen();
  SketchArea *area = fullScreenFrame()->getSketchArea();
  QUndoStack *stack = m_window->getUndoStack();
  const int steps = stack->count();
  Sketch *sketch = storyBoard()->getPanel(0)->getSketch();
  const int objects = sketch->getObjectCount();

  // An arrow dragged with the arrow tool is one step.
  TRIGGER_ACTION(m_window, QStringLiteral("Arrow (W)"));
  const QPoint centre = area->rect().center();
  dragStroke(area, {centre - QPoint(150, 0), centre, centre + QPoint(150, 0)});
  QCOMPARE(stack->count(), steps + 1);
  QCOMPARE(stack->text(steps), QStringLiteral("Arrow"));

  // A text box: a click opens the editor, the typed words are made bold on its format bar, and leaving the
  // editor keeps the one step of the box.
  TRIGGER_ACTION(m_window, QStringLiteral("Type (T)"));
  QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
  auto *textTool = dynamic_cast<TextTool *>(TApp::instance()->getToolHandle()->getCurrentTool());
  QVERIFY(textTool);
  TextEdit *editor = textTool->getEditor();
  QVERIFY(QTest::qWaitForWindowActive(editor));
  QTest::keyClicks(editor, QStringLiteral("Scene one"));
  editor->selectAllText(false);
  FIND_ACTION(bold, editor, QStringLiteral("Bold"));
  bold->trigger();
  QApplication::setActiveWindow(m_window);
  QTRY_VERIFY(!editor->isVisible());
  QCOMPARE(stack->count(), steps + 2);
  QCOMPARE(stack->text(steps + 1), QStringLiteral("Type"));
  QCOMPARE(sketch->getObjectCount(), objects + 2);

  const QString file = m_folder->filePath(QStringLiteral("boxes.qsb"));
  answerFileDialogs(file);
  QVERIFY(m_window->files().saveAs());
  answerFileDialogs(file);
  m_window->files().load();
  Sketch *loaded = storyBoard()->getPanel(0)->getSketch();
  QVERIFY(loaded != sketch);
  QCOMPARE(loaded->getObjectCount(), objects + 2);
  QCOMPARE(loaded->getObject(objects)->getType(), int(ArrowType));
  auto *text = dynamic_cast<Text *>(loaded->getObject(objects + 1));
  QVERIFY(text);
  QCOMPARE(text->getDocument()->toPlainText(), QStringLiteral("Scene one"));
  QTextCursor cursor(text->getDocument());
  cursor.setPosition(3);
  QCOMPARE(cursor.charFormat().fontWeight(), int(QFont::Bold));
}

void TestDocuments::replacedDocumentTakesTheClipboardAlong_data()
{
  QTest::addColumn<QString>("replacement");
  QTest::newRow("new") << "new";
  QTest::newRow("open") << "open";
  QTest::newRow("screenplay import") << "import";
}

// A panel copied in a storyboard of 160 x 120 pixels, then the document replaced (by one of 320 x 240 where the
// replacement says): the copy went with the old document, so Paste adds nothing, neither a blank panel nor a
// picture of the old size.
void TestDocuments::replacedDocumentTakesTheClipboardAlong()
{
  QFETCH(QString, replacement);
  const QString other = m_folder->filePath(QStringLiteral("other.qsb"));
  QVERIFY(newStoryBoard(QSize(320, 240)));
  answerFileDialogs(other);
  QVERIFY(m_window->files().saveAs());
  QVERIFY(newStoryBoard(QSize(160, 120)));
  enterFullScreen();
  SketchArea *area = fullScreenFrame()->getSketchArea();
  const QPoint centre = area->rect().center();
  dragStroke(area, {centre - QPoint(40, 20), centre, centre + QPoint(40, 20)});
  QVERIFY(pressShortcut(Qt::Key_F));
  PanelSelection *panels = TApp::instance()->getPanelSelection();
  panels->makeCurrent();
  panels->select(0, true);
  TRIGGER_ACTION(m_window, QStringLiteral("&Copy"));
  QCOMPARE(m_window->getUndoStack()->undoText(), QStringLiteral("Copy Panel"));

  answerMessages({2});
  if (replacement == QLatin1String("new")) {
    QVERIFY(newStoryBoard(QSize(320, 240)));
  } else if (replacement == QLatin1String("open")) {
    answerFileDialogs(other);
    TRIGGER_ACTION(m_window, QStringLiteral("&Load..."));
    QCOMPARE(m_window->files().getCurrentFile(), other);
  } else {
    const QString screenplay = m_folder->filePath(QStringLiteral("script.fdx"));
    QFile file(screenplay);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FinalDraft><Content>"
               "<Paragraph Type=\"Scene Heading\"><Text>INT. ROOM</Text></Paragraph>"
               "<Paragraph Type=\"Action\"><Text>She waits.</Text></Paragraph></Content></FinalDraft>\n");
    file.close();
    answerFileDialogs(screenplay);
    TRIGGER_ACTION(m_window, QStringLiteral("&Final Draft Script..."));
  }
  QCOMPARE(m_questions.size(), 1);
  // The screenplay's storyboard takes the canvas size of the last New.
  if (replacement != QLatin1String("import"))
    QCOMPARE(storyBoard()->getCanvasSize(), QSize(320, 240));
  QVERIFY(!StoryBoardClipboard::instance()->getData());

  const int panelCount = storyBoard()->getPanelCount();
  const int steps = m_window->getUndoStack()->count();
  panels->makeCurrent();
  panels->select(0, true);
  TRIGGER_ACTION(m_window, QStringLiteral("&Paste"));
  QCOMPARE(storyBoard()->getPanelCount(), panelCount);
  QCOMPARE(m_window->getUndoStack()->count(), steps);
}

// A text box typed, saved, then opened again with a double click and retyped: leaving the editor makes the retyping
// one step, Quit asks about it, and Yes writes the new text.
void TestDocuments::retypedTextBoxIsOneStepAndAskedAbout()
{
  QVERIFY(newStoryBoard(QSize(640, 480)));
  enterFullScreen();
  SketchArea *area = fullScreenFrame()->getSketchArea();
  QUndoStack *stack = m_window->getUndoStack();
  TRIGGER_ACTION(m_window, QStringLiteral("Type (T)"));
  auto *textTool = dynamic_cast<TextTool *>(TApp::instance()->getToolHandle()->getCurrentTool());
  QVERIFY(textTool);
  QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
  QVERIFY(QTest::qWaitForWindowActive(textTool->getEditor()));
  QTest::keyClicks(textTool->getEditor(), QStringLiteral("Old words"));
  QApplication::setActiveWindow(m_window);
  QTRY_VERIFY(!textTool->getEditor()->isVisible());
  Sketch *sketch = storyBoard()->getPanel(0)->getSketch();
  auto *box = dynamic_cast<Text *>(sketch->getObject(sketch->getObjectCount() - 1));
  QVERIFY(box);
  const QString file = m_folder->filePath(QStringLiteral("boxes.qsb"));
  answerFileDialogs(file);
  QVERIFY(m_window->files().saveAs());
  // The file's progress dialog took the activation; offscreen the test gives it back.
  QApplication::setActiveWindow(m_window);
  QVERIFY(QTest::qWaitForWindowActive(m_window));
  const int steps = stack->count();

  QTest::mouseDClick(area, Qt::LeftButton, Qt::NoModifier, QPoint(66, 66));
  TextEdit *editor = textTool->getEditor();
  QVERIFY(QTest::qWaitForWindowActive(editor));
  QCOMPARE(editor->getEditedText(), box);
  QTest::keyClicks(editor, QStringLiteral("New words"));
  QApplication::setActiveWindow(m_window);
  QTRY_VERIFY(!editor->isVisible());
  QCOMPARE(box->getDocument()->toPlainText(), QStringLiteral("New words"));
  QCOMPARE(stack->count(), steps + 1);
  QCOMPARE(stack->undoText(), QStringLiteral("Edit Text Box"));
  QVERIFY(handle()->isModified());
  stack->undo();
  QCOMPARE(box->getDocument()->toPlainText(), QStringLiteral("Old words"));
  stack->redo();
  QCOMPARE(box->getDocument()->toPlainText(), QStringLiteral("New words"));

  answerMessages({1});
  QVERIFY(m_window->close());
  QCOMPARE(m_questions.size(), 1);
  QVERIFY(m_window->files().loadFile(file));
  Sketch *loaded = storyBoard()->getPanel(0)->getSketch();
  auto *saved = dynamic_cast<Text *>(loaded->getObject(loaded->getObjectCount() - 1));
  QVERIFY(saved);
  QCOMPARE(saved->getDocument()->toPlainText(), QStringLiteral("New words"));
}

namespace
{
// Everything the window's storyboard holds that the file stores, as text, pixels included.
QString documentSummary(StoryBoard *sb, const QString &notes)
{
  QString text;
  QDebug out(&text);
  out << sb->getProduction() << sb->getTitle() << sb->getEpisode() << sb->getEpisodeCode() << sb->getFrameCountOffset()
      << sb->getFps() << sb->getShrink() << sb->getFieldAR() << sb->getDefaultCameraSize() << sb->isVerticalFit()
      << sb->isPrintHighRes() << sb->getCameraSize() << sb->getCanvasSize() << sb->getCaptionTitles() << notes;
  auto sketchSummary = [&out](Sketch *sketch) {
    out << "sketch" << sketch->viewMatrix << sketch->getLayerCount();
    for (int j = 0; j < sketch->getLayerCount(); ++j) {
      Layer *l = sketch->getLayer(j);
      out << l->name << l->hidden << l->locked << l->currentMatrixPos << l->hasLinearPath << l->curveControlPoint
          << l->startPlacement.getMatrix() << l->endPlacement.getMatrix() << l->StartOffset << l->EndOffset << l->EaseIn
          << l->EaseOut << (l->isBackground ? QRect() : l->bbox);
      // The pixels as drawn on the canvas.
      QImage canvas(l->canvasSize, QImage::Format_ARGB32_Premultiplied);
      canvas.fill(Qt::transparent);
      QPainter painter(&canvas);
      painter.drawImage(l->isFullCanvas || l->isBackground ? QPoint() : l->bbox.topLeft(), l->getImage());
      painter.end();
      out << qHashBits(canvas.constBits(), size_t(canvas.sizeInBytes()));
    }
    for (int i = 0; i < sketch->getObjectCount(); ++i) {
      VectorObject *object = sketch->getObject(i);
      out << "object" << object->getType();
      if (object->getType() == ArrowType) {
        auto *a = static_cast<Arrow *>(object);
        out << a->getStart() << a->getMid() << a->getEnd() << a->getEdge() << a->getStartWidth() << a->getEndWidth()
            << a->ArrowText << a->BorderSize;
      } else if (object->getType() == TextType) {
        auto *t = static_cast<Text *>(object);
        out << t->getRect() << t->getDocument()->toPlainText();
      } else if (object->getType() == XSheetThumbType) {
        auto *t = static_cast<XSheetThumb *>(object);
        out << t->getFrame() << t->getRect();
      } else if (object->getType() == CameraType) {
        auto *c = static_cast<Camera *>(object);
        out << c->StartLabel << c->EndLabel << c->startPlaced << c->endPlaced << c->getStartPos() << c->getEndPos()
            << c->getStartScale() << c->getEndScale() << c->getStartAngle() << c->getEndAngle() << c->hasLinearPath
            << c->curveControlPoint << c->startCameraLinked << c->endCameraLinked << c->StartOffset << c->EndOffset
            << c->EaseIn << c->EaseOut;
      }
    }
  };
  auto transitionSummary = [&out](Transition *t) {
    if (t)
      out << "transition" << t->getType() << t->getDuration() << t->getStartDuration() << t->getEndDuration()
          << t->getColor();
  };
  for (Halvern::Scene *scene : sb->getScenes()) {
    out << "scene" << scene->getNumber();
    for (Halvern::Panel *panel : scene->getPanels()) {
      out << "panel" << panel->getNumber() << panel->getNote1() << panel->getNote2() << panel->getDuration();
      for (int c = 0; c < panel->getCaptionCount(); ++c)
        out << panel->getCaption(c)->text;
      sketchSummary(panel->getSketch());
      if (panel->hasSketchNote())
        sketchSummary(panel->getSketchNote());
      transitionSummary(panel->getStartTransition());
      transitionSummary(panel->getEndTransition());
    }
    for (XSheetPage *page : scene->getXSheetPages()) {
      out << "page" << page->getPageNumber();
      sketchSummary(page->getSketch());
    }
  }
  for (int d = 0; d < sb->getDialogueCount(); ++d)
    for (int frame : sb->getDialogue(d)->getFrames())
      out << "dialogue" << d << frame << sb->getDialogue(d)->getEntry(frame);
  for (int j = 0; j < 3; ++j)
    out << TApp::instance()->isAnimationStripVisible(j);
  return text;
}
}

void TestDocuments::openedFileIsSavedWholeByTheWindow()
{
  // A file with every element the storyboard file stores, opened, saved over itself and under another name
  // by the window with its own set-up, and opened again each time.
  const QString file = m_folder->filePath(QStringLiteral("every-element.qsb"));
  QVERIFY(QFile::copy(QStringLiteral(TAVORIN_TEST_DATA "/io/every-element.qsb"), file));
  QDir().mkpath(m_folder->filePath(QStringLiteral("every-element")));
  int seed = 0;
  for (const char *name : {"1_1_1", "1_1_2", "SN_1_1_2", "1_2_1", "xsheet_1_1", "2_1_1", "2_1_2"}) {
    const bool background = QByteArray(name).endsWith("_1") && !QByteArray(name).startsWith("SN");
    QImage picture(120, 90, QImage::Format_ARGB32_Premultiplied);
    picture.fill(background ? Qt::white : Qt::transparent);
    QPainter painter(&picture);
    painter.fillRect(10 + 7 * seed, 12 + 3 * seed, 30, 20, QColor::fromHsv(40 * seed, 200, 200));
    painter.end();
    ++seed;
    QVERIFY(picture.save(
        m_folder->filePath(QStringLiteral("every-element/every-element_%1.png").arg(QLatin1String(name)))));
  }
  QVERIFY(m_window->files().loadFile(file));
  const QString opened = documentSummary(storyBoard(), m_window->getNotesHtml());
  QVERIFY(opened.contains(QStringLiteral("remember the cat")));
  QVERIFY(opened.contains(QStringLiteral("beat")));

  QVERIFY(m_window->files().saveFile(file));
  QCOMPARE(documentSummary(storyBoard(), m_window->getNotesHtml()), opened);
  QVERIFY(m_window->files().loadFile(file));
  QCOMPARE(documentSummary(storyBoard(), m_window->getNotesHtml()), opened);

  const QString copy = m_folder->filePath(QStringLiteral("copy.qsb"));
  QVERIFY(m_window->files().saveFile(copy));
  QVERIFY(m_window->files().loadFile(copy));
  QCOMPARE(documentSummary(storyBoard(), m_window->getNotesHtml()), opened);
  QCOMPARE(m_questions.size(), 0);
}

QTEST_MAIN(TestDocuments)
#include "tst_documents.moc"

// A save journal beside a document that no save of it could have written is named in one warning at open, left
// where it is with every file it names, and the document opens as it is.
void TestDocuments::strangeSaveJournalIsLeftAloneWithAWarning()
{
  QVERIFY(newStoryBoard());
  const QString film = m_folder->filePath(QStringLiteral("film.qsb"));
  QVERIFY(m_window->files().saveFile(film));
  const QString victim = m_folder->filePath(QStringLiteral("notes.tmp"));
  QFile canary(victim);
  QVERIFY(canary.open(QIODevice::WriteOnly));
  canary.write("keep me");
  canary.close();
  const QString journal = m_folder->filePath(QStringLiteral("film.savejournal"));
  QFile file(journal);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("Tavorin save journal 1\ndocument\tfilm.qsb\nwritten\tnotes.tmp\n");
  file.close();

  answerMessages({});
  QVERIFY(m_window->files().loadFile(film));
  QCOMPARE(m_questions.size(), 1);
  QVERIFY2(m_questions.first().contains(QDir::toNativeSeparators(journal)), qPrintable(m_questions.first()));
  QVERIFY(QFileInfo::exists(victim));
  QVERIFY(QFileInfo::exists(journal));
  QCOMPARE(storyBoard()->getPanelCount(), 1);
}

void TestDocuments::pictureNotReadAtOpenIsToldAndKept_data()
{
  QTest::addColumn<QString>("picture");
  // What the warning at open and the notice after the save say of the picture.
  QTest::addColumn<QString>("atOpen");
  QTest::addColumn<QString>("afterSave");
  QTest::newRow("cannot be decoded") << "undecodable" << "cannot be read" << "cannot be read";
  QTest::newRow("missing at open, back before the save")
      << "missing" << "missing" << "missing when the storyboard was opened and is back";
  QTest::newRow("set aside by a killed save, an older version at its name")
      << "older version" << "could not be undone whole"
      << "is another file than the one its layer was read from or last saved as";
}

// A picture of the document that cannot be decoded, that is missing, or that stands in the place of the one a killed
// save set aside, is named in the one warning at open; drawn on and saved (the missing one back by then; the older
// version moved away as the refused save advises, so that the picture set aside is back), the picture at its name
// stays byte for byte, its layer is saved beside it under a numbered name, and the user is told so.
void TestDocuments::pictureNotReadAtOpenIsToldAndKept()
{
  QFETCH(QString, picture);
  QFETCH(QString, atOpen);
  QFETCH(QString, afterSave);
  const QString film = m_folder->filePath(QStringLiteral("film.qsb"));
  drawStrokeAndSave(film);
  const QString path = m_folder->filePath(QStringLiteral("film/film_1_1_1.png"));
  const QString away = m_folder->filePath(QStringLiteral("away.png"));
  QByteArray kept("\x89PNG\r\n\x1a\n but not a picture this program can read");
  if (picture == QLatin1String("missing")) {
    kept = FileBytes::read(path);
    QVERIFY(!kept.isEmpty());
    QVERIFY(QFile::rename(path, away));
  } else if (picture == QLatin1String("older version")) {
    kept = FileBytes::read(path);
    QVERIFY(!kept.isEmpty());
    // A save stopped dead once it has set the picture aside, as a crash there would stop it.
    enterFullScreen();
    SketchArea *area = fullScreenFrame()->getSketchArea();
    const QPoint centre = area->rect().center();
    dragStroke(area, {centre - QPoint(50, 0), centre + QPoint(50, 0)});
    const QString setAside = m_folder->filePath(QStringLiteral("film/.tavorin-old-1-film_1_1_1.png.tmp"));
    SideFolderJournal::setStepHook([&setAside](int) { return !QFileInfo::exists(setAside); });
    answerMessages({});
    QVERIFY(pressShortcut(Qt::Key_S, Qt::ControlModifier));
    const bool stopped = SideFolderJournal::wasStoppedByHook();
    SideFolderJournal::setStepHook(nullptr);
    QVERIFY(stopped);
    QCOMPARE(FileBytes::read(setAside), kept);
    QVERIFY(pressShortcut(Qt::Key_F));
    handle()->setModified(false);
    QImage older(160, 120, QImage::Format_ARGB32_Premultiplied);
    older.fill(QColor(200, 40, 40));
    QVERIFY(older.save(path, "PNG"));
  } else {
    QVERIFY(FileBytes::write(path, kept));
  }

  answerMessages({});
  QVERIFY(m_window->files().loadFile(film));
  QCOMPARE(m_questions.size(), 1);
  QVERIFY2(m_questions.first().contains(QStringLiteral("film_1_1_1.png")) && m_questions.first().contains(atOpen),
           qPrintable(m_questions.first()));

  answerMessages({});
  enterFullScreen();
  SketchArea *area = fullScreenFrame()->getSketchArea();
  const QPoint centre = area->rect().center();
  dragStroke(area, {centre - QPoint(40, 20), centre, centre + QPoint(40, -20)});
  if (picture == QLatin1String("missing"))
    QVERIFY(QFile::rename(away, path));
  if (picture == QLatin1String("older version")) {
    QVERIFY(pressShortcut(Qt::Key_S, Qt::ControlModifier));
    QVERIFY(handle()->isModified());
    QCOMPARE(m_questions.size(), 1);
    QVERIFY2(m_questions.first().contains(QStringLiteral("move or rename what has their names")),
             qPrintable(m_questions.first()));
    QVERIFY(QFile::rename(path, away));
    answerMessages({});
  }
  QVERIFY(pressShortcut(Qt::Key_S, Qt::ControlModifier));
  QVERIFY(!handle()->isModified());
  QCOMPARE(FileBytes::read(path), kept);
  QVERIFY(FileBytes::read(film).contains("<pixmap>film_1_1_1_2.png</pixmap>"));
  // After what the undoing of the killed save did, which the save tells first.
  QCOMPARE(m_questions.size(), picture == QLatin1String("older version") ? 2 : 1);
  const QString told = m_questions.last();
  QVERIFY2(told.contains(QStringLiteral("film_1_1_1.png as film_1_1_1_2.png")) && told.contains(afterSave),
           qPrintable(told));
}

void TestDocuments::setAsideFileWithoutItsRecordIsKeptAndTold_data()
{
  QTest::addColumn<bool>("atSave");
  QTest::newRow("found by the opening") << false;
  QTest::newRow("found by a save") << true;
}

// A file that an interrupted save set aside, found in the side folder without the record of that save, is kept
// under a name the user can see and open, and the message after the opening or the save names it.
void TestDocuments::setAsideFileWithoutItsRecordIsKeptAndTold()
{
  QFETCH(bool, atSave);
  const QString film = m_folder->filePath(QStringLiteral("film.qsb"));
  drawStrokeAndSave(film);
  const QByteArray setAside = FileBytes::read(m_folder->filePath(QStringLiteral("film/film_1_1_1.png")));
  QVERIFY(!setAside.isEmpty());
  const QString aside = m_folder->filePath(QStringLiteral("film/.tavorin-old-1.tmp"));
  if (!atSave)
    QVERIFY(FileBytes::write(aside, setAside));
  answerMessages({});
  QVERIFY(m_window->files().loadFile(film));
  if (atSave) {
    QCOMPARE(m_questions, QStringList());
    QVERIFY(FileBytes::write(aside, setAside));
    QVERIFY(pressShortcut(Qt::Key_S, Qt::ControlModifier));
  }
  const QString kept = m_folder->filePath(QStringLiteral("film/film (set aside 1).png"));
  QCOMPARE(m_questions.size(), 1);
  QVERIFY2(m_questions.first().contains(QStringLiteral("film (set aside 1).png")) &&
               m_questions.first().contains(QDir::toNativeSeparators(m_folder->filePath(QStringLiteral("film")))),
           qPrintable(m_questions.first()));
  QVERIFY(!QFileInfo::exists(aside));
  QCOMPARE(FileBytes::read(kept), setAside);
}

void TestDocuments::pictureRewrittenWhileOpenIsTheLayersOwn_data()
{
  QTest::addColumn<QString>("how");
  QTest::newRow("touched") << "touched";
  QTest::newRow("written anew and renamed over it, as a sync tool does") << "synced";
  QTest::newRow("other bytes renamed over it") << "other bytes";
}

// While the storyboard is open in the window, its shown picture is touched, or a sync tool writes it anew with the
// same bytes; drawn on and saved with Ctrl+S, the layer replaces the picture at its name, with no numbered copy and
// nothing told. A picture of other bytes stays as it is, the layer goes beside it under a numbered name, and the
// user is told.
void TestDocuments::pictureRewrittenWhileOpenIsTheLayersOwn()
{
  QFETCH(QString, how);
  const QString film = m_folder->filePath(QStringLiteral("film.qsb"));
  drawStrokeAndSave(film);
  const QString path = m_folder->filePath(QStringLiteral("film/film_1_1_1.png"));
  const QString beside = m_folder->filePath(QStringLiteral("film/film_1_1_1_2.png"));
  answerMessages({});
  QVERIFY(m_window->files().loadFile(film));
  QCOMPARE(m_questions, QStringList());
  enterFullScreen();
  SketchArea *area = fullScreenFrame()->getSketchArea();
  QTRY_VERIFY_WITH_TIMEOUT(!area->isLoadingPictures(), 30000);
  const QByteArray bytes = FileBytes::read(path);
  QVERIFY(!bytes.isEmpty());
  if (how == QLatin1String("touched")) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QFileInfo(path).lastModified().addSecs(5), QFileDevice::FileModificationTime));
  } else {
    const QString sync = m_folder->filePath(QStringLiteral("film/.film_1_1_1.png.sync"));
    QImage other(160, 120, QImage::Format_ARGB32_Premultiplied);
    other.fill(QColor(30, 160, 60));
    QVERIFY(how == QLatin1String("synced") ? FileBytes::write(sync, bytes) : other.save(sync, "PNG"));
    QCOMPARE(::rename(QFile::encodeName(sync).constData(), QFile::encodeName(path).constData()), 0);
  }
  const QByteArray before = FileBytes::read(path);

  const QPoint centre = area->rect().center();
  dragStroke(area, {centre - QPoint(40, 20), centre, centre + QPoint(40, -20)});
  QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier);
  QVERIFY(!handle()->isModified());
  if (how == QLatin1String("other bytes")) {
    QCOMPARE(m_questions.size(), 1);
    QVERIFY2(m_questions.first().contains(QStringLiteral("film_1_1_1.png as film_1_1_1_2.png")),
             qPrintable(m_questions.first()));
    QCOMPARE(FileBytes::read(path), before);
    QVERIFY(FileBytes::read(film).contains("<pixmap>film_1_1_1_2.png</pixmap>"));
  } else {
    QCOMPARE(m_questions, QStringList());
    QVERIFY(FileBytes::read(path) != before);
    QVERIFY(!QFileInfo::exists(beside));
    QVERIFY(FileBytes::read(film).contains("<pixmap>film_1_1_1.png</pixmap>"));
  }
}
