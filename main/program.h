#pragma once

#include <QApplication>
#include <QSplashScreen>
#include <QTranslator>

#include <memory>

class MainWindow;

// The program brought up in its start-up order behind its splash screen: the process settings, the application
// object and the settings that hold for it, the settings names, the core services, the translators and the tools,
// the main window, the style sheet and the window's geometry; the main window is shown when it is made. It tears
// down what it made in the reverse order.
class Program
{
public:
  // argc and argv go to the application object, which keeps them: they must outlive the program.
  Program(int &argc, char **argv);
  ~Program();
  Program(const Program &) = delete;
  Program &operator=(const Program &) = delete;

  MainWindow &mainWindow() const { return *m_mainWindow; }
  // Runs the event loop until the last window closes; its result is the program's exit code.
  int run();

private:
  // Made before the application object, so that the whole process runs with them.
  struct ProcessSettings
  {
    ProcessSettings();
  };

  ProcessSettings m_processSettings;
  QApplication m_application;
  std::unique_ptr<QSplashScreen> m_splash;
  QTranslator m_configTranslator;
  QTranslator m_hvguiTranslator;
  std::unique_ptr<MainWindow> m_mainWindow;
};
