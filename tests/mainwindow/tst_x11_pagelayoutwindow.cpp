// xvfb screen 1366x768x24
// window manager
#include "actionlookup.h"
#include "itemview.h"
#include "layoutdialogs.h"
#include "layoutitem.h"
#include "layoutitemselection.h"
#include "mainwindow.h"
#include "msgbox.h"
#include "pageviewer.h"
#include "palettedrop.h"
#include "panelselection.h"
#include "panelstoryboard.h"
#include "printlayout.h"
#include "printpreview.h"
#include "storyboardclipboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "x11screen.h"

#include <QApplication>
#include <QDir>
#include <QListWidgetItem>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace
{
// The File menu's Open Recent submenu of a window.
QMenu *openRecentMenu(const QMainWindow *window)
{
  for (QAction *top : window->menuBar()->actions()) {
    if (!top->menu())
      continue;
    for (QAction *entry : top->menu()->actions())
      if (entry->menu() && entry->menu()->title() == QStringLiteral("&Open Recent"))
        return entry->menu();
  }
  return nullptr;
}

// The paper as the viewer shows it, in its viewport.
QRectF shownPaper(const PageViewer *viewer)
{
  return viewer->getViewMatrix().mapRect(QRectF(QPointF(0, 0), viewer->getLayout()->getPaperSize()));
}
} // namespace

// The page-layout window as a newcomer meets it on a laptop's screen (1366 x 768) under a window manager: it opens
// over the main window with the whole page in sight, its entries are enabled only where they act, and its PDF
// says where it went.
class TestX11PageLayoutWindow : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();
  void opensOverTheMainWindowWithTheWholePage();
  void editEntriesActOnlyOnFrames();
  void openRecentFollowsTheHistory_data();
  void openRecentFollowsTheHistory();
  void pdfSaysWhereItWent_data();
  void pdfSaysWhereItWent();
  void noToTheQuestionIsNotAskedAgainAtQuit();

private:
  QTemporaryDir m_root;
  bool m_managed = false;
  QList<MsgBoxRequest> m_messages;
};

void TestX11PageLayoutWindow::initTestCase()
{
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    QSKIP("Needs an X server: run under xvfb-run with QT_QPA_PLATFORM=xcb");
  const QString problem = setUpWindowTest(m_root);
  QVERIFY2(problem.isEmpty(), qPrintable(problem));
  m_managed = screenIsManaged();
}

void TestX11PageLayoutWindow::init()
{
  m_messages.clear();
  // No to every question: a layout changed by a test is not saved when its window closes.
  setMsgBoxAnswerHook([this](const MsgBoxRequest &request) {
    m_messages.append(request);
    return 2;
  });
}

void TestX11PageLayoutWindow::cleanup()
{
  setMsgBoxAnswerHook({});
  LayoutDialogs::setFileDialogHook({});
  LayoutDialogs::setDocumentOpener({});
  StoryBoardClipboard::instance()->setData(nullptr, "", false);
}

// At its first opening the window's frame lies over the main window's, centred on it, rather than where the
// window system puts new windows; the whole page is in sight, and zoomed in, the scroll bars reach every edge.
// Later openings keep the place the user gave it.
void TestX11PageLayoutWindow::opensOverTheMainWindowWithTheWholePage()
{
  StartedWindow started;
  QVERIFY(started.openBoard());
  PrintPreview *preview = started.showLayoutWindow();
  QVERIFY(preview);
  if (m_managed)
    QTRY_VERIFY_WITH_TIMEOUT(preview->frameGeometry().top() < preview->geometry().top(), 30000);
  const QRect mainFrame = started.window->frameGeometry();
  const QRect frame = preview->frameGeometry();
  // Compared as rectangles, so that a failure shows where the frame went.
  QCOMPARE(frame.intersected(mainFrame), frame);
  // Centred within what the frame assumed before the window manager framed it differs from its real one.
  const QPoint offCentre = frame.center() - mainFrame.center();
  QVERIFY2(std::abs(offCentre.x()) <= 24 && std::abs(offCentre.y()) <= 24,
           qPrintable(QStringLiteral("%1,%2 off the main window's centre").arg(offCentre.x()).arg(offCentre.y())));

  PageViewer *viewer = preview->getViewer();
  const auto wholeInView = [viewer] { return QRectF(viewer->viewport()->rect()).contains(shownPaper(viewer)); };
  QTRY_VERIFY_WITH_TIMEOUT(wholeInView(), 30000);
  QVERIFY(!viewer->horizontalScrollBar()->isVisible() && !viewer->verticalScrollBar()->isVisible());

  viewer->zoomAt(viewer->viewport()->rect().center(), 3);
  QTRY_VERIFY_WITH_TIMEOUT(viewer->horizontalScrollBar()->isVisible() && viewer->verticalScrollBar()->isVisible(),
                           30000);
  QScrollBar *across = viewer->horizontalScrollBar();
  QScrollBar *down = viewer->verticalScrollBar();
  across->setValue(across->minimum());
  down->setValue(down->minimum());
  QVERIFY2(shownPaper(viewer).left() >= 0 && shownPaper(viewer).top() >= 0, "the paper's top left is out of reach");
  across->setValue(across->maximum());
  down->setValue(down->maximum());
  const QRectF paper = shownPaper(viewer);
  QVERIFY2(paper.right() <= viewer->viewport()->width() && paper.bottom() <= viewer->viewport()->height(),
           "the paper's bottom right is out of reach");

  // Moved by the user, it opens again where it was last.
  preview->move(frame.topLeft() + QPoint(-80, 30));
  QTRY_COMPARE_WITH_TIMEOUT(preview->frameGeometry().topLeft(), frame.topLeft() + QPoint(-80, 30), 30000);
  preview->close();
  QVERIFY(started.showLayoutWindow());
  QTRY_COMPARE_WITH_TIMEOUT(preview->frameGeometry().topLeft(), frame.topLeft() + QPoint(-80, 30), 30000);
  preview->close();
}

// Cut, Copy and Delete act on picked frames and Paste on copied ones: each is enabled only then, and looks again
// as the picking and the copying change.
void TestX11PageLayoutWindow::editEntriesActOnlyOnFrames()
{
  StartedWindow started;
  QVERIFY(started.openBoard());
  StoryBoardClipboard::instance()->setData(nullptr, "", false);
  PrintPreview *preview = started.showLayoutWindow();
  QVERIFY(preview);
  FIND_ACTION(cut, preview, QStringLiteral("&Cut"));
  FIND_ACTION(copy, preview, QStringLiteral("&Copy"));
  FIND_ACTION(paste, preview, QStringLiteral("&Paste"));
  FIND_ACTION(remove, preview, QStringLiteral("&Delete"));
  const auto enabled = [&] {
    return QList<bool>{cut->isEnabled(), copy->isEnabled(), paste->isEnabled(), remove->isEnabled()};
  };
  QCOMPARE(enabled(), (QList<bool>{false, false, false, false}));

  PrintLayout *layout = preview->getViewer()->getLayout();
  auto *frame = new TextItem;
  frame->center = QPointF(200, 200);
  layout->addItem(frame);
  LayoutItemSelection *selection = preview->getViewer()->getSelection();
  selection->select(0, layout, true);
  selection->makeCurrent();
  QCOMPARE(enabled(), (QList<bool>{true, true, false, true}));
  copy->trigger();
  QCOMPARE(enabled(), (QList<bool>{true, true, true, true}));
  selection->selectNone(true);
  QCOMPARE(enabled(), (QList<bool>{false, false, true, false}));
  paste->trigger();
  QCOMPARE(layout->getItemCount(), 2);
  // The pasted frame is picked.
  QCOMPARE(enabled(), (QList<bool>{true, true, true, true}));
  remove->trigger();
  QCOMPARE(layout->getItemCount(), 1);
  QCOMPARE(enabled(), (QList<bool>{false, false, true, false}));
  // The main window's selection taking over leaves the page's entries nothing to act on.
  TApp::instance()->getPanelSelection()->makeCurrent();
  QCOMPARE(enabled(), (QList<bool>{false, false, false, false}));
  preview->close();
}

void TestX11PageLayoutWindow::openRecentFollowsTheHistory_data()
{
  QTest::addColumn<bool>("pageLayout");
  QTest::newRow("page-layout window") << true;
  QTest::newRow("main window") << false;
}

// With no history Open Recent is disabled, since it would open on nothing; the first file saved or opened
// enables it.
void TestX11PageLayoutWindow::openRecentFollowsTheHistory()
{
  QFETCH(bool, pageLayout);
  StartedWindow started;
  QVERIFY(QTest::qWaitForWindowExposed(started.window.get(), 30000));
  PrintPreview *preview = started.layoutWindow();
  QVERIFY(preview);
  QMenu *recent = openRecentMenu(pageLayout ? static_cast<QMainWindow *>(preview) : started.window.get());
  QVERIFY(recent);
  QVERIFY(!recent->menuAction()->isEnabled());
  if (pageLayout) {
    // The page layout is reached with a storyboard open; its layouts have a history of their own.
    QVERIFY(started.openBoard());
    QVERIFY(started.showLayoutWindow());
    QVERIFY(!recent->menuAction()->isEnabled());
    QVERIFY(preview->saveLayout(started.folder.filePath(QStringLiteral("plan.qly"))));
  } else {
    QVERIFY(started.openBoard());
  }
  QVERIFY(recent->menuAction()->isEnabled());
  QCOMPARE(recent->actions().first()->isVisible(), true);
  if (pageLayout)
    preview->close();
}

void TestX11PageLayoutWindow::pdfSaysWhereItWent_data()
{
  QTest::addColumn<bool>("readerFound");
  QTest::newRow("a reader shows it") << true;
  QTest::newRow("no reader") << false;
}

// The PDF written, the window says so, naming the file and its folder, as information: a missing reader is said
// beside it, never as a warning.
void TestX11PageLayoutWindow::pdfSaysWhereItWent()
{
  QFETCH(bool, readerFound);
  StartedWindow started;
  QVERIFY(started.openBoard());
  PrintPreview *preview = started.showLayoutWindow();
  QVERIFY(preview);
  const QString pdf = started.folder.filePath(QStringLiteral("pages.pdf"));
  LayoutDialogs::setFileDialogHook([pdf](bool save, const QString &, const QString &, const QString &) {
    return save ? pdf : QString();
  });
  QStringList opened;
  LayoutDialogs::setDocumentOpener([&opened, readerFound](const QString &path) {
    opened << path;
    return readerFound;
  });
  preview->printToPDF();
  QVERIFY(QFileInfo(pdf).size() > 0);
  QCOMPARE(opened, QStringList{pdf});
  QCOMPARE(m_messages.size(), 1);
  const MsgBoxRequest &message = m_messages.first();
  QCOMPARE(message.type, INFORMATION);
  QVERIFY2(message.text.contains(QStringLiteral("pages.pdf")), qPrintable(message.text));
  QVERIFY2(message.text.contains(QDir::toNativeSeparators(started.folder.path())), qPrintable(message.text));
  QCOMPARE(message.text.contains(QStringLiteral("a PDF reader was not found")), !readerFound);
  preview->close();
}

// A frame dragged onto the page, File > Close answered No: the window closes, and quitting from the main window
// (Ctrl+Q) asks nothing more about the layout.
void TestX11PageLayoutWindow::noToTheQuestionIsNotAskedAgainAtQuit()
{
  StartedWindow started;
  QVERIFY(started.openBoard());
  PrintPreview *preview = started.showLayoutWindow();
  QVERIFY(preview);
  QString sketch;
  for (int i = 0; i < preview->getPalette()->count(); ++i)
    if (preview->getPalette()->item(i)->toolTip() == QStringLiteral("Sketch Frame"))
      sketch = preview->getPalette()->item(i)->data(Qt::UserRole).toString();
  QVERIFY(!sketch.isEmpty());
  PageViewer *viewer = preview->getViewer();
  QVERIFY(dropPaletteCode(*viewer, sketch, viewer->viewport()->rect().center()));
  PrintLayout *layout = viewer->getLayout();
  QCOMPARE(layout->getItemCount(), 1);
  QVERIFY(layout->isModified());

  TRIGGER_ACTION(preview, QStringLiteral("&Close"));
  const QString question = QStringLiteral("You modified the current layout.\nDo you want to save changes?");
  QCOMPARE(m_messages.size(), 1);
  QCOMPARE(m_messages.first().text, question);
  QVERIFY(!preview->isVisible());

  MainWindow *window = started.window.get();
  QApplication::setActiveWindow(window);
  QVERIFY(QTest::qWaitForWindowActive(window));
  QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
  QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 30000);
  QCOMPARE(m_messages.size(), 1);
  // Given up, the frame stays on the page.
  QCOMPARE(layout->getItemCount(), 1);
}

QTEST_MAIN(TestX11PageLayoutWindow)
#include "tst_x11_pagelayoutwindow.moc"
