/*
 * Drives a page-layout window through its commands, keys and painting, and checks what it shows,
 * stores and writes. A test starts with cleared settings, an empty temporary folder and a new
 * window, which init() builds and cleanup() takes down. Two hooks stand in for the dialogs: a test
 * sets m_answer and m_saveAnswer, runs a command, then reads the texts gathered in m_messages. The
 * painting tests fix the view matrix, grab the viewport as a picture and probe pixels at page
 * points mapped through that matrix.
 */
#include "hvsliderlineedit.h"
#include "layoutdialogs.h"
#include "layoutitem.h"
#include "layoutitemselection.h"
#include "msgbox.h"
#include "pageviewer.h"
#include "panelselection.h"
#include "panelstoryboard.h"
#include "printlayout.h"
#include "printpreview.h"
#include "selectionhandle.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "windowprogram.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPageSize>
#include <QPrinter>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QUndoStack>

#include <cmath>
#include <memory>

#include <sys/stat.h>

namespace
{
// Reads the stored setting rather than the window's menu, so a test can check storage and menu
// apart. An absent key gives an empty list.
QStringList recentList()
{
  return QSettings().value(QStringLiteral("recentLayoutList")).toStringList();
}

// Hidden actions are skipped, so the result holds the entries a user would see, in menu order.
QStringList visibleRecentTexts(const PrintPreview &window)
{
  QStringList texts;
  for (const QAction *action : window.getRecentLayoutActions()) {
    if (action->isVisible())
      texts << action->text();
  }
  return texts;
}

// Adding a frame this way does not mark the layout as modified: modify() calls setModified() for
// that, and closingAnUnmodifiedLayoutAsksNothing() relies on the difference.
LayoutItem *addText(PrintLayout *layout, const QPointF &center)
{
  auto *item = new TextItem;
  item->center = center;
  layout->addItem(item);
  return item;
}

// Whether some pixel in a square around a point is a grey of the grid, drawn smoothly over the white paper.
bool gridNear(const QImage &picture, const QPoint &point)
{
  // Five pixels of a single row are read, x - 2 to x + 2, which suits a vertical line crossing
  // that row. Unlike pixelNear() there is no bounds check, so the point must lie at least two
  // pixels inside the picture's sides.
  for (int x = point.x() - 2; x <= point.x() + 2; ++x) {
    const QColor pixel = picture.pixelColor(x, point.y());
    // Equal channels rule out coloured outlines; the range 195 to 249 leaves out both white paper
    // (255) and dark lines.
    if (pixel.red() == pixel.green() && pixel.green() == pixel.blue() && pixel.red() >= 195 && pixel.red() < 250)
      return true;
  }
  return false;
}

// Whether some pixel of a picture in a square around a point passes a test; lines are drawn smoothly, so their
// colours are tested by kind, not exactly.
template <class Test>
bool pixelNear(const QImage &picture, const QPoint &point, Test test, int radius = 2)
{
  // A radius of 2 covers 25 pixels and a radius of 1 covers 9. The smaller one is for probes close
  // to another green shape, which a wider square could touch.
  for (int y = point.y() - radius; y <= point.y() + radius; ++y) {
    for (int x = point.x() - radius; x <= point.x() + radius; ++x) {
      // The bounds check comes first, so points at the edge of the picture may be probed; pixels
      // outside it count as not matching.
      if (picture.rect().contains(x, y) && test(picture.pixelColor(x, y)))
        return true;
    }
  }
  return false;
}

bool isGreen(const QColor &c)
{
  // Green must lead both other channels by more than 60: (100, 200, 100) passes, while (140, 200,
  // 100) fails because its lead over red is exactly 60.
  return c.green() > 150 && c.green() - c.red() > 60 && c.green() - c.blue() > 60;
}

bool isDark(const QColor &c)
{
  // A black line smoothed half over white gives about 128 a channel and still passes; a quarter of
  // black gives about 191 and does not.
  return c.red() < 150 && c.green() < 150 && c.blue() < 150;
}
}

// The page-layout window: its file commands with the recent list, the question about an unsaved layout, files
// that cannot be read or written, the clipboard commands, the tool keys, and how its page looks.
class TestPrintPreview : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();
  void recentListKeepsFiveMostRecentFirst();
  void loadingAListedFileMovesItToTheFront();
  void saveAsAddsTheSuffixAndNewAsksForAName();
  void closingAsksToSaveAModifiedLayout_data();
  void closingAsksToSaveAModifiedLayout();
  void closingAnUnmodifiedLayoutAsksNothing();
  void failedReadKeepsTheLayoutAndItsFile_data();
  void failedReadKeepsTheLayoutAndItsFile();
  void failedSaveIsReportedAndCancelsTheQuestion();
  void showingTakesTheUndoStackAndClosingGivesItBack();
  void clipboardActsOnlyOnFrames();
  void heldToolKeySwitchesOnlyWhileHeld();
  void pageSetupChangesThePageNotTheFrames();
  void windowKeepsItsGeometry();
  void pageShowsFramesHandlesAndGrid();
  void missingPicturesAreNamedOnceAtOpen();
  void picturesOfAnOpenedLayoutAreDrawn_data();
  void picturesOfAnOpenedLayoutAreDrawn();
  void hostileViewIsLimitedAndNewResetsIt();
  void proposedNamesWhenFoldersAreMissing();
  void toolBarShowsWhole();

private:
  // Gives a name inside the test's temporary folder, so it may be called only between init() and
  // cleanup().
  QString path(const QString &name) const { return m_folder->filePath(name); }
  // Adds a frame and sets the modified mark, the state in which closing the window asks about
  // saving.
  void modify() { addText(m_window->getViewer()->getLayout(), QPointF(300, 300)); m_window->getViewer()->getLayout()->setModified(); }

  std::unique_ptr<QTemporaryDir> m_folder;
  std::unique_ptr<PrintPreview> m_window;
  // Texts of the message boxes in the order they came up, questions and errors alike.
  QStringList m_messages;
  // The button number that all message boxes of a test get back. For the question about saving, 1
  // saves, 2 gives the changes up and 3 cancels.
  int m_answer = 1;
  // The path the save dialog returns; an empty one stands for a cancelled dialog.
  QString m_saveAnswer;
};

// Runs once before the first init(), which already reads the settings and builds a window.
void TestPrintPreview::initTestCase()
{
  setUpWindowProgram(QStringLiteral("HalvernTest"), QStringLiteral("PrintPreviewTest"));
}

void TestPrintPreview::init()
{
  // Must come before the window is made: a recent list or window geometry left by an earlier test
  // would otherwise change what the new window starts with.
  QSettings().clear();
  m_folder = std::make_unique<QTemporaryDir>();
  m_messages.clear();
  m_answer = 1;
  m_saveAnswer.clear();
  setMsgBoxAnswerHook([this](const MsgBoxRequest &request) {
    m_messages << request.text;
    return m_answer;
  });
  // Load dialogs are cancelled by default; a test that loads through the dialog installs its own
  // hook.
  LayoutDialogs::setFileDialogHook([this](bool save, const QString &, const QString &, const QString &) {
    return save ? m_saveAnswer : QString();
  });
  // The window comes last, when the settings are empty and both hooks are in place, so no real
  // dialog can stop the run.
  m_window = std::make_unique<PrintPreview>(nullptr);
}

// The layout is emptied and the window destroyed while the hooks still answer. The hooks, which
// capture this object, are removed after that, and the folder goes last because the window's files
// lie in it.
void TestPrintPreview::cleanup()
{
  m_window->getViewer()->getLayout()->clear();
  m_window.reset();
  setMsgBoxAnswerHook(MsgBoxAnswerHook());
  LayoutDialogs::setFileDialogHook({});
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
  // A test may have installed a stack that was local to it, so the application must not keep the
  // pointer into the next test.
  TApp::instance()->setUndoStack(nullptr);
  m_folder.reset();
}

void TestPrintPreview::recentListKeepsFiveMostRecentFirst()
{
  QStringList saved;
  for (int i = 1; i <= 6; ++i) {
    // Prepending builds the expected order along with the saves: the newest path is first, and
    // saved.first() is the file being written.
    saved.prepend(path(QStringLiteral("layout%1.qly").arg(i)));
    QVERIFY(m_window->saveLayout(saved.first()));
  }
  // Six files were saved and five are kept: layout6 down to layout2 remain and layout1, the
  // oldest, drops out.
  QCOMPARE(recentList(), saved.mid(0, 5));
  // The menu shows bare file names, numbered from 1; the ampersand makes the digit the entry's
  // shortcut key.
  QCOMPARE(visibleRecentTexts(*m_window),
           QStringList({"&1 layout6.qly", "&2 layout5.qly", "&3 layout4.qly", "&4 layout3.qly", "&5 layout2.qly"}));
  QCOMPARE(m_window->windowTitle(), QStringLiteral("layout6.qly - Tavorin - Page Layout"));
  // Saving the current file again changes nothing in the order and adds no second entry.
  QVERIFY(m_window->saveLayout(saved.first()));
  QCOMPARE(recentList(), saved.mid(0, 5));
}

void TestPrintPreview::loadingAListedFileMovesItToTheFront()
{
  for (const char *name : {"a.qly", "b.qly", "c.qly"})
    QVERIFY(m_window->saveLayout(path(QString::fromLatin1(name))));
  // Saving a, b and c in turn leaves c in front, which puts a.qly at index 2, the entry triggered
  // next.
  QCOMPARE(recentList(), QStringList({path("c.qly"), path("b.qly"), path("a.qly")}));
  // Open Recent's third entry is a.qly.
  m_window->getRecentLayoutActions().at(2)->trigger();
  QCOMPARE(m_window->getCurrentLayoutFile(), path("a.qly"));
  // The opened file moves to the front without a second entry, while c.qly and b.qly keep their
  // order behind it.
  QCOMPARE(recentList(), QStringList({path("a.qly"), path("c.qly"), path("b.qly")}));
  QCOMPARE(m_messages, QStringList());
}

void TestPrintPreview::saveAsAddsTheSuffixAndNewAsksForAName()
{
  modify();
  m_saveAnswer = path(QStringLiteral("plain"));
  // The layout has no file yet, so doSave() asks for a name as a "save as" would. The answer
  // "plain" has no suffix and is written as plain.qly.
  QVERIFY(m_window->doSave());
  QCOMPARE(m_window->getCurrentLayoutFile(), path("plain.qly"));
  QVERIFY(QFile::exists(path("plain.qly")));
  QCOMPARE(recentList().first(), path("plain.qly"));
  QCOMPARE(TApp::instance()->getLayoutFolder(), m_folder->path());
  QVERIFY(!m_window->getViewer()->getLayout()->isModified());

  // A new layout forgets its file: the title loses the name and the next doSave() asks again. The
  // recent list is left as it was.
  m_window->doNewLayout();
  QCOMPARE(m_window->getViewer()->getLayout()->getItemCount(), 0);
  QCOMPARE(m_window->windowTitle(), QStringLiteral("Tavorin - Page Layout"));
  QCOMPARE(recentList().first(), path("plain.qly"));
  m_saveAnswer = path(QStringLiteral("second.qly"));
  QVERIFY(m_window->doSave());
  QCOMPARE(m_window->getCurrentLayoutFile(), path("second.qly"));
}

void TestPrintPreview::closingAsksToSaveAModifiedLayout_data()
{
  QTest::addColumn<int>("answer");
  QTest::addColumn<QString>("saveAs");
  QTest::addColumn<bool>("closed");
  QTest::addColumn<bool>("saved");
  QTest::newRow("yes") << 1 << "kept.qly" << true << true;
  // Answering yes and then cancelling the file dialog counts as cancelling the close: nothing is
  // written and the window stays open with its changes.
  QTest::newRow("yes, save cancelled") << 1 << "" << false << false;
  // A save name is supplied here and in the cancel row too, so that an unwanted save would create
  // kept.qly and be noticed.
  QTest::newRow("no") << 2 << "kept.qly" << true << false;
  QTest::newRow("cancel") << 3 << "kept.qly" << false << false;
}

void TestPrintPreview::closingAsksToSaveAModifiedLayout()
{
  QFETCH(int, answer);
  QFETCH(QString, saveAs);
  QFETCH(bool, closed);
  QFETCH(bool, saved);
  m_window->show();
  // The visibility check after close() means something only if the window was really shown first.
  QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), 30000));
  modify();
  m_answer = answer;
  // The cancelled case needs an empty string; path() of an empty name would still give the
  // folder's own path.
  m_saveAnswer = saveAs.isEmpty() ? QString() : path(saveAs);
  m_window->close();
  // One message is expected in all rows: the question is asked once, and neither a save nor a
  // cancelled dialog adds another.
  QCOMPARE(m_messages, QStringList({"You modified the current layout.\nDo you want to save changes?"}));
  QCOMPARE(m_window->isVisible(), !closed);
  QCOMPARE(QFile::exists(path("kept.qly")), saved);
  // Saved or given up, the changes are not asked about again; kept open, they are.
  QCOMPARE(m_window->getViewer()->getLayout()->isModified(), !closed);
  // The layout stays for the next opening either way.
  QCOMPARE(m_window->getViewer()->getLayout()->getItemCount(), 1);
}

void TestPrintPreview::closingAnUnmodifiedLayoutAsksNothing()
{
  m_window->show();
  QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), 30000));
  // The frame is added without setModified(), so the layout is not empty and yet has nothing to
  // ask about.
  addText(m_window->getViewer()->getLayout(), QPointF(100, 100));
  QVERIFY(m_window->close());
  QCOMPARE(m_messages, QStringList());
  // Quitting after the window is already closed must also succeed without a question.
  QVERIFY(m_window->closeForQuit());
  QCOMPARE(m_messages, QStringList());
}

void TestPrintPreview::failedReadKeepsTheLayoutAndItsFile_data()
{
  // The content also selects what is put at the path: empty bytes mean no file, FIFO a pipe and
  // FOLDER a folder; other bytes are written to a plain file.
  QTest::addColumn<QByteArray>("content");
  // The message's text after the file's name: the reason, closed by one full stop.
  QTest::addColumn<QString>("reason");
  QTest::newRow("other version") << QByteArray("<?xml version=\"1.0\"?>\n<Layout version=\"2.0\"/>\n")
                                 << "The file is not an Layout version 1.0 file.";
  // One whole item stands before the cut. A reader that added items to the layout while still
  // parsing would leave two frames, and the count check would catch it.
  QTest::newRow("cut short") << QByteArray("<?xml version=\"1.0\"?>\n<Layout version=\"1.0\">\n<Item><Type>0</Type>"
                                           "<PosX>5</PosX><PosY>5</PosY></Item>\n<Item><Type>-6")
                             << "Premature end of document.";
  QTest::newRow("missing file") << QByteArray() << "No such file or directory.";
  QTest::newRow("a pipe in its place") << QByteArray("FIFO") << "It is not a plain file.";
  QTest::newRow("a folder in its place") << QByteArray("FOLDER") << "It is a folder.";
}

void TestPrintPreview::failedReadKeepsTheLayoutAndItsFile()
{
  QFETCH(QByteArray, content);
  QFETCH(QString, reason);
  // Gives the window a current file and a recent entry, so the test can see that the failed read
  // replaces neither.
  QVERIFY(m_window->saveLayout(path("good.qly")));
  PageViewer *viewer = m_window->getViewer();
  PrintLayout *layout = viewer->getLayout();
  LayoutItem *kept = addText(layout, QPointF(222, 111));
  layout->setModified();
  // View matrix, paper size and undo stack are given known states here, because a load that failed
  // halfway could disturb them as well as the frames.
  const QTransform matrix = QTransform::fromScale(1.5, 1.5);
  viewer->setViewMatrix(matrix);
  const QSizeF paper = layout->getPaperSize();
  m_window->getUndoStack()->push(new QUndoCommand(QStringLiteral("earlier step")));

  const QString bad = path("bad.qly");
  if (content == "FIFO") {
    // Opening a pipe for reading waits until somebody writes to it, and nobody does here, so a
    // load that opened it would hang the test instead of failing.
    QCOMPARE(::mkfifo(QFile::encodeName(bad).constData(), 0600), 0);
  } else if (content == "FOLDER") {
    QVERIFY(QDir().mkdir(bad));
  } else if (!content.isEmpty()) {
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  QVERIFY(!m_window->loadLayout(bad));
  QCOMPARE(m_messages.size(), 1);
  // The whole text is compared, so the path must be in native form and the reason must end in one
  // full stop, even where the system's own wording has none.
  QCOMPARE(m_messages.first(), QStringLiteral("Cannot read file %1:\n").arg(QDir::toNativeSeparators(bad)) + reason);
  QCOMPARE(m_window->getCurrentLayoutFile(), path("good.qly"));
  QCOMPARE(recentList(), QStringList({path("good.qly")}));
  QCOMPARE(layout->getItemCount(), 1);
  // Comparing the pointer, not just the count, shows that the frame is the same object and not a
  // copy read back or rebuilt.
  QCOMPARE(layout->getItem(0), kept);
  QVERIFY(layout->isModified());
  QCOMPARE(viewer->getViewMatrix(), matrix);
  QCOMPARE(layout->getPaperSize(), paper);
  QCOMPARE(m_window->getUndoStack()->count(), 1);
}

void TestPrintPreview::failedSaveIsReportedAndCancelsTheQuestion()
{
  modify();
  // Neither folder of this path exists, so the write fails after the question has been answered
  // with yes.
  m_saveAnswer = path(QStringLiteral("missing/folder/layout.qly"));
  m_answer = 1;
  QVERIFY(!m_window->maybeSaveLayout());
  // The first message is the question and the second the write error, which must name the file.
  // The failed path then becomes neither the current file nor a recent entry.
  QCOMPARE(m_messages.size(), 2);
  QVERIFY2(m_messages.at(1).contains(QDir::toNativeSeparators(m_saveAnswer)), qPrintable(m_messages.at(1)));
  QCOMPARE(m_window->getCurrentLayoutFile(), QString());
  QCOMPARE(recentList(), QStringList());
  QVERIFY(m_window->getViewer()->getLayout()->isModified());
}

void TestPrintPreview::showingTakesTheUndoStackAndClosingGivesItBack()
{
  // Stands in for the main window's stack. Showing the layout window puts its own stack in its
  // place, and closing must restore exactly this one.
  QUndoStack mainStack;
  TApp::instance()->setUndoStack(&mainStack);
  m_window->show();
  QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), 30000));
  QCOMPARE(TApp::instance()->getUndoStack(), m_window->getUndoStack());
  m_window->close();
  QCOMPARE(TApp::instance()->getUndoStack(), &mainStack);
}

void TestPrintPreview::clipboardActsOnlyOnFrames()
{
  PanelStoryBoard::build({2}, QSize(160, 120));
  m_window->show();
  QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), 30000));
  PageViewer *viewer = m_window->getViewer();
  addText(viewer->getLayout(), QPointF(100, 100));
  // A panel selection of the main window: Delete leaves the frames alone.
  TApp::instance()->getPanelSelection()->makeCurrent();
  // The current selection is the panels', so the command must leave the frame count at 1.
  m_window->doDelete();
  QCOMPARE(viewer->getLayout()->getItemCount(), 1);
  // Now the frame itself is selected and its selection made current, so the same commands act on
  // the layout.
  viewer->getSelection()->select(0, viewer->getLayout(), true);
  viewer->getSelection()->makeCurrent();
  m_window->doCopy();
  m_window->doPaste();
  QCOMPARE(viewer->getLayout()->getItemCount(), 2);
  // The copy lands 10 page units right and down of the original, from (100, 100) to (110, 110), so
  // that it does not hide it.
  QCOMPARE(viewer->getLayout()->getItem(1)->center, QPointF(110, 110));
  m_window->doDelete();
  QCOMPARE(viewer->getLayout()->getItemCount(), 1);
  // Counts the undo steps as well as their effect: one step at index 0, then the paste at 1 and
  // the delete at 2.
  QCOMPARE(m_window->getUndoStack()->count(), 3);
  QCOMPARE(m_window->getUndoStack()->text(1), QStringLiteral("Paste Frame"));
  QCOMPARE(m_window->getUndoStack()->text(2), QStringLiteral("Delete Frame"));
}

void TestPrintPreview::heldToolKeySwitchesOnlyWhileHeld()
{
  qint64 now = 1000;
  // The clock reads the local variable by reference, so adding to it makes time pass without
  // waiting. It has to be taken out again at the end, before the variable goes.
  PrintPreview::setToolKeyClock([&now] { return now; });
  m_window->show();
  QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), 30000));
  PageViewer *viewer = m_window->getViewer();
  viewer->setFocus();
  QApplication::setActiveWindow(m_window.get());
  // Focus may arrive only after the window system has answered, and the key presses below need the
  // viewer to have it.
  QTRY_COMPARE(QApplication::focusWidget(), viewer);
  // A tap keeps the zoom tool.
  QTest::keyPress(viewer, Qt::Key_Z);
  // 100 ms counts as a tap, so releasing the key leaves the new tool in place.
  now += 100;
  QTest::keyRelease(viewer, Qt::Key_Z);
  QCOMPARE(viewer->getViewMode(), int(LayoutZoomMode));
  // Press and release fall on the same clock value, a hold of 0 ms, so this too switches for good
  // and sets the tool to return to later.
  QTest::keyClick(viewer, Qt::Key_E);
  QCOMPARE(viewer->getViewMode(), int(LayoutEditMode));
  // Held longer than half a second, the hand tool holds only while the key is down.
  QTest::keyPress(viewer, Qt::Key_H);
  QCOMPARE(viewer->getViewMode(), int(LayoutHandMode));
  // 501 ms is just past the half second, so the release goes back to the edit tool that was active
  // before the press.
  now += 501;
  QTest::keyRelease(viewer, Qt::Key_H);
  QCOMPARE(viewer->getViewMode(), int(LayoutEditMode));
  PrintPreview::setToolKeyClock({});
}

void TestPrintPreview::pageSetupChangesThePageNotTheFrames()
{
  PageViewer *viewer = m_window->getViewer();
  viewer->getPrinter().setPageSize(QPageSize(QPageSize::A4));
  viewer->getPrinter().setPageOrientation(QPageLayout::Portrait);
  viewer->updatePageGeometry();
  LayoutItem *item = addText(viewer->getLayout(), QPointF(120, 80));
  const QSizeF portrait = viewer->getLayout()->getPaperSize();
  // The hook changes the printer in both rounds. The refused round goes first, while the page is
  // still portrait, to show that a cancelled dialog's change does not reach the page.
  for (bool accepted : {false, true}) {
    LayoutDialogs::setPageSetupHook([accepted](QPrinter &printer) {
      printer.setPageOrientation(QPageLayout::Landscape);
      return accepted;
    });
    m_window->pageSetup();
    const QSizeF paper = viewer->getLayout()->getPaperSize();
    QCOMPARE(paper, accepted ? portrait.transposed() : portrait);
  }
  // cleanup() does not remove this hook, so the test does it itself.
  LayoutDialogs::setPageSetupHook({});
  QCOMPARE(item->center, QPointF(120, 80));
  QCOMPARE(viewer->getPrinterSettings().orientation, 1);
}

void TestPrintPreview::windowKeepsItsGeometry()
{
  m_window->show();
  QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), 30000));
  m_window->resize(720, 530);
  QTRY_COMPARE(m_window->size(), QSize(720, 530));
  m_window->close();
  // The geometry is stored on closing, so the first window must be closed before the second one is
  // made.
  QVERIFY(QSettings().contains(QStringLiteral("Preferences/PrintPreviewGeometry")));
  m_window.reset();
  m_window = std::make_unique<PrintPreview>(nullptr);
  // Before it is shown a new window has its default size; the stored 720 by 530 is applied on
  // showing, which the last check waits for.
  QCOMPARE(m_window->size(), QSize(800, 600));
  m_window->show();
  QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), 30000));
  QTRY_COMPARE(m_window->size(), QSize(720, 530));
}

void TestPrintPreview::pageShowsFramesHandlesAndGrid()
{
  PanelStoryBoard::build({4}, QSize(160, 120));
  m_window->resize(1000, 760);
  m_window->show();
  QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), 30000));
  PageViewer *viewer = m_window->getViewer();
  viewer->getPrinter().setPageSize(QPageSize(QPageSize::A4));
  viewer->updatePageGeometry();
  viewer->setViewMatrix(QTransform(0.6, 0, 0, 0.6, 20, 10));
  // Snapping is switched on through the window's action, so the check after the loop also proves
  // that the action reaches the viewer.
  for (QAction *action : m_window->findChildren<QAction *>()) {
    if (action->text() == QStringLiteral("Snap to Grid"))
      action->setChecked(true);
  }
  QVERIFY(viewer->isSnapToGrid());
  // Four picture slots of a 4-panel page, two by two, with a caption frame under each and the page number.
  PrintLayout *layout = viewer->getLayout();
  // k % 2 is the column and k / 2 the row: k = 3 puts the slot at (550, 650) and its caption at
  // (550, 830). Slot and caption are added in pairs, at indexes 2k and 2k + 1, so indexes 2 and 3
  // are the upper right pair.
  for (int k = 0; k < 4; ++k) {
    auto *sketch = new SketchItem;
    sketch->setSize(QSizeF(300, 0));
    sketch->center = QPointF(200 + 350 * (k % 2), 200 + 450 * (k / 2));
    layout->addItem(sketch);
    auto *caption = new NoteItem;
    caption->setNumber(1);
    caption->setSize(QSizeF(300, 80));
    caption->center = QPointF(200 + 350 * (k % 2), 380 + 450 * (k / 2));
    layout->addItem(caption);
  }
  auto *page = new PageItem;
  page->center = QPointF(400, 1080);
  layout->addItem(page);
  // The second picture slot and the caption frame under it are selected; only the caption frame has side handles.
  viewer->getSelection()->select(2, layout, true);
  viewer->getSelection()->select(3, layout, true);
  viewer->viewport()->repaint();
  const QImage shot = viewer->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Set this variable to a folder to keep a picture of the window for looking at; the test's
  // result does not depend on it.
  const QString shots = qEnvironmentVariable("TAVORIN_SHOT_DIR");
  if (!shots.isEmpty())
    m_window->grab().save(shots + QStringLiteral("/page-layout-window.png"));

  // Maps page units to viewport pixels. With a scale of 0.6 and an offset of (20, 10), the page
  // point (500, 1025) becomes (320, 625).
  const auto onScreen = [viewer](const QPointF &pagePoint) { return viewer->getViewMatrix().map(pagePoint).toPoint(); };
  // The grid: a vertical line at x = 500 on the paper where no frame lies, between two horizontal ones, and none half-way to the next.
  QVERIFY(gridNear(shot, onScreen(QPointF(500, 1025))));
  // 25 page units are 15 pixels here, far more than the two pixels gridNear() looks to each side.
  QVERIFY(!gridNear(shot, onScreen(QPointF(525, 1025))));
  // The selected frames' outlines are green, with handles of 10 page units at this zoom: corner squares inside
  // the picture slot, and on the caption frame also a square on the middle of each side, reaching 5 units out.
  const QRectF slot = layout->getItem(2)->boundingRect();
  QVERIFY(pixelNear(shot, onScreen(QPointF(slot.center().x(), slot.top())), isGreen));
  // The probe sits on the inner edge of the corner handle, 10 units in and half its height up. The
  // next check, 10 units or 6 pixels further in, must find paper or picture, which bounds the
  // handle's size.
  QVERIFY(pixelNear(shot, onScreen(QPointF(slot.right() - 10, slot.bottom() - 5)), isGreen, 1));
  QVERIFY(!pixelNear(shot, onScreen(QPointF(slot.right() - 20, slot.bottom() - 5)), isGreen, 1));
  // Outside the middle of the right side a picture slot shows nothing green, while the caption
  // frame shows a handle at the same place.
  QVERIFY(!pixelNear(shot, onScreen(QPointF(slot.right() + 5, slot.center().y())), isGreen, 1));
  const QRectF caption = layout->getItem(3)->boundingRect();
  QVERIFY(pixelNear(shot, onScreen(QPointF(caption.right() + 5, caption.center().y())), isGreen, 1));
  // 20 units, or 12 pixels, above the middle the green is gone, so the check before it found a
  // handle and not a thick outline.
  QVERIFY(!pixelNear(shot, onScreen(QPointF(caption.right() + 5, caption.center().y() - 20)), isGreen, 1));
  // An unselected frame has a black outline and no green.
  const QRectF other = layout->getItem(0)->boundingRect();
  QVERIFY(pixelNear(shot, onScreen(QPointF(other.center().x(), other.top())), isDark));
  QVERIFY(!pixelNear(shot, onScreen(QPointF(other.center().x(), other.top())), isGreen));
  // Outside the paper the viewer's dark background shows.
  QVERIFY(shot.pixelColor(5, 5) != QColor(Qt::white));
  // Without snapping the grid goes.
  viewer->setSnapToGrid(false);
  viewer->viewport()->repaint();
  const QImage plain = viewer->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  QVERIFY(!gridNear(plain, onScreen(QPointF(500, 1025))));
}

void TestPrintPreview::missingPicturesAreNamedOnceAtOpen()
{
  PrintLayout *layout = m_window->getViewer()->getLayout();
  for (int i = 0; i < 5; ++i) {
    // The widths run from 10 to 14, so no two pictures are alike and five separate ones are saved.
    QImage picture(10 + i, 8, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::darkCyan);
    auto *image = new ImageItem;
    image->setPixmap(picture);
    image->center = QPointF(100 + 30 * i, 100);
    layout->addItem(image);
  }
  QVERIFY(m_window->saveLayout(path("board.qly")));
  // Saving board.qly puts its pictures in a folder named board beside it; removing that folder
  // leaves a readable layout whose pictures are all missing.
  QVERIFY(QDir(path("board")).removeRecursively());

  QVERIFY(m_window->loadLayout(path("board.qly")));
  QCOMPARE(layout->getItemCount(), 5);
  QStringList names;
  for (int i = 0; i < layout->getItemCount(); ++i) {
    // The cast is sound because the layout was saved with image frames alone.
    const auto *frame = static_cast<const ImageItem *>(layout->getItem(i));
    QVERIFY(frame->getPixmap().isNull());
    // A frame without its picture still remembers the picture's name, and the message is checked
    // against these names.
    names << frame->getMissingPicture();
    QVERIFY(!names.last().isEmpty());
  }
  // One message: how many, and the first names.
  QCOMPARE(m_messages.size(), 1);
  const QString message = m_messages.first();
  QVERIFY2(message.contains(QLatin1String("5 picture")), qPrintable(message));
  // With five missing, the first three are named and the rest counted: 5 - 3 gives the "2 more"
  // checked below.
  for (int i = 0; i < 3; ++i)
    QVERIFY2(message.contains(names.at(i)), qPrintable(message));
  QVERIFY2(!message.contains(names.at(4)) && message.contains(QLatin1String("2 more")), qPrintable(message));
  // Missing pictures alone must not mark the layout as changed, or closing it would ask about
  // saving.
  QVERIFY(!layout->isModified());
}

void TestPrintPreview::picturesOfAnOpenedLayoutAreDrawn_data()
{
  QTest::addColumn<bool>("fromRecentList");
  QTest::newRow("Load") << false;
  QTest::newRow("recent list") << true;
}

void TestPrintPreview::picturesOfAnOpenedLayoutAreDrawn()
{
  QFETCH(bool, fromRecentList);
  const QColor colour(200, 30, 160);
  PageViewer *viewer = m_window->getViewer();
  PrintLayout *layout = viewer->getLayout();
  QImage picture(120, 90, QImage::Format_ARGB32_Premultiplied);
  picture.fill(colour);
  auto *image = new ImageItem;
  image->setPixmap(picture);
  image->center = QPointF(300, 300);
  layout->addItem(image);
  const QString file = path(QStringLiteral("board.qly"));
  QVERIFY(m_window->saveLayout(file));
  // Emptying the layout first makes sure that the picture drawn later was read from the file.
  m_window->doNewLayout();
  QCOMPARE(layout->getItemCount(), 0);

  if (fromRecentList) {
    m_window->getRecentLayoutActions().first()->trigger();
  } else {
    // Replaces the hook from init(), which cancels loading; here the load dialog returns the saved
    // file and a save dialog would be cancelled.
    LayoutDialogs::setFileDialogHook([file](bool save, const QString &, const QString &, const QString &) {
      return save ? QString() : file;
    });
    m_window->doLoad();
  }
  QCOMPARE(m_messages, QStringList());
  QCOMPARE(layout->getItemCount(), 1);
  const auto *frame = static_cast<const ImageItem *>(layout->getItem(0));
  QVERIFY(frame->getMissingPicture().isEmpty());

  // The picture fills its frame on the page as drawn.
  m_window->resize(900, 700);
  m_window->show();
  QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), 30000));
  viewer->setViewMatrix(QTransform(0.8, 0, 0, 0.8, 20, 10));
  viewer->viewport()->repaint();
  const QImage shot = viewer->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRectF drawn = viewer->getViewMatrix().mapRect(frame->boundingRect());
  // The corner probes lie 5 pixels inside, clear of the frame's outline. The picture has a single
  // colour, so scaling cannot change it and an exact comparison holds.
  for (const QPointF &point : {drawn.center(), drawn.topLeft() + QPointF(5, 5), drawn.bottomRight() - QPointF(5, 5)})
    QCOMPARE(shot.pixelColor(point.toPoint()), colour);
}

void TestPrintPreview::hostileViewIsLimitedAndNewResetsIt()
{
  QFile file(path("tiny.qly"));
  QVERIFY(file.open(QIODevice::WriteOnly));
  // The file asks for a scale of 0.01, which is below the smallest zoom. The load succeeds with
  // one message, and the view is held at the minimum.
  file.write("<?xml version=\"1.0\"?>\n<Layout version=\"1.0\">\n"
             "<Matrix m11=\"0.01\" m12=\"0\" m21=\"0\" m22=\"0.01\" dx=\"0\" dy=\"0\"/>\n</Layout>\n");
  file.close();
  QVERIFY(m_window->loadLayout(path("tiny.qly")));
  QCOMPARE(m_messages.size(), 1);
  PageViewer *viewer = m_window->getViewer();
  QCOMPARE(viewer->getViewMatrix().m11(), PageViewer::minimumZoom);
  // One wheel step brings the page nearer again.
  viewer->zoomAt(QPoint(10, 10), std::exp(120 * 0.001));
  // The factor exp(0.12) is about 1.127, more than 1, so the zoom must leave the minimum; a view
  // stuck at its limit would fail here.
  QVERIFY(viewer->getViewMatrix().m11() > PageViewer::minimumZoom);

  m_window->show();
  QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), 30000));
  // An enlarged and shifted view, so that the reset by doNewLayout() has something to undo.
  viewer->setViewMatrix(QTransform(2, 0, 0, 2, -300, 40));
  m_window->doNewLayout();
  // The whole paper again, centred in the view.
  const QRectF paper = viewer->getViewMatrix().mapRect(QRectF(QPointF(0, 0), viewer->getLayout()->getPaperSize()));
  QVERIFY(QRectF(viewer->viewport()->rect()).contains(paper));
  // One pixel is allowed because centring an odd remainder cannot be exact in whole pixels.
  QVERIFY(std::abs(paper.center().x() - viewer->viewport()->width() / 2.0) <= 1);
  QVERIFY(std::abs(paper.center().y() - viewer->viewport()->height() / 2.0) <= 1);
}

void TestPrintPreview::proposedNamesWhenFoldersAreMissing()
{
  QStringList proposals;
  // A dialog started in a folder that does not exist would open in the working folder.
  QStringList missingStarts;
  // Notes what the dialog was offered and then cancels it, which is why doSaveAs() is expected to
  // return false. Saving offers a file path and loading a folder, so the folder is derived
  // differently for the two.
  LayoutDialogs::setFileDialogHook(
      [&proposals, &missingStarts](bool save, const QString &, const QString &start, const QString &) {
        proposals << start;
        const QString folder = save ? QFileInfo(start).path() : start;
        // Checked at the moment the dialog would open: a folder made later would not help it.
        if (!QFileInfo(folder).isDir())
          missingStarts << folder;
        return QString();
      });
  Preferences &preferences = TApp::instance()->getPreferences();
  // The preference belongs to the application, not to the window, so it outlives this test and has
  // to be put back.
  const QString layoutPath = preferences.layoutPath;
  const QString missing = path("missing/layouts");
  preferences.layoutPath = missing;
  // The preferred folder does not exist yet and must be there by the time the dialog opens.
  QVERIFY(!m_window->doSaveAs());
  // A layout saved under a name proposes that name.
  QVERIFY(m_window->saveLayout(path("plan.v2.qly")));
  // The proposal keeps the whole name, inner dot included, but lies in the preferred folder and
  // not where the file was saved.
  QVERIFY(!m_window->doSaveAs());
  QVERIFY(QDir(missing).removeRecursively());
  // The folder has been removed again, so loading too must see to it that its starting folder
  // exists.
  m_window->doLoad();
  preferences.layoutPath = layoutPath;
  QCOMPARE(proposals, QStringList({missing + QStringLiteral("/Untitled.qly"), missing + QStringLiteral("/plan.v2.qly"),
                                   missing}));
  QCOMPARE(missingStarts, QStringList());
}

// At the window's first size the tool bar shows every tool, the grid step's slider at its full size and the
// step's number whole, beside the page rather than under it.
void TestPrintPreview::toolBarShowsWhole()
{
  m_window->show();
  QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), 30000));
  QCOMPARE(m_window->size(), QSize(800, 600));
  auto *bar = m_window->findChild<QToolBar *>(QStringLiteral("mainToolBar"));
  QVERIFY(bar && bar->isVisible());
  // Widgets with different parents have positions in different coordinates; mapping them to the
  // window makes their rectangles comparable.
  const auto rectIn = [this](const QWidget *widget) {
    return QRect(widget->mapTo(m_window.get(), QPoint(0, 0)), widget->size());
  };
  QVERIFY(!rectIn(bar).intersects(rectIn(m_window->getViewer())));
  QStringList shown;
  // The outer bar holds further tool bars, whose actions are not in its own list, so they are
  // gathered and the outer bar added.
  QList<QToolBar *> toolBars = bar->findChildren<QToolBar *>();
  toolBars << bar;
  for (QToolBar *toolBar : std::as_const(toolBars)) {
    for (QAction *action : toolBar->actions()) {
      QWidget *widget = toolBar->widgetForAction(action);
      if (action->isSeparator() || !widget)
        continue;
      // A tool that does not fit is hidden or lies partly outside its bar. Its geometry is
      // relative to the bar, so it is compared with the bar's own rectangle.
      QVERIFY2(widget->isVisible() && toolBar->rect().contains(widget->geometry()),
               qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 in a bar of %6x%7")
                              .arg(action->text())
                              .arg(widget->x())
                              .arg(widget->y())
                              .arg(widget->width())
                              .arg(widget->height())
                              .arg(toolBar->width())
                              .arg(toolBar->height())));
      shown << action->text();
    }
  }
  // Guards against the loop passing because it met no tools at all.
  QVERIFY(shown.contains(QStringLiteral("Zoom (Z)")));
  auto *grid = bar->findChild<HvSliderLineEdit *>(QStringLiteral("gridStepField"));
  QVERIFY(grid && grid->isVisible());
  QVERIFY2(grid->slider()->width() >= grid->slider()->sizeHint().width(),
           qPrintable(QStringLiteral("a slider of %1 pixels").arg(grid->slider()->width())));
  // The widest step, with the two pixels a field keeps clear on each side and its cursor.
  QLineEdit *field = grid->lineEdit();
  // Takes off 2 pixels on each side and 1 for the cursor: 40 pixels inside the margins leave 35
  // for the digits.
  const int room = field->contentsRect().marginsRemoved(field->textMargins()).width() - 2 * 2 - 1;
  QVERIFY(field->fontMetrics().horizontalAdvance(QString::number(grid->maximum())) <= room);
}

QTEST_MAIN(TestPrintPreview)
#include "tst_printpreview.moc"
