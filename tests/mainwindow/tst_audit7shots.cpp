/*
 * Walks the main window through its menus, tools and timeline layout and saves a picture of the
 * screen at each stop. The menus are taken twice, first as the program starts and then with a
 * storyboard and a current panel, under the prefixes menu_ and sbmenu_.
 */
#include "basictools.h"
#include "mainwindow.h"
#include "panelcommands.h"
#include "panelhandle.h"
#include "scene.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "toolhandle.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class Shots : public QObject
{
  Q_OBJECT
private slots:
  void shots();
};

static void grabScreen(const QString &name)
{
  // Waiting this way keeps events running, so menus and repaints reach the screen before the grab.
  QTest::qWait(400);
  // Window 0 stands for the whole screen, so open menus, which are windows of their own, are in
  // the picture. Saving creates no folder: this one must exist beforehand.
  QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral("/tmp/audit7shots/") + name + ".png");
}

void Shots::shots()
{
  Q_INIT_RESOURCE(icons);
  Q_INIT_RESOURCE(images);
  Q_INIT_RESOURCE(sbqss);
  // Declared before the window, so it is removed only after the window is gone.
  QTemporaryDir root;
  QStandardPaths::setTestModeEnabled(true);
  // The folders must be set before the window is built.
  qputenv("TAVORINROOT", QFile::encodeName(root.filePath(QStringLiteral("stuff"))));
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root.filePath(QStringLiteral("settings")));
  QApplication::setStyle(QStringLiteral("Fusion"));
  QFile qss(QStringLiteral(":/sbqss/sbstyle.qss"));
  qss.open(QIODevice::ReadOnly);
  qApp->setStyleSheet(QString::fromUtf8(qss.readAll()));
  TApp::setToolFactory(installTools);
  MainWindow window;
  window.move(0, 0);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  grabScreen("start");
  const QStringList which = qEnvironmentVariable("SHOT_MENUS").split(',', Qt::SkipEmptyParts);
  for (QAction *menuAction : window.menuBar()->actions()) {
    QMenu *menu = menuAction->menu();
    window.menuBar()->setActiveAction(menuAction);
    QTest::qWait(200);
    grabScreen(QStringLiteral("menu_%1").arg(menu->title().remove('&')));
    // Closes this menu before the next one opens, so each picture shows one menu.
    menu->hide();
  }
  window.resetStoryBoard();
  if (Halvern::Scene *scene = addScene(0))
    TApp::instance()->getPanelHandle()->setPanel(scene->getPanel(0));
  grabScreen("withsb");
  for (QAction *menuAction : window.menuBar()->actions()) {
    QMenu *menu = menuAction->menu();
    window.menuBar()->setActiveAction(menuAction);
    QTest::qWait(200);
    grabScreen(QStringLiteral("sbmenu_%1").arg(menu->title().remove('&')));
    menu->hide();
  }
  for (const char *tool : {"Edit", "Selection", "Arrow", "Camera", "PaintBrush", "AirBrush", "Eraser"}) {
    TApp::instance()->getToolHandle()->setTool(QString::fromLatin1(tool));
    grabScreen(QStringLiteral("tool_%1").arg(tool));
  }
  window.setTimelineLayout();
  grabScreen("timeline");
}

QTEST_MAIN(Shots)
#include "tst_audit7shots.moc"
