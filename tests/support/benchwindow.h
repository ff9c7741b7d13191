#pragma once

#include "basictools.h"
#include "tapp.h"

#include <QCoreApplication>
#include <QStandardPaths>

// What a benchmark that opens the main window sets up once its QApplication exists: the icons, settings of its
// own that no user's settings see, and the program's real tools.
inline void setUpWindowBenchmark(const char *name)
{
  Q_INIT_RESOURCE(icons);
  QStandardPaths::setTestModeEnabled(true);
  QCoreApplication::setOrganizationName(QStringLiteral("HalvernBench"));
  QCoreApplication::setApplicationName(QString::fromLatin1(name));
  TApp::setToolFactory(installTools);
  TApp::instance();
}
