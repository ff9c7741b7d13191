/*
 * Brings the application up in a fixed order, with the splash screen reporting the steps, and then
 * runs the event loop. Settings names come before the stored language is read, and translators
 * before the main window is built, so that its texts can be translated. Closing the last window
 * quits the loop, which ends the run.
 */
#include "program.h"

#include "basictools.h"
#include "languages.h"
#include "mainwindow.h"
#include "programstylesheet.h"
#include "qtofflinegl.h"
#include "startup.h"
#include "tapp.h"

#include <QPixmap>
#include <QSettings>

namespace
{
// A progress line on the splash screen, painted before the step that follows it.
void showSplashMessage(QSplashScreen &splash, const QString &message)
{
  // The event loop is not running yet, so the message needs the explicit event processing to be
  // painted.
  splash.showMessage(message, Qt::AlignLeft, Qt::black);
  QCoreApplication::processEvents();
}
} // namespace

Program::ProcessSettings::ProcessSettings()
{
  configureProcess();
}

Program::Program(int &argc, char **argv) : m_application(argc, argv)
{
  configureApplication();
  QApplication::setStyle(QStringLiteral("Fusion"));
  // Registered before the splash picture below is loaded from a resource path.
  Q_INIT_RESOURCE(icons);
  Q_INIT_RESOURCE(images);
  Q_INIT_RESOURCE(sbqss);

  m_splash = std::make_unique<QSplashScreen>(QPixmap(QStringLiteral(":/Resources/splash.png")));
  m_splash->show();
  QCoreApplication::processEvents();

  showSplashMessage(*m_splash, QObject::tr("Initializing Environment..."));

  // A default QSettings finds its store by these names, so they must be set before the language is
  // read.
  QCoreApplication::setOrganizationName(QStringLiteral("Halvern"));
  QCoreApplication::setOrganizationDomain(QStringLiteral("halvern.com"));
  QCoreApplication::setApplicationName(QStringLiteral("Tavorin 3.4"));

  const QString language = QSettings().value(QStringLiteral("Preferences/Language")).toString();

  showSplashMessage(*m_splash, QObject::tr("Loading Libraries..."));
  initEnvironment(QtOfflineGL::currentContext, QtOfflineGL::create);

  showSplashMessage(*m_splash, QObject::tr("Loading Translator ..."));
  // The tools are registered while the application object is built, on its first use just below.
  TApp::setToolFactory(installTools);
  // The stored name counts only as one of the translation folders; English needs none.
  const QString translationFolder = languageFolder(language);
  if (!translationFolder.isEmpty()) {
    // Installing does not hand over ownership, which is why the translators are members that live
    // as long as the program; one that fails to load is not installed.
    if (m_configTranslator.load(QStringLiteral("config"), translationFolder))
      QCoreApplication::installTranslator(&m_configTranslator);
    if (m_hvguiTranslator.load(QStringLiteral("hvgui"), translationFolder))
      QCoreApplication::installTranslator(&m_hvguiTranslator);
  }
  TApp::instance()->retranslateTools();
  QCoreApplication::processEvents();

  m_mainWindow = std::make_unique<MainWindow>();

  showSplashMessage(*m_splash, QObject::tr("Loading Styles ..."));
  m_application.setStyleSheet(readProgramStyleSheet());

  QCoreApplication::processEvents();
  m_splash->finish(m_mainWindow.get());

  m_mainWindow->startUpdateChecker();
  // Done before the window is shown, so that it appears with its restored geometry.
  TApp::instance()->restoreMainWindowGeometry();
  m_mainWindow->show();
  QObject::connect(&m_application, &QApplication::lastWindowClosed, &m_application, &QApplication::quit);
}

// Defined here, where MainWindow is a complete type: the header only declares it, and the
// unique_ptr needs the full type to delete it.
Program::~Program() = default;

int Program::run()
{
  return QApplication::exec();
}
