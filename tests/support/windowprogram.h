#pragma once

#include "basictools.h"
#include "tapp.h"

#include <QCoreApplication>
#include <QStandardPaths>

// What a test or benchmark that opens the main window sets up once its QApplication exists: the icons, settings
// of its own that no user's settings see, and the program's real tools.
inline void setUpWindowProgram(const QString &organization, const QString &application)
{
  Q_INIT_RESOURCE(icons);
  QStandardPaths::setTestModeEnabled(true);
  QCoreApplication::setOrganizationName(organization);
  QCoreApplication::setApplicationName(application);
  TApp::setToolFactory(installTools);
  TApp::instance();
}
