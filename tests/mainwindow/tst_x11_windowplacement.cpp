// xvfb screen 1366x768x24
// window manager
#include "mainwindow.h"
#include "programfolders.h"
#include "tapp.h"
#include "windowplacement.h"
#include "x11screen.h"
#include "xsheetwindow.h"

#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace
{
// The window that the X server's WM_TRANSIENT_FOR property of window names, which a window manager keeps it
// above; 0 when it names none.
xcb_window_t transientFor(const QWidget *window)
{
  xcb_connection_t *connection = x11Connection();
  if (!connection)
    return 0;
  const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, xcb_window_t(window->winId()),
                                                            XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1);
  xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr);
  xcb_window_t named = 0;
  if (reply && xcb_get_property_value_length(reply) == int(sizeof(xcb_window_t)))
    named = *static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
  std::free(reply);
  return named;
}
} // namespace

// The main window and the windows over it on a real X server with a screen as small as a laptop's (1366 x 768).
// Placed as a start places it, the main window's frame, with the title bar a window manager adds above the
// window, lies on the screen's available area, whether the settings are fresh or remember a window as tall as the
// screen at its top. A window that blocks the main window names it as the window it belongs to, so that a window
// manager never lets it fall behind. Run through ctest, openbox manages the screen, as a user's desktop does, and
// the frame and the stacking are the ones it makes; on a bare server only the room the window leaves is measured.
class TestX11WindowPlacement : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void frameStaysOnTheScreen_data();
  void frameStaysOnTheScreen();
  void framedWindowStaysOnTheScreen_data();
  void framedWindowStaysOnTheScreen();
  void exposureSheetEditorBelongsToTheMainWindow();
  void exposureSheetEditorStaysAboveTheMainWindow();

private:
  QTemporaryDir m_root;
  bool m_managed = false;
};

void TestX11WindowPlacement::initTestCase()
{
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    QSKIP("Needs an X server: run under xvfb-run with QT_QPA_PLATFORM=xcb");
  QVERIFY(m_root.isValid());
  useTemporaryProgramFolders(m_root);
  TApp::instance();
  m_managed = screenIsManaged();
  const QString problem = windowManagerProblem(m_managed);
  QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestX11WindowPlacement::frameStaysOnTheScreen_data()
{
  QTest::addColumn<QRect>("remembered");
  QTest::newRow("fresh settings") << QRect();
  QTest::newRow("remembered at the screen's top") << QRect(171, 0, 1191, 768);
  QTest::newRow("remembered off the screen") << QRect(1300, 700, 1100, 700);
}

void TestX11WindowPlacement::frameStaysOnTheScreen()
{
  QFETCH(QRect, remembered);
  auto window = startedMainWindow(remembered);
  QCOMPARE(window->screen()->size(), QSize(1366, 768));
  QVERIFY(QTest::qWaitForWindowExposed(window.get(), 30000));

  const QRect area = window->screen()->availableGeometry();
  // The room the window leaves for its frame: the frame a window manager drew, or what the program assumes.
  const QRect frame = window->geometry().marginsAdded(WindowPlacement::frameMargins(window.get()));
  // Compared as rectangles, so that a failure shows where the frame went.
  QCOMPARE(frame.intersected(area), frame);
  // Room for a title bar of a usual height at least.
  QVERIFY(window->geometry().top() - area.top() >= 20);
  QVERIFY(window->width() >= window->minimumWidth() && window->height() >= window->minimumHeight());
}

void TestX11WindowPlacement::framedWindowStaysOnTheScreen_data()
{
  frameStaysOnTheScreen_data();
}

void TestX11WindowPlacement::framedWindowStaysOnTheScreen()
{
  if (!m_managed)
    QSKIP(noWindowManager);
  QFETCH(QRect, remembered);
  auto window = startedMainWindow(remembered);
  QVERIFY(QTest::qWaitForWindowExposed(window.get(), 30000));
  // Framed by the window manager, with its title bar above the window.
  QTRY_VERIFY(window->frameGeometry().top() < window->geometry().top());

  const QRect area = window->screen()->availableGeometry();
  const QRect frame = window->frameGeometry();
  QCOMPARE(frame.intersected(area), frame);
}

void TestX11WindowPlacement::exposureSheetEditorBelongsToTheMainWindow()
{
  auto window = std::make_unique<MainWindow>();
  window->show();
  QVERIFY(QTest::qWaitForWindowExposed(window.get(), 30000));
  auto *sheets = window->findChild<XSheetWindow *>();
  QVERIFY(sheets);
  QCOMPARE(sheets->windowModality(), Qt::WindowModal);
  sheets->show();
  QVERIFY(QTest::qWaitForWindowExposed(sheets, 30000));
  QCOMPARE(sheets->windowHandle()->transientParent(), window->windowHandle());
  QCOMPARE(transientFor(sheets), xcb_window_t(window->winId()));
  sheets->close();
}

void TestX11WindowPlacement::exposureSheetEditorStaysAboveTheMainWindow()
{
  if (!m_managed)
    QSKIP(noWindowManager);
  auto window = std::make_unique<MainWindow>();
  window->show();
  QVERIFY(QTest::qWaitForWindowExposed(window.get(), 30000));
  auto *sheets = window->findChild<XSheetWindow *>();
  QVERIFY(sheets);
  sheets->show();
  QVERIFY(QTest::qWaitForWindowExposed(sheets, 30000));

  // The main window brought to the top and activated, as a click on it does.
  window->raise();
  window->activateWindow();
  // The window manager handles requests in order: once it manages a window shown after the raise, it has
  // handled the raise.
  QWidget later;
  later.resize(100, 100);
  later.show();
  QTRY_VERIFY(rootWindows("_NET_CLIENT_LIST_STACKING").contains(xcb_window_t(later.winId())));

  // Listed from the bottom up.
  const QList<xcb_window_t> stacking = rootWindows("_NET_CLIENT_LIST_STACKING");
  const qsizetype mainAt = stacking.indexOf(xcb_window_t(window->winId()));
  const qsizetype sheetsAt = stacking.indexOf(xcb_window_t(sheets->winId()));
  QVERIFY(mainAt >= 0 && sheetsAt >= 0);
  QVERIFY2(sheetsAt > mainAt, "the main window went over the exposure-sheet editor that blocks it");
  sheets->close();
}

QTEST_MAIN(TestX11WindowPlacement)
#include "tst_x11_windowplacement.moc"
