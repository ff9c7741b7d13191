#pragma once

#include <QApplication>
#include <QThread>

#include <cstdio>

// The application of a benchmark that draws the program's widgets: off screen unless the environment asks for a
// platform, with the program's icons, and the cores it may use said first.
class BenchApplication : public QApplication
{
public:
  BenchApplication(int &argc, char **argv) : QApplication((chooseOffscreen(), argc), argv)
  {
    Q_INIT_RESOURCE(icons);
    std::printf("cores available: %d\n", QThread::idealThreadCount());
  }

private:
  static void chooseOffscreen()
  {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
      qputenv("QT_QPA_PLATFORM", "offscreen");
  }
};
