#pragma once

// The X server a window test runs on, as the window manager keeps it, and a main window started on it as the
// program starts one, with a storyboard opened from a file.

#include "actionlookup.h"
#include "mainwindow.h"
#include "pageviewer.h"
#include "panelstoryboard.h"
#include "printlayout.h"
#include "printpreview.h"
#include "programfolders.h"
#include "serverinput.h"
#include "storyboardhandle.h"
#include "tapp.h"

#include <QGuiApplication>
#include <QList>
#include <QMainWindow>
#include <QRect>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

inline xcb_connection_t *x11Connection()
{
  auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

// The windows that the root window's property of that name lists (a list of windows, as a window manager keeps).
inline QList<xcb_window_t> rootWindows(const char *property)
{
  xcb_connection_t *connection = x11Connection();
  QList<xcb_window_t> windows;
  if (!connection)
    return windows;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  const xcb_get_property_cookie_t cookie =
      xcb_get_property(connection, 0, root, x11Atom(connection, property), XCB_ATOM_WINDOW, 0, 1024);
  xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr);
  if (reply) {
    const auto *values = static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
    windows = QList<xcb_window_t>(values, values + xcb_get_property_value_length(reply) / int(sizeof(xcb_window_t)));
  }
  std::free(reply);
  return windows;
}

// Whether a window manager has taken the screen, as it tells the root window.
inline bool screenIsManaged()
{
  return !rootWindows("_NET_SUPPORTING_WM_CHECK").isEmpty();
}

// Started for this run (through ctest), the window manager must have taken the screen: its tests never pass by
// skipping. Empty when all is well, else what is wrong.
inline QString windowManagerProblem(bool managed)
{
  if (qEnvironmentVariableIsSet("TAVORIN_WINDOW_MANAGER") && !managed)
    return QStringLiteral("the window manager started for the test does not manage the screen");
  return QString();
}

// Sets up a test of the program's windows on the X server: the program's folders inside root, its icons and its
// application object. Empty when the test can go on, else what is wrong (the window manager started for it
// missing included).
inline QString setUpWindowTest(const QTemporaryDir &root)
{
  if (!root.isValid())
    return QStringLiteral("no temporary folder for the program's folders");
  useTemporaryProgramFolders(root);
  Q_INIT_RESOURCE(icons);
  TApp::instance();
  return windowManagerProblem(screenIsManaged());
}

inline const char *const noWindowManager =
    "No window manager on this X server: install openbox (scripts/setup.sh does) and run the test through ctest";

// A main window placed and shown as a start does, with settings that remember that geometry (none when invalid).
inline std::unique_ptr<MainWindow> startedMainWindow(const QRect &remembered = QRect())
{
  QSettings().clear();
  if (remembered.isValid()) {
    // What a window saves where no window manager framed it: its frame is its own area.
    QMainWindow stored;
    stored.setGeometry(remembered);
    QSettings().setValue(QStringLiteral("Preferences/MainWindowGeometry"), stored.saveGeometry());
  }
  auto window = std::make_unique<MainWindow>();
  TApp::instance()->restoreMainWindowGeometry();
  window->show();
  return window;
}

// The main window started as the program starts it, with a storyboard of three panels opened from a file, and
// its page-layout window.
struct StartedWindow
{
  StartedWindow() : window(startedMainWindow()) {}

  ~StartedWindow()
  {
    if (PrintPreview *preview = layoutWindow())
      preview->getViewer()->getLayout()->clear();
    TApp::instance()->getStoryBoardHandle()->setModified(false);
    window.reset();
    TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
  }

  bool openBoard()
  {
    board = folder.filePath(QStringLiteral("board.qsb"));
    return PanelStoryBoard::write(board, {2, 1}, QSize(320, 240)) && window->files().loadFile(board) &&
           QTest::qWaitForWindowExposed(window.get(), 30000);
  }

  PrintPreview *layoutWindow() const { return window ? window->findChild<PrintPreview *>() : nullptr; }

  // Window > Page Layout; the page-layout window once it is shown, null when it is not.
  PrintPreview *showLayoutWindow() const
  {
    QAction *entry = findAction(window.get(), QStringLiteral("Page &Layout"));
    if (!entry)
      return nullptr;
    entry->trigger();
    PrintPreview *preview = layoutWindow();
    return preview && QTest::qWaitForWindowExposed(preview, 30000) ? preview : nullptr;
  }

  QTemporaryDir folder;
  QString board;
  std::unique_ptr<MainWindow> window;
};
