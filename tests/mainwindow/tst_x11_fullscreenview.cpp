// xvfb screen 1366x768x24
// window manager
#include "fullscreenviewframe.h"
#include "hvtabbar.h"
#include "mainwindow.h"
#include "newstoryboard.h"
#include "panelhandle.h"
#include "tapp.h"
#include "x11screen.h"

#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

// The full-screen view as a newcomer meets it on a laptop's screen under a window manager: its layer tabs act on
// the panel it shows, and with no panel to show they offer nothing.
class TestX11FullScreenView : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void addTabActsOnlyOnAPanel();

private:
  QTemporaryDir m_root;
};

void TestX11FullScreenView::initTestCase()
{
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    QSKIP("Needs an X server: run under xvfb-run with QT_QPA_PLATFORM=xcb");
  const QString problem = setUpWindowTest(m_root);
  QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// Undoing the first scene of a new board in full screen leaves no panel: the "+" that adds a layer is disabled
// and a click on it does nothing; redo brings the panel back and the "+" adds a layer again.
void TestX11FullScreenView::addTabActsOnlyOnAPanel()
{
  StartedWindow started;
  MainWindow *window = started.window.get();
  QVERIFY(QTest::qWaitForWindowExposed(window, 30000));
  QVERIFY(QTest::qWaitForWindowActive(window));
  QVERIFY(newStoryBoardInWindow(window));
  QTest::keyClick(window, Qt::Key_F);
  auto *frame = window->findChild<FullScreenViewFrame *>();
  QVERIFY(frame);
  QTRY_VERIFY_WITH_TIMEOUT(frame->isVisible(), 30000);
  HvTabBar *tabs = frame->getLayerTabBar();
  QVERIFY(QTest::qWaitForWindowExposed(window, 30000));
  QCOMPARE(tabs->count(), 1);
  QVERIFY(tabs->isEnabled());

  QUndoStack *stack = window->getUndoStack();
  QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(TApp::instance()->getPanelHandle()->getPanel(), nullptr);
  QVERIFY(tabs->isVisible());
  QCOMPARE(tabs->count(), 0);
  QVERIFY2(!tabs->isEnabled(), "the \"+\" is enabled with no panel to add a layer to");
  const int steps = stack->count();
  QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->addButtonRect().center());
  QCOMPARE(stack->count(), steps);
  QVERIFY(stack->canRedo());

  QTest::keyClick(window, Qt::Key_Y, Qt::ControlModifier);
  QVERIFY(TApp::instance()->getPanelHandle()->getPanel());
  QCOMPARE(tabs->count(), 1);
  QVERIFY(tabs->isEnabled());
  QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->addButtonRect().center());
  QCOMPARE(stack->undoText(), QStringLiteral("Add Layer"));
  QCOMPARE(tabs->count(), 2);
  QTest::keyClick(window, Qt::Key_F);
}

QTEST_MAIN(TestX11FullScreenView)
#include "tst_x11_fullscreenview.moc"
