// xvfb screen 1366x768x24
#include "mainwindow.h"
#include "programfolders.h"
#include "tapp.h"
#include "windowplacement.h"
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
  auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11)
    return 0;
  xcb_connection_t *connection = x11->connection();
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
// manager never lets it fall behind.
class TestX11WindowPlacement : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void frameStaysOnTheScreen_data();
  void frameStaysOnTheScreen();
  void exposureSheetEditorBelongsToTheMainWindow();

private:
  QTemporaryDir m_root;
};

void TestX11WindowPlacement::initTestCase()
{
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    QSKIP("Needs an X server: run under xvfb-run with QT_QPA_PLATFORM=xcb");
  QVERIFY(m_root.isValid());
  useTemporaryProgramFolders(m_root);
  TApp::instance();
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
  QSettings().clear();
  if (remembered.isValid()) {
    // What a window saves where no window manager framed it: its frame is its own area.
    QMainWindow stored;
    stored.setGeometry(remembered);
    QSettings().setValue(QStringLiteral("Preferences/MainWindowGeometry"), stored.saveGeometry());
  }
  auto window = std::make_unique<MainWindow>();
  QCOMPARE(window->screen()->size(), QSize(1366, 768));
  TApp::instance()->restoreMainWindowGeometry();
  window->show();
  QVERIFY(QTest::qWaitForWindowExposed(window.get()));

  const QRect area = window->screen()->availableGeometry();
  // Under a window manager the frame it drew; on a bare server the frame the window left room for.
  const QRect frame = window->frameGeometry() != window->geometry()
                          ? window->frameGeometry()
                          : window->geometry().marginsAdded(WindowPlacement::frameMargins(window.get()));
  // Compared as rectangles, so that a failure shows where the frame went.
  QCOMPARE(frame.intersected(area), frame);
  // Room for a title bar of a usual height at least.
  QVERIFY(window->geometry().top() - area.top() >= 20);
  QVERIFY(window->width() >= window->minimumWidth() && window->height() >= window->minimumHeight());
}

void TestX11WindowPlacement::exposureSheetEditorBelongsToTheMainWindow()
{
  auto window = std::make_unique<MainWindow>();
  window->show();
  QVERIFY(QTest::qWaitForWindowExposed(window.get()));
  auto *sheets = window->findChild<XSheetWindow *>();
  QVERIFY(sheets);
  QCOMPARE(sheets->windowModality(), Qt::WindowModal);
  sheets->show();
  QVERIFY(QTest::qWaitForWindowExposed(sheets));
  QCOMPARE(sheets->windowHandle()->transientParent(), window->windowHandle());
  QCOMPARE(transientFor(sheets), xcb_window_t(window->winId()));
  sheets->close();
}

QTEST_MAIN(TestX11WindowPlacement)
#include "tst_x11_windowplacement.moc"
