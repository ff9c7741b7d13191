#include "docknote.h"
#include "hvtabbar.h"
#include "hvtextedit.h"
#include "modaldialog.h"
#include "panelview.h"
#include "panelviewswindow.h"
#include "previewwindow.h"
#include "programfolders.h"
#include "screenshots.h"
#include "sketch.h"
#include "tapp.h"
#include "timeline.h"
#include "timelineheader.h"
#include "toolhandle.h"
#include "toolwindowplacement.h"
#include "ttool.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QScreen>
#include <QToolBar>
#include <QStackedWidget>
#include <QTemporaryFile>
#include <QTest>

// The program's windows as a new user meets them at the default font: tool bars and tool windows where they can be
// reached; with TAVORIN_SCREENSHOTS naming a folder, each window is also saved there as a picture to look at.
class TestWindowLayouts : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void layoutShowsItsWholeToolBar_data();
  void layoutShowsItsWholeToolBar();
  void columnsReachEveryLayerTab();
  void previewWindowCoversNoControls();
  void notePadTakesTheKeysAndFitsTheScreen();
  void toolWindowsOpenApart_data();
  void toolWindowsOpenApart();
  void toolWindowsPlaceTheirFramesOnTheScreen_data();
  void toolWindowsPlaceTheirFramesOnTheScreen();

private:
  // The main window filling the screen, as a user starts it, with a storyboard of upper layers opened.
  static bool openFilling(PanelViewsWindow &window, int upperLayers = 0);
  static QRect globalRect(const QWidget *widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

  QTemporaryDir m_root;
};

void TestWindowLayouts::initTestCase()
{
  QVERIFY(m_root.isValid());
  useTemporaryProgramFolders(m_root);
  PanelViewsWindow::setUpApplication(QStringLiteral("tst_mainwindow_windowlayouts"));
}

bool TestWindowLayouts::openFilling(PanelViewsWindow &window, int upperLayers)
{
  window.window->setGeometry(window.window->screen()->availableGeometry());
  return window.open({3, 2}, QSize(640, 480), upperLayers) && QTest::qWaitForWindowExposed(window.window.get(), 30000);
}

void TestWindowLayouts::layoutShowsItsWholeToolBar_data()
{
  QTest::addColumn<int>("key");
  QTest::addColumn<QString>("screenshot");
  QTest::newRow("single panel") << int(Qt::Key_1) << QStringLiteral("mainwindow-single");
  QTest::newRow("columns") << int(Qt::Key_2) << QStringLiteral("mainwindow-columns");
  QTest::newRow("rows") << int(Qt::Key_3) << QStringLiteral("mainwindow-rows");
  QTest::newRow("thumbnails") << int(Qt::Key_4) << QStringLiteral("mainwindow-thumbnails");
  QTest::newRow("timeline preview") << int(Qt::Key_5) << QStringLiteral("mainwindow-timeline-preview");
  QTest::newRow("timeline sketch") << int(Qt::Key_6) << QStringLiteral("mainwindow-timeline-sketch");
}

// Every control of a layout's bottom tool bar shows in the bar, none pushed into its overflow menu.
void TestWindowLayouts::layoutShowsItsWholeToolBar()
{
  QFETCH(int, key);
  QFETCH(QString, screenshot);
  PanelViewsWindow window;
  QVERIFY(openFilling(window, 2));
  QTest::keyClick(window.window.get(), Qt::Key(key), Qt::AltModifier);
  QWidget *frame = window.window->getCurrentViewFrame();
  QVERIFY(frame && frame->isVisible());
  auto *bar = frame->findChild<QToolBar *>(QStringLiteral("bottomToolBar"), Qt::FindDirectChildrenOnly);
  QVERIFY(bar && bar->isVisible());
  QCoreApplication::processEvents();
  for (QAction *action : bar->actions()) {
    QWidget *shown = bar->widgetForAction(action);
    if (action->isSeparator() || !shown)
      continue;
    QVERIFY2(shown->isVisible() && bar->rect().contains(shown->geometry()),
             qPrintable(QStringLiteral("%1 %2 at %3,%4 %5x%6 %7 in a bar of %8 on a screen of %9")
                            .arg(QLatin1String(shown->metaObject()->className()), action->text())
                            .arg(shown->x())
                            .arg(shown->y())
                            .arg(shown->width())
                            .arg(shown->height())
                            .arg(shown->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"))
                            .arg(bar->width())
                            .arg(bar->screen()->geometry().width())));
  }
  keepScreenshot(window.window.get(), screenshot);
}

// Eight layers do not fit a column's width: the tabs go on in further rows, each one there to click.
void TestWindowLayouts::columnsReachEveryLayerTab()
{
  PanelViewsWindow window;
  QVERIFY(openFilling(window, 7));
  QVERIFY(window.waitForSketches());
  PanelView *view = window.view(1);
  QVERIFY(view);
  HvTabBar *tabs = view->getLayerTabs();
  QCOMPARE(tabs->count(), 8);
  QVERIFY(tabs->addButtonRect().right() > QFontMetrics(tabs->font()).height());
  for (int i = 0; i < tabs->count(); ++i) {
    const QRect tab = tabs->tabRect(i);
    QVERIFY2(tabs->rect().contains(tab), qPrintable(QStringLiteral("tab %1 at %2,%3 in a bar of %4x%5")
                                                        .arg(i)
                                                        .arg(tab.x())
                                                        .arg(tab.y())
                                                        .arg(tabs->width())
                                                        .arg(tabs->height())));
    QVERIFY(tabs->visibleRegion().contains(tab));
  }
  QVERIFY(tabs->rect().contains(tabs->addButtonRect()));
  QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(7).center() + QPoint(20, 0));
  QCOMPARE(window.panel(1)->getSketch()->getCurrentLayerIndex(), 7);
  keepScreenshot(window.window.get(), QStringLiteral("mainwindow-columns-eight-layers"));
}

// Opened for the first time, the preview stays on the screen and off the menus, the timeline, its headers and the
// tool bars.
void TestWindowLayouts::previewWindowCoversNoControls()
{
  PanelViewsWindow window;
  QVERIFY(openFilling(window));
  QTest::keyClick(window.window.get(), Qt::Key_5, Qt::AltModifier);
  QTest::keyClick(window.window.get(), Qt::Key_P, Qt::AltModifier);
  QWidget *preview = window.window->getPreviewWindow();
  QVERIFY(preview && preview->isVisible());
  QVERIFY(QTest::qWaitForWindowExposed(preview, 30000));
  const QRect placed = preview->frameGeometry();
  QVERIFY(preview->screen()->availableGeometry().contains(placed));
  QWidget *frame = window.window->getCurrentViewFrame();
  for (const QWidget *control : {static_cast<const QWidget *>(window.window->menuBar()),
                                 static_cast<const QWidget *>(window.window->getTimeLineHeader()),
                                 static_cast<const QWidget *>(window.window->getTimeLine()),
                                 static_cast<const QWidget *>(frame->findChild<QToolBar *>())}) {
    QVERIFY(control && control->isVisible());
    QVERIFY2(!placed.intersects(globalRect(control)), control->metaObject()->className());
  }
  keepScreenshot(window.window.get(), QStringLiteral("mainwindow-timeline-preview-under-preview"));
  keepScreenshot(preview, QStringLiteral("preview-window"));
}

// The note pad opens whole on the screen with its editor taking the keys: letters typed become notes, not tool
// changes.
void TestWindowLayouts::notePadTakesTheKeysAndFitsTheScreen()
{
  PanelViewsWindow window;
  QVERIFY(openFilling(window));
  FIND_ACTION(notepad, window.window.get(), QStringLiteral("&Notepad"));
  QVERIFY(notepad->isEnabled());
  notepad->trigger();
  DockNote *note = window.window->getDockNote();
  QVERIFY(note && note->isVisible());
  // A tool window counts as active with its parent: the window system must have made the note pad itself active.
  QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(note));
  QVERIFY2(note->screen()->availableGeometry().contains(note->frameGeometry()),
           qPrintable(QStringLiteral("%1,%2 %3x%4").arg(note->frameGeometry().x()).arg(note->frameGeometry().y())
                          .arg(note->frameGeometry().width()).arg(note->frameGeometry().height())));
  QVERIFY2(QApplication::focusWidget() == note->getEditor(),
           QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
  ToolHandle *tools = TApp::instance()->getToolHandle();
  const QByteArray tool = tools->getCurrentTool() ? tools->getCurrentTool()->getName() : QByteArray();
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("pe"));
  QCOMPARE(note->getEditor()->toPlainText(), QStringLiteral("pe"));
  QCOMPARE(tools->getCurrentTool() ? tools->getCurrentTool()->getName() : QByteArray(), tool);
  keepScreenshot(note, QStringLiteral("note-pad"));
  keepScreenshot(window.window.get(), QStringLiteral("mainwindow-with-note-pad"));
}

void TestWindowLayouts::toolWindowsOpenApart_data()
{
  QTest::addColumn<bool>("notePadFirst");
  QTest::newRow("preview, then note pad") << false;
  QTest::newRow("note pad, then preview") << true;
}

// The note pad and the preview, both opened over a main window that fills the screen, lie side by side over the
// view, neither covering the other.
void TestWindowLayouts::toolWindowsOpenApart()
{
  QFETCH(bool, notePadFirst);
  PanelViewsWindow window;
  QVERIFY(openFilling(window));
  QTest::keyClick(window.window.get(), Qt::Key_5, Qt::AltModifier);
  FIND_ACTION(notepad, window.window.get(), QStringLiteral("&Notepad"));
  FIND_ACTION(preview, window.window.get(), QStringLiteral("&Preview"));
  for (QAction *action : notePadFirst ? QList<QAction *>{notepad, preview} : QList<QAction *>{preview, notepad})
    action->trigger();
  QWidget *note = window.window->getDockNote();
  QWidget *player = window.window->getPreviewWindow();
  QVERIFY(note && note->isVisible() && player && player->isVisible());
  QVERIFY(QTest::qWaitForWindowExposed(note, 30000) && QTest::qWaitForWindowExposed(player, 30000));
  const QRect screen = note->screen()->availableGeometry();
  QVERIFY(screen.contains(note->frameGeometry()) && screen.contains(player->frameGeometry()));
  const QRect shared = note->frameGeometry() & player->frameGeometry();
  QVERIFY2(shared.isEmpty(), qPrintable(QStringLiteral("they share %1x%2 at %3,%4")
                                            .arg(shared.width())
                                            .arg(shared.height())
                                            .arg(shared.x())
                                            .arg(shared.y())));
}

void TestWindowLayouts::toolWindowsPlaceTheirFramesOnTheScreen_data()
{
  QTest::addColumn<bool>("notePad");
  QTest::newRow("note pad") << true;
  QTest::newRow("preview") << false;
}

// A tool window is placed before the window system frames it: its place leaves room for the frame it gets, the
// same as the main window's, inside the screen.
void TestWindowLayouts::toolWindowsPlaceTheirFramesOnTheScreen()
{
  QFETCH(bool, notePad);
  PanelViewsWindow window;
  QVERIFY(openFilling(window));
  QWidget *main = window.window.get();
  const QSize frame = main->frameGeometry().size() - main->size();
  QVERIFY2(!frame.isNull(), "the main window has no frame");
  QWidget *tool = notePad ? static_cast<QWidget *>(new DockNote(main)) : new DockPreview(main);
  ToolWindowPlacement::place(tool, main, window.window->centralWidget());
  const QRect framed(tool->pos(), tool->size() + frame);
  const QRect screen = main->screen()->availableGeometry();
  QVERIFY2(screen.contains(framed), qPrintable(QStringLiteral("%1,%2 %3x%4 on a screen of %5x%6")
                                                   .arg(framed.x())
                                                   .arg(framed.y())
                                                   .arg(framed.width())
                                                   .arg(framed.height())
                                                   .arg(screen.width())
                                                   .arg(screen.height())));
  tool->show();
  QVERIFY(QTest::qWaitForWindowExposed(tool, 30000));
  QVERIFY(screen.contains(tool->frameGeometry()));
}

// Offscreen, the windows are laid out on one screen of 1600 x 1000, the size a user of a laptop has.
int main(int argc, char **argv)
{
  QTemporaryFile screens(QDir::tempPath() + QStringLiteral("/tavorin-screens-XXXXXX.json"));
  if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && screens.open()) {
    screens.write(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1600, "height": 1000,)"
                  R"( "logicalDpi": 96, "logicalBpp": 32, "dpr": 1}]})");
    screens.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens.fileName()));
  }
  QApplication app(argc, argv);
  TestWindowLayouts test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}
#include "tst_windowlayouts.moc"
