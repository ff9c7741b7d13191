#include "basictools.h"
#include "languages.h"
#include "mainwindow.h"
#include "programstylesheet.h"
#include "qtofflinegl.h"
#include "startup.h"
#include "tapp.h"

#include <QApplication>
#include <QPixmap>
#include <QSettings>
#include <QSplashScreen>
#include <QTranslator>

namespace
{
// A progress line on the splash screen, painted before the step that follows it.
void showSplashMessage(QSplashScreen &splash, const QString &message)
{
  splash.showMessage(message, Qt::AlignLeft, Qt::black);
  QCoreApplication::processEvents();
}
}

int main(int argc, char *argv[])
{
  configureProcess();
  QApplication app(argc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));
  Q_INIT_RESOURCE(icons);
  Q_INIT_RESOURCE(images);
  Q_INIT_RESOURCE(sbqss);

  QPixmap splashPixmap(QStringLiteral(":/Resources/splash.png"));
  QSplashScreen splash(splashPixmap);
  splash.show();
  QCoreApplication::processEvents();

  showSplashMessage(splash, QObject::tr("Initializing Environment..."));

  QCoreApplication::setOrganizationName(QStringLiteral("Halvern"));
  QCoreApplication::setOrganizationDomain(QStringLiteral("halvern.com"));
  QCoreApplication::setApplicationName(QStringLiteral("Tavorin 3.4"));

  QSettings settings;
  settings.beginGroup(QStringLiteral("Preferences"));
  const QString language = settings.value(QStringLiteral("Language")).toString();
  settings.endGroup();

  showSplashMessage(splash, QObject::tr("Loading Libraries..."));
  initEnvironment(QtOfflineGL::currentContext, QtOfflineGL::create);

  showSplashMessage(splash, QObject::tr("Loading Translator ..."));
  // The tools are registered while the application object is built, on its first use just below.
  TApp::setToolFactory(installTools);
  // The stored name counts only as one of the translation folders; English needs none.
  const QString translationFolder = languageFolder(language);
  QTranslator configTranslator;
  QTranslator hvguiTranslator;
  if (!translationFolder.isEmpty()) {
    if (configTranslator.load(QStringLiteral("config"), translationFolder))
      QCoreApplication::installTranslator(&configTranslator);
    if (hvguiTranslator.load(QStringLiteral("hvgui"), translationFolder))
      QCoreApplication::installTranslator(&hvguiTranslator);
  }
  TApp::instance()->retranslateTools();
  QCoreApplication::processEvents();

  MainWindow mainWindow;

  showSplashMessage(splash, QObject::tr("Loading Styles ..."));
  app.setStyleSheet(readProgramStyleSheet());

  QCoreApplication::processEvents();
  splash.finish(&mainWindow);

  mainWindow.startUpdateChecker();
  TApp::instance()->restoreMainWindowGeometry();
  mainWindow.show();
  QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
  return app.exec();
}
